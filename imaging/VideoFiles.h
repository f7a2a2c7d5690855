// Checks of an AVI file a video writer has finished. OpenCV's writers say nothing of a failed
// write, so a recording is kept only when its file reads back whole.
#pragma once

#include <string>

// True when the RIFF chunks of the AVI file at path fill it exactly (a cut file ends inside
// one, or keeps the size left open at the start) and it reads back with frames frames.
bool VideoIsWhole(const std::string& path, long frames);

// Why the writes to path failed, which the writer keeps to itself: a block appended to the
// file it left meets the same error (the file is to be thrown away after). Empty when the
// block is written.
std::string WhyWritesFailed(const std::string& path);
