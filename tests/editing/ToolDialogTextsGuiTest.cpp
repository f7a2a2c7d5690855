// The tool dialogs show their texts whole, whichever fonts the machine has: each label left of
// its field inside the dialog's frame, a check button as wide as its label (all of it can be
// clicked) and inside the frame, and a window wide enough for the window manager to show its title.
#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Spinner.H>
#include <FL/fl_draw.H>

#include <string>

#include "app/widgets/LabelFitWidgets.h"
#include "editing/ToolDialogs.h"
#include "tests/support/ToolDialogRows.h"

namespace {

Fl_Double_Window* WindowTitled(const std::string& title) {
  for (Fl_Window* w = Fl::first_window(); w; w = Fl::next_window(w))
    if (w->label() && title == w->label()) return dynamic_cast<Fl_Double_Window*>(w);
  return nullptr;
}

}  // namespace

TEST(ToolDialogTexts, LabelsAndTitlesAreShownWhole) {
  for (const ToolDialogRow& row : kToolDialogs) {
    SCOPED_TRACE(row.title);
    row.show();
    Fl::check();
    Fl_Double_Window* w = WindowTitled(row.title);
    ASSERT_NE(w, nullptr);
    Fl_Widget* frame = w->child(0);
    // The frame still encloses everything, with the spinners and buttons inside its border.
    EXPECT_EQ(frame->x() + frame->w() + 5, w->w());
    const int inside = frame->x() + frame->w() - (Fl::box_dw(frame->box()) - Fl::box_dx(frame->box()));
    int spinners = 0;
    for (int i = 1; i < w->children(); ++i) {
      Fl_Widget* c = w->child(i);
      EXPECT_LE(c->x() + c->w(), inside) << (c->label() ? c->label() : "");
      if (auto* b = dynamic_cast<Fl_Check_Button*>(c)) {
        fl_font(b->labelfont(), b->labelsize());
        int lw = 0, lh = 0;
        fl_measure(b->label(), lw, lh, 0);
        EXPECT_LE(lw, CheckButtonLabelRoom(b, b->labelsize())) << b->label();
      }
      auto* s = dynamic_cast<Fl_Spinner*>(c);
      if (!s) continue;
      ++spinners;
      fl_font(s->labelfont(), s->labelsize());
      int lw = 0, lh = 0;
      fl_measure(s->label(), lw, lh, 0);
      EXPECT_GE(s->x() - 3 - lw, frame->x() + Fl::box_dx(frame->box())) << s->label();
    }
    EXPECT_GT(spinners, 0);
    // Openbox's bold title font (8 pt) with the icon and three buttons: 210 pixels cut
    // "Register Meshes" (102 pixels in DejaVu Sans) to "Regist...Meshes", 216 show it whole. The
    // title bars themselves are looked at under openbox in work_area_wm_gui_test.
    fl_font(FL_HELVETICA_BOLD, 11);
    EXPECT_GE(w->w(), static_cast<int>(fl_width(row.title)) + 114);
    EXPECT_GE(w->w(), 210);
    w->do_callback();
    Fl::check();
    EXPECT_EQ(WindowTitled(row.title), nullptr);
  }
}
