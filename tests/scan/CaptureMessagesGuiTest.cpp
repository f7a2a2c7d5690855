// The capture thread's messages to the GUI thread while the toolkit's message queue is full:
// preview frames fill it whenever the GUI thread is held up (a patch being aligned, a loaded
// machine). A pattern change or a completed scan posted then must still arrive.
#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Image.H>

#include <atomic>
#include <thread>

#include "scan/CaptureState.h"
#include "scan/LiveScanning.h"
#include "scan/PatternSwitching.h"
#include "scan/PatternWindow.h"
#include "scan/PhaseMaps.h"
#include "scan/ScanGrid.h"
#include "scan/ScanState.h"
#include "tests/scan/ScanStateKept.h"
#include "tests/scan/SyntheticScan.h"
#include "tests/shell/ShellGuiFixture.h"

namespace {

void Nothing(void*) {}

class CaptureMessages : public testing::Test {
 protected:
  MainWindowKept window_{EnsureMainWindow};
  ScanStateKept scan_;
};

// What a GUI thread held up behind preview frames leaves: a queue that refuses the next message.
void FillTheQueue() {
  for (int i = 0; i < 1000000 && Fl::awake(Nothing, nullptr) == 0; ++i) {
  }
}

TEST_F(CaptureMessages, AScanCompletedWhileTheQueueIsFullStillArrives) {
  EnsureMainWindowAndView();
  Fl::lock();  // thread support, as the program enables it at start
  InstallSequencePosters();
  SyntheticScanSettings surface;
  surface.width = 160;
  surface.height = 120;
  surface.verticalFringes = true;
  surface.fringePeriod = 16.0;
  const SyntheticScan scan = MakeSyntheticScan(surface);
  gCaptureState.roiWidth = surface.width;
  gCaptureState.roiHeight = surface.height;
  AllocateSequenceBuffers(4);
  gScanImageWidth = surface.width;
  gScanImageHeight = surface.height;
  ASSERT_EQ(AllocateScanGrid(), 1);
  gVerticalFringes = 1;
  BeginScanRendering(false);
  gScanVertexCount = -7;

  gCaptureState.captureRunning = true;
  FillTheQueue();
  std::atomic<bool> handed{false};
  std::thread capture([&] {
    auto* sequence = new CapturedSequence;
    sequence->steps = 4;
    sequence->frames = scan.frames;
    sequence->texture = scan.colour;
    gSequencePoster(sequence);
    handed = true;
  });
  const bool converted = PumpUntil([] { return gScanVertexCount != -7; }, 30);
  PumpUntil([&] { return handed.load(); }, 30);
  capture.join();
  gCaptureState.captureRunning = false;
  EXPECT_TRUE(converted) << "the completed scan was dropped";
  EXPECT_GT(gScanVertexCount, 0);
}

TEST_F(CaptureMessages, APatternChangeWhileTheQueueIsFullIsStillShown) {
  EnsureMainWindowAndView();
  Fl::lock();
  InstallSequencePosters();
  Fl_Double_Window window(0, 0, 64, 48);
  Fl_Box box(0, 0, 64, 48);
  window.end();
  Fl_Box* kept = gPatternBox;
  gPatternBox = &box;
  gCaptureState.captureRunning = true;
  FillTheQueue();
  // The empty box is asked for: any picture in the box must go.
  Fl_RGB_Image* picture = new Fl_RGB_Image(new unsigned char[3 * 4](), 2, 2, 3);
  picture->alloc_array = 1;
  box.image(picture);
  std::thread capture([] { gPatternDisplayPoster(PatternScheduleStep::kEmptyBox); });
  const bool shown = PumpUntil([&] { return box.image() == nullptr; }, 30);
  capture.join();
  gCaptureState.captureRunning = false;
  gPatternBox = kept;
  EXPECT_TRUE(shown) << "the pattern change was dropped";
  delete picture;
}

// A stopped capture never waits for the GUI thread: it may be the one joining the capture.
TEST_F(CaptureMessages, AStoppedCaptureDoesNotWaitForAFullQueue) {
  EnsureMainWindowAndView();
  Fl::lock();
  InstallSequencePosters();
  gCaptureState.captureRunning = false;
  FillTheQueue();
  std::atomic<bool> handed{false};
  std::thread capture([&] {
    gSequencePoster(new CapturedSequence);
    handed = true;
  });
  capture.join();  // returns at once, without the GUI thread draining anything
  EXPECT_TRUE(handed);
  Fl::check();
}

}  // namespace
