/*
 * Builds and runs the non-modal dialog that generates sinusoidal fringe patterns. Its spinners and
 * type choice feed GenerateFringePatterns and FringePatternType. The show and plot buttons turn
 * the first generated pattern into 8-bit grey and open it in an ImageBox window kept in
 * gPictureWindows, which drops windows the user closed before each new one opens. The save button
 * passes a chosen path and extension to SaveFringePatterns. Only one dialog exists at a time:
 * gDialog stays set from its opening until CloseFringePatternDialog, which also clears the spinner
 * pointers so the readers give 0 afterwards.
 */
#include "scan/FringePatternDialog.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Spinner.H>

#include <memory>
#include <string>
#include <vector>

#include "app/FileDialogs.h"
#include "app/MainWindow.h"
#include "app/OpenGLRenderingWindow.h"
#include "app/seam/UserInterface.h"
#include "app/widgets/ImageBox.h"
#include "app/widgets/ZelImgUtilities.h"
#include "scan/FringePatterns.h"
#include "scan/PhaseMaps.h"

namespace {

Fl_Double_Window* gDialog = nullptr;
// Indexed as kSpinners: 0 pitch, 1 width, 2 height, 3 average, 4 modulation.
Fl_Spinner* gSpinners[5] = {};
// Owns the open picture windows; a closed one lives on until the next ForgetClosedPictureWindows.
std::vector<std::unique_ptr<VelApp::ImageBox>> gPictureWindows;

constexpr const char* kNotGeneratedText = "Ops! Sinusoidal Patterns are not generated yet!";

struct SpinnerRow {
  const char* label;
  double value, minimum, maximum, step;
  // Picks an integer input shown with no decimals, else a float input shown with one.
  bool integer;
  const char* tooltip;
};

// Pitch, width, height, average, modulation at x 125 and y 15, 40, 65, 90, 115.
const SpinnerRow kSpinners[5] = {
    {"Pitch:  ", 32, 1, 360, 1, true, "Specify the pitch of the fringe."},
    {"Pattern Width:  ", 512, 2, 1000000, 1, true,
     "Specify the pattern width in pixels. \n\nNote: This will also be the width of the Real-time Virtual 3D "
     "Scanner's screen."},
    {"Pattern Height:  ", 512, 2, 1000000, 1, true,
     "Specify the pattern height in pixels. \n\nNote: This will also be the height of the Real-time Virtual 3D "
     "Scanner's screen."},
    {"Average Intensity:  ", 127.5, 0, 255, 0.5, false, "Specify the value of average intensity. (Range: 0 ~ 255)"},
    {"Intensity Modulation:  ", 127.5, 0, 255, 0.5, false,
     "Specify the value of intensity modulation. (Range: 0 ~ 255)"},
};

constexpr const char* kTypeTooltip =
    "Select one of the Phase Shifting algorithms.\n\nThe phase shifts for 3-step are -2Pi/3, 0, 2Pi/3.\nThe phase "
    "shifts for 4-step are 0, Pi/2, Pi, 3Pi/2.\nThe phase shifts for 5-step are -Pi, -Pi/2, 0,  Pi/2, Pi.\nThe "
    "phase shifts for 7-step are -Pi, -Pi/2, 0,  Pi/2, Pi, 3Pi/2, 2Pi.";

// Every widget sits this many pixels further right, and the window and frame are this much wider.
constexpr int kLabelRoom = 10;

struct ButtonRow {
  const char* label;
  int y;
  Fl_Callback* callback;
  const char* tooltip;
};

// The y values line up with spinner rows 1 to 4 (15 + 25 * k), below the type choice at y 15.
const ButtonRow kButtons[4] = {
    {"Generate", 40, OnGenerateFringePatterns, nullptr},
    {"Show Pattern", 65, ShowFringePattern, "Press to show one of the generated sin patterns."},
    {"Show Plot", 90, ShowFringePatternPlot, "Press to show one of the generated pattern's curve plot."},
    {"Save To Disk", 115, SaveFringePatternsToDisk, "Save all generated patterns to the disk."},
};

// Truncates the spinner's value; a closed dialog reads as 0.
int SpinnerInt(int k) { return gSpinners[k] ? static_cast<int>(gSpinners[k]->value()) : 0; }
double SpinnerValue(int k) { return gSpinners[k] ? gSpinners[k]->value() : 0.0; }

// Windows that were closed are freed before another opens.
void ForgetClosedPictureWindows() {
  // Only boxes whose window is still shown are moved over; the rest are destroyed when the old
  // vector is replaced.
  std::vector<std::unique_ptr<VelApp::ImageBox>> open;
  for (auto& box : gPictureWindows)
    if (box && box->GetWin() && box->GetWin()->shown()) open.push_back(std::move(box));
  gPictureWindows = std::move(open);
}

void OpenPictureWindow(const cv::Mat& picture, const char* title) {
  ForgetClosedPictureWindows();
  auto box = std::make_unique<VelApp::ImageBox>(100, 100, picture.cols, picture.rows, title);
  box->SetImage(picture);
  box->SetWinResizable();
  box->Show(true);
  gPictureWindows.push_back(std::move(box));
}

// The first pattern as 8-bit grey, or empty after the message.
cv::Mat FirstPatternPicture() {
  // An empty result is taken as not generated and told to the user; callers then open nothing.
  const cv::Mat picture = FringePatternTo8Bit(gFringePatterns[0]);
  if (picture.empty()) ShowMessageBox(kNotGeneratedText, "Information", MessageIcon::Information);
  return picture;
}

}  // namespace

