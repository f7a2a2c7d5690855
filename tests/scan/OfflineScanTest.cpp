// Offline scans and the reference phase from numbered picture sets that the tests write
// from a known surface: heights recovered, missing and mismatched pictures refused with
// the maps kept, the "GN" smoothing rule and the choice of any member of a set.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "app/lifecycle/Lifecycle.h"
#include "imaging/PictureDamage.h"
#include "imaging/PictureKinds.h"
#include "imaging/PictureFiles.h"
#include "imaging/UnreadPictures.h"
#include "scan/OfflineScan.h"
#include "scan/PhaseMaps.h"
#include "scan/PhaseTo3D.h"
#include "scan/ScanGrid.h"
#include "scan/ScanPlyExport.h"
#include "scan/ScanState.h"
#include "scan/ScanTriangulation.h"
#include "tests/scan/ScanStateKept.h"
#include "tests/scan/ScanTestMaps.h"
#include "tests/scan/SyntheticScan.h"
#include "tests/support/FileContents.h"
#include "tests/support/JpegFixtures.h"
#include "tests/support/TestPaths.h"
#include "tests/support/UiRecorder.h"

namespace {

// As in the end-to-end tests: far above the noise, far below a whole cycle.
constexpr double kPhaseTolerance = 0.03;

SyntheticScanSettings SmallSpec(int steps) {
  SyntheticScanSettings surface;
  surface.width = 120;
  surface.height = 90;
  surface.steps = steps;
  surface.hemisphereRadius = 20.0;
  return surface;
}

// "Flood-Fill" starts in the best 128 x 128 block: it needs a set a little larger.
SyntheticScanSettings EveryMethodSpec(int steps) {
  SyntheticScanSettings surface = SmallSpec(steps);
  surface.width = 160;
  surface.height = 136;
  return surface;
}

// The set under the test's folder as "<stem>_1000000<ext>" on.
std::string WriteSet(const std::string& stem, const std::vector<cv::Mat>& pictures, const std::string& ext = ".png") {
  const std::string first = WriteOfflineSet(TestTempFile(stem + "_"), pictures, ext);
  EXPECT_NE(first, "") << stem;
  return first;
}

std::string MemberName(const std::string& stem, int index, const std::string& ext = ".png") {
  return TestTempFile(stem + "_" + std::to_string(1000000 + index) + ext);
}

// measured - expected over the lit interior where marked: one whole-cycle offset and a
// small residual. flipped: the maps hold the pictures upside down.
struct Agreement {
  int pixels = 0;
  int offsets = 0;
  double worst = 0.0;
};

Agreement CompareToTruth(const cv::Mat& measured, const cv::Mat& markers, const cv::Mat& expected, int border,
                         bool flipped) {
  Agreement a;
  long long offset = 0;
  for (int r = border + 2; r < measured.rows - border - 2; ++r)
    for (int c = border + 2; c < measured.cols - border - 2; ++c) {
      if (markers.at<float>(r, c) != kUnwrappedMarker) continue;
      const int fileRow = flipped ? measured.rows - 1 - r : r;
      const double d = measured.at<float>(r, c) - expected.at<double>(fileRow, c);
      const long long n = std::llround(d);
      if (a.pixels == 0 || n != offset) ++a.offsets;
      offset = n;
      ++a.pixels;
      a.worst = std::max(a.worst, std::fabs(d - n));
    }
  return a;
}

cv::Mat AllMarked(const cv::Mat& like) { return cv::Mat(like.rows, like.cols, CV_32FC1, cv::Scalar(kUnwrappedMarker)); }

class OfflineScanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ReleaseScanPhaseMaps();
    gScanImageWidth = 40000;
    gScanImageHeight = 40000;
    gScanState = ScanState();
    gSurfaceScanning = 0;
    gOfflineSettingsReader = nullptr;
  }
  void TearDown() override {
    ReleaseScanPhaseMaps();
    gUnwrapAlgorithm = UnwrapAlgorithm();
  }
  ScanStateKept scan_;
};

