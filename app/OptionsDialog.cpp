/*
 * The options dialog: a table of spinner specs ties each spinner to a float setting.
 * ShowOptionsDialog builds one spinner per row. ApplyOptions writes the spinner values back,
 * ResetOptions restores the defaults and shows them, and CloseOptionsDialog hides the window and
 * defers its deletion. The startup-size choice bypasses Apply: choosing an item stores its code in
 * gStartupWindowSize straight away. gOptionsWindow and gSpinners are non-null only while the
 * dialog is open, and the loops over spinners check each pointer before using it.
 */
#include "app/OptionsDialog.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Menu_Item.H>
#include <FL/Fl_Spinner.H>

#include "app/MainWindow.h"
#include "app/OpenGLRenderingWindow.h"
#include "app/Settings.h"
#include "app/widgets/LabelFitWidgets.h"

Fl_Double_Window* gOptionsWindow = nullptr;

// Each setter stores its code as soon as the item is chosen. Codes 0..18 are the table sizes and
// 19 is kMaximumSizeCode; for example, picking 1024 x 768 stores 10.
void SetStartupWindowSize256x256(Fl_Widget*, void*) { gStartupWindowSize = 0; }
void SetStartupWindowSize300x300(Fl_Widget*, void*) { gStartupWindowSize = 1; }
void SetStartupWindowSize320x240(Fl_Widget*, void*) { gStartupWindowSize = 2; }
void SetStartupWindowSize352x288(Fl_Widget*, void*) { gStartupWindowSize = 3; }
void SetStartupWindowSize400x400(Fl_Widget*, void*) { gStartupWindowSize = 4; }
void SetStartupWindowSize512x512(Fl_Widget*, void*) { gStartupWindowSize = 5; }
void SetStartupWindowSize640x360(Fl_Widget*, void*) { gStartupWindowSize = 6; }
void SetStartupWindowSize640x480(Fl_Widget*, void*) { gStartupWindowSize = 7; }
void SetStartupWindowSize800x600(Fl_Widget*, void*) { gStartupWindowSize = 8; }
void SetStartupWindowSize832x608(Fl_Widget*, void*) { gStartupWindowSize = 9; }
void SetStartupWindowSize1024x768(Fl_Widget*, void*) { gStartupWindowSize = 10; }
void SetStartupWindowSize1152x864(Fl_Widget*, void*) { gStartupWindowSize = 11; }
void SetStartupWindowSize1280x720(Fl_Widget*, void*) { gStartupWindowSize = 12; }
void SetStartupWindowSize1280x800(Fl_Widget*, void*) { gStartupWindowSize = 13; }
void SetStartupWindowSize1280x1024(Fl_Widget*, void*) { gStartupWindowSize = 14; }
void SetStartupWindowSize1400x900(Fl_Widget*, void*) { gStartupWindowSize = 15; }
void SetStartupWindowSize1600x900(Fl_Widget*, void*) { gStartupWindowSize = 16; }
void SetStartupWindowSize1680x1050(Fl_Widget*, void*) { gStartupWindowSize = 17; }
void SetStartupWindowSize1920x1080(Fl_Widget*, void*) { gStartupWindowSize = 18; }
void SetStartupWindowSizeMaximum(Fl_Widget*, void*) { gStartupWindowSize = 19; }

// The menu of the startup-size choice, where each item's callback is its setter; the final empty
// item marks the end of the menu.
Fl_Menu_Item gStartupSizeChoiceItems[] = {
    {"256 x 256", 0, SetStartupWindowSize256x256, nullptr, 0, 0, 0, 0, 0},
    {"320 x 240", 0, SetStartupWindowSize320x240, nullptr, 0, 0, 0, 0, 0},
    {"352 x 288", 0, SetStartupWindowSize352x288, nullptr, 0, 0, 0, 0, 0},
    {"300 x 300", 0, SetStartupWindowSize300x300, nullptr, 0, 0, 0, 0, 0},
    {"400 x 400", 0, SetStartupWindowSize400x400, nullptr, 0, 0, 0, 0, 0},
    {"512 x 512", 0, SetStartupWindowSize512x512, nullptr, 0, 0, 0, 0, 0},
    {"640 x 360", 0, SetStartupWindowSize640x360, nullptr, 0, 0, 0, 0, 0},
    {"640 x 480", 0, SetStartupWindowSize640x480, nullptr, 0, 0, 0, 0, 0},
    {"800 x 600", 0, SetStartupWindowSize800x600, nullptr, 0, 0, 0, 0, 0},
    {"832 x 608", 0, SetStartupWindowSize832x608, nullptr, 0, 0, 0, 0, 0},
    {"1024 x 768 - Default", 0, SetStartupWindowSize1024x768, nullptr, 0, 0, 0, 0, 0},
    {"1152 x 864", 0, SetStartupWindowSize1152x864, nullptr, 0, 0, 0, 0, 0},
    {"1280 x 720", 0, SetStartupWindowSize1280x720, nullptr, 0, 0, 0, 0, 0},
    {"1280 x 800", 0, SetStartupWindowSize1280x800, nullptr, 0, 0, 0, 0, 0},
    {"1280 x 1024", 0, SetStartupWindowSize1280x1024, nullptr, 0, 0, 0, 0, 0},
    {"1400 x 900", 0, SetStartupWindowSize1400x900, nullptr, 0, 0, 0, 0, 0},
    {"1600 x 900", 0, SetStartupWindowSize1600x900, nullptr, 0, 0, 0, 0, 0},
    {"1680 x 1050", 0, SetStartupWindowSize1680x1050, nullptr, 0, 0, 0, 0, 0},
    {"1920 x 1080", 0, SetStartupWindowSize1920x1080, nullptr, 0, 0, 0, 0, 0},
    {"Maximum", 0, SetStartupWindowSizeMaximum, nullptr, 0, 0, 0, 0, 0},
    {}};

