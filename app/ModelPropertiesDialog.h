// Rendering > "Model Properties": counts, area, volume, centre and bounding box of the
// current model, filled in when the user presses Apply.
#pragma once

class Fl_Double_Window;
class Fl_Widget;

extern Fl_Double_Window* gModelPropertiesWindow;  // null while closed

void ShowModelProperties(Fl_Widget* = nullptr, void* = nullptr);
void UpdateModelProperties(Fl_Widget* = nullptr, void* = nullptr);
void CloseModelProperties(Fl_Widget* = nullptr, void* = nullptr);
