// The program's file chooser on a real display: it fits the screen, its filter list reads
// like labels whole, and a filter matches its files whatever the case of their names; it
// opens where the last file was opened or saved, on the filter chosen last, proposing no
// name to open and the model's name to save.
#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_File_Browser.H>
#include <FL/Fl_File_Chooser.H>
#include <FL/Fl_File_Input.H>
#include <FL/Fl_Return_Button.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "app/FileDialogs.h"
#include "app/OpenCommands.h"
#include "app/RecentFiles.h"
#include "app/lifecycle/Lifecycle.h"
#include "app/model/Model.h"
#include "app/seam/ViewHooks.h"
#include "formats/ModelFiles.h"
#include "formats/ImportCommands.h"
#include "platform/FileDialog.h"
#include "tests/support/MainWindowKept.h"
#include "tests/support/TestPaths.h"
#include "tests/support/UiRecorder.h"

namespace {

template <class T>
T* FindChild(Fl_Group* group, const char* label = nullptr) {
  for (int i = 0; i < group->children(); ++i) {
    Fl_Widget* w = group->child(i);
    if (T* typed = dynamic_cast<T*>(w); typed && (!label || (w->label() && std::string(w->label()) == label)))
      return typed;
    if (Fl_Group* inner = w->as_group())
      if (T* found = FindChild<T>(inner, label)) return found;
  }
  return nullptr;
}

// The choosers open where the last file was, on the row chosen last: each test starts from
// what the one before found. Opening a model also lists it in the recent files.
class FileChooser : public testing::Test {
 protected:
  MainWindowKept kept_;
};

struct Seen {
  bool found = false;
  int width = 0, height = 0;
  std::set<std::string> labels;
  std::set<std::string> files;
};
Seen gSeen;
const char* const kTitle = "Open Mesh, PointCloud or Image File";

// Looks at the chooser once it is up, then cancels it.
void InspectChooser(void*) {
  Fl_Window* chooser = nullptr;
  for (Fl_Window* w = Fl::first_window(); w; w = Fl::next_window(w))
    if (w->label() && std::string(w->label()) == kTitle) chooser = w;
  // The chooser lets events through while it fills its list: look once it has settled.
  static int sightings = 0;
  if (!chooser || ++sightings < 3) {
    Fl::repeat_timeout(0.05, InspectChooser);
    return;
  }
  gSeen.found = true;
  gSeen.width = chooser->w();
  gSeen.height = chooser->h();
  if (Fl_Choice* choice = FindChild<Fl_Choice>(chooser))
    for (int i = 0; i < choice->size() - 1; ++i)
      if (const char* text = choice->text(i)) gSeen.labels.insert(text);
  if (auto* browser = FindChild<Fl_File_Browser>(chooser))
    for (int i = 1; i <= browser->size(); ++i)
      if (const char* text = browser->text(i)) gSeen.files.insert(text);
  if (Fl_Button* cancel = FindChild<Fl_Button>(chooser, "Cancel")) cancel->do_callback();
  chooser->hide();
}

TEST_F(FileChooser, FitsTheScreenWithReadableFiltersMatchingAnyCase) {
  const std::string folder = TestTempFile("chooser");
  std::filesystem::create_directories(folder);
  for (const char* name : {"upper.PLY", "mixed.Ply", "part.stl", "notes.txt"}) std::ofstream(folder + "/" + name) << "x";
  Fl::add_timeout(0.05, InspectChooser);
  // As File > Import asks: the "All Supported Formats" row first.
  const int count = ShowMultiFileChooser(kTitle, kImportFltkFilter, (folder + "/Name").c_str());
  (void)count;
  ASSERT_TRUE(gSeen.found);
  int sx, sy, sw, sh;
  Fl::screen_work_area(sx, sy, sw, sh);
  EXPECT_LE(gSeen.width, sw);
  EXPECT_LE(gSeen.height, sh);
  ASSERT_FALSE(gSeen.labels.empty());
  for (const std::string& label : gSeen.labels) {
    EXPECT_EQ(label.find('['), std::string::npos) << label;
    EXPECT_LE(label.size(), 80u) << label;
  }
  EXPECT_EQ(gSeen.labels.count("All Supported Formats"), 1u);
  EXPECT_EQ(gSeen.labels.count("Stanford Polygon Format (*.ply)"), 1u);
  EXPECT_EQ(gSeen.labels.count("Image: SR Format (*.sr)"), 1u);  // the last row
  EXPECT_EQ(gSeen.labels.count("All Files (*)"), 1u);
  EXPECT_EQ(gSeen.files.count("upper.PLY"), 1u);
  EXPECT_EQ(gSeen.files.count("mixed.Ply"), 1u);
  EXPECT_EQ(gSeen.files.count("part.stl"), 1u);
  EXPECT_EQ(gSeen.files.count("notes.txt"), 0u);
}

// ---- a chooser driven as the user would -------------------------------------------------

struct ChooserSight {
  bool found = false;
  std::string title;
  std::set<std::string> files;  // as listed
  std::string filter;           // the row shown in the filter list
  std::string name;             // the file name field after its folder
  std::string nameField;        // the whole field
  bool filtersFitWhole = false;
};

// Run on the chooser while it is up; then it is hidden (cancelled unless the action chose).
std::function<void(Fl_Window*, Fl_File_Chooser*)> gAction;
ChooserSight gSight;
std::string gAwaited;

void ActOnChooser(void*) {
  Fl_Window* window = nullptr;
  for (Fl_Window* w = Fl::first_window(); w; w = Fl::next_window(w))
    if (w->label() && gAwaited == w->label()) window = w;
  static int sightings = 0;
  if (!window || ++sightings < 3) {
    Fl::repeat_timeout(0.05, ActOnChooser);
    return;
  }
  sightings = 0;
  ChooserSight& seen = gSight;
  seen.found = true;
  seen.title = window->label();
  if (auto* browser = FindChild<Fl_File_Browser>(window))
    for (int i = 1; i <= browser->size(); ++i)
      if (const char* text = browser->text(i)) seen.files.insert(text);
  if (Fl_Choice* choice = FindChild<Fl_Choice>(window)) {
    if (choice->text()) seen.filter = choice->text();
    fl_font(choice->textfont(), choice->textsize());
    seen.filtersFitWhole = true;
    // Room for the box and the arrow besides the text.
    for (int i = 0; i < choice->size() - 1; ++i)
      if (const char* text = choice->text(i))
        seen.filtersFitWhole = seen.filtersFitWhole && fl_width(text) + 30 <= choice->w();
  }
  if (auto* input = FindChild<Fl_File_Input>(window)) {
    seen.nameField = input->value();
    seen.name = seen.nameField.substr(seen.nameField.rfind('/') + 1);
  }
  // The chooser object is the window's callback data.
  auto* chooser = static_cast<Fl_File_Chooser*>(window->user_data());
  if (gAction) gAction(window, chooser);
  if (!window->shown()) return;
  if (auto* cancel = FindChild<Fl_Button>(window, "Cancel")) cancel->do_callback();
  window->hide();
}

ChooserSight WithChooser(const char* title, const std::function<void()>& open,
                         const std::function<void(Fl_Window*, Fl_File_Chooser*)>& action = nullptr) {
  gSight = ChooserSight();
  gAwaited = title;
  gAction = action;
  Fl::add_timeout(0.05, ActOnChooser);
  open();
  return gSight;
}

// Picks the filter row with this label and the file at path, then presses OK.
void Choose(Fl_Window* window, Fl_File_Chooser* chooser, const std::string& row, const std::string& path) {
  if (Fl_Choice* choice = FindChild<Fl_Choice>(window)) {
    for (int i = 0; i < choice->size() - 1; ++i)
      if (choice->text(i) && row == choice->text(i)) {
        choice->value(i);
        choice->do_callback();
      }
  }
  chooser->value(path.c_str());
  if (auto* ok = FindChild<Fl_Return_Button>(window, "OK")) ok->do_callback();
}

void WriteFiles(const std::string& folder, std::initializer_list<const char*> names) {
  std::filesystem::create_directories(folder);
  for (const char* name : names) std::ofstream(folder + name) << "x";
}

const char* const kOffTriangle = "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n";

TEST_F(FileChooser, OpensWhereTheLastFileWasOnTheLastFilterProposingNoName) {
  WriteFiles(TestDataFolder(), {"start.ply"});
  const std::string picked = TestTempFile("picked/");
  WriteFiles(picked, {"other.stl", "mesh.ply"});
  const char* const ply = "Stanford Polygon Format (*.ply)";
  int count = 0;
  // At first: the data folder, the first row, an empty name.
  ChooserSight first = WithChooser(kTitle, [&] { count = ShowMultiFileChooser(kTitle, kImportFltkFilter, nullptr); },
                                   [&](Fl_Window* w, Fl_File_Chooser* c) { Choose(w, c, ply, picked + "mesh.ply"); });
  ASSERT_TRUE(first.found);
  EXPECT_EQ(first.files.count("start.ply"), 1u);
  EXPECT_EQ(first.filter, "All Supported Formats");
  EXPECT_EQ(first.name, "");
  EXPECT_NE(first.nameField.find(TestDataFolder()), std::string::npos) << first.nameField;
  ASSERT_EQ(count, 1);
  EXPECT_EQ(ChosenFiles()[0], picked + "mesh.ply");
  // Next time: where that file was, on the row chosen, again without a name.
  ChooserSight second = WithChooser(kTitle, [&] { count = ShowMultiFileChooser(kTitle, kImportFltkFilter, nullptr); });
  ASSERT_TRUE(second.found);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(second.filter, ply);
  EXPECT_EQ(second.files.count("mesh.ply"), 1u);
  EXPECT_EQ(second.files.count("other.stl"), 0u);  // not on this row
  EXPECT_EQ(second.files.count("start.ply"), 0u);
  EXPECT_EQ(second.name, "");
}

TEST_F(FileChooser, SaveProposesTheModelsNameWithEveryFilterShownWhole) {
  const std::string folder = TestTempFile("models/");
  std::filesystem::create_directories(folder);
  std::ofstream(folder + "glass.off") << kOffTriangle;
  OpenFileFromShell((folder + "glass.off").c_str());  // as Recent Files opens it
  ASSERT_EQ(gCurrentFilePath, folder + "glass.off");
  const char* const obj = "Wavefront (*.obj)";
  ChooserSight save = WithChooser(
      "Save File As", [] { ExportModel(nullptr, nullptr); },
      [&](Fl_Window* w, Fl_File_Chooser* c) { Choose(w, c, obj, folder + "s"); });
  ASSERT_TRUE(save.found);
  EXPECT_EQ(save.nameField, folder + "glass");
  EXPECT_EQ(save.files.count("glass.off"), 0u);  // the first row lists PLY files only
  EXPECT_EQ(save.filter, "Stanford Polygon Format (*.ply)");
  EXPECT_TRUE(save.filtersFitWhole);
  int sx, sy, sw, sh;
  Fl::screen_work_area(sx, sy, sw, sh);
  EXPECT_TRUE(Ui().HasMessage("Done", "File has been exported at " + folder + "s.obj"));
  // The next export opens there again on the filter chosen.
  ChooserSight again = WithChooser("Save File As", [] { ExportModel(nullptr, nullptr); });
  ASSERT_TRUE(again.found);
  EXPECT_EQ(again.filter, obj);
  EXPECT_EQ(again.files.count("s.obj"), 1u);
}

// Types text into the name field as keystrokes do, each one running the field's callback; given the
// window, the keys go through the toolkit's dispatch to it, as a user's do.
void TypeInto(Fl_File_Input* input, const std::string& text, Fl_Window* window = nullptr) {
  Fl::focus(input);
  for (char c : text) {
    char typed[2] = {c, '\0'};
    Fl::e_text = typed;
    Fl::e_length = 1;
    Fl::e_keysym = static_cast<unsigned char>(c);
    Fl::e_state = 0;
    if (window)
      Fl::handle(FL_KEYBOARD, window);
    else
      input->handle(FL_KEYBOARD);
  }
}

// What users type over the proposed folder: a name in it, a path below it, a path
// elsewhere; each is the file chosen, whatever the process's working folder.
TEST_F(FileChooser, ANameTypedOverTheProposedFolderIsTheFileChosen) {
  const std::string folder = TestTempFile("typed/");
  WriteFiles(folder, {"glass.off", "ground.off"});
  WriteFiles(folder + "sub/", {"cup.ply"});
  const std::string elsewhere = TestTempFile("elsewhere/");
  WriteFiles(elsewhere, {"lion.off"});
  struct Row {
    FileDialogKind kind;
    std::string typed, expected;
  };
  const Row rows[] = {
      {FileDialogKind::Open, "glass.off", folder + "glass.off"},
      {FileDialogKind::Open, "sub/cup.ply", folder + "sub/cup.ply"},
      {FileDialogKind::Open, elsewhere + "lion.off", elsewhere + "lion.off"},
      {FileDialogKind::Save, "fresh.ply", folder + "fresh.ply"},
      {FileDialogKind::Save, elsewhere + "new.off", elsewhere + "new.off"},
  };
  for (const Row& row : rows) {
    std::string field;
    FileDialogRequest request;
    request.kind = row.kind;
    request.title = "Typed";
    request.fltkFilter = "All Files\t*\n";
    request.directory = folder;
    FileDialogResult result;
    WithChooser("Typed", [&] { result = RunFileDialog(request); },
                [&](Fl_Window* window, Fl_File_Chooser*) {
                  auto* input = FindChild<Fl_File_Input>(window);
                  ASSERT_NE(input, nullptr);
                  input->position(0, input->size());  // the chooser selects what it proposes
                  TypeInto(input, row.typed);
                  field = input->value();
                  if (auto* ok = FindChild<Fl_Return_Button>(window, "OK")) ok->do_callback();
                });
    ASSERT_EQ(result.paths.size(), 1u) << row.typed << " -> field " << field;
    EXPECT_EQ(result.paths[0], row.expected) << row.typed << " -> field " << field;
  }
}

}  // namespace

