// Placeholder until dropped files are opened.
#include "formats/DnDReceiver.h"

DnDReceiver::DnDReceiver(int x, int y, int w, int h, const char* label) : Fl_Box(x, y, w, h, label) {}

int DnDReceiver::handle(int event) { return Fl_Box::handle(event); }