TEST_F(OfflineScanTest, EveryStepCountRecoversTheSurfaceWithAndWithoutReference) {
  for (int steps : {3, 4, 5, 7})
    for (bool withReference : {false, true}) {
      SCOPED_TRACE("steps " + std::to_string(steps) + (withReference ? " with reference" : " without reference"));
      const SyntheticScanSettings surface = SmallSpec(steps);
      const std::vector<cv::Mat> pictures = OfflineSetPictures(surface, withReference);
      const std::string stem = "e2e" + std::to_string(steps) + (withReference ? "r" : "");
      WriteSet(stem, pictures);
      Ui().Clear();
      // Any member picks the set: here the texture picture.
      ASSERT_TRUE(ScanFromImageFiles(steps, withReference, MemberName(stem, steps), OfflineScanSettings()));
      EXPECT_EQ(gScanImageWidth, surface.width);
      EXPECT_EQ(gScanImageHeight, surface.height);
      ASSERT_EQ(Ui().messages.size(), 1u);
      EXPECT_EQ(Ui().messages[0].caption, "Done");
      EXPECT_EQ(Ui().messages[0].text, OfflineScanDoneText(steps, withReference, UnwrapMethod::QualityGuided));

      const SyntheticScan truth = MakeSyntheticScan(surface, true);
      if (!withReference) {
        const Agreement a = CompareToTruth(gObjectMaps.phase, gObjectMaps.markerMap, truth.truePhase, surface.border, true);
        EXPECT_GT(a.pixels, (surface.width - 2 * surface.border - 4) * (surface.height - 2 * surface.border - 4) * 9 / 10);
        EXPECT_EQ(a.offsets, 1);
        EXPECT_LT(a.worst, kPhaseTolerance);
      } else {
        ASSERT_FALSE(gWrappedReferencePhase.empty());
        cv::Mat depth;
        ASSERT_TRUE(ComputeDepthMap(depth));
        const cv::Mat expected = truth.truePhase - MakeSyntheticScan(surface, false).truePhase;
        const Agreement a = CompareToTruth(depth, gObjectMaps.markerMap, expected, surface.border, true);
        EXPECT_GT(a.pixels, (surface.width - 2 * surface.border - 4) * (surface.height - 2 * surface.border - 4) * 9 / 10);
        EXPECT_EQ(a.offsets, 1);
        EXPECT_LT(a.worst, kPhaseTolerance);
      }
    }
}

TEST_F(OfflineScanTest, RowZeroOfTheMapsIsTheBottomRowOfThePictures) {
  std::vector<cv::Mat> pictures = OfflineSetPictures(SmallSpec(4), false);
  const cv::Vec3b bottomLeft = pictures[4].at<cv::Vec3b>(pictures[4].rows - 1, 0);
  ASSERT_TRUE(ScanFromPictureSet(4, false, pictures, OfflineScanSettings()));
  const cv::Vec3f texel = gObjectMaps.texture.at<cv::Vec3f>(0, 0);  // red, green, blue
  EXPECT_NEAR(texel[0], bottomLeft[2] / 255.0f, 1e-3);
  EXPECT_NEAR(texel[1], bottomLeft[1] / 255.0f, 1e-3);
}

// A set saved as Sun rasters (one of the set types) holds grey fringe pictures, which OpenCV
// read as all black when asked for grey: the set scans as its PNG twin does.
TEST_F(OfflineScanTest, ASetOfSunRastersScansAsItsPngTwin) {
  const std::vector<cv::Mat> pictures = OfflineSetPictures(SmallSpec(4), false);
  ASSERT_EQ(pictures[0].channels(), 1);
  WriteSet("twin", pictures);
  ASSERT_TRUE(ScanFromImageFiles(4, false, MemberName("twin", 0), OfflineScanSettings()));
  const cv::Mat phase = gObjectMaps.phase.clone(), markers = gObjectMaps.markerMap.clone();
  WriteSet("raster", pictures, ".ras");
  ReleaseScanPhaseMaps();
  ASSERT_TRUE(ScanFromImageFiles(4, false, MemberName("raster", 0, ".ras"), OfflineScanSettings()));
  EXPECT_EQ(cv::norm(gObjectMaps.markerMap, markers, cv::NORM_INF), 0.0);
  EXPECT_EQ(cv::norm(gObjectMaps.phase, phase, cv::NORM_INF), 0.0);
}

