/*
 * Key presses and the right-button menu of the view. FindKeyBinding searches a fixed binding table
 * by key and modifier, and HandleKey runs the matching row. The arrow and page keys pan, zoom or
 * turn the cutting plane by steps scaled to the model's extent. CreatePopupMenus builds three GLUT
 * menus from a table of entries, and their callbacks change the projection, apply a preset or
 * reset the view. OnKeyboard and OnSpecialKey pass FLTK's current event state as the modifiers and
 * ignore the mouse position.
 */
#include "view/ViewKeyboard.h"

#include <FL/Enumerations.H>
#include <FL/Fl.H>
#include <FL/glut.H>

#include <cctype>

#include "app/Application.h"
#include "app/OptionsDialog.h"
#include "app/SettingsFile.h"
#include "app/SettingsValues.h"
#include "app/seam/UserInterface.h"
#include "editing/CuttingPlanes.h"
#include "formats/ModelFiles.h"
#include "imaging/ImageCommands.h"
#include "view/ScreenCapture.h"
#include "view/ViewCallbacks.h"
#include "view/ViewCamera.h"
#include "view/ViewFrame.h"

namespace {

// Goes through the getter and setter, so whatever SetViewToggle does happens on each press.
void Toggle(int index) { SetViewToggle(index, !GetViewToggle(index)); }

void PresetKey(ViewPreset preset) { SetViewPreset(preset); }

// clang-format off
const KeyBinding kKeyTable[] = {
    {'a', KeyModifier::Plain, "rotY -= 1", [] { gViewCamera.rotY -= 1.0f; }},
    {'d', KeyModifier::Plain, "rotY += 1", [] { gViewCamera.rotY += 1.0f; }},
    {'w', KeyModifier::Plain, "rotX -= 1", [] { gViewCamera.rotX -= 1.0f; }},
    {'s', KeyModifier::Plain, "rotX += 1", [] { gViewCamera.rotX += 1.0f; }},
    {'p', KeyModifier::Plain, "toggle Points", [] { Toggle(kTogglePoints); }},
    {'e', KeyModifier::Plain, "toggle Edges", [] { Toggle(kToggleEdges); }},
    {'l', KeyModifier::Plain, "toggle Wireframe", [] { Toggle(kToggleWireframe); }},
    {'r', KeyModifier::Plain, "toggle Animate",
     [] {
       // SetAnimation reads the toggle back after the flip, so the animation always follows the
       // toggle's new value.
       Toggle(kToggleAnimate);
       SetAnimation(GetViewToggle(kToggleAnimate) != 0);
     }},
    {'g', KeyModifier::Plain, "toggle Grids", [] { Toggle(kToggleGrids); }},
    {'h', KeyModifier::Plain, "toggle HLines", [] { Toggle(kToggleHiddenLines); }},
    {'b', KeyModifier::Plain, "toggle BBox", [] { Toggle(kToggleBBox); }},
    {'t', KeyModifier::Plain, "toggle Dots", [] { Toggle(kToggleDots); }},
    {'m', KeyModifier::Plain, "toggle Mesh", [] { Toggle(kToggleMesh); }},
    {'c', KeyModifier::Plain, "toggle Info", [] { Toggle(kToggleInfo); }},
    {'o', KeyModifier::Plain, "toggle parallel", [] { gViewCamera.parallel = !gViewCamera.parallel; }},
    {'0', KeyModifier::Plain, "ResetView", [] { ResetView(); }},
    {'1', KeyModifier::Plain, "preset Top", [] { PresetKey(ViewPreset::Top); }},
    {'2', KeyModifier::Plain, "preset Bottom", [] { PresetKey(ViewPreset::Bottom); }},
    {'3', KeyModifier::Plain, "preset Front", [] { PresetKey(ViewPreset::Front); }},
    {'4', KeyModifier::Plain, "preset Back", [] { PresetKey(ViewPreset::Back); }},
    {'5', KeyModifier::Plain, "preset Right", [] { PresetKey(ViewPreset::Right); }},
    {'6', KeyModifier::Plain, "preset Left", [] { PresetKey(ViewPreset::Left); }},
    {'r', KeyModifier::Shift, "reverse animation", [] { gViewCamera.animDirection = -gViewCamera.animDirection; }},
    {'s', KeyModifier::Shift, "SaveSettings", [] { SaveSettings(); }},
    {'v', KeyModifier::Shift, "SetScreenAsBackground", [] { SetScreenAsBackground(); }},
    {'z', KeyModifier::Shift, "RevertToOriginalImage", [] { RevertToOriginalImage(); }},
    {'n', KeyModifier::Alt, "NewProject", [] { NewProject(); }},
    {'i', KeyModifier::Alt, "ImportFiles", [] { ImportFiles(nullptr, nullptr); }},
    {'o', KeyModifier::Alt, "ImportWithoutBarycenter", [] { ImportWithoutBarycenter(nullptr, nullptr); }},
    {'a', KeyModifier::Alt, "AppendModel", [] { AppendModel(nullptr, nullptr); }},
    {'r', KeyModifier::Alt, "ReloadModel", [] { ReloadModel(nullptr, nullptr); }},
    {'x', KeyModifier::Alt, "ExportModel", [] { ExportModel(nullptr, nullptr); }},
    {'s', KeyModifier::Alt, "SaveScreenshot", [] { SaveScreenshot(); }},
    {'p', KeyModifier::Alt, "ShowOptionsDialog", [] { ShowOptionsDialog(); }},
    {'q', KeyModifier::Alt, "SaveSettingsAndExit", [] { SaveSettingsAndExit(); }},
    {'w', KeyModifier::Alt, "SetScreenAsDesktopWallpaper", [] { SetScreenAsDesktopWallpaper(); }},
    {'b', KeyModifier::Alt, "SetCurrentImageAsBackground", [] { SetCurrentImageAsBackground(); }},
    {'u', KeyModifier::Alt, "UnloadBackgroundImage", [] { UnloadBackgroundImage(); }},
    {'9', KeyModifier::Alt, "SaveImageWithAppliedFilter", [] { SaveImageWithAppliedFilter(); }},
};
// clang-format on

const PopupEntry kPopupEntries[] = {
    {0, "Perspective View", 108, false}, {0, "Parallel View", 109, false}, {1, "Top", 101, false},
    {1, "Bottom", 102, false},           {1, "Front", 103, false},         {1, "Back", 104, false},
    {1, "Right", 105, false},            {1, "Left", 106, false},          {1, "Default", 107, false},
    {2, "Model Views", 1, true},         {2, "View Mode", 0, true},        {2, "Reset View", 98, false},
};

// Menu ids from glutCreateMenu, indexed by PopupEntry::menu; all zero until CreatePopupMenus has
// run with a window.
int gPopupMenus[3] = {0, 0, 0};

}  // namespace

