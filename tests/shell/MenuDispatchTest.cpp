// The label dispatch of the menu bar, which items wait for their subsystem, and
// finding items by path.
#include <gtest/gtest.h>

#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Menu_Item.H>

#include <cstdio>
#include <string>

#include "app/MainMenu.h"
#include "app/MainWindow.h"
#include "app/Settings.h"
#include "app/model/Model.h"
#include "app/model/Normals.h"
#include "tests/support/MainWindowKept.h"
#include "tests/support/MeshFixtures.h"
#include "tests/support/UiRecorder.h"
#include "app/model/RenderFlags.h"

namespace {

// Looks a path up in the shared menu table. EXPECT_NE rather than an assertion records a miss
// under the path's name and lets the test go on, so the caller gets the null result back as it is.
Fl_Menu_Item* Item(const char* path) {
  Fl_Menu_Item* item = FindMenuItem(gMainMenuItems, path);
  EXPECT_NE(item, nullptr) << path;
  return item;
}

// What the toolkit does before calling the menu bar's callback: flip a check box, set a radio.
void Pick(Fl_Menu_Item* item) {
  // Radio is tested before toggle, so an item with both flags is treated as a radio. setonly()
  // also unmarks the other radio items of its group. An item with neither flag, a plain command,
  // keeps its flags.
  if (item->flags & FL_MENU_RADIO)
    item->setonly();
  else if (item->flags & FL_MENU_TOGGLE)
    item->value() ? item->clear() : item->set();
}

// Picks the item and runs the menu bar's callback on it, as a click would.
void Click(const char* path) {
  // The mark is changed before the callback runs, so the callback reads the item's state as it
  // stands after the click, as it would from the toolkit.
  Fl_Menu_Item* item = Item(path);
  Pick(item);
  // menu() takes the shared table in place, so any mark the callback changes lands in
  // gMainMenuItems itself; this is why the fixture restores that table afterwards.
  Fl_Menu_Bar bar(0, 0, 100, 25);
  bar.menu(gMainMenuItems);
  // The bar's current value is how the callback learns which item was picked. A null value is the
  // case NothingPickedPrintsNull drives.
  bar.value(item);
  MenuBarCallback(&bar, nullptr);
}

// Every test acts on globals shared by the whole process. SetUp snapshots those a click can
// change, and TearDown puts them back, so marks, flags and the model do not leak from one test to
// the next.
class MenuDispatch : public testing::Test {
 protected:
  void SetUp() override {
    // 371 is the table's record count including every end record, the figure MainMenuTable checks.
    // The records are copied by value, so their flags (the marks) are restored with them.
    saved_.assign(gMainMenuItems, gMainMenuItems + 371);
    gRenderFlags = RenderFlags();
    // 100 is none of the codes the size items write in WindowSizesBecomeTheStartupCode, so a size
    // action that ran shows as a change.
    gStartupWindowSize = 100;
    // GetViewToggle's values are kept as ints and turned back into bools with != 0 when TearDown
    // restores them.
    for (int i = 0; i < kViewToggleCount; ++i) toggles_[i] = GetViewToggle(i);
    changed_ = gModelChanged;
  }
  void TearDown() override {
    std::copy(saved_.begin(), saved_.end(), gMainMenuItems);
    gRenderFlags = RenderFlags();
    gStartupWindowSize = 100;
    // The model arrays are freed and the counts are zeroed, so a cube loaded by one test is never
    // seen by the next. The colour array from AllocateColorArray is deleted on its own.
    FreeModelArrays();
    DeleteModelArray(gVertexColors);
    gVertexCount = gTriangleCount = 0;
    for (int i = 0; i < kViewToggleCount; ++i) SetViewToggle(i, toggles_[i] != 0);
    gModelChanged = changed_;
  }
  std::vector<Fl_Menu_Item> saved_;
  int toggles_[kViewToggleCount] = {};
  bool changed_ = false;
  // The size items resize a main window that a window test of this process made.
  MainWindowKept window_;
};

TEST_F(MenuDispatch, CheckItemsDriveTheirViewToggles) {
  struct Case {
    const char* path;
    int toggle;
  } cases[] = {
      {"Rendering/Render/Points", kTogglePoints},
      {"Rendering/Render/Dots", kToggleDots},
      {"Rendering/Render/Wireframe", kToggleWireframe},
      {"Rendering/Render/Border Edges", kToggleEdges},
      {"Rendering/Render/Bounding Box Dimensions", kToggleBBoxDimensions},
      {"Rendering/Render/Bounding Box", kToggleBBox},
      {"Rendering/Render/Mesh", kToggleMesh},
      {"Rendering/Render/Grids", kToggleGrids},
      {"Rendering/Render/Vertex Normal", kToggleVertexNormals},
      {"Rendering/Render/Face Normal", kToggleFaceNormals},
  };
  // The recorder is cleared for each case, so the size check counts only this item's toggle. The
  // first click must record exactly one (toggle, true) pair and the second a (toggle, false) pair,
  // which leaves the item unmarked as it started.
  for (const Case& c : cases) {
    Ui().viewToggles.clear();
    Click(c.path);  // unmarked at start: the click marks it
    ASSERT_EQ(Ui().viewToggles.size(), 1u) << c.path;
    EXPECT_EQ(Ui().viewToggles[0], std::make_pair(c.toggle, true)) << c.path;
    Click(c.path);
    EXPECT_EQ(Ui().viewToggles.back(), std::make_pair(c.toggle, false)) << c.path;
  }
  // Marked at start: the first click turns them off.
  const Case markedAtStart[] = {{"Rendering/Render/Hidden Lines", kToggleHiddenLines},
                                {"Rendering/Render/3D Axis", kToggle3DAxis},
                                {"Rendering/Render/Cube", kToggleInfo}};
  // These start marked, so a single click must record the toggle switched off; TearDown restores
  // their marks.
  for (const Case& c : markedAtStart) {
    Ui().viewToggles.clear();
    Click(c.path);
    ASSERT_EQ(Ui().viewToggles.size(), 1u) << c.path;
    EXPECT_EQ(Ui().viewToggles[0], std::make_pair(c.toggle, false)) << c.path;
  }
}

// The mark is the inverse of the toggle: unmarking sends (kToggleShading, true), and marking again
// sends false.
TEST_F(MenuDispatch, MarkedFlatSmoothMeansFlatShading) {
  Click("Rendering/Render/Flat/Smooth Shade");  // marked at start: now unmarked, smooth
  EXPECT_EQ(Ui().viewToggles.back(), std::make_pair(int(kToggleShading), true));
  Click("Rendering/Render/Flat/Smooth Shade");
  EXPECT_EQ(Ui().viewToggles.back(), std::make_pair(int(kToggleShading), false));
}

// Each click marks an unmarked toggle item. The flags take the integer 1 while marked and drop
// back to 0 on the next click.
TEST_F(MenuDispatch, DisplayFlagsFollowTheirMarks) {
  Click("Tools/Simulation/Show/Hide Offset Surface");
  Click("Rendering/Render/Triangle IDs");
  Click("Rendering/Render/Silhouette Edges");
  EXPECT_EQ(gRenderFlags.showOffsetSurface, 1);
  EXPECT_EQ(gRenderFlags.showTriangleIds, 1);
  EXPECT_EQ(gRenderFlags.showSilhouette, 1);
  Click("Rendering/Render/Triangle IDs");
  EXPECT_EQ(gRenderFlags.showTriangleIds, 0);
}

// With no colour array, the click only flips the mark and gColorsShown stays 1. Once a cube and
// its colour array exist, the mark is set again by hand so that the next click unmarks it;
// gColorsShown follows the mark both ways.
TEST_F(MenuDispatch, ColorsActOnlyOnAModelWithColours) {
  gColorsShown = 1;
  Click("Rendering/Render/Colors");  // no colours: only the mark changes
  EXPECT_EQ(gColorsShown, 1);
  LoadIntoModel(MakeUnitCube());
  AllocateColorArray();
  gColorsShown = 1;
  Item("Rendering/Render/Colors")->set();
  Ui().menuChecks.clear();
  Click("Rendering/Render/Colors");
  EXPECT_EQ(gColorsShown, 0);
  EXPECT_FALSE(Item("Rendering/Render/Colors")->value());
  Click("Rendering/Render/Colors");
  EXPECT_EQ(gColorsShown, 1);
}

// The codes do not follow menu order. "Maximum" is listed first but writes 19, while "256 x 256"
// is third and writes 0. The Default path carries its label's trailing blanks.
TEST_F(MenuDispatch, WindowSizesBecomeTheStartupCode) {
  struct Case {
    const char* path;
    int code;
  } cases[] = {{"View/Set Current Window Size/256 x 256", 0},
               {"View/Set Current Window Size/300 x 300", 1},
               {"View/Set Current Window Size/1024 x 768 - Default             ", 10},
               {"View/Set Current Window Size/1920 x 1080", 18},
               {"View/Set Current Window Size/Maximum", 19}};
  for (const Case& c : cases) {
    Click(c.path);
    EXPECT_EQ(gStartupWindowSize, c.code) << c.path;
  }
}

// probe is a zero-filled item. The label lookup refuses a label that lacks trailing blanks,
// differs in case or has an extra blank. gStartupWindowSize staying 100 shows no refused label ran
// a size action.
TEST_F(MenuDispatch, LabelsMustMatchExactly) {
  Fl_Menu_Item probe{};
  gStartupWindowSize = 100;
  EXPECT_FALSE(DispatchMenuLabel("1024 x 768 - Default", probe));  // without the trailing blanks
  EXPECT_FALSE(DispatchMenuLabel("points", probe));                 // case kept
  EXPECT_FALSE(DispatchMenuLabel("Points ", probe));
  EXPECT_EQ(gStartupWindowSize, 100);
  EXPECT_TRUE(DispatchMenuLabel("Points", probe));
}

// With nothing picked, the callback writes "NULL\n" to stdout. The flush pushes any buffered
// output into the capture before it is read.
TEST_F(MenuDispatch, NothingPickedPrintsNull) {
  Fl_Menu_Bar bar(0, 0, 100, 25);
  bar.menu(gMainMenuItems);
  bar.value(static_cast<const Fl_Menu_Item*>(nullptr));
  testing::internal::CaptureStdout();
  MenuBarCallback(&bar, nullptr);
  std::fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "NULL\n");
}

