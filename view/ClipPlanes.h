// The cross-section clip planes in the view and their window.
#pragma once

class Fl_Widget;

// Inside the mesh pass: sets and enables the clip plane of every enabled section plane.
void ApplyClipPlanes();
// Turns the clip planes off again after the mesh.
void DisableClipPlanes();
// The translucent rectangles of the enabled planes (when "Show Planes" is on).
void DrawClipPlanes();

void ShowSectioningDialog(Fl_Widget*, void*);
