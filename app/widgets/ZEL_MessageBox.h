// The widget library's own non-modal message window: icon, short HTML text, OK.
#pragma once

#include <FL/Fl_Double_Window.H>

namespace VelApp {

class ZEL_MessageBox : public Fl_Double_Window {
 public:
  // Shows the box at once, centred on the work area. iconKind: 1 or less information,
  // 2 warning, 3 or more error. The title must outlive the box; the text is copied.
  ZEL_MessageBox(const char* title, const char* text, int iconKind, bool centre, int windowIconId);
  // Hides the window passed as user data.
  static void ExitCallback(Fl_Widget* widget, void* userData);
};

}  // namespace VelApp