// What users type or paste over the proposed folder with the cursor left in it (a click in
// the field drops the chooser's selection): a whole path starts afresh, the proposed folder
// is not kept in front of it or behind it.
TEST_F(FileChooser, AWholePathTypedOrPastedWhereTheCursorRestsIsTheFileChosen) {
  const std::string folder = TestTempFile("proposed/");
  WriteFiles(folder + "walk/", {"rec1.avi"});
  const std::string elsewhere = TestTempFile("ceo/");
  WriteFiles(elsewhere + "take/", {"rec2.avi"});
  enum Cursor { AtEnd, AfterFirstFolder };
  struct Row {
    Cursor cursor;
    bool paste;
    std::string proposed, typed, expected;  // proposed: the model's name, or none
  };
  const Row rows[] = {
      {AtEnd, false, "", elsewhere + "take/rec3.avi", elsewhere + "take/rec3.avi"},
      {AfterFirstFolder, false, "", elsewhere + "take/rec3.avi", elsewhere + "take/rec3.avi"},
      {AtEnd, false, "", elsewhere + "new/rec4.avi", elsewhere + "new/rec4.avi"},
      {AtEnd, false, "glass", elsewhere + "smoothed.ply", elsewhere + "smoothed.ply"},
      {AtEnd, false, "glass", "_2.ply", folder + "walk/glass_2.ply"},  // a name still grows as typed
      {AtEnd, true, "", elsewhere + "take/rec5.avi", elsewhere + "take/rec5.avi"},
      {AfterFirstFolder, true, "", elsewhere + "rec6.avi", elsewhere + "rec6.avi"},
  };
  for (const Row& row : rows) {
    std::string field;
    FileDialogRequest request;
    request.kind = FileDialogKind::Save;
    request.title = "Typed";
    request.fltkFilter = "All Supported Formats\t*.{avi}\n";
    request.directory = folder + "walk/";
    request.presetFile = row.proposed;
    FileDialogResult result;
    WithChooser("Typed", [&] { result = RunFileDialog(request); },
                [&](Fl_Window* window, Fl_File_Chooser*) {
                  auto* input = FindChild<Fl_File_Input>(window);
                  ASSERT_NE(input, nullptr);
                  const std::string proposed = input->value();
                  const int at = row.cursor == AtEnd ? input->size() : static_cast<int>(proposed.find('/', 1)) + 1;
                  input->position(at, at);
                  Fl::focus(input);
                  if (row.paste) {
                    Fl::e_text = const_cast<char*>(row.typed.c_str());
                    Fl::e_length = static_cast<int>(row.typed.size());
                    Fl::e_number = FL_PASTE;  // as the toolkit hands a paste to its receiver
                    input->handle(FL_PASTE);
                  } else {
                    // Keystroke by keystroke, each through the toolkit's dispatch.
                    for (char c : row.typed) {
                      char typed[2] = {c, '\0'};
                      Fl::e_text = typed;
                      Fl::e_length = 1;
                      Fl::e_keysym = static_cast<unsigned char>(c);
                      Fl::e_state = 0;
                      Fl::handle(FL_KEYBOARD, window);
                      Fl::check();
                    }
                  }
                  field = input->value();
                  if (auto* ok = FindChild<Fl_Return_Button>(window, "OK")) ok->do_callback();
                });
    const std::string how = std::string(row.paste ? "pasted " : "typed ") + row.typed + " -> field " + field;
    ASSERT_EQ(result.paths.size(), 1u) << how;
    EXPECT_EQ(result.paths[0], row.expected) << how;
  }
}

