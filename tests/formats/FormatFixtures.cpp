/*
 * Gives the format tests their shared helpers: files written and read back as raw bytes, a copy of
 * the current model's arrays compared byte for byte, appenders that build binary files in either
 * byte order, a switch of the numeric locale to a comma decimal point and back, a guard that
 * records the title and model counts behind each message box, and the notched hexagon faces with a
 * check of how they were cut. UseCommaDecimalLocale is meant to be followed by RestoreCLocale,
 * which puts back LOCPATH only when a switch saved it. BoxesSeen replaces the message hook for its
 * lifetime and reinstalls the saved hooks when it is destroyed.
 */
#include "tests/formats/FormatFixtures.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "app/model/RenderFlags.h"
#include "app/seam/ViewHooks.h"
#include "formats/ModelFiles.h"
#include "tests/support/MeshFixtures.h"
#include "tests/support/TestPaths.h"

// Binary mode keeps the bytes unchanged; the stream closes when it leaves scope, before the path
// is returned, so the file is complete when a reader opens it.
std::string WriteTestFile(const std::string& name, const std::string& bytes) {
  std::string path = TestTempFile(name);
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return path;
}

// A path that cannot be opened gives an empty string, which the tests use to see that a file was
// not written.
std::string ReadTestFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Counts first, then sizes, then each vertex and triangle by its bytes, so 0.0 and -0.0 differ and
// a NaN matches a NaN with the same bits.
bool ModelSnapshot::operator==(const ModelSnapshot& o) const {
  if (vertexCount != o.vertexCount || triangleCount != o.triangleCount) return false;
  if (vertices.size() != o.vertices.size() || triangles.size() != o.triangles.size()) return false;
  for (size_t i = 0; i < vertices.size(); ++i)
    if (std::memcmp(&vertices[i], &o.vertices[i], sizeof(Float3)) != 0) return false;
  for (size_t i = 0; i < triangles.size(); ++i)
    if (std::memcmp(&triangles[i], &o.triangles[i], sizeof(Int3)) != 0) return false;
  return true;
}

ModelSnapshot TakeModelSnapshot() {
  ModelSnapshot s;
  s.vertexCount = gVertexCount;
  s.triangleCount = gTriangleCount;
  // A null array leaves its vector empty while its count is still copied.
  if (gVertices) s.vertices.assign(gVertices, gVertices + gVertexCount);
  if (gTriangles) s.triangles.assign(gTriangles, gTriangles + gTriangleCount);
  return s;
}

ModelSnapshot LoadCubeModel() {
  LoadIntoModel(MakeUnitCube());
  gPointCloudLoaded = 0;  // a mesh, as opening one leaves it, whatever was opened before
  return TakeModelSnapshot();
}

namespace {
// With bigEndian the bytes are pushed last first, reversing the host's order; on a little-endian
// host the int 1 becomes 00 00 00 01.
void AppendRaw(std::string* bytes, const void* data, int size, bool bigEndian) {
  const char* p = static_cast<const char*>(data);
  if (bigEndian)
    for (int i = size - 1; i >= 0; --i) bytes->push_back(p[i]);
  else
    bytes->append(p, static_cast<size_t>(size));
}
}  // namespace

void AppendFloat(std::string* bytes, float value, bool bigEndian) { AppendRaw(bytes, &value, 4, bigEndian); }
void AppendInt32(std::string* bytes, int value, bool bigEndian) { AppendRaw(bytes, &value, 4, bigEndian); }
// Only the low 16 bits are kept: 65537 is written as 1.
void AppendUint16(std::string* bytes, unsigned value, bool bigEndian) {
  unsigned short v = static_cast<unsigned short>(value);
  AppendRaw(bytes, &v, 2, bigEndian);
}
// Only the low 8 bits are kept: 300 is written as 44.
void AppendByte(std::string* bytes, unsigned value) { bytes->push_back(static_cast<char>(value)); }

namespace {
// LOCPATH as it was before UseCommaDecimalLocale pointed it at the built locale.
bool gLocPathKept = false;
// Tells an unset LOCPATH from one set to an empty string, so RestoreCLocale can unset it rather
// than leave it empty.
bool gLocPathWasSet = false;
std::string gLocPath;
}  // namespace

bool UseCommaDecimalLocale() {
  // -1 until tried, then 1 or 0 for the rest of the process, so localedef runs at most once even
  // when it fails.
  static int built = -1;
  const std::string folder = TestTempFile("locales");
  if (built < 0) {
    const std::string command = "mkdir -p '" + folder + "' && localedef -i de_DE -f UTF-8 '" + folder +
                                "/de_DE.UTF-8' >/dev/null 2>&1";
    built = std::system(command.c_str()) == 0 ? 1 : 0;
  }
  if (!built) return false;
  // Saved only on the first switch since the last restore; a second call would otherwise keep the
  // test's own folder as the value to restore.
  if (!gLocPathKept) {
    const char* was = std::getenv("LOCPATH");
    gLocPathKept = true;
    gLocPathWasSet = was != nullptr;
    gLocPath = was ? was : "";
  }
  // Set before setlocale so the locale built into folder is the one found.
  setenv("LOCPATH", folder.c_str(), 1);
  if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) return false;
  char text[16];
  // A locale may be set yet keep a point; only "0,5" for 0.5 counts as success.
  std::snprintf(text, sizeof text, "%.1f", 0.5);
  return std::string(text) == "0,5";
}

