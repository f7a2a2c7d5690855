// The pixel grids every scan works on: the fringe pattern slots and the phase map
// sets of the object, the reference and the phase viewers. Every map is a dense,
// continuous row-major cv::Mat (pixel index row * cols + col); an empty Mat is an
// absent map. GUI thread only.
#pragma once

#include <opencv2/core/mat.hpp>

// The marker of a pixel that an unwrapping has unwrapped; compared exactly.
constexpr float kUnwrappedMarker = 4001.0f;

// The maps of one scan. gObjectMaps holds all five; gReferenceMaps all but the texture
// (its markers tell the conversion which reference pixels were unwrapped); gDisplayMaps
// holds in `phase` the copy of the wrapped object phase and in the two masks the copies
// of the wrapped masks.
struct PhaseMapSet {
  cv::Mat texture;         // CV_32FC3: red, green, blue, each 0..1
  cv::Mat phase;           // CV_32FC1, in cycles; wrapped values lie in (-0.5, 0.5]
  cv::Mat validMask;       // CV_8UC1: 1 = enough modulation, may be unwrapped
  cv::Mat modulationMask;  // CV_8UC1: 1 = modulation ratio below the threshold
  cv::Mat markerMap;       // CV_32FC1: kUnwrappedMarker where unwrapped, else 0
  cv::Point seed{-1, -1};  // (column, row) the last unwrapping started from; (-1, -1): none
};

constexpr int kPatternSlotCount = 7;
extern cv::Mat gFringePatterns[kPatternSlotCount];
extern PhaseMapSet gObjectMaps;
extern PhaseMapSet gReferenceMaps;
extern PhaseMapSet gDisplayMaps;
extern cv::Mat gWrappedReferencePhase;
// Counts the map sets an offline scan or reference load has put in place: maps made anew may
// reuse the old ones' memory, so their addresses alone do not tell a new set.
extern unsigned long long gPhaseMapsGeneration;

// ---- allocation and release (the allocators never release: callers release first) ----
// An allocation failure of OpenCV propagates as cv::Exception; the callers catch it.

int AllocatePatternImages3(int width, int height);
int AllocatePatternImages4(int width, int height);
int AllocatePatternImages5(int width, int height);
int AllocatePatternImages7(int width, int height);
void ReleaseAllPatternImages();
// Releases the first five slots, whatever they hold.
void ReleasePatternImages();
// The virtual scanner's four 8-bit frames in the first four slots; their presence tells
// its "Start/Stop" button that the view exists.
int AllocateVirtualObjectFrames(int frameWidth, int frameHeight);

int AllocateObjectPhaseMaps(int width, int height);
void ReleaseObjectPhaseMaps();
int AllocateReferencePhaseMaps(int width, int height);
void ReleaseReferencePhaseMaps();
int AllocateDisplayPhaseMaps(int width, int height);
void ReleaseDisplayPhaseMaps();
int AllocateWrappedReferenceCopy(int width, int height);

// What closing the scanner and the shutdown release: pattern slots (first five), the
// object, reference and display sets and the wrapped reference copy.
void ReleaseScanPhaseMaps();

// destination[i] = object phase[i] - reference phase[i] over the object phase grid;
// destination is (re)created at that size. False (destination untouched) when either
// phase is absent or the reference has fewer pixels than the object.
bool ComputeDepthMap(cv::Mat& destination);

// True when m is a continuous rows x cols map of that type.
bool IsMap(const cv::Mat& m, int rows, int cols, int type);
