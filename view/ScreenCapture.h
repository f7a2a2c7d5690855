// The rendered view read back: screenshots, the view as background or wallpaper, and the
// background gradient's colours.
#pragma once

#include <string>

class Fl_Widget;
namespace cv {
class Mat;
}

// Reads the finished frame from the back buffer into picture (1, 3 or 4 channels; others
// are left alone); flip turns GL's bottom-up rows into picture order.
void ReadFrameBuffer(cv::Mat* picture, bool flip);
// Draws the view once more and reads it: 8-bit BGR at the view's size (empty without a view).
cv::Mat GrabView(bool flip);
// Grabs the view and writes it (format by extension); false when not written.
bool SaveViewPicture(const std::string& path);

void SaveScreenshot(Fl_Widget* = nullptr, void* = nullptr);
void SetScreenAsBackground(Fl_Widget* = nullptr, void* = nullptr);
void SetScreenAsDesktopWallpaper(Fl_Widget* = nullptr, void* = nullptr);
void ShowBackgroundColorDialog(Fl_Widget*, void*);
void ResetBackgroundColors();
