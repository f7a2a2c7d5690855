// Export onto a file that is there, when the write fails on the way (a file size limit, a
// full disk, no inode left for the file): every row keeps the old file byte for byte, leaves
// nothing beside it, and says that the file is not saved and why; a name that is a folder, a
// model row with no model open and a mesh row for a point cloud are refused before anything is
// asked or written.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "app/lifecycle/Lifecycle.h"
#include "app/model/Model.h"
#include "formats/ExportDialog.h"
#include "imaging/CurrentImage.h"
#include "tests/support/FileContents.h"
#include "tests/support/MeshFixtures.h"
#include "tests/support/TestPaths.h"
#include "tests/support/UiRecorder.h"
#include "tests/support/WriteFailures.h"

namespace fs = std::filesystem;

namespace {

// What is left to a write: the disk's last 12,288 bytes, or as many under the limit.
constexpr size_t kRoom = 12288;

class FailedExport : public testing::Test {
 protected:
  void SetUp() override {
    // A model whose every file is larger than the room left.
    LoadIntoModel(MakeIcosphere(4, 1.0f));
    gVertexColors = NewModelArray<ColorRGBA>(gVertexCount);
    for (int i = 0; i < gVertexCount; ++i) gVertexColors[i] = ColorRGBA{0.2f, 0.4f, 0.6f, 1.0f};
    Ui().defaultYesNo = true;  // replace, and the writers' own questions
  }

  // A picture whose every file is larger than the room left, of the kind the row takes: grey
  // for PGM and PBM, colour for the others (PPM takes no grey).
  static void UsePictureFor(const ExportRow& row) {
    const std::string extension = row.extension;
    const bool grey = extension == ".pgm" || extension == ".pbm";
    gCurrentImage = cv::Mat(400, 400, grey ? CV_8UC1 : CV_8UC3);
    cv::randu(gCurrentImage, cv::Scalar::all(0), cv::Scalar::all(256));
  }
  void TearDown() override {
    gCurrentImage.release();
    Ui().defaultYesNo = false;
  }

  static std::vector<const ExportRow*> Rows() {
    std::vector<const ExportRow*> rows;
    for (int n = 1; const ExportRow* row = OfferedExportRow(n); ++n) rows.push_back(row);
    return rows;
  }

  // Every row once where the write has room: each file is larger than kRoom.
  static void ExpectEveryFileLargerThanTheRoom() {
    const std::string folder = TestTempFile("roomy/");
    fs::create_directories(folder);
    for (const ExportRow* row : Rows()) {
      Ui().Clear();
      Ui().defaultYesNo = true;
      UsePictureFor(*row);
      ExportWithRow(*row, folder + "new");
      const std::string path = ExportPathFor(folder + "new", *row);
      ASSERT_TRUE(Ui().HasMessage("Done", "File has been exported at " + path)) << row->title;
      ASSERT_GT(fs::file_size(path), kRoom) << row->title;
    }
  }

  // Every row exported over an old file in folder by exportRow; the write fails with reason.
  using Exporter = std::function<void(const ExportRow&, const std::string& chosen)>;
  static void ExpectEveryRowKeepsTheOldFileAndSaysWhy(const std::string& folder, const Exporter& exportRow,
                                                      const std::string& reason) {
    for (const ExportRow* row : Rows()) {
      SCOPED_TRACE(row->title);
      const std::string path = ExportPathFor(folder + "old", *row);
      const std::string old = std::string("the user's ") + row->title + " file\n";
      WriteWholeFile(path, old);
      Ui().Clear();
      Ui().defaultYesNo = true;
      UsePictureFor(*row);
      exportRow(*row, folder + "old");
      EXPECT_TRUE(ReadWholeFile(path) == old) << "the old file was changed";
      EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{fs::path(path).filename().string()});
      EXPECT_FALSE(Ui().HasMessage("Done"));
      std::string said;
      for (const RecordedMessage& m : Ui().messages) said += "[" + m.caption + "] " + m.text + "\n";
      ASSERT_EQ(Ui().messages.size(), 1u) << said;
      const std::string& text = Ui().messages[0].text;
      EXPECT_EQ(Ui().messages[0].caption, "Error");
      EXPECT_EQ(Ui().messages[0].icon, MessageIcon::Error);
      EXPECT_NE(text.find("not saved"), std::string::npos) << text;
      EXPECT_NE(text.find(reason), std::string::npos) << text;
      fs::remove(path);
    }
  }
};

TEST_F(FailedExport, AtTheFileSizeLimitEveryRowKeepsTheOldFileAndSaysWhy) {
  ExpectEveryFileLargerThanTheRoom();
  const std::string folder = TestTempFile("limited/");
  fs::create_directories(folder);
  const auto underTheLimit = [](const ExportRow& row, const std::string& chosen) {
    FileSizeLimit limit(kRoom);
    ExportWithRow(row, chosen);
  };
  ExpectEveryRowKeepsTheOldFileAndSaysWhy(folder, underTheLimit, "larger than the file size limit");
}

