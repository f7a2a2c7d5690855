// The program's file chooser on a real display: it fits the screen, its filter list reads
// like labels, and a filter matches its files whatever the case of their names.
#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_File_Browser.H>
#include <FL/Fl_Window.H>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "app/FileDialogs.h"
#include "formats/ImportCommands.h"
#include "platform/FileDialog.h"
#include "tests/support/TestPaths.h"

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

TEST(FileChooser, FitsTheScreenWithReadableFiltersMatchingAnyCase) {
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

}  // namespace
