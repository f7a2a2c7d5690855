// Sinusoidal fringe patterns for N-step phase shifting (N = 3, 4, 5, 7): rendering into
// the pattern slots gFringePatterns, the 8-bit views of a slot, and writing a set as
// numbered picture files. GUI thread only.
#pragma once

#include <string>

#include <opencv2/core/mat.hpp>

// 1-4: vertical 3-, 4-, 5-, 7-step; 5-8: horizontal. 2 at start; kept across dialogs.
extern int FringePatternType;
// Set by every generation; the virtual scanner reads and clears it.
extern int gPatternsGenerated;
// Pitch, width and height of the last generation (32, 512, 512 until one runs); the
// virtual scanner sizes its screen from them.
extern int gFringePitch;
extern int gFringeWidth;
extern int gFringeHeight;

// The type labels, index 0 = type 1.
extern const char* const kFringePatternTypeLabels[8];

// The type for a label of the choice (1..8), or 0 for any other text.
int FringePatternTypeForLabel(const char* label);
// 3, 4, 5 or 7 for a type 1..8; 0 otherwise.
int FringeStepCount(int type);
// Phase shift in radians of pattern k (0-based) of an N-step set.
double FringePhaseShift(int steps, int k);

// Fills pattern (CV_32FC1, W x H) with A + B cos(angle + shift) over whole periods of P
// pixels along x (vertical) or y (horizontal); the strip past the last whole period is 0.
void RenderFringePattern(cv::Mat& pattern, bool vertical, int P, double shift, double A, double B, int W, int H);

// Releases the slots and renders the N patterns of the current type into slots 1..N;
// shows the "Done" message and sets gPatternsGenerated. P = 0 (or a size below 1) does nothing.
void GenerateFringePatterns(int P, double A, double B, int W, int H);

// The 8-bit picture of a slot: an 8-bit slot cloned, a float one rounded and clamped to
// 0..255. Empty for an empty slot.
cv::Mat FringePatternTo8Bit(const cv::Mat& slot);

// The picture file of pattern k (0-based): base + "_100000" + k + extension.
std::string FringePatternFileName(const std::string& base, int k, const std::string& extension);

// Writes slots 1-3 and each further valid slot, min-max normalised to 0..255, to the
// numbered files and shows the "Done" message. Needs slots 1-3 (else the "Error"
// message and nothing written). Files already there are replaced only after one question
// for them all. False when nothing was saved (the user kept the files) or a write failed
// (the failure is reported).
bool SaveFringePatterns(const std::string& base, const std::string& extension);

// The eleven picture formats the set can be saved as, in the save dialog's order.
struct FringeSaveFormat {
  const char* description;  // "bmp (*.bmp)"
  const char* pattern;      // "*.bmp"
};
extern const FringeSaveFormat kFringeSaveFormats[11];
