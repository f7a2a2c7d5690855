// The view under Xvfb driven like a user: FLTK mouse and key events, the popup
// menu's callbacks, the tool windows, lights and materials in GL, the shader programs.
#include <gtest/gtest.h>

#include <GL/glew.h>
#include <FL/Fl.H>
#include <FL/fl_draw.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Dial.H>
#include <FL/Fl_Light_Button.H>
#include <FL/Fl_Slider.H>
#include <FL/Fl_Window.H>
#include <FL/glut.H>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "app/lifecycle/Lifecycle.h"
#include "app/Settings.h"
#include "platform/ShellHelpers.h"
#include "app/model/Model.h"
#include "app/seam/UserInterface.h"
#include "tests/support/MeshFixtures.h"
#include "tests/support/UiRecorder.h"
#include "tests/view/ViewTestSupport.h"
#include "view/ImageTextures.h"
#include "view/Lighting.h"
#include "view/ModelBuffers.h"
#include "view/ObjectPalette.h"
#include "app/model/RenderFlags.h"
#include "view/Shaders.h"
#include "view/ViewCallbacks.h"
#include "view/ViewCamera.h"
#include "view/ViewFrame.h"

namespace {

class ViewInteraction : public testing::Test {
 protected:
  void SetUp() override {
    OpenViewTestWindow();
    ResetViewForTest();
    SetViewToggle(kToggleInfo, false);
    SetViewToggle(kToggle3DAxis, false);
    gAxisSize = 0.0f;
  }
  void TearDown() override {
    DisableShaders();
    ResetViewForTest();
    HideViewTestWindow();
  }
};

Fl_Window* TestWindow() { return glut_window->top_window(); }

// One FLTK event at window point (x, y) with the given state, as the toolkit would deliver it.
void SendMouse(int event, int x, int y, int button, int state) {
  Fl::e_x = x;
  Fl::e_y = y;
  Fl::e_x_root = TestWindow()->x() + x;
  Fl::e_y_root = TestWindow()->y() + y;
  Fl::e_keysym = FL_Button + button;
  Fl::e_state = state;
  Fl::handle(event, TestWindow());
}

TEST_F(ViewInteraction, MouseDragsTurnZoomAndPanTheCamera) {
  ShowMeshInView(MakeUnitCube());
  const float extent = ModelExtent();
  SendMouse(FL_PUSH, 100, 100, FL_LEFT_MOUSE, FL_BUTTON1);
  SendMouse(FL_DRAG, 130, 90, FL_LEFT_MOUSE, FL_BUTTON1);
  SendMouse(FL_RELEASE, 130, 90, FL_LEFT_MOUSE, 0);
  EXPECT_FLOAT_EQ(gViewCamera.rotY, 15.0f + 30 * gSpinSpeed);
  EXPECT_FLOAT_EQ(gViewCamera.rotX, -10 * gSpinSpeed);
  SendMouse(FL_PUSH, 100, 100, FL_MIDDLE_MOUSE, FL_BUTTON2);
  SendMouse(FL_DRAG, 100, 140, FL_MIDDLE_MOUSE, FL_BUTTON2);
  SendMouse(FL_RELEASE, 100, 140, FL_MIDDLE_MOUSE, 0);
  EXPECT_NEAR(gViewCamera.zoomOffset, extent * gZoomSpeed * 40, 1e-5);
  SendMouse(FL_PUSH, 100, 100, FL_MIDDLE_MOUSE, FL_BUTTON2 | FL_CTRL);
  SendMouse(FL_DRAG, 120, 100, FL_MIDDLE_MOUSE, FL_BUTTON2 | FL_CTRL);
  SendMouse(FL_RELEASE, 120, 100, FL_MIDDLE_MOUSE, FL_CTRL);
  EXPECT_NEAR(gViewCamera.panX, 20 * extent * gPanSpeed, 1e-6);
  // The wheel: one notch towards the user zooms in by extent / 30.
  const float before = gViewCamera.zoomOffset;
  Fl::e_dy = -1;
  SendMouse(FL_MOUSEWHEEL, 100, 100, 0, 0);
  EXPECT_NEAR(gViewCamera.zoomOffset, before - extent / 30.0f, 1e-5);
  Fl::e_dy = 0;
  // The drawn frame follows the camera.
  RenderFrame();
  EXPECT_NEAR(gSceneModelView.m[12], gViewCamera.panX, 1e-5);
}

TEST_F(ViewInteraction, KeysArriveThroughTheToolkit) {
  Fl::focus(glut_window);
  Fl::e_text = const_cast<char*>("A");
  Fl::e_length = 1;
  Fl::e_keysym = 'a';
  Fl::e_state = FL_CAPS_LOCK;
  Fl::handle(FL_KEYBOARD, TestWindow());
  EXPECT_EQ(gViewCamera.rotY, 14.0f);
  Fl::e_text = const_cast<char*>("");
  Fl::e_length = 0;
  Fl::e_keysym = FL_Page_Up;
  Fl::e_state = 0;
  gViewCamera.panY = 0.0f;
  LoadIntoModel(MakeUnitCube());
  Fl::handle(FL_KEYBOARD, TestWindow());
  EXPECT_FLOAT_EQ(gViewCamera.panY, 0.03f);
}

TEST_F(ViewInteraction, ControlsWindowSlidersAndDials) {
  ShowMeshInView(MakeUnitCube());
  ShowViewControlsDialog();
  Fl_Window* win = ViewControlsWindow();
  ASSERT_NE(win, nullptr);
  EXPECT_STREQ(win->label(), "Controls");
  EXPECT_EQ(win->w(), 300);
  EXPECT_EQ(win->h(), 450);
  ShowViewControlsDialog();  // a second call builds nothing
  EXPECT_EQ(ViewControlsWindow(), win);
  Fl_Dial* dials[3] = {};
  Fl_Slider* zoom = nullptr;
  Fl_Button* reset = nullptr;
  for (int i = 0; i < win->children(); ++i) {
    Fl_Widget* w = win->child(i);
    const std::string label = w->label() ? w->label() : "";
    if (label == "Rot in X") dials[0] = static_cast<Fl_Dial*>(w);
    if (label == "Rot in Y") dials[1] = static_cast<Fl_Dial*>(w);
    if (label == "Rot in Z") dials[2] = static_cast<Fl_Dial*>(w);
    if (label == "Zoom") zoom = static_cast<Fl_Slider*>(w);
    if (label == "Reset") reset = static_cast<Fl_Button*>(w);
  }
  ASSERT_TRUE(dials[0] && dials[1] && dials[2] && zoom && reset);
  EXPECT_STREQ(dials[1]->tooltip(), "Standard Dial");
  EXPECT_EQ(dials[1]->maximum(), 90.0);
  EXPECT_FLOAT_EQ(static_cast<float>(zoom->maximum()), 3.0f * ModelExtent());
  // "Rot in Y" at 30 after a drag leaves X and Z at 0.
  gViewCamera.rotX = 12.0f;
  gViewCamera.rotZ = 4.0f;
  dials[1]->value(30.0);
  dials[1]->do_callback();
  EXPECT_EQ(gViewCamera.rotY, 30.0f);
  EXPECT_EQ(gViewCamera.rotX, 0.0f);
  EXPECT_EQ(gViewCamera.rotZ, 0.0f);
  zoom->value(1.5);
  zoom->do_callback();
  EXPECT_EQ(gViewCamera.zoomOffset, 1.5f);
  reset->do_callback();
  EXPECT_EQ(gViewCamera.rotY, 15.0f);
  EXPECT_EQ(gViewCamera.zoomOffset, 0.0f);
  // Closing forgets the window; the next call builds a new one.
  win->do_callback();
  EXPECT_EQ(ViewControlsWindow(), nullptr);
  Fl::check();
}

void GetLight(GLenum light, GLenum what, float* out) {
  MakeViewContextCurrent();
  glGetLightfv(light, what, out);
}

TEST_F(ViewInteraction, MaterialsAndShinesInGL) {
  ApplyMaterialCopper(nullptr, nullptr);
  float v[4];
  glGetMaterialfv(GL_FRONT, GL_DIFFUSE, v);
  EXPECT_FLOAT_EQ(v[0], 0.7038f);
  glGetMaterialfv(GL_BACK, GL_AMBIENT, v);
  EXPECT_FLOAT_EQ(v[1], 0.0735f);
  GetLight(GL_LIGHT0, GL_SPECULAR, v);
  EXPECT_FLOAT_EQ(v[0], 0.256777f);
  GetLight(GL_LIGHT3, GL_POSITION, v);
  EXPECT_FLOAT_EQ(v[1], -10000.0f);
  // Shines keep ambient and diffuse, raise specular and shininess.
  AddOptimizedShines();
  glGetMaterialfv(GL_FRONT, GL_SPECULAR, v);
  EXPECT_FLOAT_EQ(v[0], 0.6f);
  glGetMaterialfv(GL_FRONT, GL_SHININESS, v);
  EXPECT_FLOAT_EQ(v[0], 64.0f);
  glGetMaterialfv(GL_FRONT, GL_DIFFUSE, v);
  EXPECT_FLOAT_EQ(v[0], 0.7038f);
  GetLight(GL_LIGHT0, GL_SPECULAR, v);
  EXPECT_FLOAT_EQ(v[0], 0.6f);
  // A preset afterwards resets light 0's specular.
  ApplyMaterialGold(nullptr, nullptr);
  GetLight(GL_LIGHT0, GL_SPECULAR, v);
  EXPECT_FLOAT_EQ(v[0], 0.628281f);
  // "22.  NoNe": all zero, the lights keep their diffuse colours.
  ApplyMaterialNone(nullptr, nullptr);
  glGetMaterialfv(GL_FRONT, GL_DIFFUSE, v);
  EXPECT_EQ(v[0], 0.0f);
  EXPECT_EQ(v[3], 0.0f);
  GetLight(GL_LIGHT0, GL_DIFFUSE, v);
  EXPECT_EQ(v[0], 1.0f);
  ApplyMaterialDiffused(nullptr, nullptr);
}

Fl_Light_Button* LightButton(Fl_Window* win, const char* label) {
  for (int i = 0; i < win->children(); ++i)
    if (win->child(i)->label() && std::string(win->child(i)->label()) == label)
      return dynamic_cast<Fl_Light_Button*>(win->child(i));
  return nullptr;
}
Fl_Button* Button(Fl_Window* win, const char* label, int nth = 0) {
  for (int i = 0; i < win->children(); ++i)
    if (win->child(i)->label() && std::string(win->child(i)->label()) == label && nth-- == 0)
      return dynamic_cast<Fl_Button*>(win->child(i));
  return nullptr;
}

int PickOrange(const char*, unsigned char* r, unsigned char* g, unsigned char* b) {
  *r = 255;
  *g = 128;
  *b = 0;
  return 1;
}

TEST_F(ViewInteraction, LightingWindowSwitchesAndColoursTheLights) {
  ShowLightingDialog();
  Fl_Window* win = LightingWindow();
  ASSERT_NE(win, nullptr);
  EXPECT_STREQ(win->label(), "Lighting");
  Fl_Light_Button* light3 = LightButton(win, "Light-3");
  ASSERT_NE(light3, nullptr);
  EXPECT_STREQ(light3->tooltip(), "If it is checked, 3rd light will be on.");
  light3->value(1);
  light3->do_callback();
  EXPECT_EQ(gLightEnabled[2], 1);
  // The view enables GL light 2 in its next frame.
  RenderFrame();
  EXPECT_TRUE(glIsEnabled(GL_LIGHT2));
  // Colour of light 1 from the chooser.
  auto* saved = gColorChooser;
  gColorChooser = PickOrange;
  Button(win, "Color-1")->do_callback();
  gColorChooser = saved;
  float v[4];
  GetLight(GL_LIGHT0, GL_DIFFUSE, v);
  EXPECT_FLOAT_EQ(v[0], 1.0f);
  EXPECT_NEAR(v[1], 128.0f / 255.0f, 1e-6);
  // Reopened after closing: Light-3 shows off while the light stays on.
  win->do_callback();
  EXPECT_EQ(LightingWindow(), nullptr);
  ShowLightingDialog();
  win = LightingWindow();
  EXPECT_EQ(LightButton(win, "Light-3")->value(), 0);
  EXPECT_EQ(LightButton(win, "Light-1")->value(), 1);
  EXPECT_EQ(gLightEnabled[2], 1);
  // Two-sided lighting off, then a preset switches GL's two-sided model on again.
  Fl_Light_Button* twoSided = LightButton(win, "Two-sided Lighting");
  twoSided->value(0);
  twoSided->do_callback();
  GLint model = 1;
  glGetIntegerv(GL_LIGHT_MODEL_TWO_SIDE, &model);
  EXPECT_EQ(model, 0);
  ApplyMaterialChrome(nullptr, nullptr);
  glGetIntegerv(GL_LIGHT_MODEL_TWO_SIDE, &model);
  EXPECT_EQ(model, 1);
  EXPECT_EQ(gTwoSidedLighting, 0);
  // Reset: switches and the diffuse colours of the start (0.1 for lights 3 and 4).
  Button(win, "Reset")->do_callback();
  EXPECT_EQ(gLightEnabled[2], 0);
  EXPECT_EQ(gLightEnabled[0], 1);
  GetLight(GL_LIGHT0, GL_DIFFUSE, v);
  EXPECT_FLOAT_EQ(v[1], 1.0f);
  GetLight(GL_LIGHT3, GL_DIFFUSE, v);
  EXPECT_FLOAT_EQ(v[0], 0.1f);
  GetLight(GL_LIGHT1, GL_DIFFUSE, v);
  EXPECT_FLOAT_EQ(v[0], 0.3f);
  CloseLightingDialog();
  gTwoSidedLighting = 1;
  Fl::check();
}

TEST_F(ViewInteraction, ImageTexturesKeepColoursAndTheirWrapping) {
  MakeViewContextCurrent();
  cv::Mat bgr(4, 6, CV_8UC3, cv::Scalar(10, 20, 200));  // blue 10, green 20, red 200
  const unsigned id = CreateTextureFromImage(bgr);
  ASSERT_NE(id, 0u);
  glBindTexture(GL_TEXTURE_2D, id);
  // The mipmap builder may have scaled level 0 to powers of two.
  GLint width = 0, height = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
  std::vector<unsigned char> rgb(static_cast<size_t>(width) * height * 3);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
  EXPECT_EQ(rgb[0], 200);
  EXPECT_EQ(rgb[1], 20);
  EXPECT_EQ(rgb[2], 10);
  GLint wrap = 0;
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
  EXPECT_EQ(wrap, GL_REPEAT);
  GLint smallest = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 2, GL_TEXTURE_WIDTH, &smallest);
  EXPECT_GT(smallest, 0);  // the mipmap chain is there
  glDeleteTextures(1, &id);
  // Two channels: luminance with alpha.
  const unsigned la = CreateTextureFromImage(cv::Mat(3, 3, CV_8UC2, cv::Scalar(100, 50)));
  glBindTexture(GL_TEXTURE_2D, la);
  GLint luminance = 0, alpha = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_LUMINANCE_SIZE, &luminance);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_ALPHA_SIZE, &alpha);
  EXPECT_GT(luminance, 0);
  EXPECT_GT(alpha, 0);
  glDeleteTextures(1, &la);
  // Camera and pattern textures clamp at the border.
  const unsigned camera = CreateCameraColorTexture(bgr);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &wrap);
  EXPECT_EQ(wrap, GL_CLAMP);
  glDeleteTextures(1, &camera);
  const unsigned pattern = CreatePatternTexture(cv::Mat(8, 8, CV_8UC1, cv::Scalar(77)));
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
  EXPECT_EQ(wrap, GL_CLAMP);
  glDeleteTextures(1, &pattern);
  glBindTexture(GL_TEXTURE_2D, 0);
  // A copy from a picture with padded rows swaps blue and red pixel by pixel.
  cv::Mat big(5, 9, CV_8UC3, cv::Scalar(1, 2, 3));
  big.at<cv::Vec3b>(1, 2) = cv::Vec3b(9, 8, 7);
  const cv::Mat part = big(cv::Rect(2, 1, 3, 2));
  unsigned char* copy = CopyImageToRgb(part);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy[0], 7);
  EXPECT_EQ(copy[2], 9);
  EXPECT_EQ(copy[3], 3);
  EXPECT_EQ(CopyImageToRgb(cv::Mat(2, 2, CV_8UC1)), nullptr);
  delete[] copy;
}

