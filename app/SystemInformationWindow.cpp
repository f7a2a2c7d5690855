/*
 * Builds and shows a non-modal window listing processor, memory, hardware address and OpenGL
 * driver values, each read once while the window is built. BuildSystemInformationWindow makes the
 * main window's GL context current first, so the GL queries answer for the 3D view; with no
 * current context every GL value reads "Not available". Value places each label and output pair on
 * its row and records the row's next free x in gRowFree, which every build clears first.
 * ShowSystemInformation keeps at most one window, and CloseSystemInformation, used by both the
 * window callback and the OK button, hides it, clears the global and defers its deletion.
 */
#include "app/SystemInformationWindow.h"

#include <GL/glew.h>
#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Output.H>
#include <GL/glx.h>

#include <FL/fl_draw.H>

#include <cstdio>
#include <map>
#include <string>

#include "app/HelpCommands.h"
#include "app/MainWindow.h"
#include "app/OpenGLRenderingWindow.h"
#include "platform/SystemProbes.h"

Fl_Double_Window* gSystemInformationWindow = nullptr;

namespace {

const Fl_Color kPanelGrey = fl_rgb_color(240, 240, 240);
const char* const kNotAvailable = "Not available";

#ifndef GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT
// Fallback so the anisotropy query compiles against GL headers that lack this extension name.
#define GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT 0x84FF
#endif

bool HaveGlContext() { return glXGetCurrentContext() != nullptr; }

std::string GlInteger(GLenum name) {
  if (!HaveGlContext()) return kNotAvailable;
  // Drains errors left by earlier GL calls, so the check after the query reports only this query's
  // own failure.
  while (glGetError() != GL_NO_ERROR) {
  }
  GLint value = 0;
  glGetIntegerv(name, &value);
  if (glGetError() != GL_NO_ERROR) return kNotAvailable;
  return std::to_string(value);
}

std::string GlAnisotropy() {
  if (!HaveGlContext()) return kNotAvailable;
  while (glGetError() != GL_NO_ERROR) {
  }
  GLfloat value = 0;
  glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &value);
  if (glGetError() != GL_NO_ERROR) return kNotAvailable;
  // The limit is truncated to a whole number, so 16.0 shows as "16".
  return std::to_string(static_cast<int>(value));
}

// Only a framed, labelled box drawn behind the values; it is not an Fl_Group, so the outputs
// created later do not become its children.
void Group(int x, int y, int w, int h, const char* label) {
  auto* b = new Fl_Box(FL_THIN_DOWN_BOX, x, y, w, h, label);
  b->labeltype(FL_ENGRAVED_LABEL);
  b->labelfont(FL_HELVETICA_BOLD_ITALIC);
  b->labelsize(11);
  b->align(FL_ALIGN_TOP_LEFT | FL_ALIGN_INSIDE);
  b->color(kPanelGrey);
}

// Where a label may begin on each row: inside its group's frame, or right of the value before it.
std::map<int, int> gRowFree;
constexpr int kGroupInsideLeft = 10 + 2;

// The labels stand right next to their values: padding them with blanks, as a fixed-width layout
// would, pushes them past the window's left edge in FLTK's proportional font. A label longer than
// the room left of its value moves the value right (it is wide enough for what it shows).
void Value(int x, int y, int w, const char* text, int /*blanks*/, const std::string& value) {
  fl_font(FL_HELVETICA, 11);
  // fl_font must be set before fl_width, or the label would be measured in whatever font was set
  // last.
  const int labelWidth = static_cast<int>(fl_width(text));
  const auto row = gRowFree.find(y);
  const int free = row == gRowFree.end() ? kGroupInsideLeft : row->second;
  // Positive when the label, which ends 3 px left of x, would begin left of the free position. For
  // example, a 250 px label at x 240 on an empty row would begin at -13, so overflow is 12 - (-13)
  // = 25, and the value moves to x 265 and shrinks by 25.
  const int overflow = free - (x - 3 - labelWidth);
  if (overflow > 0) {
    x += overflow;
    w -= overflow;
  }
  // The next label on this row may begin 4 px right of this value's end.
  gRowFree[y] = x + w + 4;
  auto* o = new Fl_Output(x, y, w, 20);
  o->copy_label(text);
  o->box(FL_FLAT_BOX);
  o->color(kPanelGrey);
  o->labelsize(11);
  o->textfont(FL_HELVETICA);
  o->textsize(11);
  o->readonly(1);
  o->value(value.c_str());
}

}  // namespace

// glGetString can return null for a name the driver does not know, and that also reads "Not
// available".
std::string GlStringOrNotAvailable(unsigned name) {
  if (!HaveGlContext()) return kNotAvailable;
  const GLubyte* text = glGetString(name);
  return text ? reinterpret_cast<const char*>(text) : kNotAvailable;
}