TEST_F(FailedExport, OnAFullDiskEveryRowKeepsTheOldFileAndSaysWhy) {
  SmallDisk disk(TestTempFile("small-disk"), 1024 * 1024);
  if (!disk.Mounted()) GTEST_SKIP() << "no full disk: " << disk.Problem();
  const std::string folder = TestTempFile("small-disk/user/");
  fs::create_directories(folder);
  disk.Fill(kRoom);
  // Each old file is removed after its row: the room stays the same for every row.
  ExpectEveryRowKeepsTheOldFileAndSaysWhy(folder, ExportWithRow, "no space left on the disk");
  EXPECT_GE(disk.FreeBytes(), kRoom);
}

// The disk has an inode for the private folder the new file is made in, but none for the file.
TEST_F(FailedExport, WithNoInodeLeftForTheFileEveryRowKeepsTheOldFileAndSaysWhy) {
  // Its top folder, the user's folder, the old file and the private folder.
  SmallDisk disk(TestTempFile("inode-disk"), 4 * 1024 * 1024, 4);
  if (!disk.Mounted()) GTEST_SKIP() << "no disk without inodes: " << disk.Problem();
  const std::string folder = TestTempFile("inode-disk/user/");
  fs::create_directories(folder);
  ExpectEveryRowKeepsTheOldFileAndSaysWhy(folder, ExportWithRow, "no space left on the disk");
}

// Nothing a row could write: no model open for any model row, no triangles for a mesh row. The
// user is told why before any question, and no file appears.
TEST_F(FailedExport, AModelRowWithNoModelOrAMeshRowForAPointCloudSaysWhyBeforeAsking) {
  const std::string folder = TestTempFile("nothing-to-write/");
  fs::create_directories(folder);
  const std::string pointRows =
      "PointCloud XYZ (*.xyz), ASC ascii triplets pointcloud (*.asc) or Scanned PointCloud (*.ply.pcloud)";
  MeshData cloud = MakeIcosphere(1, 1.0f);
  cloud.triangles.clear();
  struct Case {
    const char* model;
    std::function<void()> open;
  } cases[] = {
      {"no model", [] { ResetSystem(true); }},
      {"a point cloud", [&] { LoadIntoModel(cloud); }},
  };
  for (const Case& c : cases) {
    c.open();
    int refused = 0;
    for (const ExportRow* row : Rows()) {
      if (row->picture) continue;
      SCOPED_TRACE(std::string(c.model) + ", " + row->title);
      const std::string path = ExportPathFor(folder + "out", *row);
      Ui().Clear();
      Ui().defaultYesNo = true;
      ExportWithRow(*row, folder + "out");
      const bool pointsOnly = ExportRowDropsTriangles(*row);
      if (gVertexCount > 0 && pointsOnly) {  // the rows that take the cloud write it
        EXPECT_TRUE(Ui().HasMessage("Done", "File has been exported at " + path));
        fs::remove(path);
        continue;
      }
      ++refused;
      EXPECT_TRUE(Ui().questions.empty());
      ASSERT_EQ(Ui().messages.size(), 1u);
      EXPECT_EQ(Ui().messages[0].caption, "Error");
      EXPECT_EQ(Ui().messages[0].icon, MessageIcon::Error);
      EXPECT_EQ(Ui().messages[0].text,
                gVertexCount == 0 ? std::string("File is not saved.\n\nNo model is open: import one first (File > Import).")
                                  : "File is not saved.\n\nThe model is a point cloud: it has no triangles for " +
                                        std::string(row->title) + ". Its points are saved by " + pointRows + ".");
      EXPECT_FALSE(fs::exists(path));
    }
    EXPECT_EQ(refused, gVertexCount == 0 ? 29 : 26);
  }
}

// A name that is a folder (typed, or the model's name with the row's extension) is neither
// asked about as a file to replace nor written into.
TEST_F(FailedExport, ANameThatIsAFolderIsRefusedBeforeAnythingIsWritten) {
  const std::string folder = TestTempFile("folder-names/");
  fs::create_directories(folder + "scans.ply");
  fs::create_directories(folder + "scans.png");
  for (const std::string extension : {".ply", ".png"}) {  // PLY, and the PNG picture row
    const ExportRow* row = nullptr;
    for (const ExportRow* r : Rows())
      if (r->extension == extension) row = r;
    ASSERT_NE(row, nullptr) << extension;
    SCOPED_TRACE(row->title);
    Ui().Clear();
    Ui().defaultYesNo = true;
    UsePictureFor(*row);
    ExportWithRow(*row, folder + "scans");
    const std::string path = ExportPathFor(folder + "scans", *row);
    EXPECT_TRUE(Ui().questions.empty());
    ASSERT_EQ(Ui().messages.size(), 1u);
    EXPECT_EQ(Ui().messages[0].text, "File is not saved.\n\n" + path + " is a folder.");
    EXPECT_TRUE(fs::is_directory(path));
    EXPECT_TRUE(fs::is_empty(path));
  }
  EXPECT_EQ(FolderEntries(folder), (std::vector<std::string>{"scans.ply", "scans.png"}));
}

}  // namespace