namespace {

void PressEnter(Fl_Window* window, Fl_File_Input* input) {
  Fl::focus(input);
  char enter[2] = {'\r', '\0'};
  Fl::e_text = enter;
  Fl::e_length = 1;
  Fl::e_keysym = FL_Enter;
  Fl::e_state = 0;
  Fl::handle(FL_KEYBOARD, window);
  Fl::e_text = const_cast<char*>("");
  Fl::e_length = 0;
}

std::vector<std::string> HighlightedRows(Fl_Window* window) {
  std::vector<std::string> rows;
  if (auto* browser = FindChild<Fl_File_Browser>(window))
    for (int i = 1; i <= browser->size(); ++i)
      if (browser->selected(i) && browser->text(i)) rows.push_back(browser->text(i));
  return rows;
}

}  // namespace

// The whole name of a file whose type the filter does not list, typed beside a listed file of
// the same stem: the chooser's completion highlights the listed one on the way, but the file
// typed is the one chosen, by every kind of chooser, and nothing else stays highlighted.
TEST_F(FileChooser, TheWholeNameTypedIsTheFileChosenNotAListedOneOfItsStem) {
  const std::string folder = TestTempFile("stems/");
  WriteFiles(folder, {"ring.xyz", "ring.csv", "scan.ply", "scan.pcd"});
  struct Row {
    FileDialogKind kind;
    std::string typed;
  };
  const Row rows[] = {
      {FileDialogKind::OpenMultiple, "ring.csv"}, {FileDialogKind::OpenMultiple, "scan.pcd"},
      {FileDialogKind::Open, "ring.csv"},         {FileDialogKind::Open, "scan.pcd"},
      {FileDialogKind::Save, "ring.csv"},         {FileDialogKind::Save, "scan.pcd"},
      {FileDialogKind::OpenMultiple, "ring.xyz"},  // a listed name typed whole is that file
  };
  for (const Row& row : rows) {
    FileDialogRequest request;
    request.kind = row.kind;
    request.title = "Typed";
    request.fltkFilter = kImportFltkFilter;  // "All Supported Formats" first: xyz and ply, not csv or pcd
    request.directory = folder;
    FileDialogResult result;
    std::vector<std::string> listed, highlighted;
    WithChooser("Typed", [&] { result = RunFileDialog(request); },
                [&](Fl_Window* window, Fl_File_Chooser*) {
                  auto* input = FindChild<Fl_File_Input>(window);
                  ASSERT_NE(input, nullptr);
                  input->position(input->size(), input->size());
                  TypeInto(input, row.typed, window);
                  highlighted = HighlightedRows(window);
                  PressEnter(window, input);
                });
    const std::string how = "kind " + std::to_string(static_cast<int>(row.kind)) + ", typed " + row.typed;
    // Listed: the files of the filter's types only.
    EXPECT_EQ(gSight.files.count("ring.xyz") + gSight.files.count("scan.ply"), 2u) << how;
    EXPECT_EQ(gSight.files.count("ring.csv") + gSight.files.count("scan.pcd"), 0u) << how;
    for (const std::string& h : highlighted) EXPECT_EQ(h, row.typed) << how;
    ASSERT_EQ(result.paths.size(), 1u) << how;
    EXPECT_EQ(result.paths[0], folder + row.typed) << how;
  }
}

