/*
 * Turns the unwrapped object phase into a point cloud with optional per-point colours. Both
 * converters walk every step-th row and column, keep only pixels whose modulation mask is 0 and
 * whose marker says unwrapped, write those points consecutively from index 0, store each point's
 * index at its pixel in the index grid and return how many they wrote. The path without a
 * reference subtracts a linear ramp from the phase; the path with one first aligns the object to
 * the reference's cycle, then turns the phase difference into x and z by one of five setup
 * formulas and clears the object marker of pixels it rejects after that first test. The two
 * PhaseToPoints functions run them on the global maps and the module's buffers.
 */
#include "scan/PhaseTo3D.h"

#include <cmath>
#include <string>

#include <opencv2/core.hpp>

#include "app/seam/UserInterface.h"
#include "scan/PhaseUnwrapping.h"
#include "scan/ScanGrid.h"

const char* const kReferenceSizeMismatchText =
    "The reference images and the object images differ in size, so no points can be made with this "
    "reference. Load a reference set of the same resolution as the object images.";

namespace {

constexpr float kNearZero = 0.0001f;

// Rows and columns come from the phase map itself, so its own check only tests type and
// continuity, while the masks must match its size.
bool ObjectFits(const PhaseMapSet& object) {
  const int rows = object.phase.rows, cols = object.phase.cols;
  return IsMap(object.phase, rows, cols, CV_32FC1) && IsMap(object.modulationMask, rows, cols, CV_8UC1) &&
         IsMap(object.markerMap, rows, cols, CV_32FC1);
}

// Capacity is checked against every pixel because step 1 can keep them all; colours are optional,
// but when given they need the same room.
bool TargetFits(const ScanPointTarget& target, int rows, int cols) {
  const long long pixels = static_cast<long long>(rows) * cols;
  return target.points && target.pointCapacity >= pixels && (!target.colors || target.colorCapacity >= pixels) &&
         target.indexGrid && target.gridRows >= rows && target.gridColumns >= cols;
}

// The texture as raw floats when it exists and fits the phase map.
const float* TextureOf(const PhaseMapSet& object) {
  const cv::Mat& t = object.texture;
  return IsMap(t, object.phase.rows, object.phase.cols, CV_32FC3) ? t.ptr<float>() : nullptr;
}

// Example: 0.00005 and -0.00009 both become 0, while 0.0001 is kept.
inline float ZeroIfTiny(float v) { return (v > -kNearZero && v < kNearZero) ? 0.0f : v; }

// The texture holds three floats per pixel, so pixel i starts at float 3 * i; alpha is always 1.
inline void WriteColor(ColorRGBA* colors, const float* texture, long long pixel, int count) {
  if (!colors || !texture) return;
  const float* t = texture + 3 * pixel;
  colors[count] = ColorRGBA{t[0], t[1], t[2], 1.0f};
}

}  // namespace

int ConvertPhaseWithoutReference(const PhaseMapSet& object, const ScanPointTarget& target, float width,
                                 float height, float skew, float scale, int step, bool verticalFringes) {
  if (!ObjectFits(object) || step < 1) return 0;
  const int rows = object.phase.rows, cols = object.phase.cols;
  if (!TargetFits(target, rows, cols)) return 0;
  const float* phase = object.phase.ptr<float>();
  const unsigned char* modulation = object.modulationMask.ptr<unsigned char>();
  const float* marker = object.markerMap.ptr<float>();
  const float* texture = TextureOf(object);
  // Dividing by cols - 1 puts the last column exactly at width: with 641 columns and width 64, w
  // is 0.1 and column 640 lands at x 64.
  const float w = width / static_cast<float>(cols - 1);
  const float h = height / static_cast<float>(rows - 1);
  int count = 0;
  for (int r = 0; r < rows; r += step) {
    int* indexRow = target.indexGrid[r];
    for (int c = 0; c < cols; c += step) {
      const long long i = static_cast<long long>(r) * cols + c;
      if (modulation[i] != 0 || marker[i] != kUnwrappedMarker) continue;
      // With vertical fringes the ramp grows with the column (cols 640, c 320, skew 2 gives 1.0);
      // otherwise it falls with the row and is 0.5 at row rows / 2.
      const float ramp = verticalFringes ? (static_cast<float>(c) / static_cast<float>(cols)) * skew
                                         : 0.5f - static_cast<float>(r - rows / 2) / skew;
      const float z = ZeroIfTiny((phase[i] - ramp) * scale);
      target.points[count] = Float3{static_cast<float>(c) * w, static_cast<float>(r) * h, z};
      WriteColor(target.colors, texture, i, count);
      // Skipped pixels leave their index grid entry as it was.
      indexRow[c] = count;
      ++count;
    }
  }
  return count;
}

