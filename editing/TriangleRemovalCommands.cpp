// The five removal filters of Rendering > Data Reduction: one prompt, one test per triangle.
#include <cstdlib>
#include <string>
#include <vector>

#include "app/model/Model.h"
#include "app/seam/UserInterface.h"
#include "editing/PickDelete.h"
#include "editing/RepairCommands.h"
#include "editing/TriangleRemoval.h"
#include "scan/ScanState.h"

namespace {

bool ReadyToRemove() {
  // Scanning blocks every removal with a message; otherwise a model with vertices and at least one
  // triangle is required.
  if (gSurfaceScanning) {
    ShowMessageBox(kStopScanningFirstText, "Warning", MessageIcon::Information);
    return false;
  }
  return !RefuseWithoutModel() && gTriangles && gVertices && gTriangleCount > 0;
}

// An answer for the orientation and corner-angle filters: false on Cancel; an invalid answer (after its
// message) gives the default.
bool AskAngle(const char* prompt, const char* defaultAnswer, double* degrees) {
  std::string answer;
  // Cancel returns false with degrees untouched. An answer ValidatePositiveNumber rejects falls
  // back to the default's value, for example 85 for the orientation filter.
  if (!AskLine(prompt, defaultAnswer, &answer)) return false;
  *degrees = ValidatePositiveNumber(answer.c_str()) ? std::atof(answer.c_str()) : std::atof(defaultAnswer);
  return true;
}

void RemoveSelected(const std::vector<int>& ids) {
  // The count is recorded even for an empty list; DeleteModelTriangles returns 0 then, so buffers
  // are refreshed only after a real deletion.
  gFilteredTriangleCount = static_cast<int>(ids.size());
  if (DeleteModelTriangles(ids)) RefreshModelBuffersAfterEdit();
}

}  // namespace

void RemoveTrianglesByArea(Fl_Widget*, void*) {
  if (!ReadyToRemove()) return;
  double area = 0.0;
  if (!AskPositiveNumber("Specify the triangle/face area!\nAll triangles having more than this value will be removed.",
                         "5.0", &area))
    return;
  // Triangles whose area equals the answer are removed too, since the test is at least, compared
  // in single precision.
  RemoveSelected(SelectTrianglesByArea(gVertices, gTriangles, gTriangleCount, static_cast<float>(area)));
}

void RemoveTrianglesByEdgeLength(Fl_Widget*, void*) {
  if (!ReadyToRemove()) return;
  double length = 0.0;
  if (!AskPositiveNumber(
          "Specify the triangle/face edge length!\nAll triangles having more than this value will be removed.", "5.0",
          &length))
    return;
  RemoveSelected(SelectTrianglesByEdgeLength(gVertices, gTriangles, gTriangleCount, static_cast<float>(length)));
}

void RemoveTrianglesByFaceOrientation(Fl_Widget*, void*) {
  // The orientation test reads the stored face normals, so without them the command does nothing.
  if (!ReadyToRemove() || !gFaceNormals) return;
  double degrees = 0.0;
  if (!AskAngle("Specify the triangle/face angle! this angle will be compared with the eye (0,0,1) (z-axis).\nAll "
                "triangles having more than this value will be removed.",
                "85.0", &degrees))
    return;
  RemoveSelected(SelectTrianglesByOrientation(gFaceNormals, gTriangleCount, CosineLimit(degrees)));
}

void RemoveTrianglesByEdgeAngle(Fl_Widget*, void*) {
  if (!ReadyToRemove()) return;
  double degrees = 0.0;
  if (!AskAngle("Specify the angle between two edges!\nIf one of the three angles of a triangle in less than this "
                "value,\n then that triangle will be removed.",
                "10.0", &degrees))
    return;
  RemoveSelected(SelectTrianglesByCornerAngle(gVertices, gTriangles, gTriangleCount, CosineLimit(degrees)));
}

void RemoveTriangleById(Fl_Widget*, void*) {
  if (!ReadyToRemove()) return;
  std::string answer;
  if (!AskLine("Specify the triangle id number you want to remove.", "-1", &answer)) return;
  // The first triangle is 0, which the positive-number check would refuse.
  const bool zero = answer.find_first_not_of(" \t0") == std::string::npos && answer.find('0') != std::string::npos;
  if (!zero && !ValidatePositiveNumber(answer.c_str())) return;
  const double value = std::atof(answer.c_str());
  // Example: with 10 triangles only 0..9 pass; the cast below truncates, so an accepted 3.7 would
  // remove triangle 3.
  if (value < 0.0 || value > gTriangleCount - 1) {
    // The message quotes the answer without its leading and trailing spaces and tabs.
    const size_t first = answer.find_first_not_of(" \t"), last = answer.find_last_not_of(" \t");
    ShowMessageBox("There is no triangle " + answer.substr(first, last + 1 - first) +
                       ": the triangles of this model are numbered 0 to " +
                       std::to_string(gTriangleCount - 1) + ".",
                   "Error", MessageIcon::Information);
    return;
  }
  RemoveSelected({static_cast<int>(value)});
}
