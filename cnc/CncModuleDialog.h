// The "CNC Cutting Simulation Module" window: the simulation's control panel.
#pragma once

class Fl_Widget;
class Fl_Double_Window;
class Fl_Spinner;

// Menu callback: builds and shows the window (nothing while one exists or while scanning).
void ShowCncSimulationDialog(Fl_Widget* widget = nullptr, void* userData = nullptr);
// The callback of "Apply" and of every check and radio button: dispatches on the label.
void CncDialogCallback(Fl_Widget* widget, void* userData = nullptr);
// "OK" and the window's close: stops the run, the recording and the tool display.
void CloseCncDialog(Fl_Widget* widget = nullptr, void* userData = nullptr);
// Menu callback of Tools > Simulation > "Generate Offset Surface".
void GenerateOffsetSurfaceCommand(Fl_Widget* widget = nullptr, void* userData = nullptr);

// The window while it exists, and its spinner of a label ("CL1-X", ...), for tests.
Fl_Double_Window* CncDialogWindow();
Fl_Spinner* CncDialogSpinner(const char* label);
