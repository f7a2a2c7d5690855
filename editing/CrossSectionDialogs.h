// The "Graphs Module" window: six cross-section profiles shown as line charts and saved as text.
#pragma once

class Fl_Widget;
class Fl_Double_Window;

void ShowGraphsModule(Fl_Widget* = nullptr, void* = nullptr);
// Opens a chart window of the row's profile (row 0 .. 5); returns it for tests.
Fl_Double_Window* ShowCrossSectionGraph(int row, int n, float offset);
void ShowCrossSectionGraphXZ(int n, float offset);
void ShowCrossSectionGraphYZ(int n, float offset);
void ShowCrossSectionGraphXY(int n, float offset);
void ShowCrossSectionGraphZY(int n, float offset);
void ShowCrossSectionGraphZX(int n, float offset);
void ShowCrossSectionGraphYX(int n, float offset);
// "Save": asks for a file; the chosen filter decides which profile is written.
void SaveCrossSectionGraph(Fl_Widget* = nullptr, void* = nullptr);
