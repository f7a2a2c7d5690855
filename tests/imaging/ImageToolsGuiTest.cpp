// The image tools in the real main window: a picture opened through the import command
// shows on its grid mesh, an operation changes it, Revert brings the file back, and the
// picture becomes (and stops being) the view's background; a picture lights the mesh
// white and its clear pixels leave holes.
#include <gtest/gtest.h>

#include <GL/glew.h>
#include <FL/glut.H>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "app/Application.h"
#include "app/RecentFiles.h"
#include "app/SingleInstance.h"
#include "app/Settings.h"
#include "app/lifecycle/Lifecycle.h"
#include "app/model/Model.h"
#include "app/model/RenderFlags.h"
#include "formats/ExportDialog.h"
#include "formats/ImportCommands.h"
#include "formats/ModelFiles.h"
#include "imaging/ImageCommands.h"
#include "imaging/ImageTools.h"
#include "imaging/PictureFiles.h"
#include "platform/FileDialog.h"
#include "tests/shell/ShellGuiFixture.h"
#include "tests/support/FileContents.h"
#include "tests/support/JpegFixtures.h"
#include "tests/support/ScriptedFileDialog.h"
#include "tests/support/TestPaths.h"
#include "tests/support/UiRecorder.h"
#include "tests/support/ViewPixels.h"
#include "view/GlContext.h"
#include "view/Lighting.h"
#include "view/TextureState.h"
#include "view/ViewCallbacks.h"
#include "view/ViewFrame.h"
#include "view/ViewTextures.h"

namespace {

std::string gChosen;
FileDialogResult Choose(const FileDialogRequest&) {
  FileDialogResult result;
  result.chosen = true;
  result.paths.push_back(gChosen);
  return result;
}

class ImageToolsGui : public testing::Test {
 protected:
  void SetUp() override {
    EnsureMainWindowAndView();
    gFileDialogOverride = Choose;
  }
  void TearDown() override {
    gFileDialogOverride = nullptr;
    MakeViewContextCurrent();
    UnloadBackgroundImage();
    ResetSystem(true);
  }
  // Beside the centre, where the view draws its small axis mark.
  static const unsigned char* NearCentre(const std::vector<unsigned char>& frame) {
    return &frame[(static_cast<size_t>(gViewHeight / 2 + 30) * gViewWidth + gViewWidth / 2 + 30) * 3];
  }
};

}  // namespace

TEST_F(ImageToolsGui, APictureShowsOnItsMeshChangesAndReverts) {
  gImageToMeshResolution = 20;
  gChosen = TestTempFile("red.png");
  ASSERT_TRUE(cv::imwrite(gChosen, cv::Mat(200, 300, CV_8UC3, cv::Scalar(0, 0, 255))));
  ImportFiles(nullptr, nullptr);
  ASSERT_EQ(gCurrentFilePath, gChosen);
  ASSERT_TRUE(HasImageExtension());
  EXPECT_EQ(gVertexCount, 15 * 10);
  EXPECT_NE(gModelTexture, 0u);
  std::vector<unsigned char> frame = DrawnViewFrame();
  const unsigned char* p = NearCentre(frame);
  EXPECT_GT(p[0], p[1] + 60);  // red
  EXPECT_GT(p[0], p[2] + 60);

  ApplyImageNegative();  // cyan
  frame = DrawnViewFrame();
  p = NearCentre(frame);
  EXPECT_GT(p[1], p[0] + 60);
  EXPECT_GT(p[2], p[0] + 60);
  EXPECT_EQ(gCurrentImage.at<cv::Vec3b>(0, 0), cv::Vec3b(255, 255, 0));

  RevertToOriginalImage();
  frame = DrawnViewFrame();
  p = NearCentre(frame);
  EXPECT_GT(p[0], p[1] + 60);
  EXPECT_EQ(gCurrentImage.at<cv::Vec3b>(0, 0), cv::Vec3b(0, 0, 255));
}

