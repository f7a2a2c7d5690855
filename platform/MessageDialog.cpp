#include "platform/MessageDialog.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Return_Button.H>
#include <FL/Fl_Text_Buffer.H>
#include <FL/Fl_Text_Display.H>
#include <FL/Fl_Window.H>
#include <FL/fl_ask.H>
#include <FL/fl_draw.H>

#include <algorithm>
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
// The widest a dialog's text runs, for reading; a narrower work area makes it narrower.
constexpr int kReadingWidth = 560;
// Beside the text: the icon, the margins and a scroll bar's place.
constexpr int kBesideText = 90;

// The widest text line that leaves the dialog on the work area under the pointer.
int TextWidthForRoom() {
  const int room = DialogRoomUnderPointer().w - kBesideText - Fl::scrollbar_size() - 8;
  return room > 0 ? std::clamp(room, 240, kReadingWidth) : kReadingWidth;
}

bool Utf8Continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

double WidthOf(const std::string& s, size_t from, size_t to) {
  return fl_width(s.c_str() + from, static_cast<int>(to - from));
}

// Where the word [from, to) is broken to fit width pixels: to when it fits whole; else after the
// last '/' (or backslash) that keeps the piece within width when it is a third of a line or more, else after
// the last character that does; one character at least.
size_t WordBreak(const std::string& s, size_t from, size_t to, int width) {
  size_t fits = from, afterSlash = from;
  for (size_t next = from; next < to;) {
    size_t after = next + 1;
    while (after < to && Utf8Continuation(s[after])) ++after;
    if (WidthOf(s, from, after) > width) break;
    if (s[next] == '/' || s[next] == '\\') afterSlash = after;
    fits = after;
    next = after;
  }
  if (fits == to) return to;
  if (fits == from) {
    ++fits;
    while (fits < to && Utf8Continuation(s[fits])) ++fits;
    return fits;
  }
  return afterSlash > from && WidthOf(s, from, afterSlash) >= width / 3 ? afterSlash : fits;
}

// With the current font: text with each word wider than width pixels broken into lines that fit,
// after a '/' where one fits well (paths), else after the last character that fits.
std::string BreakLongWords(const std::string& text, int width) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == ' ' || text[i] == '\n') {
      out += text[i++];
      continue;
    }
    size_t end = text.find_first_of(" \n", i);
    if (end == std::string::npos) end = text.size();
    // Each piece is measured up to where it stops fitting, never the whole rest of a long word.
    for (size_t cut = WordBreak(text, i, end, width); cut < end; cut = WordBreak(text, i, end, width)) {
      out.append(text, i, cut - i);
      out += '\n';
      i = cut;
    }
    out.append(text, i, end - i);
    i = end;
  }
  return out;
}

// BreakLongWords, and lines wider than width broken at their last space that fits.
std::string WrapToWidth(const std::string& text, int width) {
  std::string out = BreakLongWords(text, width);
  size_t lineStart = 0, lastSpace = std::string::npos;
  for (size_t i = 0; i <= out.size(); ++i) {
    if (i < out.size() && out[i] != ' ' && out[i] != '\n') continue;
    // The line up to this word's end is too wide: it breaks at the space before the word.
    if (lastSpace != std::string::npos && WidthOf(out, lineStart, i) > width) {
      out[lastSpace] = '\n';
      lineStart = lastSpace + 1;
      lastSpace = std::string::npos;
    }
    if (i == out.size()) break;
    if (out[i] == '\n') {
      lineStart = i + 1;
      lastSpace = std::string::npos;
    } else {
      lastSpace = i;
    }
  }
  return out;
}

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
  // FLTK wraps a text at spaces only: a word wider than the line (a long path) is broken here,
  // or it would widen the dialog past the screen's edge.
  const int widest = TextWidthForRoom();
  const std::string shown = BreakLongWords(text, widest);
  constexpr int kFirstWidth = 340;
  int tw = kFirstWidth, th = 0;
  fl_measure(shown.c_str(), tw, th, 0);
  if (tw < 240) tw = 240;
  // A word wider than the first width widened the text, but its height was measured at that width:
  // measured again at the width the box gets, so that no empty band is left below the text.
  if (tw > kFirstWidth) {
    tw = std::min(tw, widest);
    th = 0;
    fl_measure(shown.c_str(), tw, th, 0);
  }
  if (th < 40) th = 40;
  // A text taller than the work area leaves scrolls in a display of the height there is.
  const int roomForText = DialogRoomUnderPointer().h - 80;
  const bool scrolls = th > roomForText && roomForText >= 40;
  const int scrollbar = scrolls ? Fl::scrollbar_size() + 8 : 0;
  if (scrolls) th = roomForText;
  const int w = tw + kBesideText + scrollbar, h = th + 80;
  auto* window = new MessageWindow(w, h, caption.c_str());
  window->text_ = shown;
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

bool RunLinePrompt(const std::string& prompt, const std::string& defaultAnswer, std::string* answer) {
  fl_open_display();
  // FLTK sizes its prompt to the prompt's longest line without wrapping it: the lines are made here.
  fl_font(fl_message_font_, fl_message_size_ == -1 ? FL_NORMAL_SIZE : fl_message_size_);
  const std::string lines = WrapToWidth(prompt, TextWidthForRoom());
  fl_message_title("Input");
  // The prompt is data, never a format.
  const char* typed = nullptr;
  AskAboveProgramWindows([&] {
    typed = fl_input("%s", defaultAnswer.c_str(), lines.c_str());
    return typed ? 1 : 0;
  });
  if (!typed) return false;
  *answer = typed;
  return true;
}