int ConvertPhaseWithReference(PhaseMapSet& object, const PhaseMapSet& referenceSet, const ScanPointTarget& target,
                              const ReferenceSetup& s, const SetupType& type, int step, bool removeReference) {
  // Unlike the path without a reference, colours are required here.
  if (!ObjectFits(object) || step < 1 || !target.colors) return 0;
  const int rows = object.phase.rows, cols = object.phase.cols;
  if (!IsMap(referenceSet.phase, rows, cols, CV_32FC1) || !IsMap(referenceSet.markerMap, rows, cols, CV_32FC1) ||
      !TargetFits(target, rows, cols))
    return 0;
  // Every path meets here, whichever of the two maps was unwrapped last.
  AlignObjectToReferenceCycle(object, referenceSet);
  const float* phase = object.phase.ptr<float>();
  const float* reference = referenceSet.phase.ptr<float>();
  const float* referenceMarker = referenceSet.markerMap.ptr<float>();
  const unsigned char* modulation = object.modulationMask.ptr<unsigned char>();
  float* marker = object.markerMap.ptr<float>();
  const float* texture = TextureOf(object);
  const long long pixels = static_cast<long long>(rows) * cols;

  const float L = s.L, D = s.D;
  // The angle comes from the offset D - Do over L; cosT, sinT and tanT feed the setup formulas
  // below.
  const float theta = std::atan((s.D - s.Do) / s.L);
  const float cosT = std::cos(theta), sinT = std::sin(theta), tanT = std::tan(theta);
  const float w = s.W / static_cast<float>(cols - 1);
  const float h = s.H / static_cast<float>(rows - 1);
  const float k = w * s.P;
  int count = 0;
  for (int r = 0; r < rows; r += step) {
    int* indexRow = target.indexGrid[r];
    // y depends only on the row and is centred: with 480 rows, row 0 gives -240 * h * Y and row
    // 240 gives 0.
    const float y = (static_cast<float>(r) - static_cast<float>(rows) * 0.5f) * h * s.Y;
    // The middle column of the row, its index summed in float and truncated.
    long long middle = static_cast<long long>(static_cast<float>(r * cols) + static_cast<float>(cols) * 0.5f);
    if (middle >= pixels) middle = pixels - 1;
    // Example: row 2 of a 640-column map reads refMid from index 1280 + 320 = 1600; the x formulas
    // of setup3 to setup5 measure from it.
    const float refMid = reference[middle];
    for (int c = 0; c < cols; c += step) {
      const long long i = static_cast<long long>(r) * cols + c;
      if (modulation[i] != 0 || marker[i] != kUnwrappedMarker) continue;
      // An object pixel whose reference pixel was not unwrapped is dropped and unmarked, like the
      // pixels rejected after the formulas.
      if (referenceMarker[i] != kUnwrappedMarker) {
        marker[i] = 0.0f;
        continue;
      }
      const float x0 = (static_cast<float>(c) - static_cast<float>(cols) * 0.5f) * w;
      const float ref = reference[i], obj = phase[i];
      float delta = ZeroIfTiny(obj - ref);
      float x, z;
      // Only the first set flag counts; with none set every kept point lies at z 0 on its centred
      // column.
      if (type.setup1) {
        const float V = x0 * cosT * sinT + L;
        z = L / ((L * L * D * cosT) / ((k / cosT) * delta * V * V) - (cosT * D * sinT) / V + 1.0f);
        x = x0;
      } else if (type.setup2) {
        z = k * delta * (1.0f / sinT);
        x = x0;
      } else if (type.setup3) {
        // The negated delta is also what the removeReference test below sees.
        delta = -delta;
        z = (k * delta * L) / (k * delta + D);
        x = (obj - refMid) * k;
      } else if (type.setup4) {
        const float V = k * delta;
        z = V / sinT;
        x = (obj - refMid) * k;
        // The corrections mix double constants into float operands on purpose.
        if (x < 0.0f) {
          const float e1 = static_cast<float>(9.6 * x * z / (L - z) + z * tanT);
          x = (e1 - V + obj - refMid) * k;
        }
        if (x > 0.0f) {
          const float e2 = static_cast<float>(z * tanT - 5.7 * x * z / (L - z));
          x = (e2 - V + obj - refMid) * k;
        }
      } else if (type.setup5) {
        const float V = k * delta;
        z = V * L / (V + D);
        // Columns right of the centre and the rest, including the centre column where x0 is 0,
        // take different corrections.
        if (x0 > 0.0f) {
          x = (V - (z * D - 13.0f * x0 * z) / (L - z) + obj - refMid) * k;
        } else {
          const float e3 = static_cast<float>(V - (x0 * 5.4 * z + z * D) / (L - z));
          x = (e3 + obj - refMid) * k;
        }
      } else {
        z = 0.0f;
        x = x0;
      }
      z = ZeroIfTiny(z);
      x = x * s.X;
      z = z * s.Z;
      // A pixel counts as on the reference when its difference became exactly 0 (|obj - ref| below
      // 0.0001) or when delta lies within 0.0001 of the reference phase itself.
      const bool onReference = removeReference && (delta == 0.0f || std::fabs(delta - ref) < kNearZero);
      // Non-finite results, for example from a zero denominator in a setup formula, are dropped
      // rather than stored.
      if (onReference || !std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) {
        marker[i] = 0.0f;  // the triangulation skips it too
        continue;
      }
      target.points[count] = Float3{x, y, z};
      WriteColor(target.colors, texture, i, count);
      indexRow[c] = count;
      ++count;
    }
  }
  return count;
}

