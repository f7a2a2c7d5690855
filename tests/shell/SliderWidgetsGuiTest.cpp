// The shell's slider widgets and the width-and-height prompt.
#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Window.H>

#include <cstring>
#include <string>

#include "app/widgets/SliderWidgets.h"
#include "tests/shell/ShellGuiFixture.h"

namespace {

// Sets FLTK's root pointer coordinates directly, so the tests can check where the tip lands
// without real mouse events.
void PointerAt(int x, int y) {
  Fl::e_x_root = x;
  Fl::e_y_root = y;
}

// The tip starts hidden in a window of its own, with placeholder text. A push shows it with the
// value at two decimals, the value callback refreshes and moves it, and a release hides it.
TEST(SliderWidgets, ValueSliderShowsItsValueBelowThePointerWhileDragged) {
  Fl_Window window(200, 100);
  auto* slider = new MyValueSlider(10, 10);
  window.end();
  window.show();
  slider->bounds(1, 100);
  slider->value(37);
  EXPECT_EQ(slider->w(), 70);
  EXPECT_EQ(slider->h(), 20);
  EXPECT_STREQ(slider->Tip()->Text(), "X.XX");
  EXPECT_FALSE(slider->Tip()->visible());
  EXPECT_EQ(slider->Tip()->parent(), nullptr);  // a window of its own

  // The tip appears 20 pixels below the pointer: the pointer at (300, 400) puts it at (300, 420).
  PointerAt(300, 400);
  slider->handle(FL_PUSH);
  EXPECT_TRUE(slider->Tip()->visible());
  EXPECT_STREQ(slider->Tip()->Text(), "37.00");
  EXPECT_EQ(slider->Tip()->x(), 300);
  EXPECT_EQ(slider->Tip()->y(), 420);
  EXPECT_GT(slider->Tip()->w(), 8);

  slider->value(52);
  PointerAt(320, 410);
  // Calling the callback directly stands in for a drag. Value 52 with the pointer at (320, 410)
  // gives "52.00" at (320, 430).
  MyValueSlider::ValueCallback(slider, slider);
  EXPECT_STREQ(slider->Tip()->Text(), "52.00");
  EXPECT_EQ(slider->Tip()->x(), 320);
  EXPECT_EQ(slider->Tip()->y(), 430);

  slider->handle(FL_RELEASE);
  EXPECT_FALSE(slider->Tip()->visible());
}

TEST(SliderWidgets, IntegerInputAndSliderFollowEachOther) {
  Fl_Window window(300, 400);
  // Slider and input both start at 5. The input fires its callback on Enter, even when its text is
  // unchanged.
  auto* pair = new FL_SliderInput(20, "Gain");
  window.end();
  EXPECT_EQ(pair->slider->value(), 5);
  EXPECT_STREQ(pair->input->value(), "5");
  EXPECT_EQ(pair->input->when(), FL_WHEN_ENTER_KEY | FL_WHEN_NOT_CHANGED);
  pair->input->value("7");
  FL_SliderInput::InputCallback(pair->input, pair);
  EXPECT_EQ(pair->slider->value(), 7);
  pair->input->value("x");
  FL_SliderInput::InputCallback(pair->input, pair);
  EXPECT_EQ(pair->slider->value(), 0);  // outside the bounds, as the slider takes it
  // The slider's value goes to the input rounded to the nearest integer, so 8.6 is written as "9".
  pair->slider->value(8.6);
  FL_SliderInput::SliderCallback(pair->slider, pair);
  EXPECT_STREQ(pair->input->value(), "9");
}

// Unlike the integer pair, text that is not a number, such as "abc", leaves the slider at 0.0.
TEST(SliderWidgets, FloatInputShowsThreeDecimals) {
  Fl_Window window(300, 400);
  auto* pair = new FL_SliderInputFloat(40, "Scale");
  window.end();
  EXPECT_STREQ(pair->input->value(), "5.000");
  pair->slider->value(2.5);
  FL_SliderInputFloat::SliderCallback(pair->slider, pair);
  EXPECT_STREQ(pair->input->value(), "2.500");
  pair->input->value("3.25");
  FL_SliderInputFloat::InputCallback(pair->input, pair);
  EXPECT_DOUBLE_EQ(pair->slider->value(), 3.25);
  pair->input->value("abc");
  FL_SliderInputFloat::InputCallback(pair->input, pair);
  EXPECT_DOUBLE_EQ(pair->slider->value(), 0.0);
}

// Acts on the open prompt from inside its own wait loop.
struct PromptAction {
  // A nullptr width or height leaves that field as the prompt filled it.
  const char* width;
  const char* height;
  const char* press;  // "OK", "Cancel" or nullptr for the close box
  std::string title;
};

// Runs as a timeout inside the prompt's modal wait and retries every 0.01 seconds until the prompt
// is modal. It records the title, fills the fields, then presses the named button or runs the
// window's own callback as the close box would.
void ActOnPrompt(void* data) {
  auto* action = static_cast<PromptAction*>(data);
  Fl_Window* prompt = Fl::modal();
  if (!prompt) {
    Fl::repeat_timeout(0.01, ActOnPrompt, data);
    return;
  }
  action->title = prompt->label();
  if (action->width) FindWidget<Fl_Input>(prompt, "W: ")->value(action->width);
  if (action->height) FindWidget<Fl_Input>(prompt, "H: ")->value(action->height);
  if (action->press)
    FindWidget<Fl_Button>(prompt, action->press)->do_callback();
  else
    prompt->do_callback();
}

// Each timeout is added before the call because AskWidthAndHeight blocks until the prompt closes.
// OK returns 1 and copies the fields; the close box and Cancel return 0 and leave the buffers
// alone.
TEST(SliderWidgets, WidthAndHeightPrompt) {
  char width[256] = "640", height[256] = "480";
  PromptAction ok{"800", "600", "OK", ""};
  Fl::add_timeout(0.0, ActOnPrompt, &ok);
  EXPECT_EQ(AskWidthAndHeight(width, height), 1);
  EXPECT_EQ(ok.title, "Specify width and height!");
  EXPECT_STREQ(width, "800");
  EXPECT_STREQ(height, "600");

  PromptAction closed{"1", "2", nullptr, ""};
  Fl::add_timeout(0.0, ActOnPrompt, &closed);
  EXPECT_EQ(AskWidthAndHeight(width, height), 0);
  EXPECT_STREQ(width, "800");  // unchanged
  EXPECT_STREQ(height, "600");

  PromptAction cancel{"1", "2", "Cancel", ""};
  Fl::add_timeout(0.0, ActOnPrompt, &cancel);
  EXPECT_EQ(AskWidthAndHeight(width, height), 0);
  EXPECT_STREQ(width, "800");

  // Four hundred digits reach the 256-byte buffer cut to 255 characters and the terminator.
  const std::string tooLong(400, '9');
  PromptAction longText{tooLong.c_str(), "5", "OK", ""};
  Fl::add_timeout(0.0, ActOnPrompt, &longText);
  EXPECT_EQ(AskWidthAndHeight(width, height), 1);
  EXPECT_EQ(std::strlen(width), 255u);  // kept inside the caller's 256 bytes
}

}  // namespace
