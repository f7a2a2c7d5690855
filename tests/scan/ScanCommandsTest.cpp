// The scan commands: the two ways a scan becomes an ordinary model, and phase to points
// telling a reference of another size once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <opencv2/videoio.hpp>

#include "app/lifecycle/Lifecycle.h"
#include "app/model/RenderFlags.h"
#include "scan/CameraCapture.h"
#include "scan/PhaseMaps.h"
#include "scan/PhaseTo3D.h"
#include "scan/ScanCommands.h"
#include "scan/ScanGrid.h"
#include "scan/ScanState.h"
#include "scan/ScanTriangulation.h"
#include "tests/scan/ScanMeshFixture.h"
#include "tests/scan/ScanTestMaps.h"
#include "tests/scan/CaptureRecorder.h"
#include "tests/support/TestPaths.h"
#include "tests/support/UiRecorder.h"

namespace {

bool Same(const Int3& a, const Int3& b) { return a.v0 == b.v0 && a.v1 == b.v1 && a.v2 == b.v2; }

PhaseMapSet MarkedSet(int rows, int cols, const std::vector<float>& phase) {
  PhaseMapSet s = MakePhaseSet(rows, cols, phase);
  s.markerMap.setTo(kUnwrappedMarker);
  return s;
}

TEST_F(ScanMeshTest, OffScanningKeepsTheLiveMeshAsTheModel) {
  StartScanTriangulation();
  TriangulateLiveScan();
  gPatchCount = 3;
  StopScanningKeepMesh();
  EXPECT_TRUE(Ui().pauses.empty());  // the stop waits for the capture thread, not a clock
  EXPECT_EQ(gSurfaceScanning, 0);
  EXPECT_EQ(gVertexCount, 20);
  EXPECT_EQ(gTriangleCount, 24);
  EXPECT_EQ(gVertexColors[3].b, 3.0f / 5);
  EXPECT_EQ(gPatchCount, 3);
  EXPECT_EQ(gRenderFlags.drawModel, 1);
  EXPECT_EQ(gColorsShown, 1);
  EXPECT_NEAR(gVertexNormals[7].z, 1.0f, 1e-6);  // unit normals of an ordinary model
  EXPECT_TRUE(gObjectMaps.markerMap.empty());
  EXPECT_EQ(gScanVertices, nullptr);
}

// A camera still running when scanning stops: the capture thread has ended and the
// capture is released when the stop returns, and no pause was asked of the GUI thread.
TEST_F(ScanMeshTest, StoppingWithTheCameraRunningJoinsTheCaptureWithoutAPause) {
  CaptureRecorder::Get().Install();
  gCaptureState.roiWidth = 64;
  gCaptureState.roiHeight = 48;
  gCaptureState.panel.roiX = gCaptureState.panel.roiY = 0;
  gCaptureState.panel.recordVideo = false;
  gCaptureState.dataFolder = TestDataFolder();
  const std::string video = TestTempFile("slow-camera.avi");
  {
    cv::VideoWriter writer(video, cv::CAP_OPENCV_MJPEG, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 2.0,
                           cv::Size(80, 60), true);
    ASSERT_TRUE(writer.isOpened());
    for (int k = 0; k < 20; ++k) writer.write(cv::Mat(60, 80, CV_8UC3, cv::Scalar::all(10 * k)));
  }
  CaptureOpenRequest request;
  request.videoFile = true;
  request.videoPath = video;
  ASSERT_EQ(OpenCapture(request), CaptureOpenResult::Opened);
  StartCaptureThread();  // half a second a frame: still running when the stop comes
  ASSERT_TRUE(gCaptureState.thread.joinable());
  StartScanTriangulation();
  TriangulateLiveScan();
  StopScanningKeepMesh();
  EXPECT_FALSE(gCaptureState.thread.joinable());
  EXPECT_FALSE(IsCaptureOpen());
  EXPECT_TRUE(Ui().pauses.empty());
  EXPECT_EQ(gSurfaceScanning, 0);
  EXPECT_EQ(gTriangleCount, 24);  // the live mesh kept
  gCaptureMessagePoster = nullptr;
}

TEST_F(ScanMeshTest, ClosingTriangulatesAfreshAndKeepsOnlyTrianglesThatPass) {
  // Squash cell (0, 0) from the right: its (BR, TL, TR) gets a corner of 1.5 degrees.
  gVertices[1] = Float3{0.05f, 0, 0};
  ConvertScanToModel();
  EXPECT_EQ(gVertexCount, 20);
  ASSERT_EQ(gTriangleCount, 23);  // of 24 candidates
  EXPECT_TRUE(Same(gTriangles[0], Int3{5, 0, 6}));  // cell (0, 0): (BL, TL, BR) only
  EXPECT_TRUE(Same(gTriangles[1], Int3{7, 1, 2}));  // cell (0, 1): (BR, TL, TR), (BL, TL, BR)
  EXPECT_TRUE(Same(gTriangles[2], Int3{6, 1, 7}));
  EXPECT_EQ(gVertexColors[4].b, 4.0f / 5);
  EXPECT_TRUE(gObjectMaps.phase.empty());
}

// A frozen conversion leaves fewer points than the markers now number.
TEST_F(ScanMeshTest, ClosingWithMoreMarkedPixelsThanPointsUsesOnlyThePoints) {
  gVertexCount = 12;
  ConvertScanToModel();
  EXPECT_EQ(gVertexCount, 12);
  for (int i = 0; i < gTriangleCount; ++i) {
    EXPECT_LT(gTriangles[i].v0, 12);
    EXPECT_LT(gTriangles[i].v1, 12);
    EXPECT_LT(gTriangles[i].v2, 12);
  }
  EXPECT_EQ(gTriangleCount, 10);  // the top row of cells and the first cell below it
}

TEST(ScanPhaseToPoints, ReferenceOfAnotherSizeIsToldOnceUntilTheSizesChange) {
  gScanImageWidth = 4;
  gScanImageHeight = 4;
  ASSERT_EQ(AllocateScanGrid(), 1);
  gObjectMaps = MarkedSet(4, 4, {});
  gReferenceMaps = MakePhaseSet(4, 5, {});
  auto convert = [] {
    return ScanPhaseToPointsWithReference(gScanVertices, gScanColors, 32, 60, 0, 200, 140, 140, 1, 1, 1, 1, false);
  };
  EXPECT_EQ(convert(), 0);
  EXPECT_EQ(convert(), 0);
  ASSERT_EQ(Ui().messages.size(), 1u);
  EXPECT_EQ(Ui().messages[0].caption, "Error");
  EXPECT_EQ(Ui().messages[0].text, kReferenceSizeMismatchText);
  gReferenceMaps = MarkedSet(4, 4, {});
  EXPECT_EQ(convert(), 16);
  gReferenceMaps = MakePhaseSet(3, 4, {});
  EXPECT_EQ(convert(), 0);
  EXPECT_EQ(Ui().messages.size(), 2u);
  ReleaseScanPhaseMaps();
  ResetSystem(true);
  gScanImageWidth = gScanImageHeight = 40000;
}

}  // namespace
