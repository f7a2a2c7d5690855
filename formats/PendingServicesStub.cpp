// Stand-ins until the shell, the view, the image tools and the scan-patch commands bring these.
#include "formats/PendingServices.h"

#include <opencv2/core/mat.hpp>

void TransformAllPatches(float, float, float, int, float) {}

cv::Mat gCurrentImage;
