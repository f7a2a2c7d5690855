/*
 * Checks the sinusoidal fringe generator. RenderFringePattern fills one float matrix with whole
 * periods of A + B·cos. GenerateFringePatterns fills the shared gFringePatterns slots for the step
 * count of the global FringePatternType. FringePatternTo8Bit and SaveFringePatterns turn those
 * slots into 8-bit pictures and numbered files. Results are read back through the slots, the Ui()
 * message recorder and gPatternsGenerated, and one test feeds generated sets to WrapPhaseSteps to
 * check their phase.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "scan/FringePatterns.h"
#include "scan/PhaseMaps.h"
#include "scan/PhaseWrapping.h"
#include "tests/support/TestPaths.h"
#include "tests/support/UiRecorder.h"

namespace {

// The slots and FringePatternType are globals, so releasing the slots before and after each test
// keeps one test's pictures from reaching the next.
class FringePatterns : public testing::Test {
 protected:
  void SetUp() override {
    ReleaseAllPatternImages();
    FringePatternType = 2;
    gPatternsGenerated = 0;
  }
  void TearDown() override { ReleaseAllPatternImages(); }
};

// The sample the renderer computes for column position k of a period of P.
float Sample(int P, int k, double shift, double A, double B) {
  // The angle is summed k times instead of multiplied so its float rounding matches the renderer's
  // samples, which the tests compare with exact equality.
  const float step = 6.2831855f / static_cast<float>(P);
  float angle = 0.0f;
  for (int i = 0; i < k; ++i) angle += step;
  return static_cast<float>(A + B * std::cos(static_cast<double>(angle) + shift));
}

}  // namespace

TEST_F(FringePatterns, WholePeriodsOnlyAndTheStripBeyondIsZero) {
  struct Case {
    // written is the width rounded down to a multiple of the pitch: only whole periods are drawn.
    int pitch, width, written;
  };
  // 512 / 32 is exactly 16 periods, 512 / 30 leaves 17 periods (510 columns), and 20 / 7 leaves 2
  // periods (14 columns).
  for (const Case& c : {Case{32, 512, 512}, Case{30, 512, 510}, Case{7, 20, 14}}) {
    // Old contents in the slot must not survive into the undrawn strip.
    cv::Mat pattern(4, c.width, CV_32FC1, cv::Scalar(-777.0f));
    RenderFringePattern(pattern, true, c.pitch, 0.0, 127.5, 127.5, c.width, 4);
    for (int col = 0; col < c.width; ++col) {
      const float expected = col < c.written ? Sample(c.pitch, col % c.pitch, 0.0, 127.5, 127.5) : 0.0f;
      ASSERT_EQ(pattern.at<float>(0, col), expected) << c.pitch << " col " << col;
      ASSERT_EQ(pattern.at<float>(3, col), expected) << c.pitch << " col " << col;
    }
  }
}

TEST_F(FringePatterns, HorizontalPatternsVaryDownTheRows) {
  cv::Mat pattern;
  // The false flag makes the fringes vary along rows: 64 rows at pitch 30 hold two periods (60
  // rows), and rows 60..63 are zero.
  RenderFringePattern(pattern, false, 30, 0.0, 100.0, 50.0, 3, 64);
  ASSERT_EQ(pattern.rows, 64);
  for (int r = 0; r < 64; ++r) {
    const float expected = r < 60 ? Sample(30, r % 30, 0.0, 100.0, 50.0) : 0.0f;
    for (int c = 0; c < 3; ++c) ASSERT_EQ(pattern.at<float>(r, c), expected) << r;
  }
}

TEST_F(FringePatterns, PitchOneGivesTheShiftedCosineEverywhere) {
  cv::Mat pattern;
  // With pitch 1 the step is a full turn and k is always 0, so each pixel is A + B·cos(shift);
  // cos(π/2) is only near zero, hence the float tolerance.
  RenderFringePattern(pattern, true, 1, 3.14159265358979323846 / 2.0, 100.0, 50.0, 9, 2);
  for (int c = 0; c < 9; ++c) EXPECT_FLOAT_EQ(pattern.at<float>(1, c), 100.0f);
  // Shift 0 gives exactly 200 + 127.5 = 327.5, above 255, so the float slot is not clamped.
  RenderFringePattern(pattern, true, 1, 0.0, 200.0, 127.5, 9, 2);
  for (int c = 0; c < 9; ++c) EXPECT_EQ(pattern.at<float>(0, c), 327.5f);
}

TEST_F(FringePatterns, GenerationFillsTheSlotsOfTheTypeAndReports) {
  struct Case {
    int type, steps;
    const char* text;
  };
  // Types 1, 6, 3 and 8 give 3, 4, 5 and 7 steps, as in the table of TypeLabelsAndStepCounts.
  for (const Case& c : {Case{1, 3, "3-Step sinusoidal patterns has been generated successfully!"},
                        Case{6, 4, "4-Step sinusoidal patterns has been generated successfully!"},
                        Case{3, 5, "5-Step sinusoidal patterns has been generated successfully!"},
                        Case{8, 7, "7-Step sinusoidal patterns has been generated successfully!"}}) {
    Ui().Clear();
    FringePatternType = c.type;
    GenerateFringePatterns(16, 127.5, 127.5, 64, 48);
    for (int k = 0; k < kPatternSlotCount; ++k) EXPECT_EQ(!gFringePatterns[k].empty(), k < c.steps) << c.type;
    EXPECT_EQ(gFringePatterns[0].cols, 64);
    EXPECT_EQ(gFringePatterns[0].rows, 48);
    ASSERT_EQ(Ui().messages.size(), 1u);
    EXPECT_EQ(Ui().messages[0].text, c.text);
    EXPECT_EQ(Ui().messages[0].caption, "Done");
    EXPECT_EQ(gPatternsGenerated, 1);
  }
  // Seven steps: slots 1 and 5, 3 and 7 are the same pictures.
  FringePatternType = 4;
  GenerateFringePatterns(16, 127.5, 127.5, 64, 8);
  EXPECT_EQ(cv::norm(gFringePatterns[0], gFringePatterns[4], cv::NORM_INF), 0.0);
  EXPECT_LT(cv::norm(gFringePatterns[2], gFringePatterns[6], cv::NORM_INF), 1e-3);
  // Pitch 0 does nothing at all.
  Ui().Clear();
  // A zero pitch returns before any slot or message is touched, so slot 6 from the seven-step run
  // above stays filled.
  GenerateFringePatterns(0, 127.5, 127.5, 64, 8);
  EXPECT_TRUE(Ui().messages.empty());
  EXPECT_FALSE(gFringePatterns[6].empty());
}

TEST_F(FringePatterns, TypeLabelsAndStepCounts) {
  EXPECT_EQ(FringePatternTypeForLabel("Vertical 3-Step"), 1);
  EXPECT_EQ(FringePatternTypeForLabel("Horizontal 7-Step"), 8);
  // Labels must match exactly, so a lowercase "step" gives 0, as does a null label.
  EXPECT_EQ(FringePatternTypeForLabel("Vertical 4-step"), 0);
  EXPECT_EQ(FringePatternTypeForLabel(nullptr), 0);
  // Types 1 to 4 and 5 to 8 share the step counts 3, 4, 5 and 7, and types 0 and 9 give 0.
  const int steps[] = {0, 3, 4, 5, 7, 3, 4, 5, 7, 0};
  for (int t = 0; t <= 9; ++t) EXPECT_EQ(FringeStepCount(t), steps[t]) << t;
}

TEST_F(FringePatterns, EightBitViewRoundsAndClamps) {
  cv::Mat slot(1, 4, CV_32FC1);
  slot.at<float>(0, 0) = 327.5f;
  slot.at<float>(0, 1) = -3.0f;
  slot.at<float>(0, 2) = 10.4f;
  slot.at<float>(0, 3) = 10.6f;
  // Values are rounded to nearest and clamped to 0..255: 327.5 → 255, -3 → 0, 10.4 → 10 and 10.6 →
  // 11.
  const cv::Mat bytes = FringePatternTo8Bit(slot);
  ASSERT_EQ(bytes.type(), CV_8UC1);
  EXPECT_EQ(bytes.at<unsigned char>(0, 0), 255);
  EXPECT_EQ(bytes.at<unsigned char>(0, 1), 0);
  EXPECT_EQ(bytes.at<unsigned char>(0, 2), 10);
  EXPECT_EQ(bytes.at<unsigned char>(0, 3), 11);
  EXPECT_TRUE(FringePatternTo8Bit(cv::Mat()).empty());
}

// Every N-step set the generator makes wraps to the phase of the pattern itself, so a flat
// plane scanned with 3, 4, 5 or 7 steps comes out at the same phase.
TEST_F(FringePatterns, EveryStepCountWrapsItsOwnPatternsToTheSamePhase) {
  const int pitch = 32, width = 64;
  for (int type : {1, 2, 3, 4}) {
    FringePatternType = type;
    // B = 100 around 127.5 keeps samples within 27.5..227.5, so the 8-bit conversion clips nothing
    // before wrapping.
    GenerateFringePatterns(pitch, 127.5, 100.0, width, 2);
    const int steps = FringeStepCount(type);
    std::vector<cv::Mat> frames;
    for (int k = 0; k < steps; ++k) frames.push_back(FringePatternTo8Bit(gFringePatterns[k]));
    cv::Mat phase = cv::Mat::zeros(2, width, CV_32FC1), valid = cv::Mat::zeros(2, width, CV_8UC1),
            modulation = valid.clone();
    ASSERT_TRUE(WrapPhaseSteps(steps, frames.data(), nullptr, phase, nullptr, valid, modulation, nullptr, nullptr,
                               nullptr, 0.5f, 0.02f));
    for (int c = 0; c < width; ++c) {
      // Pitch 32 divides width 64, so every column is drawn and the expected phase in turns is the
      // column's place in its period: for example, column 40 gives 8/32 = 0.25.
      double expected = static_cast<double>(c % pitch) / pitch;
      double difference = phase.at<float>(1, c) - expected;
      // For example, a phase of 0.999 against an expected 0 leaves 0.999 - 1 = -0.001.
      difference -= std::round(difference);  // compare on the circle
      ASSERT_LT(std::abs(difference), 0.01) << steps << "-step column " << c;
    }
  }
}

TEST_F(FringePatterns, SavingWritesNumberedNormalisedFiles) {
  const std::string base = TestTempFile("set.bmp");
  // Nothing generated: the error and no file.
  EXPECT_FALSE(SaveFringePatterns(base, ".png"));
  EXPECT_TRUE(Ui().HasMessage("Error", "Ops! Sinusoidal Patterns are not generated yet!"));
  EXPECT_FALSE(std::filesystem::exists(base + "_1000000.png"));

  FringePatternType = 4;  // seven, then three: only three files are written
  GenerateFringePatterns(30, 200.0, 127.5, 64, 8);
  FringePatternType = 1;
  // The three-step run empties slots 3..6 of the seven-step set, so only slots 0..2 are saved.
  GenerateFringePatterns(30, 200.0, 127.5, 64, 8);
  Ui().Clear();
  ASSERT_TRUE(SaveFringePatterns(base, ".png"));
  EXPECT_TRUE(Ui().HasMessage("Done", "Sinusoidal Patterns have been saved at " + base));
  for (int k = 0; k < 3; ++k) {
    const std::string name = base + "_100000" + std::to_string(k) + ".png";
    const cv::Mat saved = cv::imread(name, cv::IMREAD_UNCHANGED);
    ASSERT_FALSE(saved.empty()) << name;
    EXPECT_EQ(saved.type(), CV_8UC1);
    EXPECT_EQ(saved.cols, 64);
    double low = 0, high = 0;
    cv::minMaxLoc(saved, &low, &high);
    EXPECT_EQ(low, 0.0);  // the zeroed strip (columns 60..63) is the smallest value
    EXPECT_EQ(high, 255.0);
    // Column 62 is in the zero strip, because pitch 30 fills only columns 0..59 of 64.
    EXPECT_EQ(saved.at<unsigned char>(3, 62), 0);
  }
  EXPECT_FALSE(std::filesystem::exists(base + "_1000003.png"));
  // Slot 6 of base "a/b" is named with the suffix _1000006.
  EXPECT_EQ(FringePatternFileName("a/b", 6, ".bmp"), "a/b_1000006.bmp");

  // A folder that does not exist: the failure is reported, not the success.
  Ui().Clear();
  EXPECT_FALSE(SaveFringePatterns(TestTempFile("no/such/folder/set"), ".bmp"));
  // A failed save counts the saved files against all attempted ones and lists each unsaved name
  // without its folder, with the folder given once in parentheses.
  EXPECT_TRUE(Ui().HasMessage("Error", "0 of the 3 files are saved; not saved: set_1000000.bmp, set_1000001.bmp, "
                                       "set_1000002.bmp (in " + TestTempFile("no/such/folder") + ")."));
  EXPECT_FALSE(Ui().HasMessage("Done"));

  // Tiff keeps 8 bits too.
  ASSERT_TRUE(SaveFringePatterns(TestTempFile("t"), ".tif"));
  EXPECT_EQ(cv::imread(TestTempFile("t_1000001.tif"), cv::IMREAD_UNCHANGED).type(), CV_8UC1);
}
