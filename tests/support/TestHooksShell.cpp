#include "tests/support/TestHooks.h"

#include "app/GuiUserInterface.h"

// The hooks the program installs at start: buffers, view resets, window title.
void InstallProcessHooks() { InstallGuiViewHooks(); }
