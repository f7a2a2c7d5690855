// The turntable camera in the program: it replaces the camera "Cam Argument" opens, and
// its projector is the pattern window. Each pattern change the capture thread posts is
// followed by a note that the GUI thread runs right after the change itself and that
// hands the stage what the window's box shows then. Completed sequences are counted as
// the capture thread hands them over and as the GUI thread has converted them.
#pragma once

#include <opencv2/core.hpp>

#include "tests/scan/TurntableCamera.h"

namespace turntable {

// After the pattern import (which installs the program's posters), before "Start Cam".
void AttachStage(Stage& stage);
// After the camera has stopped: the real camera and the program's posters again.
void DetachStage();
long long SequencesPosted();
long long SequencesConverted();
// The picture the pattern window's box shows, in grey: empty for a box without a
// picture (white), black when there is no window.
cv::Mat PatternBoxPicture();

}  // namespace turntable