Fl_Double_Window* BuildSystemInformationWindow() {
  // The limits are the 3D view's: its context is made current when it is on the screen.
  if (gMainWindow && gMainWindow->shown()) gMainWindow->make_current();
  // Without this, row positions from an earlier build would push every value right.
  gRowFree.clear();
  // The display must be open so that Value can measure labels with fl_width before any window is
  // shown.
  fl_open_display();
  auto* w = new Fl_Double_Window(600, 490, "System Information");
  w->color(kPanelGrey);
  // Closing from the title bar takes the same path as the OK button, so the global is cleared
  // either way.
  w->callback(CloseSystemInformation);
  new Fl_Box(FL_THIN_DOWN_BOX, 5, 5, 590, 480, nullptr);
  Group(10, 10, 580, 75, "CPU");
  Group(10, 90, 580, 125, "System");
  Group(10, 220, 580, 125, "GPU");
  Group(10, 350, 580, 100, "Extensions:");

  Value(115, 35, 470, "Processor:", 14, GetCpuBrandString());
  Value(115, 60, 470, "Vendor:", 18, GetCpuVendorString());

  const MemoryFigures m = ReadMemoryFigures();
  char load[16];
  // The 16-byte buffer holds any int plus the percent sign.
  std::snprintf(load, sizeof load, "%d%%", m.loadPercent);
  Value(115, 115, 150, "Memory in use:", 8, load);
  Value(435, 115, 150, "Memory used by ORVS:", 7, FormatMegabytes(m.workingSetMB));
  Value(115, 140, 150, "Total memory:", 10, FormatMegabytes(m.totalMB));
  Value(435, 140, 150, "Available memory:", 15, FormatMegabytes(m.availableMB));
  Value(115, 165, 150, "Page file memory:", 4, FormatMegabytes(m.pageFileMB));
  Value(435, 165, 150, "Available page file memory:", 0, FormatMegabytes(m.pageFileFreeMB));
  Value(115, 190, 150, "MAC Address:", 9, GetMacAddressString());

  Value(115, 245, 470, "Vendor:", 19, GlStringOrNotAvailable(GL_VENDOR));
  Value(115, 270, 470, "Renderer:", 16, GlStringOrNotAvailable(GL_RENDERER));
  Value(115, 295, 470, "OpenGL version:", 5, GlStringOrNotAvailable(GL_VERSION));
  Value(115, 320, 470, "GLSL:", 22, GlStringOrNotAvailable(GL_SHADING_LANGUAGE_VERSION));

  // These rows hold two pairs each; the right-hand labels begin after the left value's end, as
  // recorded in gRowFree.
  Value(240, 375, 50, "GL_SAMPLES:", 50, GlInteger(GL_SAMPLES));
  Value(535, 375, 50, "GL_SAMPLE_BUFFERS:", 39, GlInteger(GL_SAMPLE_BUFFERS));
  Value(240, 400, 50, "GL_MAX_TEXTURE_SIZE:", 32, GlInteger(GL_MAX_TEXTURE_SIZE));
  Value(535, 400, 50, "GL_MAX_TEXTURE_UNITS:", 33, GlInteger(GL_MAX_TEXTURE_UNITS));
  Value(240, 425, 50, "GL_MAX_TEXTURE_MAX_ANISOTROPY:", 7, GlAnisotropy());
  Value(535, 425, 50, "GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS:", 5, GlInteger(GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS));

  auto* ok = new Fl_Button(530, 455, 60, 25, "OK");
  ok->box(FL_THIN_UP_BOX);
  ok->color(kPanelGrey);
  ok->labelsize(11);
  ok->callback(CloseSystemInformation);
  w->end();
  // Making the window its own resizable widget lets every child scale with it.
  w->resizable(w);
  return w;
}

void ShowSystemInformation(Fl_Widget*, void*) {
  // While a window is open, a further request does nothing; it does not raise the window.
  if (gSystemInformationWindow) return;
  gSystemInformationWindow = BuildSystemInformationWindow();
  CentreInWorkArea(gSystemInformationWindow);
  gSystemInformationWindow->set_non_modal();
  gSystemInformationWindow->show();
}

void CloseSystemInformation(Fl_Widget*, void*) {
  Fl_Double_Window* w = gSystemInformationWindow;
  if (!w) return;
  w->hide();
  gSystemInformationWindow = nullptr;
  // Deletion waits until FLTK is done with the widgets, because this can run from the OK button's
  // own callback inside the window.
  Fl::delete_widget(w);
}
