// Pixels of the program's windows as the tests read them: the view's frame as GL draws it, and
// any window as the X server shows it.
#pragma once

#include <FL/Fl.H>
#include <FL/glut.H>
#include <FL/x.H>

#include <GL/gl.h>

#include <cstddef>
#include <vector>

#include "view/GlContext.h"
#include "view/ViewCallbacks.h"

// The frame just drawn into the view's back buffer, as RGB rows from the bottom.
inline std::vector<unsigned char> ViewBackBuffer() {
  glFinish();
  std::vector<unsigned char> rgb(static_cast<size_t>(gViewWidth) * gViewHeight * 3);
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, gViewWidth, gViewHeight, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
  return rgb;
}

// One frame drawn by the view window itself, read from its back buffer.
inline std::vector<unsigned char> DrawnViewFrame() {
  glutSetWindow(gGlutWindowId);
  static_cast<Fl_Glut_Window*>(glut_window)->make_current();
  DisplayScene();
  return ViewBackBuffer();
}

enum class RowsFrom { Top, Bottom };

// What the X server shows of a window now (w x h from its corner), as RGB rows from the top or,
// as GL reads them, from the bottom; empty when it cannot be read (not on the screen). Read from
// the server itself: the toolkit's fl_read_image draws a GL window again to read it.
inline std::vector<unsigned char> ScreenPixelsOf(Window window, int w, int h, RowsFrom rows) {
  XSync(fl_display, False);
  XImage* image = XGetImage(fl_display, window, 0, 0, w, h, AllPlanes, ZPixmap);
  if (!image) return {};
  auto channel = [](unsigned long pixel, unsigned long mask) {
    if (!mask) return 0;
    while (!(mask & 1)) {
      mask >>= 1;
      pixel >>= 1;
    }
    return static_cast<int>(pixel & mask);
  };
  std::vector<unsigned char> rgb(static_cast<size_t>(w) * h * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const unsigned long pixel = XGetPixel(image, x, rows == RowsFrom::Top ? y : h - 1 - y);
      unsigned char* out = &rgb[(static_cast<size_t>(y) * w + x) * 3];
      out[0] = static_cast<unsigned char>(channel(pixel, image->red_mask));
      out[1] = static_cast<unsigned char>(channel(pixel, image->green_mask));
      out[2] = static_cast<unsigned char>(channel(pixel, image->blue_mask));
    }
  XDestroyImage(image);
  return rgb;
}
