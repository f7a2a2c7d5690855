// A picture as a flat grid mesh (one vertex every step pixels, two triangles per cell)
// and the colour histogram equalisation the camera filters share with the image tools.
#pragma once

#include <opencv2/core/mat.hpp>

// BGR (3 or more channels) to YCrCb, equalised Y, back to BGR; empty for fewer channels.
cv::Mat EqualizeColorHistogram(const cv::Mat& bgr);

// Writes a running index (from 0, row by row) into grid[row][column] for the rows and
// columns 0, step, 2 step, ... below the picture's height and width; returns the count.
int NumberImageGridVertices(int** grid, const cv::Mat& image, int step);
// The model's positions in the same order, (extent / width x column, extent / width x row, 0),
// and every vertex colour white. The arrays must hold that many vertices.
void FillImageGridVertices(const cv::Mat& image, int step, float extent);
// The model's triangles, two per cell of the step grid (rows below height - step, columns
// below width - step).
void FillImageGridTriangles(const cv::Mat& image, int** grid, int step);
// Triangles FillImageGridTriangles writes for this size and step.
long long CountImageGridTriangles(int width, int height, int step);
