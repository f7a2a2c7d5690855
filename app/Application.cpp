#include "app/Application.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/glut.H>

#include <cstdio>
#include <cstring>

#include "app/lifecycle/Lifecycle.h"
#include "app/MainWindow.h"
#include "app/OpenGLRenderingWindow.h"
#include "app/Settings.h"
#include "platform/ShellHelpers.h"
#include "app/model/Model.h"
#include "formats/ExportDialog.h"
#include "formats/ImportCommands.h"
#include "formats/ModelFiles.h"
#include "platform/Folders.h"
#include "platform/UpdateCheck.h"
#include "scan/CameraCapture.h"
#include "scan/CameraVideoHandOver.h"
#include "scan/CameraCommands.h"
#include "scan/CameraModulePanel.h"
#include "scan/LiveScanning.h"
#include "scan/PatternWindow.h"
#include "scan/PhaseMaps.h"
#include "scan/PhaseUnwrapping.h"
#include "scan/ScanModule.h"
#include "scan/ScanningModuleWindow.h"
#include "scan/VirtualScannerWindow.h"
#include "view/ModelBuffers.h"
#include "view/ScreenRecorder.h"
#include "app/model/RenderFlags.h"
#include "view/ViewCallbacks.h"
#include "view/ViewFrame.h"


int ParseExtraArgument(int, char** argv, int& i) {
  if (std::strcmp(argv[i], "-switch") == 0) {
    ++i;
    return 1;
  }
  return 0;
}

bool OpenGLVersionAtLeast2(const char* version) {
  int major = 0;
  return version && std::sscanf(version, "%d", &major) == 1 && major >= 2;
}

void CheckOpenGLVersion() {
  if (gGlutWindowId) glutSetWindow(gGlutWindowId);
  const bool context = MakeViewContextCurrent();
  const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  if (OpenGLVersionAtLeast2(version)) {
    gVboSupported = true;
    // A file given at start was opened before this check.
    if (context) CreateMissingModelBuffers();
    return;
  }
  SetViewToggle(kToggleShading, false);
  ShowMessageBox(
      "OpenGL driver version of THIS PC may not support many rendering features such as VBO. OpenGL >= 2.0 is "
      "required.",
      "Information", MessageIcon::Information);
}

void StartApplication(int argc, char** argv, const char* fileToOpen) {
  StartApplication(argc, argv, fileToOpen ? std::vector<std::string>{fileToOpen} : std::vector<std::string>());
}

void OpenFilesGivenAtStart(const std::vector<std::string>& files) {
  // Before the event loop and its backstop: what the open lets escape is told here.
  RunModelFileRoad([&files] {
    OpenGivenFiles(files);
    EndProgressBar();
  });
}

void StartApplication(int argc, char** argv, const std::vector<std::string>& filesToOpen) {
  gBoundingBoxMax = gBoundingBoxMin = gBoundingBoxCenter = gBoundingBoxSize = Float3{};
  Fl::visual(FL_RGB);
  // Desktops group and name windows by their class; FLTK's default is "FLTK".
  Fl_Window::default_xclass("orvane-scanner");
  gWorkArea = ReadWorkArea();
  Fl::set_color(FL_BACKGROUND_COLOR, 240, 240, 240);
  BuildMainWindow();
  gExeFolder = GetExecutableFolder();
  gDataFolder = DataFolderFor(GetDocumentsFolder());
  const std::string settings = gDataFolder + "settings.ini";
  LoadSettings(settings.c_str());
  LoadRecentFiles(settings.c_str());
  const std::string settingsLoss = SettingsFileLoss(settings.c_str());
  ApplyTheme(gTheme);
  BuildMainWindowExtras();
  BuildCameraModulePanel();
  int next = 1;
  Fl::args(argc, argv, next, ParseExtraArgument);
  ShowMainWindowWithView(argc, argv);
  InitGLState();
  CreatePopupMenus();
  RegisterViewCallbacks();
  win_sparkle_init();
  ApplyStartupRule(gStartupWindowSize);
  OpenFilesGivenAtStart(filesToOpen);
  CheckOpenGLVersion();
  // Told over the window the start has shown, once: the next save writes the file whole.
  if (!settingsLoss.empty()) ShowMessageBox(settingsLoss, "Warning", MessageIcon::Warning);
}

void RecoverFromEscapedFailure(std::exception_ptr failure) {
  // The command it cut short will not put its flags down, nor let go of a menu it held open.
  ClearBusyFlags();
  if (Fl::grab()) Fl::grab(nullptr);
  if (Fl::pushed()) Fl::pushed(nullptr);
  ReportEscapedFailure(failure);
  RequestViewRedraw();
}

int RunEventLoop() {
  // A command that ran out of memory, or that a library stopped with an exception, ends as a
  // report, never as the end of the program: the user's model and windows stay.
  for (;;) {
    try {
      return Fl::run();
    } catch (...) {
      RecoverFromEscapedFailure(std::current_exception());
    }
  }
}

int RunApplication(int argc, char** argv, const std::vector<std::string>& filesToOpen) {
  StartApplication(argc, argv, filesToOpen);
  return RunEventLoop();
}

void SetMainWindowLabel(const std::string& title) {
  if (!gMainWindow) return;
  gMainWindow->copy_label(title.c_str());
  gMainWindow->iconlabel("ORVANE");
}

void NewProject(Fl_Widget*, void*) {
  if (!ChangedModelMayBeDropped("New Project")) return;
  // The model stays drawn until the reset drops it: a box of what closes first shows it behind.
  // The scanner's windows close as their close boxes close them, before the reset.
  if (gVirtualScannerWindow) CloseVirtualScanner();
  if (gScanModuleWindow) CloseScanningModule();
  StopCamera(nullptr, nullptr);
  CloseCameraModule();
  // A recording under way ends with the project, its video at the chosen path.
  FinishScreenRecording();
  ResetSystem(true);
  SetWindowTitle(" ");
  gModelChanged = false;
}

void SaveSettingsAndExit(Fl_Widget*, void*) {
  // Escape reaches a window's close callback too, as a shortcut or, closed by the key routing,
  // still as the key press; only the close box and Exit end the program.
  if ((Fl::event() == FL_SHORTCUT || Fl::event() == FL_KEYBOARD) && Fl::event_key() == FL_Escape) return;
  if (!ChangedModelMayBeDropped("Exit")) return;
  SaveSettings();
  ShutdownApplication(0);
}

void RunShutdownSteps(int) {
  // A recording under way is finished first, while the view it records is still there.
  FinishScreenRecording();
  // Buffers and textures are deleted in the view's own GL context.
  // The capture thread ends before anything it uses is released.
  StopCamera(nullptr, nullptr);
  // A camera video still being finished is kept whole, and what became of it is shown now: a
  // message posted from here on is never shown.
  WaitForCameraVideos();
  DestroyPatterns();
  ReleaseSequenceBuffers();
  ReleaseScanPhaseMaps();
  ReleaseUnwrapWorkspace();
  if (gGlutWindowId) glutSetWindow(gGlutWindowId);
  ResetSystem(true);
  win_sparkle_cleanup();
}
