// Placeholder until the image tools are built.
#include "imaging/CurrentImage.h"

cv::Mat gCurrentImage;
