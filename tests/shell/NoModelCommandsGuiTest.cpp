// Every command of the Rendering and Tools menus that works on the model, chosen while there
// is none (a fresh start, or after New Project), tells the user so in one message box and
// changes nothing; a dialog says it at its Apply. The menu is walked, so a command added
// later is covered too.
#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Menu_Item.H>
#include <FL/Fl_Window.H>

#include <set>
#include <string>
#include <vector>

#include "app/MainMenu.h"
#include "app/model/Model.h"
#include "tests/shell/ShellGuiFixture.h"
#include "tests/support/UiRecorder.h"
#include "view/ObjectPalette.h"

namespace {

// Not commands on the model: view settings, the patches of a batch, the backup (its own
// messages), and windows that only show.
const char* const kNotModelCommands[] = {
    "Rendering/&Texturing/Unload Texture",
    "Rendering/Shaders/",
    "Rendering/Render/",
    "Rendering/Batch Process/",
    "Rendering/Material/",
    "Rendering/Colorize/Reset to Original Color",
    "Rendering/Sectioning",
    "Rendering/Model Properties",
    "Tools/Backup/",
    "Tools/Theme/",
    "Tools/Background Color",
    "Tools/Save Settings",
    "Tools/Options",
};

// Windows whose command is a button other than "Apply".
struct WindowAction {
  const char* title;
  const char* button;
};
const WindowAction kWindowActions[] = {
    {"Colorize Mesh", "Gradient From -X to X"},
    {"Colorize", "New Mesh/Point cloud"},
    {"Triangle Winding Correction", "Fix Triangle Winding to View Point"},
    {"Graphs Module", "Show"},
};

bool Exempt(const std::string& path) {
  for (const char* prefix : kNotModelCommands)
    if (path.compare(0, std::char_traits<char>::length(prefix), prefix) == 0) return true;
  return false;
}

std::set<Fl_Window*> ShownWindows() {
  std::set<Fl_Window*> windows;
  for (Fl_Window* w = Fl::first_window(); w; w = Fl::next_window(w)) windows.insert(w);
  return windows;
}

int NoColor(const char*, unsigned char*, unsigned char*, unsigned char*) { return 0; }

struct Command {
  std::string path;
  Fl_Menu_Item* item;
};

std::vector<Command> ModelCommands() {
  std::vector<Command> commands;
  std::vector<std::string> parents;
  for (Fl_Menu_Item* item = gMainMenuItems;; ++item) {
    if (!item->label()) {
      if (parents.empty()) break;
      parents.pop_back();
      continue;
    }
    std::string path;
    for (const std::string& p : parents) path += p + "/";
    path += item->label();
    if (item->flags & FL_SUBMENU) {
      parents.push_back(item->label());
      continue;
    }
    if (path.rfind("Rendering/", 0) != 0 && path.rfind("Tools/", 0) != 0) continue;
    if (Exempt(path) || (item->flags & (FL_MENU_TOGGLE | FL_MENU_RADIO))) continue;
    commands.push_back({path, item});
  }
  return commands;
}

// Chooses the item as a click would: its own callback, or the menu bar's label dispatch.
void Choose(Fl_Menu_Item* item) {
  if (item->callback()) {
    item->do_callback(reinterpret_cast<Fl_Widget*>(gMainMenuBar));
    return;
  }
  gMainMenuBar->value(item);
  MenuBarCallback(gMainMenuBar, nullptr);
}

}  // namespace

TEST(NoModel, EveryModelCommandSaysThereIsNoModelOnce) {
  MainWindowKept window(EnsureMainWindow);
  FreeModelArrays();
  gVertexCount = gTriangleCount = 0;
  // Put back also when an assertion ends the test early.
  struct Restore {
    decltype(gColorChooser) chooser = gColorChooser;
    ~Restore() {
      gFileDialogOverride = nullptr;
      gColorChooser = chooser;
    }
  } restore;
  gFileDialogOverride = [](const FileDialogRequest&) { return FileDialogResult(); };
  gColorChooser = NoColor;
  const std::vector<Command> commands = ModelCommands();
  ASSERT_GT(commands.size(), 60u);
  for (const Command& command : commands) {
    SCOPED_TRACE(command.path);
    Ui().Clear();
    const std::set<Fl_Window*> before = ShownWindows();
    Choose(command.item);
    Fl::check();
    std::vector<Fl_Window*> opened;
    for (Fl_Window* w : ShownWindows())
      if (!before.count(w)) opened.push_back(w);
    for (Fl_Window* w : opened) {
      const char* button = "Apply";
      for (const WindowAction& action : kWindowActions)
        if (w->label() && std::string(w->label()) == action.title) button = action.button;
      Fl_Button* run = FindWidget<Fl_Button>(w, button);
      EXPECT_NE(run, nullptr) << w->label();
      if (run) run->do_callback();
      Fl::check();
      // Closed as the user would, so that the next opening builds it afresh.
      if (w->shown()) w->do_callback();
      Fl::check();
    }
    if (Ui().messages.size() != 1u) {
      ADD_FAILURE() << Ui().messages.size() << " messages"
                    << (Ui().messages.empty() ? std::string() : ", the second: " + Ui().messages[1].text);
      continue;
    }
    EXPECT_EQ(Ui().messages[0].text.rfind("Why don't you import a", 0), 0u) << Ui().messages[0].text;
    EXPECT_TRUE(Ui().prompts.empty());
    EXPECT_EQ(gVertexCount, 0);
    EXPECT_EQ(gVertices, nullptr);
  }
}
