// The live scanning windows in the real main window: the camera panel and the scanning
// module window with their controls and start states, the pattern imports, the live
// road end to end with an AVI of synthetic fringe frames played as the camera, and every
// way to start a scan from a freshly opened window with the unwrapping left as it starts.
#include <gtest/gtest.h>

#include <GL/glew.h>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Light_Button.H>
#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Multiline_Output.H>
#include <FL/Fl_Round_Button.H>
#include <FL/Fl_Shared_Image.H>
#include <FL/Fl_Spinner.H>
#include <FL/Fl_Value_Slider.H>
#include <FL/glut.H>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include "app/Application.h"
#include "app/lifecycle/Lifecycle.h"
#include "app/MainMenu.h"
#include "app/MainWindow.h"
#include "app/SingleInstance.h"
#include "app/model/Model.h"
#include "app/seam/ViewHooks.h"
#include "platform/FileDialog.h"
#include "scan/CameraCapture.h"
#include "scan/CameraCommands.h"
#include "scan/CameraModulePanel.h"
#include "scan/LiveScanning.h"
#include "scan/OfflineScan.h"
#include "scan/PhaseMaps.h"
#include "scan/PhaseViewerWindow.h"
#include "scan/PatternSwitching.h"
#include "scan/PatternWindow.h"
#include "scan/ScanModule.h"
#include "app/widgets/SliderWidgets.h"
#include "imaging/PictureDamage.h"
#include "imaging/PictureFiles.h"
#include "imaging/PictureKinds.h"
#include "imaging/UnreadPictures.h"
#include "scan/FringePatterns.h"
#include "scan/PhaseMaps.h"
#include "scan/ScanningModuleWindow.h"
#include "scan/VirtualScanner.h"
#include "scan/VirtualScannerWindow.h"
#include "tests/scan/CameraPanelKept.h"
#include "tests/scan/ScanStateKept.h"
#include "tests/scan/SyntheticScan.h"
#include "tests/shell/ShellGuiFixture.h"
#include "tests/support/FileContents.h"
#include "tests/support/JpegFixtures.h"
#include "tests/support/TestPaths.h"
#include "tests/support/UiRecorder.h"
#include "tests/support/ViewPixels.h"
#include "app/model/RenderFlags.h"
#include "view/ViewCallbacks.h"
#include "view/ViewFrame.h"

namespace {

class LiveScanGui : public testing::Test {
 protected:
  void SetUp() override {
    EnsureMainWindowAndView(true);
    gFileDialogOverride = AnswerDialog;
    gDialogAnswer.clear();
    gDialogFilter = 0;
    gPatternDelay = 20;
  }
  void TearDown() override {
    StopCamera(nullptr, nullptr);
    DestroyPatterns();
    Fl::check();
    if (gScanModuleWindow) CloseScanningModule();
    if (gVirtualScannerWindow) CloseVirtualScanner();
    HideCameraModule();
    gFileDialogOverride = nullptr;
    MakeViewContextCurrent();
    gScanState = ScanState();
    ResetSystem(true);
    ReleaseScanPhaseMaps();
    gCaptureState.roiWidth = 400;
    gCaptureState.roiHeight = 400;
  }
  MainWindowKept window_{EnsureMainWindow};
  CameraPanelKept panel_{[] { EnsureMainWindowAndView(true); }};
  ScanStateKept scan_;
};

// Four vertical 4-step patterns of w x h as numbered PNG files; returns the third's path.
std::string WritePatternSet(const std::string& stem, int w, int h) {
  std::vector<cv::Mat> patterns;
  for (int k = 0; k < 4; ++k) {
    cv::Mat pattern(h, w, CV_8UC1);
    for (int c = 0; c < w; ++c)
      pattern.col(c).setTo(127.5 + 127.5 * std::cos(2.0 * CV_PI * c / 16.0 + k * CV_PI / 2.0));
    patterns.push_back(pattern);
  }
  EXPECT_NE(WriteOfflineSet(TestTempFile(stem + "_"), patterns), "") << stem;
  return TestTempFile(stem + "_1000002.png");
}

// A 4-step set as "Generate Sinusoidal Patterns" saves it (8-bit grey), with its extension;
// returns the first file.
std::string WriteGeneratedPatterns(const std::string& stem, int w, int h, const std::string& extension) {
  FringePatternType = 2;  // "Vertical 4-Step"
  GenerateFringePatterns(16, 127.5, 127.5, w, h);
  const std::string base = TestTempFile(stem);
  // A set already there (a repeated run) would be kept after a question.
  for (int k = 0; k < 4; ++k) std::filesystem::remove(FringePatternFileName(base, k, extension));
  EXPECT_TRUE(SaveFringePatterns(base, extension)) << stem;
  return FringePatternFileName(base, 0, extension);
}

// An image's pixels as red, green, blue and alpha, whatever its depth (grey, grey and alpha,
// colour, colour and alpha): what the pattern window draws.
std::vector<unsigned char> DrawnRgba(const Fl_Image* image) {
  std::vector<unsigned char> rgba;
  if (!image || image->count() < 1 || !image->data()[0]) return rgba;
  const int d = image->d(), ld = image->ld() ? image->ld() : image->w() * d;
  const auto* data = reinterpret_cast<const unsigned char*>(image->data()[0]);
  for (int y = 0; y < image->h(); ++y)
    for (int x = 0; x < image->w(); ++x) {
      const unsigned char* p = data + static_cast<size_t>(y) * ld + static_cast<size_t>(x) * d;
      const bool colour = d >= 3;
      rgba.insert(rgba.end(), {p[0], colour ? p[1] : p[0], colour ? p[2] : p[0],
                               d == 2 ? p[1] : d == 4 ? p[3] : static_cast<unsigned char>(255)});
    }
  return rgba;
}

bool Active(Fl_Widget* w) { return w && w->active(); }

// The fringe frames of a 4-step scan as an AVI that the capture plays as the camera with
// delay D: frame k is taken at count (k + 2) D and the count restarts after (N + 1) D.
// Empty when it cannot be written.
std::string WriteFringeVideo(const SyntheticScan& scan, int delay, const std::string& name) {
  const int steps = 4, period = (steps + 1) * delay;
  const std::string video = TestTempFile(name);
  cv::VideoWriter writer(video, cv::CAP_OPENCV_MJPEG, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 200.0,
                         scan.frames[0].size(), true);
  if (!writer.isOpened()) return "";
  for (int i = 0; i < 400; ++i) {
    const int count = i <= period ? i : (i - period - 1) % period + 1;
    const int k = std::min(std::max(count / delay - 2, 0), steps - 1);
    cv::Mat colour;
    cv::cvtColor(scan.frames[k], colour, cv::COLOR_GRAY2BGR);
    writer.write(colour);
  }
  return video;
}

}  // namespace