const KeyBinding* KeyBindings(int* count) {
  *count = static_cast<int>(sizeof kKeyTable / sizeof kKeyTable[0]);
  return kKeyTable;
}

const KeyBinding* FindKeyBinding(unsigned char key, int modifiers) {
  // Only Shift, Ctrl and Alt count, so Caps Lock and other state bits are masked off. Ctrl alone
  // or any combination returns null: Shift+Alt gives m == FL_SHIFT|FL_ALT, which none of the cases
  // match.
  const int m = modifiers & (FL_SHIFT | FL_CTRL | FL_ALT);
  KeyModifier modifier;
  if (m == 0)
    modifier = KeyModifier::Plain;
  else if (m == FL_SHIFT)
    modifier = KeyModifier::Shift;
  else if (m == FL_ALT)
    modifier = KeyModifier::Alt;
  else
    return nullptr;
  // Lowering the key makes Shift+'S' find the Shift 's' row (SaveSettings), and a Caps Lock 'P'
  // with no modifier find plain 'p'.
  const unsigned char lower = static_cast<unsigned char>(std::tolower(key));
  // The first match wins; rows with the same key, like the three 'r' rows, differ only by
  // modifier.
  for (const KeyBinding& row : kKeyTable)
    if (row.key == lower && row.modifier == modifier) return &row;
  return nullptr;
}

void HandleKey(unsigned char key, int modifiers) {
  const KeyBinding* row = FindKeyBinding(key, modifiers);
  // A row whose run is null is found but does nothing.
  if (row && row->run) row->run();
}

