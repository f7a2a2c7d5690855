// The offline scan, reference, "Save All" and export commands with the file dialog
// answered by the test: the filters they offer and what the chosen file leads to.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include "app/model/Model.h"
#include "platform/FileDialog.h"
#include "scan/OfflineScan.h"
#include "scan/OfflineScanCommands.h"
#include "scan/PhaseMaps.h"
#include "scan/ScanState.h"
#include "tests/scan/ScanStateKept.h"
#include "tests/scan/SyntheticScan.h"
#include "tests/support/TestPaths.h"
#include "tests/support/UiRecorder.h"

namespace {

// Path the fake dialog hands back; left empty, the dialog reports that nothing was chosen.
std::string gAnswer;
int gAnswerFilter = 0;
std::vector<FileDialogRequest> gRequests;

// Records every request so tests can check its kind, title and filter, then answers with `gAnswer`
// and `gAnswerFilter`. `filterIndex` is set even when nothing is chosen.
FileDialogResult Answer(const FileDialogRequest& request) {
  gRequests.push_back(request);
  FileDialogResult result;
  result.chosen = !gAnswer.empty();
  if (result.chosen) result.paths.push_back(gAnswer);
  result.filterIndex = gAnswerFilter;
  return result;
}

bool Exists(const std::string& path) { return std::ifstream(path).good(); }

// Writes a small synthetic set of `steps` fringe pictures (plus reference frames if asked) under
// the test folder as "<stem>_…". It returns the first member's path, and a failed write is
// reported but still returned.
std::string WriteSet(const std::string& stem, int steps, bool withReference) {
  const std::string first =
      WriteOfflineSet(TestTempFile(stem + "_"), OfflineSetPictures(SmallScanSurface(steps), withReference));
  EXPECT_NE(first, "") << stem;
  return first;
}

class OfflineScanCommands : public ::testing::Test {
 protected:
  // Maps are released and the scan state reset before the dialog override is installed, so each
  // test starts with empty maps, no recorded requests and no settings reader.
  void SetUp() override {
    ReleaseScanPhaseMaps();
    gScanState = ScanState();
    gFileDialogOverride = Answer;
    gAnswer.clear();
    gAnswerFilter = 0;
    gRequests.clear();
    gOfflineSettingsReader = nullptr;
  }
  // Removing the override here keeps the scripted dialog from answering in tests outside this
  // fixture.
  void TearDown() override {
    gFileDialogOverride = nullptr;
    gOfflineSettingsReader = nullptr;
    ReleaseScanPhaseMaps();
  }
  ScanStateKept scan_;
};

TEST_F(OfflineScanCommands, AStepButtonScansTheChosenSetAndSwitchesToConversionOnIdle) {
  gAnswer = WriteSet("button4", 4, false);
  // Set so the test can see the command clear it.
  gSurfaceScanning = 1;
  Ui().Clear();
  ScanFromImages4(0.5f, 0.02f);
  ASSERT_EQ(gRequests.size(), 1u);
  EXPECT_EQ(gRequests[0].kind, FileDialogKind::Open);
  // The 4-step open dialog offers jpeg among its filters; the 3-step reference dialog below must
  // not.
  EXPECT_NE(gRequests[0].fltkFilter.find("jpeg"), std::string::npos);  // only the 4-step set lists jpeg
  EXPECT_EQ(gScanState.convertOnIdle, 1);
  EXPECT_EQ(gSurfaceScanning, 0);
  EXPECT_EQ(gObjectMaps.phase.size(), cv::Size(64, 48));
  EXPECT_TRUE(Ui().HasMessage("Done", "wrapped using 4-step"));

  gRequests.clear();
  gAnswer = WriteSet("button3r", 3, true);
  // The scan reads its settings through this hook, so the Linear method shows up in the "Done"
  // text.
  gOfflineSettingsReader = [] {
    OfflineScanSettings s;
    s.method = UnwrapMethod::Linear;
    return s;
  };
  Ui().Clear();
  ScanFromImagesWithReference3(0.5f, 0.02f);
  EXPECT_EQ(gRequests[0].fltkFilter.find("jpeg"), std::string::npos);
  EXPECT_FALSE(gReferenceMaps.phase.empty());
  EXPECT_TRUE(Ui().HasMessage("Done", "3-step algorithm and unwrapped using Linear phase unwrapping algorithm!"));
}

TEST_F(OfflineScanCommands, CancellingTheDialogChangesNoMap) {
  // Both commands see a cancelled dialog, so two requests are recorded and neither map is filled.
  gAnswer.clear();
  ScanFromImages7(0.5f, 0.02f);
  LoadReferencePhase(0.5f, 0.02f, false, false, false, true);
  EXPECT_EQ(gRequests.size(), 2u);
  EXPECT_TRUE(gObjectMaps.phase.empty());
  EXPECT_TRUE(gReferenceMaps.phase.empty());
}

TEST_F(OfflineScanCommands, TheFirstSetFlagDecidesTheReferenceStepCount) {
  // The answer is frame 2 of a 5-step set. The fifth argument is the only flag set true, and the
  // test relies on it to take the step count from that set.
  WriteSet("ref5", 5, false);  // frames 0 .. 4 are a 5-step set of the object
  gAnswer = TestTempFile("ref5_1000002.png");
  Ui().Clear();
  LoadReferencePhase(0.5f, 0.02f, false, false, true, true);
  EXPECT_TRUE(Ui().HasMessage("Done", "Phase of Reference images have been wrapped and unwrapped successfully!"));
  EXPECT_EQ(gReferenceMaps.phase.size(), cv::Size(64, 48));
}

TEST_F(OfflineScanCommands, SaveAllTakesTheExtensionOfTheChosenType) {
  gAnswer = WriteSet("saveall", 4, false);
  ScanFromImages4(0.5f, 0.02f);
  // No extension is given. Filter index 2 makes Save All append ".tif" to each "_Color_Map"-style
  // suffix.
  gAnswer = TestTempFile("pictures");
  gAnswerFilter = 2;  // "tif (*.tif)"
  SaveAllPhaseImages();
  EXPECT_EQ(gRequests.back().kind, FileDialogKind::Save);
  EXPECT_EQ(gRequests.back().title, "Save File As");
  EXPECT_TRUE(Exists(gAnswer + "_Color_Map.tif"));
  EXPECT_TRUE(Exists(gAnswer + "_Unwrapped_Object.tif"));
}

TEST_F(OfflineScanCommands, ExportsNeedAScanAndAppendTheirExtension) {
  gAnswer = TestTempFile("export");
  // With no vertices the export returns before opening a dialog.
  gVertexCount = 0;
  ExportScanTrianglesCw();
  EXPECT_TRUE(gRequests.empty());  // nothing to export: no dialog

  // A 2x2 all-unwrapped marker map and four vertices at step 1 make the smallest grid that has
  // triangles to write.
  gObjectMaps.markerMap = cv::Mat(2, 2, CV_32FC1, cv::Scalar(kUnwrappedMarker));
  std::vector<Float3> points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 1}};
  gScanVertices = points.data();
  gScanPointCapacity = 4;
  gScanVertexCount = 4;
  gRenderStep = 1;
  gVertexCount = 4;
  Ui().Clear();
  ExportScanTrianglesCw();
  ASSERT_EQ(gRequests.size(), 1u);
  EXPECT_EQ(gRequests[0].kind, FileDialogKind::Save);
  EXPECT_EQ(gRequests[0].title, "Save File As");  // it saves
  EXPECT_NE(gRequests[0].fltkFilter.find("*.ply"), std::string::npos);
  // The export appends ".ply" to the extensionless answer.
  EXPECT_TRUE(Exists(gAnswer + ".ply"));
  EXPECT_TRUE(Ui().HasMessage("Done", "File has been exported at " + gAnswer));
  // `points` is a local vector, so the globals that point into it are cleared before it goes away.
  gScanVertices = nullptr;
  gScanPointCapacity = 0;
  gScanVertexCount = 0;
  gVertexCount = 0;
}

}  // namespace