// The first click has no model and must simply return. After the cube loads, one face normal and
// one vertex normal are zeroed, and the recompute must restore the face normal exactly and leave
// the vertex normal of unit length.
TEST_F(MenuDispatch, RecomputeFaceNormalsRepairsThem) {
  Click("Rendering/Normals/Recompute Face Normals");  // no model: nothing happens
  LoadIntoModel(MakeUnitCube());
  Float3 expected = gFaceNormals[0];
  gFaceNormals[0] = Float3{0, 0, 0};
  gVertexNormals[0] = Float3{0, 0, 0};
  Click("Rendering/Normals/Recompute Face Normals");
  EXPECT_FLOAT_EQ(gFaceNormals[0].x, expected.x);
  EXPECT_FLOAT_EQ(gFaceNormals[0].y, expected.y);
  EXPECT_FLOAT_EQ(gFaceNormals[0].z, expected.z);
  // This is the squared length. Comparing it to 1 checks unit length without a square root.
  float length = gVertexNormals[0].x * gVertexNormals[0].x + gVertexNormals[0].y * gVertexNormals[0].y +
                 gVertexNormals[0].z * gVertexNormals[0].z;
  EXPECT_NEAR(length, 1.0f, 1e-5f);
}

// The label "Perspective/Parallel View" holds a slash, and "Triangulate\t\t\t" holds tabs, yet
// both are found as one path part. A path must start at a top-level menu, so "Render/Colors" finds
// nothing.
TEST_F(MenuDispatch, PathsFindItemsWhoseLabelsHoldSlashesAndTabs) {
  EXPECT_EQ(FindMenuItem(gMainMenuItems, "View/Perspective/Parallel View")->shortcut_, 'o');
  EXPECT_STREQ(FindMenuItem(gMainMenuItems, "Rendering/Batch Process/Triangulate\t\t\t/  3D   ")->text, "  3D   ");
  EXPECT_STREQ(FindMenuItem(gMainMenuItems, "Rendering/Triangulate\t\t\t/2D")->text, "2D");
  EXPECT_EQ(FindMenuItem(gMainMenuItems, "Rendering/Render/Nothing"), nullptr);
  EXPECT_EQ(FindMenuItem(gMainMenuItems, "Render/Colors"), nullptr);
  // The same label in another menu is a different item.
  EXPECT_NE(FindMenuItem(gMainMenuItems, "Rendering/Shaders/Dots"), FindMenuItem(gMainMenuItems, "Rendering/Render/Dots"));
}

// Every item runs something: its own callback or a label action of the menu bar; none is
// greyed out.
TEST_F(MenuDispatch, EveryItemRunsSomething) {
  // depth counts the submenus that are open. A null-text record closes one, and the loop stops at
  // the null-text record met at depth 0, the table's end. Submenu headers are checked for being
  // active and are then skipped. Any other item without its own callback must have a label action,
  // and more than 50 items rely on one.
  int depth = 0, dispatched = 0;
  for (const Fl_Menu_Item* item = gMainMenuItems; depth > 0 || item->text; ++item) {
    if (!item->text) {
      --depth;
      continue;
    }
    EXPECT_TRUE(item->active()) << item->text;
    if (item->flags & FL_SUBMENU) {
      ++depth;
      continue;
    }
    if (item->callback_) continue;
    EXPECT_TRUE(HasLabelAction(item->text)) << item->text;
    ++dispatched;
  }
  EXPECT_GT(dispatched, 50);
  EXPECT_FALSE(HasLabelAction("3D Scanning"));
}

}  // namespace
