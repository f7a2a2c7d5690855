// "Flood-Fill": breadth-first unwrapping through a bounded queue, from the pixel with
// the most valid pixels in its 128 x 128 block.
#include <algorithm>
#include <new>
#include <vector>

#include <opencv2/core.hpp>

#include "scan/PhaseUnwrapSteps.h"
#include "scan/PhaseUnwrapping.h"

namespace {

// The box of a pixel (r, c) spans rows r-63..r+64 and columns c-63..c+64, 128 x 128 pixels, taken
// from the table's four corners at r±64, c±64.
constexpr int kBoxHalf = 64;

// Kept between calls, like the other unwrappers' buffers.
std::vector<int> gSummedMask;

// Inclusive summed-area table of the mask bytes.
const std::vector<int>& SummedMask(const unsigned char* mask, int rows, int cols) {
  // The shared table keeps its capacity between calls until ReleaseFloodFillWorkspace. Each entry
  // counts the set bytes from (0, 0) to (r, c): mask rows [1,0,1] and [1,1,0] give [1,1,2] and
  // [2,3,4].
  std::vector<int>& table = gSummedMask;
  table.resize(static_cast<size_t>(rows) * cols);
  for (int r = 0; r < rows; ++r) {
    int rowSum = 0;
    const unsigned char* m = mask + static_cast<long long>(r) * cols;
    int* t = table.data() + static_cast<long long>(r) * cols;
    const int* above = r > 0 ? t - cols : nullptr;
    for (int c = 0; c < cols; ++c) {
      rowSum += m[c] ? 1 : 0;
      t[c] = rowSum + (above ? above[c] : 0);
    }
  }
  return table;
}

// Visits every pixel whose 128 x 128 box fits and whose mask is set, with its box count.
template <class Visit>
void ForEachBox(const unsigned char* mask, int rows, int cols, Visit visit) {
  // No pixel's box fits in a map of 128 or fewer rows or columns; with 130 rows, r runs over 64
  // and 65 only.
  if (rows <= 2 * kBoxHalf || cols <= 2 * kBoxHalf) return;
  const std::vector<int>& s = SummedMask(mask, rows, cols);
  auto at = [&](int r, int c) { return s[static_cast<size_t>(r) * cols + c]; };
  for (int r = kBoxHalf; r <= rows - kBoxHalf - 1; ++r)
    for (int c = kBoxHalf; c <= cols - kBoxHalf - 1; ++c) {
      if (!mask[static_cast<long long>(r) * cols + c]) continue;
      visit(r, c,
            at(r - kBoxHalf, c - kBoxHalf) + at(r + kBoxHalf, c + kBoxHalf) - at(r - kBoxHalf, c + kBoxHalf) -
                at(r + kBoxHalf, c - kBoxHalf));
    }
}

// Row in the high 32 bits, column in the low; the uint32_t cast keeps a sign bit out of the row
// half. Row 2, column 5 packs to 0x0000000200000005, split back the same way in UnwrapFloodFill.
inline uint64_t Pack(int row, int column) {
  return (static_cast<uint64_t>(static_cast<uint32_t>(row)) << 32) | static_cast<uint32_t>(column);
}

void UnwrapAndQueue(PixelQueue& queue, const phase_steps::Grid& g, float reference, int row, int column) {
  const long long i = static_cast<long long>(row) * g.cols + column;
  if (!g.valid[i]) return;
  phase_steps::UnwrapPixelAt(g, reference, i);
  // A full queue leaves the pixel unwrapped but not continued from.
  queue.Push(Pack(row, column));
}

}  // namespace

// Swapping with an empty vector gives the memory back, which clear() would keep.
void phase_steps::ReleaseFloodFillWorkspace() { std::vector<int>().swap(gSummedMask); }

// A negative capacity counts as zero; at least one entry is allocated, never written while
// capacity is 0, since Push then refuses at once.
PixelQueue::PixelQueue(int capacity) : capacity(std::max(capacity, 0)) {
  entries = new (std::nothrow) uint64_t[static_cast<size_t>(this->capacity > 0 ? this->capacity : 1)];
  if (!entries) this->capacity = 0;  // every push is refused: no memory for entries
}

PixelQueue::~PixelQueue() { delete[] entries; }

