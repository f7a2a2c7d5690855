/*
 * Shrinks FLTK label fonts until the text fits a given width. FitLabel applies the fitted size and
 * turns on clipping only when even the smallest size still overflows.
 */
#include "app/widgets/LabelFitWidgets.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>

int FittingFontSize(const char* text, Fl_Font font, int size, int smallest, int room) {
  if (!text) return size;
  // Sizes from size down to smallest + 1 are measured; smallest itself is returned without a
  // check. Each try leaves that font set as current.
  for (int s = size; s > smallest; --s) {
    fl_font(font, s);
    if (fl_width(text) <= room) return s;
  }
  return smallest;
}

void FitLabel(Fl_Widget* widget, int size, int smallest, int room) {
  const int fitted = FittingFontSize(widget->label(), widget->labelfont(), size, smallest, room);
  widget->labelsize(fitted);
  fl_font(widget->labelfont(), fitted);
  // A label that is still too wide at the fitted size gets clipped; one that fits has clipping
  // removed.
  const bool fits = !widget->label() || fl_width(widget->label()) <= room;
  widget->align(fits ? widget->align() & ~FL_ALIGN_CLIP : widget->align() | FL_ALIGN_CLIP);
}

int CheckButtonLabelRoom(const Fl_Widget* button, int labelSize) {
  // The check box is labelSize wide, with the frame's inset and two pixels on each side.
  return button->w() - labelSize - 4 - 2 * Fl::box_dx(button->box());
}