TEST_F(ViewInteraction, EveryShaderCompilesLinksAndDrawsTheModel) {
  InstallShaders();
  ShowMeshInView(MakeIcosphere(2, 1.0f));
  SetViewToggle(kToggleShading, true);
  gViewCamera.zoomOffset = -2.0f;
  const Rgb fixedCentre = RenderFrame().At(gViewWidth / 2, gViewHeight / 2);
  Rgb toon{}, plain{};
  for (const ShaderPreset& preset : kShaderPresets) {
    DisableShaders();
    preset.callback(nullptr, nullptr);
    EXPECT_TRUE(Ui().messages.empty()) << preset.stem << ": " << (Ui().messages.empty() ? "" : Ui().messages[0].text);
    Ui().messages.clear();
    ASSERT_NE(gShaderProgram, 0u) << preset.stem;
    MakeViewContextCurrent();
    EXPECT_TRUE(glIsProgram(gShaderProgram)) << preset.stem;
    const Frame f = RenderFrame();
    const Rgb centre = f.At(f.width / 2, f.height / 2);
    // Something other than the background behind the model (dark-grey to blue) is drawn.
    const Rgb bg = f.At(f.width / 2, 2);
    EXPECT_GT(std::abs(centre.r - bg.r) + std::abs(centre.g - bg.g) + std::abs(centre.b - bg.b), 40) << preset.stem;
    if (std::string(preset.stem) == "toon") toon = centre;
    if (std::string(preset.stem) == "default") plain = centre;
    EXPECT_EQ(gRenderFlags.transparentMode, preset.transparentMode) << preset.stem;
  }
  EXPECT_GT(std::abs(toon.r - plain.r) + std::abs(toon.g - plain.g) + std::abs(toon.b - plain.b), 60);
  (void)fixedCentre;
  // "Transparent" then "Default" leaves additive blending set.
  EnableTransparentShader();
  EnableDefaultShader();
  EXPECT_EQ(gRenderFlags.additiveBlend, 1);
  EXPECT_EQ(gRenderFlags.transparentMode, 0);
}