// A missing picture, and a JPEG of the set cut short (which was read whole, the rows after the
// cut grey, and scanned) or with a lost sector (read as a picture that is not the file's, and
// scanned), refuse the set with their message and keep the maps. A picture that is there but
// gives none (a PNG, BMP, PGM or TIFF cut short, text under a picture's name) was told missing,
// with a naming rule in .jpg for any set: it is named with the reason, and "missing" is kept for a
// file that is not there, its naming rule in the set's own extension.
TEST_F(OfflineScanTest, AMissingOrUnreadablePictureShowsItsMessageAndKeepsTheMaps) {
  const SyntheticScanSettings surface = SmallSpec(4);
  std::vector<cv::Mat> pictures = OfflineSetPictures(surface, false);
  pictures.pop_back();  // files 0 .. 3, no texture
  WriteSet("notexture", pictures);
  WriteSet("bmpgone", pictures, ".bmp");
  // Cut at half its length: the member's path.
  auto cutMember = [&](const char* stem, const std::string& extension, int member) {
    std::vector<cv::Mat> set = OfflineSetPictures(surface, false);
    if (extension == ".pgm") cv::cvtColor(set.back(), set.back(), cv::COLOR_BGR2GRAY);  // PGM holds grey alone
    WriteSet(stem, set, extension);
    const std::string path = MemberName(stem, member, extension);
    EXPECT_TRUE(WriteWholeFile(path, CutAt(ReadWholeFile(path), 50)));
    return path;
  };
  const std::string cutPng = cutMember("cutpng", ".png", 2), cutBmp = cutMember("cutbmp", ".bmp", 4);
  const std::string cutPgm = cutMember("cutpgm", ".pgm", 1), cutTiff = cutMember("cuttif", ".tif", 3);
  WriteSet("text", OfflineSetPictures(surface, false));
  const std::string text = MemberName("text", 0);
  ASSERT_TRUE(WriteWholeFile(text, "this is text, not a picture\n"));
  // 133 bytes that OpenCV hands its DICOM decoder, which ends the process on them.
  WriteSet("dicom", OfflineSetPictures(surface, false));
  const std::string dicom = MemberName("dicom", 3);
  ASSERT_TRUE(WriteWholeFile(dicom, "P2" + std::string(126, 'a') + "DICM" + "a"));
  WriteSet("cut", OfflineSetPictures(surface, false), ".jpg");
  const std::string cut = MemberName("cut", 2, ".jpg");
  ASSERT_TRUE(WriteWholeFile(cut, CutAt(ReadWholeFile(cut), 50)));
  WriteSet("damaged", OfflineSetPictures(surface, false), ".jpg");
  const std::string damaged = MemberName("damaged", 1, ".jpg");
  const std::string whole = ReadWholeFile(damaged);
  ASSERT_TRUE(WriteWholeFile(damaged, LostSector(whole, whole.size() / 1024 * 512)));
  ASSERT_FALSE(cv::imread(damaged, cv::IMREAD_GRAYSCALE).empty());  // the library alone reads it
  // The decoder's words, which depend on the picture's bytes, are the reader's (checked with it).
  std::string damage;
  ReadPictureFile(damaged, cv::IMREAD_GRAYSCALE, &damage);
  ASSERT_EQ(damage.rfind("This JPEG file is damaged: its decoder reports \"Corrupt JPEG data: ", 0), 0u) << damage;
  const struct {
    const char* set;
    std::string chosen, says;
  } cases[] = {
      {"no texture", MemberName("notexture", 0),
       "Ops! one of the phase images is missing! \n\nNote: the image sequence should be _1000000.png _1000001.png "
       "_1000002.png _1000003.png _1000004.png..."},
      {"no texture in a BMP set", MemberName("bmpgone", 1, ".bmp"),
       "Ops! one of the phase images is missing! \n\nNote: the image sequence should be _1000000.bmp _1000001.bmp "
       "_1000002.bmp _1000003.bmp _1000004.bmp..."},
      {"a PNG cut short", MemberName("cutpng", 0),
       "The phase image could not be read: " + cutPng +
           "\n\n" + CutShortPictureText("PNG")},
      {"a file marked as DICOM under a picture's name", MemberName("dicom", 0),
       "The phase image could not be read: " + dicom +
           "\n\n" + NotAPictureReadText("a DICOM data set")},
      {"a BMP texture cut short", MemberName("cutbmp", 0, ".bmp"),
       "The phase image could not be read: " + cutBmp + "\n\n" + CutShortPictureText("BMP")},
      {"a PGM cut short", MemberName("cutpgm", 0, ".pgm"),
       "The phase image could not be read: " + cutPgm + "\n\n" + CutShortPictureText("PGM")},
      {"a TIFF cut short", MemberName("cuttif", 0, ".tif"),
       "The phase image could not be read: " + cutTiff + "\n\n" + CutShortPictureText("TIFF")},
      {"text under a picture's name", MemberName("text", 0),
       "The phase image could not be read: " + text + "\n\n" + kCannotReadPictureText},
      {"a fringe picture cut short", MemberName("cut", 0, ".jpg"),
       "The phase image could not be read: " + cut + "\n\n" + kJpegCutShortText},
      {"a fringe picture with a lost sector", MemberName("damaged", 0, ".jpg"),
       "The phase image could not be read: " + damaged + "\n\n" + damage},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.set);
    std::vector<cv::Mat> earlier = OfflineSetPictures(SmallSpec(4), false);
    ASSERT_TRUE(ScanFromPictureSet(4, false, earlier, OfflineScanSettings()));
    const cv::Mat phaseBefore = gObjectMaps.phase.clone();
    const float* data = gObjectMaps.phase.ptr<float>();
    gScanImageWidth = 7;
    Ui().Clear();
    EXPECT_FALSE(ScanFromImageFiles(4, false, c.chosen, OfflineScanSettings()));
    ASSERT_EQ(Ui().messages.size(), 1u);
    EXPECT_EQ(Ui().messages[0].text, c.says);
    EXPECT_EQ(Ui().messages[0].caption, "Error");
    EXPECT_EQ(gObjectMaps.phase.ptr<float>(), data);
    EXPECT_EQ(cv::norm(gObjectMaps.phase, phaseBefore, cv::NORM_INF), 0.0);
    EXPECT_EQ(gScanImageWidth, 7);
  }
}

