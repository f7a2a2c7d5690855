/*
 * Renders N-step sinusoidal fringe sets into the shared slots gFringePatterns and writes them as
 * numbered grey pictures. GenerateFringePatterns turns the current FringePatternType into a step
 * count, reallocates the slots for that count, and fills each slot k through RenderFringePattern
 * with the shift FringePhaseShift gives it. Only after every slot is drawn does it record pitch
 * and size in the globals and raise gPatternsGenerated. SaveFringePatterns later reads those same
 * slots, so it can write only after a generation has filled at least the first three.
 */
#include "scan/FringePatterns.h"

#include <cmath>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "app/seam/UserInterface.h"
#include "imaging/PictureFiles.h"
#include "platform/FileReplacement.h"
#include "scan/PhaseMaps.h"

// Chooses both the direction and the step count of the next generation; 2 is the "Vertical 4-Step"
// label.
int FringePatternType = 2;
int gPatternsGenerated = 0;
int gFringePitch = 32;
int gFringeWidth = 512;
int gFringeHeight = 512;

const char* const kFringePatternTypeLabels[8] = {
    "Vertical 3-Step",   "Vertical 4-Step",   "Vertical 5-Step",   "Vertical 7-Step",
    "Horizontal 3-Step", "Horizontal 4-Step", "Horizontal 5-Step", "Horizontal 7-Step"};

const FringeSaveFormat kFringeSaveFormats[11] = {
    {"bmp (*.bmp)", "*.bmp"}, {"png (*.png)", "*.png"}, {"tif (*.tif)", "*.tif"}, {"tiff (*.tiff)", "*.tiff"},
    {"jpg (*.jpg)", "*.jpg"}, {"pgm (*.pgm)", "*.pgm"}, {"ppm (*.ppm)", "*.ppm"}, {"pbm (*.pbm)", "*.pbm"},
    {"dib (*.dib)", "*.dib"}, {"ras (*.ras)", "*.ras"}, {"sr (*.sr)", "*.sr"}};

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr const char* kNotGeneratedText = "Ops! Sinusoidal Patterns are not generated yet!";

bool IsValidSlot(const cv::Mat& slot) { return !slot.empty() && slot.data != nullptr; }

}  // namespace

int FringePatternTypeForLabel(const char* label) {
  if (!label) return 0;
  for (int t = 0; t < 8; ++t)
    if (std::string(label) == kFringePatternTypeLabels[t]) return t + 1;
  return 0;
}

int FringeStepCount(int type) {
  static const int kSteps[4] = {3, 4, 5, 7};
  if (type < 1 || type > 8) return 0;
  // Vertical and horizontal types share the table through (type - 1) % 4: type 6 gives 5 % 4 = 1,
  // so 4 steps.
  return kSteps[(type - 1) % 4];
}

double FringePhaseShift(int steps, int k) {
  // 2pi/3 as the single-precision value the saved 3-step sets were made with.
  const double third = static_cast<double>(2.0943951606750488f);
  switch (steps) {
    // The 3-step shifts centre on zero: k = 0, 1, 2 give -third, 0 and +third.
    case 3: return (k - 1) * third;
    case 4: return k * kPi / 2.0;
    case 5:
    // 5- and 7-step sets start at -pi: for 5 steps, k = 0..4 give -pi, -pi/2, 0, pi/2 and pi.
    case 7: return (k - 2) * kPi / 2.0;
    default: return 0.0;
  }
}

void RenderFringePattern(cv::Mat& pattern, bool vertical, int P, double shift, double A, double B, int W, int H) {
  if (P < 1 || W < 1 || H < 1) return;
  // The buffer is recreated only when its size or type differs, otherwise it is reused.
  if (pattern.rows != H || pattern.cols != W || pattern.type() != CV_32FC1) pattern.create(H, W, CV_32FC1);
  // The strip past the last whole period is never drawn: it must not keep old contents
  // (it enters the normalisation of a save).
  pattern.setTo(0.0f);

  // One period is computed once as P samples and copied along the drawn axis, so every period
  // repeats exactly the same values.
  std::vector<float> profile(P);
  const float step = 6.2831855f / static_cast<float>(P);
  float angle = 0.0f;
  for (int k = 0; k < P; ++k) {
    profile[k] = static_cast<float>(A + B * std::cos(static_cast<double>(angle) + shift));
    angle += step;
  }

  // Example: vertical, W = 500, P = 32 gives 15 periods and drawn = 480, so columns 480 to 499
  // stay 0.
  const int periods = (vertical ? W : H) / P;
  const int drawn = periods * P;
  if (vertical) {
    for (int r = 0; r < H; ++r) {
      float* row = pattern.ptr<float>(r);
      for (int c = 0; c < drawn; ++c) row[c] = profile[c % P];
    }
  } else {
    // Horizontal fringes vary only by row, so each drawn row is filled with one value.
    for (int r = 0; r < drawn; ++r) pattern.row(r).setTo(profile[r % P]);
  }
}

