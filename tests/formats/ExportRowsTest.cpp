#include <gtest/gtest.h>

#include <filesystem>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <stdexcept>
#include <string>

#include "app/model/Model.h"
#include "formats/ExportDialog.h"
#include "formats/ModelFiles.h"
#include "imaging/CurrentImage.h"
#include "imaging/ImageOperations.h"
#include "imaging/PictureFiles.h"
#include "platform/FileDialog.h"
#include "tests/formats/FormatFixtures.h"
#include "tests/support/ScriptedFileDialog.h"
#include "tests/support/TestPaths.h"
#include "tests/support/UiRecorder.h"

namespace fs = std::filesystem;

namespace {
bool ThrowingWriter(const char*) { throw std::runtime_error("disk on fire"); }
bool FailingWriter(const char*) { return false; }
}  // namespace

TEST(ExportRows, TheFortyRowsAndTheirExtensions) {
  int count = 0;
  const ExportRow* rows = ExportRows(&count);
  ASSERT_EQ(count, 40);
  struct Case {
    int index;
    const char* chosen;
    const char* written;
  } cases[] = {
      {1, "/d/a", "/d/a.ply"},          {1, "/d/a.ply", "/d/a.ply"},
      {1, "/d/a.PLY", "/d/a.PLY"},      {13, "/d/a", "/d/a.ply.pcloud"},
      {25, "/d/a", "/d/a.mesh.xml"},    {6, "/d/a", "/d/a.pmesh"},  // as its filter *.pmesh shows
      {6, "/d/a.pmesh", "/d/a.pmesh"},
      {26, "/d/a", "/d/a.wrl"},         {27, "/d/a.wrl", "/d/a.wrl"},
  };
  for (const Case& c : cases) EXPECT_EQ(ExportPathFor(c.chosen, rows[c.index - 1]), c.written) << c.chosen;
  // Only rows with a writer are offered; the first offered one is PLY.
  EXPECT_EQ(OfferedExportRow(1)->index, 1);
  EXPECT_EQ(OfferedExportRow(2)->index, 2);
  const std::string list = ExportFilterList();
  EXPECT_NE(list.find(std::string("Stanford Polygon Format (*.ply)\0*.ply\0", 38)), std::string::npos);
  for (const char* offered : {"Inventor 3D Graphics (*.iv)", "X3D XML encoding (*.x3d)", "VRML v1.0 (*.wrl)",
                              "VRML v2.0 (VRML97) (*.wrl)", "3D Studio (*.3ds)", "COLLADA Format (*.dae)", "LightWave Object Format (*.lwo)",
                              "P Mesh (*.pmesh)", "AMF Additive Manufacturing File Format (*.amf)"})
    EXPECT_NE(list.find(offered), std::string::npos) << offered;
}

TEST(ExportRows, FailuresExceptionsAndPicturesAreReported) {
  LoadCubeModel();  // a model is open: the writer runs
  ExportRow row{99, "t", "*.t", ".t", ThrowingWriter, false};
  ExportWithRow(row, TestTempFile("x"));
  EXPECT_TRUE(Ui().HasMessage("Warning", "Something went wrong. File can not be exported."));
  Ui().Clear();
  row.write = FailingWriter;
  ExportWithRow(row, TestTempFile("x"));
  EXPECT_TRUE(Ui().HasMessage("Error", "File is not saved."));
  EXPECT_EQ(gExportingFiles, 0);

  // No picture: nothing written, and that is said; with one, the picture is saved.
  int count = 0;
  const ExportRow& png = ExportRows(&count)[31];
  ASSERT_STREQ(png.extension, ".png");
  Ui().Clear();
  gCurrentImage.release();
  fs::remove(TestTempFile("pic.png"));  // left by an earlier run
  ExportWithRow(png, TestTempFile("pic"));
  EXPECT_TRUE(Ui().HasMessage("Error", kNoPictureToExportText));
  EXPECT_TRUE(ReadTestFile(TestTempFile("pic.png")).empty());
  Ui().Clear();
  gCurrentImage = cv::Mat(8, 8, CV_8UC3, cv::Scalar(10, 200, 30));
  ExportWithRow(png, TestTempFile("pic"));
  // The message names the file written, with the extension that was added.
  ASSERT_FALSE(Ui().messages.empty());
  EXPECT_EQ(Ui().messages.back().text, "File has been exported at " + TestTempFile("pic.png"));
  EXPECT_EQ(Ui().messages.back().caption, "Done");
  EXPECT_FALSE(ReadTestFile(TestTempFile("pic.png")).empty());
  Ui().Clear();
  ExportWithRow(png, TestTempFile("missing-folder/pic"));
  EXPECT_TRUE(Ui().HasMessage("Error", "Image is not saved.") ||
              Ui().HasMessage("Warning", "Something went wrong. File can not be exported."));
  gCurrentImage.release();
}

