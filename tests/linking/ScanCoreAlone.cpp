// Calls into the scanning core from a program that links no VTK (see CMakeLists.txt).
#include <cstdio>

#include "scan/CameraCalibration.h"

int main() {
  // Two views of a board of 3 x 4 inner corners: 24 rows, the last one (3 s, 2 s, 0).
  const cv::Mat points = BuildChessboardObjectPoints(2, 3, 4, 0.5f);
  const float* last = points.ptr<float>(23);
  if (points.rows != 24 || last[0] != 1.5f || last[1] != 1.0f || last[2] != 0.0f) {
    std::fprintf(stderr, "unexpected chessboard points\n");
    return 1;
  }
  return 0;
}
