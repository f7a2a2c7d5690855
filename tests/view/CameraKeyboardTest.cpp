// Camera maths, mouse navigation, presets, the key table and the popup menu without a display.
#include <gtest/gtest.h>

#include <FL/Enumerations.H>

#include <algorithm>
#include <string>

#include "app/lifecycle/Lifecycle.h"
#include "app/Settings.h"
#include "app/model/Model.h"
#include "app/seam/UserInterface.h"
#include "tests/support/MeshFixtures.h"
#include "tests/view/ViewTestSupport.h"
#include "view/ViewCallbacks.h"
#include "view/ViewCamera.h"
#include "view/ViewFrame.h"
#include "view/ViewKeyboard.h"

namespace {

class CameraTest : public testing::Test {
 protected:
  void SetUp() override { ResetViewForTest(); }
  // Every test starts and ends with ResetViewForTest, so camera state left in the shared globals
  // by one test does not reach the next one.
  void TearDown() override { ResetViewForTest(); }
  // A box whose three sizes sum to extent.
  void LoadModelOfExtent(float extent) {
    // Each axis of the cube is scaled by extent / 3, so extent 90 gives three sides of 30. The
    // assert below checks the sum against ModelExtent instead of assuming the cube's side length.
    MeshData cube = MakeUnitCube();
    for (Float3& v : cube.vertices) {
      v.x *= extent / 3.0f;
      v.y *= extent / 3.0f;
      v.z *= extent / 3.0f;
    }
    LoadIntoModel(cube);
    // An ASSERT inside a void helper only leaves the helper, so a test that calls it keeps running
    // after a failure here.
    ASSERT_NEAR(ModelExtent(), extent, extent * 1e-5f);
  }
};

TEST_F(CameraTest, ProjectionWithoutAModelPutsTheEyeAt250) {
  // With no model (distance and extent both 0), these expectations fix the fallback camera: eye at
  // 250, near plane 0, far plane 1e7, 45 degrees vertical, and aspect taken from the window.
  const ProjectionSetup p = ComputeProjection(0.0 + 0.0, 0.0, 640, 480, false);
  EXPECT_EQ(p.eyeDistance, 250.0);
  EXPECT_EQ(p.zNear, 0.0);
  EXPECT_EQ(p.zFar, 10000000.0);
  EXPECT_DOUBLE_EQ(p.aspect, 640.0 / 480.0);
  EXPECT_EQ(p.fovY, 45.0);
}

TEST_F(CameraTest, EyeDistanceIsClampedTo0Point1) {
  struct Case {
    double distance;
    bool parallel;
    double eye;
  } cases[] = {{-5.0, false, 0.1}, {0.1, false, 0.1}, {0.05, true, 0.1}, {-5.0, true, 0.1}, {42.0, true, 42.0}};
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(ComputeProjection(c.distance, 10.0, 100, 100, c.parallel).eyeDistance, c.eye)
        << c.distance << (c.parallel ? " parallel" : " perspective");
}

TEST_F(CameraTest, ParallelFarPlaneAndBoxFollowTheExtent) {
  struct Case {
    double extent, far;
  } cases[] = {{999, 10000}, {1000, 1000000}, {5000, 1000000}, {200000, 1000000}, {200001, 10000000}};
  for (const Case& c : cases) EXPECT_EQ(ComputeProjection(100, c.extent, 100, 100, true).zFar, c.far) << c.extent;
  const ProjectionSetup p = ComputeProjection(200.0, 60.0, 800, 600, true);
  // The parallel box is half the window times 0.001 times the eye distance: 0.5 * 800 * 0.001 *
  // 200 = 80 across and 60 up. The near plane is minus a twentieth of the extent: -60 / 20 = -3.
  EXPECT_DOUBLE_EQ(p.right, 0.5 * 800 * 0.001 * 200.0);
  EXPECT_DOUBLE_EQ(p.left, -p.right);
  EXPECT_DOUBLE_EQ(p.top, 0.5 * 600 * 0.001 * 200.0);
  EXPECT_DOUBLE_EQ(p.zNear, -3.0);
  // Perspective near plane: extent / 20.
  EXPECT_DOUBLE_EQ(ComputeProjection(200.0, 60.0, 800, 600, false).zNear, 3.0);
}

TEST_F(CameraTest, WheelZoomStopsWithTheEyeAt0Point1) {
  LoadModelOfExtent(90.0f);
  // Button 3 is a wheel step towards the model. With extent 90, one step moves zoomOffset by -3, a
  // thirtieth of the extent, and button 4 undoes it. After 100 steps, extent + zoomOffset rests at
  // 0.1, since 0.1 is smaller than 90 / 20.
  HandleMouseButton(3, 0, 10, 10, 0);
  EXPECT_FLOAT_EQ(gViewCamera.zoomOffset, -3.0f);
  HandleMouseButton(4, 0, 10, 10, 0);
  EXPECT_FLOAT_EQ(gViewCamera.zoomOffset, 0.0f);
  for (int i = 0; i < 100; ++i) HandleMouseButton(3, 0, 10, 10, 0);
  EXPECT_NEAR(ModelExtent() + gViewCamera.zoomOffset, 0.1f, 1e-4);
  // The up arrow obeys the same stop.
  for (int i = 0; i < 100; ++i) HandleSpecialKey(FL_Up, 0);
  EXPECT_NEAR(ModelExtent() + gViewCamera.zoomOffset, 0.1f, 1e-4);
}

// A model smaller than the eye's stop at 0.1 was drawn as a dot (0.0008 across, a few pixels) however
// far the user zoomed in: a model of any size is framed as a large one is, and the wheel stops at a
// twentieth of its extent where that is nearer than 0.1.
TEST_F(CameraTest, ASmallModelIsFramedAsALargeOneIs) {
  for (float extent : {0.0024f, 0.6f, 2.4f}) {
    SCOPED_TRACE(extent);
    // ResetView puts the eye one extent away, whatever the scale, in both projections.
    LoadModelOfExtent(extent);
    ResetView();
    for (bool parallel : {false, true})
      EXPECT_NEAR(ComputeProjection(ModelExtent() + gViewCamera.zoomOffset, ModelExtent(), 100, 100, parallel)
                          .eyeDistance / extent,
                  1.0, 1e-5);
    for (int i = 0; i < 100; ++i) HandleMouseButton(3, 0, 10, 10, 0);
    // The stop is a twentieth of the extent when that is below 0.1: 0.0024 gives 0.00012 and 0.6
    // gives 0.03. For 2.4 a twentieth is 0.12, so the 0.1 stop wins.
    const double stop = std::min(0.1, extent / 20.0);
    EXPECT_NEAR(ComputeProjection(ModelExtent() + gViewCamera.zoomOffset, ModelExtent(), 100, 100, false).eyeDistance,
                stop, stop * 1e-3);
  }
}

TEST_F(CameraTest, DragsRotateZoomAndPanByTheSettingsSpeeds) {
  LoadModelOfExtent(30.0f);
  // Left drag turns: x moves rotY, y moves rotX.
  HandleMouseButton(0, 0, 100, 100, 0);
  HandleMouseMotion(110, 95);
  EXPECT_FLOAT_EQ(gViewCamera.rotY, 15.0f + 10 * gSpinSpeed);
  EXPECT_FLOAT_EQ(gViewCamera.rotX, -5 * gSpinSpeed);
  HandleMouseButton(0, 1, 110, 95, 0);
  // After the release, motion turns nothing: rotY keeps the value from the drag.
  HandleMouseMotion(200, 200);
  EXPECT_FLOAT_EQ(gViewCamera.rotY, 15.0f + 10 * gSpinSpeed);
  // Middle drag zooms by extent x speed per pixel.
  HandleMouseButton(1, 0, 50, 50, 0);
  // Dragging down 20 pixels with the middle button adds extent * gZoomSpeed * 20, that is 30 *
  // gZoomSpeed * 20.
  HandleMouseMotion(50, 70);
  EXPECT_NEAR(gViewCamera.zoomOffset, 30.0f * gZoomSpeed * 20, 1e-4);
  HandleMouseButton(1, 1, 50, 70, 0);
  // Ctrl + middle drag pans (screen y grows downwards).
  HandleMouseButton(1, 0, 50, 50, FL_CTRL);
  // The move is +10 in x and -10 in screen y. Because screen y grows downwards, both pans come out
  // positive: 10 * extent * gPanSpeed.
  HandleMouseMotion(60, 40);
  EXPECT_NEAR(gViewCamera.panX, 10 * 30.0f * gPanSpeed, 1e-5);
  EXPECT_NEAR(gViewCamera.panY, 10 * 30.0f * gPanSpeed, 1e-5);
  HandleMouseButton(1, 1, 60, 40, 0);
}

TEST_F(CameraTest, AltOrShiftAltLeftDragSpansTheSelectionRectangle) {
  gViewHeight = 240;
  for (int modifiers : {FL_ALT, FL_ALT | FL_SHIFT, FL_ALT | FL_CAPS_LOCK}) {
    // Caps Lock beside Alt still starts a rectangle. Start and end y are flipped to a bottom-up
    // row as gViewHeight - y - 1, so y 30 becomes 209 and y 100 becomes 139.
    HandleMouseButton(0, 0, 20, 30, modifiers);
    EXPECT_EQ(gSelectionRectangle.dragging, 1);
    EXPECT_EQ(gSelectionRectangle.startX, 20);
    EXPECT_EQ(gSelectionRectangle.startY, 240 - 30 - 1);
    HandleMouseMotion(80, 100);
    EXPECT_EQ(gSelectionRectangle.endX, 80);
    EXPECT_EQ(gSelectionRectangle.endY, 240 - 100 - 1);
    EXPECT_EQ(gViewCamera.rotY, 15.0f);  // no turn while selecting
    HandleMouseButton(0, 1, 80, 100, modifiers);
    EXPECT_EQ(gSelectionRectangle.dragging, 0);
  }
  // Ctrl + Alt is neither.
  EXPECT_FALSE(IsSelectionModifier(FL_CTRL | FL_ALT));
  EXPECT_FALSE(IsSelectionModifier(FL_SHIFT));
  // gViewHeight is shared view state, so it is set back to 768 once the cases are done.
  gViewHeight = 768;
}

// The press decides what a drag does and the release of its button ends it, whatever keys
// went up or down in between: nothing follows the pointer in the next drag of another kind.
TEST_F(CameraTest, ADragEndsWithItsButtonWhateverKeysChangedMeanwhile) {
  LoadModelOfExtent(30.0f);
  gViewHeight = 240;
  struct Case {
    const char* name;
    int button, pressKeys, releaseKeys;
  };
  const Case cases[] = {
      {"Alt up before the left button", 0, FL_ALT, 0},
      {"Alt down before the left button", 0, 0, FL_ALT},
      {"Ctrl up before the middle button", 1, FL_CTRL, 0},
      {"Ctrl down before the middle button", 1, 0, FL_CTRL},
  };
  for (const Case& c : cases) {
    // The modifiers given at the release differ from those at the press. The release must end the
    // drag either way, so that a later motion has no effect.
    HandleMouseButton(c.button, 0, 20, 30, c.pressKeys);
    HandleMouseMotion(40, 50);
    HandleMouseButton(c.button, 1, 40, 50, c.releaseKeys);
    EXPECT_EQ(gSelectionRectangle.dragging, 0) << c.name;
    // Nothing follows the pointer now: neither the camera nor a rectangle.
    const ViewCamera camera = gViewCamera;
    const SelectionRectangle rectangle = gSelectionRectangle;
    HandleMouseMotion(130, 140);
    EXPECT_EQ(gViewCamera.rotX, camera.rotX) << c.name;
    EXPECT_EQ(gViewCamera.rotY, camera.rotY) << c.name;
    EXPECT_EQ(gViewCamera.panX, camera.panX) << c.name;
    EXPECT_EQ(gViewCamera.panY, camera.panY) << c.name;
    EXPECT_EQ(gViewCamera.zoomOffset, camera.zoomOffset) << c.name;
    EXPECT_EQ(gSelectionRectangle.endX, rectangle.endX) << c.name;
    EXPECT_EQ(gSelectionRectangle.endY, rectangle.endY) << c.name;
  }
  gViewHeight = 768;
}

TEST_F(CameraTest, PresetsSetTheirFlagsAndRotations) {
  gViewCamera.rotX = 20.0f;
  gViewCamera.rotY = 30.0f;
  gViewCamera.rotZ = 7.0f;
  // A side preset zeroes rotX and rotY, keeps rotZ and raises exactly one of the six preset flags.
  // Default brings rotY back to 15.
  SetViewPreset(ViewPreset::Back);
  EXPECT_EQ(CurrentViewPreset(), ViewPreset::Back);
  EXPECT_EQ(gViewCamera.presetTop + gViewCamera.presetBottom + gViewCamera.presetLeft + gViewCamera.presetRight +
                gViewCamera.presetFront + gViewCamera.presetBack,
            1);
  EXPECT_EQ(gViewCamera.rotX, 0.0f);
  EXPECT_EQ(gViewCamera.rotY, 0.0f);
  EXPECT_EQ(gViewCamera.rotZ, 7.0f);  // Z is not touched
  SetViewPreset(ViewPreset::Default);
  EXPECT_EQ(CurrentViewPreset(), ViewPreset::Default);
  EXPECT_EQ(gViewCamera.rotY, 15.0f);
  gViewCamera.zoomOffset = 3.0f;
  gViewCamera.panX = 1.0f;
  SetViewPreset(ViewPreset::Top);
  // ResetView clears the preset, the zoom and the pans, while rotZ survives it.
  ResetView();
  EXPECT_EQ(CurrentViewPreset(), ViewPreset::Default);
  EXPECT_EQ(gViewCamera.zoomOffset, 0.0f);
  EXPECT_EQ(gViewCamera.panX, 0.0f);
  EXPECT_EQ(gViewCamera.rotZ, 7.0f);
}

TEST_F(CameraTest, ReloadKeepsZoomPansTurnsAndPreset) {
  SetViewPreset(ViewPreset::Back);
  gViewCamera.zoomOffset = -4.0f;
  gViewCamera.projectorOffset = 7.0f;
  gViewCamera.panX = 1.0f;
  gViewCamera.panY = -2.0f;
  gViewCamera.rotX = 10.0f;
  gViewCamera.rotY = 20.0f;
  gViewCamera.rotZ = 30.0f;
  gViewCamera.parallel = 1;
  SaveViewCameraForReload();
  // ResetSystem runs between the save and the restore. Every field set above comes back except
  // parallel, which keeps the value the reset gave it.
  ResetSystem(true);  // what the reader does
  RestoreViewCameraAfterReload();
  EXPECT_EQ(CurrentViewPreset(), ViewPreset::Back);
  EXPECT_EQ(gViewCamera.zoomOffset, -4.0f);
  EXPECT_EQ(gViewCamera.projectorOffset, 7.0f);
  EXPECT_EQ(gViewCamera.panY, -2.0f);
  EXPECT_EQ(gViewCamera.rotX, 10.0f);
  EXPECT_EQ(gViewCamera.rotY, 20.0f);
  EXPECT_EQ(gViewCamera.rotZ, 30.0f);
  EXPECT_EQ(gViewCamera.parallel, 0);  // the reset's choice stays
}

TEST_F(CameraTest, PopupMenuChangesProjectionPresetAndResetsTheView) {
  // 109 sets the parallel projection, and 110 leaves it at 1. 108 returns it to perspective.
  OnPopupProjection(109);
  EXPECT_EQ(gViewCamera.parallel, 1);
  OnPopupProjection(110);
  EXPECT_EQ(gViewCamera.parallel, 1);
  OnPopupProjection(108);
  EXPECT_EQ(gViewCamera.parallel, 0);
  const std::pair<int, ViewPreset> presets[] = {{101, ViewPreset::Top},   {102, ViewPreset::Bottom},
                                                {103, ViewPreset::Front}, {104, ViewPreset::Back},
                                                {105, ViewPreset::Right}, {106, ViewPreset::Left}};
  for (const auto& p : presets) {
    gViewCamera.rotY = 50.0f;
    OnPopupViewPreset(p.first);
    EXPECT_EQ(CurrentViewPreset(), p.second) << p.first;
    EXPECT_EQ(gViewCamera.rotY, 0.0f);
  }
  // "Reset View" from the popup keeps the preset; key "0" clears it.
  OnPopupViewPreset(101);
  gViewCamera.zoomOffset = 5.0f;
  // 98 resets zoom and turn but keeps the Top preset. Key '0' then clears the preset, and 107
  // chooses Default, whose rotY is 15.
  OnPopupResetView(98);
  EXPECT_EQ(CurrentViewPreset(), ViewPreset::Top);
  EXPECT_EQ(gViewCamera.zoomOffset, 0.0f);
  EXPECT_EQ(gViewCamera.rotY, 15.0f);
  HandleKey('0', 0);
  EXPECT_EQ(CurrentViewPreset(), ViewPreset::Default);
  OnPopupViewPreset(107);
  EXPECT_EQ(gViewCamera.rotY, 15.0f);
  // The menu itself: two submenus and "Reset View" with the values above.
  int count = 0;
  const PopupEntry* entries = PopupEntries(&count);
  // The menu is a flat array of 12 entries: projection lines, the presets ending with "Default" at
  // index 8, then the two submenu titles, then "Reset View".
  ASSERT_EQ(count, 12);
  EXPECT_STREQ(entries[0].label, "Perspective View");
  EXPECT_EQ(entries[1].value, 109);
  EXPECT_STREQ(entries[8].label, "Default");
  EXPECT_EQ(entries[8].value, 107);
  EXPECT_STREQ(entries[9].label, "Model Views");
  EXPECT_STREQ(entries[10].label, "View Mode");
  EXPECT_STREQ(entries[11].label, "Reset View");
  EXPECT_EQ(entries[11].value, 98);
}

TEST_F(CameraTest, KeyTableRowsByKeyAndModifiers) {
  struct Case {
    unsigned char key;
    int modifiers;
    const char* action;  // null: no row
  } cases[] = {
      {'a', 0, "rotY -= 1"},
      {'A', FL_CAPS_LOCK, "rotY -= 1"},  // Caps Lock is ignored, letters match both cases
      {'a', FL_SHIFT, nullptr},
      {'A', FL_SHIFT, nullptr},
      {'r', 0, "toggle Animate"},
      {'R', FL_SHIFT, "reverse animation"},
      {'r', FL_ALT, "ReloadModel"},
      {'r', FL_ALT | FL_NUM_LOCK, "ReloadModel"},
      {'r', FL_CTRL, nullptr},
      {'r', FL_ALT | FL_SHIFT, nullptr},
      {'o', 0, "toggle parallel"},
      {'o', FL_ALT, "ImportWithoutBarycenter"},
      {'1', 0, "preset Top"},
      {'1', FL_ALT, nullptr},
      {'0', FL_ALT, nullptr},
      {'9', FL_ALT, "SaveImageWithAppliedFilter"},
      {'q', FL_ALT, "SaveSettingsAndExit"},
      {'s', FL_SHIFT, "SaveSettings"},
      {'s', 0, "rotX += 1"},
      {'z', 0, nullptr},
  };
  for (const Case& c : cases) {
    // FindKeyBinding returns null when no row matches. The cases show that Caps Lock and Num Lock
    // are ignored, while Shift with a lower-case row finds nothing.
    const KeyBinding* row = FindKeyBinding(c.key, c.modifiers);
    if (!c.action) {
      EXPECT_EQ(row, nullptr) << c.key << " " << c.modifiers;
    } else {
      ASSERT_NE(row, nullptr) << c.key << " " << c.modifiers;
      EXPECT_STREQ(row->action, c.action) << c.key << " " << c.modifiers;
    }
  }
  int count = 0;
  KeyBindings(&count);
  // The table has 39 rows, so adding or removing a binding must update this count.
  EXPECT_EQ(count, 39);
}

TEST_F(CameraTest, KeysTurnToggleAndSwitchTheView) {
  // 'A' under Caps Lock acts as 'a' and turns rotY from 15 to 14. Two presses of 'd' bring it to
  // 16, and 'w' makes rotX -1.
  HandleKey('A', FL_CAPS_LOCK);
  EXPECT_EQ(gViewCamera.rotY, 14.0f);
  HandleKey('d', 0);
  HandleKey('d', 0);
  EXPECT_EQ(gViewCamera.rotY, 16.0f);
  HandleKey('w', 0);
  EXPECT_EQ(gViewCamera.rotX, -1.0f);
  HandleKey('a', FL_SHIFT);  // nothing
  EXPECT_EQ(gViewCamera.rotY, 16.0f);
  const std::pair<unsigned char, int> toggles[] = {{'p', kTogglePoints}, {'e', kToggleEdges}, {'l', kToggleWireframe},
                                                   {'g', kToggleGrids},  {'h', kToggleHiddenLines},
                                                   {'b', kToggleBBox},   {'t', kToggleDots}, {'m', kToggleMesh},
                                                   {'c', kToggleInfo}};
  // Each toggle key flips its flag, and a second press restores it, so the test works whatever the
  // starting state.
  for (const auto& t : toggles) {
    const int before = GetViewToggle(t.second);
    HandleKey(t.first, 0);
    EXPECT_NE(GetViewToggle(t.second), before) << t.first;
    HandleKey(t.first, 0);
    EXPECT_EQ(GetViewToggle(t.second), before) << t.first;
  }
  HandleKey('o', 0);
  EXPECT_EQ(gViewCamera.parallel, 1);
  HandleKey('5', 0);
  EXPECT_EQ(CurrentViewPreset(), ViewPreset::Right);
  // "r" starts the animation from the current turn; Shift+r only reverses it.
  gViewCamera.rotY = 33.0f;
  // 'r' starts the animation at the current rotY (33), Shift+R flips the direction to -1 while it
  // keeps running, and a second 'r' stops it.
  HandleKey('r', 0);
  EXPECT_EQ(GetViewToggle(kToggleAnimate), 1);
  EXPECT_EQ(gViewCamera.animating, 1);
  EXPECT_EQ(gViewCamera.animAngle, 33.0f);
  HandleKey('R', FL_SHIFT);
  EXPECT_EQ(gViewCamera.animDirection, -1.0f);
  EXPECT_EQ(gViewCamera.animating, 1);
  HandleKey('r', 0);
  EXPECT_EQ(gViewCamera.animating, 0);
}

TEST_F(CameraTest, ArrowAndPageKeysPanAndZoomByTheExtent) {
  // With extent 200, each arrow or page key pans by 2 (a hundredth of the extent), and Down zooms
  // by 2.5 (an eightieth). Left gives -2, then Shift+Right and Right bring panX to +2.
  LoadModelOfExtent(200.0f);
  HandleSpecialKey(FL_Left, 0);
  EXPECT_FLOAT_EQ(gViewCamera.panX, -2.0f);
  HandleSpecialKey(FL_Right, FL_SHIFT);  // any combination but Ctrl alone
  HandleSpecialKey(FL_Right, 0);
  EXPECT_FLOAT_EQ(gViewCamera.panX, 2.0f);
  HandleSpecialKey(FL_Page_Up, 0);
  EXPECT_FLOAT_EQ(gViewCamera.panY, 2.0f);
  HandleSpecialKey(FL_Page_Down, FL_CTRL | FL_ALT);
  EXPECT_FLOAT_EQ(gViewCamera.panY, 0.0f);
  HandleSpecialKey(FL_Down, 0);
  EXPECT_FLOAT_EQ(gViewCamera.zoomOffset, 2.5f);
  // Ctrl+Down leaves the zoom at 2.5, while Ctrl+Alt with Page Down still pans.
  HandleSpecialKey(FL_Down, FL_CTRL);  // the cutting plane's key
  EXPECT_FLOAT_EQ(gViewCamera.zoomOffset, 2.5f);
}

}  // namespace
