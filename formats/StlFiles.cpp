#include "formats/StlFiles.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "app/seam/UserInterface.h"
#include "formats/CoordinateRounding.h"
#include "formats/FiniteValues.h"
#include "formats/LoadedModel.h"
#include "formats/ModelFiles.h"
#include "editing/DuplicateRemoval.h"
#include "processing/MergeDuplicatePoints.h"
#include "formats/TextIo.h"
#include "formats/TextZeros.h"
#include "formats/Writers.h"

const char* const kStlHeaderMismatchText = "File header doesn't match or incompatible file.";

namespace {

constexpr long long kBinaryHeader = 84;
constexpr long long kFacetBytes = 50;

struct BinaryFile {
  std::FILE* file;
  explicit BinaryFile(const char* path) : file(path ? std::fopen(path, "rb") : nullptr) {}
  ~BinaryFile() {
    if (file) std::fclose(file);
  }
};

uint32_t LittleEndian32(const unsigned char* b) {
  return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
         static_cast<uint32_t>(b[3]) << 24;
}

float LittleFloat(const unsigned char* b) {
  uint32_t bits = LittleEndian32(b);
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

// The facet count at offset 80 and the file's size; false when shorter than a header.
bool BinaryHeader(std::FILE* file, uint32_t* count, long long* size, unsigned char* after, size_t* afterLength) {
  *size = FileSizeOf(file);
  unsigned char head[84 + 128];
  size_t got = std::fread(head, 1, sizeof head, file);
  if (got < kBinaryHeader) return false;
  *count = LittleEndian32(head + 80);
  if (after) {
    *afterLength = got - kBinaryHeader;
    std::memcpy(after, head + kBinaryHeader, *afterLength);
  }
  return true;
}

// The words of an ASCII STL file, read through a fixed buffer: no copy of the file is
// ever held (files of a gigabyte and more are common).
class StlWords {
 public:
  explicit StlWords(std::FILE* file) : file_(file) {
    const long long size = FileSizeOf(file);
    buffer_.resize(size >= 0 && size < static_cast<long long>(kBufferSize) ? static_cast<size_t>(size) + 1 : kBufferSize);
    // A UTF-8 byte-order mark is no part of the first word ("solid").
    if (Refill() && size_ >= 3 && std::memcmp(buffer_.data(), "\xEF\xBB\xBF", 3) == 0) pos_ = 3;
  }
  // The next word (valid until the next call); false at the end of the file.
  bool Next(std::string_view* word) { return SkipSpace(false) && TakeWord(word); }
  // The next word of the line of the last one; false at the line's end (or the file's).
  bool NextOnLine(std::string_view* word) { return SkipSpace(true) && TakeWord(word); }
  // Why zeros where text was lost stopped the words (empty when none did).
  const std::string& ZeroRefusal() const { return zeroRefusal_; }
  // The line (from 1) of the last word handed out, counted by reading the file again
  // from its start (only a refusal asks); the word stays valid. Lines end in LF, CR LF
  // or CR alone.
  long long LineOfLastWord() {
    const long long offset = dropped_ + static_cast<long long>(pos_);
    std::vector<char> chunk(1 << 16);
    long long line = 1, at = 0;
    char last = '\0';
    std::rewind(file_);
    while (at < offset) {
      const size_t want = static_cast<size_t>(std::min<long long>(offset - at, static_cast<long long>(chunk.size())));
      const size_t got = std::fread(chunk.data(), 1, want, file_);
      if (got == 0) break;
      for (size_t i = 0; i < got; ++i) {
        line += chunk[i] == '\n' ? last != '\r' : chunk[i] == '\r';
        last = chunk[i];
      }
      at += static_cast<long long>(got);
    }
    return line;
  }
 private:
  static constexpr size_t kBufferSize = 1 << 18;
  static bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
  // The word at the read position, which is no space.
  bool TakeWord(std::string_view* word) {
    size_t end = pos_;
    for (;;) {
      while (end < size_ && !IsSpace(buffer_[end])) ++end;
      if (end < size_ || eof_) break;
      // The word runs past the buffer: keep it at the front and read on. A "word"
      // longer than the buffer is cut (no number or keyword is that long).
      if (pos_ == 0) break;
      end -= pos_;
      Refill();
    }
    *word = std::string_view(buffer_.data() + pos_, end - pos_);
    pos_ = end;
    return true;
  }
  // Moves the unread bytes to the front and appends what the file has; false when nothing was added.
  bool Refill() {
    if (eof_) return false;
    std::memmove(buffer_.data(), buffer_.data() + pos_, size_ - pos_);
    size_ -= pos_;
    dropped_ += static_cast<long long>(pos_);
    pos_ = 0;
    size_t got = std::fread(buffer_.data() + size_, 1, buffer_.size() - size_, file_);
    if (got == 0) eof_ = true;
    // Zeros end the text: where they lose nothing it is read to them, else the reader says where they stand.
    if (const void* zero = std::memchr(buffer_.data() + size_, 0, got)) {
      got = static_cast<size_t>(static_cast<const char*>(zero) - (buffer_.data() + size_));
      eof_ = true;
      TextZeros zeros;
      if (!FindTextZerosFrom(file_, static_cast<unsigned long long>(dropped_) + size_ + got, &zeros) ||
          !ZerosLoseNothing(zeros))
        zeroRefusal_ = zeros.found ? TextZerosRefusal(zeros) : "it cannot be read past its first zero byte";
    }
    size_ += got;
    return got > 0;
  }
  // Passes over spaces; false at the file's end, or with lineOnly at a line end (which stays unread).
  bool SkipSpace(bool lineOnly) {
    for (;;) {
      while (pos_ < size_ && IsSpace(buffer_[pos_])) {
        if (lineOnly && (buffer_[pos_] == '\n' || buffer_[pos_] == '\r')) return false;
        ++pos_;
      }
      if (pos_ < size_) return true;
      if (!Refill()) return false;
    }
  }
  std::FILE* file_;
  std::vector<char> buffer_;
  size_t pos_ = 0, size_ = 0;
  long long dropped_ = 0;  // bytes of the file before buffer_[0]
  bool eof_ = false;
  std::string zeroRefusal_;
};

bool WordToNumber(std::string_view word, double* value) {
  const char* stop;
  return ParseDoubleToken(word.data(), word.data() + word.size(), value, &stop) && stop == word.data() + word.size();
}

// A keyword in any letter case ("FACET NORMAL" is "facet normal"); keyword is lower case letters.
bool IsKeyword(std::string_view word, std::string_view keyword) {
  if (word.size() != keyword.size()) return false;
  for (size_t i = 0; i < word.size(); ++i)
    if ((word[i] | 0x20) != keyword[i]) return false;
  return true;
}

// A word that can begin a number ("1", "-.5", "inf", "NaN"): all the counting pass checks,
// so that a keyword is not taken for a coordinate; the reading pass converts the word.
bool MayBeNumber(std::string_view word) {
  const size_t i = !word.empty() && (word[0] == '+' || word[0] == '-') ? 1 : 0;
  if (i >= word.size()) return false;
  const char c = static_cast<char>(word[i] | 0x20);
  return (c >= '0' && c <= '9') || c == '.' || c == 'i' || c == 'n';
}

std::string Vertices(int n) { return n == 1 ? "1 vertex" : std::to_string(n) + " vertices"; }

// Walks the facets of an ASCII file: every "facet ... endfacet" of every solid (or of
// none: a file may begin with its first facet), whatever the solids are named, with
// keywords in any letter case. With numbers set the corners are converted and
// facet(normal, nine corners) is called; without, only the structure is walked (the
// counting pass). False when a facet is malformed (a vertex without three numbers, not
// three vertices, no "endfacet" before the next facet or the file's end): *why then says
// what and where for the user. A corner value that is no number or no finite float is
// told to the user by the reading pass itself (*why stays empty). *moved, when given, grows to
// the change of a corner's coordinate as a float.
template <class Facet>
bool WalkASCII(std::FILE* file, bool numbers, Facet facet, std::string* why, double* moved = nullptr) {
  StlWords words(file);
  std::string_view w;
  long long facets = 0;
  // Where zeros lost text, the walk stopped there, whatever it met.
  auto fail = [&](const std::string& text) {
    *why = words.ZeroRefusal().empty() ? text : words.ZeroRefusal();
    return false;
  };
  auto line = [&]() { return "line " + std::to_string(words.LineOfLastWord()); };
  // A "solid" or "endsolid" line names its solid up to the line's end, or up to a facet
  // that begins on it ("solid t facet normal 0 0 1", or a whole file on one line): true
  // when one does, its "facet normal" read.
  auto facetOnNameLine = [&]() {
    bool afterFacet = false;
    while (words.NextOnLine(&w)) {
      if (afterFacet && IsKeyword(w, "normal")) return true;
      afterFacet = IsKeyword(w, "facet");
    }
    return false;
  };
  bool normalNext = false;  // a facet began on a name line: its normal's numbers come next
  double change = 0.0;
  while (normalNext || words.Next(&w)) {
    if (!normalNext) {
      if (IsKeyword(w, "solid") || IsKeyword(w, "endsolid")) {
        normalNext = facetOnNameLine();
        continue;
      }
      if (!IsKeyword(w, "facet")) continue;  // stray words between facets are forgiven
    }
    const std::string thisFacet = "facet " + std::to_string(++facets);
    float n[3] = {0, 0, 0}, c[9];
    int corners = 0;
    bool closed = false, normalHere = normalNext;
    normalNext = false;
    while (!closed && (normalHere || words.Next(&w))) {
      if (normalHere || IsKeyword(w, "normal")) {
        normalHere = false;
        // A normal that is not three numbers stays zero: normals never reach the model.
        for (int k = 0; k < 3 && words.Next(&w); ++k) {
          double value;
          if (numbers) n[k] = WordToNumber(w, &value) && IsFiniteFloat(value) ? static_cast<float>(value) : 0.0f;
        }
      } else if (IsKeyword(w, "endfacet")) {
        closed = true;
      } else if (IsKeyword(w, "vertex")) {
        if (corners == 3) return fail(thisFacet + " holds a 4th vertex (" + line() + "), where a facet has 3");
        for (int k = 0; k < 3; ++k) {
          if (!words.Next(&w)) return fail("it ends within " + thisFacet + ", before its \"endfacet\"");
          if (!MayBeNumber(w)) return fail(line() + " holds " + QuotedWord(w) + ", which is not a number");
          if (!numbers) continue;
          double value;
          if (!WordToNumber(w, &value)) {
            RefuseFileWord(w, line(), "a number");
            return false;
          }
          if (!IsFiniteFloat(value)) {
            RefuseNonFiniteFileValue(w, line());
            return false;
          }
          c[3 * corners + k] = KeptCoordinate(value, &change);
        }
        ++corners;
      } else if (IsKeyword(w, "facet") || IsKeyword(w, "solid") || IsKeyword(w, "endsolid")) {
        return fail(line() + " holds " + QuotedWord(w) + " within " + thisFacet + ", which has no \"endfacet\"");
      }
    }
    // A facet whose "endfacet" is the file's very last byte is whole; one the file cuts short is not.
    if (!closed) return fail("it ends within " + thisFacet + ", before its \"endfacet\"");
    if (corners != 3)
      return fail(thisFacet + " ends (" + line() + ") after " + Vertices(corners) + ", where a facet has 3");
    if (!facet(n, c)) return false;
  }
  if (!words.ZeroRefusal().empty()) return fail(words.ZeroRefusal());
  if (moved) *moved = change;
  return true;
}

// Text that begins with "solid" in any letter case, after a UTF-8 byte-order mark and blanks, and
// holds no NUL byte before its first facet (a binary file's header may begin with "solid", and its
// count and coordinates hold NULs; zeros in text stand where part of it was lost).
bool IsTextBeginningWithSolid(const char* path) {
  BinaryFile f(path);
  char start[512];
  const size_t n = f.file ? std::fread(start, 1, sizeof start, f.file) : 0;
  const char* zero = static_cast<const char*>(std::memchr(start, '\0', n));
  const size_t text = zero ? static_cast<size_t>(zero - start) : n;
  size_t at = text >= 3 && std::memcmp(start, "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
  while (at < text && IsTextBlank(start[at])) ++at;
  if (text - at < 5 || !IsKeyword(std::string_view(start + at, 5), "solid")) return false;
  if (!zero) return true;
  std::string lower(start + at, text - at);
  for (char& c : lower) c = static_cast<char>(c | 0x20);
  return lower.find("facet") != std::string::npos || lower.find("endsolid") != std::string::npos;
}

}  // namespace

int IsBinarySTL(const char* path) {
  BinaryFile f(path);
  if (!f.file) {
    ShowMessageBox("Error encountered while importing *.stl file.", "Error", MessageIcon::Error);
    return 0;
  }
  uint32_t count = 0;
  long long size = 0;
  unsigned char after[128];
  size_t afterLength = 0;
  if (!BinaryHeader(f.file, &count, &size, after, &afterLength)) return 0;
  if (size == kBinaryHeader + kFacetBytes * static_cast<long long>(count)) return 1;
  // Before any guess from its bytes: an accented name would look binary.
  if (IsTextBeginningWithSolid(path)) return 0;
  // Every facet its count announces, and bytes after the last.
  if (count > 0 && kBinaryHeader + kFacetBytes * static_cast<long long>(count) < size) return 1;
  // Text holds no zero and, in its first lines, no byte past ASCII; a facet's floats hold either.
  // (A binary file whose count does not fit its size is then told as one cut short.)
  unsigned char head[kBinaryHeader];
  std::rewind(f.file);
  if (std::fread(head, 1, sizeof head, f.file) == sizeof head && std::memchr(head + 80, 0, 4)) return 1;
  for (size_t i = 0; i < afterLength; ++i)
    if (after[i] > 0x7F || after[i] == 0) return 1;
  return 0;
}

bool SizeFitsBinarySTL(const char* path) {
  BinaryFile f(path);
  uint32_t count = 0;
  long long size = 0;
  return f.file && BinaryHeader(f.file, &count, &size, nullptr, nullptr) &&
         size == kBinaryHeader + kFacetBytes * static_cast<long long>(count);
}

StlCounts CountBinarySTL(const char* path) {
  BeginProgressBar();
  BinaryFile f(path);
  if (!f.file) {
    ShowMessageBox("Error encountered while importing binary *.stl file.", "Error", MessageIcon::Error);
    return {};
  }
  uint32_t count = 0;
  long long size = 0;
  if (!BinaryHeader(f.file, &count, &size, nullptr, nullptr)) return {};
  // The count must fit the file before anything is sized by it.
  if (count == 0 || count > 715827882u || (size >= 0 && kBinaryHeader + kFacetBytes * count > size)) return {};
  return {static_cast<int>(3 * count), static_cast<int>(count)};
}

bool ReadBinarySTL(const char* path, float scale, int capacity, Float3* normals, TriangleSoup soup) {
  BinaryFile f(path);
  if (!f.file) {
    ShowMessageBox("Error encountered while importing binary *.stl file.", "Error", MessageIcon::Error);
    return false;
  }
  uint32_t count = 0;
  long long size = 0;
  if (!BinaryHeader(f.file, &count, &size, nullptr, nullptr) || count > static_cast<uint32_t>(capacity)) return false;
  std::fseek(f.file, kBinaryHeader, SEEK_SET);
  std::vector<unsigned char> chunk(kFacetBytes * 8192);
  const float inverse = 1.0f / scale;
  for (uint32_t i = 0; i < count;) {
    const uint32_t n = std::min<uint32_t>(8192, count - i);
    if (std::fread(chunk.data(), kFacetBytes, n, f.file) != n) return false;
    for (uint32_t k = 0; k < n; ++k, ++i) {
      const unsigned char* b = chunk.data() + k * kFacetBytes;
      if (normals) normals[i] = Float3{LittleFloat(b), LittleFloat(b + 4), LittleFloat(b + 8)};
      float* corners = soup[i].corner;
      for (int c = 0; c < 9; ++c) {
        corners[c] = LittleFloat(b + 12 + 4 * c) * inverse;
        if (!std::isfinite(corners[c])) {
          RefuseNonFiniteFileValue(corners[c], "facet " + std::to_string(i + 1));
          return false;
        }
      }
    }
    UpdateProgressBar(static_cast<int>(3 * i), 3.0f * count);
  }
  // Bytes after the facets the count announces are no facet: said as the other readers say what they left out.
  const long long past = size - kBinaryHeader - kFacetBytes * static_cast<long long>(count);
  if (past > 0)
    ShowMessageBox(std::to_string(past) + (past == 1 ? " byte" : " bytes") + " past the " + std::to_string(count) +
                       (count == 1 ? " facet" : " facets") + " its facet count announces " +
                       (past == 1 ? "was" : "were") + " left out.",
                   "Warning", MessageIcon::Warning);
  return true;
}

bool CountASCIISTL(const char* path, StlCounts* counts, std::string* why) {
  BeginProgressBar();
  BinaryFile f(path);
  if (!f.file) {
    ShowMessageBox("Error encountered while importing ascii *.stl file.", "Error", MessageIcon::Error);
    *counts = {};
    return true;
  }
  long long facets = 0;
  std::string reason;
  if (!WalkASCII(f.file, false, [&](const float*, const float*) { return ++facets < 715827882LL; }, &reason)) {
    if (why) *why = reason;
    return false;
  }
  counts->facets = static_cast<int>(facets);
  counts->corners = static_cast<int>(3 * facets);
  return true;
}

int ReadASCIISTL(const char* path, float scale, int capacity, Float3* normals, TriangleSoup soup) {
  BinaryFile f(path);
  if (!f.file) {
    ShowMessageBox("Error encountered while importing ascii *.stl file.", "Error", MessageIcon::Error);
    return 0;
  }
  int facets = 0;
  std::string why;
  double moved = 0.0;
  const bool ok = WalkASCII(
      f.file, true,
      [&](const float* n, const float* c) {
        if (facets >= capacity) return false;
        if (normals) normals[facets] = Float3{n[0], n[1], n[2]};
        for (int k = 0; k < 9; ++k) soup[facets].corner[k] = c[k] / scale;
        ++facets;
        UpdateProgressBar(3 * facets, 3.0f * capacity);
        return true;
      },
      &why, &moved);
  if (!why.empty()) RefuseFile(why);
  EndProgressBar();
  if (ok) NoteRoundedCoordinates(moved);
  return ok ? 3 * facets : 0;
}

bool CountSTLFile(const char* path, bool* binary, StlCounts* counts) {
  *counts = {};
  *binary = false;
  const long long size = FileSizeOf(path);
  if (size >= kBinaryHeader && IsBinarySTL(path) == 1) {
    BinaryFile f(path);
    uint32_t count = 0;
    long long ignored = 0;
    if (!f.file || !BinaryHeader(f.file, &count, &ignored, nullptr, nullptr)) return false;
    const long long whole = (size - kBinaryHeader) / kFacetBytes;
    *counts = CountBinarySTL(path);
    if (counts->facets > 0) {
      *binary = true;
      return true;
    }
    *counts = {};
    const long long after = size - kBinaryHeader;
    if (count == 0 && after == 0) RefuseFile("it holds no facet (its facet count is 0)");
    else if (count == 0)
      RefuseFile("its facet count is 0, but " + std::to_string(after) + " bytes follow its header" +
                 (after % kFacetBytes == 0 ? " (" + std::to_string(whole) + (whole == 1 ? " whole facet)" : " whole facets)")
                                           : std::string()));
    else if (count > whole)
      RefuseFile("it ends after " + std::to_string(whole) + " of its " + std::to_string(count) + " facets" +
                 (after % kFacetBytes != 0 ? ", within facet " + std::to_string(whole + 1) : std::string()));
    else
      RefuseFile("it holds " + std::to_string(count) + " facets, more than the program reads");
    return false;
  }
  std::string why;
  if (!CountASCIISTL(path, counts, &why)) {
    if (!why.empty()) RefuseFile(why);
    *counts = {};
    return false;
  }
  if (counts->facets <= 0) {
    RefuseFile("it holds no facet");
    return false;
  }
  return true;
}

void TriangleSoupToMesh(const SoupTriangle* soup, int triangleCount, Float3* vertices, Int3* triangles) {
  for (int i = 0; i < triangleCount; ++i) {
    const float* c = soup[i].corner;
    for (int k = 0; k < 3; ++k) vertices[3 * i + k] = Float3{c[3 * k], c[3 * k + 1], c[3 * k + 2]};
    triangles[i] = Int3{3 * i, 3 * i + 1, 3 * i + 2};
  }
}

void ReindexSoupToVertices(int uniqueCount, const SoupTriangle* soup) {
  gProgressLastPercent = 0;
  for (int i = 0; i < uniqueCount; ++i) {
    const Float3& v = gVertices[i];
    for (int j = 0; j < gTriangleCount; ++j) {
      int* index = &gTriangles[j].v0;
      for (int k = 0; k < 3; ++k) {
        const float* c = soup[j].corner + 3 * k;
        if (std::fabs(c[0] - v.x) < 0.00001f && std::fabs(c[1] - v.y) < 0.00001f && std::fabs(c[2] - v.z) < 0.00001f)
          index[k] = i;
      }
    }
    UpdateProgressBar(i, static_cast<float>(uniqueCount));
  }
}

void ExitIfSoupAllocFailed(const void* address) {
  if (address) return;
  // Shown at once: the program ends next.
  ShowMessageBoxNow("Your computer RAM memory is not enough to process this operation.", "Error",
                    MessageIcon::Error);
  PauseMilliseconds(1000);
  ShutdownApplication(1);
}

bool ImportSTLFile(const char* path) {
  const int messagesBefore = gMessageBoxesShown;
  auto fail = [messagesBefore](bool message) {
    // A value the reader refused has been named already.
    if (message && gMessageBoxesShown == messagesBefore)
      ShowMessageBox(kStlHeaderMismatchText, "Error", MessageIcon::Error);
    EndProgressBar();
    return false;
  };
  // An unreadable file is told once here, not again by each step below; a device or
  // pipe (no size) is no STL file.
  if (!BinaryFile(path).file) {
    ShowMessageBox("Error encountered while importing *.stl file.", "Error", MessageIcon::Error);
    return fail(false);
  }
  if (FileSizeOf(path) < 0) return fail(true);
  bool binary = false;
  StlCounts counts;
  if (!CountSTLFile(path, &binary, &counts)) return fail(true);
  const int facets = counts.facets;
  LoadedModel model;
  AllocateLoadedModel(&model, 3LL * facets, facets, false);
  // The vertex array has the soup's layout: three corners per triangle, read in place.
  TriangleSoup soup = reinterpret_cast<TriangleSoup>(model.vertices.get());
  static_assert(sizeof(SoupTriangle) == 3 * sizeof(Float3), "a soup triangle is three vertices");
  const bool read = binary ? ReadBinarySTL(path, 1.0f, facets, nullptr, soup)
                           : ReadASCIISTL(path, 1.0f, facets, nullptr, soup) == 3 * facets;
  if (!read) return fail(true);
  for (int i = 0; i < facets; ++i) model.triangles[i] = Int3{3 * i, 3 * i + 1, 3 * i + 2};
  model.vertexCount = 3 * facets;
  model.triangleCount = facets;
  if (facets > kStlUnifyAbove && AskYesNo("Do you want to unify duplicated vertices?", "Warning")) {
    int vertexCount = model.vertexCount, triangleCount = model.triangleCount;
    if (!MergeDuplicatePoints(model.vertices.get(), nullptr, model.triangles.get(), vertexCount, triangleCount,
                              model.vertices.get(), nullptr, model.triangles.get(), &vertexCount, &triangleCount) ||
        vertexCount < 2 || triangleCount < 1)
      return fail(false);
    const int removed = model.vertexCount - vertexCount;
    model.vertexCount = vertexCount;
    model.triangleCount = triangleCount;
    InstallLoadedModel(&model);
    gRemovedVertexCount = removed;
    return true;
  }
  InstallLoadedModel(&model);
  return true;
}

bool WriteSTL(const char* path, int triangleCount, const Float3* vertices, const Float3* faceNormals,
              const Int3* triangles) {
  if (!vertices || !faceNormals || !triangles || triangleCount <= 0) return false;
  int vertexCount = 0;  // the vertices the triangles use
  for (int i = 0; i < triangleCount; ++i)
    vertexCount = std::max({vertexCount, triangles[i].v0 + 1, triangles[i].v1 + 1, triangles[i].v2 + 1});
  if (RefuseNonFiniteValues(NonFiniteValues(vertices, vertexCount) + NonFiniteValues(faceNormals, triangleCount)))
    return false;
  if (AskYesNo("Binary = Yes       -      ASCII = No", "Warning")) {
    std::FILE* file = OpenForWriting(path, "wb");
    if (!file) return false;
    char header[80] = "DefaultSTL";
    std::fwrite(header, 1, 80, file);
    const uint32_t count = static_cast<uint32_t>(triangleCount);
    unsigned char bytes[4] = {static_cast<unsigned char>(count), static_cast<unsigned char>(count >> 8),
                              static_cast<unsigned char>(count >> 16), static_cast<unsigned char>(count >> 24)};
    std::fwrite(bytes, 1, 4, file);
    std::vector<unsigned char> facet(50, 0);
    for (int i = 0; i < triangleCount; ++i) {
      float values[12];
      std::memcpy(values, &faceNormals[i], 12);
      std::memcpy(values + 3, &vertices[triangles[i].v0], 12);
      std::memcpy(values + 6, &vertices[triangles[i].v1], 12);
      std::memcpy(values + 9, &vertices[triangles[i].v2], 12);
      std::memcpy(facet.data(), values, 48);  // little-endian host
      std::fwrite(facet.data(), 1, 50, file);
    }
    return FinishWriting(file);
  }
  std::FILE* file = OpenForWriting(path, "w");
  if (!file) return false;
  CNumericLocale cLocale;
  std::fprintf(file, "solid\n");
  for (int i = 0; i < triangleCount; ++i) {
    const Float3& n = faceNormals[i];
    std::fprintf(file, "  facet normal %.8e %.8e %.8e\n    outer loop\n", n.x, n.y, n.z);
    for (int v : {triangles[i].v0, triangles[i].v1, triangles[i].v2})
      std::fprintf(file, "      vertex  %.8e %.8e %.8e\n", vertices[v].x, vertices[v].y, vertices[v].z);
    std::fprintf(file, "    endloop\n  endfacet\n");
  }
  std::fprintf(file, "endsolid\n");
  return FinishWriting(file);
}

bool ExportStl(const char* path) { return WriteSTL(path, gTriangleCount, gVertices, gFaceNormals, gTriangles); }
