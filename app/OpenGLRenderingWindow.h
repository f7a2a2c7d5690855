// The main window's class: a double-buffered window that keeps the window-size
// globals and the view size current on every resize.
#pragma once

#include <FL/Fl_Double_Window.H>

class OpenGLRenderingWindow : public Fl_Double_Window {
 public:
  OpenGLRenderingWindow(int x, int y);
  void resize(int x, int y, int w, int h) override;
  virtual void ResizeTo(int w, int h);
};
