// Stand-ins until the shell, the view, the image tools and the scan-patch commands bring these.
#include "formats/PendingServices.h"

#include <opencv2/core/mat.hpp>


void SaveViewCameraForReload() {}
void RestoreViewCameraAfterReload() {}

void TransformAllPatches(float, float, float, int, float) {}

cv::Mat gCurrentImage;

ColorRGBA gObjectPalette[100] = {{0.6f, 0.6f, 0.6f, 1.0f}, {0.8f, 0.2f, 0.2f, 1.0f}, {0.2f, 0.7f, 0.2f, 1.0f},
                                 {0.2f, 0.3f, 0.8f, 1.0f}, {0.8f, 0.7f, 0.2f, 1.0f}};