TEST_F(ImageToolsGui, TheCurrentPictureBecomesTheBackground) {
  gChosen = TestTempFile("green.png");
  ASSERT_TRUE(cv::imwrite(gChosen, cv::Mat(64, 64, CV_8UC3, cv::Scalar(0, 255, 0))));
  ImportFiles(nullptr, nullptr);
  ASSERT_FALSE(gCurrentImage.empty());
  SetCurrentImageAsBackground();
  EXPECT_NE(gBackgroundTexture, 0u);
  std::vector<unsigned char> frame = DrawnViewFrame();
  const unsigned char* corner = &frame[(static_cast<size_t>(5) * gViewWidth + 5) * 3];  // behind the model
  EXPECT_GT(corner[1], corner[0] + 60);
  EXPECT_GT(corner[1], corner[2] + 60);
  UnloadBackgroundImage();
  EXPECT_EQ(gBackgroundTexture, 0u);
  frame = DrawnViewFrame();
  corner = &frame[(static_cast<size_t>(5) * gViewWidth + 5) * 3];
  EXPECT_LT(corner[1], corner[0] + 60);
}

TEST_F(ImageToolsGui, APictureIsLitWhiteAndItsClearPixelsLeaveHoles) {
  // Left half clear, right half opaque; both red, so only the alpha tells them apart.
  gImageToMeshResolution = 20;
  cv::Mat picture(200, 300, CV_8UC4, cv::Scalar(0, 0, 255, 255));
  picture(cv::Rect(0, 0, 150, 200)).setTo(cv::Scalar(0, 0, 255, 0));
  gChosen = TestTempFile("half_clear.png");
  ASSERT_TRUE(cv::imwrite(gChosen, picture));
  ImportFiles(nullptr, nullptr);
  ASSERT_EQ(gCurrentFilePath, gChosen);
  EXPECT_EQ(gRenderFlags.alphaTexture, 1);
  MakeViewContextCurrent();
  for (int k = 0; k < 5; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(gLightEnabled[k], 1);
    GLfloat diffuse[4] = {0, 0, 0, 0};
    glGetLightfv(GL_LIGHT0 + k, GL_DIFFUSE, diffuse);
    EXPECT_EQ(diffuse[0], 1.0f);
    EXPECT_EQ(diffuse[1], 1.0f);
    EXPECT_EQ(diffuse[2], 1.0f);
  }
  const std::vector<unsigned char> frame = DrawnViewFrame();
  auto at = [&](int dx) {
    return &frame[(static_cast<size_t>(gViewHeight / 2 + 30) * gViewWidth + gViewWidth / 2 + dx) * 3];
  };
  const unsigned char* opaque = at(40);
  EXPECT_GT(opaque[0], opaque[1] + 60);
  EXPECT_GT(opaque[0], opaque[2] + 60);
  const unsigned char* clear = at(-40);  // the background shows through
  EXPECT_LT(clear[0], clear[1] + 60);

  // A picture without alpha has nothing to cut out.
  gChosen = TestTempFile("plain.jpg");
  ASSERT_TRUE(cv::imwrite(gChosen, cv::Mat(64, 64, CV_8UC3, cv::Scalar(0, 0, 255))));
  ImportFiles(nullptr, nullptr);
  ASSERT_EQ(gCurrentFilePath, gChosen);
  EXPECT_EQ(gRenderFlags.alphaTexture, 0);
}

// A JPEG cut short opened as the whole picture with the rows after the cut grey, and one with a lost
// sector as a picture that is not the file's, and went on the model as its texture or behind it as
// the background so: File > Import, a drop, a second start with the file, a texture and the
// background each refuse them saying so, and the view keeps what it showed.
TEST_F(ImageToolsGui, AJpegCutShortOrDamagedIsRefusedByImportTextureAndBackground) {
  gImageToMeshResolution = 20;
  const std::string red = TestTempFile("red.png");
  ASSERT_TRUE(cv::imwrite(red, cv::Mat(200, 300, CV_8UC3, cv::Scalar(0, 0, 255))));
  gChosen = red;
  ImportFiles(nullptr, nullptr);
  ASSERT_EQ(gCurrentFilePath, red);
  const int vertices = gVertexCount;
  const unsigned texture = gModelTexture;
  cv::Mat blue(200, 300, CV_8UC3, cv::Scalar(255, 0, 0));
  cv::circle(blue, {150, 100}, 80, {255, 255, 255}, 5);
  const std::string jpeg = EncodedJpeg(blue);
  const struct {
    const char* name;
    std::string bytes;
    const char* begins;
  } files[] = {
      {"blue-cut-at-50.jpg", CutAt(jpeg, 50), kJpegCutShortText},
      {"blue-lost-sector.jpg", LostSector(jpeg, jpeg.size() / 1024 * 512), "This JPEG file is damaged: "},
  };
  const struct {
    const char* road;
    void (*open)();
  } roads[] = {
      {"File > Import", [] { ImportFiles(nullptr, nullptr); }},
      {"a drop", [] { OpenDroppedFiles(gChosen + "\n"); }},
      {"a second start with the file", [] { OpenPathFromPipe(strdup(gChosen.c_str())); }},
      {"a texture", [] { ApplyLinearUVTexture(); }},
      {"the background", [] { LoadBackgroundImage(); }},
  };
  for (const auto& file : files) {
    SCOPED_TRACE(file.name);
    gChosen = TestTempFile(file.name);
    ASSERT_TRUE(WriteWholeFile(gChosen, file.bytes));
    ASSERT_FALSE(cv::imread(gChosen).empty());  // the library alone reads it
    // The decoder's words, which depend on the picture's bytes, are the reader's (checked with it).
    std::string says;
    ReadPictureFile(gChosen, cv::IMREAD_UNCHANGED, &says);
    ASSERT_EQ(says.rfind(file.begins, 0), 0u) << says;
    for (const auto& road : roads) {
      SCOPED_TRACE(road.road);
      Ui().Clear();
      road.open();
      EXPECT_EQ(Ui().messages.size(), 1u);
      EXPECT_TRUE(Ui().HasMessage("Warning", says));
      EXPECT_EQ(gCurrentFilePath, red);
      EXPECT_EQ(gVertexCount, vertices);
      EXPECT_EQ(gModelTexture, texture);
      EXPECT_EQ(gBackgroundTexture, 0u);
      const std::vector<unsigned char> frame = DrawnViewFrame();
      const unsigned char* p = NearCentre(frame);
      EXPECT_GT(p[0], p[1] + 60);  // red
      EXPECT_GT(p[0], p[2] + 60);
    }
  }
}

