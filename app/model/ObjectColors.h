// The object palette: default colours of imported objects and scan patches.
#pragma once

#include "app/model/Model.h"

constexpr int kObjectPaletteSize = 100;
// 100 entries, entry 0 = (0.6, 0.6, 0.6, 1); built once at start.
extern ColorRGBA* gObjectPalette;

// Allocates and fills the palette (out of memory: the #2 report, and the program ends).
ColorRGBA* CreateObjectPalette();
// The colour of object or patch number index (from 0): palette entries below 100,
// random components from 100 on.
ColorRGBA ObjectColor(int index);
