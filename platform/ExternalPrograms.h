// Other programs of the desktop started for the user, without a shell and without waiting
// for them: a camera driver's settings panel.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// Starts argv[0], looked up on PATH, with argv as its arguments; a thread of its own reaps
// it when it ends, so no zombie is left and nobody waits. The child's id, or 0 when it could
// not be started (not installed, not executable, no arguments).
pid_t StartProgram(const std::vector<std::string>& argv);

// Starts the first installed of the V4L2 control programs that show a camera driver's own
// settings, qv4l2 and guvcview, on /dev/video<deviceIndex> ("-d /dev/videoN" for both).
// The name of the one started, empty when neither could be started.
std::string StartCameraControlProgram(int deviceIndex, pid_t* started = nullptr);
