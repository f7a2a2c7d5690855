// The picture as a grid mesh, the operation frame and the image commands, with the view
// replaced by recording hooks.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "app/lifecycle/Lifecycle.h"
#include "app/model/Model.h"
#include "app/model/RenderFlags.h"
#include "app/seam/ViewHooks.h"
#include "formats/Readers.h"
#include "imaging/ImageOperations.h"
#include "imaging/ImageTools.h"
#include "imaging/PictureDamage.h"
#include "imaging/PictureFiles.h"
#include "tests/support/FileContents.h"
#include "tests/support/JpegFixtures.h"
#include "tests/support/TestPaths.h"
#include "tests/support/UiRecorder.h"

namespace {

struct ViewRecord {
  int limit = 0;
  float step = 20.0f;
  cv::Mat modelPicture, background;
  int texturings = 0, modes = 0, texCoordFills = 0, lightings = 0;
};
ViewRecord gView;

void InstallRecordingHooks() {
  gView = ViewRecord();
  ImageViewHooks hooks;
  hooks.maxTextureSize = [] { return gView.limit; };
  hooks.meshResolution = [] { return gView.step; };
  hooks.generateTexCoords = [] { ++gView.texCoordFills; };
  hooks.setModelPicture = [](const cv::Mat& m, bool setModes) {
    gView.modelPicture = m.clone();
    ++gView.texturings;
    gView.modes += setModes;
    return true;
  };
  hooks.setBackgroundPicture = [](const cv::Mat& m) { gView.background = m.clone(); };
  hooks.lightPictureMesh = [] { ++gView.lightings; };
  InstallImageViewHooks(hooks);
}

cv::Mat Picture(int width, int height, int type = CV_8UC3) {
  cv::Mat m(height, width, CV_8UC3);
  cv::randu(m, 0, 256);
  cv::rectangle(m, cv::Rect(0, 0, width / 2, height / 3), cv::Scalar(255, 0, 0), cv::FILLED);
  if (type == CV_8UC4) cv::cvtColor(m, m, cv::COLOR_BGR2BGRA);
  if (type == CV_16UC3) m.convertTo(m, CV_16U, 257.0);
  return m;
}

std::string Write(const std::string& name, const cv::Mat& m) {
  const std::string path = TestTempFile(name);
  EXPECT_TRUE(cv::imwrite(path, m));
  return path;
}

class ImageTools : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallRecordingHooks();
    ResetImagingState();
  }
  void TearDown() override { InstallImageViewHooks(ImageViewHooks()); }
};

struct GridCase {
  int width, height, step, vertices, triangles;
  const char* told = nullptr;  // the refusal of a picture too small
};

class ImageGridCounts : public ImageTools, public ::testing::WithParamInterface<GridCase> {};

TEST_P(ImageGridCounts, OpenGivesTheGridOrFails) {
  const GridCase& c = GetParam();
  gView.step = static_cast<float>(c.step);
  ClearModelArrays();
  const std::string path = Write("grid.png", Picture(c.width, c.height));
  Ui().Clear();
  EXPECT_EQ(OpenImageAsMesh(path.c_str()), c.vertices > 0 ? 1 : 0);
  EXPECT_EQ(gVertexCount, c.vertices);
  EXPECT_EQ(gTriangleCount, c.triangles);
  if (c.told) {
    EXPECT_TRUE(Ui().HasMessage("Error", c.told)) << (Ui().messages.empty() ? "" : Ui().messages[0].text);
  } else {
    EXPECT_TRUE(Ui().messages.empty());
  }
}

// A picture no larger than the step each way gives no cell: it is refused saying so (it was
// refused without a reason).
INSTANTIATE_TEST_SUITE_P(Sizes, ImageGridCounts,
                         ::testing::Values(GridCase{100, 100, 20, 25, 32}, GridCase{3, 3, 1, 9, 8},
                                           GridCase{21, 5, 20, 0, 0,
                                                    "This picture of 21 x 5 pixels is too small to become a mesh: "
                                                    "with a vertex every 20 pixels (Tools > Options > \"2D mesh "
                                                    "res\") it needs at least 21 x 21 pixels."},
                                           GridCase{1, 1, 20, 0, 0, "This picture of 1 x 1 pixels is too small"},
                                           GridCase{1, 1, 1, 0, 0, "with a vertex every pixel"},
                                           GridCase{1024, 768, 20, 2028, 3876}));

