// The view's keys (turn the model, flip the view toggles, projection and presets),
// the Alt and Shift shortcuts of menu commands it repeats, the arrow and page keys,
// and the right-button popup menu.
#pragma once

enum class KeyModifier { Plain, Shift, Alt };

struct KeyBinding {
  unsigned char key;     // lower-case letter or digit
  KeyModifier modifier;
  const char* action;    // what it does (the command's name for shortcuts)
  void (*run)();         // null while the command's subsystem is not built
};

// The row for a key with FLTK event-state modifiers, or null (Caps Lock and the
// other modifiers are ignored; letters match in both cases).
const KeyBinding* FindKeyBinding(unsigned char key, int modifiers);
// The whole table in the order it is searched.
const KeyBinding* KeyBindings(int* count);

// OnKeyboard and OnSpecialKey with explicit modifiers.
void HandleKey(unsigned char key, int modifiers);
void HandleSpecialKey(int key, int modifiers);

// The popup menu's callbacks and entries.
void OnPopupProjection(int value);
void OnPopupViewPreset(int value);
void OnPopupResetView(int value);
struct PopupEntry {
  int menu;  // 0 projection, 1 presets, 2 top
  const char* label;
  int value;  // the submenu for the top menu's submenus (0 projection, 1 presets)
  bool submenu;
};
const PopupEntry* PopupEntries(int* count);
