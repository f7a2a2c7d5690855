/*
 * Builds Transform node matrices as row-major 4×4 doubles, applies them to points and measures
 * their stretch and mirroring. It estimates whether a placed scene fits in memory, using counts
 * that saturate at kCeiling, against physical memory and the address-space limit. It also composes
 * the refusal and warning sentences shown to the user, including the list of left-out shapes
 * counted by kind.
 */
#include "formats/ScenePlacement.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

#include "formats/CoordinateRounding.h"

namespace {

// The cap for the saturating counts below; Count shows any value at or above it in words instead
// of digits.
constexpr long long kCeiling = std::numeric_limits<long long>::max() / 4;

// The model and the reader's copies on the way: positions, normals, colours, buffers.
constexpr long long kBytesPerVertex = 96;
constexpr long long kBytesPerTriangle = 64;
constexpr long long kBytesPerObject = 128;

// Pages times page size; when either sysconf call fails or gives 0, 8 GiB (8LL << 30) is assumed.
long long PhysicalMemoryBytes() {
  const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGE_SIZE);
  return pages > 0 && pageSize > 0 ? static_cast<long long>(pages) * pageSize : 8LL << 30;
}

// The address space the program holds now (its first number in /proc/self/statm, in pages).
long long AddressSpaceHeld() {
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return 0;
  long long pages = 0;
  const bool read = std::fscanf(f, "%lld", &pages) == 1;
  std::fclose(f);
  // 0 when the file cannot be opened or read, so the whole address-space limit then counts as
  // free.
  return read ? pages * sysconf(_SC_PAGE_SIZE) : 0;
}

std::string Count(long long n) { return n >= kCeiling ? "more than a billion billion" : std::to_string(n); }

}  // namespace

// Row-major product, r[i][j] = Σk a[i][k]·b[k][j]; every entry is overwritten. Because points are
// columns, a * b applies b first.
SceneMatrix operator*(const SceneMatrix& a, const SceneMatrix& b) {
  SceneMatrix r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      double sum = 0;
      for (int k = 0; k < 4; ++k) sum += a.m[i * 4 + k] * b.m[k * 4 + j];
      r.m[i * 4 + j] = sum;
    }
  return r;
}

// The offsets go in the last column (m[3], m[7], m[11]), which TransformScenePoint adds after the
// linear part.
SceneMatrix TranslationMatrix(double x, double y, double z) {
  SceneMatrix r;
  r.m[3] = x;
  r.m[7] = y;
  r.m[11] = z;
  return r;
}

SceneMatrix ScaleMatrix(double x, double y, double z) {
  SceneMatrix r;
  r.m[0] = x;
  r.m[5] = y;
  r.m[10] = z;
  return r;
}

// Axis–angle rotation with the axis first normalised. A zero-length or non-finite axis, or a
// non-finite angle, returns the default matrix unchanged. Example: axis (0,0,2) at angle π/2 gives
// c=0, s=1, t=1 and rows [0,−1,0; 1,0,0; 0,0,1], so (1,0,0) goes to (0,1,0).
SceneMatrix RotationMatrix(double x, double y, double z, double angle) {
  SceneMatrix r;
  const double length = std::sqrt(x * x + y * y + z * z);
  if (!(length > 0) || !std::isfinite(length) || !std::isfinite(angle)) return r;
  x /= length;
  y /= length;
  z /= length;
  const double c = std::cos(angle), s = std::sin(angle), t = 1 - c;
  const double rows[9] = {t * x * x + c,     t * x * y - s * z, t * x * z + s * y,
                          t * x * y + s * z, t * y * y + c,     t * y * z - s * x,
                          t * x * z - s * y, t * y * z + s * x, t * z * z + c};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r.m[i * 4 + j] = rows[i * 3 + j];
  return r;
}

// Read right to left, a point is moved so center is at the origin, turned by the inverse
// scaleOrientation, scaled, turned back, rotated, moved back by center and finally translated.
SceneMatrix TransformNodeMatrix(const double translation[3], const double rotation[4], const double scale[3],
                                const double scaleOrientation[4], const double center[3]) {
  const SceneMatrix orientation =
      RotationMatrix(scaleOrientation[0], scaleOrientation[1], scaleOrientation[2], scaleOrientation[3]);
  const SceneMatrix unorientation =
      RotationMatrix(scaleOrientation[0], scaleOrientation[1], scaleOrientation[2], -scaleOrientation[3]);
  return TranslationMatrix(translation[0], translation[1], translation[2]) *
         TranslationMatrix(center[0], center[1], center[2]) *
         RotationMatrix(rotation[0], rotation[1], rotation[2], rotation[3]) * orientation *
         ScaleMatrix(scale[0], scale[1], scale[2]) * unorientation *
         TranslationMatrix(-center[0], -center[1], -center[2]);
}

