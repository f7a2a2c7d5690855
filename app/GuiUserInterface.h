// Fills the user-interface seam with FLTK: dialogs, prompts and event processing.
#pragma once

#include <string>

#include "app/seam/UserInterface.h"

// Call on the GUI thread before any command runs; later calls keep the GUI thread.
void InstallGuiUserInterface();
// The hooks that act on the main window's widgets: progress bar, menu marks and view
// toggles (they do nothing until the window exists). Keeps the other installed hooks.
void InstallMainWindowHooks();
// The view's refresh and reset hooks and the window title: what core code asks of the
// view and the main window through the seam.
void InstallGuiViewHooks();
// Calls call(data) on the GUI thread now, or once no menu is open: an open menu holds every
// event until it closes, so a box shown inside its loop would take no click and the menu would
// wait for the box. For what a worker, a timer or the idle pass shows on its own.
void CallOnceNoMenuIsOpen(void (*call)(void*), void* data);

// An error another thread posts for the GUI thread to show is kept until it is shown: one still
// waiting for a menu to close, or still in the event queue, which the program's end never lets
// through, would be lost when the user picks Exit meanwhile. Gives its number (0: not an error,
// not kept). Any thread.
int KeepPostedError(const std::string& text, const std::string& caption, MessageIcon icon);
// The GUI thread is about to show the kept error number: false when the program's end has shown it
// already. True for 0.
bool TakePostedError(int number);
// Shows the kept errors not shown yet, once each, in the order posted: the program's end. GUI thread.
void ShowPostedErrorsNotShown();
