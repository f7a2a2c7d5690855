// Runs a third-party parser in the helper executable "orvane-import-helper": started
// directly (posix_spawn, no shell) with a memory limit (RLIMIT_AS) and a time limit;
// it answers through a pipe. A crash, abort, limit or timeout there is a failed read
// here with a reason; the program and its open model are never touched by it.
#pragma once

#include <string>

#include "formats/ForeignScene.h"

// The reason ParseInHelper gives when the helper ran short of memory (at its limit, or ended by the
// system for want of it): it begins with these words, which name memory and do not blame the file.
extern const char* const kReaderShortOfMemoryText;
bool IsReaderShortOfMemory(const std::string& reason);

// Where the helper is: empty = "orvane-import-helper" next to the running executable
// (tests, benchmarks and fuzz targets set the path their build made).
extern std::string gImportHelperPath;

struct ImportHelperLimits {
  long long memoryBytes = 0;  // 0: 64 times the file's size, at least 1 GB, at most half the RAM
  double seconds = 0.0;       // 0: 60 s and one more per MB of file
};
extern ImportHelperLimits gImportHelperLimits;

// The helper's path as it will be started.
std::string ImportHelperPath();
// Parses path with the library of format in the helper. False with a reason for the
// user: the library's own, or what stopped the helper. True with the reader's words on
// what it left out of the file, if any (legacy VTK's lines, and polygons and strips that make no face).
// argument: one more word for the helper (the DICOM threshold), or null.
// forGood (when given): true when no other reader may try the file: the helper was
// stopped by its memory or time limit or answered with too much, or the bridge refused
// what the library read (scene->refused), rather than finding the file unreadable.
bool ParseInHelper(ForeignFormat format, const char* path, ForeignScene* scene, std::string* reason,
                   const char* argument = nullptr, bool* forGood = nullptr);

// Parses path ahead of its open (the check before the question about a changed model reads a file as
// far as its open would refuse it), as ParseInHelper does: false with the reason and *forGood; true
// with *parsed pointing at the scene, which the next ParseInHelper of the same format and file takes
// instead of parsing it again, while the file is unchanged.
bool ParseAheadInHelper(ForeignFormat format, const char* path, const ForeignScene** parsed, std::string* reason,
                        bool* forGood);
// Lets go of a scene parsed ahead that no open took.
void DropSceneParsedAhead();
