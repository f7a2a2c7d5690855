/*
 * Seeds a colour chooser from a 0..255 triple through FLTK's packed colour and, on OK, returns the
 * pick as 0..1 floats. The chooser is reached through a replaceable function pointer.
 */
#include "view/ObjectPalette.h"

#include <FL/Enumerations.H>
#include <FL/Fl.H>
#include <FL/Fl_Color_Chooser.H>

namespace {

// Mode 3 opens FLTK's chooser in HSV mode; it edits r, g, b in place and returns nonzero on OK.
int FltkColorChooser(const char* title, unsigned char* r, unsigned char* g, unsigned char* b) {
  return fl_color_chooser(title, *r, *g, *b, 3);
}

}  // namespace

int (*gColorChooser)(const char*, unsigned char*, unsigned char*, unsigned char*) = FltkColorChooser;

unsigned StartColorForChooser(const float initial[3]) {
  const unsigned r = static_cast<unsigned>(static_cast<int>(initial[0])) & 0xff;
  const unsigned g = static_cast<unsigned>(static_cast<int>(initial[1])) & 0xff;
  const unsigned b = static_cast<unsigned>(static_cast<int>(initial[2])) & 0xff;
  // A packed 0 would be read as colour-map index 0, so black is given by its index.
  if (r == 0 && g == 0 && b == 0) return FL_BLACK;
  return r << 24 | g << 16 | b << 8;
}

int PickColor(const float initial[3], float out[3]) {
  unsigned char r = 0, g = 0, b = 0;
  Fl::get_color(static_cast<Fl_Color>(StartColorForChooser(initial)), r, g, b);
  if (!gColorChooser("New color:", &r, &g, &b)) return 0;
  Fl::set_color(static_cast<Fl_Color>(16), r, g, b);
  out[0] = r / 255.0f;
  out[1] = g / 255.0f;
  out[2] = b / 255.0f;
  return 1;
}
