// A changed model is never dropped without a question: every road that replaces it (the File
// menu, the view's Alt keys, a recent file, a drop, a path handed over by a further start, the
// scanners and the Create tools) asks Save / Discard / Cancel first. Cancel keeps the model and
// its file on screen, Discard runs the command, Save exports first; an unchanged model is not
// asked about. Save proposes a format that holds the model, and says so before it writes one
// that would lose the triangles. A picture changed by the 2D menu is asked about the same way, and
// saved as a picture.
#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Menu_Item.H>
#include <FL/Fl_Round_Button.H>
#include <FL/glut.H>

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include "app/Application.h"
#include "app/MainMenu.h"
#include "app/MainWindow.h"
#include "app/OpenCommands.h"
#include "app/RecentFiles.h"
#include "app/SingleInstance.h"
#include "app/lifecycle/Lifecycle.h"
#include "app/model/Model.h"
#include "app/SettingsValues.h"
#include "editing/PrimitiveDialogs.h"
#include "editing/ToolDialogs.h"
#include "editing/Transforms.h"
#include "formats/DnDReceiverWidget.h"
#include "formats/ExportDialog.h"
#include "formats/ImportCommands.h"
#include "imaging/CurrentImage.h"
#include "imaging/ImageCommands.h"
#include "platform/FileDialog.h"
#include "platform/ShellHelpers.h"
#include "scan/CameraCommands.h"
#include "scan/CameraModulePanel.h"
#include "scan/CaptureState.h"
#include "scan/FringePatterns.h"
#include "scan/PhaseMaps.h"
#include "scan/ScanModule.h"
#include "scan/ScanState.h"
#include "scan/ScanningModuleWindow.h"
#include "scan/VirtualScannerWindow.h"
#include "tests/scan/SyntheticScan.h"
#include "tests/shell/ShellGuiFixture.h"
#include "tests/support/FileContents.h"
#include "tests/support/ScriptedFileDialog.h"
#include "tests/support/TestPaths.h"
#include "tests/support/UiRecorder.h"

namespace {

const char* const kTetra = "OFF\n4 4 0\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n3 0 2 1\n3 0 1 3\n3 0 3 2\n3 1 2 3\n";
// The same file twice as large: what Reload reads once the file changed on disk.
const char* const kLargerTetra = "OFF\n4 4 0\n0 0 0\n2 0 0\n0 2 0\n0 0 2\n3 0 2 1\n3 0 1 3\n3 0 3 2\n3 1 2 3\n";
const char* const kTriangle =
    "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
    "element face 1\nproperty list uchar int vertex_indices\nend_header\n10 0 0\n12 0 0\n10 3 0\n3 0 1 2\n";

std::string ModelFile() { return TestTempFile("model.off"); }
std::string OtherFile() { return TestTempFile("other.ply"); }

// The file dialogs, answered by kind: a save dialog keeps the row it proposes, as Enter does,
// unless the test picks one; an open dialog chooses OtherFile.
std::string gSaveAs;  // empty: the save dialog is cancelled
int gSaveRow = -1;    // the row the user ends on (0-based); -1: the proposed one
std::vector<FileDialogRequest> gSaveDialogs;
FileDialogResult AnswerByKind(const FileDialogRequest& request) {
  FileDialogResult result;
  if (request.kind == FileDialogKind::Save) {
    gSaveDialogs.push_back(request);
    result.chosen = !gSaveAs.empty();
    if (result.chosen) result.paths = {gSaveAs};
    result.filterIndex = gSaveRow >= 0 ? gSaveRow : request.filterIndex;
    return result;
  }
  result.chosen = true;
  result.paths = {OtherFile()};
  result.filterIndex = request.filterIndex;
  return result;
}

// The offered place (0-based) of the Export row with this extension, as the dialog counts.
int ExportFilterRow(const char* extension, int skip = 0) {
  int count = 0, offered = 0;
  const ExportRow* rows = ExportRows(&count);
  for (int i = 0; i < count; ++i) {
    if (!rows[i].write) continue;
    if (std::strcmp(rows[i].extension, extension) == 0 && skip-- == 0) return offered;
    ++offered;
  }
  return -1;
}

// A key with Alt typed while the view has the focus.
void AltKeyInView(char key) { TypeKey(gMainWindow, glut_window, key, FL_ALT); }

std::vector<Float3> ModelVertices() {
  return gVertices ? std::vector<Float3>(gVertices, gVertices + gVertexCount) : std::vector<Float3>();
}
bool SameVertices(const std::vector<Float3>& a, const std::vector<Float3>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].x != b[i].x || a[i].y != b[i].y || a[i].z != b[i].z) return false;
  return true;
}
bool TitleEndsWith(const std::string& tail) {
  return gMainWindowTitle.size() >= tail.size() &&
         gMainWindowTitle.compare(gMainWindowTitle.size() - tail.size(), tail.size(), tail) == 0;
}
bool NewProjectRan() { return gVertexCount == 0 && gMainWindowTitle == std::string(gWindowTitle) + " "; }
// Opened centred at the barycentre: the second corner of the larger tetrahedron lies at x = 1.5.
bool ShowsLargerTetra() { return gVertexCount == 4 && gVertices[1].x == 1.5f; }
bool ShowsOtherFile() { return gVertexCount == 3 && TitleEndsWith(" - other.ply"); }

// The virtual scanner's Step-2 needs a fresh 4-step set (Step-1).
void MakeVirtualScannerPatterns() {
  if (!gVirtualScannerWindow) ShowVirtualScanner();
  FringePatternType = 2;
  GenerateFringePatterns(16, 127.5, 127.5, 64, 64);
}
void PickVirtualStep2() {
  Fl_Choice* steps = gVirtualScannerWidgets.steps;
  steps->value(steps->find_index(" Step-2: Create Scanning Window"));
  steps->do_callback();
}

// "Start Point Cloud Rendering" needs the object's phase: an offline 4-step set scanned by its
// step button in the scanning window.
void ScanAnOfflineSet() {
  static std::string first;
  if (first.empty()) {
    ASSERT_NE(WriteOfflineSet(TestTempFile("offline_"), OfflineSetPictures(SmallScanSurface())), "");
    first = TestTempFile("offline_1000001.png");
  }
  if (!gScanModuleWindow) ShowScanningModule();
  gScanModule.unwrapButtons[0]->setonly();
  // The step button's open dialog chooses the set.
  gFileDialogOverride = AnswerDialog;
  gDialogAnswer = first;
  gScanModule.offlineSteps[1]->do_callback();
  gFileDialogOverride = AnswerByKind;
}

