// The main menu: the static table of the menu bar, the dispatch of items without
// a callback of their own by their label text, and lookups of items by path.
#pragma once

#include <string>

struct Fl_Menu_Item;
class Fl_Menu_Bar;
class Fl_Widget;

extern Fl_Menu_Item gMainMenuItems[];

// The menu bar's callback: runs the label action of the picked item (after the toolkit
// has flipped its check mark). Prints "NULL" when nothing was picked.
void MenuBarCallback(Fl_Widget* menuBar, void* userData = nullptr);
// The label action for label (compared exactly: same length, same bytes); false when no
// text matches.
bool DispatchMenuLabel(const char* label, const Fl_Menu_Item& item);
// True when label names a label action.
bool HasLabelAction(const char* label);

// The item at a path of labels joined by "/" ("Rendering/Render/Colors"); labels that
// hold "/" themselves are matched whole. Null when there is none.
Fl_Menu_Item* FindMenuItem(Fl_Menu_Item* items, const char* path);
// Sets or clears the check mark of the main menu item at path.
void SetMenuItemChecked(const char* path, bool checked);

// Points the ten "Recent Files" items at the current recent-file paths (as display text).
void RefreshRecentFileMenuLabels();
// The label of a recent file's item: its path, cut in the middle where it is wider than a row may
// be, with '&' and '@' doubled so the menu shows them as typed. The item opens the whole path.
const char* RecentFileMenuLabel(int slot);
// That label for path.
std::string RecentFileMenuText(const std::string& path);

// The menu bar of the main window: refuses commands while a long command runs.
Fl_Menu_Bar* NewMainMenuBar(int x, int y, int w, int h);
