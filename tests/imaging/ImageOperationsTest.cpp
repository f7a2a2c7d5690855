// Every "2D" operation against the OpenCV calls it stands for, the answers each prompt
// accepts and refuses, and the small helpers.
#include <functional>
#include <ostream>
#include <set>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>
#include <opencv2/video/background_segm.hpp>

#include "app/widgets/ZelImgUtilities.h"
#include "imaging/ImageGrid.h"
#include "imaging/ImageOperations.h"
#include "tests/support/UiRecorder.h"

namespace {

// A picture with gradients, a bright square and a dark disc, so every filter has edges.
cv::Mat SyntheticPicture(int channels = 3) {
  // The picture is 24 rows by 32 columns. Blue rises with the column (c * 7, up to 217), green
  // with the row (r * 9, up to 207), and red is (r * c) % 200 + 20.
  cv::Mat bgr(24, 32, CV_8UC3);
  for (int r = 0; r < bgr.rows; ++r)
    for (int c = 0; c < bgr.cols; ++c)
      bgr.at<cv::Vec3b>(r, c) = cv::Vec3b(static_cast<uchar>(c * 7), static_cast<uchar>(r * 9),
                                          static_cast<uchar>((r * c) % 200 + 20));
  // A nearly white 10x8 square at (4, 4) and a nearly black disc of radius 6 at (22, 14) add hard
  // edges.
  cv::rectangle(bgr, cv::Rect(4, 4, 10, 8), cv::Scalar(250, 240, 230), cv::FILLED);
  cv::circle(bgr, cv::Point(22, 14), 6, cv::Scalar(10, 30, 5), cv::FILLED);
  if (channels == 1) cv::cvtColor(bgr, bgr, cv::COLOR_BGR2GRAY);
  // Alpha is 255 - 4r - c, falling from 255 at the top-left to 132 at the bottom-right (255 - 92 -
  // 31), so alpha differs on every row.
  if (channels == 4) {
    cv::cvtColor(bgr, bgr, cv::COLOR_BGR2BGRA);
    for (int r = 0; r < bgr.rows; ++r)
      for (int c = 0; c < bgr.cols; ++c) bgr.at<cv::Vec4b>(r, c)[3] = static_cast<uchar>(255 - 4 * r - c);
  }
  return bgr;
}

cv::Mat Gray3(const cv::Mat& single) {
  cv::Mat out;
  cv::cvtColor(single, out, cv::COLOR_GRAY2BGR);
  return out;
}
cv::Mat Gray(const cv::Mat& bgr) {
  cv::Mat out;
  cv::cvtColor(bgr, out, cv::COLOR_BGR2GRAY);
  return out;
}
// Both the structuring element and the operation are anchored at (1, 1) whatever the size n, and
// the rows using this helper require RunImageOperation to match that.
cv::Mat Morph(const cv::Mat& in, int op, int shape, int n) {
  cv::Mat out;
  cv::morphologyEx(in, out, op, cv::getStructuringElement(shape, cv::Size(n, n), cv::Point(1, 1)), cv::Point(1, 1));
  return out;
}
cv::Mat Filter(const cv::Mat& in, const cv::Mat& k, double delta) {
  cv::Mat out;
  cv::filter2D(in, out, -1, k, cv::Point(-1, -1), delta);
  return out;
}
// The shared 3x3 emboss kernel, used by rows 38 and 42 with an offset of 128.
const cv::Mat kEmboss = (cv::Mat_<float>(3, 3) << -1, -1, 0, -1, 0, 1, 0, 1, 1);

// Each row holds a catalogue code, the text typed at its prompt, and the reference OpenCV call. A
// null expected means the operation is only run, not compared.
struct OperationRow {
  int code;
  const char* answer;  // null for operations without a prompt
  std::function<cv::Mat(const cv::Mat&)> expected;
};
// Names a row in gtest's output by its catalogue item and answer instead of its bytes.
void PrintTo(const OperationRow& row, std::ostream* out) {
  *out << FindImageOperation(row.code)->item << " '" << (row.answer ? row.answer : "") << "'";
}

const std::vector<OperationRow>& Rows() {
  using M = cv::Mat;
  // Each lambda is the reference for one code, applied to the untouched picture. Row 15 converts
  // each Sobel result to 8 bits, where negatives become 0, before adding. Row 34 resizes to
  // 300x200 by nearest neighbour, using only the first two numbers of its answer. Row 44 stretches
  // over all channels together: with lo 5 and hi 250, a value of 127 gives 122 * 255 / 245 = 126.
  // Row 45 turns about (16, 12), the centre of the 32x24 picture.
  static const std::vector<OperationRow> rows = {
      {0, "5", [](const M& in) { M o; cv::GaussianBlur(in, o, cv::Size(5, 5), 0); return o; }},
      {1, "5", [](const M& in) { M o; cv::medianBlur(in, o, 5); return o; }},
      {2, "5", [](const M& in) { M o; cv::blur(in, o, cv::Size(5, 5)); return o; }},
      {3, "7", [](const M& in) { return Morph(in, cv::MORPH_GRADIENT, cv::MORPH_ELLIPSE, 7); }},
      {4, "7", [](const M& in) { return Morph(in, cv::MORPH_BLACKHAT, cv::MORPH_RECT, 7); }},
      {5, "7", [](const M& in) { return Morph(in, cv::MORPH_TOPHAT, cv::MORPH_RECT, 7); }},
      {6, "6", [](const M& in) { M o; cv::erode(in, o, cv::getStructuringElement(cv::MORPH_ELLIPSE, {6, 6}, {3, 3}), {3, 3}); return o; }},
      {7, "6", [](const M& in) { M o; cv::dilate(in, o, cv::getStructuringElement(cv::MORPH_RECT, {6, 6}, {3, 3}), {3, 3}); return o; }},
      {8, "2", [](const M& in) { M o; cv::erode(in, o, M(), {-1, -1}, 2); return o; }},
      {9, "2", [](const M& in) { M o; cv::dilate(in, o, M(), {-1, -1}, 2); return o; }},
      {10, "5", [](const M& in) { return Morph(in, cv::MORPH_OPEN, cv::MORPH_CROSS, 5); }},
      {11, "5", [](const M& in) { return Morph(in, cv::MORPH_CLOSE, cv::MORPH_CROSS, 5); }},
      {12, nullptr, [](const M& in) { M o; cv::bitwise_not(in, o); return o; }},
      {13, "10", nullptr},  // checked cell by cell below
      {14, "3", [](const M& in) { M e, o; cv::erode(in, e, M::ones(3, 3, CV_8U), {-1, -1}, 1, cv::BORDER_CONSTANT); cv::subtract(in, e, o); return o; }},
      {15, "3", [](const M& in) {
         M g = Gray(in), d, x, y, s;
         cv::Sobel(g, d, CV_16S, 0, 1, 3); d.convertTo(y, CV_8U);
         cv::Sobel(g, d, CV_16S, 1, 0, 3); d.convertTo(x, CV_8U);
         cv::add(x, y, s); return Gray3(s); }},
      {16, "3", [](const M& in) { M d, o; cv::Laplacian(Gray(in), d, CV_16S, 3); cv::convertScaleAbs(d, o); return Gray3(o); }},
      {17, "3", [](const M& in) { M o; cv::Canny(Gray(in), o, 50, 150, 3); return Gray3(o); }},
      {18, "5", [](const M& in) { M o; cv::adaptiveThreshold(Gray(in), o, 255, cv::ADAPTIVE_THRESH_GAUSSIAN_C, cv::THRESH_BINARY_INV, 5, 5); return Gray3(o); }},
      {19, nullptr, [](const M& in) {
         M mask, o = in.clone();
         cv::createBackgroundSubtractorMOG2()->apply(in, mask, -1);
         cv::erode(mask, mask, M()); cv::dilate(mask, mask, M());
         std::vector<std::vector<cv::Point>> c;
         cv::findContours(mask, c, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);
         cv::drawContours(o, c, -1, cv::Scalar(0, 0, 255), 2, cv::LINE_8);
         return o; }},
      {20, "3", [](const M& in) { M o; cv::Canny(Gray(in), o, 50, 150, 3); return Gray3(o); }},
      {21, "5", [](const M& in) { M o; cv::bilateralFilter(in, o, 5, 10, 2); return o; }},
      {22, "1.3", [](const M& in) { M o; in.convertTo(o, -1, 1.3f, 0); return o; }},
      {23, "32", [](const M& in) { M o; cv::add(in, cv::Scalar(32, 32, 32), o); return o; }},
      {26, nullptr, [](const M& in) { return Gray3(Gray(in)); }},
      {27, nullptr, [](const M& in) { return EqualizeColorHistogram(in); }},
      {28, nullptr, [](const M& in) { M o; cv::equalizeHist(Gray(in), o); return Gray3(o); }},
      {29, nullptr, [](const M& in) { M o; cv::flip(in, o, 0); return o; }},
      {30, nullptr, [](const M& in) { M o; cv::flip(in, o, 1); return o; }},
      {33, nullptr, [](const M& in) { return Filter(in, (cv::Mat_<float>(3, 3) << 0, -1, 0, -1, 5, -1, 0, -1, 0), 0); }},
      {34, "300 200 50", [](const M& in) { M o; cv::resize(in, o, {300, 200}, 0, 0, cv::INTER_NEAREST); return o; }},
      {35, nullptr, [](const M& in) { M o; cv::extractChannel(in, o, 2); return Gray3(o); }},
      {36, nullptr, [](const M& in) { M o; cv::extractChannel(in, o, 1); return Gray3(o); }},
      {37, nullptr, [](const M& in) { M o; cv::extractChannel(in, o, 0); return Gray3(o); }},
      {38, nullptr, [](const M& in) { return Filter(in, kEmboss, 128); }},
      {39, nullptr, [](const M& in) {
         return Filter(in, (cv::Mat_<float>(5, 5) << -1, -1, -1, -1, 0, -1, -1, -1, 0, 1, -1, -1, 0, 1, 1, -1, 0, 1, 1, 1, 0, 1, 1, 1, 1), 128); }},
      {40, nullptr, [](const M& in) { return Filter(in, (cv::Mat_<float>(3, 3) << 1, 1, 1, 1, -7, 1, 1, 1, 1), 0); }},
      {42, nullptr, [](const M& in) { return Gray3(Filter(Gray(in), kEmboss, 128)); }},
      {44, nullptr, [](const M& in) {
         double lo, hi; cv::minMaxLoc(in.reshape(1), &lo, &hi);
         M o = in.clone();
         M flat = o.reshape(1);
         for (auto it = flat.begin<uchar>(); it != flat.end<uchar>(); ++it) *it = static_cast<uchar>((*it - int(lo)) * 255 / int(hi - lo));
         return o; }},
      {45, "90", [](const M& in) { M o; cv::warpAffine(in, o, cv::getRotationMatrix2D({16.0f, 12.0f}, 90, 1), in.size(), cv::INTER_CUBIC, cv::BORDER_CONSTANT); return o; }},
      {46, "1", [](const M& in) {
         M p = VelApp::ZelImgUtilities::GetPlottedImageFromInputImage(in, false, false, false, true, false, true, true, 0, 0, 0, "RGB", "None", 32, 24, 30, 1), o;
         cv::flip(p, o, 0); return o; }},
  };
  return rows;
}

class ImageOperationTable : public ::testing::TestWithParam<OperationRow> {};

// Looks the code up, parses the answer into p, runs the operation on a clone and requires every
// pixel to equal the reference exactly, since NORM_INF is the largest difference.
TEST_P(ImageOperationTable, MatchesTheDirectOpenCvCall) {
  const OperationRow& row = GetParam();
  ASSERT_NE(FindImageOperation(row.code), nullptr);
  ImageOperationParameter p;
  ASSERT_EQ(CheckImageOperationAnswer(row.code, row.answer, &p), ImageAnswer::Accepted);
  const cv::Mat picture = SyntheticPicture();
  cv::Mat work = picture.clone();
  RunImageOperation(row.code, work, p);
  if (!row.expected) return;
  const cv::Mat expected = row.expected(picture);
  ASSERT_EQ(work.size(), expected.size());
  ASSERT_EQ(work.type(), expected.type());
  EXPECT_EQ(cv::norm(work, expected, cv::NORM_INF), 0.0) << FindImageOperation(row.code)->item;
  EXPECT_GT(cv::norm(expected, cv::NORM_INF), 0.0);  // the fixture gives every operation something to show
}

// Each instance is named "code" plus its number, for example code17.
INSTANTIATE_TEST_SUITE_P(AllOperations, ImageOperationTable, ::testing::ValuesIn(Rows()),
                         [](const ::testing::TestParamInfo<OperationRow>& info) {
                           return "code" + std::to_string(info.param.code);
                         });

// The view shows a deeper picture on the 8-bit scale (16 bits by 1/257, float 0..1 onto 0..255), and
// the prompts' numbers are on that scale. Every operation on a 16-bit or float picture, grey, colour
// or with alpha, gives what it gives the 8-bit picture the view shows, in the picture's own depth and
// channels (grey stays grey but where an operation draws in colour; alpha stays but where the
// picture becomes a chart); the operations that work on an 8-bit copy say so (Brightness 32 added
// 32 of 65535 to a 16-bit picture, and a grey picture came back as colour).
struct PictureKind {
  const char* name;
  int depth;
  int channels;
};
void PrintTo(const PictureKind& kind, std::ostream* out) { *out << kind.name; }
const PictureKind kPictureKinds[] = {
    {"eightBitGrey", CV_8U, 1},         {"sixteenBitGrey", CV_16U, 1}, {"sixteenBitColour", CV_16U, 3},
    {"sixteenBitWithAlpha", CV_16U, 4}, {"floatGrey", CV_32F, 1},      {"floatColour", CV_32F, 3},
    {"eightBitWithAlpha", CV_8U, 4},
};

// The picture in depth, shown as shown (8 bits): 16-bit values carry detail below the view's step.
cv::Mat DeepPicture(const cv::Mat& shown, int depth) {
  cv::Mat deep;
  if (depth == CV_8U) return shown.clone();
  // The added detail, (3x + y) % 17, stays in 0..16, below one step of 257. A shown value of 100
  // becomes 25700 to 25716, which still reads back as 100 on the 8-bit scale, as the check in
  // CheckAsTheViewShowsIt requires.
  cv::Mat detail(shown.size(), CV_MAKETYPE(CV_32F, shown.channels()));
  for (int y = 0; y < detail.rows; ++y)
    for (int x = 0; x < detail.cols * shown.channels(); ++x) detail.ptr<float>(y)[x] = static_cast<float>((3 * x + y) % 17);
  cv::Mat wide;
  shown.convertTo(wide, CV_32F, 257.0);
  wide += detail;
  // Float pictures are divided by 255 * 257 = 65535, so the same values land in 0..1.
  wide.convertTo(deep, depth, depth == CV_16U ? 1.0 : 1.0 / (255.0 * 257.0));
  return deep;
}

// Whose result is colour drawn on a grey picture, or a chart in place of the picture.
bool DrawsInColour(int code) { return code == 19 || code == 46; }
bool MakesAChart(int code) { return code == 46; }
// Those that work on an 8-bit copy of a 16-bit or float picture with the table's answers: the
// edge, threshold, contour and equalizing ones, Border and Plot RGB; Bilateral on 16 bits.
bool WorksOnAnEightBitCopy(int code, int depth) {
  // An 8-bit picture is never copied, so every operation must report false for it.
  if (depth == CV_8U) return false;
  for (int copied : {15, 16, 17, 18, 19, 20, 27, 28, 46})
    if (code == copied) return true;
  // Bilateral works on a copy only for 16 bits; a float picture stays in its own depth.
  return code == 21 && depth == CV_16U;
}

// Runs one operation on the 8-bit picture and on its deep twin and compares them as the view shows
// them. The deep picture must read back exactly as the 8-bit one, the return value must say
// whether an 8-bit copy was used, and depth and channels must be kept. After conversion to 8 bits,
// the result may differ from the 8-bit result by at most 2 levels per pixel.
void CheckAsTheViewShowsIt(int code, const char* answer, const PictureKind& kind, bool onACopy) {
  ImageOperationParameter p;
  ASSERT_EQ(CheckImageOperationAnswer(code, answer, &p), ImageAnswer::Accepted);
  const cv::Mat shown = SyntheticPicture(kind.channels);
  const cv::Mat picture = DeepPicture(shown, kind.depth);
  ASSERT_EQ(cv::norm(ToEightBitImage(picture), shown, cv::NORM_INF), 0.0);
  cv::Mat expected = shown.clone();
  // The return value tells whether the operation worked on an 8-bit copy, so on the 8-bit picture
  // itself it must be false.
  EXPECT_FALSE(RunImageOperation(code, expected, p));
  cv::Mat work = picture.clone();
  EXPECT_EQ(RunImageOperation(code, work, p), onACopy);
  ASSERT_EQ(work.depth(), kind.depth);
  ASSERT_EQ(work.channels(), expected.channels());
  // Grey stays grey except for the operations that draw in colour.
  if (kind.channels == 1 && !DrawsInColour(code)) {
    EXPECT_EQ(work.channels(), 1);
  }
  // Alpha stays except where the result is a chart in place of the picture.
  if (kind.channels == 4 && !MakesAChart(code)) {
    EXPECT_EQ(work.channels(), 4);
  }
  ASSERT_EQ(work.size(), expected.size());
  // A tolerance of 2 levels allows for rounding when a result is computed in 16 bits or float
  // rather than on 8-bit values.
  EXPECT_LE(cv::norm(ToEightBitImage(work), expected, cv::NORM_INF), 2.0);
}

class DeepPictureOperations : public ::testing::TestWithParam<std::tuple<OperationRow, PictureKind>> {};

TEST_P(DeepPictureOperations, ActInTheirOwnRangeOrSayTheyWorkOnAnEightBitCopy) {
  const OperationRow& row = std::get<0>(GetParam());
  const PictureKind& kind = std::get<1>(GetParam());
  CheckAsTheViewShowsIt(row.code, row.answer, kind, WorksOnAnEightBitCopy(row.code, kind.depth));
}

// Crosses all 41 rows with all seven picture kinds, giving 287 cases named like code17_floatGrey.
INSTANTIATE_TEST_SUITE_P(AllOperations, DeepPictureOperations,
                         ::testing::Combine(::testing::ValuesIn(Rows()), ::testing::ValuesIn(kPictureKinds)),
                         [](const ::testing::TestParamInfo<std::tuple<OperationRow, PictureKind>>& info) {
                           return "code" + std::to_string(std::get<0>(info.param).code) + "_" +
                                  std::get<1>(info.param).name;
                         });

// OpenCV's median takes 3 and 5 alone for 16-bit and float pictures: a larger one works on a copy.
TEST(DeepPictureOperations, ALargeMedianWorksOnAnEightBitCopy) {
  for (const PictureKind& kind : kPictureKinds) {
    SCOPED_TRACE(kind.name);
    // Answer 9 is beyond 3 and 5, so every deep kind must report a copy while the 8-bit picture
    // must not.
    CheckAsTheViewShowsIt(1, "9", kind, kind.depth != CV_8U);
  }
}

// The catalogue has 41 entries and each code must appear among the rows. Codes are not contiguous:
// 24 and 41 are not in the catalogue.
TEST(ImageOperationCatalogue, FortyOneOperationsEachWithARowAbove) {
  EXPECT_EQ(kImageOperationCount, 41);
  std::set<int> tested;
  for (const OperationRow& row : Rows()) tested.insert(row.code);
  for (int i = 0; i < kImageOperationCount; ++i) EXPECT_EQ(tested.count(kImageOperations[i].code), 1u);
  EXPECT_EQ(FindImageOperation(24), nullptr);
  EXPECT_EQ(FindImageOperation(41), nullptr);
  EXPECT_STREQ(FindImageOperation(17)->prompt, "Specify the aperture size in odd number? (Range: 3~7)");
}

struct AnswerCase {
  int code;
  const char* answer;
  ImageAnswer expected;
};

class ImagePromptAnswers : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(ImagePromptAnswers, AcceptOnlyTheirRange) {
  ImageOperationParameter p;
  EXPECT_EQ(CheckImageOperationAnswer(GetParam().code, GetParam().answer, &p), GetParam().expected)
      << GetParam().code << " '" << (GetParam().answer ? GetParam().answer : "(cancel)") << "'";
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, ImagePromptAnswers,
    ::testing::Values(AnswerCase{0, "3", ImageAnswer::Accepted}, AnswerCase{0, "99", ImageAnswer::Accepted},
                      AnswerCase{0, "4", ImageAnswer::Refused}, AnswerCase{0, "101", ImageAnswer::Refused},
                      AnswerCase{0, "1", ImageAnswer::Refused}, AnswerCase{0, "-5", ImageAnswer::Refused},
                      AnswerCase{0, nullptr, ImageAnswer::Cancelled}, AnswerCase{1, "9.7", ImageAnswer::Accepted},
                      AnswerCase{3, "5", ImageAnswer::Accepted}, AnswerCase{3, "4", ImageAnswer::Refused},
                      AnswerCase{8, "1", ImageAnswer::Accepted}, AnswerCase{8, "100", ImageAnswer::Refused},
                      AnswerCase{13, "6", ImageAnswer::Accepted}, AnswerCase{13, "10000", ImageAnswer::Refused},
                      AnswerCase{14, "98", ImageAnswer::Accepted}, AnswerCase{14, "99", ImageAnswer::Refused},
                      AnswerCase{15, "31", ImageAnswer::Accepted}, AnswerCase{15, "33", ImageAnswer::Refused},
                      AnswerCase{16, "1", ImageAnswer::Accepted}, AnswerCase{16, "97", ImageAnswer::Refused},
                      AnswerCase{17, "1", ImageAnswer::Refused}, AnswerCase{17, "3", ImageAnswer::Accepted},
                      AnswerCase{17, "7", ImageAnswer::Accepted}, AnswerCase{17, "9", ImageAnswer::Refused},
                      AnswerCase{20, "5", ImageAnswer::Accepted}, AnswerCase{20, "99", ImageAnswer::Refused},
                      AnswerCase{18, "99", ImageAnswer::Refused}, AnswerCase{18, "3", ImageAnswer::Accepted},
                      AnswerCase{21, "1", ImageAnswer::Accepted}, AnswerCase{23, "0", ImageAnswer::Refused},
                      AnswerCase{23, "255", ImageAnswer::Accepted}, AnswerCase{22, "255.9", ImageAnswer::Accepted},
                      AnswerCase{22, "256", ImageAnswer::Refused}, AnswerCase{45, "180", ImageAnswer::Accepted},
                      AnswerCase{45, "181", ImageAnswer::Refused}, AnswerCase{45, "-90", ImageAnswer::Accepted},
                      AnswerCase{34, "300", ImageAnswer::Refused}, AnswerCase{34, "300 1", ImageAnswer::Refused},
                      AnswerCase{34, "300 200 50", ImageAnswer::Accepted}, AnswerCase{34, "a 200", ImageAnswer::Refused},
                      AnswerCase{12, nullptr, ImageAnswer::Accepted}, AnswerCase{46, "0", ImageAnswer::Refused}));

// A leading minus sign on Gaussian gets the generic positive-number message rather than the range
// message.
TEST(ImagePromptAnswers, AMinusSignShowsThePositiveNumberMessage) {
  ImageOperationParameter p;
  EXPECT_EQ(CheckImageOperationAnswer(0, "-5", &p), ImageAnswer::Refused);
  ASSERT_EQ(Ui().messages.size(), 1u);
  EXPECT_EQ(Ui().messages[0].text, "Why don't you insert a positive numerical number?");
}

// Every answer a prompt refuses says what the operation takes: the one message of the refusal.
TEST(ImagePromptAnswers, ARefusedAnswerSaysWhatWorks) {
  // Each refusal shows exactly one message naming the operation and what it takes. Code 46's "0"
  // gets only the generic positive-number message.
  struct Case {
    int code;
    const char* answer;
    const char* text;
  } cases[] = {
      {0, "4", "\"4\" cannot be used: Gaussian takes an odd number from 3 to 99."},
      {17, "9", "\"9\" cannot be used: Canny Edge Detection takes 3, 5 or 7."},
      {20, "1", "\"1\" cannot be used: Extract Contours takes 3, 5 or 7."},
      {15, "33", "\"33\" cannot be used: Sobel Edge Detection takes an odd number from 1 to 31."},
      {14, "99", "\"99\" cannot be used: Boundary Extraction takes a whole number from 2 to 98."},
      {23, "256", "\"256\" cannot be used: Brightness takes a whole number from 1 to 255."},
      {22, "300", "\"300\" cannot be used: Contrast takes a number above 0 and below 256."},
      {45, "999", "\"999\" cannot be used: Rotate takes an angle from -180 to 180 degrees."},
      {34, "300", "\"300\" cannot be used: Resize takes two whole numbers above 1, the width and the height."},
      {46, "0", "Why don't you insert a positive numerical number?"},
  };
  for (const Case& c : cases) {
    Ui().Clear();
    ImageOperationParameter p;
    EXPECT_EQ(CheckImageOperationAnswer(c.code, c.answer, &p), ImageAnswer::Refused) << c.code;
    ASSERT_EQ(Ui().messages.size(), 1u) << c.code;
    EXPECT_EQ(Ui().messages[0].text, c.text);
  }
  // The prompts say what works.
  for (int code : {15, 16})
    EXPECT_STREQ(FindImageOperation(code)->prompt, "Specify the aperture size in odd number? (Range: 1~31)");
  EXPECT_STREQ(FindImageOperation(20)->prompt, "Specify the aperture size in odd number? (Range: 3~7)");
  EXPECT_STREQ(FindImageOperation(45)->prompt, "Specify the rotation angle? (Range: -180~180)");
}

// Rotate offers -180~180: a turn the other way is typed with a minus sign.
TEST(ImagePromptAnswers, RotateTakesNegativeAnglesAsItsPromptSays) {
  // Surrounding spaces are allowed (" -180 "), while "--5" and a bare "-" are refused. An accepted
  // angle lands in p.f with no message, and each refusal shows one message.
  struct Case {
    const char* answer;
    ImageAnswer result;
    double angle;
  } cases[] = {
      {"-90", ImageAnswer::Accepted, -90.0}, {" -180 ", ImageAnswer::Accepted, -180.0},
      {"-0.5", ImageAnswer::Accepted, -0.5}, {"-181", ImageAnswer::Refused, 0.0},
      {"--5", ImageAnswer::Refused, 0.0},    {"-", ImageAnswer::Refused, 0.0},
  };
  for (const Case& c : cases) {
    Ui().Clear();
    ImageOperationParameter p;
    EXPECT_EQ(CheckImageOperationAnswer(45, c.answer, &p), c.result) << c.answer;
    if (c.result == ImageAnswer::Accepted) {
      EXPECT_DOUBLE_EQ(p.f, c.angle) << c.answer;
      EXPECT_TRUE(Ui().messages.empty()) << c.answer;
    } else {
      EXPECT_EQ(Ui().messages.size(), 1u) << c.answer;
    }
  }
}

// With n = 10 the 25x25 picture splits into cells starting at 0, 10 and 20. The first dot is
// centred at (5, 5), and pixels outside every dot turn black.
TEST(ImageOperations, DotPatternsMakeOneDotPerCellOnBlack) {
  cv::Mat work(25, 25, CV_8UC3, cv::Scalar(40, 80, 120));
  ImageOperationParameter p;
  p.n = 10;
  RunImageOperation(13, work, p);
  ASSERT_EQ(work.type(), CV_8UC3);
  EXPECT_EQ(work.at<cv::Vec3b>(5, 5), cv::Vec3b(40, 80, 120));    // centre of the first cell
  EXPECT_EQ(work.at<cv::Vec3b>(0, 0), cv::Vec3b(0, 0, 0));        // corner outside the circle
  EXPECT_EQ(work.at<cv::Vec3b>(20, 20), cv::Vec3b(0, 0, 0));      // clipped last cell: its dot is at (25, 25)
  EXPECT_GT(work.at<cv::Vec3b>(24, 24)[2], 0);                    // ... and reaches into the picture
}

TEST(ImageOperations, ChannelCountsAndDepths) {
  // Split RED of a picture with alpha: the red channel as grey, the alpha kept.
  cv::Mat four = SyntheticPicture(4), work = four.clone();
  RunImageOperation(35, work, {});
  ASSERT_EQ(work.type(), CV_8UC4);
  cv::Mat red, alphaOf;
  cv::extractChannel(four, red, 2);
  cv::extractChannel(four, alphaOf, 3);
  cv::Mat redWithAlpha;
  cv::merge(std::vector<cv::Mat>{red, red, red, alphaOf}, redWithAlpha);
  EXPECT_EQ(cv::norm(work, redWithAlpha, cv::NORM_INF), 0.0);
  // Equalize of a grey picture stays grey.
  for (int code : {27, 28}) {
    cv::Mat one = SyntheticPicture(1), equalized;
    cv::equalizeHist(one, equalized);
    RunImageOperation(code, one, {});
    ASSERT_EQ(one.channels(), 1) << code;
    EXPECT_EQ(cv::norm(one, equalized, cv::NORM_INF), 0.0) << code;
  }
  // Brightness leaves the alpha channel alone.
  cv::Mat alpha(2, 2, CV_8UC4, cv::Scalar(10, 20, 30, 77));
  ImageOperationParameter p;
  p.n = 32;
  RunImageOperation(23, alpha, p);
  // 10, 20 and 30 each gain 32, and alpha 77 is unchanged.
  EXPECT_EQ(alpha.at<cv::Vec4b>(0, 0), cv::Vec4b(42, 52, 62, 77));
  // 16-bit pictures reach the gray-copy operations as 8 bits instead of failing, and keep their depth.
  cv::Mat deep;
  // Scaled by 257, so each 8-bit value v becomes v * 257 in 16 bits. Canny must report an 8-bit
  // copy and hand back CV_16UC3.
  SyntheticPicture().convertTo(deep, CV_16U, 257.0);
  p.n = 3;
  EXPECT_TRUE(RunImageOperation(17, deep, p));
  EXPECT_EQ(deep.type(), CV_16UC3);
}

TEST(ImageOperations, UnsupportedAperturesAreOpenCvExceptions) {
  cv::Mat work = SyntheticPicture();
  ImageOperationParameter p;
  // RunImageOperation does not check the answer, so 9, which the prompt refuses, reaches OpenCV
  // directly.
  p.n = 9;
  EXPECT_THROW(RunImageOperation(17, work, p), cv::Exception);  // Canny takes 3, 5 or 7
}

TEST(ImageHelpers, StretchAndThreeChannels) {
  const unsigned char data[] = {10, 20, 60, 110};
  unsigned char out[4];
  // Min 10 and max 110 map to 0 and 255 through (v - 10) * 255 / 100: 20 gives 25 and 60 gives
  // 127. Input whose min equals its max is left as it was, so 9 stays 9.
  StretchImageContrast(data, 2, 2, out);
  EXPECT_EQ(std::vector<int>(out, out + 4), (std::vector<int>{0, 25, 127, 255}));
  const unsigned char flat[] = {9, 9};
  StretchImageContrast(flat, 2, 1, out);
  EXPECT_EQ(out[0], 9);
  cv::Mat one(2, 2, CV_16UC1, cv::Scalar(500));
  // A single-channel picture becomes three channels and keeps 16 bits. A two-channel picture is
  // left alone.
  ConvertTo3ChannelImage(one);
  EXPECT_EQ(one.type(), CV_16UC3);
  cv::Mat two(2, 2, CV_8UC2);
  ConvertTo3ChannelImage(two);
  EXPECT_EQ(two.channels(), 2);
  cv::Mat f(1, 1, CV_32FC3, cv::Scalar(1.0, 0.5, 0.0));
  // Float values are scaled by 255 and rounded: 0.5 gives 127.5, which becomes 128.
  EXPECT_EQ(ToEightBitImage(f).at<cv::Vec3b>(0, 0), cv::Vec3b(255, 128, 0));
}

}  // namespace