void CloseScannerWindows() {
  if (gVirtualScannerWindow) CloseVirtualScanner();
  if (gScanModuleWindow) CloseScanningModule();
  StopCamera(nullptr, nullptr);
  Fl::check();
}

void ClickApply(Fl_Double_Window* window) {
  ASSERT_NE(window, nullptr);
  Fl_Button* apply = FindWidget<Fl_Button>(window, "Apply");
  ASSERT_NE(apply, nullptr);
  apply->do_callback();
}

// A file dropped on the main window, its line without an end.
void DropFileOnMainWindow(const std::string& path) { DropOnMainWindow("file://" + path); }

// The roads that name the file in the question, and check it before asking.
struct OpenRoad {
  const char* name;
  void (*open)(const std::string& path);
};
const OpenRoad kNamingRoads[] = {
    {"a recent file",
     [](const std::string& path) {
       gRecentFiles[1] = path;
       RefreshRecentFileMenuLabels();
       PickMenu(("File/Recent Files/" + std::string(RecentFileMenuLabel(1))).c_str());
     }},
    {"a file dropped on the window", [](const std::string& path) { DropFileOnMainWindow(path); }},
    {"a path handed over by a further start", [](const std::string& path) { OpenPathFromPipe(strdup(path.c_str())); }},
};

// One road that drops the model: what it needs before (besides the model), the user's road,
// and whether the command ran.
struct DropRoad {
  const char* name;
  const char* caption;  // the question's caption
  std::function<void()> prepare;
  std::function<void()> run;
  std::function<bool()> ran;
};

class ModelQuestions : public testing::Test {
 protected:
  void SetUp() override {
    EnsureMainWindowAndView(true);
    gDataFolder = TestDataFolder();
    WriteWholeFile(OtherFile(), kTriangle);
    gFileDialogOverride = AnswerByKind;
    gSaveAs.clear();
    gSaveRow = -1;
    gSaveDialogs.clear();
  }
  void TearDown() override {
    CloseScannerWindows();
    for (int tool : {kToolCreateSphere})
      if (gToolWindows[tool]) gToolWindows[tool]->do_callback();
    gFileDialogOverride = nullptr;
    Fl::e_state = 0;
    gScanState = ScanState();
    Ui().Clear();
    ResetSystem(true);
    gModelChanged = false;
  }
  MainWindowKept window_{EnsureMainWindow};

  // The model file opened as the program opens one given at start.
  static void OpenTheModelFile(const char* text = kTetra) {
    WriteWholeFile(ModelFile(), text);
    OpenFileFromShell(ModelFile().c_str());
    ASSERT_EQ(gVertexCount, 4);
    ASSERT_TRUE(TitleEndsWith(" - model.off"));
  }

  // Work changed on screen, as one road's answers meet it.
  struct ChangedWork {
    std::function<void()> openAndChange;
    std::function<void()> expectKept;         // the changed work and its file's name stand as they were
    std::function<std::string(const DropRoad&)> question;
    const char* extension;                    // of the row Save proposes
    const char* name;                         // the name it proposes
    std::function<bool(const std::string& path)> written;  // the saved file holds the changed work
  };
  // Changed, road asks once: Cancel keeps the work on screen and runs nothing; Discard runs the command;
  // Save shows the save dialog on the proposed row, runs nothing when it is cancelled, and writes the
  // work before the command when a file is chosen.
  static void ExpectEachAnswerDoneOn(const DropRoad& road, const ChangedWork& work) {
    work.openAndChange();
    road.prepare();
    Ui().Clear();
    Ui().saveAnswers = {SaveChoice::Cancel};
    road.run();
    EXPECT_EQ(Ui().saveQuestions.size(), 1u);
    if (Ui().saveQuestions.size() != 1u) {  // not asked: the next road
      CloseScannerWindows();
      return;
    }
    EXPECT_EQ(Ui().saveQuestions[0], work.question(road));
    EXPECT_EQ(Ui().saveCaptions[0], road.caption);
    work.expectKept();
    EXPECT_FALSE(road.ran());
    EXPECT_TRUE(gSaveDialogs.empty());

    // Discard: the command runs.
    Ui().Clear();
    Ui().saveAnswers = {SaveChoice::Discard};
    road.run();
    EXPECT_EQ(Ui().saveQuestions.size(), 1u);
    EXPECT_TRUE(road.ran());
    EXPECT_TRUE(gSaveDialogs.empty());
    CloseScannerWindows();

    // Save: the work is written first (a cancelled save runs nothing), then the command.
    work.openAndChange();
    road.prepare();
    Ui().Clear();
    Ui().saveAnswers = {SaveChoice::Save};
    gSaveAs.clear();
    road.run();
    EXPECT_EQ(gSaveDialogs.size(), 1u);
    if (!gSaveDialogs.empty()) {
      EXPECT_EQ(gSaveDialogs[0].filterIndex, ExportFilterRow(work.extension));
      EXPECT_EQ(SplitPath(gSaveDialogs[0].presetFile).name, work.name);
    }
    work.expectKept();
    EXPECT_FALSE(road.ran());
    const std::string saved = TestTempFile("saved") + work.extension;
    std::remove(saved.c_str());
    gSaveAs = TestTempFile("saved");
    Ui().saveAnswers = {SaveChoice::Save};
    road.run();
    EXPECT_EQ(gSaveDialogs.size(), 2u);
    EXPECT_EQ(Ui().saveQuestions.size(), 2u);
    EXPECT_TRUE(work.written(saved)) << "the changed work";
    EXPECT_TRUE(road.ran());
    gSaveDialogs.clear();
    gSaveAs.clear();
    CloseScannerWindows();
  }
};

