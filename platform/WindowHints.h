// What the window manager is asked for on the program's behalf: raising a window,
// keeping it above the others, and the program's window icon.
#pragma once

class Fl_Window;

// Maps the window if needed, raises it and asks the window manager to activate it.
void RaiseWindowToFront(Fl_Window* window);
// Adds or removes the "above" state of a shown window (_NET_WM_STATE_ABOVE).
void SetWindowAlwaysOnTop(Fl_Window* window, bool above);
// Gives the window the program's icon (drawn here: fringe stripes on a dark square).
void SetProgramIcon(Fl_Window* window);
// Which title-bar commands the window manager offers for the window (Motif hints,
// honoured by most window managers); applied now when shown, else at the next call.
void SetWindowCommands(Fl_Window* window, bool minimize, bool maximize, bool close);
