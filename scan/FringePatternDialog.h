// The "Sinusoidal Fringe Pattern Generation" window: generator settings, the pattern
// type, and the buttons that generate, show, plot and save the set. GUI thread.
#pragma once

class Fl_Widget;
class Fl_Double_Window;

// Builds and shows the window unless one is open.
void ShowFringePatternDialog(Fl_Widget* = nullptr, void* = nullptr);
// Hides and forgets the window (its close callback).
void CloseFringePatternDialog(Fl_Widget* = nullptr, void* = nullptr);
// The open window, or null (tests drive its widgets).
Fl_Double_Window* FringePatternDialogWindow();

void OnGenerateFringePatterns(Fl_Widget*, void*);
void SelectFringePatternType(Fl_Widget* choice, void*);
void ShowFringePattern(Fl_Widget*, void*);
void ShowFringePatternPlot(Fl_Widget*, void*);
void SaveFringePatternsToDisk(Fl_Widget*, void*);
// The picture windows "Show Pattern" and "Show Plot" have opened and that are still shown.
int OpenFringePictureWindows();
