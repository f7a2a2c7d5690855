// The shell's small slider widgets: a value slider with a floating value tip, and
// integer and float inputs coupled with a slider.
#pragma once

#include <FL/Fl_Float_Input.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Int_Input.H>
#include <FL/Fl_Menu_Window.H>
#include <FL/Fl_Slider.H>

// A borderless tip window showing one value with two decimals.
class TipWin : public Fl_Menu_Window {
 public:
  TipWin();
  ~TipWin() override;
  void draw() override;
  // Shows v as "%.2f" and fits the window to the text.
  void SetValue(float v);
  const char* Text() const { return tip_; }

 private:
  char tip_[40];
};

// A 70 x 20 slider whose value floats 20 pixels below the pointer while it is dragged.
class MyValueSlider : public Fl_Slider {
 public:
  MyValueSlider(int x, int y);
  ~MyValueSlider() override;
  int handle(int event) override;
  static void ValueCallback(Fl_Widget* widget, void* userData);
  TipWin* Tip() const { return tip_; }

 private:
  TipWin* tip_;
};

// An integer input beside a slider (bounds 1 to 10, value 5), each following the other.
class FL_SliderInput : public Fl_Group {
 public:
  FL_SliderInput(int x, const char* label);
  ~FL_SliderInput() override;
  void UpdateInputFromSlider();
  void UpdateSliderFromInput();
  static void SliderCallback(Fl_Widget* widget, void* userData);
  static void InputCallback(Fl_Widget* widget, void* userData);
  Fl_Int_Input* input;
  Fl_Slider* slider;

 private:
  static int updatingInput_;
  static int updatingSlider_;
};

// A float input beside a slider, shown with three decimals.
class FL_SliderInputFloat : public Fl_Group {
 public:
  FL_SliderInputFloat(int y, const char* label);
  ~FL_SliderInputFloat() override;
  void UpdateInputFromSlider();
  void UpdateSliderFromInput();
  static void SliderCallback(Fl_Widget* widget, void* userData);
  static void InputCallback(Fl_Widget* widget, void* userData);
  Fl_Float_Input* input;
  Fl_Slider* slider;

 private:
  static int updatingInput_;
  static int updatingSlider_;
};

// Asks for a custom width and height in a small modal window. Both buffers hold 256
// bytes; OK copies the two texts (at most 255 characters each) and returns 1, Cancel or
// closing returns 0 and leaves them as they were.
int AskWidthAndHeight(char* width, char* height);
