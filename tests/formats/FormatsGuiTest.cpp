/*
 * Drives the import, append, reload, drop, export and transform commands as the menus and the
 * window would, with every file dialog replaced by a scripted answer. A test sets the answer
 * through Answer before calling a command, then reads back in gAsked the request the command made
 * and in gDialogs how many dialogs it opened. Results are checked on the global model arrays and
 * counts, the recent files, the current path, the render flags, the camera and the messages
 * recorded by Ui(). SetUp resets only the dialog script and the current path, so each test opens
 * or loads its own model before checking it.
 */
#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Spinner.H>
#include <FL/Fl_Window.H>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/Settings.h"
#include "app/model/Model.h"
#include "app/seam/ViewHooks.h"
#include "editing/ToolDialogs.h"
#include "editing/Transforms.h"
#include "editing/TransformDialogs.h"
#include "formats/DnDReceiverWidget.h"
#include "formats/ImportCommands.h"
#include "formats/ModelFiles.h"
#include "platform/FileDialog.h"
#include "tests/formats/FormatFixtures.h"
#include "tests/support/MeshFixtures.h"
#include "tests/support/TestPaths.h"
#include "tests/support/UiRecorder.h"
#include "app/model/RenderFlags.h"
#include "view/ViewCamera.h"

namespace {

// Three vertices at x 10, 12 and 10 average 32/3; centring moves the first to 10 - 32/3 = -2/3,
// the value the reload and single-drop checks expect.
const char* kTriangleFile =
    "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
    "element face 1\nproperty list uchar int vertex_indices\nend_header\n10 0 0\n12 0 0\n10 3 0\n3 0 1 2\n";

// The scripted answer of the next file dialog, and the request it was given.
FileDialogResult gAnswer;
FileDialogRequest gAsked;
int gDialogs = 0;
// Keeps the request and counts the call, then returns whatever Answer last set, so one answer
// serves every dialog until the next Answer.
FileDialogResult ScriptedDialog(const FileDialogRequest& request) {
  gAsked = request;
  ++gDialogs;
  return gAnswer;
}

class FormatsGui : public testing::Test {
 protected:
  void SetUp() override {
    // The current path is cleared so a check of it sees only what this test's command set.
    gFileDialogOverride = ScriptedDialog;
    gAnswer = FileDialogResult();
    gDialogs = 0;
    gCurrentFilePath.clear();
  }
  // The override is cleared so no dialog outside these tests gets the scripted answer.
  void TearDown() override { gFileDialogOverride = nullptr; }
  // An empty list scripts a cancel, since chosen is true only with paths; filterIndex picks the
  // offered filter, 0 being the first.
  void Answer(const std::vector<std::string>& paths, int filterIndex = 0) {
    gAnswer.chosen = !paths.empty();
    gAnswer.paths = paths;
    gAnswer.filterIndex = filterIndex;
  }
};

// Looks only at direct children, matching both the widget type and the exact label; gives null
// when none match, so callers assert before use.
template <class T>
T* FindChild(Fl_Group* group, const char* label) {
  for (int i = 0; i < group->children(); ++i) {
    T* typed = dynamic_cast<T*>(group->child(i));
    if (typed && typed->label() && std::strcmp(typed->label(), label) == 0) return typed;
  }
  return nullptr;
}

}  // namespace

TEST_F(FormatsGui, ImportOpensTheChosenFileCentredAndRemembersIt) {
  const std::string path = WriteTestFile("import.ply", kTriangleFile);
  Answer({path});
  ImportFiles(nullptr, nullptr);
  EXPECT_EQ(gAsked.kind, FileDialogKind::OpenMultiple);
  EXPECT_EQ(gAsked.title, "Open Mesh, PointCloud or Image File");
  EXPECT_EQ(gAsked.presetFile, "");  // an open dialog proposes no name
  EXPECT_NE(gAsked.fltkFilter.find("Stanford Polygon Format"), std::string::npos);
  ASSERT_EQ(gVertexCount, 3);
  // The x coordinates summing to about 0 shows the import centred the triangle.
  EXPECT_NEAR(gVertices[0].x + gVertices[1].x + gVertices[2].x, 0.0f, 1e-5);
  EXPECT_EQ(gRecentFiles[0], path);
  EXPECT_EQ(gCurrentFilePath, path);
  EXPECT_EQ(gRenderFlags.drawModel, 1);
  EXPECT_EQ(gReadingFiles, 0);
  // Cancel changes nothing.
  ModelSnapshot before = TakeModelSnapshot();
  // An empty answer is a cancel; the snapshot shows the model unchanged.
  Answer({});
  ImportFiles(nullptr, nullptr);
  EXPECT_TRUE(TakeModelSnapshot() == before);
  EXPECT_EQ(gReadingFiles, 0);
}

