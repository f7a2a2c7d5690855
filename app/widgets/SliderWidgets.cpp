/*
 * Implements a slider that shows its value in a small borderless tip window near the pointer, two
 * input-plus-slider groups (integer and float) that keep each other's value in step, and a modal
 * prompt for a width and height. The tip window is created outside any open group and owned by its
 * slider. The slider shows the tip on push, refreshes and moves it from its value callback, and
 * hides it on release, leave or hide. Each coupled group routes one widget's callback to a method
 * that writes the other widget, guarded by re-entry flags that every instance of that class
 * shares.
 */
#include "app/widgets/SliderWidgets.h"

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Return_Button.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/WindowHintsGui.h"

// ---- TipWin --------------------------------------------------------------------

TipWin::TipWin() : Fl_Menu_Window(1, 1) {
  // Placeholder text until SetValue first runs; tip_ holds 40 bytes.
  std::strcpy(tip_, "X.XX");
  // Override makes the window borderless and unmanaged, as tips and menus are.
  set_override();
  // Closes the window's group so widgets created afterwards are not added to the tip.
  end();
}

TipWin::~TipWin() = default;

void TipWin::draw() {
  draw_box(FL_BORDER_BOX, 0, 0, w(), h(), fl_rgb_color(231, 231, 242));
  fl_color(FL_BLACK);
  fl_font(labelfont(), labelsize());
  fl_draw(tip_, 3, 3, w() - 6, h() - 6, Fl_Align(FL_ALIGN_LEFT | FL_ALIGN_WRAP));
}

void TipWin::SetValue(float v) {
  // snprintf keeps the text within the 40-byte buffer; 3.14159 becomes 3.14.
  std::snprintf(tip_, sizeof tip_, "%.2f", static_cast<double>(v));
  int W = w(), H = h();
  fl_font(labelfont(), labelsize());
  // The label font is set first so fl_measure replaces W and H with the text's extent in that
  // font.
  fl_measure(tip_, W, H, 0);
  // 8 extra pixels cover the 3-pixel inset draw() uses on each side plus one pixel of slack per
  // side.
  W += 8;
  size(W, H);
  redraw();
}

// ---- MyValueSlider ------------------------------------------------------------

MyValueSlider::MyValueSlider(int x, int y) : Fl_Slider(x, y, 70, 20, nullptr) {
  type(FL_HOR_SLIDER);
  // This slider is passed as user data so ValueCallback can reach its tip.
  callback(ValueCallback, this);
  // The tip is a window of its own, outside whatever group is being built.
  Fl_Group* saved = Fl_Group::current();
  Fl_Group::current(nullptr);
  tip_ = new TipWin();
  tip_->hide();
  // Restoring the group lets the caller go on adding widgets to the group it was building.
  Fl_Group::current(saved);
}

// The tip was created without a parent, so the slider owns and deletes it.
MyValueSlider::~MyValueSlider() { delete tip_; }

int MyValueSlider::handle(int event) {
  switch (event) {
    case FL_PUSH:
      // Screen coordinates, since the tip is a top-level window; it sits 20 pixels below the
      // pointer.
      tip_->position(Fl::event_x_root(), Fl::event_y_root() + 20);
      tip_->SetValue(static_cast<float>(value()));
      tip_->show();
      break;
    case FL_RELEASE:
    case FL_LEAVE:
    case FL_HIDE:
      tip_->hide();
      break;
    default:
      break;
  }
  // Every event still reaches Fl_Slider, so dragging and the value callback work as usual.
  return Fl_Slider::handle(event);
}

void MyValueSlider::ValueCallback(Fl_Widget* widget, void* userData) {
  // Falls back to the widget itself when no user data was given.
  auto* slider = static_cast<MyValueSlider*>(userData ? userData : widget);
  slider->tip_->SetValue(static_cast<float>(slider->value()));
  // Keeps the tip following the pointer while the slider is dragged.
  slider->tip_->position(Fl::event_x_root(), Fl::event_y_root() + 20);
}

// ---- FL_SliderInput -------------------------------------------------------------

int FL_SliderInput::updatingInput_ = 0;
// Static, so one flag pair is shared by every FL_SliderInput: an update running in one group
// blocks re-entry in all of them.
int FL_SliderInput::updatingSlider_ = 0;

FL_SliderInput::FL_SliderInput(int x, const char* label) : Fl_Group(x, 325, 100, 25, label) {
  input = new Fl_Int_Input(x, 325, 40, 25);
  input->callback(InputCallback, this);
  // Fires on Enter even when the text is unchanged, not on each keystroke.
  input->when(FL_WHEN_ENTER_KEY | FL_WHEN_NOT_CHANGED);
  slider = new Fl_Slider(x + 40, 325, 60, 25);
  slider->type(FL_HOR_SLIDER);
  slider->callback(SliderCallback, this);
  end();
  // Bounds and value are set after end() and mirrored by the input's text, so both widgets start
  // at 5.
  slider->bounds(1, 10);
  slider->value(5);
  input->value("5");
}

FL_SliderInput::~FL_SliderInput() = default;

