// The four phase unwrapping methods ("Quality-G", "Flood-Fill", "MultiLevel",
// "Linear"), the residue filter three of them run first, and the one-pixel unwrap
// step. All work in place on a PhaseMapSet: the wrapped `phase` becomes unwrapped
// phase (in cycles), `validMask` and `modulationMask` are cleared for every pixel
// unwrapped and, when marking, `markerMap` holds kUnwrappedMarker there. Each entry
// point returns false and changes nothing when the set's maps are absent or do not fit
// each other (phase CV_32FC1, masks CV_8UC1, marker CV_32FC1, one size, continuous).
#pragma once

#include <cstdint>

#include "scan/PhaseMaps.h"
#include "scan/ScanState.h"

// The residue tolerance every unwrapper passes to FilterResidue.
constexpr float kResidueTolerance = 1e-7f;

// The choice "Phase Unwrapping Algorithm".
enum class UnwrapMethod { QualityGuided, FloodFill, MultiLevel, Linear };

// ---- shared steps -------------------------------------------------------------------

// At an interior pixel whose mask is set: clears the mask of the 2 x 2 loop when its
// wrapped steps do not sum to zero (within tolerance), and zeroes the phase and clears
// the mask of the pixel and its right neighbour when their wrapped step exceeds
// gResidueThreshold. Returns that wrapped step (tolerance when nothing was tested).
float FilterResidue(float tolerance, int row, int column, cv::Mat& phase, cv::Mat& mask);
// Unwraps one valid pixel to the value congruent to its phase and nearest to reference.
void UnwrapPixelFrom(PhaseMapSet& maps, bool markMarkers, float reference, int row, int column);

// ---- "Quality-G" --------------------------------------------------------------------

// Columns x0 .. x1-1, rows y0 .. y1-1; clipped to the grid, empty when inverted.
struct PixelRegion {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

bool UnwrapQualityGuided(PhaseMapSet& maps, bool markMarkers);
// Frees the working buffers that "Quality-G" keeps between calls (released with the scan's maps).
void ReleaseUnwrapWorkspace();
void ComputeQualityMap(const float* wrapped, int width, int height, PixelRegion region, float* quality);
void ComputeLocalVariance(const float* source, int sourceWidth, int sourceHeight, PixelRegion sourceRegion,
                          float* out, int outWidth, int outHeight, PixelRegion outRegion);
void FillRegion(float* map, int width, int height, PixelRegion region, float value);
void FillRegionFrame(float* map, int width, int height, PixelRegion region, float value);
// Grows the unwrapped region from the region's centre, always from the best-quality
// pixel reached so far (equal qualities: first reached, first taken).
void GuidedFloodUnwrap(const float* wrapped, int width, int height, PixelRegion region, const float* quality,
                       unsigned char* validCopy, unsigned char* modulationCopy, float* markers, bool markMarkers,
                       float* unwrapped);

// ---- "Flood-Fill" -------------------------------------------------------------------

// First-in-first-out queue of pixels packed as row << 32 | column, refusing entries
// once `capacity` are queued (a fixed ring, so no allocation per entry).
struct PixelQueue {
  static constexpr int kFloodFillCapacity = 32000;
  explicit PixelQueue(int capacity);
  // 1 when queued, 0 when full.
  int Push(uint64_t packedPixel);
  uint64_t Pop();  // the oldest entry; the queue must not be empty
  bool Empty() const { return count == 0; }

  int capacity;
  int count = 0;
  int head = 0;  // next to pop
  int tail = 0;  // next free slot
  uint64_t* entries;
  ~PixelQueue();
  PixelQueue(const PixelQueue&) = delete;
  PixelQueue& operator=(const PixelQueue&) = delete;
};

bool UnwrapFloodFill(PhaseMapSet& maps, bool markMarkers);
// The pixel with the most valid pixels in its 128 x 128 block (first in row-major order
// on ties, (0, 0) when no block fits); runs the residue pass over the whole map.
void FindFloodStart(cv::Mat& phase, cv::Mat& validMask, int* column, int* row);
// Per pixel the number of set mask pixels in rows r-63 .. r+64, columns c-63 .. c+64,
// for set pixels at least 64 from the top/left and 65 from the bottom/right; 0 elsewhere.
cv::Mat ComputeMaskBoxSums(const cv::Mat& validMask);
void UnwrapAndQueuePixel(PixelQueue& queue, PhaseMapSet& maps, bool markMarkers, float reference, int row,
                         int column);

// ---- "MultiLevel" -------------------------------------------------------------------

// quality: CV_32FC1 of the phase size (created when it does not fit).
void ComputeGradientQualityMap(cv::Mat& phase, cv::Mat& validMask, cv::Mat& quality);
void ComputeQualityLevels(const cv::Mat& quality, float levels[4]);
bool UnwrapMultiLevel(PhaseMapSet& maps, bool markMarkers, cv::Mat& quality, const float levels[4]);
void UnwrapQuadrant(cv::Mat& phase, const cv::Mat& validMask, cv::Mat& quality, cv::Mat& cycles, float threshold,
                    int startColumn, int startRow, int columnEnd, int rowEnd, int columnStep, int rowStep);
// The sequence every caller runs: quality map, levels, unwrapping.
bool UnwrapMultiLevelSequence(PhaseMapSet& maps, bool markMarkers);

// ---- "Linear" -----------------------------------------------------------------------

bool UnwrapLinear(PhaseMapSet& maps, bool markMarkers);
// The virtual scanner's form: gObjectMaps and gReferenceMaps, both marked, in one sweep;
// false, changing nothing, when the two sets differ in size or lack a marker map.
bool UnwrapLinearObjectAndReference();

// Runs the chosen method on one set.
bool UnwrapPhaseMaps(UnwrapMethod method, PhaseMapSet& maps, bool markMarkers);

// Object and reference are each unwrapped from their own wrapped values, so they may lie
// whole cycles apart. This subtracts from every unwrapped object pixel the whole number of
// cycles nearest to object - reference at the object's seed (the picture's centre when it
// has none), or at the pixel nearest to it that both unwrapped (in square rings around it,
// row by row). An object less than half a cycle off the reference there then has its true
// height everywhere. Returns the cycles subtracted; 0 when the maps (phase and markers of
// one size) do not fit or no pixel was unwrapped in both.
int AlignObjectToReferenceCycle(PhaseMapSet& object, const PhaseMapSet& reference);

// True when the set's phase and masks (and the marker map when marking) fit together.
bool PhaseSetFits(const PhaseMapSet& maps, bool markMarkers);
