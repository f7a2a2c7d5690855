#include "tests/formats/FormatFixtures.h"

#include <clocale>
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

std::string WriteTestFile(const std::string& name, const std::string& bytes) {
  std::string path = TestTempFile(name);
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return path;
}

std::string ReadTestFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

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
void AppendUint16(std::string* bytes, unsigned value, bool bigEndian) {
  unsigned short v = static_cast<unsigned short>(value);
  AppendRaw(bytes, &v, 2, bigEndian);
}
void AppendByte(std::string* bytes, unsigned value) { bytes->push_back(static_cast<char>(value)); }

namespace {
// LOCPATH as it was before UseCommaDecimalLocale pointed it at the built locale.
bool gLocPathKept = false;
bool gLocPathWasSet = false;
std::string gLocPath;
}  // namespace

bool UseCommaDecimalLocale() {
  static int built = -1;
  const std::string folder = TestTempFile("locales");
  if (built < 0) {
    const std::string command = "mkdir -p '" + folder + "' && localedef -i de_DE -f UTF-8 '" + folder +
                                "/de_DE.UTF-8' >/dev/null 2>&1";
    built = std::system(command.c_str()) == 0 ? 1 : 0;
  }
  if (!built) return false;
  if (!gLocPathKept) {
    const char* was = std::getenv("LOCPATH");
    gLocPathKept = true;
    gLocPathWasSet = was != nullptr;
    gLocPath = was ? was : "";
  }
  setenv("LOCPATH", folder.c_str(), 1);
  if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) return false;
  char text[16];
  std::snprintf(text, sizeof text, "%.1f", 0.5);
  return std::string(text) == "0,5";
}

void RestoreCLocale() {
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

void (*gRecordBox)(const std::string&, const std::string&, MessageIcon) = nullptr;

void SeeBehindTheBox(const std::string& text, const std::string& caption, MessageIcon icon) {
  gSeenBehind.push_back({gMainWindowTitle, gVertexCount, gTriangleCount, gRenderFlags.drawModel});
  if (gRecordBox) gRecordBox(text, caption, icon);
}

}  // namespace

BoxesSeen::BoxesSeen() : kept_(InstalledUserInterface()) {
  UserInterfaceHooks hooks = kept_;
  gRecordBox = kept_.showMessage;
  hooks.showMessage = SeeBehindTheBox;
  InstallUserInterface(hooks);
  gSeenBehind.clear();
}

BoxesSeen::~BoxesSeen() { InstallUserInterface(kept_); }
