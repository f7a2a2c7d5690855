// The camera panel as a test found it, put back when the guard ends: each control's value and
// whether it is active, and the values the capture thread reads from them. The panel is built
// once for the process; a test that picks a region, a phase-step set or a delay in it leaves
// them for the next. A fixture passes the function that builds the panel, so that the guard
// looks at it built.
#pragma once

#include <FL/Fl_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Input_.H>
#include <FL/Fl_Spinner.H>
#include <FL/Fl_Valuator.H>

#include <string>
#include <vector>

#include "app/MainWindow.h"
#include "scan/CaptureState.h"

class CameraPanelKept {
 public:
  explicit CameraPanelKept(void (*make)() = nullptr) {
    if (make) make();
    if (gLiveCameraWindow) Record(gLiveCameraWindow);
    const CameraPanelValues& p = gCaptureState.panel;
    values_ = {static_cast<double>(p.camArgument), static_cast<double>(p.roiX), static_cast<double>(p.roiY),
               p.brightness,    p.contrast,        p.filterStrength,
               static_cast<double>(p.lines), static_cast<double>(p.recordVideo), static_cast<double>(p.recordOn),
               p.fps};
  }
  ~CameraPanelKept() {
    for (const Control& c : controls_) {
      if (auto* choice = dynamic_cast<Fl_Choice*>(c.widget))
        choice->value(static_cast<int>(c.value));
      else if (auto* spinner = dynamic_cast<Fl_Spinner*>(c.widget))
        spinner->value(c.value);
      else if (auto* valuator = dynamic_cast<Fl_Valuator*>(c.widget))
        valuator->value(c.value);
      else if (auto* button = dynamic_cast<Fl_Button*>(c.widget))
        button->value(static_cast<int>(c.value));
      else if (auto* input = dynamic_cast<Fl_Input_*>(c.widget))
        input->value(c.text.c_str());
      if (c.active)
        c.widget->activate();
      else
        c.widget->deactivate();
    }
    CameraPanelValues& p = gCaptureState.panel;
    p.camArgument = static_cast<int>(values_[0]);
    p.roiX = static_cast<int>(values_[1]);
    p.roiY = static_cast<int>(values_[2]);
    p.brightness = values_[3];
    p.contrast = values_[4];
    p.filterStrength = values_[5];
    p.lines = values_[6] != 0.0;
    p.recordVideo = values_[7] != 0.0;
    p.recordOn = values_[8] != 0.0;
    p.fps = values_[9];
  }
  CameraPanelKept(const CameraPanelKept&) = delete;
  CameraPanelKept& operator=(const CameraPanelKept&) = delete;

 private:
  struct Control {
    Fl_Widget* widget;
    bool active;
    double value;
    std::string text;
  };
  void Record(Fl_Group* group) {
    for (int i = 0; i < group->children(); ++i) {
      Fl_Widget* w = group->child(i);
      Control c{w, w->active() != 0, 0.0, {}};
      if (auto* choice = dynamic_cast<Fl_Choice*>(w))
        c.value = choice->value();
      else if (auto* spinner = dynamic_cast<Fl_Spinner*>(w))
        c.value = spinner->value();
      else if (auto* valuator = dynamic_cast<Fl_Valuator*>(w))
        c.value = valuator->value();
      else if (auto* button = dynamic_cast<Fl_Button*>(w))
        c.value = button->value();
      else if (auto* input = dynamic_cast<Fl_Input_*>(w))
        c.text = input->value() ? input->value() : "";
      controls_.push_back(c);
      if (Fl_Group* inner = w->as_group()) Record(inner);
    }
  }
  std::vector<Control> controls_;
  std::vector<double> values_;
};