TEST_F(OfflineScanTest, SetsWhoseMembersDifferInSizeAreRefused) {
  const SyntheticScanSettings surface = SmallSpec(3);
  std::vector<cv::Mat> pictures = OfflineSetPictures(surface, true);
  cv::resize(pictures[5], pictures[5], cv::Size(surface.width / 2, surface.height / 2));  // a reference fringe
  WriteSet("mixed", pictures);
  Ui().Clear();
  EXPECT_FALSE(ScanFromImageFiles(3, true, MemberName("mixed", 0), OfflineScanSettings()));
  EXPECT_TRUE(Ui().HasMessage("Error", "differ in size"));
  EXPECT_TRUE(gObjectMaps.phase.empty());
  EXPECT_TRUE(gReferenceMaps.phase.empty());
  EXPECT_EQ(gScanImageWidth, 40000);
  // Handed over in memory as well.
  std::vector<cv::Mat> inMemory = OfflineSetPictures(surface, false);
  inMemory[1] = cv::Mat(10, 10, CV_8UC1, cv::Scalar(0));
  EXPECT_FALSE(ScanFromPictureSet(3, false, inMemory, OfflineScanSettings()));
  EXPECT_TRUE(gObjectMaps.phase.empty());
}

TEST_F(OfflineScanTest, OddGaussianSizesSmoothEveryPictureEvenOnesNone) {
  const SyntheticScanSettings surface = SmallSpec(4);
  auto scanWith = [&](int gn, bool preSmoothed) {
    std::vector<cv::Mat> pictures = OfflineSetPictures(surface, true);
    if (preSmoothed)
      for (cv::Mat& p : pictures) cv::GaussianBlur(p, p, cv::Size(5, 5), 0, 0);
    OfflineScanSettings settings;
    settings.gaussianSize = gn;
    settings.unwrap = false;
    EXPECT_TRUE(ScanFromPictureSet(4, true, pictures, settings));
    return std::vector<cv::Mat>{gDisplayMaps.phase.clone(), gObjectMaps.texture.clone(),
                                gWrappedReferencePhase.clone()};
  };
  const std::vector<cv::Mat> plain = scanWith(0, false);
  const std::vector<cv::Mat> four = scanWith(4, false);
  const std::vector<cv::Mat> five = scanWith(5, false);
  const std::vector<cv::Mat> smoothed = scanWith(0, true);
  for (size_t i = 0; i < plain.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(cv::norm(four[i], plain[i], cv::NORM_INF), 0.0);
    EXPECT_EQ(cv::norm(five[i], smoothed[i], cv::NORM_INF), 0.0);  // the texture and the reference too
    EXPECT_GT(cv::norm(five[i], plain[i], cv::NORM_INF), 0.0);
  }
}

