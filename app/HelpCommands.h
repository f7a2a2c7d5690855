// The Help menu: the About, Keyboard Shortcuts, Mouse Controls and Documentation windows,
// the data folders and pages opened in the desktop, and the update check. Each window is
// built on first use and forgotten when closed.
#pragma once

#include <string>

class Fl_Double_Window;
class Fl_Browser;
class Fl_Widget;

extern Fl_Double_Window* gAboutWindow;
extern Fl_Double_Window* gKeyboardShortcutsWindow;
extern Fl_Double_Window* gMouseControlsWindow;
extern Fl_Double_Window* gDocumentationWindow;
extern Fl_Browser* gDocumentationBrowser;

void ShowAboutWindow(Fl_Widget* = nullptr, void* = nullptr);
Fl_Double_Window* BuildAboutWindow();
void ShowKeyboardShortcuts(Fl_Widget* = nullptr, void* = nullptr);
void ShowMouseControls(Fl_Widget* = nullptr, void* = nullptr);
void ShowDocumentation(Fl_Widget* = nullptr, void* = nullptr);
void CloseAboutWindow(Fl_Widget* = nullptr, void* = nullptr);
void CloseKeyboardShortcuts(Fl_Widget* = nullptr, void* = nullptr);
void CloseMouseControls(Fl_Widget* = nullptr, void* = nullptr);
void CloseDocumentation(Fl_Widget* = nullptr, void* = nullptr);

void OpenOnlineDocumentation(Fl_Widget* = nullptr, void* = nullptr);
void OpenHomePage(Fl_Widget* = nullptr, void* = nullptr);
void OpenVideoTutorials(Fl_Widget* = nullptr, void* = nullptr);
void OpenHelpForum(Fl_Widget* = nullptr, void* = nullptr);
void OpenSampleFilesFolder(Fl_Widget* = nullptr, void* = nullptr);
void OpenCapturedImagesFolder(Fl_Widget* = nullptr, void* = nullptr);
void OpenCapturedVideosFolder(Fl_Widget* = nullptr, void* = nullptr);
void CheckForUpdates(Fl_Widget* = nullptr, void* = nullptr);

// Opens target in the desktop (no shell); says so when it cannot. Tests replace the opener.
bool OpenInDesktop(const std::string& target);
extern bool (*gDesktopOpener)(const std::string& target);

// The window's top-left corner centred in the work area.
void CentreInWorkArea(Fl_Double_Window* window);

// The two About pictures, drawn by the program (RGBA rows, top first).
void DrawAboutEmblem(unsigned char* rgba);   // 256 x 256
void DrawAboutBanner(unsigned char* rgba);   // 242 x 100
