// Small files written by the tests themselves, and a snapshot of the current model
// to show that a refused file left it untouched.
#pragma once

#include <string>
#include <vector>

#include "app/model/Model.h"
#include "app/seam/UserInterface.h"

// Writes bytes to a file in the test's private home and returns its path.
std::string WriteTestFile(const std::string& name, const std::string& bytes);
std::string ReadTestFile(const std::string& path);

struct ModelSnapshot {
  std::vector<Float3> vertices;
  std::vector<Int3> triangles;
  int vertexCount = 0;
  int triangleCount = 0;
  bool operator==(const ModelSnapshot& other) const;
};
ModelSnapshot TakeModelSnapshot();
// Loads a unit cube as the current model and returns its snapshot.
ModelSnapshot LoadCubeModel();

// What the view and the title showed each time a message box came up while a BoxesSeen lives:
// a warning of what a reader left out must describe the model drawn, under the file's name.
struct SeenBehind {
  std::string title;
  int vertices = 0, triangles = 0, drawn = 0;
};
extern std::vector<SeenBehind> gSeenBehind;
struct BoxesSeen {
  BoxesSeen();
  ~BoxesSeen();
  BoxesSeen(const BoxesSeen&) = delete;
  BoxesSeen& operator=(const BoxesSeen&) = delete;

 private:
  UserInterfaceHooks kept_;
};

// A hexagon of area 12 in the plane z = 0, notched at corner 3 so that the fan from corner 0
// leaves it, as a file would write it: its points, and the corners of its one face (from 0).
// Variants: flat; every corner 1e-4 off the plane, up and down in turn (a text file's rounding);
// closed as a ring (corner 0 again at the end); corner 3 written twice; and one that crosses
// itself (corner 3 pulled through the opposite side), which is fanned and told, as is another
// hexagon whose edges cross though it winds once round.
struct PolygonCase {
  const char* what;
  std::vector<Float3> points;
  std::vector<int> face;
  bool crosses = false;
};
std::vector<PolygonCase> NotchedHexagonCases();
// The warning of one face that crosses itself.
extern const char* const kCrossingFaceWarning;
// The model's triangles from first on face +z and together cover area, each place once; four of
// them (a hexagon's). With crosses, only the count: the fan's four triangles.
void ExpectHexagonCut(int first, bool crosses, const std::string& what);

// Binary helpers for building files.
void AppendFloat(std::string* bytes, float value, bool bigEndian = false);
void AppendInt32(std::string* bytes, int value, bool bigEndian = false);
void AppendUint16(std::string* bytes, unsigned value, bool bigEndian = false);
void AppendByte(std::string* bytes, unsigned value);

// Switches LC_NUMERIC to a locale whose decimal point is a comma (built once into the
// test's home with localedef, found through LOCPATH); false when that cannot be done here.
// RestoreCLocale puts back the C locale and LOCPATH.
bool UseCommaDecimalLocale();
void RestoreCLocale();