namespace {

// One spinner row: its label, its position, the float setting it edits, its range and step,
// whether it takes only integers, and its tooltip.
struct SpinnerSpec {
  const char* label;
  int x, y;
  float* setting;
  double minimum, maximum, step;
  bool integer;
  const char* tooltip;
};

// A row's position in this table is also its index in gSpinners, which lets building, Apply and
// Reset find the same setting by index. Rows use x 105 for the left column and x 290 for the right
// one, with y values that fall inside the frames drawn in ShowOptionsDialog.
const SpinnerSpec kSpinners[] = {
    {"Vertex normal:", 105, 20, &gVertexNormalLength, 0.001, 100000, 0.1, false, "Specify the length of vertex normals."},
    {"Face normal:", 290, 20, &gFaceNormalLength, 0.001, 100000, 0.1, false, "Specify the length of face normals."},
    {"Point size:", 105, 50, &gPointSize, 0.001, 100000, 0.1, false, "Specify the point size."},
    {"Dot size:", 290, 50, &gDotSize, 0.001, 100000, 0.1, false, "Specify the dot size."},
    {"Grid size:", 105, 80, &gGridSize, 0.01, 100000, 0.01, false, "Specify the grids size."},
    {"Grid length:", 290, 80, &gGridLength, 0.001, 1000000, 0.1, false, "Specify the grids Length."},
    {"Zoom speed:", 105, 150, &gZoomSpeed, 0, 1, 0.001, false, "Specify the zoom speed."},
    {"Spin speed:", 290, 150, &gSpinSpeed, 0, 1, 0.01, false, "Specify the spin speed."},
    {"Pan speed:", 105, 180, &gPanSpeed, 0, 1, 0.001, false, "Specify the pan speed."},
    {"Anim speed:", 290, 180, &gAnimationSpeed, 0, 360, 0.1, false, "Specify the speed of scene animation."},
    {"2D mesh res:", 105, 250, &gImageToMeshResolution, 1, 100000, 1, true,
     "When you import a picture or 2D image, ORVANE SCANNER construct a 2D mesh according to the image "
     "dimensions. Here specify the value of image to mesh resolution factor, means that how much dense mesh you "
     "want over the image. Lower the value, higher the mesh density and vice versa. For example: if the imported "
     "image dimensions are 512x512, then how many triangles should be generated in this dimension. 1 means that 2 "
     "triangles will be generated in 4 pixels. 10 means that 2 triangles will be generated in 10x10 pixels."},
    {"Origin axes size:", 290, 250, &gAxisSize, 0, 1000000, 0.1, false,
     "Specify the size of the 3D XYZ origin (0,0,0) axes. Specify zero(0) in order to disable it."},
};
// Taken from the table's size, so adding a row also enlarges gSpinners.
constexpr int kSpinnerCount = sizeof kSpinners / sizeof kSpinners[0];

// Null while the dialog is closed.
Fl_Spinner* gSpinners[kSpinnerCount] = {};

// Copies each setting into its spinner and skips any null slot; ResetOptions uses it to show the
// restored defaults.
void ShowSettingsInSpinners() {
  for (int i = 0; i < kSpinnerCount; ++i)
    if (gSpinners[i]) gSpinners[i]->value(*kSpinners[i].setting);
}

// A choice whose shown item gives way in size where it would not fit beside the arrow
// (the drop-down list keeps the full size).
class FittingChoice : public Fl_Choice {
 public:
  using Fl_Choice::Fl_Choice;
  // The space for the shown label is the width less 20 for the arrow, less both box borders, less
  // 6. With an 80-wide choice and a border of 2, that gives 80 - 20 - 4 - 6 = 50. The size is put
  // back after drawing, so the drop-down list and the next draw both start from the full text
  // size.
  void draw() override {
    const Fl_Fontsize size = textsize();
    const Fl_Menu_Item* item = mvalue();
    const int room = w() - 20 - 2 * Fl::box_dx(box()) - 6;
    if (item && item->label()) textsize(FittingFontSize(item->label(), textfont(), size, 8, room));
    Fl_Choice::draw();
    textsize(size);
  }
};

// Every button sits in the bottom row at y 475 and is 80 wide; only its x changes.
Fl_Button* AddButton(int x, const char* label, Fl_Callback* callback, const char* tooltip) {
  auto* button = new Fl_Button(x, 475, 80, 20, label);
  button->labelsize(11);
  button->callback(callback);
  button->tooltip(tooltip);
  return button;
}

}  // namespace

