// Text and orientation aids in the 3D view: 3D labels, triangle numbers, origin and
// corner axes, the info cube, 2D text rows and the overlay line state. Text uses
// the GLUT emulation's Helvetica 12 bitmap font.
#pragma once

#include <string>

// Formats value (as a double) with format and draws it at (x, y, z), never hidden.
void DrawText3D(float x, float y, float z, float r, float g, float b, float value, const char* format);
// "(1.00, -2.50, 0.00)" for the point (1, -2.5, 0).
std::string PointLabelText(float x, float y, float z);
void DrawPointLabel(float x, float y, float z);
void DrawTriangleIds();
void DrawLine3D(float x1, float y1, float z1, float x2, float y2, float z2, float r, float g, float b);
// Half the drawn axis length of DrawOriginAxes (length x 0.8 x 0.5).
float OriginAxisReach(float length);
void DrawOriginAxes(float length);
void DrawArrow(double x1, double y1, double z1, double x2, double y2, double z2, double radius);
void DrawAxisArrows(float size, float radius, const float xColor[4], const float yColor[4], const float zColor[4]);
// Axes in the window corner that follow the model's turn (not its shift).
void DrawCornerAxes(float size, float radius, float x, float y);
// The turning wire cube at the bottom right (only with "Info").
void DrawInfoCube();
extern float gInfoCubeAngle;
// Text at x 2 and row pixels from the bottom of the view.
void DrawScreenText(const char* text, float r, float g, float b, int row);
// Line, point and blending state shared by the overlays; callers save and restore.
void SetOverlayLineState();
