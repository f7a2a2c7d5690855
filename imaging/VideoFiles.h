// Checks of an AVI file a video writer has finished. OpenCV's writers say nothing of a failed
// write, so a recording is kept only when its file is whole.
#pragma once

#include <functional>
#include <string>

struct AsideFile;

// The frames of the AVI file at path, read from its own structure (no video backend, any
// codec): -1 unless its RIFF chunks fill it exactly, each chunk inside its parent, and an
// 'idx1' index, where there is one, lists the frames of the first 'movi' list.
long AviFrameCount(const std::string& path);
// True when the AVI file at path is whole and holds frames frames.
bool VideoIsWhole(const std::string& path, long frames);

// Why the writes to path failed, which the writer keeps to itself: a block appended to the
// file it left meets the same error (the file is to be thrown away after). Empty when the
// block is written.
std::string WhyWritesFailed(const std::string& path);

// Finishes a video written aside: it takes the chosen file's place only when it reads back
// whole with frames frames (true). Otherwise nothing is left of it and *reason says why, a
// sentence for the user.
bool FinishVideoAside(AsideFile* aside, long frames, std::string* reason);
// The same for a video the program numbers itself, which never replaces a file: it takes the
// first free name of the chosen one and those nextName gives (FinishAsideAsNew); *named.
bool FinishNumberedVideoAside(AsideFile* aside, long frames, const std::function<std::string()>& nextName,
                              std::string* named, std::string* reason);

// The messages of a video that cannot be started and of one that ended unsaved.
std::string VideoCannotBeSavedText(const std::string& path, const std::string& reason);
std::string VideoNotSavedText(const std::string& path, const std::string& reason);