TEST_F(FormatsGui, ImportWithoutBarycenterKeepsTheFileCoordinatesAndReloadCentres) {
  const std::string path = WriteTestFile("nocentre.ply", kTriangleFile);
  Answer({path});
  ImportWithoutBarycenter(nullptr, nullptr);
  EXPECT_EQ(gAsked.kind, FileDialogKind::Open);
  EXPECT_EQ(gAsked.title, "Open 3D Mesh File");
  ASSERT_EQ(gVertexCount, 3);
  EXPECT_FLOAT_EQ(gVertices[0].x, 10.0f);
  EXPECT_EQ(gCurrentFilePath, path);
  gRenderFlags.drawModel = 0;
  // Both values differ from what a reset would give, so keeping them shows Reload leaves the
  // camera alone.
  gViewCamera.rotY = 40.0f;  // the reader's reset would bring it back to 15
  gViewCamera.zoomOffset = -1.5f;
  ReloadModel(nullptr, nullptr);
  EXPECT_EQ(gViewCamera.rotY, 40.0f);
  EXPECT_EQ(gViewCamera.zoomOffset, -1.5f);
  // Reload reads the file again and centres it: 10 - 32/3 = -2/3.
  EXPECT_NEAR(gVertices[0].x, -2.0f / 3.0f, 1e-5);
  EXPECT_EQ(gRenderFlags.drawModel, 1);
  EXPECT_EQ(gReadingFiles, 0);
  // Without a model Reload does nothing.
  FreeModelArrays();
  gVertexCount = 0;
  ReloadModel(nullptr, nullptr);
  EXPECT_EQ(gVertexCount, 0);
}

TEST_F(FormatsGui, DroppedFileUrisOpenTheFirstFileUncentred) {
  const std::string first = WriteTestFile("drop one.ply", kTriangleFile);
  const std::string second = WriteTestFile("drop2.ply", kTriangleFile);
  Fl_Window window(200, 200);
  DnDReceiver receiver(0, 0, 200, 200);
  window.end();
  window.show();
  Fl::check();
  // Each drag event must return 1 for the drop to be accepted.
  EXPECT_EQ(receiver.handle(FL_DND_ENTER), 1);
  EXPECT_EQ(receiver.handle(FL_DND_DRAG), 1);
  EXPECT_EQ(receiver.handle(FL_DND_RELEASE), 1);
  std::string uris = "file://" + first + "\r\nfile://" + second + "\r\n";
  // Spaces are written as %20, as in a URI, so opening "drop one.ply" shows the receiver decodes
  // them.
  for (size_t p = uris.find(' '); p != std::string::npos; p = uris.find(' ')) uris.replace(p, 1, "%20");
  // FL_PASTE reads the dropped text from these; they are cleared at the end because the strings
  // they point to do not outlive the test.
  Fl::e_text = const_cast<char*>(uris.c_str());
  Fl::e_length = static_cast<int>(uris.size());
  EXPECT_EQ(receiver.handle(FL_PASTE), 1);
  // The second file is appended behind the first; several files keep their common coordinates.
  ASSERT_EQ(gVertexCount, 6);
  EXPECT_EQ(gTriangleCount, 2);
  EXPECT_FLOAT_EQ(gVertices[0].x, 10.0f);
  EXPECT_FLOAT_EQ(gVertices[3].x, 10.0f);
  EXPECT_EQ(gRecentFiles[0], first);
  EXPECT_EQ(gRenderFlags.drawModel, 1);
  // One dropped file is centred like Import.
  std::string one = "file://" + second;
  Fl::e_text = const_cast<char*>(one.c_str());
  Fl::e_length = static_cast<int>(one.size());
  receiver.handle(FL_PASTE);
  EXPECT_NEAR(gVertices[0].x, -2.0f / 3.0f, 1e-5);
  Fl::e_text = nullptr;
  Fl::e_length = 0;
  window.hide();
}

