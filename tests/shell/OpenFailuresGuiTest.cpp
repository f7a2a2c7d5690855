// Opens and batch imports that read nothing, chosen with no model open (after New Project): each
// says why in one message box, and once it ends the view's status line no longer shows the busy
// line "Reading files (Please wait...)".
#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Menu_Item.H>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "app/MainMenu.h"
#include "app/OpenCommands.h"
#include "app/RecentFiles.h"
#include "app/lifecycle/Lifecycle.h"
#include "app/model/Model.h"
#include "app/seam/UserInterface.h"
#include "formats/ExportOnlyWriters.h"
#include "formats/ModelFiles.h"
#include "formats/PointCloudFiles.h"
#include "platform/FileDialog.h"
#include "tests/shell/ShellGuiFixture.h"
#include "tests/support/FileContents.h"
#include "tests/support/TestPaths.h"
#include "tests/support/UiRecorder.h"
#include "view/ViewChanges.h"

namespace {

const char* const kTetra = "OFF\n4 4 0\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n3 0 2 1\n3 0 1 3\n3 0 3 2\n3 1 2 3\n";

class OpenFailures : public testing::Test {
 protected:
  void SetUp() override {
    EnsureMainWindowAndView();
    gFileDialogOverride = AnswerDialogPaths;
    // Pending events are let through as the program lets them: the view draws while a command reads.
    UserInterfaceHooks hooks = InstalledUserInterface();
    recordedProcessEvents_ = hooks.processEvents;
    hooks.processEvents = [] { Fl::check(); };
    InstallUserInterface(hooks);
  }
  void TearDown() override {
    UserInterfaceHooks hooks = InstalledUserInterface();
    hooks.processEvents = recordedProcessEvents_;
    InstallUserInterface(hooks);
    CloseWhatTheTestOpened();
  }

