// Saving over a file that is already there, on the user's roads: the question names the file
// that will really be written, "No" keeps every byte of it, "Yes" replaces it whole, and a
// write that fails leaves the old file as it was with nothing beside it.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "app/RecentFiles.h"
#include "app/lifecycle/Lifecycle.h"
#include "app/model/Model.h"
#include "cnc/CncState.h"
#include "cnc/GCodeCommands.h"
#include "editing/CrossSectionDialogs.h"
#include "formats/ExportDialog.h"
#include "formats/ModelFiles.h"
#include "imaging/CurrentImage.h"
#include "imaging/ImageCommands.h"
#include "platform/FileDialog.h"
#include "processing/PatchCommands.h"
#include "processing/PatchFiles.h"
#include "scan/FringePatternDialog.h"
#include "scan/FringePatterns.h"
#include "scan/OfflineScanCommands.h"
#include "scan/PhaseMaps.h"
#include "scan/PhasePictures.h"
#include "scan/ScanState.h"
#include "tests/support/FileContents.h"
#include "tests/support/MainWindowKept.h"
#include "tests/support/MeshFixtures.h"
#include "tests/support/TestPaths.h"
#include "tests/support/UiRecorder.h"
#include "tests/support/WriteFailures.h"
#include "tools/SampleData.h"
#include "tools/SampleExportCommands.h"
#include "tests/scan/SyntheticScan.h"

namespace fs = std::filesystem;

namespace {

// The user's answer to the next file dialog: the typed path (the proposed one when empty)
// and the filter row (0-based).
std::string gTyped;
int gRow = 0;
std::vector<FileDialogRequest> gRequests;

FileDialogResult Choose(const FileDialogRequest& request) {
  gRequests.push_back(request);
  FileDialogResult result;
  result.chosen = true;
  result.paths = {gTyped.empty() ? request.presetFile : gTyped};
  result.filterIndex = gRow;
  return result;
}

std::string NameOf(const std::string& path) { return fs::path(path).filename().string(); }

std::string ReplaceQuestion(const std::string& path) {
  return "The file " + NameOf(path) + " already exists.\nDo you want to replace it?";
}

// The 0-based row of the Export dialog with this title.
int ExportRowTitled(const std::string& title) {
  for (int n = 1; const ExportRow* row = OfferedExportRow(n); ++n)
    if (title == row->title) return n - 1;
  ADD_FAILURE() << "no export row " << title;
  return 0;
}

// Every question's text with the bytes the watched file held when it was asked.
std::string gWatched;
std::vector<std::pair<std::string, std::string>> gAskedOver;
bool (*gRecorderAnswer)(const std::string&, const std::string&, MessageIcon) = nullptr;
bool AnswerWatching(const std::string& text, const std::string& caption, MessageIcon icon) {
  gAskedOver.push_back({text, ReadWholeFile(gWatched)});
  return gRecorderAnswer(text, caption, icon);
}

class ReplaceExistingFile : public testing::Test {
 protected:
  void SetUp() override {
    gFileDialogOverride = Choose;
    gTyped.clear();
    gRow = 0;
    gRequests.clear();
  }
  void TearDown() override { gFileDialogOverride = nullptr; }
  // The rows chosen here would be the next export's first; the imports list their files in
  // the recent files.
  MainWindowKept kept_;