void HandleSpecialKey(int key, int modifiers) {
  // Ctrl counts only when it is the sole modifier, so Ctrl+Shift+Up falls through to zoom.
  const bool ctrl = (modifiers & (FL_SHIFT | FL_CTRL | FL_ALT)) == FL_CTRL;
  ViewCamera& c = gViewCamera;
  // Steps scale with the model: with an extent of 200, a pan step is 2 and a zoom step is 2.5.
  const float extent = ModelExtent();
  if (ctrl) {
    // Ctrl + Up and Down turn the red cutting plane.
    if (key == FL_Up) gCuttingPlaneAngle += 0.05;
    if (key == FL_Down) gCuttingPlaneAngle -= 0.05;
    // The redraw is asked for on every Ctrl special key, even Left or Right, which change nothing.
    RequestViewRedraw();
    return;
  }
  switch (key) {
    case FL_Left:
      c.panX -= extent / 100.0f;
      break;
    case FL_Right:
      c.panX += extent / 100.0f;
      break;
    case FL_Up:
      // Up lowers the offset and Down raises it, each result kept in range by ClampZoomOffset for
      // this extent.
      c.zoomOffset = ClampZoomOffset(c.zoomOffset - extent / 80.0f, extent);
      break;
    case FL_Down:
      c.zoomOffset = ClampZoomOffset(c.zoomOffset + extent / 80.0f, extent);
      break;
    case FL_Page_Up:
      c.panY += extent / 100.0f;
      break;
    case FL_Page_Down:
      c.panY -= extent / 100.0f;
      break;
    default:
      break;
  }
}

void OnKeyboard(unsigned char key, int, int) { HandleKey(key, Fl::event_state()); }

void OnSpecialKey(int key, int, int) { HandleSpecialKey(key, Fl::event_state()); }

// ---- popup menu -----------------------------------------------------------------------------

void OnPopupProjection(int value) {
  // Any other value leaves the projection as it was.
  if (value == 108) gViewCamera.parallel = 0;
  if (value == 109) gViewCamera.parallel = 1;
}

void OnPopupViewPreset(int value) {
  switch (value) {
    case 101: SetViewPreset(ViewPreset::Top); break;
    case 102: SetViewPreset(ViewPreset::Bottom); break;
    case 103: SetViewPreset(ViewPreset::Front); break;
    case 104: SetViewPreset(ViewPreset::Back); break;
    case 105: SetViewPreset(ViewPreset::Right); break;
    case 106: SetViewPreset(ViewPreset::Left); break;
    case 107: SetViewPreset(ViewPreset::Default); break;
    default: break;
  }
}

void OnPopupResetView(int value) {
  // Only the "Reset View" entry's value acts.
  if (value != 98) return;
  // The preset and the Z rotation stay.
  gViewCamera.zoomOffset = 0.0f;
  gViewCamera.panX = 0.0f;
  gViewCamera.panY = 0.0f;
  gViewCamera.rotX = 0.0f;
  // FrameModelAtNextFrame defers the model's framing to the next frame drawn, which
  // PostViewRedisplay then asks for.
  gViewCamera.rotY = 15.0f;
  FrameModelAtNextFrame();
  PostViewRedisplay();
}

const PopupEntry* PopupEntries(int* count) {
  *count = static_cast<int>(sizeof kPopupEntries / sizeof kPopupEntries[0]);
  return kPopupEntries;
}

void CreatePopupMenus() {
  // Without a GLUT window no menu is made and gPopupMenus stays zero.
  if (!glut_window) return;
  // The index is the menu number, so the order must match PopupEntry::menu: 0 projection, 1
  // presets, 2 top.
  void (*callbacks[3])(int) = {OnPopupProjection, OnPopupViewPreset, OnPopupResetView};
  for (int menu = 0; menu < 3; ++menu) {
    gPopupMenus[menu] = glutCreateMenu(callbacks[menu]);
    for (const PopupEntry& e : kPopupEntries) {
      if (e.menu != menu) continue;
      // A submenu entry's value indexes gPopupMenus, which must already hold that menu's id. Menus
      // 0 and 1 are created in earlier passes, before menu 2 refers to them.
      if (e.submenu)
        glutAddSubMenu(const_cast<char*>(e.label), gPopupMenus[e.value]);
      else
        glutAddMenuEntry(const_cast<char*>(e.label), e.value);
    }
  }
  // GLUT attaches the current menu, the last one created (menu 2), to the right button.
  glutAttachMenu(GLUT_RIGHT_BUTTON);
}