TEST_F(LiveScanGui, CameraPanelBuildsWithItsControlsAndDocks) {
  CameraPanelWidgets& p = gCameraPanel;
  ASSERT_NE(p.startCam, nullptr);
  EXPECT_EQ(FindWidget<Fl_Spinner>(gLiveCameraWindow, "Cam Argument"), p.camArgument);
  EXPECT_STREQ(p.resolution->text(), "Auto           ");
  EXPECT_STREQ(p.roi->text(), "400x400");
  EXPECT_STREQ(p.filters->text(), "NONE");
  EXPECT_STREQ(p.flip->text(), "None");
  EXPECT_STREQ(p.colorMode->text(), "RGB");
  EXPECT_STREQ(p.phaseStepChoice->text(), "Phase-shifting Methods");
  EXPECT_EQ(gCaptureState.roiWidth, 400);
  EXPECT_EQ(p.delay->value(), 20);
  EXPECT_EQ(p.filterStrength->value(), 3);
  EXPECT_EQ(p.fps->value(), 25);
  EXPECT_TRUE(p.inV->value());
  EXPECT_TRUE(p.fpsShown->value());
  EXPECT_FALSE(p.outV->value());
  for (Fl_Widget* w : {static_cast<Fl_Widget*>(p.recordOn), static_cast<Fl_Widget*>(p.fps),
                       static_cast<Fl_Widget*>(p.phaseStepChoice), static_cast<Fl_Widget*>(p.delay),
                       static_cast<Fl_Widget*>(p.savePhaseImages), static_cast<Fl_Widget*>(p.destroyPatterns)})
    EXPECT_FALSE(w->active()) << w->label();
  EXPECT_EQ(std::string(p.saveImage->tooltip()).find("C:\\"), std::string::npos);

  // "Record Video" enables "ON" and "FPS"; "Enable RT Scanning" the pattern controls.
  p.recordVideo->value(1);
  p.recordVideo->do_callback();
  EXPECT_TRUE(Active(p.recordOn) && Active(p.fps));
  EXPECT_TRUE(gCaptureState.panel.recordVideo);
  p.recordVideo->value(0);
  p.recordVideo->do_callback();
  EXPECT_FALSE(Active(p.recordOn));
  p.enableSwitching->value(1);
  p.enableSwitching->do_callback();
  EXPECT_TRUE(Active(p.phaseStepChoice) && Active(p.delay) && Active(p.savePhaseImages) && Active(p.destroyPatterns));
  p.delay->value(7);
  p.delay->do_callback();
  EXPECT_EQ(gPatternDelay, 7);
  p.enableSwitching->value(0);
  p.enableSwitching->do_callback();
  EXPECT_FALSE(Active(p.delay));

  // A resolution item stores its two numbers.
  gCameraResolutionItems[4].do_callback(p.resolution);
  EXPECT_EQ(gCaptureState.requestedWidth, 640);
  EXPECT_EQ(gCaptureState.requestedHeight, 480);
  gCameraResolutionItems[0].do_callback(p.resolution);
  EXPECT_EQ(gCaptureState.requestedWidth, 0);

  const int W = gMainWindow->w();
  ShowCameraModule();
  Fl::check();
  EXPECT_TRUE(gLiveCameraWindow->visible());
  EXPECT_EQ(gLiveCameraWindow->x(), W - 235);
  EXPECT_EQ(gViewWidth, W - 235);
  HideCameraModule();
  Fl::check();
  EXPECT_FALSE(gLiveCameraWindow->visible());
  EXPECT_EQ(gViewWidth, W);

  // 3D Scanning > "Camera Module" docks and undocks it by its check mark, through the menu bar.
  Fl_Menu_Item* item = FindMenuItem(gMainMenuItems, "3D Scanning/Camera Module");
  ASSERT_NE(item, nullptr);
  for (bool dock : {true, false}) {
    dock ? item->set() : item->clear();  // what the toolkit does before the callback
    gMainMenuBar->value(item);
    gMainMenuBar->do_callback();
    Fl::check();
    EXPECT_EQ(gLiveCameraWindow->visible() != 0, dock);
    EXPECT_EQ(gViewWidth, dock ? W - 235 : W);
    EXPECT_EQ(item->value() != 0, dock);
  }
}

