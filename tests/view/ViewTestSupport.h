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

// GL as the headless tests meet it, without OpenGL 2.0, while this lives: a window test
// earlier in the process has loaded GL's entry points for good, so their 2.0 flag is off
// meanwhile and back afterwards.
class WithoutOpenGL2 {
 public:
  WithoutOpenGL2();
  ~WithoutOpenGL2();
  WithoutOpenGL2(const WithoutOpenGL2&) = delete;
  WithoutOpenGL2& operator=(const WithoutOpenGL2&) = delete;

 private:
  unsigned char kept_;
};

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

// Opens the test window once per process (w x h view), shows it again when it was hidden,
// and makes it the view (InitGLState in it): a test of the main window's view in the same
// process may have made that one the view.
void OpenViewTestWindow(int width = 320, int height = 240);
// Hides the test window at the end of a test: no longer the view, it must not draw a frame
// (an expose under the main window's tests would count as one of theirs).
void HideViewTestWindow();
// DisplayScene in the test view, then the back buffer read back.
Frame RenderFrame();

// Copies the project's shaders into the test data folder, where the shader commands read them.
void InstallShaders();
