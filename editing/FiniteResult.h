// Smoothing and transform commands move the model's points by the user's factors, and some factors
// (Taubin with Lambda 100 and Mu -100, a scale applied again and again) carry them past what the
// program can compute with. Such a result is refused: the points go back where they were and the
// user is told. The commands keep the positions before they run and check the result after.
#pragma once

#include <vector>

#include "app/model/Model.h"

// The largest coordinate a result may have: beyond it the squared distance of two points overflows a
// float, so the model's lengths, normals and the view's distances are no longer finite numbers.
extern const float kLargestFiniteCoordinate;

// The positions and bounding box as they were before a command, and whether the model was marked changed.
struct KeptPositions {
  std::vector<Float3> positions;
  Float3 boxMax, boxMin, boxCenter, boxSize;
  bool modelChanged = false;
  bool finite = false;  // the start itself was finite (a model that was not is not held to it)
  bool kept = false;    // the copy was made
};

// True when every coordinate of points is finite and within kLargestFiniteCoordinate.
bool PointsAreFinite(const Float3* points, int count);

// Copies the model's positions and box; kept is false when there is no model or no memory for the copy
// (the check then lets the result stand).
KeptPositions KeepModelPositions();

// When the command made a finite model not finite: puts the kept positions and box back and returns true.
// The caller then refreshes normals and buffers as after any move, then calls KeepChangedMark, and tells
// the user (once its busy flag is down). The counts must be those of the kept copy.
bool PutBackNonFiniteResult(const KeptPositions& kept);
// After a refused result was put back and refreshed: the changed mark as it was before the command (the
// refresh marks the model changed, but nothing of it changed).
void KeepChangedMark(const KeptPositions& kept);
void ShowNonFiniteResultMessage();
// Both: puts the positions back and tells the user (the caller refreshes, then calls KeepChangedMark).
bool RefuseNonFiniteResult(const KeptPositions& kept);

extern const char* const kNonFiniteResultText;