// Returns 1 when queued and 0 when full; tail wraps at capacity, so with capacity 3 tail 2 goes to
// 0.
int PixelQueue::Push(uint64_t packedPixel) {
  if (count >= capacity) return 0;
  entries[tail] = packedPixel;
  tail = tail + 1 == capacity ? 0 : tail + 1;
  ++count;
  return 1;
}

// No empty check: callers test Empty() first, as UnwrapFloodFill's loop does.
uint64_t PixelQueue::Pop() {
  const uint64_t value = entries[head];
  head = head + 1 == capacity ? 0 : head + 1;
  --count;
  return value;
}

// Box counts of masked pixels whose box fits; zero elsewhere, including the 64-pixel border, and
// all zero when IsMap rejects the mask.
cv::Mat ComputeMaskBoxSums(const cv::Mat& validMask) {
  cv::Mat box = cv::Mat::zeros(validMask.rows, validMask.cols, CV_32SC1);
  if (!IsMap(validMask, validMask.rows, validMask.cols, CV_8UC1)) return box;
  int* out = box.ptr<int>();
  const int cols = validMask.cols;
  ForEachBox(validMask.ptr<unsigned char>(), validMask.rows, cols,
             [&](int r, int c, int count) { out[static_cast<long long>(r) * cols + c] = count; });
  return box;
}

void FindFloodStart(cv::Mat& phase, cv::Mat& validMask, int* column, int* row) {
  *column = 0;
  *row = 0;
  if (!IsMap(phase, phase.rows, phase.cols, CV_32FC1) || !IsMap(validMask, phase.rows, phase.cols, CV_8UC1))
    return;
  const int rows = phase.rows, cols = phase.cols;
  unsigned char* mask = validMask.ptr<unsigned char>();
  // The boxes count the mask as it was before the residue pass; a later pixel wins only
  // with a strictly larger count.
  int bestCount = 0;
  // Row-major scan: of two pixels with count 9000, the one found first stays the start.
  ForEachBox(mask, rows, cols, [&](int r, int c, int count) {
    if (count > bestCount) {
      bestCount = count;
      *row = r;
      *column = c;
    }
  });
  phase_steps::ResiduePass(phase.ptr<float>(), mask, rows, cols);
}

void UnwrapAndQueuePixel(PixelQueue& queue, PhaseMapSet& maps, bool markMarkers, float reference, int row,
                         int column) {
  if (!PhaseSetFits(maps, markMarkers)) return;
  if (row < 0 || row >= maps.phase.rows || column < 0 || column >= maps.phase.cols) return;
  UnwrapAndQueue(queue, phase_steps::GridOf(maps, markMarkers), reference, row, column);
}

// Returns false only when PhaseSetFits rejects the maps; a queue that fills still gives true, with
// the refused pixels unwrapped but not continued from.
bool UnwrapFloodFill(PhaseMapSet& maps, bool markMarkers) {
  if (!PhaseSetFits(maps, markMarkers)) return false;
  PixelQueue queue(PixelQueue::kFloodFillCapacity);
  int startColumn = 0, startRow = 0;
  FindFloodStart(maps.phase, maps.validMask, &startColumn, &startRow);
  maps.seed = cv::Point(startColumn, startRow);
  const phase_steps::Grid g = phase_steps::GridOf(maps, markMarkers);
  if (g.markers) std::fill(g.markers, g.markers + static_cast<long long>(g.rows) * g.cols, 0.0f);

  // The seed is unwrapped against its own wrapped value. If the seed pixel lacks the valid flag,
  // nothing is queued and the loop never runs, yet true is returned.
  UnwrapAndQueue(queue, g, g.phase[static_cast<long long>(startRow) * g.cols + startColumn], startRow,
                 startColumn);
  while (!queue.Empty()) {
    const uint64_t packed = queue.Pop();
    const int row = static_cast<int>(packed >> 32), column = static_cast<int>(packed & 0xFFFFFFFFu);
    // Read after the pixel was unwrapped when it was queued, so each neighbour is unwrapped
    // against an already unwrapped value.
    const float v = g.phase[static_cast<long long>(row) * g.cols + column];
    if (row > 0) UnwrapAndQueue(queue, g, v, row - 1, column);
    if (row < g.rows - 1) UnwrapAndQueue(queue, g, v, row + 1, column);
    if (column > 0) UnwrapAndQueue(queue, g, v, row, column - 1);
    if (column < g.cols - 1) UnwrapAndQueue(queue, g, v, row, column + 1);
  }
  return true;
}
