// Building and running the application, the project commands of the File menu,
// the window title and the shutdown path.
#pragma once

#include <exception>
#include <string>
#include <vector>

// gWindowTitle, gMainWindowTitle and SetWindowTitle live in the seam.
#include "app/seam/ViewHooks.h"

class Fl_Widget;

// Builds the user interface, reads the settings, shows the main window with the view
// and opens the files given as a drop of them does (the first as the model, the others
// appended), or fileToOpen (or nothing).
void StartApplication(int argc, char** argv, const std::vector<std::string>& filesToOpen);
void StartApplication(int argc, char** argv, const char* fileToOpen);
// The files given on the command line, opened as StartApplication opens them: the first as the
// model, the others appended to it.
void OpenFilesGivenAtStart(const std::vector<std::string>& files);
// StartApplication, then the event loop.
int RunApplication(int argc, char** argv, const std::vector<std::string>& filesToOpen);
// Fl::run, outliving any exception a callback lets escape: each is recovered from as below and
// the loop goes on, until no window is shown.
int RunEventLoop();
// What the event loop does with such an exception: busy flags and held menus let go of, the
// out-of-memory family's report (text A for a failed allocation, #11 for anything else).
void RecoverFromEscapedFailure(std::exception_ptr failure);
// The extra option handler of the command-line parser: "-switch" is taken and does nothing.
int ParseExtraArgument(int argc, char** argv, int& i);
// File > New Project and Alt+n: resets everything and clears the title's file name (a changed model
// is offered for saving first).
void NewProject(Fl_Widget* widget = nullptr, void* userData = nullptr);
// The seam's title hook: the main window's label becomes title, its icon label "ORVANE".
void SetMainWindowLabel(const std::string& title);
// The close box of the main window and File > Exit: settings saved, then a normal shutdown; a changed
// model is offered for saving first, and Cancel keeps the program running.
void SaveSettingsAndExit(Fl_Widget* widget = nullptr, void* userData = nullptr);
// What the shell does before the process ends (ShutdownApplication runs it through the seam).
void RunShutdownSteps(int exitCode);
// True for an OpenGL version string of 2.0 or later.
bool OpenGLVersionAtLeast2(const char* version);
// Sets gVboSupported from the view's GL context, or warns and turns "Shading" off.
void CheckOpenGLVersion();
