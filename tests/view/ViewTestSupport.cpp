/*
 * Keeps one FLTK window holding a GLUT view for the whole process, in two file-scope pointers, and
 * drives that view from the tests. OpenViewTestWindow creates the window on its first call and
 * only shows it again afterwards; each call makes the view current and sets up its GL state.
 * RenderFrame then draws the scene and reads the back buffer into a Frame, which tests compare
 * with CountDifferent. ResetViewForTest puts the view's global state back to its start values
 * between tests. ShowMeshInView needs the view context, so a window test opens the window before
 * it.
 */
#include "tests/view/ViewTestSupport.h"

#include <GL/glew.h>
#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/glut.H>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/Settings.h"
#include "app/lifecycle/Lifecycle.h"
#include "app/model/Model.h"
#include "app/seam/UserInterface.h"
#include "platform/ShellHelpers.h"
#include "tests/support/UiRecorder.h"
#include "view/GlContext.h"
#include "view/Lighting.h"
#include "view/ModelBuffers.h"
#include "app/model/RenderFlags.h"
#include "view/Shaders.h"
#include "view/ViewCallbacks.h"
#include "view/ViewCamera.h"
#include "view/ViewFrame.h"

namespace {

// Created once by OpenViewTestWindow and never deleted; hiding and showing it again keeps the same
// object.
Fl_Window* gWindow = nullptr;
// The GLUT window inside gWindow; its number is what glutSetWindow takes to make it the current
// view again.
Fl_Glut_Window* gView = nullptr;

}  // namespace

void ResetViewForTest() {
  // One start value per toggle, nonzero meaning on: only entries 3, 8 and 9 start on.
  const int start[kViewToggleCount] = {0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0};
  for (int i = 0; i < kViewToggleCount; ++i) SetViewToggle(i, start[i] != 0);
  ResetSystem(true);
  gViewCamera = ViewCamera{};
  gRenderFlags = RenderFlags{};
  // Every flag in this list is zeroed, so no test starts with a set flag left over from the test
  // before it.
  for (int* flag : {&gRetrievingSystemInfo, &gReadingFiles, &gFilteringPoints, &gRegisteringMeshes,
                    &gVoxelizingMeshes, &gMergingMeshes, &gSubdividingMeshes, &gSmoothingMeshes, &gFillingHoles,
                    &gDecimatingMeshes, &gGeneratingMeshes, &gExportingFiles, &gAdjacencyBuildRunning})
    *flag = 0;
  gStatusText = "Running";
  // Light 0 is the only one of the five left on.
  for (int i = 0; i < 5; ++i) gLightEnabled[i] = i == 0;
  const float top[3] = {0.0f, 0.0f, 0.0f}, bottom[3] = {0.45f, 0.5f, 0.9f};
  for (int i = 0; i < 3; ++i) {
    gBackgroundColorTop[i] = top[i];
    gBackgroundColorBottom[i] = bottom[i];
  }
  gAxisSize = 1.0f;
  Ui().Clear();
}

void ShowMeshInView(const MeshData& mesh) {
  LoadIntoModel(mesh);
  // The context must be current before the buffer calls so they act on the view's GL objects;
  // deleting first drops the buffers of the previous model before the new mesh's are made.
  MakeViewContextCurrent();
  DeleteModelBuffers();
  CreateModelBuffers();
  gRenderFlags.drawModel = 1;
}

// The constructor keeps GLEW's 2.0 flag and clears it, so code that checks the flag takes its
// pre-2.0 path; the destructor writes the kept value back. Copying is deleted, so the flag is
// restored exactly once.
WithoutOpenGL2::WithoutOpenGL2() : kept_(__GLEW_VERSION_2_0) { __GLEW_VERSION_2_0 = GL_FALSE; }

WithoutOpenGL2::~WithoutOpenGL2() { __GLEW_VERSION_2_0 = kept_; }

Rgb Frame::At(int x, int y) const {
  // Rows are width pixels of 3 bytes, bottom row first; for width 320, pixel (2, 1) starts at (1 *
  // 320 + 2) * 3 = 966.
  const size_t i = (static_cast<size_t>(y) * width + x) * 3;
  return Rgb{rgb[i], rgb[i + 1], rgb[i + 2]};
}

