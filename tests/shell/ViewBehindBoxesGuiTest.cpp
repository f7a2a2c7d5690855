// A box or a file chooser that a command shows while it runs leaves the model drawn behind it: the
// frame the view draws while the box is up shows the model, as it stands at that moment. The
// Append of a mesh to a point cloud refused with the view drawn empty behind its box (the counts
// still showing): the command hid the model for the whole read, its refusal included.
#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Menu_Item.H>
#include <FL/glut.H>

#include <GL/gl.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "app/MainMenu.h"
#include "app/OpenCommands.h"
#include "app/lifecycle/Lifecycle.h"
#include "app/model/Model.h"
#include "platform/ShellHelpers.h"
#include "app/model/RenderFlags.h"
#include "formats/DnDReceiverWidget.h"
#include "platform/FileDialog.h"
#include "tests/shell/ShellGuiFixture.h"
#include "tests/support/FileContents.h"
#include "tests/support/TestPaths.h"
#include "tests/support/UiRecorder.h"
#include "tests/support/ViewPixels.h"
#include "view/GlContext.h"
#include "view/ViewCallbacks.h"

namespace {

const char* const kTetra = "OFF\n4 4 0\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n3 0 2 1\n3 0 1 3\n3 0 3 2\n3 1 2 3\n";

// A square of 40 x 40 points, dense enough to cover the middle of the view.
std::string PointGrid() {
  std::string text;
  for (int i = 0; i < 40; ++i)
    for (int j = 0; j < 40; ++j) text += std::to_string(i * 0.025) + " " + std::to_string(j * 0.025) + " 0\n";
  return text;
}

// The view drawn now, as its window draws a frame (a whole one), read back.
std::vector<unsigned char> DrawnFrame() {
  PostViewRedisplay();
  return DrawnViewFrame();
}

// The pixels of the model in the frame the view draws now: those that differ from the same frame
// drawn without it.
int ModelPixelsDrawnNow() {
  const std::vector<unsigned char> shown = DrawnFrame();
  const int drawModel = gRenderFlags.drawModel;
  gRenderFlags.drawModel = 0;
  const std::vector<unsigned char> without = DrawnFrame();
  gRenderFlags.drawModel = drawModel;
  int differ = 0;
  for (size_t i = 0; i < shown.size(); i += 3)
    if (std::abs(shown[i] - without[i]) + std::abs(shown[i + 1] - without[i + 1]) +
            std::abs(shown[i + 2] - without[i + 2]) > 40)
      ++differ;
  return differ;
}

// What the view showed while each box or chooser was up.
struct BoxSeen {
  std::string what;
  int modelPixels;
  int vertices;  // the model's at that moment
};
std::vector<BoxSeen> gSeen;

void SeeBehind(const std::string& what) { gSeen.push_back({what, ModelPixelsDrawnNow(), gVertexCount}); }

void (*gRecordMessage)(const std::string&, const std::string&, MessageIcon) = nullptr;
bool (*gRecordYesNo)(const std::string&, const std::string&, MessageIcon) = nullptr;

void MessageBehind(const std::string& text, const std::string& caption, MessageIcon icon) {
  SeeBehind("box: " + text);
  gRecordMessage(text, caption, icon);
}
bool QuestionBehind(const std::string& text, const std::string& caption, MessageIcon icon) {
  SeeBehind("question: " + text);
  return gRecordYesNo(text, caption, icon);
}
FileDialogResult ChooserBehind(const FileDialogRequest& request) {
  SeeBehind("chooser: " + request.title);
  return AnswerDialogPaths(request);  // gDialogPaths: what the next chooser answers; none: cancelled
}

// Files dropped on the main window, a line each.
void DropFilesOnMainWindow(const std::vector<std::string>& paths) {
  std::string uris;
  for (const std::string& path : paths) uris += "file://" + path + "\r\n";
  DropOnMainWindow(uris);
}

class ViewBehindBoxes : public testing::Test {
 protected:
  void SetUp() override {
    EnsureMainWindowAndView();
    gDataFolder = TestDataFolder();
    UserInterfaceHooks hooks = InstalledUserInterface();
    gRecordMessage = hooks.showMessage;
    gRecordYesNo = hooks.askYesNo;
    hooks.showMessage = MessageBehind;
    hooks.askYesNo = QuestionBehind;
    InstallUserInterface(hooks);
    gFileDialogOverride = ChooserBehind;
    gSeen.clear();
    WriteWholeFile(Cloud(), PointGrid());
    WriteWholeFile(Tetra(), kTetra);
  }
  void TearDown() override {
    UserInterfaceHooks hooks = InstalledUserInterface();
    hooks.showMessage = gRecordMessage;
    hooks.askYesNo = gRecordYesNo;
    InstallUserInterface(hooks);
    CloseWhatTheTestOpened();
  }
  static std::string Cloud() { return TestTempFile("grid.xyz"); }
  static std::string Tetra() { return TestTempFile("tetra.off"); }
  MainWindowKept window_{EnsureMainWindow};  // opening files relabels the recent files
};

TEST_F(ViewBehindBoxes, TheModelStaysDrawnBehindWhatACommandAsksOrTells) {
  const std::string empty = TestTempFile("empty.ply"), notes = TestTempFile("notes.txt"),
                    lines = TestTempFile("lines.obj");
  WriteWholeFile(empty, "");
  WriteWholeFile(notes, "not a model\n");
  WriteWholeFile(lines, "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\nf 1 3 2\nf 1 2 4\nf 1 4 3\nf 2 3 4\nl 1 2\n");
  struct Road {
    const char* name;
    std::string opened;  // the model before the command
    std::function<void()> run;
    int boxes;  // boxes and choosers shown
  } roads[] = {
      {"File > Append of a mesh to a point cloud", Cloud(),
       [&] {
         gDialogPaths = {Tetra()};
         PickMenu("File/Append");
       },
       2},
      {"File > Append of an empty file", Tetra(),
       [&] {
         gDialogPaths = {empty};
         PickMenu("File/Append");
       },
       2},
      {"File > Import of an OBJ file whose line element is left out", Cloud(),
       [&] {
         gDialogPaths = {lines};
         PickMenu("File/Import");
       },
       2},
      {"File > Import of two files, the second of a type no reader takes", Cloud(),
       [&] {
         gDialogPaths = {Tetra(), notes};
         PickMenu("File/Import");
       },
       2},
      {"a drop of two files, the second of a type no reader takes", Cloud(),
       [&] { DropFilesOnMainWindow({Tetra(), notes}); }, 1},
      {"Rendering > Batch Process > Export PointClouds", "",
       [&] {
         gDialogPaths = {Cloud()};
         PickMenu("Rendering/Batch Process/Import PointClouds");
         gSeen.clear();
         gDialogPaths.clear();  // the export's chooser is cancelled
         PickMenu("Rendering/Batch Process/Export PointClouds");
       },
       1},
  };
  for (const Road& road : roads) {
    SCOPED_TRACE(road.name);
    ResetSystem(true);
    if (!road.opened.empty()) {
      OpenFileFromShell(road.opened.c_str());
      ASSERT_GT(gVertexCount, 0);
      ASSERT_GT(ModelPixelsDrawnNow(), 200) << "the model is not in view to begin with";
    }
    gSeen.clear();
    Ui().Clear();
    road.run();
    ASSERT_EQ(static_cast<int>(gSeen.size()), road.boxes);
    for (const BoxSeen& seen : gSeen) {
      ASSERT_GT(seen.vertices, 0) << seen.what;
      EXPECT_GT(seen.modelPixels, 200) << "the view behind it is empty: " << seen.what;
    }
  }
}

}  // namespace