TEST(ExportRows, MeshWritersRefuseAnEmptyModel) {
  FreeModelArrays();
  gVertexCount = gTriangleCount = 0;
  for (int index : {1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 15, 16, 18, 19, 20, 21, 22, 23, 24, 25, 28, 29}) {
    int count = 0;
    const ExportRow& row = ExportRows(&count)[index - 1];
    Ui().Clear();
    ExportWithRow(row, TestTempFile("empty"));
    EXPECT_TRUE(Ui().HasMessage("Error", "File is not saved.")) << row.title;
  }
}

// A file is written aside under its own name and renamed at the end: what a writer puts in the
// file about its name (a header comment, an object name) is the file's own name, never the
// private folder it was made in.
TEST(ExportRows, NoFileNamesTheFolderItWasMadeIn) {
  LoadCubeModel();
  const std::string folder = TestTempFile("own-names/");
  fs::create_directories(folder);
  for (int n = 1; const ExportRow* row = OfferedExportRow(n); ++n) {
    if (row->picture) continue;
    SCOPED_TRACE(row->title);
    Ui().Clear();
    Ui().defaultYesNo = true;
    ExportWithRow(*row, folder + "cube");
    const std::string path = ExportPathFor(folder + "cube", *row);
    ASSERT_TRUE(Ui().HasMessage("Done", "File has been exported at " + path));
    EXPECT_EQ(ReadTestFile(path).find(".saving-"), std::string::npos);
    fs::remove(path);
  }
  Ui().defaultYesNo = false;
}

// File > Export with an image row while a mesh is open (and no picture): the user is told that the
// image formats save a picture, no file appears and the model is untouched; every image row alike.
TEST(ExportRows, AnImageRowWithAMeshOpenSaysThatNoPictureIsOpen) {
  const ModelSnapshot cube = LoadCubeModel();
  gCurrentImage.release();
  int count = 0;
  const ExportRow* rows = ExportRows(&count);
  for (int i = 0; i < count; ++i) {
    if (!rows[i].picture) continue;
    SCOPED_TRACE(rows[i].title);
    gDialogFilter = -1;  // a row not offered must not pass on the previous row's choice
    for (int n = 1; const ExportRow* offered = OfferedExportRow(n); ++n)
      if (offered == &rows[i]) gDialogFilter = n - 1;
    ASSERT_GE(gDialogFilter, 0) << "not offered";
    gDialogAnswer = TestTempFile("mesh-as-picture");
    Ui().Clear();
    gFileDialogOverride = AnswerDialog;
    ExportModel(nullptr, nullptr);
    gFileDialogOverride = nullptr;
    ASSERT_EQ(Ui().messages.size(), 1u);
    EXPECT_EQ(Ui().messages[0].text, kNoPictureToExportText);
    EXPECT_EQ(Ui().messages[0].caption, "Error");
    EXPECT_FALSE(fs::exists(gDialogAnswer + rows[i].extension));
    EXPECT_TRUE(TakeModelSnapshot() == cube);
  }
}