namespace {

// Distinct brightness values (r + g + b) among the pixels within `depth` of the frame's brightest one.
int HighlightLevels(const Frame& f, int depth) {
  auto brightness = [](const Rgb& c) { return c.r + c.g + c.b; };
  int top = 0;
  for (int y = 0; y < f.height; ++y)
    for (int x = 0; x < f.width; ++x) top = std::max(top, brightness(f.At(x, y)));
  std::vector<bool> seen(3 * 255 + 1, false);
  int levels = 0;
  for (int y = 0; y < f.height; ++y)
    for (int x = 0; x < f.width; ++x) {
      const int b = brightness(f.At(x, y));
      if (b >= top - depth && !seen[b]) seen[b] = true, ++levels;
    }
  return levels;
}

}  // namespace

TEST_F(ViewInteraction, ShaderHighlightsAreSmoothInTheDefaultFlatDrawing) {
  // "Shading" off (the start) draws one normal per face; the shaders light per pixel and must still get
  // normals that vary across a face, or their highlights show the facets as blocks.
  InstallShaders();
  ShowMeshInView(MakeIcosphere(2, 1.0f));
  gViewCamera.zoomOffset = -2.0f;
  struct Case {
    const char* stem;
    bool continuousHighlight;  // toon's are bands by design
  } cases[] = {{"shiny_surface", true}, {"glass", false}, {"gold", true}, {"toon", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stem);
    Frame frames[2];
    for (bool smooth : {false, true}) {
      SetViewToggle(kToggleShading, smooth);
      DisableShaders();
      for (const ShaderPreset& preset : kShaderPresets)
        if (std::string(preset.stem) == c.stem) preset.callback(nullptr, nullptr);
      ASSERT_NE(gShaderProgram, 0u);
      frames[smooth] = RenderFrame();
    }
    // The same picture as with the vertex normals of the smooth drawing.
    EXPECT_LE(frames[0].CountDifferent(frames[1], 24), 20);
    // A highlight graded over many values, not one or two flat facets.
    if (c.continuousHighlight) EXPECT_GE(HighlightLevels(frames[0], 100), 20);
  }
}

