// Shared set-up of the view tests: start values of the view's state and, for the
// GUI tests, one window holding a GLUT view whose frames are read back.
#pragma once

#include <vector>

#include "tests/support/MeshFixtures.h"

// Toggles at their start values (HLines, 3DAxis, Info on), camera, render flags,
// busy flags, status text, lights and colours back to the start; no model.
void ResetViewForTest();

// Loads mesh as the model, creates its buffers (when a GL view is open) and turns
// the draw-model switch on.
void ShowMeshInView(const MeshData& mesh);

struct Rgb {
  int r, g, b;
};

struct Frame {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;  // bottom row first
  Rgb At(int x, int y) const;      // y counted from the bottom
  // Pixels whose colour differs from background by more than tolerance per channel.
  int CountDifferent(const Frame& background, int tolerance = 24) const;
};

// Opens the test window once per process (w x h view) and runs InitGLState in it.
void OpenViewTestWindow(int width = 320, int height = 240);
// DisplayScene in the test view, then the back buffer read back.
Frame RenderFrame();