// Every picture row saves a colour and a grey picture, converted where its format holds
// only one kind (grey for PGM, grey and then black and white for PBM, colour for PPM), and
// the file reads back as that; PBM keeps each half's grey as its share of white dots.
TEST(ExportRows, EveryPictureRowSavesColourAndGreyPicturesThatReadBack) {
  // A dark left half and a light right half, in colour and in grey.
  cv::Mat colour(16, 16, CV_8UC3, cv::Scalar(40, 60, 30));
  colour(cv::Rect(8, 0, 8, 16)).setTo(cv::Scalar(200, 220, 190));
  cv::Mat grey(16, 16, CV_8UC1, cv::Scalar(50));
  grey(cv::Rect(8, 0, 8, 16)).setTo(cv::Scalar(210));
  const std::string folder = TestTempFile("picture-rows/");
  fs::remove_all(folder);  // nothing to replace, also when the test runs again
  fs::create_directories(folder);
  int count = 0;
  const ExportRow* rows = ExportRows(&count);
  for (int i = 0; i < count; ++i) {
    const ExportRow& row = rows[i];
    if (!row.picture) continue;
    const std::string extension = row.extension;
    for (const cv::Mat& picture : {colour, grey}) {
      SCOPED_TRACE(std::string(row.title) + (picture.channels() == 3 ? ", colour" : ", grey"));
      gCurrentImage = picture.clone();
      Ui().Clear();
      ExportWithRow(row, folder + (picture.channels() == 3 ? "colour" : "grey"));
      const std::string path = ExportPathFor(folder + (picture.channels() == 3 ? "colour" : "grey"), row);
      ASSERT_TRUE(Ui().HasMessage("Done", "File has been exported at " + path))
          << (Ui().messages.empty() ? "no message" : Ui().messages.back().text);
      // What the format holds: grey or colour as the picture was, unless the format decides.
      cv::Mat expected = picture;
      const bool greyOnly = extension == ".pgm" || extension == ".pbm";
      if (greyOnly && picture.channels() == 3) cv::cvtColor(picture, expected, cv::COLOR_BGR2GRAY);
      if (extension == ".ppm" && picture.channels() == 1) cv::cvtColor(picture, expected, cv::COLOR_GRAY2BGR);
      // As the program reads pictures (a grey Sun raster too).
      const cv::Mat back = ReadPictureFile(path, cv::IMREAD_UNCHANGED);
      ASSERT_EQ(back.size(), picture.size());
      ASSERT_EQ(back.type(), expected.type());
      if (extension == ".pbm") {
        EXPECT_EQ(cv::countNonZero(back == 0) + cv::countNonZero(back == 255), static_cast<int>(back.total()));
        for (const cv::Rect half : {cv::Rect(0, 0, 8, 16), cv::Rect(8, 0, 8, 16)})
          EXPECT_NEAR(cv::mean(back(half))[0], cv::mean(expected(half))[0], 16.0);
        continue;
      }
      // JPEG keeps the halves, not every pixel.
      const double meanError =
          cv::norm(back, expected, cv::NORM_L1) / static_cast<double>(expected.total() * expected.channels());
      EXPECT_LE(meanError, extension == ".jpg" ? 4.0 : 0.0);
    }
  }
  // A picture that is black and white already is saved as PBM pixel for pixel.
  const ExportRow& pbm = rows[37];
  ASSERT_STREQ(pbm.extension, ".pbm");
  cv::Mat checks(16, 16, CV_8UC1);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) checks.at<unsigned char>(y, x) = (x / 3 + y / 2) % 2 ? 255 : 0;
  gCurrentImage = checks;
  ExportWithRow(pbm, folder + "checks");
  EXPECT_EQ(cv::norm(cv::imread(folder + "checks.pbm", cv::IMREAD_UNCHANGED), checks, cv::NORM_INF), 0.0);
  // Pictures a format cannot hold are not saved, and the message says why in the program's words.
  struct Refused {
    int row;
    const char* extension;
    cv::Mat picture;
    const char* name;
    const char* message;
  } refused[] = {
      // A picture of a kind no format holds.
      {31, ".png", cv::Mat(16, 16, CV_8UC2, cv::Scalar(1, 2)), "two-channels",
       "Image is not saved.\n\nPNG holds grey, colour and colour with alpha pictures: this one has 2 channels."},
      // A picture wider than JPEG holds (a 2D Resize makes one): the message names the limit.
      {29, ".jpg", cv::Mat(10, 70000, CV_8UC3, cv::Scalar(10, 20, 30)), "wide",
       "Image is not saved.\n\nJPG holds pictures of at most 65,500 pixels each way: this one is 70,000 x 10 "
       "pixels."},
  };
  for (const Refused& r : refused) {
    SCOPED_TRACE(r.name);
    const ExportRow& row = rows[r.row];
    ASSERT_STREQ(row.extension, r.extension);
    gCurrentImage = r.picture;
    Ui().Clear();
    ExportWithRow(row, folder + r.name);
    EXPECT_TRUE(Ui().HasMessage("Error", r.message))
        << (Ui().messages.empty() ? "no message" : Ui().messages.back().text);
    EXPECT_FALSE(fs::exists(folder + r.name + r.extension));
  }
  gCurrentImage.release();
}

