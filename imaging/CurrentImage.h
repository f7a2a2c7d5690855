// The picture the image tools work on, in the file's row order (top row first).
#pragma once

#include <opencv2/core/mat.hpp>

// The current picture (empty when there is none).
extern cv::Mat gCurrentImage;