 private:
  MainWindowKept window_{EnsureMainWindow};  // opening a file relabels the recent files
  void (*recordedProcessEvents_)() = nullptr;
};

TEST_F(OpenFailures, SayWhyAndLeaveNoBusyLine) {
  // GTS and AMF as Export writes them.
  const std::string tetra = TestTempFile("tetra.off"), gts = TestTempFile("written.gts"),
                    amf = TestTempFile("written.amf");
  WriteWholeFile(tetra, kTetra);
  OpenFileFromShell(tetra.c_str());
  ASSERT_EQ(gVertexCount, 4);
  ASSERT_TRUE(WriteGTS(gts.c_str()));
  ASSERT_TRUE(WriteAMF(amf.c_str()));
  // ASC wants "x, y, z": lines of "x y z" are no points of it.
  std::string spaced;
  for (int i = 0; i < 20000; ++i) spaced += std::to_string(i % 200) + " " + std::to_string(i / 200) + " 0.5\n";
  const std::string ascA = TestTempFile("spaced_a.asc"), ascB = TestTempFile("spaced_b.asc"),
                    ply = TestTempFile("word.ply");
  WriteWholeFile(ascA, spaced);
  WriteWholeFile(ascB, spaced);
  WriteWholeFile(ply,
                 "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
                 "element face 1\nproperty list uchar int vertex_indices\nend_header\n0 0 0\n1 zero 0\n0 1 0\n"
                 "3 0 1 2\n");
  struct Road {
    const char* name;
    const char* menu;
    std::vector<std::string> chosen;
    std::string says;
  } roads[] = {
      {"File > Import of a GTS file", "File/Import", {gts}, kWrittenButNotReadText},
      {"File > Import of an AMF file", "File/Import", {amf}, kWrittenButNotReadText},
      {"File > Import without Barycenter of a GTS file", "File/Import without Barycenter                ", {gts},
       kWrittenButNotReadText},
      {"Batch Process > Import PointClouds of ASC files of \"x y z\" lines", "Rendering/Batch Process/Import PointClouds",
       {ascA, ascB}, "no line of it holds a point. 20000 lines of the file were left out: they begin with a number but "
                     "hold no point of 3 numbers written \"x, y, z\""},
      {"Batch Process > Import Meshes of a PLY file with a word among its numbers",
       "Rendering/Batch Process/Import Meshes", {ply}, "word.ply"},
  };
  for (const Road& road : roads) {
    SCOPED_TRACE(road.name);
    PickMenu("File/New Project");
    ASSERT_EQ(gVertexCount, 0);
    gDialogPaths = road.chosen;
    Ui().Clear();
    PickMenu(road.menu);
    EXPECT_EQ(gVertexCount, 0);
    // The next frame shows the status line as the view has it now.
    const long long frames = gViewFramesDrawn;
    RequestViewRedraw();
    ASSERT_TRUE(PumpUntil([frames] { return gViewFramesDrawn > frames; }));
    EXPECT_STREQ(gStatusText, "Running");
    EXPECT_EQ(Ui().messages.size(), 1u);
    const std::string told = Ui().messages.empty() ? std::string() : Ui().messages[0].text;
    EXPECT_TRUE(Ui().HasMessage("Error", road.says)) << told;
    for (const std::string& path : road.chosen) EXPECT_NE(told.find(path), std::string::npos) << told;
  }
}

// A batch import of which some files cannot be read names the first file it read in the title and
// puts that one, and no file it did not read, in Recent Files (and Reload reads it again).
TEST_F(OpenFailures, ABatchNamesAndRemembersOnlyTheFilesItRead) {
  const std::string plyHead =
      "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
      "element face 1\nproperty list uchar int vertex_indices\nend_header\n";
  struct Row {
    const char* menu;
    std::vector<std::pair<const char*, std::string>> unread, read;  // name and text
    const char* title;  // how the title ends
  } rows[] = {
      {"Rendering/Batch Process/Import Meshes",
       {{"empty.ply", ""}, {"letter.ply", plyHead + "0 0 0\n1 x 0\n0 1 0\n3 0 1 2\n"}},
       {{"tri.ply", plyHead + "0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n"}, {"tri2.ply", plyHead + "0 0 1\n1 0 1\n0 1 1\n3 0 1 2\n"}},
       " - Batch Process -tri.ply"},
      {"Rendering/Batch Process/Import PointClouds",
       {{"empty.xyz", ""}, {"letter.xyz", "0 0 x\n"}},
       {{"cloud.xyz", "0 0 0\n1 0 0\n0 1 0\n"}, {"cloud2.xyz", "0 0 1\n1 0 1\n"}},
       " - Batch Process - cloud.xyz"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.menu);
    PickMenu("File/New Project");
    gDialogPaths.clear();
    for (const auto* files : {&row.unread, &row.read})
      for (const auto& [name, text] : *files) {
        gDialogPaths.push_back(TestTempFile(name));
        WriteWholeFile(gDialogPaths.back(), text);
      }
    const std::vector<std::string> recentBefore(gRecentFiles, gRecentFiles + kRecentFileCount);
    Ui().Clear();
    PickMenu(row.menu);
    ASSERT_GT(gVertexCount, 0);
    const std::string firstRead = TestTempFile(row.read[0].first);
    EXPECT_EQ(gMainWindowTitle.substr(gMainWindowTitle.size() - std::strlen(row.title)), row.title)
        << gMainWindowTitle;
    EXPECT_EQ(gRecentFiles[0], firstRead);
    EXPECT_EQ(gCurrentFilePath, firstRead);
    for (const auto& [name, text] : row.unread)
      for (const std::string& recent : gRecentFiles) EXPECT_NE(recent, TestTempFile(name));
    // The rest of the list moved down by one.
    for (int slot = 1; slot < kRecentFileCount; ++slot) EXPECT_EQ(gRecentFiles[slot], recentBefore[slot - 1]);
  }
}

}  // namespace
