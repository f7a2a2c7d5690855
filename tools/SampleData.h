// The content of a fresh data folder that the project makes itself: the ten sample
// models of the recent-files defaults, chessboard photographs that calibrate and an
// offline fringe set of a known object with its reference set. Files already there are
// never replaced, so a user's own files survive a second install; only a sample model (or the
// offline set's ReadMe) that is byte for byte one an earlier version made and that no longer
// serves is made again.
#pragma once

#include <string>
#include <vector>

#include "tools/SyntheticScan.h"

// The writer of a model format by its extension (".ply"), or null when the program has none.
using SampleWriter = bool (*)(const char* path);
using SampleWriterLookup = SampleWriter (*)(const std::string& extension);

struct SampleDataReport {
  std::vector<std::string> written;      // paths made now
  std::vector<std::string> kept;         // paths that were there already
  std::vector<std::string> replaced;     // earlier samples made again
  std::vector<std::string> substituted;  // "bunny.iv -> bunny.ply": no writer for the named format
  std::vector<std::string> failed;       // paths that could not be written
};

// Where the samples go under the data folder (which ends in a slash).
std::string SampleModelsFolder(const std::string& dataFolder);       // "Samples/models/"
std::string CalibrationSamplesFolder(const std::string& dataFolder); // "Samples/calibration_images/"
std::string OfflineScanSamplesFolder(const std::string& dataFolder); // "Samples/offline_scan/"

// The file a sample model is written to when the program has no writer for its format:
// the same stem as PLY.
std::string SubstituteModelName(const std::string& fileName);

// Each sample model made, loaded as the current model and written by its format's writer.
// The writers' questions (colours, lossless) are answered Yes. The model is reset afterwards.
void WriteSampleModels(const std::string& folder, SampleWriterLookup lookup, SampleDataReport* report);

// The calibration dialog's defaults fit these photographs: 640 x 480, a 16 x 13 board of
// 14 mm squares, img0.jpg .. img14.jpg, taken by a camera of focal length 800 px.
constexpr int kCalibrationSampleCount = 15;
void WriteCalibrationSamples(const std::string& folder, SampleDataReport* report);

// The offline set: a hemisphere on a plane under a 4-step pattern, "hemisphere_1000000.bmp"
// .. 03 the fringes, 04 the texture, 05 .. 08 the flat reference plane. Its fringe count
// and size are those the scanning window's start values expect; BMP is the type its chooser
// opens on. A data folder of an earlier version keeps its PNG set beside it.
SyntheticScanSettings OfflineScanSampleSettings();
extern const char* const kOfflineScanSampleStem;  // "hemisphere"
void WriteOfflineScanSample(const std::string& folder, SampleDataReport* report);

// All three under dataFolder. Each writer makes its folder where missing.
void LayOutSampleData(const std::string& dataFolder, SampleWriterLookup lookup, SampleDataReport* report);