// The unwrapping choice alone decides: "Quality-G" from the start, whichever the
// window's round buttons show; only with no method chosen at all does a scan just wrap
// and say nothing. The reference is unwrapped by the same method, and said so.
TEST_F(OfflineScanTest, TheUnwrappingChoiceDecidesWhatIsUnwrappedAndSaid) {
  struct Case {
    UnwrapAlgorithm choice;
    bool unwrap;
    UnwrapMethod method;
  };
  const Case cases[] = {{UnwrapAlgorithm(), true, UnwrapMethod::QualityGuided},
                        {UnwrapAlgorithm{0, 1, 0, 0}, true, UnwrapMethod::FloodFill},
                        {UnwrapAlgorithm{0, 0, 1, 0}, true, UnwrapMethod::MultiLevel},
                        {UnwrapAlgorithm{0, 0, 0, 1}, true, UnwrapMethod::Linear},
                        {UnwrapAlgorithm{0, 0, 0, 0}, false, UnwrapMethod::QualityGuided}};
  const SyntheticScanSettings surface = EveryMethodSpec(5);
  for (const Case& k : cases) {
    SCOPED_TRACE(static_cast<int>(k.method) + (k.unwrap ? 0 : 10));
    gUnwrapAlgorithm = k.choice;
    const OfflineScanSettings settings = CurrentOfflineSettings(0.5f, 0.02f);
    std::vector<cv::Mat> pictures = OfflineSetPictures(surface, true);
    Ui().Clear();
    ASSERT_TRUE(ScanFromPictureSet(5, true, pictures, settings));
    // Unwrapped maps span several cycles (the carrier alone about four); wrapped ones one.
    double objectLow, objectHigh, referenceLow, referenceHigh;
    cv::minMaxLoc(gObjectMaps.phase, &objectLow, &objectHigh);
    cv::minMaxLoc(gReferenceMaps.phase, &referenceLow, &referenceHigh);
    if (k.unwrap) {
      ASSERT_EQ(Ui().messages.size(), 1u);
      EXPECT_EQ(Ui().messages[0].caption, "Done");
      EXPECT_EQ(Ui().messages[0].text, OfflineScanDoneText(5, true, k.method));
      const int lit = (surface.width - 2 * surface.border) * (surface.height - 2 * surface.border);
      EXPECT_GT(cv::countNonZero(gObjectMaps.markerMap), lit / 4);
      EXPECT_GT(objectHigh - objectLow, 2.0);
      EXPECT_GT(referenceHigh - referenceLow, 2.0);
    } else {
      EXPECT_TRUE(Ui().messages.empty());
      EXPECT_EQ(cv::countNonZero(gObjectMaps.markerMap), 0);
      EXPECT_EQ(cv::norm(gObjectMaps.phase, gDisplayMaps.phase, cv::NORM_INF), 0.0);
      EXPECT_EQ(cv::norm(gReferenceMaps.phase, gWrappedReferencePhase, cv::NORM_INF), 0.0);
    }

    // The reference set alone, as for live scanning with reference.
    std::vector<cv::Mat> reference = MakeSyntheticScan(surface, false).frames;
    Ui().Clear();
    ASSERT_TRUE(LoadReferencePhaseFromPictures(5, reference, settings));
    cv::minMaxLoc(gReferenceMaps.phase, &referenceLow, &referenceHigh);
    if (k.unwrap) {
      EXPECT_TRUE(Ui().HasMessage("Done", kReferencePhaseDoneText));
      EXPECT_GT(referenceHigh - referenceLow, 2.0);
    } else {
      EXPECT_TRUE(Ui().messages.empty());
      EXPECT_EQ(cv::norm(gReferenceMaps.phase, gWrappedReferencePhase, cv::NORM_INF), 0.0);
    }
  }
}

