// The scanning work that makes large arrays, run on large frames with little more memory than the
// scanner already holds: each tells that memory ran out or ends the program in the out-of-memory
// family's words; none dies of a signal or lets an exception escape.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cmath>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "app/lifecycle/Lifecycle.h"
#include "app/model/Model.h"
#include "app/model/ParallelThreads.h"
#include "imaging/ImageTools.h"
#include "scan/CaptureState.h"
#include "scan/LiveScanning.h"
#include "scan/PatternSwitching.h"
#include "scan/PhaseMaps.h"
#include "scan/ScanGrid.h"
#include "scan/ScanState.h"
#include "scan/ScanTriangulation.h"
#include "scan/VirtualScanner.h"
#include "tests/scan/LargeScan.h"
#include "tests/scan/SyntheticScan.h"
#include "tests/support/LittleMemory.h"
#include "tests/support/UiRecorder.h"

namespace {

constexpr unsigned long long kMegabyte = 1ull << 20;

// The nine frames of a virtual scan cycle: four fringe frames of the object, its texture, four of the
// plane.
void MakeCycleFrames(cv::Mat frames[kVirtualFrameCount], int w, int h) {
  for (int k = 0; k < kVirtualFrameCount; ++k) {
    frames[k].create(h, w, CV_8UC3);
    const int pattern = k < 4 ? k : (k == 4 ? -1 : k - 5);
    for (int c = 0; c < w; ++c) {
      const double phase = 2.0 * M_PI * (c / 16.0 + (k < 5 ? 0.25 : 0.0)) + pattern * M_PI / 2.0;
      const auto v = cv::saturate_cast<uchar>(pattern < 0 ? 200.0 : 127.0 + 100.0 * std::cos(phase));
      frames[k].col(c).setTo(cv::Scalar::all(v));
    }
  }
}

// The phase maps and the scan grid of w x h frames, as " Step-2" makes them.
void PrepareVirtualScan(int w, int h) {
  ASSERT_EQ(PrepareVirtualScanBuffers(w, h), 1);
}

struct ScanRow {
  const char* name;
  std::function<void()> prepare;  // made before memory is short
  unsigned long long more;
  std::function<void()> run;
};
std::string RowName(const testing::TestParamInfo<ScanRow>& info) { return info.param.name; }
void PrintTo(const ScanRow& row, std::ostream* out) { *out << row.name; }

// Held between prepare and run (one row per child).
cv::Mat gFrames[kVirtualFrameCount];
cv::Mat gPicture;
CapturedSequence gSequence;

const ScanRow kScanWork[] = {
    {"VirtualScannerBuffers", [] {}, 8 * kMegabyte, [] { PrepareVirtualScanBuffers(2 * kWidth, 2 * kHeight); }},
    {"VirtualScannerCycleEnd", [] {
       PrepareVirtualScan(kWidth, kHeight);
       MakeCycleFrames(gFrames, kWidth, kHeight);
     },
     4 * kMegabyte, [] { WrapAndUnwrapVirtualFrames(gFrames, 0.01f, UnwrapMethod::QualityGuided); }},
    {"LiveSequenceQualityGuided", [] {
       PrepareLiveScan(4, kWidth, kHeight);
       gSequence = SequenceOf(MakeSyntheticScan(LargeSurface()), 4);
     },
     4 * kMegabyte, [] { ProcessCapturedSequence(gSequence, ScanSetup(), ""); }},
    {"LiveSequenceLiveMesh", [] {
       PrepareLiveScan(4, kWidth, kHeight);
       gSequence = SequenceOf(MakeSyntheticScan(LargeSurface()), 4);
       StartScanTriangulation();
     },
     4 * kMegabyte, [] { ProcessCapturedSequence(gSequence, ScanSetup(), ""); }},
    {"LiveMeshArrays", [] {
       PrepareLiveScan(4, kWidth, kHeight);
       ProcessCapturedSequence(SequenceOf(MakeSyntheticScan(LargeSurface()), 4), ScanSetup(), "");
     },
     4 * kMegabyte, [] { StartScanTriangulation(); }},
    // A picture shown as a mesh of one vertex per pixel, made again for a larger picture.
    {"PictureAsMesh", [] {
       ImageViewHooks hooks;
       hooks.meshResolution = [] { return 1.0f; };
       InstallImageViewHooks(hooks);
       gPicture = cv::Mat(2 * kHeight, 2 * kWidth, CV_8UC3, cv::Scalar(40, 120, 200));
       RebuildImageMesh(cv::Mat(kHeight / 4, kWidth / 4, CV_8UC3, cv::Scalar(40, 120, 200)));
     },
     8 * kMegabyte, [] { RebuildImageMesh(gPicture); }},
};

bool ToldOrEndedInTheFamilysWords(int status) {
  return WIFEXITED(status) && (WEXITSTATUS(status) == kToldShortOfMemory || WEXITSTATUS(status) == kEndedProgram);
}

class ScanShortOfMemoryDeathTest : public testing::TestWithParam<ScanRow> {
 protected:
  void SetUp() override {
    if (UnderAddressSanitizer()) GTEST_SKIP() << "the address-space limit would stop the sanitizer";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
  }
};

}  // namespace

// Frames of a million pixels and a step that needs more than is left: before, the program could end
// with an escaped exception or a signal. Now the step tells that memory ran out.
TEST_P(ScanShortOfMemoryDeathTest, TellsThatMemoryRanOut) {
  const ScanRow& row = GetParam();
  EXPECT_EXIT(
      {
        StartParallelThreads();
        row.prepare();
        RunShortOfMemory(row.more, [&] {
          row.run();
          // Told once: a step that goes on after its failure tells it again.
          int boxes = 0;
          for (const RecordedMessage& m : Ui().messages) boxes += m.icon == MessageIcon::Error;
          return boxes == 1;
        });
      },
      ToldOrEndedInTheFamilysWords, "");
}

INSTANTIATE_TEST_SUITE_P(LargeFrames, ScanShortOfMemoryDeathTest, testing::ValuesIn(kScanWork), RowName);
