/*
 * Turns a picture's size into a flat triangle mesh and equalises colour histograms.
 * NumberImageGridVertices must run first: it writes each sampled pixel's vertex index into the
 * caller's row-pointer grid, and FillImageGridTriangles reads those indices back.
 * FillImageGridVertices writes positions into the shared model arrays in that same row-by-row
 * order, so index k in the grid is vertex k. Both fill functions stop at gVertexCount and
 * gTriangleCount, which CountImageGridTriangles and the numbering's return value are meant to
 * size.
 */
#include "imaging/ImageGrid.h"

#include <vector>

#include <opencv2/imgproc.hpp>

#include "app/model/Model.h"

// Only the luma plane is equalised, so contrast spreads while hue and saturation stay;
// cv::equalizeHist takes 8-bit single-channel input.
cv::Mat EqualizeColorHistogram(const cv::Mat& bgr) {
  if (bgr.empty() || bgr.channels() < 3) return cv::Mat();
  cv::Mat ycrcb;
  cv::cvtColor(bgr, ycrcb, cv::COLOR_BGR2YCrCb);
  std::vector<cv::Mat> planes;
  cv::split(ycrcb, planes);
  cv::equalizeHist(planes[0], planes[0]);
  cv::merge(planes, ycrcb);
  cv::Mat result;
  cv::cvtColor(ycrcb, result, cv::COLOR_YCrCb2BGR);
  return result;
}

// Only rows and columns that are multiples of step are written; the other cells keep whatever they
// held.
int NumberImageGridVertices(int** grid, const cv::Mat& image, int step) {
  if (!grid || step < 1 || image.empty()) return 0;
  int index = 0;
  for (int r = 0; r < image.rows; r += step)
    for (int c = 0; c < image.cols; c += step) grid[r][c] = index++;
  return index;
}

void FillImageGridVertices(const cv::Mat& image, int step, float extent) {
  if (step < 1 || image.empty() || !gVertices) return;
  // One scale for both axes keeps the aspect ratio: 400 columns with extent 40 gives 0.1 per
  // pixel, so x spans 0..39.9.
  const float scale = extent / static_cast<float>(image.cols);
  int index = 0;
  for (int r = 0; r < image.rows; r += step)
    for (int c = 0; c < image.cols; c += step, ++index) {
      if (index >= gVertexCount) return;
      gVertices[index] = Float3{scale * static_cast<float>(c), scale * static_cast<float>(r), 0.0f};
      if (gVertexColors) gVertexColors[index] = ColorRGBA{1.0f, 1.0f, 1.0f, 1.0f};
    }
}

long long CountImageGridTriangles(int width, int height, int step) {
  if (step < 1 || width - step <= 0 || height - step <= 0) return 0;
  // This is the ceiling of (size - step) / step: height 10, step 3 gives (10 - 3 + 2) / 3 = 3
  // rows, matching r = 0, 3, 6 in the fill loop.
  const long long rows = (height - step + step - 1) / step, cols = (width - step + step - 1) / step;
  return 2 * rows * cols;
}

void FillImageGridTriangles(const cv::Mat& image, int** grid, int step) {
  if (!grid || step < 1 || !gTriangles) return;
  int t = 0;
  // Stopping below rows - step keeps r + step inside the picture, and that row is a multiple of
  // step, so the grid cell has been numbered.
  for (int r = 0; r < image.rows - step; r += step)
    for (int c = 0; c < image.cols - step; c += step) {
      if (t + 2 > gTriangleCount) return;
      const int s = step;
      gTriangles[t++] = Int3{grid[r + s][c + s], grid[r][c], grid[r][c + s]};
      gTriangles[t++] = Int3{grid[r + s][c], grid[r][c], grid[r + s][c + s]};
    }
}
