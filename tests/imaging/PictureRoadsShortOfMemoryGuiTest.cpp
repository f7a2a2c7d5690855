// Every road a picture comes by, taken in the main window with less memory than it needs: the
// offline set and the reference set, the calibration photographs, the scanner's pattern set, a
// texture, the background, a picture opened as a mesh and a 2D command. Each runs in a child
// under an address-space limit, once where the pictures themselves do not fit and once where
// they fit and the work made of them does not; each must tell that memory ran out, in the
// out-of-memory family's words, and leave what was there as it was: never a signal, an escaped
// exception or words that blame the file.
#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Spinner.H>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "app/OpenCommands.h"
#include "app/model/Model.h"
#include "imaging/CurrentImage.h"
#include "imaging/ImageCommands.h"
#include "imaging/ImageTools.h"
#include "platform/ShellHelpers.h"
#include "scan/CameraCalibration.h"
#include "scan/CameraCalibrationDialog.h"
#include "scan/CameraCommands.h"
#include "scan/OfflineScanCommands.h"
#include "scan/PatternSwitching.h"
#include "scan/PatternWindow.h"
#include "scan/PhaseMaps.h"
#include "tests/shell/ShellGuiFixture.h"
#include "tests/support/FileContents.h"
#include "tests/support/LittleMemory.h"
#include "tests/support/ScriptedFileDialog.h"
#include "tests/support/TestPaths.h"
#include "tools/SyntheticScan.h"
#include "view/TextureState.h"
#include "view/ViewTextures.h"

namespace fs = std::filesystem;

namespace {

// Pictures of a camera of 12 megapixels: 12 MB grey, 36 MB colour (more than the allocator keeps
// of what was freed, so that a limit is a limit).
constexpr int kWidth = 4000, kHeight = 3000;
constexpr unsigned long long kMegabyte = 1ull << 20;

// A smooth picture of the size, made quickly: a small random one blown up.
cv::Mat BigPicture(int type) {
  cv::Mat small(20, 30, type);
  cv::randu(small, 0, 256);
  cv::Mat big;
  cv::resize(small, big, cv::Size(kWidth, kHeight), 0, 0, cv::INTER_LINEAR);
  return big;
}

std::string WriteBig(const std::string& name, int type) {
  const std::string path = TestTempFile(name);
  EXPECT_TRUE(cv::imwrite(path, BigPicture(type))) << path;
  return path;
}

// The fringes of a small synthetic scan, blown up to the camera's size, as numbered BMPs.
std::string WriteBigSet(const std::string& stem, bool withReference) {
  SyntheticScanSettings surface;
  surface.width = 150;
  surface.height = 100;
  surface.steps = 4;
  const SyntheticScan object = MakeSyntheticScan(surface, true);
  std::vector<cv::Mat> pictures = object.frames;
  pictures.push_back(object.colour);
  if (withReference)
    for (const cv::Mat& f : MakeSyntheticScan(surface, false).frames) pictures.push_back(f);
  const std::string first = TestTempFile(stem + "_1000000.bmp");
  for (size_t i = 0; i < pictures.size(); ++i) {
    cv::Mat big;
    cv::resize(pictures[i], big, cv::Size(kWidth, kHeight), 0, 0, cv::INTER_LINEAR);
    EXPECT_TRUE(cv::imwrite(TestTempFile(stem + "_" + std::to_string(1000000 + i) + ".bmp"), big));
  }
  return first;
}

std::string WriteTetrahedron() {
  const std::string path = TestTempFile("tetrahedron.off");
  WriteWholeFile(path, "OFF\n4 4 0\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n3 0 2 1\n3 0 1 3\n3 0 3 2\n3 1 2 3\n");
  return path;
}

template <class Done>
bool PumpUntil(Done done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);  // a ceiling, not a wait
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    Fl::wait(0.02);
  }
  return true;
}

Fl_Spinner* Spinner(const char* label) {
  Fl_Double_Window* dialog = CameraCalibrationDialogWindow();
  for (int i = 0; dialog && i < dialog->children(); ++i) {
    auto* spinner = dynamic_cast<Fl_Spinner*>(dialog->child(i));
    if (spinner && spinner->label() && std::string(spinner->label()) == label) return spinner;
  }
  return nullptr;
}

Fl_Button* SelectImagesButton() {
  Fl_Double_Window* dialog = CameraCalibrationDialogWindow();
  for (int i = 0; dialog && i < dialog->children(); ++i) {
    auto* button = dynamic_cast<Fl_Button*>(dialog->child(i));
    if (button && button->label() && std::string(button->label()) == "Select Images") return button;
  }
  return nullptr;
}

int SpaceKey() { return ' '; }

// ---- the roads: set up with memory to spare, then run under the limit; true when what was
// there before is still there and nothing was half made.

void OfflineSetUp() { gDialogAnswer = WriteBigSet("object", false); }
bool OfflineScan() {
  const unsigned long long generation = gPhaseMapsGeneration;
  ScanFromImages4(0.5f, 0.02f);
  return gPhaseMapsGeneration == generation && gObjectMaps.phase.empty() && gDisplayMaps.phase.empty();
}

void ReferenceSetUp() { gDialogAnswer = WriteBigSet("plane", false); }
bool ReferenceScan() {
  const unsigned long long generation = gPhaseMapsGeneration;
  LoadReferencePhase(0.5f, 0.02f, false, true, false, false);
  return gPhaseMapsGeneration == generation && gReferenceMaps.phase.empty();
}