TEST_F(ModelQuestions, EveryRoadThatDropsAChangedModelAsksFirst) {
  const std::vector<DropRoad> roads = {
      {"File > New Project", "New Project", [] {}, [] { PickMenu("File/New Project"); },
       NewProjectRan},
      {"Alt+N in the view", "New Project", [] {}, [] { AltKeyInView('n'); }, NewProjectRan},
      {"File > Reload", "Reload", [] { WriteWholeFile(ModelFile(), kLargerTetra); },
       [] { PickMenu("File/Reload"); }, ShowsLargerTetra},
      {"Alt+R in the view", "Reload", [] { WriteWholeFile(ModelFile(), kLargerTetra); },
       [] { AltKeyInView('r'); }, ShowsLargerTetra},
      {"File > Import", "Import", [] {}, [] { PickMenu("File/Import"); }, ShowsOtherFile},
      {"Alt+O in the view (Import without Barycenter)", "Import", [] {}, [] { AltKeyInView('o'); },
       ShowsOtherFile},
      {"a recent file", "Open",
       [] {
         gRecentFiles[1] = OtherFile();
         RefreshRecentFileMenuLabels();
       },
       [] {
         PickMenu(("File/Recent Files/" + std::string(RecentFileMenuLabel(1))).c_str());
       },
       ShowsOtherFile},
      {"a file dropped on the window", "Open", [] {}, [] { DropFileOnMainWindow(OtherFile()); }, ShowsOtherFile},
      {"a path handed over by a further start", "Open", [] {},
       [] { OpenPathFromPipe(strdup(OtherFile().c_str())); }, ShowsOtherFile},
      {"Rendering > Batch Process > Import Meshes", "Import Meshes", [] {},
       [] { PickMenu("Rendering/Batch Process/Import Meshes"); },
       [] { return gVertexCount == 3 && gMainWindowTitle.find("Batch Process") != std::string::npos; }},
      {"Create > Sphere, Apply", "Create a Sphere", [] { ShowCreateSphereDialog(); },
       [] { ClickApply(gToolWindows[kToolCreateSphere]); }, [] { return TitleEndsWith(" - Sphere.stl"); }},
      {"the virtual scanner's Step-2", "Create Scanning Window", MakeVirtualScannerPatterns, PickVirtualStep2,
       [] { return TitleEndsWith(" - Untitled.pts"); }},
      {"Start Point Cloud Rendering of an offline scan", "Start Point Cloud Rendering", ScanAnOfflineSet,
       [] { gScanModule.startWithoutReference->do_callback(); }, [] { return gPointCloudRendering == 1; }},
      {"the camera panel's Start Cam (the camera in the 3D view)", "Start Cam",
       [] {
         gCaptureState.roiWidth = 64;
         gCaptureState.roiHeight = 48;
       },
       [] { gCameraPanel.start3D->do_callback(); },
       [] { return gMainWindowTitle.find("3D Display of a 2D Camera") != std::string::npos; }},
  };
  std::vector<Float3> edited;
  std::string title;
  const ChangedWork mirrored = {
      [&] {
        OpenTheModelFile();
        MirrorInPlaneXY();
        ASSERT_TRUE(gModelChanged);
        edited = ModelVertices();
        title = gMainWindowTitle;
      },
      [&] {
        EXPECT_TRUE(SameVertices(ModelVertices(), edited));
        EXPECT_EQ(gMainWindowTitle, title);
        EXPECT_TRUE(gModelChanged);
      },
      // An open names the file that would replace the model.
      [](const DropRoad& road) {
        return std::strcmp(road.caption, "Open") == 0
                   ? "The model has changed since it was opened or saved. Do you want to save it before \"" +
                         OtherFile() + "\" replaces it?"
                   : SaveChangedModelText(road.caption);
      },
      ".off", "model",
      // The mirrored corner (0, 0, 1), centred at the barycentre.
      [](const std::string& path) { return ReadWholeFile(path).find("-0.25 -0.25 -0.75") != std::string::npos; }};
  for (const DropRoad& road : roads) {
    SCOPED_TRACE(road.name);
    // Unchanged: no question, the command runs.
    OpenTheModelFile();
    road.prepare();
    Ui().Clear();
    road.run();
    EXPECT_TRUE(Ui().saveQuestions.empty());
    EXPECT_TRUE(road.ran());
    CloseScannerWindows();

    // Changed: the edited model and its file stay on screen until the command runs.
    ExpectEachAnswerDoneOn(road, mirrored);
  }
}