TEST_F(ViewInteraction, ToonLeavesAModelWithoutColoursAndDefaultGivesGrey) {
  InstallShaders();
  ShowMeshInView(MakeUnitCube());
  EnableToonShader();
  EXPECT_NE(gShaderProgram, 0u);
  EXPECT_EQ(gVertexColors, nullptr);
  EnableDefaultShader();
  ASSERT_NE(gVertexColors, nullptr);
  EXPECT_EQ(gVertexColors[3].g, 0.6f);
  EXPECT_NE(gModelBuffers.colors, 0u);
}

TEST_F(ViewInteraction, MissingShaderFileIsReportedAndChangesNothing) {
  InstallShaders();
  ShowMeshInView(MakeUnitCube());
  EnableDefaultShader();
  const unsigned previous = gShaderProgram;
  ASSERT_NE(previous, 0u);
  std::filesystem::rename(gDataFolder + "Shaders/toon.frag", gDataFolder + "Shaders/toon.frag.away");
  gRenderFlags.transparentMode = 1;
  Ui().messages.clear();
  EnableToonShader();
  std::filesystem::rename(gDataFolder + "Shaders/toon.frag.away", gDataFolder + "Shaders/toon.frag");
  ASSERT_EQ(Ui().messages.size(), 1u);
  EXPECT_EQ(Ui().messages[0].text, "System could not find the fragment shader file.");
  EXPECT_EQ(Ui().messages[0].caption, "Error");
  EXPECT_EQ(Ui().messages[0].icon, MessageIcon::Error);
  EXPECT_EQ(gRenderFlags.transparentMode, 1);
  // The old program is gone (unloaded before the choice) and none is left pointing at it.
  EXPECT_EQ(gShaderProgram, 0u);
  MakeViewContextCurrent();
  EXPECT_FALSE(glIsProgram(previous));
  // The frame draws with the fixed pipeline.
  const Frame f = RenderFrame();
  EXPECT_GT(f.At(f.width / 2, f.height / 2).g, 60);
}