void CalibrationSetUp() {
  const std::string folder = TestTempFile("photographs");
  fs::create_directories(folder);
  for (int i = 0; i < 5; ++i) cv::imwrite(folder + "/img" + std::to_string(i) + ".bmp", BigPicture(CV_8UC3));
  gDialogAnswer = folder + "/img0.bmp";
  gDialogFilter = 1;  // "bmp (*.bmp)"
  gCalibrationKeySource = SpaceKey;
  ShowCameraCalibrationDialog();
  Spinner("Image Width: ")->value(kWidth);
  Spinner("Image Height: ")->value(kHeight);
  Spinner("Total Images: ")->value(5);
}
bool Calibrate() {
  SelectImagesButton()->do_callback();
  return PumpUntil([] { return !CalibrationRunActive(); }) &&
         !fs::exists(CalibrationOutputFolder(gDataFolder) + kIntrinsicFileName);
}

void PatternSetUp() {
  for (int i = 0; i < 4; ++i) WriteBig("pattern" + std::to_string(i) + ".bmp", CV_8UC1);
  gDialogAnswer = TestTempFile("pattern0.bmp");
}
bool ImportPatterns() {
  ImportPatterns4(nullptr, nullptr);
  return LoadedPhaseSteps() == 0;
}

void ModelSetUp() {
  OpenFileFromShell(WriteTetrahedron().c_str());
  gDialogAnswer = WriteBig("picture.bmp", CV_8UC3);
}
bool TheTetrahedronStays() { return gVertexCount == 4 && gTriangleCount == 4; }
bool Texture() {
  PickMenu("Rendering/&Texturing/Apply System Generated Linear UV Texture");
  return gModelTexture == 0 && TheTetrahedronStays();
}
bool Background() {
  PickMenu(kBackgroundMenuPath);
  return gBackgroundTexture == 0 && TheTetrahedronStays();
}
bool PictureAsMesh() {
  OpenFileFromShell(gDialogAnswer.c_str());
  return TheTetrahedronStays();
}

void PictureSetUp() { OpenFileFromShell(WriteBig("opened.bmp", CV_8UC3).c_str()); }
bool TwoDimensionalCommand() {
  const cv::Mat before = gCurrentImage;
  Ui().lineAnswers.push_back("9");  // the Gaussian's kernel
  ApplyImageGaussian(nullptr, nullptr);
  return !gCurrentImageChanged && gCurrentImage.data == before.data;
}

struct Road {
  const char* name;
  void (*setUp)();
  bool (*run)();
  unsigned long long more;  // address space beyond what is held as the road starts
};

// "Short": less than the pictures take; "Fits": the pictures and a little more.
const Road kRoads[] = {
    {"OfflineSetShort", OfflineSetUp, OfflineScan, 24 * kMegabyte},
    {"OfflineSetFits", OfflineSetUp, OfflineScan, 100 * kMegabyte},
    {"ReferenceSetShort", ReferenceSetUp, ReferenceScan, 24 * kMegabyte},
    {"ReferenceSetFits", ReferenceSetUp, ReferenceScan, 60 * kMegabyte},
    {"CalibrationShort", CalibrationSetUp, Calibrate, 16 * kMegabyte},
    {"CalibrationFits", CalibrationSetUp, Calibrate, 44 * kMegabyte},
    {"PatternSetShort", PatternSetUp, ImportPatterns, 8 * kMegabyte},
    {"PatternSetFits", PatternSetUp, ImportPatterns, 16 * kMegabyte},
    {"TextureShort", ModelSetUp, Texture, 16 * kMegabyte},
    {"TextureFits", ModelSetUp, Texture, 44 * kMegabyte},
    {"BackgroundShort", ModelSetUp, Background, 16 * kMegabyte},
    {"BackgroundFits", ModelSetUp, Background, 44 * kMegabyte},
    {"PictureAsMeshShort", ModelSetUp, PictureAsMesh, 16 * kMegabyte},
    {"PictureAsMeshFits", ModelSetUp, PictureAsMesh, 44 * kMegabyte},
    {"TwoDimensionalCommandShort", PictureSetUp, TwoDimensionalCommand, 16 * kMegabyte},
    {"TwoDimensionalCommandFits", PictureSetUp, TwoDimensionalCommand, 44 * kMegabyte},
};

class PictureRoadShortOfMemory : public testing::TestWithParam<Road> {
 protected:
  void SetUp() override {
    EnsureMainWindowAndView();
    gFileDialogOverride = AnswerDialog;
    gDialogAnswer.clear();
    gDialogFilter = 0;
    Ui().Clear();
  }
  void TearDown() override {
    gFileDialogOverride = nullptr;
    gDialogAnswer.clear();
    gDialogFilter = 0;
    gCalibrationKeySource = TakeViewerKey;
    CloseCameraCalibrationDialog();
    UnloadBackgroundTexture();
    UnloadModelTexture();
    ResetImagingState();
    ReleaseScanPhaseMaps();
    ResetSystem(true);
    gModelChanged = false;
    Fl::check();
  }
  MainWindowKept window_{EnsureMainWindow};
};

TEST_P(PictureRoadShortOfMemory, TellsMemoryRanOutAndKeepsWhatWasThere) {
  if (UnderAddressSanitizer()) GTEST_SKIP() << "the address-space limit would stop the sanitizer";
  // Each child is a fresh start of this test: no thread of the view or the library it would fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const Road& road = GetParam();
  road.setUp();
  EXPECT_EXIT(RunShortOfMemory(road.more, road.run), testing::ExitedWithCode(kToldShortOfMemory), "");
}

INSTANTIATE_TEST_SUITE_P(Roads, PictureRoadShortOfMemory, testing::ValuesIn(kRoads),
                         [](const testing::TestParamInfo<Road>& info) { return std::string(info.param.name); });

}  // namespace