// A recent file, a drop or a path handed over by a further start that cannot be opened is told as such
// before anything is asked: a file that is gone, a folder, a type no reader takes, an empty file, UTF-16
// text, and a file whose reader refuses it at its first step (its header or counts, its counting pass,
// its library's parse, a picture's decoding), in the words File > Import tells it in. The changed model stays, still marked
// changed. A UTF-16 STL file and a text file named .ply used to be asked about first, and the STL file
// was then told it holds no facet.
TEST_F(ModelQuestions, AnOpenThatCannotBeDoneSaysWhyBeforeAsking) {
  const std::string folder = TestTempFile("folder.ply");
  std::filesystem::create_directories(folder);
  const std::string notes = TestTempFile("notes.txt");
  WriteWholeFile(notes, "not a model\n");
  const std::string empty = TestTempFile("empty.ply"), wide = TestTempFile("wide.xyz"),
                    wideStl = TestTempFile("wide.stl");
  WriteWholeFile(empty, "");
  WriteWholeFile(wide, std::string("\xFF\xFE" "0\0 \0" "0\0 \0" "0\0\n\0", 14));
  std::string utf16 = "\xFF\xFE";
  for (char c : std::string("solid cup\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\n"
                            "endloop\nendfacet\nendsolid cup\n")) {
    utf16 += c;
    utf16 += '\0';
  }
  WriteWholeFile(wideStl, utf16);
  const std::string tiny = TestTempFile("tiny.png"), pastTheLimit = TestTempFile("past_the_limit.png");
  ASSERT_TRUE(cv::imwrite(tiny, cv::Mat(2, 2, CV_8UC3, cv::Scalar(40, 80, 120))));
  ASSERT_TRUE(cv::imwrite(pastTheLimit, cv::Mat(24, 70000, CV_8UC3, cv::Scalar(40, 80, 120))));
  struct Target {
    const char* what;
    std::string path;
    const char* says;   // how the message begins
    bool named = true;  // the message names the path
  } targets[] = {
      {"a file that does not exist", TestTempFile("gone.ply"), "The file does not exist:\n"},
      {"a folder", folder, "This is not a regular file"},
      {"a file of a type no reader takes", notes, "This file type cannot be opened:\n"},
      // As File > Import says it.
      {"an empty file", empty, "The file cannot be used: it is empty.", false},
      {"UTF-16 text", wide, "The file cannot be used: it is UTF-16 text", false},
      {"a UTF-16 STL file", wideStl, "The file cannot be used: it is UTF-16 text", false},
      {"a picture too small for the mesh grid", tiny, "This picture of 2 x 2 pixels is too small", false},
      {"a picture wider than the view's texture limit", pastTheLimit,
       "Your computer VGA card does not support this image resolution: 70000 x 24 pixels", false},
  };
  // Text that is no model, under the names of the readers': each first step refuses it.
  const char* const kNames[] = {"ply", "fcs", "stl", "obj", "off", "3ds", "wrl", "iv",  "x3d",
                                "xyz", "asc", "pts", "ply.pcloud", "fbx", "ms3d", "ctm", "vtk", "png", "jpg"};
  std::vector<Target> refused(std::begin(targets), std::end(targets));
  for (const char* name : kNames) {
    const std::string path = TestTempFile(std::string("text.") + name);
    WriteWholeFile(path, "a note, no model\nsecond line\n");
    refused.push_back({name, path, "", false});
  }
  for (const Target& target : refused) {
    // What File > Import tells of the file (the model unchanged: nothing asked).
    OpenTheModelFile();
    Ui().Clear();
    gFileDialogOverride = AnswerDialog;
    gDialogAnswer = target.path;
    PickMenu("File/Import");
    gFileDialogOverride = AnswerByKind;
    ASSERT_EQ(Ui().messages.size(), 1u) << target.what;
    const std::string importSays = Ui().messages[0].text;
    for (const OpenRoad& road : kNamingRoads) {
      SCOPED_TRACE(std::string(road.name) + ", " + target.what);
      OpenTheModelFile();
      MirrorInPlaneXY();
      const std::vector<Float3> edited = ModelVertices();
      const std::string title = gMainWindowTitle;
      Ui().Clear();
      Ui().saveAnswers = {SaveChoice::Discard};
      road.open(target.path);
      EXPECT_TRUE(Ui().saveQuestions.empty());
      ASSERT_EQ(Ui().messages.size(), 1u);
      EXPECT_EQ(Ui().messages[0].text.rfind(target.says, 0), 0u) << Ui().messages[0].text;
      if (target.named) EXPECT_NE(Ui().messages[0].text.find(target.path), std::string::npos) << Ui().messages[0].text;
      else EXPECT_EQ(Ui().messages[0].text, importSays);
      EXPECT_TRUE(SameVertices(ModelVertices(), edited));
      EXPECT_EQ(gMainWindowTitle, title);
      EXPECT_TRUE(gModelChanged);
    }
  }
}

// A further start with several files (or a start with them) opens them as a drop of them does:
// the first replaces the model, a changed one asked about once naming it, the others are appended
// to it; where the first cannot be opened it is told and the others join the model that stands.
TEST_F(ModelQuestions, SeveralFilesOfAStartOpenAsADropOfThem) {
  const std::string second = TestTempFile("second.ply");
  WriteWholeFile(second,
                 "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
                 "element face 1\nproperty list uchar int vertex_indices\nend_header\n20 0 0\n22 0 0\n20 3 0\n"
                 "3 0 1 2\n");
  auto handOver = [&](const std::string& first) {
    OpenPathsFromPipe(new std::vector<std::string>{first, second});
  };
  OpenTheModelFile();
  MirrorInPlaneXY();
  const std::vector<Float3> edited = ModelVertices();
  Ui().Clear();
  Ui().saveAnswers = {SaveChoice::Cancel};
  handOver(OtherFile());
  ASSERT_EQ(Ui().saveQuestions.size(), 1u);
  EXPECT_NE(Ui().saveQuestions[0].find("\"" + OtherFile() + "\""), std::string::npos) << Ui().saveQuestions[0];
  EXPECT_TRUE(SameVertices(ModelVertices(), edited));

  Ui().Clear();
  Ui().saveAnswers = {SaveChoice::Discard};
  handOver(OtherFile());
  EXPECT_EQ(Ui().saveQuestions.size(), 1u);
  EXPECT_TRUE(Ui().messages.empty());
  EXPECT_EQ(gVertexCount, 6);
  EXPECT_EQ(gTriangleCount, 2);
  EXPECT_TRUE(TitleEndsWith(" - other.ply"));
  EXPECT_EQ(gCurrentFilePath, OtherFile());

  // A first file that is gone: said, and the second joins the model that stands.
  OpenTheModelFile();
  Ui().Clear();
  handOver(TestTempFile("gone.ply"));
  ASSERT_EQ(Ui().messages.size(), 1u);
  EXPECT_EQ(Ui().messages[0].text.rfind("The file does not exist:\n", 0), 0u) << Ui().messages[0].text;
  EXPECT_EQ(gVertexCount, 4 + 3);
  EXPECT_TRUE(TitleEndsWith(" - model.off"));

  // Names that are no regular file, or no file, are refused as an open refuses them, each by name
  // and without a wait: a folder, a pipe nobody writes to, a file that is gone.
  const std::string folder = TestTempFile("folder.xyz"), pipe = TestTempFile("pipe.xyz"),
                    gone = TestTempFile("gone.xyz");
  std::filesystem::create_directories(folder);
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600) == 0 || errno == EEXIST, true);
  OpenTheModelFile();
  Ui().Clear();
  OpenPathsFromPipe(new std::vector<std::string>{OtherFile(), folder, pipe, gone});
  EXPECT_TRUE(TitleEndsWith(" - other.ply"));
  EXPECT_EQ(gVertexCount, 3);
  ASSERT_EQ(Ui().messages.size(), 3u);
  const std::string notRegular = "This is not a regular file (a folder, pipe or device) and cannot be opened:\n";
  EXPECT_EQ(Ui().messages[0].text, notRegular + folder);
  EXPECT_EQ(Ui().messages[1].text, notRegular + pipe);
  EXPECT_EQ(Ui().messages[2].text, "The file does not exist:\n" + gone);

  // At start nothing stands: nothing is asked, the first opens and the second is appended.
  ResetSystem(true);
  gModelChanged = false;
  Ui().Clear();
  OpenGivenFiles({OtherFile(), second});
  EXPECT_TRUE(Ui().saveQuestions.empty());
  EXPECT_TRUE(Ui().messages.empty());
  EXPECT_EQ(gVertexCount, 6);
  EXPECT_TRUE(TitleEndsWith(" - other.ply"));
}

