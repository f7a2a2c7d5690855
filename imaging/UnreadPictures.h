// What the program says of a picture file that gave no picture. Every road that reads one (File >
// Import and the 2D menu, textures and the background, the scanner's pattern sets and offline sets,
// calibration) names the file and says why in these words. Core: no OpenCV, no FLTK.
#pragma once

#include <string>

extern const char* const kCannotReadPictureText;

// Whether there is something at path to read (a link to nothing is not): a road that has its own
// words for a file that is missing says them only when this is false.
bool PictureFileThere(const std::string& path);

// "<subject> could not be read: <path>", a blank line, and why: the picture reader's refusal where
// it gave one, else that there is no such file, that it cannot be opened (the system's reason), or
// kCannotReadPictureText (the reader takes no picture from it: not a picture, or damaged).
std::string UnreadPictureText(const std::string& subject, const std::string& path, const std::string& refusal);
