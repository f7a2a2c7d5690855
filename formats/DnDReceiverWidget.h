// A box over the whole main window that receives files dropped on it.
#pragma once

#include <FL/Fl_Box.H>

class DnDReceiver : public Fl_Box {
 public:
  DnDReceiver(int x, int y, int w, int h, const char* label = nullptr);
  int handle(int event) override;
};
