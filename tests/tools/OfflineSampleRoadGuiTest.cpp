// The offline sample set on the road its ReadMe gives: 3D Scanning > Real-Time 3D Scanning
// Module > "4-Step" opens the chooser on its first row, which must show the set in its folder;
// the set picked there, "Start Point Cloud Rendering" answered Yes (vertical fringes) shows the
// hemisphere. Also in a data folder an earlier version laid out, which holds the set as PNG.
#include <gtest/gtest.h>

// Before the toolkit's headers, whose X11 macros (Complex) break OpenCV's.
#include <opencv2/core.hpp>

#include <FL/filename.H>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/lifecycle/Lifecycle.h"
#include "app/model/Geometry.h"
#include "app/model/Model.h"
#include "imaging/PictureFiles.h"
#include "platform/FileDialog.h"
#include "scan/PhaseMaps.h"
#include "scan/ScanState.h"
#include "scan/ScanningModuleWindow.h"
#include "tests/scan/ScanStateKept.h"
#include "tests/shell/ShellGuiFixture.h"
#include "tests/support/TestPaths.h"
#include "tests/support/UiRecorder.h"
#include "tools/SampleData.h"

namespace fs = std::filesystem;

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// What an earlier version wrote beside the set when it made it as PNG.
const char* const kEarlierReadMe =
    "A 4-step offline scan set with its reference set (480 x 480 PNG).\n"
    "hemisphere_1000000.png .. hemisphere_1000003.png: the fringes on the object,\n"
    "hemisphere_1000004.png: its texture, hemisphere_1000005.png .. hemisphere_1000008.png:\n"
    "the same fringes on the flat reference plane.\n"
    "The object: a hemisphere of radius 100 px on a flat plane, its middle at column 330,\n"
    "row 330 (off the picture's middle, where unwrapping may start), 0.96 fringe periods\n"
    "high; vertical fringes, 14.67 across the picture (one every 32.7 px).\n"
    "It is made for the scanning window's start values: open any of them with \"4-Step\"\n"
    "(Offline - Without Ref. Images), press \"Start Point Cloud Rendering\" and answer Yes\n"
    "(vertical fringes). \"Skew\" 14.67 takes the fringes away, and with \"Width\" 140 and\n"
    "\"Scale\" 30.48 the hemisphere is as high as it is wide (29 mm). With reference, pick\n"
    "a method of \"Offline - With Ref. Images\".\n";

std::string SetMember(const std::string& folder, int i, const char* extension) {
  return folder + kOfflineScanSampleStem + "_" + std::to_string(1000000 + i) + extension;
}

// The set as an earlier version laid it out: its pictures as PNG and its ReadMe.
void LayOutEarlierSet(const std::string& folder) {
  fs::create_directories(folder);
  const SyntheticScanSettings surface = OfflineScanSampleSettings();
  const SyntheticScan object = MakeSyntheticScan(surface, true);
  std::vector<cv::Mat> pictures = object.frames;
  pictures.push_back(object.colour);
  for (const cv::Mat& f : MakeSyntheticScan(surface, false).frames) pictures.push_back(f);
  for (size_t i = 0; i < pictures.size(); ++i)
    ASSERT_TRUE(WritePictureFile(SetMember(folder, static_cast<int>(i), ".png").c_str(), pictures[i]));
  std::ofstream(folder + "ReadMe.txt", std::ios::binary) << kEarlierReadMe;
}

// The chooser as it opens, in the sample folder the user goes to: the row it shows and the
// files that row lists there. The first one listed is picked.
std::string gSampleFolder;
std::string gShownRow;
std::set<std::string> gShownFiles;
FileDialogResult ShowSampleFolder(const FileDialogRequest& request) {
  FileDialogResult result;
  const std::vector<ChooserRow> rows = ChooserRows(request.fltkFilter);
  if (request.filterIndex < 0 || request.filterIndex >= static_cast<int>(rows.size())) return result;
  const ChooserRow& row = rows[request.filterIndex];
  gShownRow = row.label;
  for (const fs::directory_entry& entry : fs::directory_iterator(gSampleFolder)) {
    const std::string name = entry.path().filename().string();
    if (fl_filename_match(name.c_str(), row.pattern.c_str())) gShownFiles.insert(name);
  }
  if (gShownFiles.empty()) return result;
  result.chosen = true;
  result.paths.push_back(gSampleFolder + *gShownFiles.begin());
  result.filterIndex = request.filterIndex;
  return result;
}

}  // namespace