int Frame::CountDifferent(const Frame& background, int tolerance) const {
  int count = 0;
  // Walks whole pixels only (i + 2 < size) and counts a pixel once if any channel differs by more
  // than tolerance: with 24, a channel difference of 25 counts and 24 does not. background is
  // indexed with this frame's offsets, so it needs at least as many bytes.
  for (size_t i = 0; i + 2 < rgb.size(); i += 3)
    if (std::abs(rgb[i] - background.rgb[i]) > tolerance || std::abs(rgb[i + 1] - background.rgb[i + 1]) > tolerance ||
        std::abs(rgb[i + 2] - background.rgb[i + 2]) > tolerance)
      ++count;
  return count;
}

void OpenViewTestWindow(int width, int height) {
  // Decides both whether the window is built and whether the popup menus are created, so each
  // happens once per process.
  const bool first = !gWindow;
  if (first) {
    gWindow = new Fl_Window(40, 40, width, height, "view test");
    gWindow->show();
    // Between begin and end, the GLUT window is created as a child of gWindow rather than as a
    // window of its own.
    gWindow->begin();
    glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGBA | GLUT_ALPHA | GLUT_DEPTH | GLUT_STENCIL);
    glutInitWindowPosition(0, 0);
    glutInitWindowSize(width, height);
    glutCreateWindow("view");
    // glut_window is FLTK's current GLUT window, which glutCreateWindow has just set.
    gView = glut_window;
    glutDisplayFunc(DisplayScene);
    glutMouseFunc(OnMouseButton);
    glutMotionFunc(OnMouseMotion);
    glutKeyboardFunc(OnKeyboard);
    glutSpecialFunc(OnSpecialKey);
    gWindow->end();
  } else {
    gWindow->show();
  }
  // Waits at most 200 × 0.05 s = 10 s for the view to be shown; the loop ends early once it is.
  for (int i = 0; i < 200 && !gView->shown(); ++i) Fl::wait(0.05);
  Fl::check();
  // The view again: a test of the main window's view in this process may have made that one
  // the view, and a new context came with the window shown again.
  glutSetWindow(gView->number);
  // The size is read after the window is shown, and RenderFrame sizes its frames from these two
  // values.
  gViewWidth = gView->w();
  gViewHeight = gView->h();
  // Runs on every call, because the context that exists after showing the window again has none of
  // this state.
  InitGLState();
  if (first) CreatePopupMenus();
  // Checked after InitGLState, against the context that is now current.
  gVboSupported = OpenGL2Supported();
}

void HideViewTestWindow() {
  if (gWindow) gWindow->hide();
  // Fl::check processes the hide at once instead of at the next wait.
  Fl::check();
}

Frame RenderFrame() {
  Frame frame;
  frame.width = gViewWidth;
  frame.height = gViewHeight;
  // The buffer is sized and zero-filled before the context check, so a failed
  // MakeViewContextCurrent still returns a black frame of the right size.
  frame.rgb.resize(static_cast<size_t>(frame.width) * frame.height * 3);
  if (!MakeViewContextCurrent()) return frame;
  DisplayScene();
  // glFinish makes sure drawing is complete before the back buffer is read; no swap happens, so
  // the back buffer still holds this frame.
  glFinish();
  glReadBuffer(GL_BACK);
  // Alignment 1 keeps rows unpadded, matching the tight width * 3 layout: width 321 gives 963
  // bytes per row, which 4-byte alignment would pad to 964.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, frame.width, frame.height, GL_RGB, GL_UNSIGNED_BYTE, frame.rgb.data());
  // When the variable names a folder, each frame is written there as a binary PPM, frame0.ppm,
  // frame1.ppm and so on, with one counter for the whole process.
  if (const char* dump = std::getenv("ORVANE_DUMP_FRAMES")) {
    static int n = 0;
    std::string path = std::string(dump) + "/frame" + std::to_string(n++) + ".ppm";
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
      std::fprintf(f, "P6 %d %d 255\n", frame.width, frame.height);
      // PPM stores the top row first, so rows are written from the last row in the buffer down to
      // row 0.
      for (int y = frame.height - 1; y >= 0; --y) std::fwrite(&frame.rgb[y * frame.width * 3], 1, frame.width * 3, f);
      std::fclose(f);
    }
  }
  return frame;
}

void InstallShaders() {
  const std::filesystem::path target = gDataFolder + "Shaders";
  std::filesystem::create_directories(target);
  // overwrite_existing lets a later run replace copies left by an earlier one instead of failing.
  for (const auto& entry : std::filesystem::directory_iterator(std::string(ORVANE_SOURCE_DIR) + "/data/Shaders"))
    std::filesystem::copy_file(entry.path(), target / entry.path().filename(),
                               std::filesystem::copy_options::overwrite_existing);
}
