// Phase to 3D: every sampled pixel that the object unwrapping marked (and, with a
// reference, the reference unwrapping too) becomes one point of the scan grid, without a
// reference plane (phase less a linear ramp, times a scale) or against the reference
// phase through one of five optical setups.
#pragma once

#include <opencv2/core/mat.hpp>

#include "app/model/Model.h"
#include "scan/PhaseMaps.h"
#include "scan/ScanState.h"

// Where a conversion writes: points and colours written densely from 0 (colors may be
// null), and indexGrid[row][column] = the point made from that pixel. The conversion
// makes nothing unless both arrays hold rows x cols entries of the phase map and the
// index grid covers it.
struct ScanPointTarget {
  Float3* points = nullptr;
  long long pointCapacity = 0;
  ColorRGBA* colors = nullptr;
  long long colorCapacity = 0;
  int** indexGrid = nullptr;
  int gridRows = 0;
  int gridColumns = 0;
};

// The parameters of "Setup Parameters (mm)".
struct ReferenceSetup {
  float P = 32.0f;   // fringe pitch on the reference plane
  float D = 60.0f;   // camera pupil to projector pupil
  float Do = 0.0f;   // optical axes apart on the reference plane
  float L = 200.0f;  // reference plane to the pupils
  float W = 140.0f;  // reference plane width
  float H = 140.0f;  // reference plane height
  float X = 1.0f, Y = 1.0f, Z = 1.0f;  // scale factors
};

// A pixel becomes a point only when its modulation mask is 0 and its marker exactly
// kUnwrappedMarker. Both return the number of points (0 when the target does not fit).
int ConvertPhaseWithoutReference(const PhaseMapSet& object, const ScanPointTarget& target, float width,
                                 float height, float skew, float scale, int step, bool verticalFringes);
// With reference the object's phase is first brought to the reference's cycle
// (AlignObjectToReferenceCycle, in place), and a pixel also needs its reference marker to
// be kUnwrappedMarker (a pixel unwrapped in the object alone lies whole cycles off) and a
// finite point. A pixel that passes the object's test but is dropped (by these or by
// removeReference) loses its object marker, so that the triangulation and the pixel
// numbering skip it too. The reference phase and markers must have the object's size (0
// points otherwise).
int ConvertPhaseWithReference(PhaseMapSet& object, const PhaseMapSet& reference, const ScanPointTarget& target,
                              const ReferenceSetup& setup, const SetupType& type, int step, bool removeReference);

// The module-level forms: gObjectMaps (and gReferenceMaps) into the given arrays and
// gScanIndexGrid, with gVerticalFringes and gSetupType. The arrays must be the scan
// grid's or the model's own (their sizes are known); other arrays make no points.
int PhaseToPointsWithoutReference(Float3* points, ColorRGBA* colors, float width, float height, float skew,
                                  float scale, int step);
// With reference phase maps of another size than the object's, makes no points and
// returns kReferenceSizeMismatch (the command tells the user: ScanCommands.h).
constexpr int kReferenceSizeMismatch = -1;
int PhaseToPointsWithReference(Float3* points, ColorRGBA* colors, float P, float D, float Do, float L, float W,
                               float H, float X, float Y, float Z, int step, bool removeReference);

extern const char* const kReferenceSizeMismatchText;