void GenerateFringePatterns(int P, double A, double B, int W, int H) {
  // P = 0 returns before anything else, leaving the slots, the globals and the flag as they were.
  if (P == 0) return;
  const int steps = FringeStepCount(FringePatternType);
  if (steps == 0 || P < 1 || W < 1 || H < 1) return;
  // The previous set's slots are released before the slots for this count are allocated.
  ReleaseAllPatternImages();
  switch (steps) {
    case 3: AllocatePatternImages3(W, H); break;
    case 4: AllocatePatternImages4(W, H); break;
    case 5: AllocatePatternImages5(W, H); break;
    // The default branch serves 7 steps, the only count left after the zero check.
    default: AllocatePatternImages7(W, H); break;
  }
  // Types 1 to 4 draw vertical fringes, types 5 to 8 horizontal ones.
  const bool vertical = FringePatternType <= 4;
  for (int k = 0; k < steps; ++k)
    RenderFringePattern(gFringePatterns[k], vertical, P, FringePhaseShift(steps, k), A, B, W, H);
  gFringePitch = P;
  gFringeWidth = W;
  gFringeHeight = H;
  ShowMessageBox(std::to_string(steps) + "-Step sinusoidal patterns has been generated successfully!", "Done",
                 MessageIcon::Information);
  // The flag is raised only after the message box returns.
  gPatternsGenerated = 1;
}

cv::Mat FringePatternTo8Bit(const cv::Mat& slot) {
  if (!IsValidSlot(slot)) return cv::Mat();
  if (slot.depth() == CV_8U) return slot.clone();
  cv::Mat bytes;
  slot.convertTo(bytes, CV_8U, 1.0, 0.0);  // rounds to nearest and saturates at 0 and 255
  return bytes;
}

std::string FringePatternFileName(const std::string& base, int k, const std::string& extension) {
  // Example: base "set", k = 2 and ".png" give "set_1000002.png".
  return base + "_100000" + std::to_string(k) + extension;
}

bool SaveFringePatterns(const std::string& base, const std::string& extension) {
  // Only slots 0 to 2 are required; if one of them is missing, nothing is written.
  for (int k = 0; k < 3; ++k)
    if (!IsValidSlot(gFringePatterns[k])) {
      ShowMessageBox(kNotGeneratedText, "Error", MessageIcon::Error);
      return false;
    }
  std::vector<std::string> paths;
  std::vector<int> slots;
  // Every further valid slot is written as well, so a 5-step set gives five files.
  for (int k = 0; k < kPatternSlotCount; ++k)
    if (IsValidSlot(gFringePatterns[k])) {
      paths.push_back(FringePatternFileName(base, k, extension));
      slots.push_back(k);
    }
  // One question covers every target path; declining returns false before any write.
  if (!ConfirmReplacingAll(paths)) return false;
  for (size_t i = 0; i < paths.size(); ++i) {
    cv::Mat normalised, grey;
    // Each pattern is stretched on its own from its minimum and maximum to 0..255, so the saved
    // grey levels do not keep A and B.
    cv::normalize(gFringePatterns[slots[i]], normalised, 0.0, 255.0, cv::NORM_MINMAX, CV_32F);
    // Every format stores 8-bit grey (TIFF would otherwise keep the floats).
    normalised.convertTo(grey, CV_8U);
    if (!WritePictureReplacing(paths[i], grey)) {
      // The set stops at the first pattern not written: it and those after it are not saved.
      const std::vector<std::string> notSaved(paths.begin() + static_cast<long>(i), paths.end());
      ShowMessageBox(WithWriteFailureReason(SetNotSavedText(paths, notSaved)), "Error", MessageIcon::Error);
      return false;
    }
  }
  ShowMessageBox("Sinusoidal Patterns have been saved at " + base, "Done", MessageIcon::Information);
  return true;
}
