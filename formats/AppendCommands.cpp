// File > Append: a chosen file's geometry added behind the current model.
#include <string>

#include "app/FileDialogs.h"
#include "app/model/Model.h"
#include "app/model/Normals.h"
#include "app/seam/UserInterface.h"
#include "formats/AppendModel.h"
#include "formats/ImportCommands.h"
#include "formats/ModelFiles.h"
#include "formats/Readers.h"
#include "scan/ScanState.h"
#include "view/ModelBuffers.h"
#include "app/model/RenderFlags.h"
#include "view/ViewCallbacks.h"

namespace {

void ProcessPendingEvents() {
  if (InstalledUserInterface().processEvents) InstalledUserInterface().processEvents();
}

// The import filter without DICOM, with the Wavefront title naming only "*.obj".
std::string AppendWindowsFilter() {
  const std::string& import = ImportWindowsFilter();
  std::string out;
  size_t at = 0;
  bool first = true;
  while (at < import.size() && import[at] != '\0') {
    const std::string title = import.c_str() + at;
    at += title.size() + 1;
    std::string pattern = import.c_str() + at;
    at += pattern.size() + 1;
    if (title == "DICOM (*.dcm)") continue;
    if (first) {
      for (const char* item : {"; *.dcm", "; *.DCM", "; *.Dcm"}) {
        size_t found;
        while ((found = pattern.find(item)) != std::string::npos) pattern.erase(found, std::string(item).size());
      }
      first = false;
    }
    out += title.compare(0, 9, "Wavefront") == 0 ? std::string("Wavefront (*.obj)") : title;
    out.push_back('\0');
    out += pattern;
    out.push_back('\0');
  }
  out.push_back('\0');
  return out;
}

}  // namespace

namespace {

void AppendChosenFile() {
  if (gSurfaceScanning) {
    ShowMessageBox(kStopScanningFirstText, "Warning", MessageIcon::Information);
    return;
  }
  if (gVertexCount == 0) {
    ShowMessageBox("You haven't imported any model yet. First import and then try to append again.", "Error",
                   MessageIcon::Information);
    return;
  }
  if (AnyBusyFlagSet()) return;
  SetupFileDialog();
  gOpenFileName.defaultExtension = "stl";
  gOpenFileName.title = "Open 3D Object";
  gOpenFileName.filter = AppendWindowsFilter();
  if (!ShowOpenFileDialog()) return;
  const std::string path = gOpenFileName.file;
  gReadingFiles = 1;
  ProcessPendingEvents();
  // The model stays drawn while the file is read, behind whatever its reader asks or tells; the
  // merge hides it until its buffers are refreshed below.
  BeginProgressBar();
  const int messagesBefore = gMessageBoxesShown;
  if (AppendModelFile(path.c_str())) {
    ComputeFaceNormals(gVertices, gTriangles, gTriangleCount, gFaceNormals);
    UpdateVertexNormals();
    if (gVertexColors) {
      UpdateColorBuffer(gVertexCount);
      gColorsShown = 1;
      SetMenuCheck(kColorsMenuPath, true);
    }
    if (gTexCoords) UpdateTexCoord2Buffer();
    if (gGeneratedTexCoords) UpdateTexCoord3Buffer();
    UpdateModelBuffers();
    FreeVertexAdjacency();
    FreeTriangleNeighbours();
    UpdateModelBoundingBox();
    SuggestShadersForLargeMesh();
  } else if (gMessageBoxesShown == messagesBefore) {
    // A reader that refused the file has said why already.
    ShowMessageBox(AppendFailureText(path.c_str()), "Error", MessageIcon::Error);
  }
  EndProgressBar();
  gRenderFlags.drawModel = 1;
  gReadingFiles = 0;
}

}  // namespace

void AppendModel(Fl_Widget*, void*) { RunModelFileRoad(AppendChosenFile); }