// A reference whose unlit border is wider than the object's: the object is unwrapped
// where the reference is not, and no such pixel may become a point (nor keep a marker
// that the triangulation would follow to a point that does not exist).
TEST_F(OfflineScanTest, WithReferenceNoPointLiesOutsideTheObjectsDepthRange) {
  const SyntheticScanSettings surface = EveryMethodSpec(4);
  SyntheticScanSettings plane = surface;
  plane.border = 20;
  const SyntheticScan object = MakeSyntheticScan(surface, true), flat = MakeSyntheticScan(plane, false);
  // The true depth in cycles, over the pixels lit in both sets.
  double low = 1e9, high = -1e9;
  for (int r = 0; r < surface.height; ++r)
    for (int c = 0; c < surface.width; ++c)
      if (object.lit.at<unsigned char>(r, c) && flat.lit.at<unsigned char>(r, c)) {
        const double d = object.truePhase.at<double>(r, c) - flat.truePhase.at<double>(r, c);
        low = std::min(low, d);
        high = std::max(high, d);
      }
  const ReferenceSetup setup;  // setup 2: z = k (object - reference) / sin(theta)
  const double k = setup.W / (surface.width - 1.0) * setup.P, sinTheta = std::sin(std::atan(setup.D / setup.L));
  const double allowed = (high - low + kPhaseTolerance) * k / sinTheta;

  for (UnwrapMethod method :
       {UnwrapMethod::QualityGuided, UnwrapMethod::FloodFill, UnwrapMethod::MultiLevel, UnwrapMethod::Linear}) {
    SCOPED_TRACE(static_cast<int>(method));
    std::vector<cv::Mat> pictures = object.frames;
    pictures.push_back(object.colour);
    for (const cv::Mat& f : flat.frames) pictures.push_back(f);
    OfflineScanSettings settings;
    settings.method = method;
    ASSERT_TRUE(ScanFromPictureSet(4, true, pictures, settings));
    ASSERT_EQ(AllocateScanGrid(), 1);
    gSetupType = SetupType();
    const int count = PhaseToPointsWithReference(gScanVertices, gScanColors, setup.P, setup.D, setup.Do, setup.L,
                                                 setup.W, setup.H, 1, 1, 1, 1, false);
    ASSERT_GT(count, 1000);
    float zLow = gScanVertices[0].z, zHigh = zLow;
    for (int i = 0; i < count; ++i) {
      zLow = std::min(zLow, gScanVertices[i].z);
      zHigh = std::max(zHigh, gScanVertices[i].z);
    }
    EXPECT_LT(zHigh - zLow, allowed) << "true depth " << (high - low) * k / sinTheta;
    // Every marked pixel left is one of the points.
    EXPECT_EQ(cv::countNonZero(gObjectMaps.markerMap), count);
  }
  ResetSystem(true);
}

// An object less than half a fringe period off the plane where the unwrapping starts
// keeps its height whatever the carrier's phase. Object and reference are each unwrapped
// from their own wrapped value there; where the wrap falls between the two, the whole
// scan, plane included, lay a period off (setup 2) or came out distorted (the others).
// The object: a plateau 0.4 periods high over the left three fifths of the picture, so
// under every method's start (the centre, the best 128-pixel block, the first lit pixel),
// sloping down to the plane over 8 columns. The pictures are lit to their edges: "Linear"
// starts from the first pixel only then (below an unlit border it starts every column of
// the first lit row afresh). The carrier's phase is stepped over a whole period in
// twelfths. Each point must lie where the true phases put it, within what a phase error of
// kPhaseTolerance would move it (a period off moves it over thirty times as far).
TEST_F(OfflineScanTest, WithReferenceAnObjectUnderHalfAPeriodAtTheStartKeepsItsHeightForEveryCarrierPhase) {
  constexpr double kPlateau = 0.4;
  constexpr int kOffsets = 12;
  SyntheticScanSettings surface = EveryMethodSpec(4);
  surface.border = 0;
  const int edge = surface.width * 3 / 5, slope = 8;
  surface.object = [=](int, int column) {
    return kPlateau * std::clamp(static_cast<double>(edge + slope - column) / slope, 0.0, 1.0);
  };
  const int rows = surface.height, cols = surface.width;
  const ReferenceSetup p;
  // The maps of the true phases, upside down as the scan holds the pictures.
  auto trueSet = [&](const SyntheticScan& scan, double cycles) {
    PhaseMapSet set;
    cv::flip(scan.truePhase, set.phase, 0);
    set.phase.convertTo(set.phase, CV_32FC1, 1.0, cycles);
    set.modulationMask = cv::Mat::zeros(rows, cols, CV_8UC1);
    set.markerMap = AllMarked(set.phase);
    return set;
  };
  for (UnwrapMethod method :
       {UnwrapMethod::QualityGuided, UnwrapMethod::FloodFill, UnwrapMethod::MultiLevel, UnwrapMethod::Linear}) {
    SCOPED_TRACE("method " + std::to_string(static_cast<int>(method)));
    std::string wrong;
    for (int offset = 0; offset < kOffsets; ++offset) {
      surface.carrierOffset = static_cast<double>(offset) / kOffsets;
      const SyntheticScan object = MakeSyntheticScan(surface, true), flat = MakeSyntheticScan(surface, false);
      std::vector<cv::Mat> pictures = object.frames;
      pictures.push_back(object.colour);
      for (const cv::Mat& f : flat.frames) pictures.push_back(f);
      OfflineScanSettings settings;
      settings.method = method;
      ASSERT_TRUE(ScanFromPictureSet(4, true, pictures, settings));
      ASSERT_EQ(AllocateScanGrid(), 1);
      const PhaseMapSet reference = trueSet(flat, 0.0);
      for (int setup = 1; setup <= 5; ++setup) {
        SetupType type{0, 0, 0, 0, 0};
        int* flags[5] = {&type.setup1, &type.setup2, &type.setup3, &type.setup4, &type.setup5};
        *flags[setup - 1] = 1;
        gSetupType = type;
        const int count =
            PhaseToPointsWithReference(gScanVertices, gScanColors, p.P, p.D, p.Do, p.L, p.W, p.H, 1, 1, 1, 1, false);
        ConversionArrays truth(rows, cols), shifted(rows, cols);
        PhaseMapSet trueObject = trueSet(object, 0.0), tolerated = trueSet(object, kPhaseTolerance);
        ConvertPhaseWithReference(trueObject, reference, truth.target, p, type, 1, false);
        ConvertPhaseWithReference(tolerated, reference, shifted.target, p, type, 1, false);
        int off = 0;
        for (int r = 0; r < rows; ++r)
          for (int c = 0; c < cols; ++c) {
            if (gObjectMaps.markerMap.at<float>(r, c) != kUnwrappedMarker ||
                gObjectMaps.modulationMask.at<unsigned char>(r, c))
              continue;
            const Float3 a = gScanVertices[gScanIndexGrid[r][c]];
            const Float3 t = truth.points[truth.grid[r][c]], s = shifted.points[shifted.grid[r][c]];
            const cv::Vec3d error(a.x - t.x, a.y - t.y, a.z - t.z), allowed(s.x - t.x, s.y - t.y, s.z - t.z);
            if (cv::norm(error) > cv::norm(allowed)) ++off;
          }
        if (count < rows * cols / 2 || off > 0)
          wrong += " offset " + std::to_string(offset) + "/12 setup " + std::to_string(setup) + ": " +
                   std::to_string(off) + " of " + std::to_string(count) + " points off;";
      }
    }
    EXPECT_EQ(wrong, "");
  }
  ResetSystem(true);
}

