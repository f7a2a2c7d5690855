/*
 * Menu commands that ask for a file through the shared dialog and pass the chosen path to the
 * offline scan, reference-phase, phase-picture and export cores. Each builds a filter and calls
 * AskForFile. Only when that returns true does it read gOpenFileName.file, and for saving also
 * filterIndex. The window's settings are read by CurrentOfflineSettings after the dialog has
 * closed.
 */
#include "scan/OfflineScanCommands.h"

#include <cstdio>
#include <string>

#include "app/FileDialogs.h"
#include "scan/OfflineScan.h"
#include "scan/PhasePictures.h"
#include "scan/ScanPlyExport.h"

namespace {

// Types of the picture sets, in the dialogs' order; the 4-step scan without reference
// also lists jpeg.
const char* const kSetTypes[] = {"bmp", "png", "tif", "tiff", "jpg", "pgm", "ppm", "pbm", "dib", "ras", "sr"};
const char* const kReferenceTypes[] = {"bmp", "png", "jpg", "tif", "tiff", "pgm", "ppm", "pbm", "dib", "ras", "sr"};
// SaveAllPhaseImages maps the dialog's filter index back into this array, so its order must match
// the filter built from it.
const char* const kSaveTypes[] = {"bmp", "png", "tif", "tiff", "jpg", "pgm", "ppm", "pbm", "dib", "ras", "sr"};

// Each type adds a description and a pattern, each ending in a NUL, e.g. "png (*.png)\0*.png\0",
// and the embedded NULs mean the result must stay a std::string. A jpeg entry after jpg shifts
// every later filter index by one.
std::string Filter(const char* const* types, int count, bool withJpeg) {
  std::string filter;
  auto add = [&](const std::string& ext) {
    filter += ext + " (*." + ext + ")";
    filter.push_back('\0');
    filter += "*." + ext;
    filter.push_back('\0');
  };
  for (int i = 0; i < count; ++i) {
    add(types[i]);
    if (withJpeg && std::string(types[i]) == "jpg") add("jpeg");
  }
  return filter;
}

bool AskForFile(const std::string& filter, bool save) {
  SetupFileDialog();
  gOpenFileName.filter = filter;
  return save ? ShowSaveFileDialog() : ShowOpenFileDialog();
}

void Export(ScanExportKind kind) {
  // No dialog opens when ScanExportAvailable refuses the kind.
  if (!ScanExportAvailable(kind)) return;
  std::string filter = ScanExportFilterName(kind);
  filter.push_back('\0');
  filter += kind == ScanExportKind::PointCloud ? "*.pcloud" : "*.ply";
  filter.push_back('\0');
  if (!AskForFile(filter, true)) return;
  ExportScanTo(kind, gOpenFileName.file);
}

}  // namespace

void RunOfflineScan(int steps, bool withReference, float modulationThreshold, float rangeThreshold) {
  PrepareOfflineConversion();
  // The conversion flags are already changed even when no file is then chosen.
  if (!AskForFile(Filter(kSetTypes, 11, steps == 4 && !withReference), false)) return;
  ScanFromImageFiles(steps, withReference, gOpenFileName.file,
                     CurrentOfflineSettings(modulationThreshold, rangeThreshold));
}

void ScanFromImages3(float m, float r) { RunOfflineScan(3, false, m, r); }
void ScanFromImages4(float m, float r) { RunOfflineScan(4, false, m, r); }
void ScanFromImages5(float m, float r) { RunOfflineScan(5, false, m, r); }
void ScanFromImages7(float m, float r) { RunOfflineScan(7, false, m, r); }
void ScanFromImagesWithReference3(float m, float r) { RunOfflineScan(3, true, m, r); }
void ScanFromImagesWithReference4(float m, float r) { RunOfflineScan(4, true, m, r); }
void ScanFromImagesWithReference5(float m, float r) { RunOfflineScan(5, true, m, r); }
void ScanFromImagesWithReference7(float m, float r) { RunOfflineScan(7, true, m, r); }

void LoadReferencePhase(float modulationThreshold, float rangeThreshold, bool threeStep, bool fourStep,
                        bool fiveStep, bool sevenStep) {
  // Example: fourStep and sevenStep both set gives 4; with no flag set, steps is 0 and no dialog
  // opens.
  const int steps = threeStep ? 3 : fourStep ? 4 : fiveStep ? 5 : sevenStep ? 7 : 0;
  if (steps == 0) return;
  if (!AskForFile(Filter(kReferenceTypes, 11, false), false)) return;
  LoadReferencePhaseFromFiles(steps, gOpenFileName.file, CurrentOfflineSettings(modulationThreshold, rangeThreshold));
}

void SaveAllPhaseImages() {
  if (!AskForFile(Filter(kSaveTypes, 11, false), true)) return;
  // filterIndex counts from 1 over the eleven save types, so 2 gives "png"; any index outside 1 to
  // 11 also falls back to "png".
  const int index = gOpenFileName.filterIndex;
  const std::string extension = index >= 1 && index <= 11 ? kSaveTypes[index - 1] : "png";
  SavePhasePictures(gOpenFileName.file, extension);
}

void ExportScanTrianglesCcw() { Export(ScanExportKind::TrianglesCcw); }
void ExportScanTrianglesCw() { Export(ScanExportKind::TrianglesCw); }
void ExportScanPointCloud() { Export(ScanExportKind::PointCloud); }