  // A fresh data folder's sample models, and glass.off imported as the user opens it.
  std::string ImportGlassSample() {
    const std::string folder = SampleModelsFolder(TestDataFolder());
    fs::remove_all(folder);
    SampleDataReport report;
    WriteSampleModels(folder, ExportRowWriter, &report);
    gTyped = folder + "glass.off";
    ImportFiles(nullptr, nullptr);
    gTyped.clear();
    EXPECT_GT(gVertexCount, 0);
    Ui().Clear();
    return folder + "glass.off";
  }
};

// File > Export over the sample the model came from: the proposed name has no extension, the
// row adds it, and the question is asked for that file; the VRML97 row over a VRML 1.0 file
// likewise.
TEST_F(ReplaceExistingFile, ExportAsksForTheFileItWritesAndNoKeepsEveryByte) {
  const std::string glass = ImportGlassSample();
  const std::string folder = glass.substr(0, glass.size() - NameOf(glass).size());
  const std::string vrml = folder + "glass.wrl";
  gTyped.clear();
  gRow = ExportRowTitled("VRML v1.0 (*.wrl)");
  ExportModel(nullptr, nullptr);
  ASSERT_EQ(ReadWholeFile(vrml).compare(0, 10, "#VRML V1.0"), 0);
  ASSERT_EQ(chmod(glass.c_str(), 0640), 0);
  Ui().Clear();

  struct Case {
    const char* row;
    std::string file;
    std::vector<std::string> questionsAfterYes;  // the writer's own, after the replace question
    const char* writtenStart;
  } cases[] = {
      {"Geomview (*.off, *.coff)", glass, {"Do you want to export colors?"}, "OFF\n"},
      {"VRML v2.0 (VRML97) (*.wrl)", vrml, {}, "#VRML V2.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    const std::string before = ReadWholeFile(c.file);
    const std::vector<std::string> listing = FolderEntries(folder);
    gRow = ExportRowTitled(c.row);
    Ui().Clear();
    Ui().yesNoAnswers = {false};
    ExportModel(nullptr, nullptr);
    EXPECT_EQ(gRequests.back().presetFile, folder + "glass");  // the proposed name, kept
    EXPECT_EQ(Ui().questions, std::vector<std::string>{ReplaceQuestion(c.file)});
    EXPECT_TRUE(ReadWholeFile(c.file) == before) << "the file was changed";
    EXPECT_TRUE(Ui().messages.empty());
    EXPECT_EQ(FolderEntries(folder), listing);

    Ui().Clear();
    Ui().yesNoAnswers = {true};
    ExportModel(nullptr, nullptr);
    std::vector<std::string> asked = {ReplaceQuestion(c.file)};
    asked.insert(asked.end(), c.questionsAfterYes.begin(), c.questionsAfterYes.end());
    EXPECT_EQ(Ui().questions, asked);
    const std::string written = ReadWholeFile(c.file);
    EXPECT_TRUE(written != before) << "the file was kept";
    EXPECT_EQ(written.compare(0, std::string(c.writtenStart).size(), c.writtenStart), 0);
    EXPECT_TRUE(Ui().HasMessage("Done", "File has been exported at " + c.file));
    EXPECT_EQ(FolderEntries(folder), listing);  // nothing left beside it
  }
  // The replaced sample keeps its permissions.
  struct stat mode;
  ASSERT_EQ(stat(glass.c_str(), &mode), 0);
  EXPECT_EQ(mode.st_mode & 0777, 0640u);
}

// Writers that ask something (colours, binary or text, precision, shading) ask it while the old
// file is still whole, after the replace question.
TEST_F(ReplaceExistingFile, TheWritersQuestionsComeBeforeTheFileIsTouched) {
  ImportGlassSample();
  const std::string folder = TestTempFile("asking/");
  fs::create_directories(folder);
  gRecorderAnswer = InstalledUserInterface().askYesNo;
  UserInterfaceHooks hooks = InstalledUserInterface();
  hooks.askYesNo = AnswerWatching;
  InstallUserInterface(hooks);
  struct Case {
    const char* row;
    const char* extension;
    const char* question;
  } cases[] = {
      {"Geomview (*.off, *.coff)", ".off", "Do you want to export colors?"},
      {"Stanford Polygon Format (*.ply)", ".ply", "Do you want to export colors also?"},
      {"PointCloud XYZ (*.xyz)", ".xyz", "Do you want to export colors also?"},
      {"Stereolithography (ascii and binary) (*.stl)", ".stl", "Binary = Yes       -      ASCII = No"},
      {"OpenCTM Compression Format (*.ctm)", ".ctm",
       "Do you want to export lossless format? In case of NO, the absolute precision will be 0.0001"},
      {"U3D Format (for 3D PDF) (*.u3d)", ".u3d", "Flat = Yes   -   Smooth = No"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    gWatched = folder + "old" + c.extension;
    const std::string old = std::string("the user's ") + c.extension + " file\n";
    WriteWholeFile(gWatched, old);
    const std::vector<std::string> listing = FolderEntries(folder);
    gAskedOver.clear();
    Ui().Clear();
    Ui().yesNoAnswers = {true, true};
    gTyped = folder + "old";
    gRow = ExportRowTitled(c.row);
    ExportModel(nullptr, nullptr);
    std::vector<std::string> asked;
    for (const auto& [text, bytes] : gAskedOver) {
      asked.push_back(text);
      EXPECT_TRUE(bytes == old) << "the file was touched while this was asked: " << text;
    }
    EXPECT_EQ(asked, (std::vector<std::string>{ReplaceQuestion(gWatched), c.question}));
    EXPECT_TRUE(ReadWholeFile(gWatched) != old) << "the file was kept";
    EXPECT_TRUE(Ui().HasMessage("Done", "File has been exported at " + gWatched));
    EXPECT_EQ(FolderEntries(folder), listing);
  }
  hooks.askYesNo = gRecorderAnswer;
  InstallUserInterface(hooks);
}

// A writer that fails halfway, or throws, after the user agreed to replace the file.
TEST_F(ReplaceExistingFile, AFailedWriteLeavesTheOldFileWholeAndNothingBeside) {
  LoadIntoModel(MakeUnitCube());  // a model is open: the writer runs
  const std::string folder = TestTempFile("failing/");
  fs::create_directories(folder);
  const std::string path = folder + "kept.t";
  const std::string old = "a file the user keeps\n";
  WriteWholeFile(path, old);
  const std::vector<std::string> listing = FolderEntries(folder);
  struct Case {
    bool (*write)(const char*);
    const char* caption;
    const char* message;
  } cases[] = {
      {[](const char* p) {
         WriteWholeFile(p, "half");
         return false;
       },
       "Error", "File is not saved."},
      {[](const char* p) -> bool {
         WriteWholeFile(p, "half");
         throw std::runtime_error("disk on fire");
       },
       "Warning", "Something went wrong. File can not be exported."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    Ui().Clear();
    Ui().yesNoAnswers = {true};
    ExportWithRow(ExportRow{99, "t", "*.t", ".t", c.write, false}, folder + "kept");
    EXPECT_EQ(Ui().questions, std::vector<std::string>{ReplaceQuestion(path)});
    EXPECT_TRUE(Ui().HasMessage(c.caption, c.message));
    EXPECT_EQ(ReadWholeFile(path), old);
    EXPECT_EQ(FolderEntries(folder), listing);
  }
}

// The other commands that write a file of the user's choosing: each is prepared, run through its
// file dialog on stem, and lists the files it writes.
struct SavingCommand {
  const char* name;
  std::function<void(const std::string& stem)> prepare;
  std::function<void()> run;
  std::function<std::vector<std::string>(const std::string& stem)> files;
  std::function<void()> cleanUp;
};

std::vector<SavingCommand> SavingCommands() {
  static const std::string patchFile = TestTempFile("patch.ply");
  WriteWholeFile(patchFile,
        "ply\nformat ascii 1.0\nelement vertex 4\nproperty float x\nproperty float y\nproperty float z\n"
        "element face 4\nproperty list uchar int vertex_indices\nend_header\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n"
        "3 0 2 1\n3 0 1 3\n3 0 3 2\n3 1 2 3\n");
  static ToolPathPoint toolPath[3] = {};
  const auto phaseFiles = [](const std::string& stem) {
    std::vector<std::string> files;
    for (int i = 0; i < kPhasePictureCount; ++i) {
      cv::Mat picture;
      if (MakePhasePicture(static_cast<PhasePicture>(i), 255.0, picture))
        files.push_back(stem + PhasePictureSuffix(static_cast<PhasePicture>(i)) + ".png");
    }
    return files;
  };
  return {
      {"batch export of meshes", [](const std::string&) { ASSERT_TRUE(ImportMeshPatches({patchFile, patchFile})); },
       [] { BatchExportMeshes(); },
       [](const std::string& stem) { return std::vector<std::string>{stem + "_0.ply", stem + "_1.ply"}; }, [] {}},
      {"batch export of point clouds", [](const std::string&) { gRow = 1; },  // xyz
       [] { BatchExportPointClouds(); },
       [](const std::string& stem) { return std::vector<std::string>{stem + "_0.xyz", stem + "_1.xyz"}; },
       [] { ResetSystem(true); }},
      {"cross-section text", [](const std::string&) { LoadIntoModel(MakeUnitCube()); }, [] { SaveCrossSectionGraph(); },
       [](const std::string& stem) { return std::vector<std::string>{stem + ".txt"}; }, [] { ResetSystem(true); }},
      {"G-code",
       [](const std::string&) {
         gToolPathPoints = toolPath;
         gToolPathPointCount = gToolPathCapacity = 3;
       },
       [] { ExportGCode(); }, [](const std::string& stem) { return std::vector<std::string>{stem + ".txt"}; },
       [] {
         gToolPathPoints = nullptr;
         gToolPathPointCount = gToolPathCapacity = 0;
       }},
      {"scan export",
       [](const std::string&) {
         static std::vector<Float3> points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 1}};
         gObjectMaps.markerMap = cv::Mat(2, 2, CV_32FC1, cv::Scalar(kUnwrappedMarker));
         gScanVertices = points.data();
         gScanPointCapacity = gScanVertexCount = gVertexCount = 4;
         gRenderStep = 1;
       },
       [] { ExportScanTrianglesCw(); },
       [](const std::string& stem) { return std::vector<std::string>{stem + ".ply"}; },
       [] {
         gScanVertices = nullptr;
         gScanPointCapacity = gScanVertexCount = gVertexCount = 0;
         ReleaseScanPhaseMaps();
       }},
      {"phase pictures",
       [](const std::string& stem) {
         gTyped = WriteOfflineSet(stem + "set_", OfflineSetPictures(SmallScanSurface()));
         ASSERT_NE(gTyped, "");
         ScanFromImages4(0.5f, 0.02f);
         gRow = 1;  // png
       },
       [] { SaveAllPhaseImages(); }, phaseFiles, [] { ReleaseScanPhaseMaps(); }},
      {"fringe patterns",
       [](const std::string&) {
         FringePatternType = 1;  // 3-step
         GenerateFringePatterns(16, 127.5, 127.5, 64, 8);
         gRow = 1;  // png
       },
       [] { SaveFringePatternsToDisk(nullptr, nullptr); },
       [](const std::string& stem) {
         std::vector<std::string> files;
         for (int k = 0; k < kPatternSlotCount; ++k)
           if (!gFringePatterns[k].empty()) files.push_back(FringePatternFileName(stem, k, ".png"));
         return files;
       },
       [] {
         for (cv::Mat& slot : gFringePatterns) slot.release();
       }},
  };
}

// Each command over files that are there.
TEST_F(ReplaceExistingFile, EveryCommandAsksBeforeReplacingAndNoKeepsTheFiles) {
  ResetSystem(true);
  const std::vector<SavingCommand> commands = SavingCommands();
  for (const SavingCommand& command : commands) {
    SCOPED_TRACE(command.name);
    const std::string folder = TestTempFile(std::string("commands/") + command.name + "/");
    fs::create_directories(folder);
    const std::string stem = folder + "out";
    gRow = 0;
    command.prepare(stem);
    const std::vector<std::string> files = command.files(stem);
    ASSERT_FALSE(files.empty());
    for (const std::string& file : files) WriteWholeFile(file, "the user's " + NameOf(file) + "\n");
    const std::vector<std::string> listing = FolderEntries(folder);
    std::string question = ReplaceQuestion(files[0]);
    if (files.size() > 1) {
      question = "The files ";
      for (size_t i = 0; i < files.size(); ++i) question += (i ? ", " : "") + NameOf(files[i]);
      question += " already exist.\nDo you want to replace them?";
    }

    Ui().Clear();
    Ui().yesNoAnswers = {false};
    gTyped = stem;
    command.run();
    EXPECT_EQ(Ui().questions, std::vector<std::string>{question});
    for (const std::string& file : files)
      EXPECT_TRUE(ReadWholeFile(file) == "the user's " + NameOf(file) + "\n") << file << " was changed";
    EXPECT_EQ(FolderEntries(folder), listing);

    // Yes, and the write fails on the way: every file stays and the message says why.
    Ui().Clear();
    Ui().yesNoAnswers = {true};
    {
      FileSizeLimit limit(64);
      command.run();
    }
    EXPECT_EQ(Ui().questions, std::vector<std::string>{question});
    for (const std::string& file : files)
      EXPECT_TRUE(ReadWholeFile(file) == "the user's " + NameOf(file) + "\n") << file << " was changed";
    EXPECT_EQ(FolderEntries(folder), listing);
    EXPECT_TRUE(Ui().HasMessage("Error", "not saved")) << (Ui().messages.empty() ? "" : Ui().messages[0].text);
    EXPECT_TRUE(Ui().HasMessage("Error", "larger than the file size limit"));
    EXPECT_FALSE(Ui().HasMessage("Done"));

    Ui().Clear();
    Ui().yesNoAnswers = {true};
    command.run();
    EXPECT_EQ(Ui().questions, std::vector<std::string>{question});
    for (const std::string& file : files)
      EXPECT_TRUE(ReadWholeFile(file) != "the user's " + NameOf(file) + "\n") << file << " was kept";
    EXPECT_EQ(FolderEntries(folder), listing);
    command.cleanUp();
  }
}

// A disk with an inode for the private folder a new file is made in, but none for the file:
// every command keeps the files there and says why. A set whose first file fits says how many
// of the set were written and which were not.
TEST_F(ReplaceExistingFile, WithNoInodeForTheFileEveryCommandSaysWhyAndASetSaysWhatWasWritten) {
  ResetSystem(true);
  for (const SavingCommand& command : SavingCommands()) {
    SCOPED_TRACE(command.name);
    SmallDisk disk(TestTempFile(std::string("inode-disks/") + command.name), 8 * 1024 * 1024);
    if (!disk.Mounted()) GTEST_SKIP() << "no disk without inodes: " << disk.Problem();
    const std::string folder = TestTempFile(std::string("inode-disks/") + command.name + "/user/");
    fs::create_directories(folder);
    const std::string stem = folder + "out";
    gRow = 0;
    command.prepare(stem);
    const std::vector<std::string> files = command.files(stem);
    ASSERT_FALSE(files.empty());
    for (const std::string& file : files) WriteWholeFile(file, "the user's " + NameOf(file) + "\n");
    const std::vector<std::string> listing = FolderEntries(folder);
    ASSERT_TRUE(disk.LeaveInodes(1));

    Ui().Clear();
    Ui().defaultYesNo = true;
    gTyped = stem;
    command.run();
    for (const std::string& file : files)
      EXPECT_TRUE(ReadWholeFile(file) == "the user's " + NameOf(file) + "\n") << file << " was changed";
    EXPECT_EQ(FolderEntries(folder), listing);
    ASSERT_EQ(Ui().messages.size(), 1u);
    const RecordedMessage& said = Ui().messages[0];
    EXPECT_EQ(said.caption, "Error");
    EXPECT_EQ(said.icon, MessageIcon::Error);
    EXPECT_NE(said.text.find("not saved"), std::string::npos) << said.text;
    EXPECT_NE(said.text.find("There is no space left on the disk."), std::string::npos) << said.text;

    if (files.size() > 1) {
      // Into an empty folder, with room for the first file only.
      for (const std::string& file : files) fs::remove(file);
      ASSERT_TRUE(disk.LeaveInodes(2));
      Ui().Clear();
      gTyped = stem;
      command.run();
      EXPECT_TRUE(fs::exists(files[0]));
      std::string notSaved;
      for (size_t i = 1; i < files.size(); ++i) {
        EXPECT_FALSE(fs::exists(files[i])) << files[i];
        notSaved += (i > 1 ? ", " : "") + NameOf(files[i]);
      }
      ASSERT_EQ(Ui().messages.size(), 1u);
      EXPECT_EQ(Ui().messages[0].text, "1 of the " + std::to_string(files.size()) + " files is saved; not saved: " +
                                           notSaved + " (in " + folder.substr(0, folder.size() - 1) +
                                           ").\n\nThere is no space left on the disk.");
      EXPECT_EQ(Ui().messages[0].icon, MessageIcon::Error);
    }
    Ui().defaultYesNo = false;
    command.cleanUp();
  }
}

// "Save Image with Applied Filter" writes over the picture that is open, after its own question.
TEST_F(ReplaceExistingFile, SavingTheProcessedPictureReplacesTheOpenOneWhole) {
  const std::string folder = TestTempFile("picture/");
  fs::create_directories(folder);
  const std::string path = folder + "photo.png";
  ASSERT_TRUE(cv::imwrite(path, cv::Mat(6, 6, CV_8UC3, cv::Scalar(1, 2, 3))));
  const std::string old = ReadWholeFile(path);
  const std::vector<std::string> listing = FolderEntries(folder);
  gCurrentFilePath = path;
  gCurrentImage = cv::Mat(6, 6, CV_8UC3, cv::Scalar(200, 100, 50));
  Ui().yesNoAnswers = {false};
  SaveImageWithAppliedFilter(nullptr, nullptr);
  ASSERT_EQ(Ui().questions.size(), 1u);
  EXPECT_TRUE(ReadWholeFile(path) == old) << "the picture was changed";
  // Yes, and the write fails on the way.
  Ui().yesNoAnswers = {true};
  {
    FileSizeLimit limit(64);
    SaveImageWithAppliedFilter(nullptr, nullptr);
  }
  EXPECT_TRUE(ReadWholeFile(path) == old) << "the picture was changed";
  EXPECT_TRUE(Ui().HasMessage("Error", "not saved"));
  EXPECT_TRUE(Ui().HasMessage("Error", "larger than the file size limit"));
  EXPECT_EQ(FolderEntries(folder), listing);
  Ui().yesNoAnswers = {true};
  SaveImageWithAppliedFilter(nullptr, nullptr);
  EXPECT_EQ(cv::imread(path).at<cv::Vec3b>(0, 0), cv::Vec3b(200, 100, 50));
  EXPECT_EQ(FolderEntries(folder), listing);
  gCurrentImage.release();
  gCurrentFilePath.clear();
}

}  // namespace