// Of several files imported or dropped at once, one the model's kind does not take (or no row
// reads) was left out without a word; File > Append blamed an unknown file type for the first two.
TEST_F(FormatsGui, AFileLeftOutOfSeveralIsToldWithItsReason) {
  // Saved here and put back at the end, so the flag seen after this test is the one seen before
  // it.
  const bool changedBefore = gModelChanged;
  const std::string cloud = WriteTestFile("several-cloud.xyz", "0 0 0\n1 0 0\n0 1 0\n");
  const std::string mesh = WriteTestFile("several-mesh.ply", kTriangleFile);
  const std::string notes = WriteTestFile("several-notes.txt", "notes\n");
  // Vertices without faces were appended behind a mesh as points never drawn, without a word.
  const std::string points = WriteTestFile("several-points.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\n");
  const char* const kBehindCloud =
      "Only point-cloud files (XYZ, ASC, PTS, .ply.pcloud, and PLY, OBJ, OFF or VTK files of vertices without faces) "
      "are appended to a point cloud opened from one.";
  const char* const kBehindTriangles =
      "Point-cloud files (XYZ, ASC, PTS, .ply.pcloud, and PLY, OBJ, OFF or VTK files of vertices without faces) are "
      "appended only to a model without triangles.";
  const struct {
    const char* what;
    std::vector<std::string> paths;
    const char* reason;
  } rows[] = {
      {"a mesh behind a point cloud", {cloud, mesh}, kBehindCloud},
      {"a point cloud behind a mesh", {mesh, cloud}, kBehindTriangles},
      {"vertices without faces behind a mesh", {mesh, points}, kBehindTriangles},
      {"a mesh behind vertices without faces", {points, mesh}, kBehindCloud},
      {"a file no row reads", {mesh, notes}, "Unknown file type or not supported in this module."},
  };
  // Each pair is given once through the import dialog and once as a drop; both must keep the first
  // file's 3 vertices and give one Error box naming the second path and the reason.
  for (const auto& row : rows) {
    for (const bool dropped : {false, true}) {
      SCOPED_TRACE(std::string(row.what) + (dropped ? ", dropped" : ", imported"));
      gModelChanged = false;
      Ui().Clear();
      if (dropped) {
        // Dropped paths are separated by line breaks.
        OpenDroppedFiles(row.paths[0] + "\n" + row.paths[1] + "\n");
      } else {
        Answer(row.paths);
        ImportFiles(nullptr, nullptr);
      }
      EXPECT_EQ(gVertexCount, 3);
      ASSERT_EQ(Ui().messages.size(), 1u);
      EXPECT_EQ(Ui().messages[0].caption, "Error");
      EXPECT_NE(Ui().messages[0].text.find(row.reason), std::string::npos) << Ui().messages[0].text;
      EXPECT_NE(Ui().messages[0].text.find(row.paths[1]), std::string::npos) << Ui().messages[0].text;
    }
    // File > Append says the same reason.
    gModelChanged = false;
    // The first file alone is opened, then the second is given to File > Append through the
    // dialog.
    ASSERT_NE(OpenModelFile(row.paths[0].c_str(), false), 0);
    Answer({row.paths[1]});
    Ui().Clear();
    AppendModel(nullptr, nullptr);
    EXPECT_EQ(gVertexCount, 3);
    ASSERT_EQ(Ui().messages.size(), 1u);
    EXPECT_NE(Ui().messages[0].text.find(row.reason), std::string::npos) << Ui().messages[0].text;
  }
  // Leaves the mesh file open as the model at the end.
  ASSERT_NE(OpenModelFile(mesh.c_str(), false), 0);
  gModelChanged = changedBefore;
}

