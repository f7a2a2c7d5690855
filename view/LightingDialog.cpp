// The "Lighting" window: five light switches, their colours, two-sided lighting.
#include <GL/glew.h>
#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Light_Button.H>
#include <FL/Fl_Window.H>

#include "view/Lighting.h"
#include "view/ObjectPalette.h"
#include "view/ViewFrame.h"

namespace {

// At most one window exists: ShowLightingDialog returns while this is set, and CloseLightingDialog
// clears it.
Fl_Window* gLightingWindow = nullptr;
// Null while the window is closed, so ResetLights can run without the window and touches only live
// buttons.
Fl_Light_Button* gLightButtons[5] = {};

const GLenum kLights[5] = {GL_LIGHT0, GL_LIGHT1, GL_LIGHT2, GL_LIGHT3, GL_LIGHT4};

void SetLightDiffuse(int light, float r, float g, float b) {
  // Without the view's context nothing changes and no redraw is asked for.
  if (!MakeViewContextCurrent()) return;
  const GLfloat diffuse[4] = {r, g, b, 1.0f};
  glLightfv(kLights[light], GL_DIFFUSE, diffuse);
  PostViewRedisplay();
}

void ToggleLight(Fl_Widget* w, void* data) {
  // The light index travels in the callback's data pointer as a long, set in ShowLightingDialog.
  const int light = static_cast<int>(reinterpret_cast<long>(data));
  // Only the switch array changes here; no GL call and no redraw follow.
  gLightEnabled[light] = static_cast<Fl_Light_Button*>(w)->value() ? 1 : 0;
}

void PickLightColor(Fl_Widget*, void* data) {
  const int light = static_cast<int>(reinterpret_cast<long>(data));
  // Always the same start colours, not the light's present one.
  const float start[3] = {light == 0 ? 255.0f : 76.0f, light == 0 ? 255.0f : 76.0f, light == 0 ? 255.0f : 76.0f};
  float picked[3];
  if (!PickColor(start, picked)) return;
  SetLightDiffuse(light, picked[0], picked[1], picked[2]);
}

void ToggleTwoSidedLighting(Fl_Widget* w, void*) {
  gTwoSidedLighting = static_cast<Fl_Light_Button*>(w)->value() ? 1 : 0;
  // The switch is stored even when the context cannot be made current, and GL then keeps its old
  // setting.
  if (MakeViewContextCurrent()) glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, gTwoSidedLighting ? GL_TRUE : GL_FALSE);
  PostViewRedisplay();
}

struct LightRow {
  const char* light;
  const char* color;
  const char* lightTip;
  const char* colorTip;
};
const LightRow kRows[5] = {
    {"Light-1", "Color-1", "If it is checked, 1st light will be on.", "Apply color to Light-1."},
    {"Light-2", "Color-2", "If it is checked, 2nd light will be on.", "Apply color to Light-2."},
    {"Light-3", "Color-3", "If it is checked, 3rd light will be on.", "Apply color to Light-3."},
    {"Light-4", "Color-4", "If it is checked, 4th light will be on.", "Apply color to Light-4."},
    {"Light-5", "Color-5", nullptr, nullptr},
};

}  // namespace

void ResetLights(Fl_Widget*, void*) {
  for (int i = 0; i < 5; ++i) {
    // All five switches, light 5 included, go back to light 0 alone being on.
    gLightEnabled[i] = i == 0 ? 1 : 0;
    if (gLightButtons[i]) gLightButtons[i]->value(i == 0 ? 1 : 0);
  }
  SetLightDiffuse(0, 1.0f, 1.0f, 1.0f);
  SetLightDiffuse(1, 0.3f, 0.3f, 0.3f);
  SetLightDiffuse(2, 0.3f, 0.3f, 0.3f);
  SetLightDiffuse(3, 0.1f, 0.1f, 0.1f);
  SetLightDiffuse(4, 0.1f, 0.1f, 0.1f);
}

void CloseLightingDialog(Fl_Widget*, void*) {
  if (!gLightingWindow) return;
  gLightingWindow->hide();
  // Fl::delete_widget defers the deletion to the event loop, so this can run from the window's own
  // callback.
  Fl::delete_widget(gLightingWindow);
  gLightingWindow = nullptr;
  // Cleared so that later resets do not reach the deleted buttons.
  for (Fl_Light_Button*& b : gLightButtons) b = nullptr;
}

Fl_Window* LightingWindow() { return gLightingWindow; }

void ShowLightingDialog(Fl_Widget*, void*) {
  if (gLightingWindow) return;
  int x = 0, y = 0;
  ToolWindowPosition(&x, &y);
  auto* win = new Fl_Window(x, y, 210, 205, "Lighting");
  win->color(fl_rgb_color(240, 240, 240));
  auto* frame = new Fl_Box(FL_THIN_DOWN_BOX, 5, 5, 200, 195, nullptr);
  frame->color(fl_rgb_color(235, 235, 235));
  for (int i = 0; i < 5; ++i) {
    const int rowY = 10 + 25 * i;
    auto* light = new Fl_Light_Button(10, rowY, 90, 20, kRows[i].light);
    light->labelsize(11);
    // The switches open in the reset state, with light 1 on, rather than reading gLightEnabled.
    light->value(i == 0 ? 1 : 0);
    light->callback(ToggleLight, reinterpret_cast<void*>(static_cast<long>(i)));
    if (kRows[i].lightTip) light->tooltip(kRows[i].lightTip);
    gLightButtons[i] = light;
    auto* color = new Fl_Button(110, rowY, 90, 20, kRows[i].color);
    color->labelsize(11);
    color->callback(PickLightColor, reinterpret_cast<void*>(static_cast<long>(i)));
    if (kRows[i].colorTip) color->tooltip(kRows[i].colorTip);
  }
  auto* twoSided = new Fl_Light_Button(10, 175, 115, 20, "Two-sided Lighting");
  twoSided->labelsize(11);
  twoSided->value(gTwoSidedLighting);
  twoSided->callback(ToggleTwoSidedLighting);
  twoSided->tooltip("Turn on/off Two Sided Lighting.");
  auto* reset = new Fl_Button(130, 175, 70, 20, "Reset");
  reset->labelsize(11);
  reset->color(fl_rgb_color(235, 235, 235));
  reset->callback(ResetLights);
  reset->tooltip("Reset to default.");
  win->end();
  win->resizable(win);
  // The window's close box also lands in CloseLightingDialog, which deletes the window.
  win->callback(CloseLightingDialog);
  gLightingWindow = win;
  win->set_non_modal();
  win->show();
}