TEST(OfflineSampleRoad, FourStepShowsTheSetAndItsScanShowsTheHemisphere) {
  EnsureMainWindowAndView();
  MainWindowKept window;
  ScanStateKept scan;
  struct Folder {
    const char* name;
    bool earlier;  // laid out by an earlier version, with the set as PNG
  };
  const Folder folders[] = {{"a fresh data folder", false}, {"a data folder of an earlier version", true}};
  for (const Folder& row : folders) {
    SCOPED_TRACE(row.name);
    const std::string data = TestTempFile(row.earlier ? "earlier-data" : "fresh-data") + "/";
    fs::remove_all(data);
    const std::string folder = OfflineScanSamplesFolder(data);
    if (row.earlier) ASSERT_NO_FATAL_FAILURE(LayOutEarlierSet(folder));
    const std::string earlierFirst = row.earlier ? ReadFile(SetMember(folder, 0, ".png")) : "";
    SampleDataReport report;
    WriteOfflineScanSample(folder, &report);
    EXPECT_TRUE(report.failed.empty());
    EXPECT_EQ(report.written.size(), 9u);
    if (row.earlier) {
      // The earlier set stays as it was; its ReadMe, which no longer tells the set, is made anew.
      EXPECT_EQ(ReadFile(SetMember(folder, 0, ".png")), earlierFirst);
      EXPECT_EQ(report.kept.size(), 0u);
      EXPECT_EQ(report.replaced, std::vector<std::string>{folder + "ReadMe.txt"});
    }

    // 3D Scanning > Real-Time 3D Scanning Module > "4-Step", in the sample folder.
    gSampleFolder = folder;
    gShownRow.clear();
    gShownFiles.clear();
    gFileDialogOverride = ShowSampleFolder;
    Ui().Clear();
    PickMenu("3D Scanning/Real-Time 3D Scanning Module");
    ASSERT_NE(gScanModuleWindow, nullptr);
    gScanModule.offlineSteps[1]->do_callback();
    gFileDialogOverride = nullptr;
    EXPECT_EQ(gShownRow, "bmp (*.bmp)");
    std::set<std::string> set;
    for (int i = 0; i < 9; ++i) set.insert(SetMember("", i, ".bmp"));
    EXPECT_EQ(gShownFiles, set);
    // What the ReadMe says: the set the chooser shows, opened with "4-Step".
    const std::string readMe = ReadFile(folder + "ReadMe.txt");
    for (const char* words : {"480 x 480 BMP", "hemisphere_1000000.bmp .. hemisphere_1000003.bmp",
                              "hemisphere_1000004.bmp", "open any of them with \"4-Step\""})
      EXPECT_NE(readMe.find(words), std::string::npos) << words;
    ASSERT_TRUE(Ui().HasMessage("Done"));

    // "Start Point Cloud Rendering", Yes to vertical fringes: the hemisphere, 29.2 mm high
    // (a radius of 100 of the 479 pixels the 140 mm "Width" spans).
    Ui().yesNoAnswers = {true};
    gScanModule.startWithoutReference->do_callback();
    ASSERT_TRUE(PumpUntil([] { return gVertexCount > 10000; }, 60));
    EXPECT_NEAR(gBoundingBoxSize.z, 100.0 * 140.0 / 479.0, 1.0);
    EXPECT_GT(gBoundingBoxSize.x, 0.85 * 140.0);

    CloseScanningModule();
    ResetSystem(true);
    ReleaseScanPhaseMaps();
    Ui().Clear();
  }
}
