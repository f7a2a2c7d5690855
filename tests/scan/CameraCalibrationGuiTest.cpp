// The "Camera Calibration" window over a synthetic series: the spinners, a whole run
// through "Select Images" with the viewers on screen, and key waits that leave the
// event loop running (the keys come from a script).
#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Spinner.H>

#include <chrono>
#include <filesystem>
#include <string>

#include <opencv2/highgui.hpp>

#include "platform/ShellHelpers.h"
#include "platform/FileDialog.h"
#include "platform/ForeignWindows.h"
#include "scan/CameraCalibration.h"
#include "scan/CameraCalibrationDialog.h"
#include "tests/scan/SyntheticChessboard.h"
#include "tests/support/TestPaths.h"
#include "tests/support/UiRecorder.h"

namespace fs = std::filesystem;

namespace {

// Runs the FLTK event loop in 20 ms waits until the predicate holds. It returns false only if 60
// seconds pass first, so each check after it sees the state the loop produced.
template <class Done>
bool PumpUntil(Done done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);  // a ceiling for loaded machines, not a wait
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    Fl::wait(0.02);
  }
  return true;
}

std::string gDialogAnswer;
// Stands in for the file dialog: an empty gDialogAnswer acts as a cancel, and any other value
// comes back as the single chosen path. It also checks that the offered filter lists png.
FileDialogResult AnswerDialog(const FileDialogRequest& request) {
  FileDialogResult result;
  result.chosen = !gDialogAnswer.empty();
  if (result.chosen) result.paths.push_back(gDialogAnswer);
  result.filterIndex = 2;  // "png (*.png)"
  EXPECT_NE(request.fltkFilter.find("png"), std::string::npos);
  return result;
}

int gNextKey = kNoKey;
// Hands out the pending key once and then reports no key, so each assignment to gNextKey delivers
// exactly one key press to the run.
int ScriptedKey() {
  const int key = gNextKey;
  gNextKey = kNoKey;
  return key;
}

// Viewer windows are found by their full title: the viewer name followed by the program suffix.
std::string ViewerTitle(const char* name) { return std::string(name) + " - ORVScanner Image Viewer"; }
bool ViewerShown(const char* name) { return FindWindowByTitle(ViewerTitle(name)) != 0; }

// Looks only at direct children of the dialog and matches the label exactly, trailing colon and
// space included. Returns null when nothing matches.
Fl_Spinner* Spinner(Fl_Double_Window* dialog, const char* label) {
  for (int i = 0; i < dialog->children(); ++i) {
    auto* spinner = dynamic_cast<Fl_Spinner*>(dialog->child(i));
    if (spinner && spinner->label() && std::string(spinner->label()) == label) return spinner;
  }
  return nullptr;
}

Fl_Button* SelectButton(Fl_Double_Window* dialog) {
  for (int i = 0; i < dialog->children(); ++i) {
    auto* button = dynamic_cast<Fl_Button*>(dialog->child(i));
    if (button && button->label() && std::string(button->label()) == "Select Images") return button;
  }
  return nullptr;
}

class CalibrationDialog : public testing::Test {
 protected:
  void SetUp() override {
    // Routes file dialogs and key waits to the scripted answers, and removes the output folder so
    // the file checks pass only if this run wrote the files.
    gFileDialogOverride = AnswerDialog;
    gCalibrationKeySource = ScriptedKey;
    gNextKey = kNoKey;
    output_ = CalibrationOutputFolder(gDataFolder);
    fs::remove_all(output_);
  }
  void TearDown() override {
    CloseCameraCalibrationDialog();
    gFileDialogOverride = nullptr;
    // Fl::check lets the loop process the closing before the next test starts.
    Fl::check();
  }
  std::string output_;
};

}  // namespace