Fl_Double_Window* FringePatternDialogWindow() { return gDialog; }

// Counted after closed windows are freed, so only windows still shown count.
int OpenFringePictureWindows() {
  ForgetClosedPictureWindows();
  return static_cast<int>(gPictureWindows.size());
}

void ShowFringePatternDialog(Fl_Widget*, void*) {
  // A second click while the dialog is open does nothing.
  if (gDialog) return;
  const int x = gMainWindow ? gMainWindow->x() + 10 : 10, y = gMainWindow ? gMainWindow->y() + 60 : 60;
  // Ten pixels wider than the classic layout: "Intensity Modulation:  " needs them in the
  // toolkit's sans font.
  gDialog = new Fl_Double_Window(x, y, 355 + kLabelRoom, 150, "Sinusoidal Fringe Pattern Generation");
  gDialog->color(fl_rgb_color(240, 240, 240));
  auto* frame = new Fl_Box(FL_THIN_DOWN_FRAME, 5, 5, 345 + kLabelRoom, 140, nullptr);
  frame->color(fl_rgb_color(240, 240, 240));
  for (int k = 0; k < 5; ++k) {
    const SpinnerRow& row = kSpinners[k];
    auto* spinner = new Fl_Spinner(125 + kLabelRoom, 15 + 25 * k, 70, 20, row.label);
    spinner->type(row.integer ? FL_INT_INPUT : FL_FLOAT_INPUT);
    spinner->range(row.minimum, row.maximum);
    spinner->step(row.step);
    spinner->format(row.integer ? "%.0f" : "%.1f");
    spinner->value(row.value);
    spinner->labelsize(11);
    spinner->textsize(11);
    spinner->tooltip(row.tooltip);
    gSpinners[k] = spinner;
  }
  auto* choice = new Fl_Choice(210 + kLabelRoom, 15, 120, 20);
  choice->labelsize(11);
  choice->textsize(11);
  choice->tooltip(kTypeTooltip);
  for (int t = 0; t < 8; ++t)
    choice->add(kFringePatternTypeLabels[t], 0, SelectFringePatternType, reinterpret_cast<void*>(static_cast<long>(t + 1)),
                FL_MENU_RADIO);
  choice->value(1);  // "Vertical 4-Step", the type FringePatternType starts with
  // setonly puts the radio mark on the item the choice shows; menu() gives const items, hence the
  // cast.
  const_cast<Fl_Menu_Item*>(choice->menu())[1].setonly();
  for (const ButtonRow& row : kButtons) {
    auto* button = new Fl_Button(210 + kLabelRoom, row.y, 120, 20, row.label);
    button->labelsize(11);
    button->callback(row.callback);
    if (row.tooltip) button->tooltip(row.tooltip);
    if (row.callback == ShowFringePatternPlot) button->color(fl_rgb_color(235, 235, 235));
  }
  gDialog->end();
  // The window's close box calls this too, so closing deletes the dialog rather than only hiding
  // it.
  gDialog->callback(CloseFringePatternDialog);
  gDialog->set_non_modal();
  gDialog->show();
}

