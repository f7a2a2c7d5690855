// Other programs of the desktop started for the user, without a shell and without waiting
// for them: a camera driver's settings panel.
#pragma once

#include <sys/types.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

// What became of a started program, filled by the thread that reaps it; read under `lock`.
struct ProgramOutcome {
  std::mutex lock;
  bool ended = false;
  int exitStatus = 0;       // the exit code, or 128 + the signal that ended it
  std::string errorOutput;  // the last few kilobytes it wrote to its standard error
};

// Starts argv[0], looked up on PATH, with argv as its arguments; a thread of its own reaps
// it when it ends, so no zombie is left and nobody waits. What the program writes to its
// standard error goes to a file of no name, whose end reaches ours when the program ends (the
// program outlives this one unharmed); its end is told in *outcome when given. The child's
// id, or 0 when it could not be started (not installed, not executable, no arguments).
pid_t StartProgram(const std::vector<std::string>& argv, std::shared_ptr<ProgramOutcome>* outcome = nullptr);

// True once the program has ended with a non-zero status or by a signal; *text then holds
// the last lines it wrote to its standard error (at most two, or empty).
bool ProgramEndedWithError(ProgramOutcome& outcome, std::string* text);

// Starts the first installed of the V4L2 control programs that show a camera driver's own
// settings on /dev/video<deviceIndex>: "qv4l2 -d /dev/videoN", else guvcview in its control
// panel mode, "guvcview -d /dev/videoN -z" (without -z it would stream from the camera the
// caller holds open, and fail). The name of the one started, empty when neither could be.
std::string StartCameraControlProgram(int deviceIndex, pid_t* started = nullptr,
                                      std::shared_ptr<ProgramOutcome>* outcome = nullptr);