TEST_F(ImageTools, OpenBuildsACentredTexturedGrid) {
  const cv::Mat picture = Picture(100, 100);
  const std::string path = Write("open.png", picture);
  ASSERT_EQ(OpenImageAsMesh(path.c_str()), 1);
  // 40 / 100 x 80 = 32 units across, centred on the origin.
  EXPECT_NEAR(gBoundingBoxMax.x - gBoundingBoxMin.x, 32.0f, 1e-4);
  EXPECT_NEAR(gBoundingBoxMax.y + gBoundingBoxMin.y, 0.0f, 1e-4);
  EXPECT_EQ(gVertexColors[7].r, 1.0f);
  ASSERT_NE(gBackupColors, nullptr);
  EXPECT_EQ(gBackupColors[7].g, 1.0f);
  ASSERT_NE(gGeneratedTexCoords, nullptr);
  EXPECT_EQ(gView.modes, 1);
  EXPECT_EQ(cv::norm(gCurrentImage, picture, cv::NORM_INF), 0.0);
  cv::Mat upsideDown;
  cv::flip(picture, upsideDown, 0);
  EXPECT_EQ(cv::norm(gView.modelPicture, upsideDown, cv::NORM_INF), 0.0);
}

TEST_F(ImageTools, OpenLightsTheMeshAndCutsOutTheAlphaOfFourChannelPictures) {
  // The colours of the model before are cleared with the default material.
  static int materials;
  materials = 0;
  ViewHooks viewHooks;
  viewHooks.applyDefaultMaterial = [] { ++materials; };
  InstallViewHooks(viewHooks);
  gView.step = 10;
  ASSERT_EQ(OpenImageAsMesh(Write("first.png", Picture(60, 40)).c_str()), 1);
  ASSERT_NE(gVertexColors, nullptr);
  EnableVertexColors(gVertexCount);
  materials = 0;

  struct Case {
    const char* name;
    int type;
    int limit;
    int alphaTexture;
  };
  const Case cases[] = {
      {"alpha.png", CV_8UC4, 0, 1},
      {"plain.jpg", CV_8UC3, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gView.limit = c.limit;
    gView.lightings = 0;
    materials = 0;
    ASSERT_EQ(OpenImageAsMesh(Write(c.name, Picture(60, 40, c.type)).c_str()), 1);
    EXPECT_EQ(gRenderFlags.alphaTexture, c.alphaTexture);
    EXPECT_EQ(gView.lightings, 1);
    EXPECT_EQ(materials, 1);
    ASSERT_NE(gVertexColors, nullptr);
    EXPECT_EQ(gVertexColors[5].b, 1.0f);
  }
  ResetSystem(false);
  EXPECT_EQ(gRenderFlags.alphaTexture, 0);
  InstallViewHooks(ViewHooks());
}

// A JPEG cut short opened as the whole picture, the rows after the cut grey, and one the decoder
// finds damaged (a lost sector, a block written twice) as a picture that is not the file's: each is
// refused saying so, by the open (File > Import, a start with the file, a drop) and by the 2D menu
// and Revert, which read the open picture's file again, and the open model stays. Every refusal
// names the file; a file that gives no picture at all (text, a PNG or BMP cut short) or is gone, which
// the 2D menu and Revert passed over without a word, is refused by them too.
TEST_F(ImageTools, AnUnreadablePictureIsAFailedOpenAndKeepsTheModel) {
  gView.step = 20;
  const std::string kept = Write("keep.png", Picture(100, 100));
  ASSERT_EQ(OpenImageAsMesh(kept.c_str()), 1);
  const cv::Mat current = gCurrentImage.clone();
  const int texturings = gView.texturings;
  const std::string whole = EncodedJpeg(Picture(160, 120));
  const std::string progressive = EncodedJpeg(Picture(160, 120), {cv::IMWRITE_JPEG_PROGRESSIVE, 1});
  // The decoder's words, which depend on the picture's bytes, are the reader's (checked with it).
  const std::string damaged = "This JPEG file is damaged: its decoder reports \"Corrupt JPEG data: ";
  std::vector<unsigned char> png, bmp;
  ASSERT_TRUE(cv::imencode(".png", Picture(160, 120), png));
  ASSERT_TRUE(cv::imencode(".bmp", Picture(160, 120), bmp));
  struct Case {
    const char* name;
    std::string bytes;
    std::string says;
  };
  const Case cases[] = {
      {"broken.png", "not a picture at all", kCannotReadPictureText},
      {"png-cut-at-50.png", CutAt(std::string(png.begin(), png.end()), 50), CutShortPictureText("PNG")},
      {"bmp-cut-at-50.bmp", CutAt(std::string(bmp.begin(), bmp.end()), 50), CutShortPictureText("BMP")},
      {"cut-at-25.jpg", CutAt(whole, 25), kJpegCutShortText},
      {"cut-at-50.jpg", CutAt(whole, 50), kJpegCutShortText},
      {"cut-at-90.jpg", CutAt(whole, 90), kJpegCutShortText},
      {"one-byte-short.jpg", OneByteShort(whole), kJpegCutShortText},
      {"progressive-cut-at-50.jpg", CutAt(progressive, 50), kJpegCutShortText},
      {"lost-sector.jpg", LostSector(whole, 2048), damaged},
      {"written-twice.jpg", WrittenTwice(whole, 2048), damaged},
      {"progressive-lost-sector.jpg", LostSector(progressive, 2048), damaged},
  };
  auto texts = [] {
    std::vector<std::string> said;
    for (const auto& m : Ui().messages) said.push_back(m.caption + ": " + m.text);
    return said;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = TestTempFile(c.name);
    ASSERT_TRUE(WriteWholeFile(path, c.bytes));
    std::string says = c.says;
    if (says == damaged) {
      ASSERT_FALSE(cv::imread(path).empty());  // the library alone reads it
      ReadPictureFile(path, cv::IMREAD_UNCHANGED, &says);
      ASSERT_EQ(says.rfind(damaged, 0), 0u) << says;
    }
    const std::string told = "The picture could not be read: " + path + "\n\n" + says;
    Ui().Clear();
    EXPECT_EQ(OpenImageAsMesh(path.c_str()), 0);
    EXPECT_EQ(texts(), std::vector<std::string>{"Warning: " + told});
    EXPECT_EQ(gVertexCount, 25);
    EXPECT_EQ(gView.texturings, texturings);
    ASSERT_EQ(gCurrentImage.size(), current.size());
    EXPECT_EQ(cv::norm(gCurrentImage, current, cv::NORM_INF), 0.0);
    // The open picture's file cut short or damaged since it was opened.
    Ui().Clear();
    ApplyImageOperationToFile(12, path);
    RevertToOriginalPicture(path);
    EXPECT_EQ(texts(), std::vector<std::string>(2, "Warning: " + told));
    EXPECT_EQ(gView.texturings, texturings);
    ASSERT_EQ(gCurrentImage.size(), current.size());
    EXPECT_EQ(cv::norm(gCurrentImage, current, cv::NORM_INF), 0.0);
  }
  // The open picture's file gone since it was opened, which the 2D menu and Revert passed over.
  const std::string gone = TestTempFile("gone since.png");
  std::filesystem::remove(gone);
  Ui().Clear();
  ApplyImageOperationToFile(12, gone);
  RevertToOriginalPicture(gone);
  EXPECT_EQ(texts(), std::vector<std::string>(
                         2, "Warning: The picture could not be read: " + gone + "\n\nThere is no such file."));
  EXPECT_EQ(cv::norm(gCurrentImage, current, cv::NORM_INF), 0.0);
}

// A picture wider or higher than the view's texture limit was half opened: its grid replaced the model,
// white without a texture, while the 2D menu and Export found no picture. The open refuses it before
// anything is replaced, saying the largest size the view shows; the check before the question about a
// changed model and the operations on such a file say the same.
TEST_F(ImageTools, EitherSideOverTheTextureLimitIsRefusedByOpenAndOperations) {
  gView.limit = 64;
  gView.step = 5;
  const cv::Mat kept = Picture(64, 30, CV_8UC4);  // the limit itself is taken
  ASSERT_EQ(OpenImageAsMesh(Write("kept.png", kept).c_str()), 1);
  const int vertices = gVertexCount, texturings = gView.texturings;
  ASSERT_EQ(gRenderFlags.alphaTexture, 1);
  struct Case {
    int width, height;
    const char* says;
  } cases[] = {
      {80, 20,
       "Your computer VGA card does not support this image resolution: 80 x 20 pixels, where it shows at most 64 "
       "pixels each way."},
      {20, 65,
       "Your computer VGA card does not support this image resolution: 20 x 65 pixels, where it shows at most 64 "
       "pixels each way."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    const std::string path = Write("past_the_limit.png", Picture(c.width, c.height));
    Ui().Clear();
    EXPECT_EQ(OpenImageAsMesh(path.c_str()), 0);
    ASSERT_EQ(Ui().messages.size(), 1u);
    EXPECT_EQ(Ui().messages[0].text, c.says);
    EXPECT_EQ(Ui().messages[0].caption, "Warning");
    EXPECT_EQ(gVertexCount, vertices);
    EXPECT_EQ(gView.texturings, texturings);
    EXPECT_EQ(cv::norm(gCurrentImage, kept, cv::NORM_INF), 0.0);
    EXPECT_EQ(gRenderFlags.alphaTexture, 1);

    Ui().Clear();
    EXPECT_FALSE(PictureCanBecomeMesh(path.c_str()));
    EXPECT_TRUE(Ui().HasMessage("Warning", c.says));

    Ui().Clear();
    ApplyImageOperationToFile(12, path);
    EXPECT_TRUE(Ui().HasMessage("Warning", c.says));
    EXPECT_EQ(gView.texturings, texturings);
    EXPECT_EQ(cv::norm(gCurrentImage, kept, cv::NORM_INF), 0.0);
  }
}

// Resize past the texture limit left the old picture on the screen over a grid of the new size,
// without a word: it is refused as the open refuses such a picture, and nothing changes.
TEST_F(ImageTools, AResizePastTheTextureLimitIsRefusedAndChangesNothing) {
  gView.limit = 64;
  gView.step = 5;
  const std::string path = Write("small.png", Picture(40, 30));
  ASSERT_EQ(OpenImageAsMesh(path.c_str()), 1);
  const int vertices = gVertexCount, texturings = gView.texturings;
  const cv::Mat current = gCurrentImage.clone();
  Ui().Clear();
  Ui().lineAnswers = {"100 50"};
  ApplyImageOperationToFile(34, path);
  EXPECT_TRUE(Ui().HasMessage("Warning", "Your computer VGA card does not support this image resolution: 100 x 50 "
                                         "pixels, where it shows at most 64 pixels each way."));
  EXPECT_EQ(gVertexCount, vertices);
  EXPECT_EQ(gView.texturings, texturings);
  EXPECT_EQ(cv::norm(gCurrentImage, current, cv::NORM_INF), 0.0);
  // Within the limit it is done.
  Ui().lineAnswers = {"60 50"};
  ApplyImageOperationToFile(34, path);
  EXPECT_EQ(gCurrentImage.cols, 60);
  EXPECT_EQ(gView.texturings, texturings + 1);
}

TEST_F(ImageTools, OperationsStartFromTheFileAndCancelChangesNothing) {
  const cv::Mat picture = Picture(40, 30);
  const std::string path = Write("ops.png", picture);
  cv::Mat upsideDown, expected;
  cv::flip(picture, upsideDown, 0);

  Ui().lineAnswers = {"9", "5"};
  ApplyImageOperationToFile(0, path);  // Gaussian
  ApplyImageOperationToFile(1, path);  // Median of the file, not of the blur
  cv::medianBlur(upsideDown, expected, 5);
  EXPECT_EQ(cv::norm(gView.modelPicture, expected, cv::NORM_INF), 0.0);
  cv::flip(expected, expected, 0);
  EXPECT_EQ(cv::norm(gCurrentImage, expected, cv::NORM_INF), 0.0);
  EXPECT_EQ(Ui().prompts.back(), "Specify the smoothing factor in odd number? (Range: 3~99)");

  // Cancel, a minus sign, an even value: the shown result and gCurrentImage stay together.
  const cv::Mat shown = gView.modelPicture.clone(), current = gCurrentImage.clone();
  Ui().lineAnswers = {kCancelAnswer, "-5", "4"};
  for (int i = 0; i < 3; ++i) ApplyImageOperationToFile(2, path);
  EXPECT_EQ(cv::norm(gView.modelPicture, shown, cv::NORM_INF), 0.0);
  EXPECT_EQ(cv::norm(gCurrentImage, current, cv::NORM_INF), 0.0);
  EXPECT_TRUE(Ui().HasMessage("Error", "positive numerical number"));

  // An aperture Canny cannot take is refused by the prompt, which says which ones it can.
  Ui().Clear();
  Ui().lineAnswers = {"9"};
  ApplyImageOperationToFile(17, path);
  EXPECT_TRUE(Ui().HasMessage("Error", "Canny Edge Detection takes 3, 5 or 7"));
  EXPECT_EQ(cv::norm(gCurrentImage, current, cv::NORM_INF), 0.0);

  // OpenCV refusing the operation (a picture of a million pixels each way, more than memory
  // holds): the out-of-memory family's message, nothing else.
  const std::string deep = Write("ops16.png", Picture(40, 30, CV_16UC3));
  Ui().Clear();
  Ui().lineAnswers = {"1000000 1000000"};
  ApplyImageOperationToFile(34, deep);
  EXPECT_TRUE(Ui().HasMessage("Memory Allocation Error - #6", "RAM memory is not enough"));
  EXPECT_EQ(Ui().messages.size(), 1u);
  EXPECT_EQ(cv::norm(gCurrentImage, current, cv::NORM_INF), 0.0);
  // The median of a 16-bit picture, which OpenCV takes of 3 and 5 alone, works on an 8-bit copy.
  Ui().Clear();
  Ui().lineAnswers = {"9"};
  ApplyImageOperationToFile(1, deep);
  EXPECT_TRUE(Ui().HasMessage("Median", "Median works on an 8-bit copy of this 16-bit colour picture"));
  EXPECT_EQ(gCurrentImage.type(), CV_16UC3);
}

TEST_F(ImageTools, ResizeRebuildsTheGridMesh) {
  gView.step = 20;
  const std::string path = Write("resize.png", Picture(100, 100));
  ASSERT_EQ(OpenImageAsMesh(path.c_str()), 1);
  Ui().lineAnswers = {"512 512"};
  ApplyImageOperationToFile(34, path);
  EXPECT_EQ(gVertexCount, 26 * 26);
  EXPECT_EQ(gTriangleCount, 2 * 25 * 25);
  EXPECT_EQ(gCurrentImage.size(), cv::Size(512, 512));
  Ui().lineAnswers = {"300"};
  ApplyImageOperationToFile(34, path);
  EXPECT_EQ(gCurrentImage.size(), cv::Size(512, 512));
}

TEST_F(ImageTools, DeepPicturesReachTheTextureAsEightBits) {
  const std::string path = Write("deep.png", Picture(16, 12, CV_16UC3));
  ApplyImageOperationToFile(30, path);
  EXPECT_EQ(gView.modelPicture.type(), CV_8UC3);
  EXPECT_EQ(gCurrentImage.depth(), CV_16U);  // the saved picture keeps its depth
}

TEST_F(ImageTools, SaveAsksBeforeOverwritingAndRevertReloads) {
  const cv::Mat picture = Picture(20, 20);
  const std::string path = Write("save.png", picture);
  ApplyImageOperationToFile(12, path);  // negative
  Ui().yesNoAnswers = {false};
  EXPECT_FALSE(SaveCurrentPicture(path));
  ASSERT_EQ(Ui().questions.size(), 1u);
  EXPECT_EQ(cv::norm(cv::imread(path), picture, cv::NORM_INF), 0.0);
  Ui().yesNoAnswers = {true};
  EXPECT_TRUE(SaveCurrentPicture(path));
  cv::Mat negative;
  cv::bitwise_not(picture, negative);
  EXPECT_EQ(cv::norm(cv::imread(path), negative, cv::NORM_INF), 0.0);

  // A save that cannot be made says why, as a refusal, and keeps the picture.
  Ui().Clear();
  const std::string folder = TestTempFile("save-folder.png");
  std::filesystem::create_directories(folder);
  Ui().yesNoAnswers = {true};
  EXPECT_FALSE(SaveCurrentPicture(folder));
  ASSERT_EQ(Ui().messages.size(), 1u);
  EXPECT_EQ(Ui().messages[0].text, "The picture is not saved: it could not be written to this file.\n\n" + folder +
                                       " is a folder.");
  EXPECT_EQ(Ui().messages[0].caption, "Error");
  EXPECT_EQ(Ui().messages[0].icon, MessageIcon::Error);
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  std::filesystem::remove(folder);

  cv::imwrite(path, picture);
  RevertToOriginalPicture(path);
  EXPECT_EQ(cv::norm(gCurrentImage, picture, cv::NORM_INF), 0.0);
  SetCurrentPictureAsBackground();
  cv::Mat upsideDown;
  cv::flip(picture, upsideDown, 0);
  EXPECT_EQ(cv::norm(gView.background, upsideDown, cv::NORM_INF), 0.0);
  UnloadBackgroundPicture();
  EXPECT_TRUE(gView.background.empty());
}

// What the user met: a 16-bit grey PNG, 2D > Brightness 32 (which added 32 of 65535), then Save
// Image with Applied Filter (which wrote it as colour and said nothing). The picture is brightened
// as the view shows it, saved grey with its 16 bits, and the save says so; an operation that works
// on an 8-bit copy says that, and the picture keeps its depth and channels.
TEST_F(ImageTools, ASixteenBitGreyPictureIsBrightenedAndSavedAsItIs) {
  cv::Mat grey(30, 40, CV_16UC1);
  for (int y = 0; y < grey.rows; ++y)
    for (int x = 0; x < grey.cols; ++x) grey.at<unsigned short>(y, x) = static_cast<unsigned short>(1500 * x + 7 * y);
  const std::string path = Write("grey16.png", grey);
  ASSERT_EQ(cv::imread(path, cv::IMREAD_UNCHANGED).type(), CV_16UC1);
  Ui().Clear();
  Ui().lineAnswers = {"32"};
  ApplyImageOperationToFile(23, path);
  EXPECT_TRUE(Ui().messages.empty()) << Ui().messages[0].text;
  cv::Mat brighter;
  cv::add(grey, cv::Scalar(32 * 257), brighter);
  ASSERT_EQ(gCurrentImage.type(), CV_16UC1);
  EXPECT_EQ(cv::norm(gCurrentImage, brighter, cv::NORM_INF), 0.0);
  cv::Mat shown;
  cv::flip(ToEightBitImage(brighter), shown, 0);
  EXPECT_EQ(cv::norm(gView.modelPicture, shown, cv::NORM_INF), 0.0);

  Ui().yesNoAnswers = {true};
  EXPECT_TRUE(SaveCurrentPicture(path));
  ASSERT_EQ(Ui().messages.size(), 1u);
  EXPECT_EQ(Ui().messages[0].caption, "Done");
  EXPECT_EQ(Ui().messages[0].text, "Image has been saved at " + path);
  const cv::Mat back = cv::imread(path, cv::IMREAD_UNCHANGED);
  ASSERT_EQ(back.type(), CV_16UC1);
  EXPECT_EQ(cv::norm(back, brighter, cv::NORM_INF), 0.0);

  // Negative in its own range, grey; Canny on an 8-bit copy, said, in 16 bits.
  Ui().Clear();
  ApplyImageOperationToFile(12, path);
  EXPECT_TRUE(Ui().messages.empty());
  cv::Mat negative;
  cv::bitwise_not(brighter, negative);
  ASSERT_EQ(gCurrentImage.type(), CV_16UC1);
  EXPECT_EQ(cv::norm(gCurrentImage, negative, cv::NORM_INF), 0.0);
  Ui().lineAnswers = {"3"};
  ApplyImageOperationToFile(17, path);
  ASSERT_EQ(Ui().messages.size(), 1u);
  EXPECT_EQ(Ui().messages[0].text,
            "Canny Edge Detection works on an 8-bit copy of this 16-bit grey picture: the result has 256 levels, "
            "kept in the picture's depth.");
  EXPECT_EQ(gCurrentImage.type(), CV_16UC1);
}

// OpenCV reads a grey Sun raster (no colour map, as Export writes a grey picture) as all
// black unless it is asked for colour: opened as a mesh, for an operation or read again, and
// read with what each reader of pictures asks for, it has its greys.
TEST_F(ImageTools, AGreySunRasterHasItsGreysOnEveryRoad) {
  cv::Mat grey(30, 41, CV_8UC1);  // an odd width: rows are padded to 16 bits
  for (int y = 0; y < grey.rows; ++y)
    for (int x = 0; x < grey.cols; ++x) grey.at<unsigned char>(y, x) = static_cast<unsigned char>(7 * x + 3 * y + 1);
  for (const char* name : {"grey.ras", "grey.sr"}) {
    SCOPED_TRACE(name);
    const std::string path = TestTempFile(name);
    ASSERT_TRUE(WritePictureFile(path.c_str(), grey));
    gView.step = 10;
    ASSERT_EQ(OpenImageAsMesh(path.c_str()), 1);
    EXPECT_EQ(cv::norm(gCurrentImage, grey, cv::NORM_INF), 0.0);
    ApplyImageOperationToFile(12, path);  // the negative, grey as the picture
    cv::Mat negative;
    cv::bitwise_not(grey, negative);
    ASSERT_EQ(gCurrentImage.type(), CV_8UC1);
    EXPECT_EQ(cv::norm(gCurrentImage, negative, cv::NORM_INF), 0.0);
    RevertToOriginalPicture(path);
    EXPECT_EQ(cv::norm(gCurrentImage, grey, cv::NORM_INF), 0.0);
    // The flags of the texture reader, the 2D tools' picture box and the offline scans.
    for (const int flags : {static_cast<int>(cv::IMREAD_UNCHANGED), cv::IMREAD_ANYDEPTH | cv::IMREAD_ANYCOLOR,
                            static_cast<int>(cv::IMREAD_GRAYSCALE)}) {
      const cv::Mat read = ReadPictureFile(path, flags);
      ASSERT_EQ(read.type(), CV_8UC1) << flags;
      EXPECT_EQ(cv::norm(read, grey, cv::NORM_INF), 0.0) << flags;
    }
    cv::Mat colour;
    cv::cvtColor(grey, colour, cv::COLOR_GRAY2BGR);
    EXPECT_EQ(cv::norm(ReadPictureFile(path, cv::IMREAD_COLOR), colour, cv::NORM_INF), 0.0);
  }
  // A colour raster is read as before.
  const cv::Mat colour = Picture(20, 10);
  const std::string path = TestTempFile("colour.ras");
  ASSERT_TRUE(WritePictureFile(path.c_str(), colour));
  EXPECT_EQ(cv::norm(ReadPictureFile(path, cv::IMREAD_UNCHANGED), colour, cv::NORM_INF), 0.0);
}

TEST(PictureExtension, NeedsTheDot) {
  for (const char* yes : {"/a/b.TIFF", "c.Jpe", "d.dib", "x.sr", "y.PNG", "z.pbm"}) EXPECT_TRUE(HasPictureExtension(yes)) << yes;
  for (const char* no : {"/a/b.ply", "laser", "/m/usr", "png", "/dir.png/file", ""}) EXPECT_FALSE(HasPictureExtension(no)) << no;
}

}  // namespace
