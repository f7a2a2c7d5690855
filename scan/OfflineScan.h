// Scans from saved picture sets (N fringe pictures, a texture picture and, with
// reference, N pictures of the reference plane) and the reference plane's phase from a
// saved set. Core: the commands that ask for the file are in OfflineScanCommands.h.
#pragma once

#include <string>
#include <vector>

#include <opencv2/core/mat.hpp>

#include "scan/PhaseUnwrapping.h"

// The words of a set one of whose pictures is not there, naming the set's extension (".png").
std::string MissingPhaseImageText(const std::string& extension);
extern const char* const kReferencePhaseDoneText;

// What the scanning window passes to a scan besides the chosen file.
struct OfflineScanSettings {
  float modulationThreshold = 0.5f;
  float rangeThreshold = 0.02f;
  int gaussianSize = 0;  // "GN" truncated: odd values above 1 smooth every picture
  bool unwrap = true;    // false when no unwrapping method is chosen
  UnwrapMethod method = UnwrapMethod::QualityGuided;
};

// The unwrapping that gUnwrapAlgorithm chooses ("Quality-G" from the start, whatever
// the window's round buttons show); unwrap is false only when no flag is set.
OfflineScanSettings OfflineSettingsFromUnwrapChoice();
// The window installs a reader of its "GN" field and the unwrapping choice; without one
// OfflineSettingsFromUnwrapChoice holds (thresholds are passed by the callers).
extern OfflineScanSettings (*gOfflineSettingsReader)();
OfflineScanSettings CurrentOfflineSettings(float modulationThreshold, float rangeThreshold);

// Conversion on idle on; live conversions, the virtual scanner and live triangulation off.
void PrepareOfflineConversion();

// Loads the named pictures in order, grey except the one at colourIndex (-1: none).
// False with a message ("Error" box) when one is missing (MissingPhaseImageText), when one
// cannot be read (UnreadPictureText, naming it) or when they differ in size; pictures is then
// left empty. Short of memory: the out-of-memory family's report (#10), the same.
bool LoadPictureSet(const std::vector<std::string>& names, int colourIndex, std::vector<cv::Mat>& pictures);
// Odd sizes above 1: every picture smoothed in place by a size x size Gaussian.
void SmoothPictureSet(std::vector<cv::Mat>& pictures, int gaussianSize);

// The scan of an N-step set (N = 3, 4, 5, 7): pictures 0 .. N-1 grey fringes, N the
// colour texture, N+1 .. 2N the reference fringes when withReference. The pictures are
// flipped upside down and smoothed in place. On success the object (and reference) maps
// hold the wrapped and unwrapped phase, both with their markers, gScanImageWidth/Height
// the set's size, and the "Done" message is shown once the unwrapping has happened.
// False (maps untouched) for a wrong count or mixed sizes, and short of memory anywhere in the
// scan, after the out-of-memory family's report (#10; #11 for another exception).
bool ScanFromPictureSet(int steps, bool withReference, std::vector<cv::Mat>& pictures,
                        const OfflineScanSettings& settings);
// The same from any member of a numbered set on disk (name ending in seven digits).
bool ScanFromImageFiles(int steps, bool withReference, const std::string& chosenPath,
                        const OfflineScanSettings& settings);

// The reference plane's phase from N grey pictures (not flipped): gReferenceMaps and
// gWrappedReferencePhase are made anew at the set's size, the reference unwrapped with
// its markers ("Done" said only then). The scan size stays as it is; a set whose size
// differs from existing object maps is refused with a message; short of memory, the
// reference stays as it was after the family's report, as for the scan.
bool LoadReferencePhaseFromPictures(int steps, std::vector<cv::Mat>& pictures, const OfflineScanSettings& settings);
bool LoadReferencePhaseFromFiles(int steps, const std::string& chosenPath, const OfflineScanSettings& settings);

// The "Done" text of an offline scan.
std::string OfflineScanDoneText(int steps, bool withReference, UnwrapMethod method);