Float3 TransformScenePoint(const SceneMatrix& t, const Float3& p, double* moved) {
  const double* m = t.m;
  double x = m[0] * p.x + m[1] * p.y + m[2] * p.z + m[3];
  double y = m[4] * p.x + m[5] * p.y + m[6] * p.z + m[7];
  double z = m[8] * p.x + m[9] * p.y + m[10] * p.z + m[11];
  const double w = m[12] * p.x + m[13] * p.y + m[14] * p.z + m[15];
  // Divides only for a w that changes something; w of 0 leaves x, y and z undivided instead of
  // producing infinities.
  if (w != 1.0 && w != 0.0) {
    x /= w;
    y /= w;
    z /= w;
  }
  // With no moved pointer each coordinate is a plain float cast; otherwise each goes through
  // KeptCoordinate with moved.
  if (!moved) return Float3{static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
  return Float3{KeptCoordinate(x, moved), KeptCoordinate(y, moved), KeptCoordinate(z, moved)};
}

// Largest absolute row sum of the upper-left 3×3, ignoring translation. No coordinate grows past
// this factor times the point's largest coordinate. Example: ScaleMatrix(2,3,1) gives 3.
double SceneStretch(const SceneMatrix& t) {
  const double* m = t.m;
  double stretch = 0.0;
  for (int r = 0; r < 3; ++r)
    stretch = std::max(stretch, std::fabs(m[r * 4]) + std::fabs(m[r * 4 + 1]) + std::fabs(m[r * 4 + 2]));
  return stretch;
}

// Determinant of the linear part; a negative value means the transform reflects, e.g.
// ScaleMatrix(-1,1,1) gives −1. A zero determinant (a flattening scale) does not count as
// mirroring.
bool MirrorsScene(const SceneMatrix& t) {
  const double* m = t.m;
  const double det = m[0] * (m[5] * m[10] - m[6] * m[9]) - m[1] * (m[4] * m[10] - m[6] * m[8]) +
                     m[2] * (m[4] * m[9] - m[5] * m[8]);
  return det < 0;
}

// For counts: the sum is capped at kCeiling, e.g. kCeiling−1 plus 5 gives kCeiling.
long long SaturatingAdd(long long a, long long b) { return a >= kCeiling - b ? kCeiling : a + b; }

long long SaturatingMultiply(long long a, long long b) {
  // Returning 0 here also keeps kCeiling / b from dividing by zero.
  if (a == 0 || b == 0) return 0;
  return a >= kCeiling / b ? kCeiling : a * b;
}

// Physical memory, lowered to what the soft RLIMIT_AS leaves once the address space already held
// is subtracted (never below 0).
long long SceneMemoryBudget() {
  long long budget = PhysicalMemoryBytes();
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
    budget = std::min(budget, std::max(0LL, static_cast<long long>(limit.rlim_cur) - AddressSpaceHeld()));
  return budget;
}

// Example: 1000 vertices, 2000 triangles and 3 objects give 96000 + 128000 + 384 = 224384 bytes.
long long SceneModelBytes(long long vertices, long long triangles, long long objects) {
  return SaturatingAdd(SaturatingAdd(SaturatingMultiply(vertices, kBytesPerVertex),
                                     SaturatingMultiply(triangles, kBytesPerTriangle)),
                       SaturatingMultiply(objects, kBytesPerObject));
}

bool SceneFitsInMemory(long long vertices, long long triangles, long long objects, long long heldBytes,
                       long long budget) {
  const long long most = std::numeric_limits<int>::max();
  // Any count beyond int's range is refused whatever the memory.
  if (vertices > most || triangles > most || objects > most) return false;
  // A negative budget asks for the budget to be measured now; heldBytes is added to the model's
  // estimate before the comparison.
  if (budget < 0) budget = SceneMemoryBudget();
  return SaturatingAdd(SceneModelBytes(vertices, triangles, objects), heldBytes) <= budget;
}

std::string SceneTooLargeText(long long vertices, long long triangles) {
  return "This scene is too large to open: with every copy of its shared parts in place it would hold " +
         Count(triangles) + " triangles and " + Count(vertices) + " vertices, more than this computer's memory can hold.";
}

std::string SceneTooLargeToReadText(long long shapesRead, const char* one, const char* many, long long budget) {
  return "This scene is too large to open: the part of it read before it was stopped (" + Count(shapesRead) + " " +
         (shapesRead == 1 ? one : many) + "), with the model made of it, would already take more than the " +
         std::to_string(budget >> 20) + " MB of memory this computer can give the program.";
}

std::string SceneTooManyNodesText(long long nodeCopies) {
  return "This scene is too large to open: with every copy of its shared parts in place it would hold " +
         Count(nodeCopies) + " nodes.";
}

std::string SceneTooDeepText() {
  return "This scene cannot be opened: its nodes are nested more than " + std::to_string(kMaxSceneDepth) +
         " levels deep.";
}

// False for infinities and for NaN, since any comparison with NaN is false.
bool FitsSceneFloat(double value) { return std::fabs(value) <= std::numeric_limits<float>::max(); }

std::string SceneTransformValueText(const std::string& node, const std::string& field, double value) {
  char number[40];
  // Nine significant digits in general form; the 40-byte buffer holds any double written this way.
  const std::to_chars_result written =
      std::to_chars(number, number + sizeof number, value, std::chars_format::general, 9);
  return "This scene cannot be opened: the " + field + " of a " + node + " is " +
         std::string(number, written.ptr) + ", not a finite number that a model can hold.";
}

std::string SceneTransformCountText(const std::string& node, const std::string& field, long long count, int wanted) {
  // Example: a count of 2 reads "2 numbers", 0 reads "no number".
  const std::string held = count == 0 ? "no number" : count == 1 ? "1 number" : std::to_string(count) + " numbers";
  return "This scene cannot be opened: the " + field + " of a " + node + " holds " + held + ", not " +
         std::to_string(wanted) + ".";
}

std::string SceneTransformWordText(const std::string& node, const std::string& field) {
  return "This scene cannot be opened: the " + field + " of a " + node + " holds a word where a number belongs.";
}

std::string SceneTransformOverflowText() {
  return "This scene cannot be opened: the transforms above one of its shapes, multiplied together, carry its "
         "points beyond the finite numbers that a model can hold.";
}

// ---- shapes left out -------------------------------------------------------------

namespace {

// A node's name as a message shows it: names are the file's words, of any length.
std::string ShownName(const std::string& name) { return name.size() > 40 ? name.substr(0, 40) + "..." : name; }

void AddOne(std::map<std::string, long long>* counts, const std::string& name) {
  // operator[] creates the entry at 0 the first time a name is met.
  long long& n = (*counts)[name];
  n = SaturatingAdd(n, 1);
}

// "2 Box, 1 Sphere and 1 instance of the prototype Tree"; past a few kinds the rest are counted.
std::string LeftOutList(const LeftOutShapes& shapes) {
  constexpr size_t kNamed = 8;
  std::vector<std::string> items;
  size_t kinds = 0;
  // kinds counts every kind in both maps, geometry first and each map in key order, though only
  // the first kNamed are listed. With 10 kinds, 8 are named and "shapes of 2 other kinds" is
  // added.
  for (const auto& [name, count] : shapes.geometry)
    if (kinds++ < kNamed) items.push_back(Count(count) + " " + ShownName(name));
  for (const auto& [name, count] : shapes.prototypes)
    if (kinds++ < kNamed)
      items.push_back(Count(count) + (count == 1 ? " instance" : " instances") + " of the prototype " +
                      ShownName(name));
  if (kinds > kNamed) items.push_back("shapes of " + std::to_string(kinds - kNamed) + " other kinds");
  std::string text;
  for (size_t i = 0; i < items.size(); ++i) {
    // Items are joined with commas and the last with "and", e.g. "A, B and C"; a single item takes
    // no separator.
    if (i > 0) text += i + 1 == items.size() ? " and " : ", ";
    text += items[i];
  }
  return text;
}

}  // namespace

void LeftOutShapes::AddGeometry(const std::string& node) { AddOne(&geometry, node); }

void LeftOutShapes::AddPrototype(const std::string& name) { AddOne(&prototypes, name); }

std::string LeftOutShapes::Sentence() const {
  // When Empty() reports nothing left out, the sentence is empty.
  if (Empty()) return "";
  return "Some shapes of the file were left out, as this reader does not read them: " + LeftOutList(*this) + ".";
}

std::string LeftOutShapes::RefusalText() const {
  return "This scene cannot be opened: it holds only shapes that this reader does not read: " + LeftOutList(*this) +
         ".";
}
