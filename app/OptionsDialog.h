// Tools > Options: a small non-modal window editing the twelve numeric settings and
// the start-up window size code.
#pragma once

class Fl_Double_Window;
class Fl_Widget;
struct Fl_Menu_Item;

extern Fl_Double_Window* gOptionsWindow;  // null while closed
extern Fl_Menu_Item gStartupSizeChoiceItems[];

// Builds and shows the window; does nothing while it is open.
void ShowOptionsDialog(Fl_Widget* widget = nullptr, void* userData = nullptr);
// "Apply": the spinner values become the settings.
void ApplyOptions(Fl_Widget* widget = nullptr, void* userData = nullptr);
// "Reset": the numeric settings back to their defaults at once, shown in the spinners.
void ResetOptions(Fl_Widget* widget = nullptr, void* userData = nullptr);
// "OK" and the close box: hides and forgets the window; unapplied changes are lost.
void CloseOptionsDialog(Fl_Widget* widget = nullptr, void* userData = nullptr);

void SetStartupWindowSize256x256(Fl_Widget* widget, void* userData);
void SetStartupWindowSize320x240(Fl_Widget* widget, void* userData);
void SetStartupWindowSize352x288(Fl_Widget* widget, void* userData);
void SetStartupWindowSize300x300(Fl_Widget* widget, void* userData);
void SetStartupWindowSize400x400(Fl_Widget* widget, void* userData);
void SetStartupWindowSize512x512(Fl_Widget* widget, void* userData);
void SetStartupWindowSize640x360(Fl_Widget* widget, void* userData);
void SetStartupWindowSize640x480(Fl_Widget* widget, void* userData);
void SetStartupWindowSize800x600(Fl_Widget* widget, void* userData);
void SetStartupWindowSize832x608(Fl_Widget* widget, void* userData);
void SetStartupWindowSize1024x768(Fl_Widget* widget, void* userData);
void SetStartupWindowSize1152x864(Fl_Widget* widget, void* userData);
void SetStartupWindowSize1280x720(Fl_Widget* widget, void* userData);
void SetStartupWindowSize1280x800(Fl_Widget* widget, void* userData);
void SetStartupWindowSize1280x1024(Fl_Widget* widget, void* userData);
void SetStartupWindowSize1400x900(Fl_Widget* widget, void* userData);
void SetStartupWindowSize1600x900(Fl_Widget* widget, void* userData);
void SetStartupWindowSize1680x1050(Fl_Widget* widget, void* userData);
void SetStartupWindowSize1920x1080(Fl_Widget* widget, void* userData);
void SetStartupWindowSizeMaximum(Fl_Widget* widget, void* userData);
