// Help > "System Information": processor, memory, hardware address and the OpenGL
// driver's identity and limits, read once when the window is built.
#pragma once

#include <string>

class Fl_Double_Window;
class Fl_Widget;

extern Fl_Double_Window* gSystemInformationWindow;

void ShowSystemInformation(Fl_Widget* = nullptr, void* = nullptr);
Fl_Double_Window* BuildSystemInformationWindow();
void CloseSystemInformation(Fl_Widget* = nullptr, void* = nullptr);

// An OpenGL string, or "Not available" without a current context.
std::string GlStringOrNotAvailable(unsigned name);