void CloseFringePatternDialog(Fl_Widget*, void*) {
  if (!gDialog) return;
  gDialog->hide();
  // delete_widget defers the deletion until control is back in the event loop, so this may run
  // from the dialog's own callback; the spinners go with it, hence their pointers are cleared.
  Fl::delete_widget(gDialog);
  gDialog = nullptr;
  for (Fl_Spinner*& spinner : gSpinners) spinner = nullptr;
}

void OnGenerateFringePatterns(Fl_Widget*, void*) {
  // Argument order: pitch, average, modulation, width, height.
  GenerateFringePatterns(SpinnerInt(0), SpinnerValue(3), SpinnerValue(4), SpinnerInt(1), SpinnerInt(2));
}

void SelectFringePatternType(Fl_Widget* widget, void*) {
  auto* choice = dynamic_cast<Fl_Choice*>(widget);
  const Fl_Menu_Item* item = choice ? choice->mvalue() : nullptr;
  // A label FringePatternTypeForLabel does not know gives 0 and leaves the current type.
  const int type = item ? FringePatternTypeForLabel(item->label()) : 0;
  if (type) FringePatternType = type;
}

void ShowFringePattern(Fl_Widget*, void*) {
  const cv::Mat picture = FirstPatternPicture();
  if (!picture.empty()) OpenPictureWindow(picture, "Sinusoidal Fringe Pattern");
}

void ShowFringePatternPlot(Fl_Widget*, void*) {
  const cv::Mat picture = FirstPatternPicture();
  if (picture.empty()) return;
  int wx = 0, wy = 0, ww = 0, wh = 0;
  Fl::screen_work_area(wx, wy, ww, wh);
  // The plot is as wide as the screen's work area less 200 pixels and as tall as the pattern.
  const cv::Mat plot = VelApp::ZelImgUtilities::GetPlottedImageFromInputImage(
      picture, false, false, false, true, false, true, false, 150, 150, 150, "RGB", "Sin Curve", ww - 200,
      picture.rows, 30, -1);
  if (plot.empty()) return;
  OpenPictureWindow(plot, "Sinusoidal Fringe Pattern Plot");
}

void SaveFringePatternsToDisk(Fl_Widget*, void*) {
  // Saving requires the first three patterns to be generated.
  for (int k = 0; k < 3; ++k)
    if (gFringePatterns[k].empty()) {
      ShowMessageBox(kNotGeneratedText, "Error", MessageIcon::Error);
      return;
    }
  SetupFileDialog();
  std::string filter;
  // Each format adds description\0pattern\0, the pairs the file dialog's filter reads.
  for (const FringeSaveFormat& format : kFringeSaveFormats) {
    filter += format.description;
    filter += '\0';
    filter += format.pattern;
    filter += '\0';
  }
  gOpenFileName.filter = filter;
  gOpenFileName.title = "Save Patterns";
  gOpenFileName.flags = 0;
  if (!ShowSaveFileDialog()) return;
  // filterIndex counts from 1; outside 1..11 the first format is used. Filter 3 picks
  // kFringeSaveFormats[2].
  const int index = gOpenFileName.filterIndex >= 1 && gOpenFileName.filterIndex <= 11 ? gOpenFileName.filterIndex - 1 : 0;
  // "*.bmp" -> ".bmp"; the typed name is kept as it is.
  const std::string extension = std::string(kFringeSaveFormats[index].pattern).substr(1);
  SaveFringePatterns(gOpenFileName.file, extension);
}
