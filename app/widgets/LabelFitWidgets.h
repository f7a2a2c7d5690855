// Labels that keep to their widgets: where a label is wider than its room the font
// gives way, down to a smallest readable size; below that the label is clipped.
#pragma once

#include <FL/Fl_Widget.H>
#include <FL/Enumerations.H>

// The largest size from size down to smallest at which text fits room pixels in font
// (smallest when none does).
int FittingFontSize(const char* text, Fl_Font font, int size, int smallest, int room);
// Sets the widget's label size to the largest size up to size that fits room pixels;
// where even smallest does not fit, the label is clipped to the widget.
void FitLabel(Fl_Widget* widget, int size, int smallest, int room);
// The room a check button leaves for its label at a label size (its box is as wide).
int CheckButtonLabelRoom(const Fl_Widget* button, int labelSize);