TEST_F(CalibrationDialog, SpinnersAndTheirLimits) {
  ShowCameraCalibrationDialog();
  Fl_Double_Window* dialog = CameraCalibrationDialogWindow();
  ASSERT_NE(dialog, nullptr);
  EXPECT_STREQ(dialog->label(), "Camera Calibration");
  EXPECT_EQ(dialog->w(), 220);
  EXPECT_EQ(dialog->h(), 225);
  struct Row {
    const char* label;
    double value, minimum, maximum;
  };
  // The default value, minimum and maximum for each spinner.
  const Row rows[] = {
      {"Image Width: ", 640, 0, 100000},      {"Image Height: ", 480, 0, 100000},
      {"Squares in Horizontal: ", 16, 0, 100000}, {"Squares in Vertical: ", 13, 12, 100000},
      {"Size of One Square: ", 14, 0, 100000}, {"Total Images: ", 15, 1, 500},
      {"Image for Extrinsics: ", 3, 1, 1000},
  };
  for (const Row& row : rows) {
    Fl_Spinner* spinner = Spinner(dialog, row.label);
    ASSERT_NE(spinner, nullptr) << row.label;
    EXPECT_EQ(spinner->value(), row.value) << row.label;
    EXPECT_EQ(spinner->minimum(), row.minimum) << row.label;
    EXPECT_EQ(spinner->maximum(), row.maximum) << row.label;
  }
  Fl_Button* select = SelectButton(dialog);
  ASSERT_NE(select, nullptr);
  // The Select Images tooltip names the output folder.
  EXPECT_NE(std::string(select->tooltip()).find(output_), std::string::npos);
  // A second open keeps the one window.
  ShowCameraCalibrationDialog();
  EXPECT_EQ(CameraCalibrationDialogWindow(), dialog);

  // Too few squares: the message before any file dialog, and no run.
  Spinner(dialog, "Squares in Horizontal: ")->value(3);
  // A path is ready, so a file dialog would answer if one were reached; the run still not starting
  // shows that the square-count check stops it first.
  gDialogAnswer = "/nowhere/img0.png";
  select->do_callback();
  EXPECT_TRUE(Ui().HasMessage("Error", "3 x 3 inner corners"));
  EXPECT_FALSE(CalibrationRunActive());
}

TEST_F(CalibrationDialog, ARunShowsItsViewersAndWaitsForKeysWithoutBlocking) {
  const std::string folder = TestTempFile("gui-series");
  fs::create_directories(folder);
  // The helper returns the path the dialog hands back, and Total Images is set to match the five
  // images written.
  gDialogAnswer = WriteCalibrationSeries(folder, 5);
  ShowCameraCalibrationDialog();
  Fl_Double_Window* dialog = CameraCalibrationDialogWindow();
  ASSERT_NE(dialog, nullptr);
  Spinner(dialog, "Total Images: ")->value(5);
  Fl_Button* select = SelectButton(dialog);
  select->do_callback();
  // The run starts inside the callback, and Select Images stays disabled while it lasts.
  ASSERT_TRUE(CalibrationRunActive());
  EXPECT_FALSE(select->active());

  // The walk runs from the event loop; the extrinsics' viewers then wait for a key.
  ASSERT_TRUE(PumpUntil([] { return ViewerShown(kExtrinsicsViewerName) && ViewerShown(kUndistortedViewerName); }));
  EXPECT_TRUE(ViewerShown(kCornersViewerName));
  EXPECT_TRUE(fs::exists(output_ + kIntrinsicFileName));
  EXPECT_TRUE(fs::exists(output_ + kExtrinsicFileName));
  // Waiting, the loop still serves the program: a timeout of ours fires.
  static bool ticked = false;
  Fl::add_timeout(0.05, [](void*) { ticked = true; });
  ASSERT_TRUE(PumpUntil([] { return ticked; }));
  EXPECT_TRUE(CalibrationRunActive());
  EXPECT_TRUE(ViewerShown(kExtrinsicsViewerName));

  // A space ends the extrinsics viewer's wait. The undistorted viewer waits next, and Done appears
  // only once both are gone.
  gNextKey = ' ';
  ASSERT_TRUE(PumpUntil([] { return !ViewerShown(kExtrinsicsViewerName); }));
  EXPECT_TRUE(ViewerShown(kUndistortedViewerName));
  EXPECT_FALSE(Ui().HasMessage("Done"));
  gNextKey = ' ';
  ASSERT_TRUE(PumpUntil([] { return !ViewerShown(kUndistortedViewerName); }));
  EXPECT_TRUE(Ui().HasMessage("Done", "Output files of Intrinsics and Extrinsics have been saved at " + output_));
  // The run stays active while the corners viewer is still open.
  EXPECT_TRUE(CalibrationRunActive());
  // Closing the last viewer by hand ends its wait as a key would.
  cv::destroyWindow(ViewerTitle(kCornersViewerName));
  ASSERT_TRUE(PumpUntil([] { return !CalibrationRunActive(); }));
  // Select Images is enabled again once the run ends.
  EXPECT_TRUE(select->active());
}