// File > "New Project" closes the scanner's windows the way their close boxes do before it
// resets, and the reset leaves the scanners' flags at their starts.
TEST_F(LiveScanGui, NewProjectClosesTheScannersWindowsFirst) {
  ShowScanningModule();
  ASSERT_NE(gScanModuleWindow, nullptr);
  gScanModule.setupChoice->value(4);  // "   4 - Aligned Camera (Collimating)"
  gScanModule.setupChoice->do_callback();
  ASSERT_EQ(gScanState.collimatingSetup, 1);
  ShowVirtualScanner();
  ASSERT_NE(gVirtualScannerWindow, nullptr);
  Fl_Choice* views = gVirtualScannerWidgets.cameraChoice;
  views->value(views->find_index("Camera - 3"));
  views->do_callback();
  ASSERT_EQ(gVirtualScanner.cameraView, 3);
  ShowCameraModule();
  Fl::check();
  ASSERT_TRUE(gLiveCameraWindow->visible());
  gSurfaceScanning = 1;
  SetWindowTitle(" - scan.ply");

  NewProject();
  Fl::check();
  EXPECT_EQ(gScanModuleWindow, nullptr);
  EXPECT_EQ(gVirtualScannerWindow, nullptr);
  for (Fl_Window* w = Fl::first_window(); w; w = Fl::next_window(w))
    if (w->label() && w->visible())
      EXPECT_TRUE(std::strcmp(w->label(), "Structured Light 3D Scanning Module") != 0 &&
                  std::strcmp(w->label(), "Real-time Virtual 3D Scanner") != 0)
          << w->label() << " is still open";
  EXPECT_EQ(gCameraModuleDocked, 0);
  EXPECT_FALSE(gLiveCameraWindow->visible());
  EXPECT_EQ(gViewWidth, gMainWindow->w());
  EXPECT_FALSE(FindMenuItem(gMainMenuItems, "3D Scanning/Camera Module")->value());
  EXPECT_EQ(gSetupType.setup2, 1);
  EXPECT_EQ(gSetupType.setup4, 0);
  EXPECT_EQ(gScanState.collimatingSetup, 0);
  EXPECT_EQ(gVirtualScanner.cameraView, 1);
  EXPECT_EQ(gSurfaceScanning, 0);
  EXPECT_STREQ(gMainWindow->label(), "ORVANE SCANNER PRO (v2.1) ");
}

