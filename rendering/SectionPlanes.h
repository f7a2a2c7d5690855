// The three cross-section clip planes of the view; they outlive their window.
#pragma once

enum SectionPlaneIndex { kPlaneYZ = 0, kPlaneXZ = 1, kPlaneXY = 2 };

struct SectionPlane {
  int enabled;
  double offset;
  double sign;
  float angle;  // degrees about the plane's turning axis
};

extern SectionPlane gSectionPlanes[3];
extern int gShowSectionPlanes;

void ResetSectionState();

// The equation (a, b, c, d) before turning; GL keeps a*x + b*y + c*z + d >= 0.
void SectionPlaneEquation(int plane, double out[4]);
// The axis the plane turns about: YZ about Y, XZ about Z, XY about X.
void SectionPlaneAxis(int plane, float out[3]);
bool AnySectionPlaneEnabled();
// "Reverse": every enabled plane changes side.
void ReverseSectionPlanes();
// "Reset": angles and offsets back to 0; enables and sides stay.
void ResetSectionPlanePlacement();
// A check button of the window by its label; false for an unknown label.
bool ApplySectionToggle(const char* label, int value);