TEST_F(OfflineScanTest, DoneTextsNameTheStepsAndTheMethod) {
  struct Case {
    int steps;
    bool withReference;
    UnwrapMethod method;
    const char* text;
  };
  const Case cases[] = {
      {3, false, UnwrapMethod::QualityGuided,
       "Phase has been wrapped using 3-step and unwrapped using quality guided phase unwrapping algorithms!"},
      {4, false, UnwrapMethod::FloodFill,
       "Phase has been wrapped using 4-step and unwrapped using Flood-fill phase unwrapping algorithms!"},
      {5, true, UnwrapMethod::MultiLevel,
       "Phase has been wrapped using 5-step and unwrapped using Multi-level Quality Guided phase unwrapping "
       "algorithms!"},
      {7, false, UnwrapMethod::Linear,
       "Phase has been wrapped using 7-step and unwrapped using Linear phase unwrapping algorithms!"},
      {3, true, UnwrapMethod::MultiLevel,
       "Phase has been wrapped using 3-step algorithm and unwrapped using Multi-level Quality Guided phase "
       "unwrapping algorithm!"},
      {3, true, UnwrapMethod::Linear,
       "Phase has been wrapped using 3-step algorithm and unwrapped using Linear phase unwrapping algorithm!"},
      {3, true, UnwrapMethod::FloodFill,
       "Phase has been wrapped using 3-step and unwrapped using Flood-fill phase unwrapping algorithms!"},
  };
  for (const Case& c : cases) EXPECT_EQ(OfflineScanDoneText(c.steps, c.withReference, c.method), c.text);
}

TEST_F(OfflineScanTest, PrepareOfflineConversionSwitchesToConversionOnIdle) {
  gScanState.convertWithoutReference = 1;
  gScanState.convertWithReference = 1;
  gScanState.virtualScannerRunning = 1;
  gSurfaceScanning = 1;
  PrepareOfflineConversion();
  EXPECT_EQ(gScanState.convertOnIdle, 1);
  EXPECT_EQ(gScanState.convertWithoutReference + gScanState.convertWithReference +
                gScanState.virtualScannerRunning + gSurfaceScanning,
            0);
}