TEST_F(LiveScanGui, ScanningWindowBuildsWithItsStartStatesAndActivation) {
  ShowScanningModule();
  ASSERT_NE(gScanModuleWindow, nullptr);
  Fl_Double_Window* window = gScanModuleWindow;
  EXPECT_STREQ(window->label(), "Structured Light 3D Scanning Module");
  EXPECT_EQ(window->w(), 530);
  EXPECT_EQ(window->h(), 440);
  ShowScanningModule();  // one window at most
  EXPECT_EQ(gScanModuleWindow, window);
  ScanModuleWidgets& m = gScanModule;
  EXPECT_EQ(m.render->value(), 3);
  EXPECT_TRUE(m.barycenter->value());
  EXPECT_FALSE(m.stopStart->value());
  EXPECT_FALSE(m.meshFilter->value());
  EXPECT_NEAR(m.range->value(), 0.02, 1e-9);
  EXPECT_NEAR(m.residue->value(), 0.1, 1e-9);
  EXPECT_EQ(m.setup[0]->value(), 32);
  EXPECT_STREQ(m.setupChoice->text(), "Phase-to-Coordinates Conv. Algorithms");
  EXPECT_STREQ(m.scanned->label(), "Scanned");
  for (Fl_Round_Button* b : m.unwrapButtons) EXPECT_FALSE(b->value());
  EXPECT_TRUE(Active(m.enableRts));
  for (Fl_Widget* w : {static_cast<Fl_Widget*>(m.withoutReference), static_cast<Fl_Widget*>(m.withReference),
                       static_cast<Fl_Widget*>(m.liveScan), static_cast<Fl_Widget*>(m.genPatterns),
                       static_cast<Fl_Widget*>(m.referenceMethod), m.multiPatch[0]})
    EXPECT_FALSE(Active(w));
  const ScanSetup read = ReadScanSetupFromWindow();
  EXPECT_EQ(read.renderStep, 3);
  EXPECT_NEAR(read.skew, 14.67f, 1e-4f);
  EXPECT_NEAR(read.scale, 30.48f, 1e-4f);

  // "Enable RTS" → the real-time buttons; the offline columns inactive.
  m.enableRts->value(1);
  m.enableRts->do_callback();
  EXPECT_STREQ(m.enableRts->label(), "Disable RTS");
  EXPECT_TRUE(Active(m.withoutReference) && Active(m.withReference) && Active(m.liveScan));
  EXPECT_FALSE(Active(m.startWithoutReference));
  EXPECT_FALSE(Active(m.setup[0]));
  m.withoutReference->value(1);
  m.withoutReference->do_callback();
  EXPECT_FALSE(Active(m.withReference));
  EXPECT_TRUE(Active(m.startWithoutReference) && m.skew->active() && Active(m.unwrapButtons[0]));
  EXPECT_FALSE(Active(m.offlineSteps[0]));
  // "Live Scan" docks the camera panel.
  m.liveScan->value(1);
  m.liveScan->do_callback();
  EXPECT_EQ(gCameraModuleDocked, 1);
  ResetRealTimeControls();
  EXPECT_STREQ(m.enableRts->label(), "Enable RTS");
  EXPECT_FALSE(Active(m.withoutReference));

  // Choices: a round button, then a setup; "Stop/Start" freezes the conversion.
  m.unwrapButtons[3]->setonly();
  m.unwrapButtons[3]->do_callback();
  EXPECT_EQ(gUnwrapAlgorithm.linear, 1);
  m.setupChoice->value(4);
  m.setupChoice->do_callback();
  EXPECT_EQ(gSetupType.setup4, 1);
  EXPECT_EQ(gScanState.collimatingSetup, 1);
  m.stopStart->value(1);
  m.stopStart->do_callback();
  EXPECT_EQ(gScanState.renderingOn, 0);
  m.meshFilter->value(1);
  m.meshFilter->do_callback();
  EXPECT_EQ(gScanState.meshFilter, 1);
  // Without phase maps, "Start Point Cloud Rendering" does nothing.
  m.startWithoutReference->do_callback();
  EXPECT_EQ(gPointCloudRendering, 0);

  // Closing: setup 2 again and the mesh filter off; the unwrapping choice stays.
  CloseScanningModule();
  EXPECT_EQ(gScanModuleWindow, nullptr);
  EXPECT_EQ(gSetupType.setup2, 1);
  EXPECT_EQ(gSetupType.setup4, 0);
  EXPECT_EQ(gScanState.meshFilter, 0);
  EXPECT_EQ(gUnwrapAlgorithm.linear, 1);
  ShowScanningModule();
  for (Fl_Round_Button* b : gScanModule.unwrapButtons) EXPECT_FALSE(b->value());
  EXPECT_STREQ(gScanModule.setupChoice->text(), "Phase-to-Coordinates Conv. Algorithms");
  gUnwrapAlgorithm = UnwrapAlgorithm();
}

TEST_F(LiveScanGui, PatternImportLoadsTheWholeSetOrWarns) {
  const std::string third = WritePatternSet("imp", 120, 90);
  const std::string missing = third;
  std::filesystem::rename(third, third + ".away");
  gDialogAnswer = TestTempFile("imp_1000000.png");
  gDialogFilter = 1;  // PNG
  ImportPatterns4(nullptr, nullptr);
  EXPECT_TRUE(Ui().HasMessage("Warning", "One of the four patterns is missing!"));
  EXPECT_EQ(gPatternWindow, nullptr);
  EXPECT_EQ(LoadedPhaseSteps(), 0);

  std::filesystem::rename(third + ".away", third);
  gDialogAnswer = third;  // any file of the set
  ImportPatterns4(nullptr, nullptr);
  ASSERT_NE(gPatternWindow, nullptr);
  EXPECT_STREQ(gPatternWindow->label(), "Switching PS Patterns - ORVScanner Image Viewer");
  EXPECT_EQ(gPatternWindow->w(), 130);
  EXPECT_EQ(gPatternWindow->h(), 100);
  EXPECT_EQ(gPatternBox->image(), gProjectedPatterns[0]);
  EXPECT_EQ(LoadedPhaseSteps(), 4);
  EXPECT_TRUE(gCaptureState.patternSwitching);
  EXPECT_EQ(gScanState.patternSwitching, 1);
  // A second import is refused while the window is open.
  Ui().Clear();
  ImportPatterns4(nullptr, nullptr);
  EXPECT_TRUE(Ui().HasMessage("Information", "Patterns are already in running mode."));
  // Closing the window is "Destroy Patterns".
  gPatternWindow->do_callback();
  EXPECT_EQ(gPatternWindow, nullptr);
  EXPECT_EQ(LoadedPhaseSteps(), 0);
  EXPECT_FALSE(gCaptureState.patternSwitching);
  EXPECT_EQ(gProjectedPatterns[0], nullptr);
}

