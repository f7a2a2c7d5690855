#include "app/widgets/ZEL_MessageBox.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Help_View.H>
#include <FL/Fl_JPEG_Image.H>

#include <string>

#include "app/widgets/MessageBoxIcons.h"
#include "platform/WindowHintsGui.h"

namespace VelApp {

namespace {

// Process-wide pictures, decoded from memory on first use and kept for the run.
Fl_JPEG_Image* IconPicture(int iconKind) {
  static Fl_JPEG_Image* info = new Fl_JPEG_Image("info.jpg", infoJpeg);
  static Fl_JPEG_Image* warning = new Fl_JPEG_Image("WarningIcon.jpg", WarningIconJpeg);
  static Fl_JPEG_Image* error = new Fl_JPEG_Image("erroicon.jpg", erroiconJpeg);
  if (iconKind <= 1) return info;
  if (iconKind == 2) return warning;
  return error;
}

void CentredPosition(int* x, int* y) {
  int wx, wy, ww, wh;
  Fl::screen_work_area(wx, wy, ww, wh);
  *x = wx + ww / 2 - 229;
  *y = wy + wh / 2 - 66;
}

}  // namespace

ZEL_MessageBox::ZEL_MessageBox(const char* title, const char* text, int iconKind, bool centre, int /*windowIconId*/)
    : Fl_Double_Window(0, 0, 458, 132, title) {
  int x, y;
  CentredPosition(&x, &y);
  position(x, y);
  // The window icon comes from the application's window class on X11; nothing to load here.
  color(fl_rgb_color(240, 240, 240));

  auto* band = new Fl_Box(0, 0, 70, 84);
  band->box(FL_FLAT_BOX);
  band->color(FL_WHITE);

  auto* view = new Fl_Help_View(70, 0, 388, 84);
  view->box(FL_FLAT_BOX);
  view->color(FL_WHITE);
  view->textcolor(FL_BLACK);
  view->textfont(FL_HELVETICA);
  view->textsize(12);
  view->value((std::string("<p></p>") + (text ? text : "")).c_str());

  auto* ok = new Fl_Button(360, 96, 88, 24, "OK");
  ok->color(fl_rgb_color(240, 240, 240));
  ok->labelsize(12);
  ok->callback(ExitCallback, this);

  auto* icon = new Fl_Box(28, 14, 36, 36);
  icon->box(FL_NO_BOX);
  icon->image(IconPicture(iconKind));
  icon->align(FL_ALIGN_CLIP);

  end();
  if (centre) {
    CentredPosition(&x, &y);
    position(x, y);
  }
  // Above the image window that raised it (not modal: the caller goes on).
  ShowAboveProgramWindows(this);
}

void ZEL_MessageBox::ExitCallback(Fl_Widget*, void* userData) {
  if (userData) static_cast<Fl_Window*>(userData)->hide();
}

}  // namespace VelApp