// The check before the question ran the first step of the point, STL, OBJ, 3DS and LWO readers, which
// read the file whole, on a file of any size: a cloud of 2,000,000 points took as long before the
// question as its open after it. It runs them on a file of at most 1 MB; a larger file's fault is told
// by its open, after the question, in the same words, and the model stays.
TEST_F(ModelQuestions, TheCheckBeforeTheQuestionReadsNoLargeFileWhole) {
  std::string text;
  while (text.size() + 17 <= (1u << 20)) text += "a note, no model\n";
  const std::string withinTheHead = TestTempFile("notes.xyz"), pastTheHead = TestTempFile("longer-notes.xyz");
  WriteWholeFile(withinTheHead, text);
  WriteWholeFile(pastTheHead, text + "a note past the first megabyte\n");
  for (const std::string& path : {withinTheHead, pastTheHead}) {
    const bool checked = path == withinTheHead;
    OpenTheModelFile();
    Ui().Clear();
    gFileDialogOverride = AnswerDialog;
    gDialogAnswer = path;
    PickMenu("File/Import");
    gFileDialogOverride = AnswerByKind;
    ASSERT_EQ(Ui().messages.size(), 1u) << path;
    const std::string importSays = Ui().messages[0].text;
    for (const OpenRoad& road : kNamingRoads) {
      SCOPED_TRACE(std::string(road.name) + ", " + path);
      OpenTheModelFile();
      MirrorInPlaneXY();
      const std::vector<Float3> edited = ModelVertices();
      const std::string title = gMainWindowTitle;
      Ui().Clear();
      Ui().saveAnswers = {SaveChoice::Discard};
      road.open(path);
      EXPECT_EQ(Ui().saveQuestions.size(), checked ? 0u : 1u);
      ASSERT_EQ(Ui().messages.size(), 1u);
      EXPECT_EQ(Ui().messages[0].text, importSays);
      EXPECT_TRUE(SameVertices(ModelVertices(), edited));
      EXPECT_EQ(gMainWindowTitle, title);
    }
  }
}