void FL_SliderInput::UpdateInputFromSlider() {
  if (updatingInput_) return;
  updatingInput_ = 1;
  char text[32];
  // Rounds to nearest: 4.6 is shown as 5, 4.4 as 4.
  std::snprintf(text, sizeof text, "%d", static_cast<int>(std::floor(slider->value() + 0.5)));
  input->value(text);
  updatingInput_ = 0;
}

void FL_SliderInput::UpdateSliderFromInput() {
  if (updatingSlider_) return;
  updatingSlider_ = 1;
  int value = 0;
  // Text that does not start with an integer sets the slider to 0.
  if (std::sscanf(input->value(), "%d", &value) != 1) value = 0;
  slider->value(value);
  updatingSlider_ = 0;
}

void FL_SliderInput::SliderCallback(Fl_Widget*, void* userData) {
  static_cast<FL_SliderInput*>(userData)->UpdateInputFromSlider();
}

void FL_SliderInput::InputCallback(Fl_Widget*, void* userData) {
  static_cast<FL_SliderInput*>(userData)->UpdateSliderFromInput();
}

// ---- FL_SliderInputFloat --------------------------------------------------------

int FL_SliderInputFloat::updatingInput_ = 0;
// Shared by every FL_SliderInputFloat, as in the integer group.
int FL_SliderInputFloat::updatingSlider_ = 0;

FL_SliderInputFloat::FL_SliderInputFloat(int y, const char* label) : Fl_Group(20, y, 160, 20, label) {
  input = new Fl_Float_Input(20, y, 45, 20);
  input->callback(InputCallback, this);
  input->when(FL_WHEN_ENTER_KEY | FL_WHEN_NOT_CHANGED);
  slider = new Fl_Slider(65, y, 115, 20);
  slider->type(FL_HOR_SLIDER);
  slider->callback(SliderCallback, this);
  end();
  slider->bounds(1, 10);
  slider->value(5);
  input->value("5.000");
}

FL_SliderInputFloat::~FL_SliderInputFloat() = default;

void FL_SliderInputFloat::UpdateInputFromSlider() {
  if (updatingInput_) return;
  updatingInput_ = 1;
  char text[64];
  // Three decimals: a value of 5 is shown as 5.000.
  std::snprintf(text, sizeof text, "%.3f", slider->value());
  input->value(text);
  updatingInput_ = 0;
}

void FL_SliderInputFloat::UpdateSliderFromInput() {
  if (updatingSlider_) return;
  updatingSlider_ = 1;
  float value = 0.0f;
  // Text that does not start with a number sets the slider to 0.0.
  if (std::sscanf(input->value(), "%f", &value) != 1) value = 0.0f;
  slider->value(value);
  updatingSlider_ = 0;
}

void FL_SliderInputFloat::SliderCallback(Fl_Widget*, void* userData) {
  static_cast<FL_SliderInputFloat*>(userData)->UpdateInputFromSlider();
}

void FL_SliderInputFloat::InputCallback(Fl_Widget*, void* userData) {
  static_cast<FL_SliderInputFloat*>(userData)->UpdateSliderFromInput();
}

// ---- AskWidthAndHeight ------------------------------------------------------------

namespace {

// The answer is -1 while the prompt is open, 1 after OK, 0 after Cancel or closing.
void SetAnswer(Fl_Widget*, void* answer) { *static_cast<int*>(answer) = 1; }
void SetCancelled(Fl_Widget*, void* answer) { *static_cast<int*>(answer) = 0; }

void CopyAnswer(char* buffer, const char* text) {
  // Copies at most 255 characters and terminates at index 255, so each buffer must hold 256 bytes;
  // longer text is cut.
  std::strncpy(buffer, text, 255);
  buffer[255] = '\0';
}

}  // namespace

int AskWidthAndHeight(char* width, char* height) {
  int answer = -1;
  Fl_Group* saved = Fl_Group::current();
  // Detached from the caller's group so the prompt becomes its own top-level window.
  Fl_Group::current(nullptr);
  auto* window = new Fl_Window(294, 115, "Specify width and height!");
  auto* widthInput = new Fl_Input(34, 10, 250, 25, "W: ");
  widthInput->value(width);
  auto* heightInput = new Fl_Input(34, 45, 250, 25, "H: ");
  heightInput->value(height);
  auto* cancel = new Fl_Button(60, 80, 80, 25, "Cancel");
  cancel->callback(SetCancelled, &answer);
  auto* ok = new Fl_Return_Button(150, 80, 80, 25, "OK");
  ok->callback(SetAnswer, &answer);
  window->end();
  // Closing the window sets the answer to 0 instead of only hiding it, so the wait loop ends as a
  // cancel.
  window->callback(SetCancelled, &answer);
  Fl_Group::current(saved);
  // "OK" comes up under the pointer.
  window->position(Fl::event_x_root() - 150 - 40, Fl::event_y_root() - 80 - 12);
  window->set_modal();
  ShowAboveProgramWindows(window);
  while (answer < 0 && window->shown()) Fl::wait();
  // The inputs are read before the window is deleted, since the window owns them.
  if (answer == 1) {
    CopyAnswer(width, widthInput->value());
    CopyAnswer(height, heightInput->value());
  }
  delete window;
  // Any answer other than 1, including a -1 left when the window vanished, counts as cancel.
  return answer == 1 ? 1 : 0;
}
