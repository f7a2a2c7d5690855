// The picture the image tools work on, in the file's row order (top row first).
#pragma once

#include <opencv2/core/mat.hpp>

// The current picture (empty when there is none).
extern cv::Mat gCurrentImage;
// Set when a 2D operation changed the picture opened as the model since it was opened, saved or
// reverted: work that replacing the model would lose. Cleared with the model (ResetSystem).
extern bool gCurrentImageChanged;