void RestoreCLocale() {
  // The numeric locale goes back to C even when no switch was made; the flag is cleared so the
  // next switch saves LOCPATH afresh.
  std::setlocale(LC_NUMERIC, "C");
  if (!gLocPathKept) return;
  if (gLocPathWasSet)
    setenv("LOCPATH", gLocPath.c_str(), 1);
  else
    unsetenv("LOCPATH");
  gLocPathKept = false;
}

std::vector<SeenBehind> gSeenBehind;

namespace {

// The message hook installed before the BoxesSeen, to which each box is still passed on.
void (*gRecordBox)(const std::string&, const std::string&, MessageIcon) = nullptr;

// Records what was shown at the moment the box came up, then forwards, so the usual recorder still
// sees the message.
void SeeBehindTheBox(const std::string& text, const std::string& caption, MessageIcon icon) {
  gSeenBehind.push_back({gMainWindowTitle, gVertexCount, gTriangleCount, gRenderFlags.drawModel});
  if (gRecordBox) gRecordBox(text, caption, icon);
}

}  // namespace

// Only showMessage is replaced; the list is cleared so it holds just the boxes of this lifetime.
BoxesSeen::BoxesSeen() : kept_(InstalledUserInterface()) {
  UserInterfaceHooks hooks = kept_;
  gRecordBox = kept_.showMessage;
  hooks.showMessage = SeeBehindTheBox;
  InstallUserInterface(hooks);
  gSeenBehind.clear();
}

BoxesSeen::~BoxesSeen() { InstallUserInterface(kept_); }

std::vector<PolygonCase> NotchedHexagonCases() {
  // Shoelace area of these corners: the terms 0, 16, -4, 8, 4 and 0 sum to 24, half of which is
  // 12, counter-clockwise seen from +z.
  const std::vector<Float3> flat = {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {2, 1, 0}, {0, 4, 0}, {-1, 2, 0}};
  std::vector<Float3> off = flat;
  for (size_t i = 0; i < off.size(); ++i) off[i].z = i % 2 ? 1e-4f : -1e-4f;
  std::vector<Float3> crossing = flat;
  // Corner 3 at y = -1 pulls the notch below edge 0-1, so two edges cross.
  crossing[3].y = -1;
  return {
      {"a notched hexagon", flat, {0, 1, 2, 3, 4, 5}},
      {"a notched hexagon 1e-4 off its plane", off, {0, 1, 2, 3, 4, 5}},
      {"a notched hexagon closed as a ring", flat, {0, 1, 2, 3, 4, 5, 0}},
      {"a notched hexagon with a corner written twice", flat, {0, 1, 2, 3, 3, 4, 5}},
      {"a hexagon that crosses itself", crossing, {0, 1, 2, 3, 4, 5}, true},
      {"a hexagon that crosses itself and winds once round",
       {{0, 1, 0}, {6, 0, 0}, {2, 6, 0}, {0, 0, 0}, {3, 3, 0}, {4, 1, 0}},
       {0, 1, 2, 3, 4, 5},
       true},
  };
}

const char* const kCrossingFaceWarning =
    "1 face of the file crosses itself and was fanned from its first corner, so its drawn shape may cover area the "
    "face does not.";

// With crosses only the count of four is checked; otherwise each triangle must turn
// counter-clockwise and their areas must add to the hexagon's 12.
void ExpectHexagonCut(int first, bool crosses, const std::string& what) {
  ASSERT_EQ(gTriangleCount - first, 4) << what;
  if (crosses) return;
  double area = 0;
  for (int t = first; t < gTriangleCount; ++t) {
    const Float3 &a = gVertices[gTriangles[t].v0], &b = gVertices[gTriangles[t].v1], &c = gVertices[gTriangles[t].v2];
    // Twice the signed area in the xy plane: for (0,0), (4,0), (4,4) it is 4*4 - 0*4 = 16, an area
    // of 8.
    const double twice = (double(b.x) - a.x) * (double(c.y) - a.y) - (double(b.y) - a.y) * (double(c.x) - a.x);
    EXPECT_GT(twice, 0.0) << what << ", triangle " << t;
    area += std::fabs(twice) / 2;
  }
  EXPECT_NEAR(area, 12.0, 1e-4) << what;
}
