// The picture the image tools work on. Its owner comes with the image tools; until
// then ImagingStubs.cpp stands in.
#pragma once

#include <opencv2/core/mat.hpp>

// The current picture (empty when there is none).
extern cv::Mat gCurrentImage;