// The patterns were read by FLTK's own readers; they are read by the picture reader now, and a
// whole file gives the pattern window the pixels FLTK gave it: the set "Generate Sinusoidal
// Patterns" writes (grey BMP of an odd width, whose rows are padded), and BMP and PNG sets of
// the kinds other programs write.
TEST_F(LiveScanGui, AWholePatternSetIsShownWithThePixelsFltkReadFromIt) {
  fl_register_images();
  auto colour = [](int k, int w, int h) {
    cv::Mat picture(h, w, CV_8UC4);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        picture.at<cv::Vec4b>(y, x) = cv::Vec4b((x * 7 + k * 40) & 255, (y * 5) & 255, (x + y) & 255, (x * 11 + y) & 255);
    return picture;
  };
  auto write = [](const std::string& stem, const std::string& extension, const std::vector<cv::Mat>& pictures) {
    for (size_t k = 0; k < pictures.size(); ++k)
      EXPECT_TRUE(cv::imwrite(TestTempFile(stem + "_100000" + std::to_string(k) + extension), pictures[k]));
    return TestTempFile(stem + "_1000000" + extension);
  };
  std::vector<cv::Mat> colours, alphas, deep, grey;
  for (int k = 0; k < 4; ++k) {
    alphas.push_back(colour(k, 117, 45));
    colours.emplace_back();
    cv::cvtColor(alphas.back(), colours.back(), cv::COLOR_BGRA2BGR);
    cv::Mat sixteen;
    colours.back().convertTo(sixteen, CV_16U, 257.0, k * 37.0);  // low bytes that are not the high ones
    deep.push_back(sixteen);
    cv::Mat g;
    cv::cvtColor(colours.back(), g, cv::COLOR_BGR2GRAY);
    grey.push_back(g);
  }
  const struct {
    const char* set;
    std::string first;
    bool png;
  } sets[] = {
      {"generated, BMP", WriteGeneratedPatterns("generated", 117, 45, ".bmp"), false},
      {"generated, PNG", WriteGeneratedPatterns("generatedpng", 64, 30, ".png"), true},
      {"colour BMP", write("colourbmp", ".bmp", colours), false},
      {"grey BMP", write("greybmp", ".bmp", grey), false},
      {"colour PNG", write("colourpng", ".png", colours), true},
      {"PNG with alpha", write("alphapng", ".png", alphas), true},
      {"16-bit PNG", write("deeppng", ".png", deep), true},
  };
  for (const auto& set : sets) {
    SCOPED_TRACE(set.set);
    Ui().Clear();
    ASSERT_TRUE(ImportPatternSet(4, set.first.c_str(), set.png));
    EXPECT_TRUE(Ui().messages.empty());
    for (int k = 0; k < 4; ++k) {
      const std::string name = PatternSetFileNames(set.first, 4, set.png)[k];
      Fl_Shared_Image* fltk = Fl_Shared_Image::get(name.c_str());
      ASSERT_NE(fltk, nullptr);
      ASSERT_NE(gProjectedPatterns[k], nullptr);
      EXPECT_EQ(gProjectedPatterns[k]->w(), fltk->w());
      EXPECT_EQ(gProjectedPatterns[k]->h(), fltk->h());
      const std::vector<unsigned char> drawn = DrawnRgba(gProjectedPatterns[k]);
      EXPECT_FALSE(drawn.empty());
      EXPECT_TRUE(drawn == DrawnRgba(fltk)) << "pattern " << k;
      fltk->release();
    }
    EXPECT_EQ(gPatternBox->image(), gProjectedPatterns[0]);
    DestroyPatterns();
  }
}

