// What the window manager is asked for on the program's behalf: raising a window,
// keeping it above the others, showing a dialog above the program's windows, and the
// program's window icon.
#pragma once

#include <functional>

class Fl_Window;

// The program's top-level X window a dialog belongs to: the focused one when the program has
// the focus, else the topmost (FLTK's windows and those of other toolkits in this process,
// such as OpenCV's viewers); except is left out. 0 when none is shown.
unsigned long ActiveProgramWindow(const Fl_Window* except = nullptr);
// Shows a dialog above every window of the program, on any window manager and without one:
// transient for the active program window, modal when the dialog is, kept above when one of
// the program's windows is kept above, and raised. The window manager sees these hints
// before it maps the dialog.
void ShowAboveProgramWindows(Fl_Window* dialog);
// The same for one of FLTK's common dialogs (fl_choice, fl_input, ...): ask calls it and
// returns its answer, which is passed on.
int AskAboveProgramWindows(const std::function<int()>& ask);

// The rectangle a dialog's own area may take on the work area of the screen under the pointer: the
// work area less the frame the window manager adds around a program window (none without a manager).
struct DialogRoom {
  int x = 0, y = 0, w = 0, h = 0;
};
DialogRoom DialogRoomUnderPointer(const Fl_Window* except = nullptr);
// Moves a dialog not yet shown as little as needed for it, its frame included, to lie on the work area of
// the screen under the pointer (its top left corner on it when it is larger).
void KeepDialogOnWorkArea(Fl_Window* dialog);

// Shows a tool window that stays above owner (transient for it) while both are open: a click in
// the owner does not hide it. Without an owner it is shown as it is.
void ShowToolWindowAbove(Fl_Window* window, Fl_Window* owner);

// Maps the window if needed, raises it and asks the window manager to activate it.
void RaiseWindowToFront(Fl_Window* window);
// Adds or removes the "above" state of a shown window (_NET_WM_STATE_ABOVE).
void SetWindowAlwaysOnTop(Fl_Window* window, bool above);
// Gives the window the program's icon (drawn here: fringe stripes on a dark square).
void SetProgramIcon(Fl_Window* window);
// Which title-bar commands the window manager offers for the window (Motif hints,
// honoured by most window managers); applied now when shown, else at the next call.
void SetWindowCommands(Fl_Window* window, bool minimize, bool maximize, bool close);
