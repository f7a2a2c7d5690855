#include "app/SingleInstance.h"

#include <FL/Fl.H>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <thread>

#include "app/MainWindow.h"
#include "app/OpenGLRenderingWindow.h"
#include "app/Settings.h"
#include "app/seam/UserInterface.h"
#include "formats/ExportDialog.h"
#include "formats/ImportCommands.h"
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

void RetryPathsFromPipe(void* paths) {
  --gPathsWaiting;
  OpenPathsFromPipe(static_cast<std::vector<std::string>*>(paths));
}

void ReceivePathsOnGuiThread(void* paths) {
  RaiseWindowToFront(gMainWindow);
  OpenPathsFromPipe(static_cast<std::vector<std::string>*>(paths));
}

void DeliverPaths(const std::vector<std::string>& texts, void*) { PostPathsToGuiThread(texts); }

void PipeServerThread() {
  int backoffMs = 100;
  for (;;) {
    ServeInstanceSocket(gInstanceSocket, getuid(), DeliverPaths, nullptr);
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

bool SendPathsToRunningInstance(const std::vector<std::string>& paths) {
  if (paths.empty()) return false;
  std::vector<std::string> absolute;
  for (const std::string& path : paths) {
    if (absolute.size() == kInstanceMessagesMax) {
      std::fprintf(stderr, "Only the first %zu files are handed over to the running program.\n",
                   kInstanceMessagesMax);
      break;
    }
    std::error_code error;
    std::filesystem::path made = std::filesystem::absolute(path, error);
    if (error) return false;
    absolute.push_back(made.string());
  }
  std::string socketPath = gInstanceSocketPath.empty() ? InstanceSocketPath() : gInstanceSocketPath;
  return !socketPath.empty() && SendInstanceMessages(socketPath, absolute);
}

void StartPipeServerThread() { std::thread(PipeServerThread).detach(); }

void PostPathToGuiThread(const std::string& path) { PostPathsToGuiThread({path}); }

void PostPathsToGuiThread(const std::vector<std::string>& paths) {
  auto* copy = new (std::nothrow) std::vector<std::string>(paths);
  if (copy && Fl::awake(ReceivePathsOnGuiThread, copy) != 0) delete copy;
}

int HandedOverPathsWaiting() { return gPathsWaiting; }

void OpenPathFromPipe(char* path) {
  auto* paths = new std::vector<std::string>{path};
  std::free(path);
  OpenPathsFromPipe(paths);
}

void OpenPathsFromPipe(std::vector<std::string>* paths) {
  // Also while the question about the model (or the save it leads to) is open: the model it is
  // about stays until it is answered.
  if (AnyBusyFlagSet() || ModelQuestionOpen()) {
    ++gPathsWaiting;
    Fl::add_timeout(kBusyRetrySeconds, RetryPathsFromPipe, paths);
    return;
  }
  const std::unique_ptr<std::vector<std::string>> owned(paths);
  if (paths->empty()) return;
  for (size_t i = 0; i < paths->size(); ++i)
    std::printf("%s a file handed over by a further start: %s\n", i == 0 ? "Opening" : "Appending",
                (*paths)[i].c_str());
  std::fflush(stdout);
  RunModelFileRoad([paths] {
    // The first file replaces the model: a changed one is offered for saving first, once the file
    // is known to open as far as its reader's first step (the bar ends full as after any open); the
    // others are appended as to a drop of them.
    if (GivenFilesMayReplaceModel(*paths)) {
      // A live scan keeps its mesh and lets go of the camera before another model replaces it.
      if (gSurfaceScanning || gPointCloudRendering) StopScanningKeepMesh();
      OpenGivenFiles(*paths);
    }
    DropSceneParsedAhead();
  });
}