// File > Import as the user walks it: the typed name of a file no reader takes is refused as
// such, and the file of the same stem beside it is not opened.
TEST_F(FileChooser, ImportOfATypedNameOpensThatFileOrRefusesIt) {
  const std::string folder = TestTempFile("import-typed/");
  WriteFiles(folder, {"ring.csv"});
  std::ofstream(folder + "ring.xyz") << "0 0 0\n1 0 0\n0 1 0\n";
  ResetSystem(true);
  RememberFileFolder(folder);
  gLastChooserFilter = kImportFltkFilter;
  gLastChooserFilterIndex = 0;  // "All Supported Formats"
  WithChooser(kTitle, [] { ImportFiles(nullptr, nullptr); },
              [&](Fl_Window* window, Fl_File_Chooser*) {
                auto* input = FindChild<Fl_File_Input>(window);
                ASSERT_NE(input, nullptr);
                input->position(input->size(), input->size());
                TypeInto(input, "ring.csv", window);
                PressEnter(window, input);
              });
  ASSERT_TRUE(gSight.found);
  EXPECT_EQ(gSight.files.count("ring.xyz"), 1u);
  EXPECT_TRUE(Ui().HasMessage("Error", "This file type cannot be opened:\n" + folder + "ring.csv"));
  EXPECT_NE(gCurrentFilePath, folder + "ring.xyz");
  EXPECT_EQ(gVertexCount, 0);
  ResetSystem(true);
  gModelChanged = false;
}