TEST_F(OfflineScanTest, ReferencePhaseLoadsUnflippedAndKeepsTheScanSize) {
  const SyntheticScanSettings surface = SmallSpec(7);
  const SyntheticScan plane = MakeSyntheticScan(surface, false);
  WriteSet("reference7", plane.frames);
  gScanImageWidth = 640;
  gScanImageHeight = 480;
  Ui().Clear();
  ASSERT_TRUE(LoadReferencePhaseFromFiles(7, MemberName("reference7", 3), OfflineScanSettings()));
  EXPECT_TRUE(Ui().HasMessage("Done", kReferencePhaseDoneText));
  EXPECT_EQ(gScanImageWidth, 640);
  EXPECT_EQ(gScanImageHeight, 480);
  ASSERT_EQ(gReferenceMaps.phase.size(), cv::Size(surface.width, surface.height));
  EXPECT_EQ(gWrappedReferencePhase.size(), cv::Size(surface.width, surface.height));
  const Agreement a =
      CompareToTruth(gReferenceMaps.phase, AllMarked(gReferenceMaps.phase), plane.truePhase, surface.border, false);
  EXPECT_EQ(a.offsets, 1);
  EXPECT_LT(a.worst, kPhaseTolerance);
}

TEST_F(OfflineScanTest, ReferenceSetsOfAnotherSizeThanTheObjectAreRefused) {
  std::vector<cv::Mat> object = OfflineSetPictures(SmallSpec(4), false);
  ASSERT_TRUE(ScanFromPictureSet(4, false, object, OfflineScanSettings()));
  SyntheticScanSettings other = SmallSpec(4);
  other.width = 100;
  std::vector<cv::Mat> earlier = MakeSyntheticScan(SmallSpec(4), false).frames;
  ASSERT_TRUE(LoadReferencePhaseFromPictures(4, earlier, OfflineScanSettings()));
  const float* before = gReferenceMaps.phase.ptr<float>();
  std::vector<cv::Mat> reference = MakeSyntheticScan(other, false).frames;
  Ui().Clear();
  EXPECT_FALSE(LoadReferencePhaseFromPictures(4, reference, OfflineScanSettings()));
  EXPECT_TRUE(Ui().HasMessage("Error", "needs images of one size"));
  EXPECT_EQ(gReferenceMaps.phase.ptr<float>(), before);
  EXPECT_EQ(gScanImageWidth, 120);
}

TEST_F(OfflineScanTest, AMissingReferencePictureKeepsThePreviousReference) {
  const SyntheticScanSettings surface = SmallSpec(7);
  std::vector<cv::Mat> frames = MakeSyntheticScan(surface, false).frames;
  std::vector<cv::Mat> earlier = frames;
  ASSERT_TRUE(LoadReferencePhaseFromPictures(7, earlier, OfflineScanSettings()));
  const float* before = gReferenceMaps.phase.ptr<float>();
  frames.pop_back();  // six of seven
  WriteSet("sixofseven", frames);
  Ui().Clear();
  EXPECT_FALSE(LoadReferencePhaseFromFiles(7, MemberName("sixofseven", 0), OfflineScanSettings()));
  EXPECT_TRUE(Ui().HasMessage("Error", "one of the phase images is missing"));
  EXPECT_EQ(gReferenceMaps.phase.ptr<float>(), before);
}

TEST_F(OfflineScanTest, ASavedSetBecomesPointsThatExportAsPly) {
  const SyntheticScanSettings surface = SmallSpec(4);
  WriteSet("toply", OfflineSetPictures(surface, false));
  ASSERT_TRUE(ScanFromImageFiles(4, false, MemberName("toply", 2), OfflineScanSettings()));
  const int rows = surface.height, cols = surface.width;
  std::vector<Float3> points(rows * cols);
  std::vector<ColorRGBA> colours(rows * cols);
  std::vector<std::vector<int>> grid(rows, std::vector<int>(cols, -1));
  std::vector<int*> gridRows;
  for (auto& row : grid) gridRows.push_back(row.data());
  const ScanPointTarget target{points.data(), rows * cols, colours.data(), rows * cols, gridRows.data(), rows, cols};
  // Horizontal fringes divide by the skew: 0 would put every point at an infinite depth.
  const int count = ConvertPhaseWithoutReference(gObjectMaps, target, 100.0f, 75.0f, -4.0f, 1.0f, 2, false);
  ASSERT_GT(count, 1000);
  const std::string path = TestTempFile("toply.ply");
  ASSERT_TRUE(WriteScanPly(path.c_str(), true, gObjectMaps.markerMap, &gObjectMaps.texture, points.data(), count, 2));
  std::ifstream in(path);
  std::string line;
  std::vector<std::string> header;
  while (std::getline(in, line) && line != "end_header") header.push_back(line);
  EXPECT_EQ(header[3], "element vertex " + std::to_string(count));
  int lines = 0;
  while (std::getline(in, line)) ++lines;
  EXPECT_EQ(lines, count + CountGridTriangles(gObjectMaps.markerMap, 2));
}

}  // namespace