void ShowOptionsDialog(Fl_Widget*, void*) {
  // While the dialog is open, a second call does nothing.
  if (gOptionsWindow) return;
  // Clearing the current group makes the dialog a top-level window rather than a child of whatever
  // group is still open, such as the main window that BuildMainWindow leaves open. The group is
  // restored after end(), so the caller's building carries on.
  Fl_Group* saved = Fl_Group::current();
  Fl_Group::current(nullptr);
  gOptionsWindow = new Fl_Double_Window(400, 500, "Options");
  gOptionsWindow->callback(CloseOptionsDialog);
  // There are four frames: rows at y 20, 50 and 80 sit in the first, rows at 150 and 180 in the
  // second, row 250 in the third, and the size choice at 350 in the fourth.
  const int frameY[] = {5, 135, 235, 335};
  const int frameH[] = {115, 85, 85, 85};
  for (int i = 0; i < 4; ++i) new Fl_Box(FL_THIN_DOWN_BOX, 5, frameY[i], 390, frameH[i], nullptr);
  for (int i = 0; i < kSpinnerCount; ++i) {
    const SpinnerSpec& row = kSpinners[i];
    auto* spinner = new Fl_Spinner(row.x, row.y, 80, 24, row.label);
    spinner->align(FL_ALIGN_LEFT);
    spinner->labelsize(11);
    spinner->textsize(11);
    // Integer rows accept only integer input and print without decimals, as in the 2D mesh
    // resolution.
    spinner->type(row.integer ? FL_INT_INPUT : FL_FLOAT_INPUT);
    // Every digit a float holds: the step's precision would show a zoom speed of 0.00667 as 0.007.
    spinner->format(row.integer ? "%.0f" : "%.7g");
    spinner->minimum(row.minimum);
    spinner->maximum(row.maximum);
    spinner->step(row.step);
    spinner->value(*row.setting);
    spinner->tooltip(row.tooltip);
    gSpinners[i] = spinner;
  }
  // FittingChoice lets long items such as "1024 x 768 - Default" shrink to fit the 80-pixel box.
  auto* sizeChoice = new FittingChoice(105, 350, 80, 24, "Startup win size:");
  sizeChoice->align(FL_ALIGN_LEFT);
  sizeChoice->labelsize(11);
  sizeChoice->textsize(11);
  sizeChoice->menu(gStartupSizeChoiceItems);
  sizeChoice->value(0);  // the first item, not the stored code
  sizeChoice->tooltip(
      "ORVANE SCANNER will always be opened by having the selected window size. Select the desired window size "
      "that you want to make the default size for ORVANE SCANNER.");
  AddButton(145, "Reset", ResetOptions, "Reset to default settings.");
  AddButton(230, "Apply", ApplyOptions, "Apply current settings.");
  AddButton(315, "OK", CloseOptionsDialog, "Close dialog.");
  gOptionsWindow->end();
  Fl_Group::current(saved);
  // Placed before show(), offset from the main window when one exists.
  if (gMainWindow) gOptionsWindow->position(gMainWindow->x() + 10, gMainWindow->y() + 60);
  gOptionsWindow->set_non_modal();
  gOptionsWindow->show();
}

void ApplyOptions(Fl_Widget*, void*) {
  // Writes every spinner back, changed or not, narrowing each one to the float its row points to.
  for (int i = 0; i < kSpinnerCount; ++i)
    if (gSpinners[i]) *kSpinners[i].setting = static_cast<float>(gSpinners[i]->value());
}

void ResetOptions(Fl_Widget*, void*) {
  // The restored values reach the spinners only through ShowSettingsInSpinners; nothing here
  // touches the size choice.
  ResetNumericSettings();
  ShowSettingsInSpinners();
}

void CloseOptionsDialog(Fl_Widget*, void*) {
  if (!gOptionsWindow) return;
  gOptionsWindow->hide();
  // Deleted at the next event pass: this may run inside one of its own callbacks.
  Fl::delete_widget(gOptionsWindow);
  gOptionsWindow = nullptr;
  // Clearing the slots makes ApplyOptions and ShowSettingsInSpinners skip them until the dialog is
  // built again.
  for (Fl_Spinner*& spinner : gSpinners) spinner = nullptr;
}