// A file the check reads as far as its reader's first step, the library's parse included, opens once
// the question is answered, from what the check read: a file changed meanwhile is read again.
TEST_F(ModelQuestions, AFileCheckedBeforeTheQuestionOpensAfterIt) {
  const std::string obj = TestTempFile("checked.obj"), stl = TestTempFile("checked.stl"),
                    ply = TestTempFile("checked.ply"), ac = TestTempFile("checked.ac");
  WriteWholeFile(obj, "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
  WriteWholeFile(stl, "solid t\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\n"
                      "endloop\nendfacet\nendsolid t\n");
  WriteWholeFile(ply, kTriangle);
  // AC3D, which the library reads.
  WriteWholeFile(ac, "AC3Db\nMATERIAL \"grey\" rgb 0.8 0.8 0.8  amb 0.2 0.2 0.2  emis 0 0 0  spec 0.5 0.5 0.5  "
                     "shi 10  trans 0\nOBJECT world\nkids 1\nOBJECT poly\nnumvert 3\n0 0 0\n1 0 0\n0 1 0\n"
                     "numsurf 1\nSURF 0x10\nmat 0\nrefs 3\n0 0 0\n1 0 0\n2 0 0\nkids 0\n");
  for (const std::string& path : {obj, stl, ply, ac}) {
    SCOPED_TRACE(path);
    OpenTheModelFile();
    MirrorInPlaneXY();
    Ui().Clear();
    Ui().saveAnswers = {SaveChoice::Discard};
    gRecentFiles[1] = path;
    RefreshRecentFileMenuLabels();
    PickMenu(("File/Recent Files/" + std::string(RecentFileMenuLabel(1))).c_str());
    EXPECT_EQ(Ui().saveQuestions.size(), 1u);
    EXPECT_TRUE(Ui().messages.empty()) << Ui().messages[0].text;
    EXPECT_EQ(gVertexCount, 3);
    EXPECT_EQ(gCurrentFilePath, path);
  }
}

// The close prompt's Save proposes the model's own format where a row writes it and it holds the
// model, else PLY, whatever row was chosen last; a chosen row that would lose the triangles says
// so before it writes, and No keeps the program and the model.
TEST_F(ModelQuestions, SaveProposesAFormatThatHoldsTheModel) {
  const std::string xyz = TestTempFile("cloud.xyz"), pts = TestTempFile("cloud.pts"),
                    vrml1 = TestTempFile("shape.wrl"), vrml1Written = TestTempFile("written.wrl"),
                    vrml2 = TestTempFile("shape2.wrl"), picture = TestTempFile("picture.png");
  WriteWholeFile(xyz, "0 0 0\n0.25 0 0\n0.5 0 0\n0 0.25 0\n0.25 0.25 0.1\n0.5 0.25 0\n"
                      "0 0.5 0\n0.25 0.5 0\n0.5 0.5 0\n");
  WriteWholeFile(pts, "Number of Vertices : 4\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n");
  const std::string shape1 =
      " ascii\nSeparator { Coordinate3 { point [ 0 0 0, 1 0 0, 0 1 0, 0 0 1 ] }\n"
      "IndexedFaceSet { coordIndex [ 0, 2, 1, -1, 0, 1, 3, -1 ] } }\n";
  WriteWholeFile(vrml1, "#VRML V1.0" + shape1);
  // The reader takes a byte-order mark, blanks and any letter case before the version.
  WriteWholeFile(vrml1Written, "\xEF\xBB\xBF\n  #vrml\tv1.0" + shape1);
  WriteWholeFile(vrml2, "#VRML V2.0 utf8\nShape { geometry IndexedFaceSet { coord Coordinate {\n"
                        "point [ 0 0 0, 1 0 0, 0 1 0, 0 0 1 ] } coordIndex [ 0, 2, 1, -1, 0, 1, 3, -1 ] } }\n");
  cv::imwrite(picture, cv::Mat(32, 32, CV_8UC3, cv::Scalar(40, 120, 200)));
  struct Case {
    const char* name;
    std::string file;
    bool triangulate;  // Triangulate > 2D makes the point cloud a mesh
    int proposed;
  } cases[] = {
      {"an OFF mesh", ModelFile(), false, ExportFilterRow(".off")},
      {"an XYZ point cloud", xyz, false, ExportFilterRow(".xyz")},
      {"an XYZ point cloud triangulated", xyz, true, ExportFilterRow(".ply")},
      {"a PTS file, which no row writes", pts, false, ExportFilterRow(".ply")},
      {"a VRML 1.0 file", vrml1, false, ExportFilterRow(".wrl")},
      {"a VRML 1.0 file with a byte-order mark and a lower-case header", vrml1Written, false, ExportFilterRow(".wrl")},
      {"a VRML 2.0 file", vrml2, false, ExportFilterRow(".wrl", 1)},
      {"a picture opened as a mesh", picture, false, ExportFilterRow(".ply")},
  };
  WriteWholeFile(ModelFile(), kTetra);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An earlier export as ASC: the dialog's remembered row.
    OpenFileFromShell(ModelFile().c_str());
    const std::string asc = TestTempFile("earlier");
    std::remove((asc + ".asc").c_str());
    gSaveAs = asc;
    gSaveRow = ExportFilterRow(".asc");
    PickMenu("File/Export");
    ASSERT_FALSE(ReadWholeFile(asc + ".asc").empty());
    gSaveRow = -1;

    OpenFileFromShell(c.file.c_str());
    ASSERT_GT(gVertexCount, 0);
    if (c.triangulate) {
      PickMenu("Rendering/Triangulate\t\t\t/2D");
      ClickApply(gToolWindows[kToolTriangulate2D]);
      ASSERT_TRUE(PumpUntil([] { return gTriangleCount > 0 && !AnyBusyFlagSet(); }));
      gToolWindows[kToolTriangulate2D]->do_callback();
    }
    MirrorInPlaneXY();
    Ui().Clear();
    gSaveDialogs.clear();
    gSaveAs.clear();  // cancelled: the program stays
    Ui().saveAnswers = {SaveChoice::Save};
    EXPECT_NO_THROW(AltKeyInView('q'));
    ASSERT_EQ(gSaveDialogs.size(), 1u);
    EXPECT_EQ(gSaveDialogs[0].filterIndex, c.proposed);
    EXPECT_TRUE(Ui().shutdowns.empty());
  }

  // Enter on the proposed row writes the model whole, then the program ends.
  OpenFileFromShell(ModelFile().c_str());
  MirrorInPlaneXY();
  const std::string glass = TestTempFile("glass");
  std::remove((glass + ".off").c_str());
  gSaveAs = glass;
  Ui().Clear();
  Ui().saveAnswers = {SaveChoice::Save};
  EXPECT_THROW(AltKeyInView('q'), ShutdownRequested);
  const std::string written = ReadWholeFile(glass + ".off");
  EXPECT_EQ(written.compare(0, 10, "OFF\n4 4 0\n"), 0) << written;
  EXPECT_NE(written.find("-0.25 -0.25 -0.75"), std::string::npos) << written;

  // A points-only row chosen for a mesh: asked first; No writes nothing and keeps the program.
  OpenFileFromShell(ModelFile().c_str());
  MirrorInPlaneXY();
  const std::string points = TestTempFile("points");
  std::remove((points + ".asc").c_str());
  gSaveAs = points;
  gSaveRow = ExportFilterRow(".asc");
  Ui().Clear();
  Ui().saveAnswers = {SaveChoice::Save};
  Ui().yesNoAnswers = {false};
  EXPECT_NO_THROW(AltKeyInView('q'));
  ASSERT_EQ(Ui().questions.size(), 1u);
  EXPECT_NE(Ui().questions[0].find("the 4 triangles of the mesh would be lost"), std::string::npos)
      << Ui().questions[0];
  EXPECT_TRUE(ReadWholeFile(points + ".asc").empty());
  EXPECT_TRUE(Ui().shutdowns.empty());
  EXPECT_TRUE(gModelChanged);
  // Yes writes the points and the program ends.
  Ui().saveAnswers = {SaveChoice::Save};
  Ui().yesNoAnswers = {true};
  EXPECT_THROW(AltKeyInView('q'), ShutdownRequested);
  EXPECT_FALSE(ReadWholeFile(points + ".asc").empty());

  // A plain Export of a mesh as points writes them and says so, but does not save the mesh:
  // leaving still asks.
  OpenFileFromShell(ModelFile().c_str());
  MirrorInPlaneXY();
  std::remove((points + ".asc").c_str());
  Ui().Clear();
  PickMenu("File/Export");
  EXPECT_TRUE(Ui().questions.empty());
  EXPECT_FALSE(ReadWholeFile(points + ".asc").empty());
  EXPECT_TRUE(Ui().HasMessage("Done", "the triangles of the mesh are not in it"));
  Ui().saveAnswers = {SaveChoice::Cancel};
  EXPECT_NO_THROW(AltKeyInView('q'));
  EXPECT_EQ(Ui().saveQuestions.size(), 1u);
  gSaveRow = -1;
  gSaveAs.clear();
}

// ---- a picture changed by the 2D menu ------------------------------------------------------

// A picture whose halves tell Flip > Horizontal (about the horizontal axis): red above, blue below.
std::string PictureFile(const char* extension = ".png") { return TestTempFile(std::string("halves") + extension); }
cv::Mat HalvesPicture() {
  cv::Mat picture(60, 80, CV_8UC3, cv::Scalar(255, 0, 0));
  picture(cv::Rect(0, 0, 80, 30)).setTo(cv::Scalar(0, 0, 255));
  return picture;
}
// The top left pixel is mostly that colour (a JPEG keeps it near).
bool TopIs(const cv::Mat& picture, int channel) {
  if (picture.empty() || picture.type() != CV_8UC3) return false;
  const cv::Vec3b top = picture.at<cv::Vec3b>(0, 0);
  return top[channel] > 200 && top[1] < 60 && top[2 - channel] < 60;
}
bool TopIsRed(const cv::Mat& picture) { return TopIs(picture, 2); }
bool TopIsBlue(const cv::Mat& picture) { return TopIs(picture, 0); }
bool ShowsTheOriginalPicture() { return TitleEndsWith(" - halves.png") && TopIsRed(gCurrentImage); }
bool ShowsTheFlippedPicture() { return TitleEndsWith(" - halves.png") && TopIsBlue(gCurrentImage); }