// A pattern file that is there but gives no picture (a BMP or PNG cut short, text under a picture's
// name, a file marked as DICOM, which ended the program) or one that the reader refuses (a JPEG with
// a lost sector) was projected with other pixels and no word, or told "missing" with a naming rule
// the file already kept. Each is refused naming the file and saying why; "missing" is kept for a
// file that is not there, its naming rule in the set's own extension. No window opens and no pattern is loaded.
TEST_F(LiveScanGui, APatternThatIsThereButUnreadableIsNamedAndAMissingOneToldMissing) {
  const std::string bmp = WriteGeneratedPatterns("cutbmp", 160, 120, ".bmp");
  const std::string bmpCut = FringePatternFileName(TestTempFile("cutbmp"), 2, ".bmp");
  const std::string bmpBytes = ReadWholeFile(bmpCut);
  ASSERT_TRUE(WriteWholeFile(bmpCut, bmpBytes.substr(0, bmpBytes.size() / 16)));
  const std::string png = WritePatternSet("cutpng", 120, 90);  // the third file
  ASSERT_TRUE(WriteWholeFile(png, CutAt(ReadWholeFile(png), 50)));
  const std::string text = WritePatternSet("text", 120, 90);
  ASSERT_TRUE(WriteWholeFile(text, "this is text, not a picture\n"));
  // 133 bytes that OpenCV hands its DICOM decoder, which ended the program on them.
  const std::string dicom = WritePatternSet("dicom", 120, 90);
  ASSERT_TRUE(WriteWholeFile(dicom, "P2" + std::string(126, 'a') + "DICM" + "a"));
  // A JPEG under the set's name, as a program that saves by content may leave it: it was read.
  const std::string jpeg = WritePatternSet("jpeg", 120, 90);
  const std::string whole = EncodedJpeg(cv::imread(jpeg, cv::IMREAD_GRAYSCALE));
  ASSERT_TRUE(WriteWholeFile(jpeg, LostSector(whole, whole.size() / 1024 * 512)));
  std::string damage;
  ReadPictureFile(jpeg, cv::IMREAD_UNCHANGED, &damage);
  ASSERT_EQ(damage.rfind("This JPEG file is damaged: its decoder reports \"Corrupt JPEG data: ", 0), 0u) << damage;
  const std::string pngGone = WritePatternSet("gonepng", 120, 90);
  std::filesystem::remove(pngGone);
  WriteGeneratedPatterns("gonebmp", 64, 30, ".bmp");
  const std::string bmpGone = FringePatternFileName(TestTempFile("gonebmp"), 1, ".bmp");
  std::filesystem::remove(bmpGone);
  const std::string unread = "The pattern image could not be read: ";
  const struct {
    const char* what;
    std::string chosen;
    std::string says;
  } cases[] = {
      {"a BMP cut at a sixteenth", bmp, unread + bmpCut + "\n\n" + CutShortPictureText("BMP")},
      {"a PNG cut at half", png, unread + png + "\n\n" + CutShortPictureText("PNG")},
      {"a file marked as DICOM", dicom, unread + dicom + "\n\n" + NotAPictureReadText("a DICOM data set")},
      {"text under a picture's name", text, unread + text + "\n\n" + kCannotReadPictureText},
      {"a JPEG with a lost sector", jpeg, unread + jpeg + "\n\n" + damage},
      {"a PNG not there", TestTempFile("gonepng_1000000.png"),
       "One of the four patterns is missing!\n\nNote: The image name must end with a digit like 0.png, 1.png, 2.png, "
       "3.png..."},
      {"a BMP not there", FringePatternFileName(TestTempFile("gonebmp"), 3, ".bmp"),
       "One of the four patterns is missing!\n\nNote: The image name must end with a digit like 0.bmp, 1.bmp, 2.bmp, "
       "3.bmp..."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Ui().Clear();
    gDialogAnswer = c.chosen;
    ImportPatterns4(nullptr, nullptr);
    std::vector<std::string> said;
    for (const auto& m : Ui().messages) said.push_back(m.caption + ": " + m.text);
    EXPECT_EQ(said, std::vector<std::string>{"Warning: " + c.says});
    EXPECT_EQ(gPatternWindow, nullptr);
    EXPECT_EQ(LoadedPhaseSteps(), 0);
    EXPECT_FALSE(gCaptureState.patternSwitching);
    for (int k = 0; k < 7; ++k) EXPECT_EQ(gProjectedPatterns[k], nullptr) << k;
    DestroyPatterns();
  }
}

// The whole live road: patterns imported, an AVI of fringe frames as the camera, the
// scanning module rendering without reference, then the live mesh in the view.
TEST_F(LiveScanGui, AnAviOfFringeFramesAsTheCameraMakesALiveMeshInTheView) {
  SyntheticScanSettings surface;
  surface.width = 160;
  surface.height = 120;
  surface.verticalFringes = true;
  surface.hemisphereRadius = 30.0;
  surface.noise = 0.0;
  const SyntheticScan scan = MakeSyntheticScan(surface);
  const int delay = 3;
  const std::string video = WriteFringeVideo(scan, delay, "fringes.avi");
  ASSERT_FALSE(video.empty());
  const std::string third = WritePatternSet("live", 64, 48);
  gDialogAnswer = third;
  gDialogFilter = 1;
  ImportPatterns4(nullptr, nullptr);
  ASSERT_EQ(LoadedPhaseSteps(), 4);
  gPatternDelay = delay;
  gCaptureState.roiWidth = surface.width;
  gCaptureState.roiHeight = surface.height;
  gCaptureState.panel.roiX = 0;
  gCaptureState.panel.roiY = 0;

  ShowScanningModule();
  gScanModule.render->value(2);
  gScanModule.skew->slider->value(surface.width / surface.fringePeriod);
  gScanModule.skew->UpdateInputFromSlider();
  gDialogAnswer = video;
  Ui().yesNoAnswers.push_back(true);  // a video file as the camera
  StartCamera(nullptr, nullptr);
  ASSERT_TRUE(IsCaptureOpen());
  ASSERT_EQ(gObjectMaps.phase.size(), cv::Size(surface.width, surface.height));
  Ui().yesNoAnswers.push_back(true);  // vertical fringes
  gScanModule.startWithoutReference->do_callback();
  ASSERT_EQ(gPointCloudRendering, 1);
  ASSERT_TRUE(PumpUntil([] { return gVertexCount > 2000; }));
  // The lit part of a plane 140 wide ("Width"), and the hemisphere's depth.
  float w = 0, h = 0, d = 0;
  ASSERT_EQ(std::sscanf(gScanModule.scanned->value(), "W=%f \nH=%f \nD=%f", &w, &h, &d), 3);
  EXPECT_GT(w, 110.0f);
  EXPECT_LE(w, 140.0f);
  EXPECT_GT(d, 0.0f);

  gScanModule.triangulationOn->do_callback();
  ASSERT_EQ(gSurfaceScanning, 1);
  ASSERT_TRUE(PumpUntil([] { return gTriangleCount > 3000; }));
  EXPECT_EQ(gRenderFlags.drawModel, 1);

  // The mesh covers a good part of the view: compare with the view drawn without it.
  const std::vector<unsigned char> withMesh = DrawnViewFrame();
  gRenderFlags.drawModel = 0;
  const std::vector<unsigned char> without = DrawnViewFrame();
  gRenderFlags.drawModel = 1;
  size_t covered = 0;
  for (size_t i = 0; i + 2 < withMesh.size(); i += 3)
    if (std::abs(withMesh[i] - without[i]) + std::abs(withMesh[i + 1] - without[i + 1]) +
            std::abs(withMesh[i + 2] - without[i + 2]) > 30)
      ++covered;
  EXPECT_GT(covered, withMesh.size() / 3 / 50) << "pixels covered by the mesh: " << covered;

  // A file handed over by a further start while scanning: the scan stops keeping its
  // mesh and lets the camera go before the file opens.
  const std::string stl = TestTempFile("handed.stl");
  {
    std::FILE* f = std::fopen(stl.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("solid t\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\nendloop\n"
               "endfacet\nendsolid t\n", f);
    std::fclose(f);
  }
  ASSERT_TRUE(IsCaptureOpen());
  OpenPathFromPipe(strdup(stl.c_str()));
  EXPECT_FALSE(IsCaptureOpen());
  EXPECT_EQ(gSurfaceScanning, 0);
  EXPECT_EQ(gPointCloudRendering, 0);
  EXPECT_EQ(gTriangleCount, 1);
}

// The offline column of the window: a step button scans the chosen saved set, the phase
// choice shows its picture.
TEST_F(LiveScanGui, OfflineButtonsScanASavedSetAndShowItsPhase) {
  ASSERT_NE(WriteOfflineSet(TestTempFile("offline_"), OfflineSetPictures(SmallScanSurface())), "");

  ShowScanningModule();
  ScanModuleWidgets& m = gScanModule;
  m.unwrapButtons[0]->setonly();
  gDialogAnswer = TestTempFile("offline_1000001.png");
  Ui().Clear();
  m.offlineSteps[1]->do_callback();
  EXPECT_EQ(gObjectMaps.phase.size(), cv::Size(64, 48));
  EXPECT_TRUE(Ui().HasMessage("Done", "wrapped using 4-step"));

  m.phaseDisplay->value(1);  // " Object Color Map"
  m.phaseDisplay->do_callback();
  Fl_Double_Window* viewer = PhaseViewerWindowOf(PhasePicture::ColorMap);
  ASSERT_NE(viewer, nullptr);
  EXPECT_TRUE(viewer->shown());
  viewer->hide();
}

// ---- a scan started from a freshly opened window ------------------------------------------

namespace {

// How a row starts its scan, the round buttons untouched: a step button of "Offline -
// Without Ref. Images", the method choice of "Offline - With Ref. Images", or Enable RTS →
// With Ref → the reference method, with the object then seen by the camera.
enum class ScanStart { StepButton, ReferenceMethod, RealTimeWithReference };
struct FreshScanRow {
  ScanStart start;
  int steps;
};

std::string RowName(const testing::TestParamInfo<FreshScanRow>& info) {
  const char* starts[] = {"StepButton", "ReferenceMethod", "RealTimeWithReference"};
  return starts[static_cast<int>(info.param.start)] + std::to_string(info.param.steps);
}

// Unwrapped phase spans the carrier's cycles; wrapped phase at most one.
double PhaseSpan(const cv::Mat& phase) {
  double low = 0, high = 0;
  cv::minMaxLoc(phase, &low, &high);
  return high - low;
}

class FreshWindowScan : public LiveScanGui, public testing::WithParamInterface<FreshScanRow> {};

}  // namespace

TEST_P(FreshWindowScan, UnwrapsObjectAndReferenceWithQualityGuidedAndShowsPoints) {
  const FreshScanRow row = GetParam();
  const int index = row.steps == 3 ? 0 : row.steps == 4 ? 1 : row.steps == 5 ? 2 : 3;
  gUnwrapAlgorithm = UnwrapAlgorithm();  // as the program starts
  SyntheticScanSettings surface;
  surface.width = 96;
  surface.height = 72;
  surface.steps = row.steps;
  surface.verticalFringes = true;  // the live frames come upside down: vertical fringes do not mind
  surface.hemisphereRadius = 15.0;
  const SyntheticScan object = MakeSyntheticScan(surface, true), plane = MakeSyntheticScan(surface, false);
  const int lit = cv::countNonZero(object.lit);
  const std::string stem = "fresh" + std::to_string(static_cast<int>(row.start)) + "_" + std::to_string(row.steps);
  std::vector<cv::Mat> pictures = object.frames;
  pictures.push_back(object.colour);
  if (row.start == ScanStart::ReferenceMethod)
    pictures.insert(pictures.end(), plane.frames.begin(), plane.frames.end());

  ShowScanningModule();
  ScanModuleWidgets& m = gScanModule;
  for (Fl_Round_Button* b : m.unwrapButtons) ASSERT_FALSE(b->value());
  Ui().Clear();
  // The set chosen: the object's (with its reference for the reference method), or the
  // reference alone when the camera sees the object.
  gDialogAnswer = WriteOfflineSet(TestTempFile(stem + "_"),
                                  row.start == ScanStart::RealTimeWithReference ? plane.frames : pictures);
  ASSERT_NE(gDialogAnswer, "");
  switch (row.start) {
    case ScanStart::StepButton:
      m.offlineSteps[index]->do_callback();
      break;
    case ScanStart::ReferenceMethod:
      m.referenceScanMethod->value(index + 1);
      m.referenceScanMethod->do_callback();
      break;
    case ScanStart::RealTimeWithReference:
      m.enableRts->value(1);
      m.enableRts->do_callback();
      m.withReference->value(1);
      m.withReference->do_callback();
      m.referenceMethod->value(index + 1);
      m.referenceMethod->do_callback();
      break;
  }
  if (row.start == ScanStart::RealTimeWithReference) {
    EXPECT_TRUE(Ui().HasMessage("Done", kReferencePhaseDoneText));
  } else {
    EXPECT_TRUE(Ui().HasMessage(
        "Done", OfflineScanDoneText(row.steps, row.start == ScanStart::ReferenceMethod, UnwrapMethod::QualityGuided)));
    EXPECT_GT(cv::countNonZero(gObjectMaps.markerMap == kUnwrappedMarker), lit / 2);
    EXPECT_GT(PhaseSpan(gObjectMaps.phase), 2.0);
  }
  if (row.start != ScanStart::StepButton) {
    EXPECT_GT(PhaseSpan(gReferenceMaps.phase), 2.0);
  }

  if (row.start == ScanStart::RealTimeWithReference) {
    // The object through the camera: patterns loaded, an AVI of its fringe frames played.
    gDialogAnswer = WritePatternSet(stem + "_patterns", 64, 48);
    gDialogFilter = 1;
    ImportPatterns4(nullptr, nullptr);
    ASSERT_EQ(LoadedPhaseSteps(), 4);
    const int delay = 3;
    gPatternDelay = delay;
    gCaptureState.roiWidth = surface.width;
    gCaptureState.roiHeight = surface.height;
    gCaptureState.panel.roiX = 0;
    gCaptureState.panel.roiY = 0;
    gDialogAnswer = WriteFringeVideo(object, delay, stem + ".avi");
    ASSERT_FALSE(gDialogAnswer.empty());
    Ui().yesNoAnswers.push_back(true);  // a video file as the camera
    StartCamera(nullptr, nullptr);
    ASSERT_TRUE(IsCaptureOpen());
    m.startWithReference->do_callback();
  } else if (row.start == ScanStart::StepButton) {
    Ui().yesNoAnswers.push_back(true);  // vertical fringes
    m.startWithoutReference->do_callback();
  } else {
    m.startWithReference->do_callback();
  }
  ASSERT_EQ(gPointCloudRendering, 1);
  // Render 3 samples every third row and column of the lit part.
  ASSERT_TRUE(PumpUntil([&] { return gVertexCount > lit / 9 / 2; })) << "points: " << gVertexCount;
  float w = 0, h = 0, d = 0;
  ASSERT_EQ(std::sscanf(m.scanned->value(), "W=%f \nH=%f \nD=%f", &w, &h, &d), 3);
  EXPECT_GT(w, 0.0f);
  EXPECT_GT(h, 0.0f);
  EXPECT_GT(d, 0.0f);
}

INSTANTIATE_TEST_SUITE_P(EveryWayToStartAScan, FreshWindowScan,
                         testing::Values(FreshScanRow{ScanStart::StepButton, 3}, FreshScanRow{ScanStart::StepButton, 4},
                                         FreshScanRow{ScanStart::StepButton, 5}, FreshScanRow{ScanStart::StepButton, 7},
                                         FreshScanRow{ScanStart::ReferenceMethod, 3},
                                         FreshScanRow{ScanStart::ReferenceMethod, 4},
                                         FreshScanRow{ScanStart::ReferenceMethod, 5},
                                         FreshScanRow{ScanStart::ReferenceMethod, 7},
                                         FreshScanRow{ScanStart::RealTimeWithReference, 4}),
                         RowName);
