// Stand-ins until the shell, the model geometry and the view camera bring these.
#include "formats/PendingServices.h"

#include <opencv2/core/mat.hpp>

#include "app/Settings.h"

std::string gCurrentFilePath;

void SetWindowTitle(const std::string&) {}

void AddRecentFile(const char* path) {
  gCurrentFilePath = path;
  for (int i = kRecentFileCount - 1; i > 0; --i) gRecentFiles[i] = gRecentFiles[i - 1];
  gRecentFiles[0] = path;
}

void ComputeBorderEdges() {}
void SaveViewCameraForReload() {}
void RestoreViewCameraAfterReload() {}

void BuildVertexAdjacency(Float3*, Int3*, int, int) {}
void FillBorderEdgeLines() {}
int gPatchCount = 0;
void TransformAllPatches(float, float, float, int, float) {}

cv::Mat gCurrentImage;
