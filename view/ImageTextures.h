// OpenCV pictures (8 bits per channel) turned into OpenGL 2D textures. The caller
// owns the returned id and deletes it when it replaces the texture.
#pragma once

namespace cv {
class Mat;
}

// Model and background pictures: 1 to 4 channels, mipmapped, repeating. 0 when the driver has no
// memory for the picture (GL_OUT_OF_MEMORY) or its mipmaps.
unsigned CreateTextureFromImage(const cv::Mat& image);
// A new[] array of width x height x 3 bytes in RGB order from a 3-channel BGR
// picture, or null (wrong picture or out of memory).
unsigned char* CopyImageToRgb(const cv::Mat& image);
// The camera frames shown in the view (clamped at the border; left bound).
unsigned CreateCameraColorTexture(const cv::Mat& colorFrame);
unsigned CreateCameraGrayTexture(const cv::Mat& grayFrame);
// A grey fringe pattern for the virtual scanner (clamped; left bound).
unsigned CreatePatternTexture(const cv::Mat& pattern);