// A picture of more than 8 bits, or with alpha, opened through File > Import and saved through File >
// Export in a format that holds less: opened again, the saved file shows as the picture did (the
// library alone would make a 16-bit picture white, a float one black, and shift a raster's channels).
TEST_F(ImageToolsGui, AnExportedPictureShowsAsTheOpenedOneDid) {
  gImageToMeshResolution = 20;
  // Two halves of their own colours, as the view shows them in 8 bits.
  auto halves = [](int channels, const cv::Scalar& left, const cv::Scalar& right) {
    cv::Mat picture(200, 300, CV_8UC(channels), left);
    picture(cv::Rect(150, 0, 150, 200)).setTo(right);
    return picture;
  };
  cv::Mat grey16, colourFloat;
  halves(1, cv::Scalar(48), cv::Scalar(191)).convertTo(grey16, CV_16U, 257.0);
  halves(3, cv::Scalar(30, 110, 200), cv::Scalar(210, 170, 60)).convertTo(colourFloat, CV_32F, 1.0 / 255.0);
  const cv::Mat opaqueAlpha = halves(4, cv::Scalar(30, 110, 200, 255), cv::Scalar(210, 170, 60, 255));
  struct Case {
    const char* opened;
    cv::Mat picture;
    const char* savedAs;
  } cases[] = {
      {"grey16.png", grey16, ".jpg"},
      {"colour-float.tif", colourFloat, ".png"},
      {"opaque-alpha.png", opaqueAlpha, ".ras"},
  };
  const auto drawnHalves = [&] {
    const std::vector<unsigned char> frame = DrawnViewFrame();
    std::vector<int> both;
    for (int dx : {-40, 40}) {
      const unsigned char* p =
          &frame[(static_cast<size_t>(gViewHeight / 2 + 30) * gViewWidth + gViewWidth / 2 + dx) * 3];
      both.insert(both.end(), p, p + 3);
    }
    return both;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.opened) + " saved as " + c.savedAs);
    gChosen = TestTempFile(c.opened);
    ASSERT_TRUE(cv::imwrite(gChosen, c.picture));
    ImportFiles(nullptr, nullptr);
    ASSERT_EQ(gCurrentFilePath, gChosen);
    ASSERT_EQ(gCurrentImage.type(), c.picture.type());
    const std::vector<int> opened = drawnHalves();

    // File > Export, the row of the extension.
    gDialogAnswer = TestTempFile(std::string("saved-") + c.opened);
    gDialogFilter = -1;
    for (int n = 1; const ExportRow* row = OfferedExportRow(n); ++n)
      if (row->picture && std::string(row->extension) == c.savedAs) gDialogFilter = n - 1;
    ASSERT_GE(gDialogFilter, 0);
    const std::string saved = gDialogAnswer + c.savedAs;
    std::remove(saved.c_str());  // nothing to replace, also when the test runs again
    Ui().Clear();
    gFileDialogOverride = AnswerDialog;
    ExportModel(nullptr, nullptr);
    gFileDialogOverride = Choose;
    ASSERT_TRUE(Ui().HasMessage("Done", "File has been exported at " + saved))
        << (Ui().messages.empty() ? "no message" : Ui().messages.back().text);

    gChosen = saved;
    ImportFiles(nullptr, nullptr);
    ASSERT_EQ(gCurrentFilePath, saved);
    const std::vector<int> again = drawnHalves();
    for (size_t k = 0; k < opened.size(); ++k) EXPECT_NEAR(again[k], opened[k], 12) << "sample " << k;
  }
}

