/*
 * Holds the steps the unwrapping methods share: the residue pass, the checks that a phase set
 * fits, the one-pixel unwrap entry, the cycle alignment of object to reference, and the dispatch
 * on the chosen method. ResiduePass walks each interior row and, as far as gUnwrapLanes and the
 * processor allow, tests sixteen, eight and then four pixels at once for any change
 * FilterResidueAt would make. It calls FilterResidueAt pixel by pixel only for groups that would
 * change something, and a scalar loop ends each row. The public entries check map types and sizes
 * before they hand raw pointers to the inline steps in phase_steps.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <opencv2/core.hpp>

#include "scan/PhaseUnwrapSteps.h"
#include "scan/PhaseUnwrapping.h"
#include "scan/WideLanes.h"

namespace {

#if defined(__SSE2__)
// WrapStep on four lanes: above half subtract one, then below minus half add one.
inline __m128 WrapStepLanes(__m128 d) {
  const __m128 one = _mm_set1_ps(1.0f), half = _mm_set1_ps(0.5f), minusHalf = _mm_set1_ps(-0.5f);
  const __m128 above = _mm_cmpgt_ps(d, half);
  // SSE2 has no blend, so the choice is made with and/andnot on the all-ones compare mask; the
  // below test then sees the already reduced value, as the scalar WrapStep does.
  d = _mm_or_ps(_mm_and_ps(above, _mm_sub_ps(d, one)), _mm_andnot_ps(above, d));
  const __m128 below = _mm_cmplt_ps(d, minusHalf);
  return _mm_or_ps(_mm_and_ps(below, _mm_add_ps(d, one)), _mm_andnot_ps(below, d));
}

// Whether FilterResidueAt would change anything at pixels i .. i + 3 of an interior row,
// given the maps as they are: a set mask and a loop that does not close or a step
// beyond the threshold. The steps are the same operations as FilterResidueAt's (a
// signed zero aside, which no comparison sees).
inline bool AnyResidue(const float* phase, const unsigned char* mask, long long i, int cols, __m128 tolerance,
                       __m128 residue) {
  // The four mask bytes are read as one word; when all are zero, FilterResidueAt would return at
  // once for each pixel, so nothing can change.
  uint32_t maskBytes;
  std::memcpy(&maskBytes, mask + i, sizeof maskBytes);
  if (maskBytes == 0) return false;
  // The loads reach column c + 4 of rows r and r + 1, which the callers keep at most cols - 1.
  const __m128 here = _mm_loadu_ps(phase + i), right = _mm_loadu_ps(phase + i + 1);
  const __m128 below = _mm_loadu_ps(phase + i + cols), belowRight = _mm_loadu_ps(phase + i + cols + 1);
  const __m128 d1 = WrapStepLanes(_mm_sub_ps(right, here));
  const __m128 d2 = WrapStepLanes(_mm_sub_ps(belowRight, right));
  const __m128 d3 = WrapStepLanes(_mm_sub_ps(below, belowRight));
  const __m128 d4 = WrapStepLanes(_mm_sub_ps(here, below));
  // The sum is taken in the scalar order d2 + d1 + d3 + d4, so the float rounding, and with it the
  // tolerance test, matches FilterResidueAt exactly.
  const __m128 s = _mm_add_ps(_mm_add_ps(_mm_add_ps(d2, d1), d3), d4);
  const __m128 minusTolerance = _mm_sub_ps(_mm_setzero_ps(), tolerance);
  const __m128 minusResidue = _mm_sub_ps(_mm_setzero_ps(), residue);
  // open marks a 2 x 2 loop whose wrapped steps do not cancel; jump marks a step to the right
  // neighbour beyond the threshold, the same value FilterResidueAt tests as d.
  const __m128 open = _mm_or_ps(_mm_cmpgt_ps(s, tolerance), _mm_cmplt_ps(s, minusTolerance));
  const __m128 jump = _mm_or_ps(_mm_cmpgt_ps(d1, residue), _mm_cmplt_ps(d1, minusResidue));
  // The four bytes are widened to 32-bit lanes (bytes to words to words of 32 bits, zero-filled),
  // and equality with zero is inverted so that each set mask gives an all-ones lane.
  const __m128i bytes = _mm_cvtsi32_si128(static_cast<int>(maskBytes));
  const __m128i lanes = _mm_unpacklo_epi16(_mm_unpacklo_epi8(bytes, _mm_setzero_si128()), _mm_setzero_si128());
  const __m128 set = _mm_castsi128_ps(_mm_xor_si128(_mm_cmpeq_epi32(lanes, _mm_setzero_si128()), _mm_set1_epi32(-1)));
  // The skip is exact: if no lane would change the maps, running the four pixels in order changes
  // nothing either, since each sees the same maps the test saw.
  return _mm_movemask_ps(_mm_and_ps(set, _mm_or_ps(open, jump))) != 0;
}
#endif

#if defined(SCAN_WIDE_LANES)
// WrapStepLanes and AnyResidue on eight lanes, the same operations.
WIDE_LANES_INLINE __m256 WrapStepWide(__m256 d) {
  const __m256 one = _mm256_set1_ps(1.0f);
  d = _mm256_blendv_ps(d, _mm256_sub_ps(d, one), _mm256_cmp_ps(d, _mm256_set1_ps(0.5f), _CMP_GT_OS));
  return _mm256_blendv_ps(d, _mm256_add_ps(d, one), _mm256_cmp_ps(d, _mm256_set1_ps(-0.5f), _CMP_LT_OS));
}

WIDE_LANES_INLINE bool AnyResidueWide(const float* phase, const unsigned char* mask, long long i, int cols,
                                      float toleranceValue, float residueValue) {
  uint64_t maskBytes;
  std::memcpy(&maskBytes, mask + i, sizeof maskBytes);
  if (maskBytes == 0) return false;
  const __m256 tolerance = _mm256_set1_ps(toleranceValue), residue = _mm256_set1_ps(residueValue);
  const __m256 here = _mm256_loadu_ps(phase + i), right = _mm256_loadu_ps(phase + i + 1);
  const __m256 below = _mm256_loadu_ps(phase + i + cols), belowRight = _mm256_loadu_ps(phase + i + cols + 1);
  const __m256 d1 = WrapStepWide(_mm256_sub_ps(right, here));
  const __m256 d2 = WrapStepWide(_mm256_sub_ps(belowRight, right));
  const __m256 d3 = WrapStepWide(_mm256_sub_ps(below, belowRight));
  const __m256 d4 = WrapStepWide(_mm256_sub_ps(here, below));
  const __m256 s = _mm256_add_ps(_mm256_add_ps(_mm256_add_ps(d2, d1), d3), d4);
  const __m256 minusTolerance = _mm256_sub_ps(_mm256_setzero_ps(), tolerance);
  const __m256 minusResidue = _mm256_sub_ps(_mm256_setzero_ps(), residue);
  const __m256 open = _mm256_or_ps(_mm256_cmp_ps(s, tolerance, _CMP_GT_OS), _mm256_cmp_ps(s, minusTolerance, _CMP_LT_OS));
  const __m256 jump = _mm256_or_ps(_mm256_cmp_ps(d1, residue, _CMP_GT_OS), _mm256_cmp_ps(d1, minusResidue, _CMP_LT_OS));
  // The eight mask bytes are zero-extended to eight 32-bit lanes; andnot then keeps open or jump
  // only where the mask is set.
  const __m256i lanes = _mm256_cvtepu8_epi32(_mm_cvtsi64_si128(static_cast<long long>(maskBytes)));
  const __m256 clear = _mm256_castsi256_ps(_mm256_cmpeq_epi32(lanes, _mm256_setzero_si256()));
  return _mm256_movemask_ps(_mm256_andnot_ps(clear, _mm256_or_ps(open, jump))) != 0;
}

// The interior of row r from column c while eight pixels and their right neighbours
// lie inside it, eight at a time as ResiduePass takes four; returns the first column left.
WIDE_LANES int ResidueRowWide(float* phase, unsigned char* mask, int r, int rows, int cols, float residue, int c) {
  const long long row = static_cast<long long>(r) * cols;
  // Stops while eight pixels and their right neighbours fit before the last column; the returned c
  // lets the narrower loops carry on from there.
  for (; c + 8 <= cols - 1; c += 8) {
    if (!AnyResidueWide(phase, mask, row + c, cols, kResidueTolerance, residue)) continue;
    for (int k = 0; k < 8; ++k) phase_steps::FilterResidueAt(kResidueTolerance, residue, r, c + k, phase, mask, rows, cols);
  }
  return c;
}

// GCC 12 takes the undefined start of some AVX-512 intrinsics' results for a use of an
// uninitialised value.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

// WrapStepWide, AnyResidueWide and ResidueRowWide on sixteen lanes, the same operations.
WIDEST_LANES_INLINE __m512 WrapStepWidest(__m512 d) {
  const __m512 one = _mm512_set1_ps(1.0f);
  d = _mm512_mask_sub_ps(d, _mm512_cmp_ps_mask(d, _mm512_set1_ps(0.5f), _CMP_GT_OS), d, one);
  return _mm512_mask_add_ps(d, _mm512_cmp_ps_mask(d, _mm512_set1_ps(-0.5f), _CMP_LT_OS), d, one);
}

WIDEST_LANES_INLINE bool AnyResidueWidest(const float* phase, const unsigned char* mask, long long i, int cols,
                                          float toleranceValue, float residueValue) {
  const __m128i maskBytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mask + i));
  // One mask bit per nonzero mask byte, so the sixteen pixels' masks need no widening.
  const __mmask16 set = _mm_test_epi8_mask(maskBytes, maskBytes);
  if (set == 0) return false;
  const __m512 tolerance = _mm512_set1_ps(toleranceValue), residue = _mm512_set1_ps(residueValue);
  const __m512 here = _mm512_loadu_ps(phase + i), right = _mm512_loadu_ps(phase + i + 1);
  const __m512 below = _mm512_loadu_ps(phase + i + cols), belowRight = _mm512_loadu_ps(phase + i + cols + 1);
  const __m512 d1 = WrapStepWidest(_mm512_sub_ps(right, here));
  const __m512 d2 = WrapStepWidest(_mm512_sub_ps(belowRight, right));
  const __m512 d3 = WrapStepWidest(_mm512_sub_ps(below, belowRight));
  const __m512 d4 = WrapStepWidest(_mm512_sub_ps(here, below));
  const __m512 s = _mm512_add_ps(_mm512_add_ps(_mm512_add_ps(d2, d1), d3), d4);
  const __m512 minusTolerance = _mm512_sub_ps(_mm512_setzero_ps(), tolerance);
  const __m512 minusResidue = _mm512_sub_ps(_mm512_setzero_ps(), residue);
  const __mmask16 open = _mm512_cmp_ps_mask(s, tolerance, _CMP_GT_OS) | _mm512_cmp_ps_mask(s, minusTolerance, _CMP_LT_OS);
  const __mmask16 jump = _mm512_cmp_ps_mask(d1, residue, _CMP_GT_OS) | _mm512_cmp_ps_mask(d1, minusResidue, _CMP_LT_OS);
  return (set & (open | jump)) != 0;
}

WIDEST_LANES int ResidueRowWidest(float* phase, unsigned char* mask, int r, int rows, int cols, float residue) {
  const long long row = static_cast<long long>(r) * cols;
  // The first interior column; the widest pass always runs first in a row.
  int c = 1;
  for (; c + 16 <= cols - 1; c += 16) {
    if (!AnyResidueWidest(phase, mask, row + c, cols, kResidueTolerance, residue)) continue;
    for (int k = 0; k < 16; ++k) phase_steps::FilterResidueAt(kResidueTolerance, residue, r, c + k, phase, mask, rows, cols);
  }
  return c;
}
#pragma GCC diagnostic pop
#endif

// The widest lane count asked for; ResiduePass still checks that the processor has the wide or
// widest lanes before using them, and SetUnwrapLanes stores any value as given.
int gUnwrapLanes = 16;

}  // namespace

void phase_steps::SetUnwrapLanes(int lanes) { gUnwrapLanes = lanes; }
int phase_steps::UnwrapLanes() { return gUnwrapLanes; }

void phase_steps::ResiduePass(float* phase, unsigned char* mask, int rows, int cols) {
  // The threshold is read once, so the whole pass uses one value.
  const float residue = gResidueThreshold;
#if defined(__SSE2__)
  const __m128 toleranceLanes = _mm_set1_ps(kResidueTolerance), residueLanes = _mm_set1_ps(residue);
#endif
  // Only interior pixels can change anything. Sixteen, eight or four at a time, pixels that would
  // change nothing are passed over; where one would, they go one by one as written.
#if defined(SCAN_WIDE_LANES)
  const bool wide = UnwrapLanes() >= 8 && WideLanesAvailable();
  // The widest path needs the wide one too, so lowering the lanes to 8 turns off only the
  // sixteen-lane path, and 4 leaves SSE2 and the scalar loop.
  const bool widest = wide && UnwrapLanes() >= 16 && WidestLanesAvailable();
#endif
  // Rows 0 and rows - 1 are never tested, as FilterResidueAt returns at once there; with fewer
  // than three rows nothing runs.
  for (int r = 1; r < rows - 1; ++r) {
    int c = 1;
#if defined(SCAN_WIDE_LANES)
    // Each narrower loop starts where the wider stopped. For cols = 40: sixteen lanes take 1 ..
    // 32, eight lanes none (33 + 8 > 39), four lanes 33 .. 36, and the scalar loop 37 and 38,
    // covering interior columns 1 .. 38.
    if (widest) c = ResidueRowWidest(phase, mask, r, rows, cols, residue);
    if (wide) c = ResidueRowWide(phase, mask, r, rows, cols, residue, c);
#endif
#if defined(__SSE2__)
    const long long row = static_cast<long long>(r) * cols;
    for (; c + 4 <= cols - 1; c += 4) {
      if (!AnyResidue(phase, mask, row + c, cols, toleranceLanes, residueLanes)) continue;
      for (int k = 0; k < 4; ++k)
        FilterResidueAt(kResidueTolerance, residue, r, c + k, phase, mask, rows, cols);
    }
#endif
    // Ends each row, and does all of it when no lane path is built.
    for (; c < cols - 1; ++c) FilterResidueAt(kResidueTolerance, residue, r, c, phase, mask, rows, cols);
  }
}

// The size comes from the phase map itself, so a set is judged only on whether the masks and
// markers match it.
bool PhaseSetFits(const PhaseMapSet& maps, bool markMarkers) {
  const int rows = maps.phase.rows, cols = maps.phase.cols;
  if (!IsMap(maps.phase, rows, cols, CV_32FC1)) return false;
  if (!IsMap(maps.validMask, rows, cols, CV_8UC1) || !IsMap(maps.modulationMask, rows, cols, CV_8UC1)) return false;
  return !markMarkers || IsMap(maps.markerMap, rows, cols, CV_32FC1);
}

float FilterResidue(float tolerance, int row, int column, cv::Mat& phase, cv::Mat& mask) {
  if (!IsMap(phase, phase.rows, phase.cols, CV_32FC1) || !IsMap(mask, phase.rows, phase.cols, CV_8UC1))
    return tolerance;
  return phase_steps::FilterResidueAt(tolerance, gResidueThreshold, row, column, phase.ptr<float>(),
                                      mask.ptr<unsigned char>(), phase.rows, phase.cols);
}

void UnwrapPixelFrom(PhaseMapSet& maps, bool markMarkers, float reference, int row, int column) {
  if (!PhaseSetFits(maps, markMarkers)) return;
  // Out-of-range pixels are ignored; the index is formed in long long so that rows * cols beyond
  // int range does not overflow.
  if (row < 0 || row >= maps.phase.rows || column < 0 || column >= maps.phase.cols) return;
  phase_steps::UnwrapPixelAt(phase_steps::GridOf(maps, markMarkers), reference,
                             static_cast<long long>(row) * maps.phase.cols + column);
}

namespace {

// The pixel nearest to start where both markers are set, or -1.
long long NearestUnwrappedInBoth(const float* objectMarker, const float* referenceMarker, int rows, int cols,
                                 cv::Point start) {
  // The largest ring distance to any edge, so the rings reach every pixel before giving up.
  const int farthest = std::max(std::max(start.x, cols - 1 - start.x), std::max(start.y, rows - 1 - start.y));
  for (int d = 0; d <= farthest; ++d)
    for (int r = std::max(start.y - d, 0); r <= std::min(start.y + d, rows - 1); ++r) {
      // The ring's top and bottom rows whole, the rows between at their two ends.
      const int step = (r == start.y - d || r == start.y + d) ? 1 : 2 * d;
      for (int c = start.x - d; c <= start.x + d; c += step) {
        if (c < 0 || c >= cols) continue;
        const long long i = static_cast<long long>(r) * cols + c;
        // The first hit in ring order wins, so among pixels at equal distance the topmost, then
        // leftmost, is taken.
        if (objectMarker[i] == kUnwrappedMarker && referenceMarker[i] == kUnwrappedMarker) return i;
      }
    }
  return -1;
}

}  // namespace

int AlignObjectToReferenceCycle(PhaseMapSet& object, const PhaseMapSet& reference) {
  const int rows = object.phase.rows, cols = object.phase.cols;
  if (!IsMap(object.phase, rows, cols, CV_32FC1) || !IsMap(object.markerMap, rows, cols, CV_32FC1) ||
      !IsMap(reference.phase, rows, cols, CV_32FC1) || !IsMap(reference.markerMap, rows, cols, CV_32FC1) ||
      rows == 0 || cols == 0)
    return 0;
  cv::Point start = object.seed;
  // A seed outside the picture falls back to the centre.
  if (start.x < 0 || start.x >= cols || start.y < 0 || start.y >= rows) start = cv::Point(cols / 2, rows / 2);
  const float* objectMarker = object.markerMap.ptr<float>();
  const long long at = NearestUnwrappedInBoth(objectMarker, reference.markerMap.ptr<float>(), rows, cols, start);
  if (at < 0) return 0;
  float* phase = object.phase.ptr<float>();
  // For example object 7.3 and reference 5.1 differ by 2.2, which rounds to 2, and the object
  // pixel becomes 5.3.
  const float cycles = std::round(phase[at] - reference.phase.ptr<float>()[at]);
  if (cycles == 0.0f) return 0;
  const long long pixels = static_cast<long long>(rows) * cols;
  for (long long i = 0; i < pixels; ++i)
    if (objectMarker[i] == kUnwrappedMarker) phase[i] -= cycles;
  return static_cast<int>(cycles);
}

bool UnwrapPhaseMaps(UnwrapMethod method, PhaseMapSet& maps, bool markMarkers) {
  switch (method) {
    case UnwrapMethod::QualityGuided: return UnwrapQualityGuided(maps, markMarkers);
    case UnwrapMethod::FloodFill: return UnwrapFloodFill(maps, markMarkers);
    case UnwrapMethod::MultiLevel: return UnwrapMultiLevelSequence(maps, markMarkers);
    case UnwrapMethod::Linear: return UnwrapLinear(maps, markMarkers);
  }
  // Reached only for a value outside the four named methods.
  return false;
}
