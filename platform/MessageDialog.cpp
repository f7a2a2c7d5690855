#include "platform/MessageDialog.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Return_Button.H>
#include <FL/Fl_Text_Buffer.H>
#include <FL/Fl_Text_Display.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>

#include <memory>

#include "platform/WindowHintsGui.h"

namespace {

// The icon is drawn, not loaded: a coloured disc or triangle with a sign.
class IconBox : public Fl_Box {
 public:
  IconBox(int x, int y, int w, int h, MessageIcon icon) : Fl_Box(x, y, w, h), icon_(icon) {}
  void draw() override {
    const int cx = x() + w() / 2, cy = y() + h() / 2, r = w() / 2 - 2;
    const char* sign = "i";
    Fl_Color color = fl_rgb_color(40, 110, 200);
    if (icon_ == MessageIcon::Warning) {
      color = fl_rgb_color(235, 170, 20);
      sign = "!";
      fl_color(color);
      fl_polygon(cx, cy - r, cx - r, cy + r - 2, cx + r, cy + r - 2);
    } else {
      if (icon_ == MessageIcon::Error) {
        color = fl_rgb_color(210, 40, 40);
        sign = "x";
      } else if (icon_ == MessageIcon::Question) {
        sign = "?";
      }
      fl_color(color);
      fl_pie(cx - r, cy - r, 2 * r, 2 * r, 0, 360);
    }
    fl_color(FL_WHITE);
    fl_font(FL_HELVETICA_BOLD, 20);
    fl_draw(sign, x(), y() + 3, w(), h(), FL_ALIGN_CENTER);
  }

 private:
  MessageIcon icon_;
};

class MessageWindow : public Fl_Window {
 public:
  MessageWindow(int w, int h, const char* title) : Fl_Window(w, h), title_(title) { label(title_.c_str()); }
  // The text display goes before the buffer it shows.
  ~MessageWindow() override { clear(); }
  std::string title_;
  std::string text_;
  int answer = 0;
  Fl_Box* textBox = nullptr;  // null when the text scrolls in a display
  std::unique_ptr<Fl_Text_Buffer> scrolledText;
};

constexpr int kTextSize = 14;

void OnButton(Fl_Widget* button, void* data) {
  auto* window = static_cast<MessageWindow*>(button->window());
  window->answer = static_cast<int>(reinterpret_cast<long>(data));
  window->hide();
}

void OnClose(Fl_Widget* window, void*) {
  static_cast<MessageWindow*>(window)->answer = 0;
  window->hide();
}

}  // namespace

Fl_Window* BuildMessageDialog(const std::string& text, const std::string& caption, MessageIcon icon,
                              MessageButtons buttons) {
  fl_font(FL_HELVETICA, kTextSize);
  int tw = 340, th = 0;
  fl_measure(text.c_str(), tw, th, 0);
  if (tw < 240) tw = 240;
  if (tw > 560) {
    tw = 560;
    th = 0;
    fl_measure(text.c_str(), tw, th, 0);
  }
  if (th < 40) th = 40;
  // A text taller than the work area leaves scrolls in a display of the height there is.
  const int roomForText = DialogRoomUnderPointer().h - 80;
  const bool scrolls = th > roomForText && roomForText >= 40;
  const int scrollbar = scrolls ? Fl::scrollbar_size() + 8 : 0;
  if (scrolls) th = roomForText;
  const int w = tw + 90 + scrollbar, h = th + 80;
  auto* window = new MessageWindow(w, h, caption.c_str());
  window->text_ = text;
  window->begin();
  new IconBox(15, 15, 40, 40, icon);
  if (scrolls) {
    window->scrolledText = std::make_unique<Fl_Text_Buffer>();
    window->scrolledText->text(window->text_.c_str());
    auto* display = new Fl_Text_Display(64, 12, tw + 12 + scrollbar, th + 6);
    display->box(FL_FLAT_BOX);
    display->color(window->color());
    display->textfont(FL_HELVETICA);
    display->textsize(kTextSize);
    display->buffer(window->scrolledText.get());
    display->wrap_mode(Fl_Text_Display::WRAP_AT_BOUNDS, 0);
  } else {
    // FLTK draws a label aligned to a side 3 pixels in from each edge of its box: the box is
    // wider by those, so the text wraps at the width it was measured for.
    window->textBox = new Fl_Box(67, 15, tw + 6, th);
    window->textBox->label(window->text_.c_str());
    window->textBox->align(FL_ALIGN_LEFT | FL_ALIGN_TOP | FL_ALIGN_INSIDE | FL_ALIGN_WRAP);
    window->textBox->labelsize(kTextSize);
  }
  if (buttons == MessageButtons::Ok) {
    auto* ok = new Fl_Return_Button(w - 100, h - 40, 88, 28, "OK");
    ok->callback(OnButton, reinterpret_cast<void*>(1L));
  } else if (buttons == MessageButtons::SaveDiscardCancel) {
    auto* save = new Fl_Return_Button(w - 292, h - 40, 88, 28, "Save");
    save->callback(OnButton, reinterpret_cast<void*>(1L));
    auto* discard = new Fl_Button(w - 196, h - 40, 88, 28, "Discard");
    discard->callback(OnButton, reinterpret_cast<void*>(2L));
    auto* cancel = new Fl_Button(w - 100, h - 40, 88, 28, "Cancel");
    cancel->callback(OnButton, reinterpret_cast<void*>(0L));
  } else {
    auto* yes = new Fl_Return_Button(w - 196, h - 40, 88, 28, "Yes");
    yes->callback(OnButton, reinterpret_cast<void*>(1L));
    auto* no = new Fl_Button(w - 100, h - 40, 88, 28, "No");
    no->callback(OnButton, reinterpret_cast<void*>(0L));
  }
  window->end();
  window->callback(OnClose);
  window->set_modal();
  return window;
}

int MessageDialogAnswer(Fl_Window* dialog) { return static_cast<MessageWindow*>(dialog)->answer; }

std::string MessageDialogText(Fl_Window* dialog) {
  auto* window = static_cast<MessageWindow*>(dialog);
  if (window->scrolledText) return window->text_;
  return window->textBox && window->textBox->label() ? window->textBox->label() : "";
}

int RunMessageDialog(const std::string& text, const std::string& caption, MessageIcon icon,
                     MessageButtons buttons) {
  Fl_Window* dialog = BuildMessageDialog(text, caption, icon, buttons);
  // Centred under the pointer, then moved onto the work area (FLTK keeps it on the whole screen only).
  dialog->hotspot(dialog, 1);
  KeepDialogOnWorkArea(dialog);
  // Above the window that caused it, also when that is a viewer of another toolkit.
  ShowAboveProgramWindows(dialog);
  while (dialog->shown()) Fl::wait();
  int answer = MessageDialogAnswer(dialog);
  Fl::delete_widget(dialog);
  return answer;
}