// The "2D" menu as the user meets it: an answer the operation cannot take, and a filter chosen while a
// mesh is open, are each refused with a message that says what works; the picture, the model and the
// view stay as they were. An answer that works changes the picture.
TEST_F(ImageToolsGui, TheTwoDMenuSaysWhyItChangesNothing) {
  gImageToMeshResolution = 10;
  cv::Mat picture(40, 60, CV_8UC3, cv::Scalar(20, 20, 20));
  cv::rectangle(picture, cv::Rect(15, 10, 30, 20), cv::Scalar(230, 230, 230), cv::FILLED);
  gChosen = TestTempFile("square.png");
  ASSERT_TRUE(cv::imwrite(gChosen, picture));
  ImportFiles(nullptr, nullptr);
  ASSERT_EQ(gCurrentFilePath, gChosen);
  const int vertices = gVertexCount;
  struct Row {
    void (*item)(Fl_Widget*, void*);
    const char* answer;
    const char* prompt;
    const char* message;  // null: the answer works
  } rows[] = {
      {ApplyImageCanny, "9", "Specify the aperture size in odd number? (Range: 3~7)",
       "\"9\" cannot be used: Canny Edge Detection takes 3, 5 or 7."},
      {ApplyImageCanny, "5", "Specify the aperture size in odd number? (Range: 3~7)", nullptr},
      {ApplyImageRotate, "999", "Specify the rotation angle? (Range: -180~180)",
       "\"999\" cannot be used: Rotate takes an angle from -180 to 180 degrees."},
      {ApplyImageRotate, "90", "Specify the rotation angle? (Range: -180~180)", nullptr},
      {ApplyImageSobel, "33", "Specify the aperture size in odd number? (Range: 1~31)",
       "\"33\" cannot be used: Sobel Edge Detection takes an odd number from 1 to 31."},
      {ApplyImagePlotRGB, "500", "Specify the desired row number?",
       "\"500\" cannot be used: Plot RGB takes a row number from 1 to 39."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.prompt) + " " + row.answer);
    RevertToOriginalImage();
    Ui().Clear();
    Ui().lineAnswers = {row.answer};
    row.item(nullptr, nullptr);
    ASSERT_EQ(Ui().prompts.size(), 1u);
    EXPECT_EQ(Ui().prompts[0], row.prompt);
    if (row.message) {
      ASSERT_EQ(Ui().messages.size(), 1u);
      EXPECT_EQ(Ui().messages[0].text, row.message);
      EXPECT_EQ(cv::norm(gCurrentImage, picture, cv::NORM_INF), 0.0);
    } else {
      EXPECT_TRUE(Ui().messages.empty());
      EXPECT_GT(cv::norm(gCurrentImage, picture, cv::NORM_INF), 0.0);
    }
    EXPECT_EQ(gVertexCount, vertices);
  }

  // A mesh open: the filter says that it needs a picture, and asks nothing.
  gChosen = TestTempFile("tetra.off");
  ASSERT_TRUE(WriteWholeFile(gChosen, "OFF\n4 4 0\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n3 0 2 1\n3 0 1 3\n3 0 3 2\n3 1 2 3\n"));
  ImportFiles(nullptr, nullptr);
  ASSERT_EQ(gCurrentFilePath, gChosen);
  ASSERT_EQ(gVertexCount, 4);
  Ui().Clear();
  for (void (*item)(Fl_Widget*, void*) : {ApplyImageGaussian, ApplyImageCanny, ApplyImageNegative}) {
    Ui().Clear();
    item(nullptr, nullptr);
    EXPECT_TRUE(Ui().prompts.empty());
    ASSERT_EQ(Ui().messages.size(), 1u);
    EXPECT_EQ(Ui().messages[0].text, kNoPictureOpenText);
    EXPECT_EQ(gVertexCount, 4);
  }
}