TEST_F(FormatsGui, TranslateDialogHasItsShapeAndMovesTheModel) {
  LoadCubeModel();
  ShowTranslateDialog(nullptr, nullptr);
  // Tool windows are kept in gToolWindows by kind; a second Show returns the same window.
  Fl_Double_Window* w = gToolWindows[kToolTranslate];
  ASSERT_NE(w, nullptr);
  EXPECT_STREQ(w->label(), "Translate");
  EXPECT_EQ(w->w(), 210);
  EXPECT_EQ(w->h(), 205);
  ShowTranslateDialog(nullptr, nullptr);  // already open: nothing new
  EXPECT_EQ(gToolWindows[kToolTranslate], w);
  auto* x = FindChild<Fl_Spinner>(w, "X");
  auto* oldMesh = FindChild<Fl_Check_Button>(w, "Old Mesh");
  auto* newMesh = FindChild<Fl_Check_Button>(w, "New Mesh");
  auto* apply = FindChild<Fl_Button>(w, "Apply");
  ASSERT_TRUE(x && oldMesh && newMesh && apply);
  EXPECT_EQ(x->x(), 100);
  EXPECT_EQ(x->y(), 40);
  EXPECT_STREQ(x->tooltip(), "Translation in X axis.");
  EXPECT_EQ(apply->x(), 130);
  EXPECT_EQ(apply->y(), 175);
  EXPECT_EQ(FindChild<Fl_Button>(w, "Reset"), nullptr);
  x->value(1.0);
  apply->do_callback();
  // From the checks, the cube spans -0.5 to 0.5, so a move of 1 in X puts vertex 0 at 0.5 and the
  // box's maximum at 1.5.
  EXPECT_FLOAT_EQ(gVertices[0].x, 0.5f);
  EXPECT_FLOAT_EQ(gBoundingBoxMax.x, 1.5f);
  // "Old Mesh" unchecks "New Mesh" in Translate.
  oldMesh->value(1);
  newMesh->value(1);
  apply->do_callback();
  EXPECT_EQ(newMesh->value(), 0);
  // The window's own callback closes it and empties its slot; Fl::check lets FLTK handle what the
  // close left pending.
  w->do_callback();  // the window's close
  EXPECT_EQ(gToolWindows[kToolTranslate], nullptr);
  Fl::check();
}

TEST_F(FormatsGui, RotateAndScaleDialogsApplyTheirValues) {
  MeshData dummy;
  LoadCubeModel();
  ShowRotateDialog(nullptr, nullptr);
  Fl_Double_Window* r = gToolWindows[kToolRotate];
  ASSERT_NE(r, nullptr);
  EXPECT_STREQ(r->label(), "Rotation Parameters");
  FindChild<Fl_Spinner>(r, "X (deg)")->value(90);
  const Float3 before = gVertices[0];
  FindChild<Fl_Button>(r, "Apply")->do_callback();
  // A 90 degree turn about X moves the old z of vertex 0 into y.
  EXPECT_NEAR(gVertices[0].y, before.z, 1e-6);
  r->do_callback();

  ShowScaleDialog(nullptr, nullptr);
  Fl_Double_Window* s = gToolWindows[kToolScale];
  ASSERT_NE(s, nullptr);
  auto* factor = FindChild<Fl_Spinner>(s, "Scaling Factor");
  ASSERT_NE(factor, nullptr);
  EXPECT_DOUBLE_EQ(factor->value(), 1.0);
  EXPECT_DOUBLE_EQ(factor->step(), 0.5);
  factor->value(2.0);
  FindChild<Fl_Button>(s, "Apply")->do_callback();
  // A factor of 2 takes the box's maximum from 0.5 to 1.0.
  EXPECT_NEAR(gBoundingBoxMax.x, 1.0f, 1e-6);
  s->do_callback();
  Fl::check();
}

