// The phase maps as pictures: the viewers' float pictures and "Save All", which writes
// every existing map as an 8-bit image file. Core: the viewer windows are in
// PhaseViewerWindow.h.
#pragma once

#include <string>

#include <opencv2/core/mat.hpp>

// In the order of the menus and of the files "Save All" writes.
enum class PhasePicture { ColorMap, WrappedObject, WrappedReference, UnwrappedObject, UnwrappedReference, Depth };
constexpr int kPhasePictureCount = 6;

// "_Color_Map", "_Wrapped_Object", ... "_Phase_Depth".
const char* PhasePictureSuffix(PhasePicture which);
// The viewer's title before " - ORVScanner Image Viewer": "Object Color Map", ...
const char* PhasePictureTitle(PhasePicture which);

// The map as a float picture (blue-green-red for the colour map), min-max normalised over
// all values to 0 .. top (a constant map becomes 0) and flipped upside down. False,
// out untouched, when the map (for the depth both phases) is absent.
bool MakePhasePicture(PhasePicture which, double top, cv::Mat& out);

// Writes base + suffix + "." + extension for every existing map, 8-bit, in the order
// above (after one question about those files already there: "No" writes none), then
// "All Images have been saved at " + base ("Done") when the display maps exist, else the
// "Wrapping or Unwrapping is required" error. A failure while writing shows the "#11"
// report (or the file it could not write) and stops. Returns the number of files written.
int SavePhasePictures(const std::string& base, const std::string& extension);
