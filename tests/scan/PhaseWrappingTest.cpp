/*
 * Checks the N-step phase wrapping for single pixels and whole synthetic fringe sets. It covers
 * the phase, validity mask and modulation mask of each pixel, both thresholds at their edges, the
 * zero-denominator case, texture colouring and the mirrored copies, and calls refused for sizes
 * that do not fit. It also checks how the global phase maps are allocated, released and subtracted
 * into a depth map. WrapBytes and its three readers drive the one-pixel tests; the later tests
 * allocate the global maps gObjectMaps, gReferenceMaps, gDisplayMaps and gWrappedReferencePhase
 * themselves and release them again.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "scan/PhaseMaps.h"
#include "scan/PhaseWrapping.h"
#include "tests/scan/ScanTestMaps.h"
#include "tests/scan/SyntheticScan.h"

namespace {

// The three outputs of one WrapPhaseSteps call: a float phase and two byte masks, all 1x1 when
// built by WrapBytes.
struct Wrapped {
  cv::Mat phase, valid, modulation;
};

// Wraps one pixel whose N intensities are the given bytes.
Wrapped WrapBytes(const std::vector<int>& bytes, float modulationThreshold = 0.5f, float rangeThreshold = 0.02f) {
  // Each byte becomes a 1x1 frame, and bytes.size() is passed as the step count, so three bytes
  // make a three-step wrap.
  std::vector<cv::Mat> frames;
  for (int b : bytes) frames.push_back(Frame(1, 1, b));
  // The outputs exist before the call, at the frames' size and type, because WrapPhaseSteps
  // returns false for outputs that do not fit.
  Wrapped w{cv::Mat::zeros(1, 1, CV_32FC1), cv::Mat::zeros(1, 1, CV_8UC1), cv::Mat::zeros(1, 1, CV_8UC1)};
  // The null pointers leave out the colour frame, the texture and the three copies. EXPECT rather
  // than ASSERT lets a refused call still return its zeroed maps.
  EXPECT_TRUE(WrapPhaseSteps(static_cast<int>(bytes.size()), frames.data(), nullptr, w.phase, nullptr, w.valid,
                             w.modulation, nullptr, nullptr, nullptr, modulationThreshold, rangeThreshold));
  return w;
}

float Phase(const Wrapped& w) { return w.phase.at<float>(0, 0); }
int Valid(const Wrapped& w) { return w.valid.at<unsigned char>(0, 0); }
int Modulation(const Wrapped& w) { return w.modulation.at<unsigned char>(0, 0); }

// Modulation 1 marks a low-modulation pixel. A flat 100 has ratio 0 below 0.5 and is marked, while
// an all-black pixel gives 0 / 0 and its mask stays 0; both are invalid with phase 0.
TEST(PhaseWrapping, EqualIntensitiesGivePhaseZeroAndInvalid) {
  for (int steps : {3, 4, 5, 7}) {
    SCOPED_TRACE(steps);
    const Wrapped w = WrapBytes(std::vector<int>(steps, 100));
    EXPECT_EQ(Phase(w), 0.0f);
    EXPECT_EQ(Valid(w), 0);
    EXPECT_EQ(Modulation(w), 1);  // no modulation at all: ratio 0 is below 0.5
    const Wrapped black = WrapBytes(std::vector<int>(steps, 0));
    EXPECT_EQ(Phase(black), 0.0f);
    EXPECT_EQ(Valid(black), 0);
    EXPECT_EQ(Modulation(black), 0);  // 0 / 0
  }
}

TEST(PhaseWrapping, ModulationRatioAtThresholdCountsOnlyForThreeSteps) {
  // Three steps 1, 0, 1: range 1 over sum 2; four steps 1, 0, 0, 0: 0.5 * 1 over 1.
  EXPECT_EQ(Modulation(WrapBytes({255, 0, 255})), 1);
  // Worked ratios: three steps 1, 0, 1 give 1 / 2 = 0.5 and are marked at a threshold of 0.5. Four
  // steps 1, 0, 0, 0 give 0.5 * 1 / 1 = 0.5 and are marked only once the threshold rises to
  // 0.5001.
  EXPECT_EQ(Modulation(WrapBytes({255, 0, 0, 0})), 0);
  EXPECT_EQ(Modulation(WrapBytes({255, 0, 0, 0}, 0.5001f)), 1);
}

// A pixel is valid only when its modulation strictly exceeds the range threshold. Four steps 1, 0,
// 0, 0 measure 0.5, invalid at 0.5 and valid at 0.49; three steps 1, 0, 0 measure the range 1,
// invalid at 1.0 and valid at 0.99.
TEST(PhaseWrapping, RangeThresholdIsStrict) {
  EXPECT_EQ(Valid(WrapBytes({255, 0, 0, 0}, 0.5f, 0.5f)), 0);   // modulation exactly 0.5
  EXPECT_EQ(Valid(WrapBytes({255, 0, 0, 0}, 0.5f, 0.49f)), 1);
  EXPECT_EQ(Valid(WrapBytes({255, 0, 0}, 0.5f, 1.0f)), 0);      // three steps: the range 1
  EXPECT_EQ(Valid(WrapBytes({255, 0, 0}, 0.5f, 0.99f)), 1);
}

TEST(PhaseWrapping, ZeroDenominatorBecomesOneHundredThousandth) {
  const float up = 200.0f / 255.0f;
  EXPECT_EQ(Phase(WrapBytes({100, 0, 100, 200})), std::atan2(up, 1e-5f) / 6.2831855f);
  EXPECT_EQ(Phase(WrapBytes({100, 200, 100, 0})), std::atan2(-up, 1e-5f) / 6.2831855f);
  // A zero numerator over a negative denominator is half a cycle.
  EXPECT_EQ(Phase(WrapBytes({0, 50, 200, 50})), 0.5f);
}

TEST(PhaseWrapping, TextureCopiesAndBlueFirstColour) {
  const std::vector<cv::Mat> frames = {Frame(2, 3, 10), Frame(2, 3, 200), Frame(2, 3, 30), Frame(2, 3, 40)};
  cv::Mat colour(2, 3, CV_8UC3, cv::Scalar(51, 102, 255));  // blue, green, red
  cv::Mat phase = cv::Mat::zeros(2, 3, CV_32FC1), valid = cv::Mat::zeros(2, 3, CV_8UC1),
          modulation = cv::Mat::zeros(2, 3, CV_8UC1);
  cv::Mat texture(2, 3, CV_32FC3, cv::Scalar(0.7, 0.7, 0.7));
  cv::Mat phaseCopy = cv::Mat::zeros(2, 3, CV_32FC1), validCopy = cv::Mat::zeros(2, 3, CV_8UC1),
          modulationCopy = cv::Mat::zeros(2, 3, CV_8UC1);
  ASSERT_TRUE(WrapPhase4Step(frames[0], frames[1], frames[2], frames[3], nullptr, phase, &texture, valid, modulation,
                             &phaseCopy, &validCopy, &modulationCopy, 0.5f, 0.02f));
  EXPECT_EQ(texture.at<cv::Vec3f>(1, 2)[0], 0.7f);  // no colour frame: untouched
  ASSERT_TRUE(WrapPhase4Step(frames[0], frames[1], frames[2], frames[3], &colour, phase, &texture, valid, modulation,
                             &phaseCopy, &validCopy, &modulationCopy, 0.5f, 0.02f));
  EXPECT_EQ(texture.at<cv::Vec3f>(1, 2)[0], 1.0f);
  EXPECT_EQ(texture.at<cv::Vec3f>(1, 2)[1], 102.0f / 255.0f);
  EXPECT_EQ(texture.at<cv::Vec3f>(1, 2)[2], 51.0f / 255.0f);
  EXPECT_EQ(cv::norm(phase, phaseCopy, cv::NORM_INF), 0.0);
  EXPECT_EQ(cv::norm(valid, validCopy, cv::NORM_INF), 0.0);
  EXPECT_EQ(cv::norm(modulation, modulationCopy, cv::NORM_INF), 0.0);
  EXPECT_EQ(valid.at<unsigned char>(0, 0), 1);
}

// Three refused calls: one frame is 4x5 among 4x4 frames, the texture is 3x3 for 4x4 frames, and
// the third asks for six steps. Pixel (3, 3) keeping its 9 shows that none of them wrote the
// phase.
TEST(PhaseWrapping, CallsThatDoNotFitWriteNothing) {
  const std::vector<cv::Mat> frames = {Frame(4, 4, 10), Frame(4, 4, 200), Frame(4, 5, 30)};
  cv::Mat phase(4, 4, CV_32FC1, cv::Scalar(9.0f)), valid = cv::Mat::zeros(4, 4, CV_8UC1),
          modulation = cv::Mat::zeros(4, 4, CV_8UC1);
  EXPECT_FALSE(WrapPhaseSteps(3, frames.data(), nullptr, phase, nullptr, valid, modulation, nullptr, nullptr,
                              nullptr, 0.5f, 0.02f));
  const std::vector<cv::Mat> fitting = {Frame(4, 4, 10), Frame(4, 4, 200), Frame(4, 4, 30)};
  cv::Mat smallTexture = cv::Mat::zeros(3, 3, CV_32FC3);
  EXPECT_FALSE(WrapPhaseSteps(3, fitting.data(), nullptr, phase, &smallTexture, valid, modulation, nullptr,
                              nullptr, nullptr, 0.5f, 0.02f));
  EXPECT_FALSE(WrapPhaseSteps(6, fitting.data(), nullptr, phase, nullptr, valid, modulation, nullptr, nullptr,
                              nullptr, 0.5f, 0.02f));
  EXPECT_EQ(phase.at<float>(3, 3), 9.0f);
}

// Each formula recovers a known phase, for every step count.
TEST(PhaseWrapping, SyntheticFringesGiveTheTruePhaseModuloOne) {
  for (int steps : {3, 4, 5, 7}) {
    SCOPED_TRACE(steps);
    SyntheticScanSettings scene;
    scene.steps = steps;
    scene.noise = 0.0;
    // With the noise set to 0, only the 8-bit rounding of the frames separates the result from the
    // true phase.
    const SyntheticScan scan = MakeSyntheticScan(scene);
    cv::Mat phase = cv::Mat::zeros(scene.height, scene.width, CV_32FC1);
    cv::Mat valid = cv::Mat::zeros(scene.height, scene.width, CV_8UC1), modulation = valid.clone();
    ASSERT_TRUE(WrapPhaseSteps(steps, scan.frames.data(), nullptr, phase, nullptr, valid, modulation, nullptr,
                               nullptr, nullptr, 0.5f, 0.02f));
    double worst = 0.0;
    for (int r = 0; r < scene.height; ++r)
      for (int c = 0; c < scene.width; ++c) {
        const bool lit = scan.lit.at<unsigned char>(r, c);
        // The validity mask must equal the lit region pixel for pixel.
        ASSERT_EQ(valid.at<unsigned char>(r, c), lit ? 1 : 0) << r << "," << c;
        if (!lit) continue;
        const double d = phase.at<float>(r, c) - scan.truePhase.at<double>(r, c);
        // The wrapped phase matches the truth only modulo one cycle, so d - round(d) drops the
        // whole-cycle part before the error is taken.
        worst = std::max(worst, std::fabs(d - std::round(d)));
        // Wrapped phases lie in (-0.5, 0.5].
        ASSERT_GT(phase.at<float>(r, c), -0.5f);
        ASSERT_LE(phase.at<float>(r, c), 0.5f);
      }
    EXPECT_LT(worst, 0.005);  // 8-bit rounding of a 90-level amplitude
  }
}

// The same settings make both scans, and the second argument false gives the reference. The four
// map sets must be allocated at 40x30 before the combined wrap fills them. Afterwards the display
// phase must equal the object phase, and the wrapped reference copy must equal the reference
// phase.
TEST(PhaseWrapping, VirtualScannerPassFillsObjectReferenceAndCopies) {
  SyntheticScanSettings scene;
  scene.width = 40;
  scene.height = 30;
  scene.border = 2;
  scene.hemisphereRadius = 8;
  const SyntheticScan object = MakeSyntheticScan(scene), reference = MakeSyntheticScan(scene, false);
  AllocateObjectPhaseMaps(40, 30);
  AllocateReferencePhaseMaps(40, 30);
  AllocateDisplayPhaseMaps(40, 30);
  AllocateWrappedReferenceCopy(40, 30);
  ASSERT_TRUE(WrapPhase4StepObjectAndReference(object.frames[0], object.frames[1], object.frames[2], object.frames[3],
                                               &object.colour, reference.frames[0], reference.frames[1],
                                               reference.frames[2], reference.frames[3], 0.5f, 0.02f));
  EXPECT_EQ(cv::norm(gObjectMaps.phase, gDisplayMaps.phase, cv::NORM_INF), 0.0);
  EXPECT_EQ(cv::norm(gReferenceMaps.phase, gWrappedReferencePhase, cv::NORM_INF), 0.0);
  EXPECT_GT(cv::norm(gObjectMaps.phase, gReferenceMaps.phase, cv::NORM_INF), 0.1);  // the hemisphere
  EXPECT_EQ(gObjectMaps.texture.at<cv::Vec3f>(10, 20)[0], 100.0f / 255.0f);  // red
  ReleaseScanPhaseMaps();
  // ReleaseScanPhaseMaps empties the object, reference and copy maps together.
  EXPECT_TRUE(gObjectMaps.phase.empty() && gReferenceMaps.validMask.empty() && gWrappedReferencePhase.empty());
}

// Releasing absent maps does nothing. Allocating at width 5 and height 4 gives all five object
// maps 4 rows and 5 columns, whatever their earlier size. ReleasePatternImages empties pattern 4
// but leaves pattern 5, and ReleaseAllPatternImages empties pattern 6 as well.
TEST(PhaseMaps, ReleaseAndReallocateAtAnotherSize) {
  ReleaseObjectPhaseMaps();  // absent maps: nothing happens
  AllocateObjectPhaseMaps(8, 6);
  ReleaseObjectPhaseMaps();
  AllocateObjectPhaseMaps(5, 4);
  for (const cv::Mat* m : {&gObjectMaps.texture, &gObjectMaps.phase, &gObjectMaps.validMask,
                           &gObjectMaps.modulationMask, &gObjectMaps.markerMap}) {
    EXPECT_EQ(m->rows, 4);
    EXPECT_EQ(m->cols, 5);
  }
  AllocatePatternImages7(3, 2);
  ReleasePatternImages();
  EXPECT_TRUE(gFringePatterns[4].empty());
  EXPECT_FALSE(gFringePatterns[5].empty());
  ReleaseAllPatternImages();
  EXPECT_TRUE(gFringePatterns[6].empty());
  ReleaseObjectPhaseMaps();
}

// Every depth pixel is object phase less reference phase: 2.5 - 0.75 = 1.75. A 2x2 reference
// against a 3x2 object is refused and the output is left empty.
TEST(PhaseMaps, DepthMapIsObjectLessReference) {
  AllocateObjectPhaseMaps(3, 2);
  AllocateReferencePhaseMaps(3, 2);
  gObjectMaps.phase.setTo(2.5f);
  gReferenceMaps.phase.setTo(0.75f);
  cv::Mat depth;
  ASSERT_TRUE(ComputeDepthMap(depth));
  EXPECT_EQ(depth.at<float>(1, 2), 1.75f);
  AllocateReferencePhaseMaps(2, 2);  // fewer pixels than the object: refused
  cv::Mat untouched;
  EXPECT_FALSE(ComputeDepthMap(untouched));
  EXPECT_TRUE(untouched.empty());
  ReleaseScanPhaseMaps();
}

}  // namespace