// Pictures of every depth a cv::Mat holds (8 and 16 bits, signed or not, 32-bit integers, float
// and double; grey, colour, colour with alpha) through every picture row: the file reads back as
// the view shows the picture (16 bits scaled to 8, signed ones from the middle, float 0..1 onto
// 0..255), converted where the format holds less (alpha dropped where it has none, grey or colour
// as above), keeps the depth and the values where the format holds them, and only then is "Done"
// said. TIFF keeps every depth in grey, but its colour only in 8 and 16 bits and float: signed
// 8 bits go to 8 bits as shown, signed 16 bits to 16 bits from the middle, 32-bit integers to
// 8 bits as shown and double to float.
TEST(ExportRows, EveryPictureRowSavesEveryDepthAsTheViewShowsIt) {
  // As the view shows it: a dark left and light right half, each channel its own value, and
  // the bottom rows clear where there is alpha.
  const cv::Scalar dark(40, 90, 140, 255), light(200, 160, 110, 255);
  auto shown = [&](int channels) {
    cv::Mat picture(16, 16, CV_8UC(channels), dark);
    picture(cv::Rect(8, 0, 8, 16)).setTo(light);
    if (channels == 4)
      for (int y = 12; y < 16; ++y)
        for (int x = 0; x < 16; ++x) picture.at<cv::Vec4b>(y, x)[3] = 0;
    return picture;
  };
  struct Kind {
    int depth;
    double scale, offset;  // from the shown bytes to the picture's own values
    const char* name;
    int tiffColour;  // the depth a colour TIFF holds it in
  } kinds[] = {{CV_8U, 1.0, 0.0, "8-bit", CV_8U},
               {CV_8S, 1.0, -128.0, "8-bit-signed", CV_8U},
               {CV_16U, 257.0, 0.0, "16-bit", CV_16U},
               {CV_16S, 257.0, -128.0 * 257.0, "16-bit-signed", CV_16U},
               {CV_32S, 1.0, 0.0, "32-bit-integer", CV_8U},
               {CV_32F, 1.0 / 255.0, 0.0, "float", CV_32F},
               {CV_64F, 1.0 / 255.0, 0.0, "double", CV_32F}};
  // What each row keeps: 16 bits, every depth, alpha, and grey (1), colour (3) or either (0).
  struct Holds {
    const char* extension;
    bool sixteenBit, anyDepth, alpha;
    int channels;
  } holds[] = {
      {".jpg", false, false, false, 0}, {".bmp", false, false, false, 0}, {".png", true, false, true, 0},
      {".tif", true, true, true, 0},    {".tiff", true, true, true, 0},   {".dib", false, false, false, 0},
      {".ppm", true, false, false, 3},  {".pgm", true, false, false, 1},  {".pbm", false, false, false, 1},
      {".ras", false, false, false, 0}, {".sr", false, false, false, 0},
  };
  const std::string folder = TestTempFile("picture-depths/");
  fs::remove_all(folder);  // nothing to replace, also when the test runs again
  fs::create_directories(folder);
  int count = 0;
  const ExportRow* rows = ExportRows(&count);
  int checked = 0;
  for (int i = 0; i < count; ++i) {
    const ExportRow& row = rows[i];
    if (!row.picture) continue;
    const std::string extension = row.extension;
    const Holds* format = nullptr;
    for (const Holds& h : holds)
      if (extension == h.extension) format = &h;
    ASSERT_NE(format, nullptr) << extension;
    for (const Kind& kind : kinds)
      for (int channels : {1, 3, 4}) {
        const std::string name = std::string(kind.name) + "-" + std::to_string(channels);
        SCOPED_TRACE(std::string(row.title) + ", " + name);
        const cv::Mat eightBit = shown(channels);
        cv::Mat picture;
        eightBit.convertTo(picture, kind.depth, kind.scale, kind.offset);
        ASSERT_EQ(cv::norm(ToEightBitImage(picture), eightBit, cv::NORM_INF), 0.0);
        gCurrentImage = picture;
        Ui().Clear();
        ExportWithRow(row, folder + name);
        const std::string path = ExportPathFor(folder + name, row);
        ASSERT_TRUE(Ui().HasMessage("Done", "File has been exported at " + path))
            << (Ui().messages.empty() ? "no message" : Ui().messages.back().text);
        ++checked;

        // The shown picture as the format holds it.
        cv::Mat expected = eightBit;
        if (channels == 4 && !format->alpha) cv::cvtColor(eightBit, expected, cv::COLOR_BGRA2BGR);
        if (format->channels == 1 && channels > 1)
          cv::cvtColor(eightBit, expected, channels == 3 ? cv::COLOR_BGR2GRAY : cv::COLOR_BGRA2GRAY);
        if (format->channels == 3 && channels == 1) cv::cvtColor(eightBit, expected, cv::COLOR_GRAY2BGR);
        int savedDepth = CV_8U;
        if (format->anyDepth)
          savedDepth = channels == 1 ? kind.depth : kind.tiffColour;
        else if (kind.depth == CV_16U && format->sixteenBit)
          savedDepth = CV_16U;
        const cv::Mat back = ReadPictureFile(path, cv::IMREAD_UNCHANGED);
        ASSERT_EQ(back.size(), eightBit.size());
        ASSERT_EQ(back.channels(), expected.channels());
        EXPECT_EQ(back.depth(), savedDepth);
        // Every value kept where the kind is; signed 16 bits from the middle of unsigned ones, and
        // double as far as float holds it.
        const bool lossless = extension != ".jpg" && extension != ".pbm";
        if (lossless && back.type() == picture.type()) {
          EXPECT_EQ(cv::norm(back, picture, cv::NORM_INF), 0.0);
        }
        if (lossless && back.channels() == channels && back.depth() != picture.depth() && back.depth() != CV_8U) {
          cv::Mat wide, values;
          back.convertTo(wide, CV_64F, 1.0, kind.depth == CV_16S ? -32768.0 : 0.0);
          picture.convertTo(values, CV_64F);
          EXPECT_LE(cv::norm(wide, values, cv::NORM_INF), 1e-6);
        }
        const cv::Mat backShown = ToEightBitImage(back);
        if (extension == ".pbm") {
          EXPECT_EQ(cv::countNonZero(back == 0) + cv::countNonZero(back == 255), static_cast<int>(back.total()));
          for (const cv::Rect half : {cv::Rect(0, 0, 8, 16), cv::Rect(8, 0, 8, 16)})
            EXPECT_NEAR(cv::mean(back(half))[0], cv::mean(expected(half))[0], 16.0);
          continue;
        }
        // Grey from 16 bits may round one step apart; JPEG keeps the halves, not every pixel.
        const double meanError =
            cv::norm(backShown, expected, cv::NORM_L1) / static_cast<double>(expected.total() * expected.channels());
        if (extension == ".jpg")
          EXPECT_LE(meanError, 4.0);
        else
          EXPECT_LE(cv::norm(backShown, expected, cv::NORM_INF), 1.0);
      }
  }
  EXPECT_EQ(checked, 11 * 7 * 3);
  gCurrentImage.release();
}
