// The one colour-picking dialog of the view (the object palette is the model's).
#pragma once

#include "app/model/ObjectColors.h"

// FLTK's packed colour the chooser starts from: black (56) when all three are 0,
// else r << 24 | g << 16 | b << 8 of the truncated components.
unsigned StartColorForChooser(const float initial[3]);
// Opens the colour chooser "New color:" (HSV) on initial (0..255 each); on OK writes
// the pick to out (0..1 each), keeps it in toolkit colour 16 and returns 1; 0 on cancel.
int PickColor(const float initial[3], float out[3]);

// The chooser PickColor opens (FLTK's in the program); tests replace it.
extern int (*gColorChooser)(const char* title, unsigned char* r, unsigned char* g, unsigned char* b);
