// Stand-ins until the shell, the model geometry and the view camera bring these.
#include "formats/PendingServices.h"

#include <cstdio>
#include <cstdlib>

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

bool MergeDuplicatePoints(Float3*, ColorRGBA*, Int3*, int, int, Float3*, ColorRGBA*, Int3*, int*, int*) {
  std::fprintf(stderr, "Merging duplicate points is not available yet\n");
  return false;
}

ColorRGBA gObjectPalette[100] = {{0.6f, 0.6f, 0.6f, 1.0f}, {0.8f, 0.2f, 0.2f, 1.0f}, {0.2f, 0.7f, 0.2f, 1.0f},
                                 {0.2f, 0.3f, 0.8f, 1.0f}, {0.8f, 0.7f, 0.2f, 1.0f}};

float RandomFraction() { return static_cast<float>(std::rand() % 10000) / 10000.0f; }
int gRemovedVertexCount = 0;