TEST_F(FormatsGui, ExportWritesThroughTheChosenFilterWithoutDoublingTheExtension) {
  LoadCubeModel();
  // The upper-case extension checks that a name already ending in the filter's extension, whatever
  // its case, gets none added.
  const std::string chosen = TestTempFile("exported.PLY"), bare = TestTempFile("s_ply");
  // Files of an earlier run would be asked about first.
  for (const std::string& old : {chosen, bare + ".ply"}) std::remove(old.c_str());
  Answer({chosen}, 0);  // the first offered filter: PLY
  ExportModel(nullptr, nullptr);
  EXPECT_EQ(gAsked.kind, FileDialogKind::Save);
  EXPECT_EQ(gAsked.title, "Save File As");
  EXPECT_NE(gAsked.fltkFilter.find("Stanford Polygon Format (*.ply)"), std::string::npos);
  EXPECT_FALSE(ReadTestFile(chosen).empty());
  // Nothing must be written under a doubled name.
  EXPECT_TRUE(ReadTestFile(chosen + ".ply").empty());
  ASSERT_FALSE(Ui().messages.empty());
  EXPECT_EQ(Ui().messages.back().text, "File has been exported at " + chosen);
  // A name without extension gets it, and the message names the file with it; cancelling
  // writes nothing and says nothing.
  Ui().Clear();
  Answer({bare}, 0);
  ExportModel(nullptr, nullptr);
  EXPECT_FALSE(ReadTestFile(bare + ".ply").empty());
  ASSERT_FALSE(Ui().messages.empty());
  EXPECT_EQ(Ui().messages.back().text, "File has been exported at " + bare + ".ply");
  Ui().Clear();
  Answer({});
  ExportModel(nullptr, nullptr);
  EXPECT_TRUE(Ui().messages.empty());
}

TEST_F(FormatsGui, AppendRefusesWithoutAModelThenAddsTheChosenFile) {
  FreeModelArrays();
  gVertexCount = gTriangleCount = 0;
  Ui().Clear();
  AppendModel(nullptr, nullptr);
  EXPECT_TRUE(Ui().HasMessage("Error", "You haven't imported any model yet."));
  // Refused before any dialog opens.
  EXPECT_EQ(gDialogs, 0);

  const std::string first = WriteTestFile("append-base.ply", kTriangleFile);
  ASSERT_TRUE(OpenModelFile(first.c_str(), false));
  Answer({WriteTestFile("append-part.ply", kTriangleFile)});
  Ui().Clear();
  AppendModel(nullptr, nullptr);
  EXPECT_EQ(gAsked.title, "Open 3D Object");
  // The append filter offers no DICOM row.
  EXPECT_EQ(gAsked.fltkFilter.find("DICOM"), std::string::npos);
  EXPECT_EQ(gAsked.fltkFilter.find("dcm"), std::string::npos);
  EXPECT_NE(gAsked.fltkFilter.find("Wavefront (*.obj)"), std::string::npos);
  EXPECT_TRUE(Ui().messages.empty());
  ASSERT_EQ(gVertexCount, 6);
  EXPECT_EQ(gTriangleCount, 2);
  // The appended triangle's indices are moved past the first file's 3 vertices.
  EXPECT_EQ(gTriangles[1].v0, 3);
  EXPECT_EQ(gRenderFlags.drawModel, 1);
  EXPECT_EQ(gReadingFiles, 0);
  // Appended files are not centred: the maximum x stays the file's 12.
  EXPECT_FLOAT_EQ(gBoundingBoxMax.x, 12.0f);

  // A file no row reads: one box, the model as it was.
  const ModelSnapshot before = TakeModelSnapshot();
  Answer({WriteTestFile("append.dcm", "DICM")});
  Ui().Clear();
  AppendModel(nullptr, nullptr);
  ASSERT_EQ(Ui().messages.size(), 1u);
  EXPECT_EQ(Ui().messages[0].text, "Unknown file type or not supported in this module.");
  EXPECT_TRUE(TakeModelSnapshot() == before);

  // A file its reader refused: that reader's box alone, not a second one of an unknown type.
  std::string word = kTriangleFile;
  word.replace(word.find("12 0 0"), 6, "12 zero 0");
  Answer({WriteTestFile("append-word.ply", word)});
  Ui().Clear();
  AppendModel(nullptr, nullptr);
  ASSERT_EQ(Ui().messages.size(), 1u);
  EXPECT_TRUE(Ui().HasMessage("Error", "line 11 holds \"zero\", which is not a number"));
  EXPECT_TRUE(TakeModelSnapshot() == before);
}