TEST_F(ViewInteraction, BrokenShaderSourceLeavesNoObjectsBehind) {
  InstallShaders();
  ShowMeshInView(MakeUnitCube());
  const std::string broken = gDataFolder + "Shaders/broken.frag";
  FILE* f = std::fopen(broken.c_str(), "w");
  std::fputs("#version 120\nvoid main() { gl_FragColor = undefinedThing; }\n", f);
  std::fclose(f);
  MakeViewContextCurrent();
  const std::string vertex = gDataFolder + "Shaders/default.vert";
  EXPECT_EQ(LoadShaderProgram(vertex.c_str(), broken.c_str()), 0);
  ASSERT_EQ(Ui().messages.size(), 1u);
  EXPECT_EQ(Ui().messages[0].text,
            "System could not compile fragment shader. Graphics Card or GPU is not compatible.");
  EXPECT_EQ(gShaderProgram, 0u);
  // GL has no shader objects left from the attempt: the next one made reuses the lowest ids.
  GLuint probe = glCreateShader(GL_VERTEX_SHADER);
  EXPECT_FALSE(glIsShader(probe + 1));
  glDeleteShader(probe);
}

TEST_F(ViewInteraction, ShadersWindowButtons) {
  InstallShaders();
  ShowMeshInView(MakeUnitCube());
  ShowShadersDialog();
  Fl_Window* win = ShadersWindow();
  ASSERT_NE(win, nullptr);
  EXPECT_STREQ(win->label(), "OpenGL Shaders");
  EXPECT_EQ(win->w(), 230);
  Fl_Button* shiny = Button(win, "Shiny");
  ASSERT_NE(shiny, nullptr);
  EXPECT_EQ(shiny->y(), 240);
  EXPECT_NE(std::string(shiny->tooltip()).find(gDataFolder + "Shaders."), std::string::npos);
  ASSERT_NE(Button(win, "Make Transparent", 1), nullptr);
  EXPECT_EQ(Button(win, "Make Transparent", 1)->x(), 115);
  // The two buttons side by side keep their places; their labels fit inside them.
  for (int nth : {0, 1}) {
    Fl_Button* b = Button(win, "Make Transparent", nth);
    EXPECT_EQ(b->w(), 95);
    fl_font(b->labelfont(), b->labelsize());
    EXPECT_LE(fl_width(b->label()), b->w() - 2 * Fl::box_dx(b->box()) - 4) << nth;
    EXPECT_GE(b->labelsize(), 8);
  }
  Button(win, "Toon")->do_callback();
  EXPECT_NE(gShaderProgram, 0u);
  Button(win, "Reset")->do_callback();
  EXPECT_EQ(gShaderProgram, 0u);
  win->do_callback();
  EXPECT_EQ(ShadersWindow(), nullptr);
  Fl::check();
}

TEST_F(ViewInteraction, ResetSystemUnloadsTheShaderAndRestoresTheLights) {
  InstallShaders();
  ShowMeshInView(MakeUnitCube());
  EnableGoldShader();
  const unsigned program = gShaderProgram;
  ASSERT_NE(program, 0u);
  gLightEnabled[3] = 1;
  gLightEnabled[4] = 1;
  ApplyMaterialRuby(nullptr, nullptr);
  ResetSystem(true);
  EXPECT_EQ(gShaderProgram, 0u);
  MakeViewContextCurrent();
  EXPECT_FALSE(glIsProgram(program));
  EXPECT_EQ(gLightEnabled[3], 0);
  EXPECT_EQ(gLightEnabled[4], 1);  // Light-5 keeps its state
  float v[4];
  glGetMaterialfv(GL_FRONT, GL_DIFFUSE, v);
  EXPECT_FLOAT_EQ(v[0], 0.6f);
  gLightEnabled[4] = 0;
}

}  // namespace
