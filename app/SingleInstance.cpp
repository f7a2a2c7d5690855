#include "app/SingleInstance.h"

#include <FL/Fl.H>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "app/MainWindow.h"
#include "app/OpenGLRenderingWindow.h"
#include "app/Settings.h"
#include "app/seam/UserInterface.h"
#include "formats/ExportDialog.h"
#include "formats/ImportHelper.h"
#include "formats/ModelFiles.h"
#include "platform/InstanceSocket.h"
#include "platform/WindowHintsGui.h"
#include "scan/ScanCommands.h"
#include "scan/ScanState.h"
#include "scan/ScanTriangulation.h"

namespace {

int gInstanceSocket = -1;
std::string gInstanceSocketPath;

// How often a path handed over during a long command looks again.
constexpr double kBusyRetrySeconds = 0.25;

int gPathsWaiting = 0;

void RetryPathFromPipe(void* path) {
  --gPathsWaiting;
  OpenPathFromPipe(static_cast<char*>(path));
}

void ReceivePathOnGuiThread(void* path) {
  RaiseWindowToFront(gMainWindow);
  OpenPathFromPipe(static_cast<char*>(path));
}

void DeliverPath(const std::string& text, void*) { PostPathToGuiThread(text); }

void PipeServerThread() {
  int backoffMs = 100;
  for (;;) {
    ServeInstanceSocket(gInstanceSocket, getuid(), DeliverPath, nullptr);
    // The socket stopped working: claim it again, waiting longer after each failure.
    close(gInstanceSocket);
    gInstanceSocket = -1;
    for (;;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(backoffMs));
      backoffMs = std::min(backoffMs * 2, 5000);
      InstanceClaim claim = ClaimInstanceSocket(gInstanceSocketPath, &gInstanceSocket);
      if (claim == InstanceClaim::First) break;
      if (claim == InstanceClaim::AlreadyRunning) return;  // another start owns it now
    }
    backoffMs = 100;
  }
}

}  // namespace

bool CreateInstancePipe() {
  gInstanceSocketPath = InstanceSocketPath();
  if (gInstanceSocketPath.empty()) return false;
  return ClaimInstanceSocket(gInstanceSocketPath, &gInstanceSocket) == InstanceClaim::First;
}

bool SendPathToRunningInstance(const char* path) {
  if (!path) return false;
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(path, error);
  if (error) return false;
  std::string socketPath = gInstanceSocketPath.empty() ? InstanceSocketPath() : gInstanceSocketPath;
  return !socketPath.empty() && SendInstanceMessage(socketPath, absolute.string());
}

void StartPipeServerThread() { std::thread(PipeServerThread).detach(); }

void PostPathToGuiThread(const std::string& path) {
  char* copy = strdup(path.c_str());
  if (copy && Fl::awake(ReceivePathOnGuiThread, copy) != 0) std::free(copy);
}

int HandedOverPathsWaiting() { return gPathsWaiting; }

void OpenPathFromPipe(char* path) {
  // Also while the question about the model (or the save it leads to) is open: the model it is
  // about stays until it is answered.
  if (AnyBusyFlagSet() || ModelQuestionOpen()) {
    ++gPathsWaiting;
    Fl::add_timeout(kBusyRetrySeconds, RetryPathFromPipe, path);
    return;
  }
  std::printf("Opening a file handed over by a further start: %s\n", path);
  std::fflush(stdout);
  // The handed-over file replaces the model: a changed one is offered for saving first, once the
  // file is known to open as far as its reader's first step (the bar ends full as after any open).
  if (CheckFileBeforeAskingToOpen(path) && ChangedModelMayBeDropped("Open", path)) {
    // A live scan keeps its mesh and lets go of the camera before another model replaces it.
    if (gSurfaceScanning || gPointCloudRendering) StopScanningKeepMesh();
    OpenFileFromShell(path);
  }
  DropSceneParsedAhead();
  std::free(path);
}
