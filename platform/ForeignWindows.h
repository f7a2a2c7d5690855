// Top-level windows that this program did not make with FLTK (OpenCV's image windows),
// found on the X display by their title and given what the window manager can do for
// them: the program's icon, no close or maximise command, staying on top.
#pragma once

#include <string>

// The shown X window (client window, not the manager's frame) titled exactly title; 0 when none.
unsigned long FindWindowByTitle(const std::string& title);
// Sets _NET_WM_ICON to the program's icon; false when no such window.
bool SetIconOfWindowTitled(const std::string& title);
// Asks the window manager (Motif hints) for a window without close and maximise.
bool DisableCloseAndMaximiseOfWindowTitled(const std::string& title);
// Adds _NET_WM_STATE_ABOVE to the window.
bool KeepWindowTitledOnTop(const std::string& title);
