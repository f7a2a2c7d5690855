// The "Controls" window: zoom and pan sliders and three rotation dials.
#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Dial.H>
#include <FL/Fl_Slider.H>
#include <FL/Fl_Window.H>

#include <algorithm>

#include "view/ViewCamera.h"
#include "view/ViewFrame.h"

namespace {

Fl_Window* gControlsWindow = nullptr;

void OnZoom(Fl_Widget* w, void*) { gViewCamera.zoomOffset = static_cast<float>(static_cast<Fl_Slider*>(w)->value()); }
void OnPanX(Fl_Widget* w, void*) { gViewCamera.panX = static_cast<float>(static_cast<Fl_Slider*>(w)->value()); }
void OnPanY(Fl_Widget* w, void*) { gViewCamera.panY = static_cast<float>(static_cast<Fl_Slider*>(w)->value()); }

// Each dial sets its own turn and clears the other two.
void OnRotation(Fl_Widget* w, void* data) {
  const float value = static_cast<float>(static_cast<Fl_Dial*>(w)->value());
  const long axis = reinterpret_cast<long>(data);
  gViewCamera.rotX = axis == 0 ? value : 0.0f;
  gViewCamera.rotY = axis == 1 ? value : 0.0f;
  gViewCamera.rotZ = axis == 2 ? value : 0.0f;
}

void OnReset(Fl_Widget*, void*) {
  gViewCamera.rotY = 15.0f;
  gViewCamera.rotX = 0.0f;
  gViewCamera.rotZ = 0.0f;
  gViewCamera.panX = 0.0f;
  gViewCamera.panY = 0.0f;
  gViewCamera.zoomOffset = 0.0f;
  FrameModelAtNextFrame();
}

void OnClose(Fl_Widget*, void*) {
  if (!gControlsWindow) return;
  gControlsWindow->hide();
  Fl::delete_widget(gControlsWindow);
  gControlsWindow = nullptr;
}

Fl_Slider* MakeSlider(int x, int y, int w, int h, const char* label, uchar type, double range, double value,
                      Fl_Callback* callback) {
  auto* slider = new Fl_Slider(x, y, w, h, label);
  slider->type(type);
  slider->bounds(-range, range);
  slider->value(std::clamp(value, -range, range));
  slider->callback(callback);
  return slider;
}

}  // namespace

Fl_Window* ViewControlsWindow() { return gControlsWindow; }

void ShowViewControlsDialog(Fl_Widget*, void*) {
  if (gControlsWindow) return;
  int x = 0, y = 0;
  ToolWindowPosition(&x, &y);
  const double extent = ModelExtent();
  auto* win = new Fl_Window(x, y, 300, 450, "Controls");
  auto* translation = new Fl_Box(FL_ENGRAVED_FRAME, 10, 10, 280, 210, "Translation");
  translation->align(FL_ALIGN_TOP | FL_ALIGN_INSIDE);
  MakeSlider(15, 40, 40, 170, "Zoom", FL_VERT_NICE_SLIDER, 3.0 * extent, gViewCamera.zoomOffset, OnZoom);
  MakeSlider(60, 110, 180, 20, "X Pan", FL_HOR_NICE_SLIDER, extent, gViewCamera.panX, OnPanX);
  MakeSlider(60, 150, 180, 20, "Y Pan", FL_HOR_NICE_SLIDER, extent, gViewCamera.panY, OnPanY);
  auto* rotation = new Fl_Box(FL_ENGRAVED_FRAME, 10, 240, 280, 200, "Rotation");
  rotation->align(FL_ALIGN_TOP | FL_ALIGN_INSIDE);
  const char* dialLabels[3] = {"Rot in X", "Rot in Y", "Rot in Z"};
  const int dialX[3] = {30, 110, 190};
  for (int i = 0; i < 3; ++i) {
    auto* dial = new Fl_Dial(dialX[i], 295, 65, 65, dialLabels[i]);
    dial->bounds(-90.0, 90.0);
    dial->value(0.0);
    dial->tooltip("Standard Dial");
    dial->callback(OnRotation, reinterpret_cast<void*>(static_cast<long>(i)));
  }
  auto* reset = new Fl_Button(110, 410, 80, 25, "Reset");
  reset->callback(OnReset);
  win->end();
  win->callback(OnClose);
  gControlsWindow = win;
  win->set_non_modal();
  win->show();
}
