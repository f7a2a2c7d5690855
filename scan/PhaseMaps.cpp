/*
 * Holds the grids every scan shares: seven fringe pattern slots, the object, reference and display
 * map sets and the wrapped reference copy. Each allocator replaces its maps with new zero-filled
 * matrices of the given size and returns 1, while each release empties its maps. Assigning a
 * default PhaseMapSet drops all five maps at once and sets the seed back to (-1, -1).
 * ComputeDepthMap reads the object and reference phases as flat float arrays, which is why IsMap
 * insists on continuity.
 */
#include "scan/PhaseMaps.h"

#include <opencv2/core.hpp>

#include "scan/PhaseUnwrapping.h"
#include "scan/ScanModule.h"

cv::Mat gFringePatterns[kPatternSlotCount];
PhaseMapSet gObjectMaps;
PhaseMapSet gReferenceMaps;
PhaseMapSet gDisplayMaps;
cv::Mat gWrappedReferencePhase;
unsigned long long gPhaseMapsGeneration = 0;

namespace {

// Zero-filled so that a map nobody has written yet (a texture without a colour frame)
// reads as black rather than as old heap contents.
cv::Mat NewMap(int width, int height, int type) { return cv::Mat::zeros(height, width, type); }

// Fills slots 0 .. count-1 with single-channel float maps; slots from count on keep whatever they
// held, so a 3-pattern allocation after a 7-pattern one leaves slots 3 to 6 in place.
int AllocatePatternSlots(int count, int width, int height) {
  for (int k = 0; k < count; ++k) gFringePatterns[k] = NewMap(width, height, CV_32FC1);
  return 1;
}

}  // namespace

// Continuity is part of the check because callers index the data as one flat array, row * cols +
// col.
bool IsMap(const cv::Mat& m, int rows, int cols, int type) {
  return !m.empty() && m.rows == rows && m.cols == cols && m.type() == type && m.isContinuous();
}

int AllocatePatternImages3(int width, int height) { return AllocatePatternSlots(3, width, height); }
int AllocatePatternImages4(int width, int height) { return AllocatePatternSlots(4, width, height); }
int AllocatePatternImages5(int width, int height) { return AllocatePatternSlots(5, width, height); }
int AllocatePatternImages7(int width, int height) { return AllocatePatternSlots(7, width, height); }

void ReleaseAllPatternImages() {
  for (cv::Mat& slot : gFringePatterns) slot.release();
}

void ReleasePatternImages() {
  for (int k = 0; k < 5; ++k) gFringePatterns[k].release();
}

int AllocateVirtualObjectFrames(int frameWidth, int frameHeight) {
  // Slots 0 to 3 become 8-bit single-channel here, unlike the float slots of the pattern
  // allocators, so a slot's type depends on which allocator filled it last.
  for (int k = 0; k < 4; ++k) gFringePatterns[k] = NewMap(frameWidth, frameHeight, CV_8UC1);
  return 1;
}

int AllocateObjectPhaseMaps(int width, int height) {
  gObjectMaps.texture = NewMap(width, height, CV_32FC3);
  gObjectMaps.phase = NewMap(width, height, CV_32FC1);
  gObjectMaps.validMask = NewMap(width, height, CV_8UC1);
  gObjectMaps.modulationMask = NewMap(width, height, CV_8UC1);
  gObjectMaps.markerMap = NewMap(width, height, CV_32FC1);
  return 1;
}

void ReleaseObjectPhaseMaps() { gObjectMaps = PhaseMapSet(); }

int AllocateReferencePhaseMaps(int width, int height) {
  gReferenceMaps.phase = NewMap(width, height, CV_32FC1);
  gReferenceMaps.validMask = NewMap(width, height, CV_8UC1);
  gReferenceMaps.modulationMask = NewMap(width, height, CV_8UC1);
  gReferenceMaps.markerMap = NewMap(width, height, CV_32FC1);
  return 1;
}

void ReleaseReferencePhaseMaps() { gReferenceMaps = PhaseMapSet(); }

// The reference images live only as the reference set's maps and their wrapped copy.
void ReleaseReferenceImages() {
  ReleaseReferencePhaseMaps();
  gWrappedReferencePhase.release();
}

int AllocateDisplayPhaseMaps(int width, int height) {
  gDisplayMaps.phase = NewMap(width, height, CV_32FC1);
  gDisplayMaps.validMask = NewMap(width, height, CV_8UC1);
  gDisplayMaps.modulationMask = NewMap(width, height, CV_8UC1);
  return 1;
}

void ReleaseDisplayPhaseMaps() { gDisplayMaps = PhaseMapSet(); }

int AllocateWrappedReferenceCopy(int width, int height) {
  gWrappedReferencePhase = NewMap(width, height, CV_32FC1);
  return 1;
}

void ReleaseScanPhaseMaps() {
  ReleasePatternImages();
  ReleaseObjectPhaseMaps();
  ReleaseReferencePhaseMaps();
  ReleaseDisplayPhaseMaps();
  // The wrapped reference copy belongs to no PhaseMapSet, so it is released on its own.
  gWrappedReferencePhase.release();
  ReleaseUnwrapWorkspace();
}

bool ComputeDepthMap(cv::Mat& destination) {
  const cv::Mat& object = gObjectMaps.phase;
  const cv::Mat& reference = gReferenceMaps.phase;
  if (object.empty() || reference.empty() || !object.isContinuous() || !reference.isContinuous()) return false;
  // The reference may have a different shape as long as it has at least as many pixels: indexing
  // is flat, so a 2 x 3 object against a 3 x 3 reference subtracts the first six reference values,
  // its first two rows.
  if (object.type() != CV_32FC1 || reference.type() != CV_32FC1 || reference.total() < object.total()) return false;
  // A destination that already matches is reused; otherwise a new uninitialised map is made, which
  // the loop then overwrites completely.
  if (!IsMap(destination, object.rows, object.cols, CV_32FC1)) destination = cv::Mat(object.rows, object.cols, CV_32FC1);
  const float* o = object.ptr<float>();
  const float* r = reference.ptr<float>();
  float* d = destination.ptr<float>();
  const size_t n = object.total();
  for (size_t i = 0; i < n; ++i) d[i] = o[i] - r[i];
  return true;
}
