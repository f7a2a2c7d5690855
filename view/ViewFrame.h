// The per-frame drawing of the 3D view: one-time GL state, DisplayScene in its
// fixed order, the render flags taken from the view toggles, background, status
// line, frame rate and the info rows.
#pragma once

#include <string>

// gViewWidth, gViewHeight (the view's size) and PostViewRedisplay.
#include "view/GlContext.h"

// The GLUT window InitGLState ran in: made current before GL work outside the
// display callback; false when there is none.
bool MakeViewContextCurrent();
// Where the view's tool windows open: the main window's position + (10, 60).
void ToolWindowPosition(int* x, int* y);

// The flag rules of SyncRenderFlags without its GL state: Wireframe turns Mesh off,
// shading choice and status text, the adjacency note, and the copy of the toggles.
void UpdateRenderFlagsFromToggles();
// GL state of the frame's first steps, then UpdateRenderFlagsFromToggles.
void SyncRenderFlags();
// The first set busy flag's text replaces gStatusText (the text is kept); with none set, a busy
// text left from work that has ended becomes "Running".
void ApplyBusyStatusText();

void DrawBackground(float topR, float topG, float topB, float bottomR, float bottomG, float bottomB);

// Frame-rate counter: frames since the last report, its time, and the shown text.
struct FrameRateCounter {
  int frames = 0;
  double lastReport = 0.0;
  char text[32] = "";
};
// Counts one frame at time seconds and refreshes the text once more than a second passed.
const char* StepFrameRate(FrameRateCounter& counter, double seconds);
// Seconds of the steady (wall) clock since the system started.
double ViewClockSeconds();
// Counts a frame drawn (gViewFramesDrawn and the rate counter); the rate text.
const char* CountViewFrame();
// Draws the rate text of the frames counted.
void DrawFrameRate();
// Shows the info cube at its present turn without drawing a frame: the corner under it is drawn
// from the scene the last frame kept, and only that corner (with the frame-rate row when its text
// changed) is copied to the screen. False, with nothing done, when the last frame kept no scene
// of what is shown now or the X server cannot copy a part of the back buffer: then a frame is due.
bool TurnInfoCubeInPlace();

// The info rows DisplayScene draws with "Info" on: (row in pixels from the bottom, text).
struct InfoRow {
  int row;
  std::string text;
};
int CollectInfoRows(InfoRow* rows, int capacity);