namespace {

// Capacities come from KnownArrayCapacity for the two raw pointers; the index grid is the shared
// gScanIndexGrid with its recorded size.
ScanPointTarget ModuleTarget(Float3* points, ColorRGBA* colors) {
  ScanPointTarget target;
  target.points = points;
  target.pointCapacity = KnownArrayCapacity(points);
  target.colors = colors;
  target.colorCapacity = KnownArrayCapacity(colors);
  target.indexGrid = gScanIndexGrid;
  target.gridRows = gScanIndexGridRows;
  target.gridColumns = gScanIndexGridColumns;
  return target;
}

}  // namespace

int PhaseToPointsWithoutReference(Float3* points, ColorRGBA* colors, float width, float height, float skew,
                                  float scale, int step) {
  if (!points) return 0;
  const ScanPointTarget target = ModuleTarget(points, colors);
  // Colours were passed but no capacity is known for them, so nothing is converted.
  if (colors && target.colorCapacity == 0) return 0;
  // gVerticalFringes is an integer flag; any nonzero value selects the column ramp.
  return ConvertPhaseWithoutReference(gObjectMaps, target, width, height, skew, scale, step, gVerticalFringes != 0);
}

int PhaseToPointsWithReference(Float3* points, ColorRGBA* colors, float P, float D, float Do, float L, float W,
                               float H, float X, float Y, float Z, int step, bool removeReference) {
  const cv::Mat& object = gObjectMaps.phase;
  const cv::Mat& reference = gReferenceMaps.phase;
  if (object.empty() || reference.empty() || !points || !colors) return 0;
  // Both maps present but of different sizes returns kReferenceSizeMismatch instead of a point
  // count; the test compares rows and columns, not just pixel totals.
  if (object.size() != reference.size()) return kReferenceSizeMismatch;
  ReferenceSetup setup;
  setup.P = P;
  setup.D = D;
  setup.Do = Do;
  setup.L = L;
  setup.W = W;
  setup.H = H;
  setup.X = X;
  setup.Y = Y;
  setup.Z = Z;
  // The setup type comes from the global gSetupType, not from a parameter.
  return ConvertPhaseWithReference(gObjectMaps, gReferenceMaps, ModuleTarget(points, colors), setup, gSetupType,
                                   step, removeReference);
}