const char* const kFlipHorizontal = "2D/Flip/Horizontal     ";

// The close box, as the window manager's close button runs it; ran when the program would end.
void CloseBox() {
  Fl::e_number = FL_CLOSE;
  try {
    gMainWindow->do_callback();
  } catch (const ShutdownRequested&) {
  }
}
void FileExit() {
  Fl::e_number = FL_RELEASE;
  try {
    PickMenu("File/Exit");
  } catch (const ShutdownRequested&) {
  }
}
bool Closed() { return !Ui().shutdowns.empty(); }

class PictureQuestions : public ModelQuestions {
 protected:
  void SetUp() override {
    ModelQuestions::SetUp();
    resolution_ = gImageToMeshResolution;
    gImageToMeshResolution = 20;
  }
  void TearDown() override {
    gImageToMeshResolution = resolution_;
    ModelQuestions::TearDown();
  }
  // The picture opened as the program opens a file given at start, unchanged.
  static void OpenThePicture(const char* extension = ".png") {
    ASSERT_TRUE(cv::imwrite(PictureFile(extension), HalvesPicture()));
    OpenFileFromShell(PictureFile(extension).c_str());
    ASSERT_TRUE(TitleEndsWith(" - " + SplitPath(PictureFile(extension)).name + extension));
    ASSERT_TRUE(TopIsRed(gCurrentImage));
    ASSERT_FALSE(gModelChanged);
  }
  static void FlipThePicture() {
    PickMenu(kFlipHorizontal);
    ASSERT_TRUE(TopIsBlue(gCurrentImage));
  }

 private:
  float resolution_ = 20;
};

// Every road that replaces a picture changed by the 2D menu asks first, as for a changed mesh: Cancel
// keeps the changed picture, Discard runs the command, Save writes the picture (the export dialog on
// the picture's own format) before it runs. A picture just opened is not asked about. Each road used to
// replace it without a word.
TEST_F(PictureQuestions, EveryRoadThatDropsAChangedPictureAsksFirst) {
  const std::vector<DropRoad> roads = {
      {"File > Import", "Import", [] {}, [] { PickMenu("File/Import"); }, ShowsOtherFile},
      {"a recent file", "Open",
       [] {
         gRecentFiles[1] = OtherFile();
         RefreshRecentFileMenuLabels();
       },
       [] { PickMenu(("File/Recent Files/" + std::string(RecentFileMenuLabel(1))).c_str()); }, ShowsOtherFile},
      {"a file dropped on the window", "Open", [] {}, [] { DropFileOnMainWindow(OtherFile()); }, ShowsOtherFile},
      {"a path handed over by a further start", "Open", [] {},
       [] { OpenPathFromPipe(strdup(OtherFile().c_str())); }, ShowsOtherFile},
      {"File > Reload", "Reload", [] {}, [] { PickMenu("File/Reload"); }, ShowsTheOriginalPicture},
      {"2D > Revert to Original Image", "Revert to Original Image", [] {},
       [] { PickMenu("2D/Revert to Original Image"); }, ShowsTheOriginalPicture},
      {"File > New Project", "New Project", [] {}, [] { PickMenu("File/New Project"); }, NewProjectRan},
      {"the close box", "Exit", [] {}, CloseBox, Closed},
      {"File > Exit", "Exit", [] {}, FileExit, Closed},
  };
  const ChangedWork flipped = {
      [] {
        OpenThePicture();
        FlipThePicture();
      },
      [] { EXPECT_TRUE(ShowsTheFlippedPicture()); },
      [](const DropRoad& road) {
        return std::strcmp(road.caption, "Open") == 0 ? SaveChangedPictureText("Open", OtherFile())
                                                       : SaveChangedPictureText(road.caption);
      },
      ".png", "halves",
      [](const std::string& path) { return TopIsBlue(cv::imread(path, cv::IMREAD_UNCHANGED)); }};
  for (const DropRoad& road : roads) {
    SCOPED_TRACE(road.name);
    // Unchanged: no question, the command runs.
    OpenThePicture();
    road.prepare();
    Ui().Clear();
    road.run();
    EXPECT_TRUE(Ui().saveQuestions.empty());
    EXPECT_TRUE(road.ran());

    // Flipped: the flipped picture stays on screen until the command runs.
    ExpectEachAnswerDoneOn(road, flipped);
  }
}

