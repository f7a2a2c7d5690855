// Fills the user-interface seam with FLTK: dialogs, prompts and event processing.
#pragma once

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
