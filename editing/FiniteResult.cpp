/*
 * Guards the commands that move the model's points against results that are too large, or not
 * finite, to compute with. A command calls KeepModelPositions before it runs, then
 * PutBackNonFiniteResult or RefuseNonFiniteResult after it. On a refusal the command refreshes the
 * model and then calls KeepChangedMark, so the changed mark reads as it did before. The copy, its
 * box and its flags travel in the KeptPositions value, and the model's globals are written only
 * when a refusal happens.
 */
#include "editing/FiniteResult.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <new>

#include "app/seam/UserInterface.h"
#include "app/seam/ViewHooks.h"

// The distance of two points with coordinates up to c is at most 2c per axis: 3 (2c)^2 <= FLT_MAX.
const float kLargestFiniteCoordinate = static_cast<float>(std::sqrt(FLT_MAX / 12.0));

const char* const kNonFiniteResultText =
    "The result is not finite: with these values the model's coordinates grow past what can be computed "
    "with. The model is kept as it was; try smaller values.";

// A null array counts as finite; the limit works out to about 5.3e18.
bool PointsAreFinite(const Float3* points, int count) {
  if (!points) return true;
  const float limit = kLargestFiniteCoordinate;
  for (int i = 0; i < count; ++i) {
    const Float3& p = points[i];
    // Written so that NaN fails too.
    if (!(std::fabs(p.x) <= limit && std::fabs(p.y) <= limit && std::fabs(p.z) <= limit)) return false;
  }
  return true;
}

KeptPositions KeepModelPositions() {
  KeptPositions k;
  if (!gVertices || gVertexCount <= 0) return k;
  try {
    k.positions.assign(gVertices, gVertices + gVertexCount);
  } catch (const std::bad_alloc&) {
    // Without a copy, kept stays false and every later check lets the result stand.
    return k;
  }
  k.boxMax = gBoundingBoxMax;
  k.boxMin = gBoundingBoxMin;
  k.boxCenter = gBoundingBoxCenter;
  k.boxSize = gBoundingBoxSize;
  k.finite = PointsAreFinite(gVertices, gVertexCount);
  k.modelChanged = gModelChanged;
  k.kept = true;
  return k;
}

bool PutBackNonFiniteResult(const KeptPositions& kept) {
  if (!kept.kept || !kept.finite || !gVertices) return false;
  // If the vertex count changed since the copy, the result is left as it is.
  if (static_cast<int>(kept.positions.size()) != gVertexCount) return false;
  // Only a result that has stopped being finite is reverted; gModelChanged is not touched here.
  if (PointsAreFinite(gVertices, gVertexCount)) return false;
  std::copy(kept.positions.begin(), kept.positions.end(), gVertices);
  gBoundingBoxMax = kept.boxMax;
  gBoundingBoxMin = kept.boxMin;
  gBoundingBoxCenter = kept.boxCenter;
  gBoundingBoxSize = kept.boxSize;
  return true;
}

void KeepChangedMark(const KeptPositions& kept) {
  if (kept.kept) gModelChanged = kept.modelChanged;
}

void ShowNonFiniteResultMessage() { ShowMessageBox(kNonFiniteResultText, "Error", MessageIcon::Error); }

bool RefuseNonFiniteResult(const KeptPositions& kept) {
  if (!PutBackNonFiniteResult(kept)) return false;
  ShowNonFiniteResultMessage();
  return true;
}