// Each 2D operation that changes the picture counts, a prompted one and Resize (which builds the
// picture's grid anew) included: one question, whose Save proposes the picture's own format, else PNG,
// and writes the picture as the operation left it.
TEST_F(PictureQuestions, EveryChangeOfThePictureIsSavedAsAPicture) {
  struct Case {
    const char* name;
    const char* item;
    const char* answer;  // the prompt's, or null
    const char* extension;
    const char* proposed;
  } cases[] = {
      {"Flip > Horizontal of a PNG", kFlipHorizontal, nullptr, ".png", ".png"},
      {"Flip > Vertical of a BMP", "2D/Flip/Vertical", nullptr, ".bmp", ".bmp"},
      {"Negative Image of a TIFF", "2D/Effects/Negative Image", nullptr, ".tif", ".tif"},
      {"Gaussian of a PPM", "2D/Smoothing/Gaussian\t\t               ", "5", ".ppm", ".ppm"},
      {"Resize of a JPEG named .jpeg", "2D/Filters/Resize", "120 90", ".jpeg", ".png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpenThePicture(c.extension);
    Ui().Clear();
    if (c.answer) Ui().lineAnswers = {c.answer};
    PickMenu(c.item);
    ASSERT_TRUE(Ui().messages.empty()) << Ui().messages[0].text;
    const cv::Mat changed = gCurrentImage.clone();
    const std::string saved = TestTempFile("changed");
    std::remove((saved + c.proposed).c_str());
    gSaveAs = saved;
    Ui().saveAnswers = {SaveChoice::Save};
    CloseBox();
    EXPECT_TRUE(Closed());
    EXPECT_EQ(Ui().saveQuestions.size(), 1u);
    if (Ui().saveQuestions.size() != 1u) continue;  // not asked: the next operation
    EXPECT_EQ(Ui().saveQuestions[0], kSaveChangedPictureText);
    ASSERT_EQ(gSaveDialogs.size(), 1u);
    EXPECT_EQ(gSaveDialogs[0].filterIndex, ExportFilterRow(c.proposed));
    const cv::Mat written = cv::imread(saved + c.proposed, cv::IMREAD_UNCHANGED);
    ASSERT_EQ(written.size(), changed.size());
    EXPECT_EQ(cv::norm(written, changed, cv::NORM_INF), 0.0);
    gSaveDialogs.clear();
    gSaveAs.clear();
  }
}

// A picture saved, exported or reverted, one whose operation was cancelled, and one a failed open
// left standing are asked about as they are: nothing once saved, still asked once an open failed. A
// mesh changed besides has its own question after the picture's; each is saved only by a row of its
// own kind.
TEST_F(PictureQuestions, APictureSavedOrRevertedIsNotAskedAboutAgain) {
  struct Case {
    const char* name;
    std::function<void()> after;  // run on the flipped picture
    bool asked;                   // File > Import then asks
  } cases[] = {
      {"2D > Save Image with Applied Filter",
       [] {
         Ui().yesNoAnswers = {true};
         PickMenu("2D/Save Image with Applied Filter");
       },
       false},
      {"File > Export as PNG",
       [] {
         gSaveAs = TestTempFile("exported");
         std::remove((gSaveAs + ".png").c_str());
         gSaveRow = ExportFilterRow(".png");
         PickMenu("File/Export");
         gSaveRow = -1;
         gSaveAs.clear();
       },
       false},
      {"2D > Revert to Original Image, Discard",
       [] {
         Ui().saveAnswers = {SaveChoice::Discard};
         PickMenu("2D/Revert to Original Image");
       },
       false},
      {"File > Import of a file that cannot be read, Discard",
       [] {
         const std::string path = TestTempFile("broken.png");
         WriteWholeFile(path, "not a picture at all, but named as one\n");
         gFileDialogOverride = AnswerDialog;
         gDialogAnswer = path;
         Ui().saveAnswers = {SaveChoice::Discard};
         PickMenu("File/Import");
         gFileDialogOverride = AnswerByKind;
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpenThePicture();
    FlipThePicture();
    Ui().Clear();
    c.after();
    Ui().Clear();
    Ui().saveAnswers = {SaveChoice::Cancel};
    PickMenu("File/Import");
    EXPECT_EQ(Ui().saveQuestions.size(), c.asked ? 1u : 0u);
  }

  // A prompt cancelled changes nothing.
  OpenThePicture();
  Ui().Clear();
  Ui().lineAnswers = {kCancelAnswer};
  PickMenu("2D/Smoothing/Gaussian\t\t               ");
  EXPECT_EQ(Ui().prompts.size(), 1u);
  CloseBox();
  EXPECT_TRUE(Ui().saveQuestions.empty());
  EXPECT_TRUE(Closed());

  // Flipped, and its mesh mirrored: the picture's question, then the model's.
  OpenThePicture();
  FlipThePicture();
  MirrorInPlaneXY();
  const std::string picture = TestTempFile("flipped"), mesh = TestTempFile("mirrored");
  std::remove((picture + ".png").c_str());
  gSaveAs = picture;
  Ui().Clear();
  Ui().saveAnswers = {SaveChoice::Save, SaveChoice::Cancel};
  CloseBox();
  ASSERT_EQ(Ui().saveQuestions.size(), 2u);
  EXPECT_EQ(Ui().saveQuestions[0], kSaveChangedPictureText);
  EXPECT_EQ(Ui().saveQuestions[1], kSaveChangedModelText);
  EXPECT_TRUE(TopIsBlue(cv::imread(picture + ".png", cv::IMREAD_UNCHANGED)));
  EXPECT_FALSE(Closed());
  // The picture saved, the mesh alone is asked about, and saved as a mesh.
  std::remove((mesh + ".ply").c_str());
  gSaveAs = mesh;
  Ui().Clear();
  Ui().saveAnswers = {SaveChoice::Save};
  CloseBox();
  ASSERT_EQ(Ui().saveQuestions.size(), 1u);
  EXPECT_EQ(Ui().saveQuestions[0], kSaveChangedModelText);
  EXPECT_FALSE(ReadWholeFile(mesh + ".ply").empty());
  EXPECT_TRUE(Closed());

  // Save on a row of the other kind writes that, but saves nothing asked about: the program stays, and
  // leaving asks the same again.
  struct OtherRow {
    const char* name;
    void (*change)();
    const char* row;
    const char* asked;
  } otherRows[] = {
      {"a flipped picture saved as PLY", [] { PickMenu(kFlipHorizontal); }, ".ply", kSaveChangedPictureText},
      {"a mirrored mesh saved as PNG", [] { MirrorInPlaneXY(); }, ".png", kSaveChangedModelText},
  };
  for (const OtherRow& other : otherRows) {
    SCOPED_TRACE(other.name);
    OpenThePicture();
    other.change();
    const std::string written = TestTempFile("other-kind") + other.row;
    std::remove(written.c_str());
    gSaveAs = TestTempFile("other-kind");
    gSaveRow = ExportFilterRow(other.row);
    Ui().Clear();
    Ui().saveAnswers = {SaveChoice::Save};
    CloseBox();
    EXPECT_FALSE(ReadWholeFile(written).empty());
    EXPECT_FALSE(Closed());
    gSaveRow = -1;
    Ui().Clear();
    Ui().saveAnswers = {SaveChoice::Cancel};
    CloseBox();
    ASSERT_EQ(Ui().saveQuestions.size(), 1u);
    EXPECT_EQ(Ui().saveQuestions[0], other.asked);
    EXPECT_FALSE(Closed());
  }
  gSaveAs.clear();
}

}  // namespace
