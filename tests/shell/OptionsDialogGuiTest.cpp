// Tools > Options: one window at a time with its spinners, Reset, Apply and OK.
#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Menu_Item.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Spinner.H>

#include <cstring>
#include <string>

#include "app/OptionsDialog.h"
#include "app/Settings.h"
#include "tests/shell/ShellGuiFixture.h"

namespace {

// Each test starts with the main window up, numeric settings at their defaults and
// gStartupWindowSize at 100. It ends with the dialog closed and the same values put back, so one
// test's changes never reach the next.
class OptionsDialogTest : public testing::Test {
 protected:
  void SetUp() override {
    EnsureMainWindow();
    ResetNumericSettings();
    // 100 lies outside the codes 0 to 19 that the size items store, so a test can tell a stored
    // code from this start value.
    gStartupWindowSize = 100;
  }
  void TearDown() override {
    CloseOptionsDialog();
    Fl::check();  // lets the toolkit delete the closed window
    ResetNumericSettings();
    gStartupWindowSize = 100;
  }
  MainWindowKept window_{EnsureMainWindow};
  // Both helpers look widgets up by label inside gOptionsWindow, so they work only while the
  // dialog is open.
  static Fl_Spinner* Spinner(const char* label) { return FindWidget<Fl_Spinner>(gOptionsWindow, label); }
  static Fl_Button* Button(const char* label) { return FindWidget<Fl_Button>(gOptionsWindow, label); }
};

TEST_F(OptionsDialogTest, OpensOnceWithItsWidgets) {
  // Set before opening, so the Dot size row below shows that the spinner takes the global's
  // current 7.5 and not the default 5.5.
  gDotSize = 7.5f;
  ShowOptionsDialog();
  ASSERT_NE(gOptionsWindow, nullptr);
  Fl_Double_Window* first = gOptionsWindow;
  // A second call while the window is open must reuse it, so the pointer saved above has to stay
  // the same.
  ShowOptionsDialog();
  EXPECT_EQ(gOptionsWindow, first);  // no second window
  EXPECT_STREQ(gOptionsWindow->label(), "Options");
  EXPECT_EQ(gOptionsWindow->w(), 400);
  EXPECT_EQ(gOptionsWindow->h(), 500);
  // The dialog is placed relative to the main window, 10 pixels right and 60 down, not at a fixed
  // screen point.
  EXPECT_EQ(gOptionsWindow->x(), gMainWindow->x() + 10);
  EXPECT_EQ(gOptionsWindow->y(), gMainWindow->y() + 60);
  EXPECT_TRUE(gOptionsWindow->non_modal());
  EXPECT_TRUE(gOptionsWindow->shown());

  // Each row holds one spinner's label, position, shown value, range and step; the loop checks
  // them all the same way.
  struct Row {
    const char* label;
    int x, y;
    double value, minimum, maximum, step;
  } rows[] = {{"Vertex normal:", 105, 20, 48, 0.001, 100000, 0.1},
              {"Face normal:", 290, 20, 48, 0.001, 100000, 0.1},
              {"Point size:", 105, 50, 1.5, 0.001, 100000, 0.1},
              {"Dot size:", 290, 50, 7.5, 0.001, 100000, 0.1},
              {"Grid size:", 105, 80, 30.01, 0.01, 100000, 0.01},
              {"Grid length:", 290, 80, 10, 0.001, 1000000, 0.1},
              {"Zoom speed:", 105, 150, 0.00667, 0, 1, 0.001},
              {"Spin speed:", 290, 150, 0.2, 0, 1, 0.01},
              {"Pan speed:", 105, 180, 0.001, 0, 1, 0.001},
              {"Anim speed:", 290, 180, 0.2, 0, 360, 0.1},
              {"2D mesh res:", 105, 250, 20, 1, 100000, 1},
              {"Origin axes size:", 290, 250, 1, 0, 1000000, 0.1}};
  for (const Row& row : rows) {
    Fl_Spinner* s = Spinner(row.label);
    ASSERT_NE(s, nullptr) << row.label;
    EXPECT_EQ(s->x(), row.x) << row.label;
    EXPECT_EQ(s->y(), row.y) << row.label;
    EXPECT_EQ(s->w(), 80);
    EXPECT_EQ(s->h(), 24);
    EXPECT_EQ(s->labelsize(), 11);
    EXPECT_EQ(s->textsize(), 11);
    // The globals are floats, so 0.00667f read back as a double is not exactly 0.00667; the 1e-6
    // tolerance absorbs that.
    EXPECT_NEAR(s->value(), row.value, 1e-6) << row.label;
    EXPECT_DOUBLE_EQ(s->minimum(), row.minimum) << row.label;
    EXPECT_DOUBLE_EQ(s->maximum(), row.maximum) << row.label;
    EXPECT_DOUBLE_EQ(s->step(), row.step) << row.label;
  }
  EXPECT_STREQ(Spinner("Dot size:")->format(), "%.7g");
  EXPECT_STREQ(Spinner("2D mesh res:")->format(), "%.0f");
  EXPECT_STREQ(Spinner("Zoom speed:")->tooltip(), "Specify the zoom speed.");

  auto* choice = FindWidget<Fl_Choice>(gOptionsWindow, "Startup win size:");
  ASSERT_NE(choice, nullptr);
  EXPECT_EQ(choice->x(), 105);
  EXPECT_EQ(choice->y(), 350);
  // value() is the index of the selected item, not the stored code, so 100 still shows the first
  // item.
  EXPECT_EQ(choice->value(), 0);  // the first item, whatever code is stored
  // size() counts the terminating item too, hence 21 for twenty sizes.
  EXPECT_EQ(choice->size(), 21);  // twenty items and the end
  for (const char* label : {"Reset", "Apply", "OK"}) {
    Fl_Button* b = Button(label);
    ASSERT_NE(b, nullptr) << label;
    EXPECT_EQ(b->y(), 475);
    EXPECT_EQ(b->w(), 80);
    EXPECT_EQ(b->h(), 20);
  }
  EXPECT_EQ(Button("Reset")->x(), 145);
  EXPECT_EQ(Button("Apply")->x(), 230);
  EXPECT_EQ(Button("OK")->x(), 315);
  EXPECT_STREQ(Button("Reset")->tooltip(), "Reset to default settings.");
}

// What a user reads: a speed of 0.00667 is not rounded away, and the start-up size shows
// whole, its text clear of the choice's arrow.
TEST_F(OptionsDialogTest, FieldsShowTheirWholeValues) {
  ShowOptionsDialog();
  // Reads the text the spinner's input field shows, so rounding by its format shows up here even
  // where value() would hide it.
  auto shown = [](Fl_Spinner* spinner) { return std::string(FindWidget<Fl_Input>(spinner)->value()); };
  EXPECT_EQ(shown(Spinner("Zoom speed:")), "0.00667");
  EXPECT_EQ(shown(Spinner("Pan speed:")), "0.001");
  EXPECT_EQ(shown(Spinner("Grid size:")), "30.01");
  EXPECT_EQ(shown(Spinner("2D mesh res:")), "20");

  auto* choice = FindWidget<Fl_Choice>(gOptionsWindow, "Startup win size:");
  ASSERT_NE(choice, nullptr);
  // The dialog drawn into an image of its own (the screen may show other windows over it).
  const int W = gOptionsWindow->w(), H = gOptionsWindow->h();
  gOptionsWindow->make_current();
  // The offscreen is created after make_current, so it matches the dialog's window; draw() then
  // paints straight into it.
  Fl_Offscreen offscreen = fl_create_offscreen(W, H);
  fl_begin_offscreen(offscreen);
  static_cast<Fl_Widget*>(gOptionsWindow)->draw();
  // With a null buffer, fl_read_image allocates W*H*3 RGB bytes itself; they are freed with
  // delete[] below.
  unsigned char* rgb = fl_read_image(nullptr, 0, 0, W, H);
  fl_end_offscreen();
  fl_delete_offscreen(offscreen);
  ASSERT_NE(rgb, nullptr);
  auto dark = [&](int x, int y) {
    const unsigned char* p = rgb + (static_cast<size_t>(y) * W + x) * 3;
    return p[0] < 110 && p[1] < 110 && p[2] < 110;
  };
  // The left edge of the arrow area is the right side, minus the 20-pixel arrow, minus the box's
  // inset.
  const int arrowX = choice->x() + choice->w() - 20 - Fl::box_dx(choice->box());
  int text = 0, atArrow = 0;
  // Rows keep 5 pixels clear of the frame at top and bottom. Text is counted from x+4 up to 4
  // pixels before the arrow, and those last 4 pixels must stay free of dark pixels.
  for (int y = choice->y() + 5; y < choice->y() + choice->h() - 5; ++y) {
    for (int x = choice->x() + 4; x < arrowX - 4; ++x) text += dark(x, y);
    for (int x = arrowX - 4; x < arrowX; ++x) atArrow += dark(x, y);
  }
  delete[] rgb;
  EXPECT_GT(text, 20);
  EXPECT_EQ(atArrow, 0);
}

TEST_F(OptionsDialogTest, ApplyTakesTheSpinnerValues) {
  ShowOptionsDialog();
  // value() moves only the spinner and runs no callback, so the globals stay as they were until
  // Apply.
  Spinner("Dot size:")->value(9.5);
  Spinner("Zoom speed:")->value(0.004);
  EXPECT_FLOAT_EQ(gDotSize, 5.5f);  // nothing before Apply
  // do_callback runs the button's callback as a click would.
  Button("Apply")->do_callback();
  EXPECT_FLOAT_EQ(gDotSize, 9.5f);
  EXPECT_FLOAT_EQ(gZoomSpeed, 0.004f);
  EXPECT_FLOAT_EQ(gPanSpeed, 0.001f);  // untouched ones keep their value
}

TEST_F(OptionsDialogTest, ResetThenOkLeavesTheDefaults) {
  // These are non-default values, so Reset's effect and what it leaves alone can both be seen.
  gDotSize = 9.0f;
  gGridSize = 2.0f;
  gBackgroundColorTop[0] = 0.3f;
  gStartupWindowSize = 4;
  ShowOptionsDialog();
  Button("Reset")->do_callback();
  EXPECT_FLOAT_EQ(gDotSize, 5.5f);  // at once, without Apply
  EXPECT_FLOAT_EQ(gGridSize, 30.01f);
  EXPECT_NEAR(Spinner("Dot size:")->value(), 5.5, 1e-6);
  Button("OK")->do_callback();
  EXPECT_EQ(gOptionsWindow, nullptr);
  EXPECT_FLOAT_EQ(gDotSize, 5.5f);
  EXPECT_FLOAT_EQ(gBackgroundColorTop[0], 0.3f);  // colours and start-up size are not Reset's
  EXPECT_EQ(gStartupWindowSize, 4);
  // The colour is put back here so later tests start from 0 again.
  gBackgroundColorTop[0] = 0.0f;
}

TEST_F(OptionsDialogTest, ClosingLosesUnappliedChangesAndTheNextOpenIsFresh) {
  ShowOptionsDialog();
  Spinner("Point size:")->value(4.0);
  // Runs the window's own callback, as the close box does.
  gOptionsWindow->do_callback();  // the close box
  EXPECT_EQ(gOptionsWindow, nullptr);
  EXPECT_FLOAT_EQ(gPointSize, 1.5f);
  // Lets the closed window be deleted before the next open, as TearDown does.
  Fl::check();
  ShowOptionsDialog();
  EXPECT_NEAR(Spinner("Point size:")->value(), 1.5, 1e-6);
}

TEST_F(OptionsDialogTest, SizeChoiceItemsStoreTheirCodes) {
  // Item i stores codes[i]: the second and third items store 2 and 3 and the fourth stores 1; from
  // the fifth on, the code equals the index.
  const int codes[20] = {0, 2, 3, 1, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
  ShowOptionsDialog();
  auto* choice = FindWidget<Fl_Choice>(gOptionsWindow, "Startup win size:");
  for (int i = 0; i < 20; ++i) {
    gStartupWindowSize = 100;
    // Passing the choice as the widget calls the item's callback as picking it in the choice
    // would.
    gStartupSizeChoiceItems[i].do_callback(choice);
    EXPECT_EQ(gStartupWindowSize, codes[i]) << gStartupSizeChoiceItems[i].label();
  }
  EXPECT_STREQ(gStartupSizeChoiceItems[10].label(), "1024 x 768 - Default");
  // Index 20 is the terminator, whose label is null.
  EXPECT_EQ(gStartupSizeChoiceItems[20].label(), nullptr);
}

}  // namespace