// Rows picked by hand (a click, then a Ctrl+click) are the files chosen, also when Enter is then
// pressed in the name field, which shows the last one clicked.
TEST_F(FileChooser, RowsPickedByHandStayChosenWhenEnterIsPressedInTheField) {
  const std::string folder = TestTempFile("picked-rows/");
  WriteFiles(folder, {"ring.xyz", "scan.ply"});
  FileDialogRequest request;
  request.kind = FileDialogKind::OpenMultiple;
  request.title = "Picked";
  request.fltkFilter = kImportFltkFilter;
  request.directory = folder;
  FileDialogResult result;
  WithChooser("Picked", [&] { result = RunFileDialog(request); },
              [&](Fl_Window* window, Fl_File_Chooser*) {
                auto* browser = FindChild<Fl_File_Browser>(window);
                auto* input = FindChild<Fl_File_Input>(window);
                ASSERT_NE(browser, nullptr);
                ASSERT_NE(input, nullptr);
                for (int i = 1; i <= browser->size(); ++i) {
                  const std::string row = browser->text(i);
                  if (row != "ring.xyz" && row != "scan.ply") continue;
                  browser->select(i);  // as the click selects it, before the list tells the chooser
                  browser->value(i);
                  browser->do_callback();
                }
                ASSERT_EQ(HighlightedRows(window), (std::vector<std::string>{"ring.xyz", "scan.ply"}));
                PressEnter(window, input);
              });
  EXPECT_EQ(result.paths, (std::vector<std::string>{folder + "ring.xyz", folder + "scan.ply"}));
}
