/*
 * Holds the three section planes and the show flag as globals, reset to disabled, zero offset,
 * sign 1 and angle 0 by a static initializer. Helpers derive each plane's clip equation and
 * turning axis from its index, and map check-button labels onto the enable flags, the show flag or
 * a reversal.
 */
#include "rendering/SectionPlanes.h"

#include <cstring>

SectionPlane gSectionPlanes[3];
int gShowSectionPlanes = 1;

void ResetSectionState() {
  for (SectionPlane& p : gSectionPlanes) p = SectionPlane{0, 0.0, 1.0, 0.0f};
  gShowSectionPlanes = 1;
}

namespace {
struct SectionStateInit {
  SectionStateInit() { ResetSectionState(); }
} gSectionStateInit;
}  // namespace

void SectionPlaneEquation(int plane, double out[4]) {
  const SectionPlane& p = gSectionPlanes[plane];
  // Example: XY with sign 1 and offset 2 gives (0, 0, -1, 2), which keeps z <= 2.
  out[0] = plane == kPlaneYZ ? p.sign : 0.0;
  out[1] = plane == kPlaneXZ ? p.sign : 0.0;
  out[2] = plane == kPlaneXY ? -p.sign : 0.0;
  out[3] = p.offset;
}

void SectionPlaneAxis(int plane, float out[3]) {
  out[0] = plane == kPlaneXY ? 1.0f : 0.0f;
  out[1] = plane == kPlaneYZ ? 1.0f : 0.0f;
  out[2] = plane == kPlaneXZ ? 1.0f : 0.0f;
}

bool AnySectionPlaneEnabled() {
  for (const SectionPlane& p : gSectionPlanes)
    if (p.enabled) return true;
  return false;
}

void ReverseSectionPlanes() {
  for (SectionPlane& p : gSectionPlanes)
    if (p.enabled) p.sign = -p.sign;
}

void ResetSectionPlanePlacement() {
  for (SectionPlane& p : gSectionPlanes) {
    p.angle = 0.0f;
    p.offset = 0.0;
  }
}

bool ApplySectionToggle(const char* label, int value) {
  if (!label) return false;
  // The order is kPlaneYZ, kPlaneXZ, kPlaneXY, so the index of the match is the plane index.
  static const char* const names[3] = {"YZ-Plane", "XZ-Plane", "XY-Plane"};
  for (int i = 0; i < 3; ++i) {
    if (std::strcmp(label, names[i]) == 0) {
      gSectionPlanes[i].enabled = value;
      return true;
    }
  }
  if (std::strcmp(label, "Show Planes") == 0) {
    gShowSectionPlanes = value;
    return true;
  }
  // The value is ignored here; each call flips the enabled planes again.
  if (std::strcmp(label, "Reverse") == 0) {
    ReverseSectionPlanes();
    return true;
  }
  return false;
}
