// What every reader's fuzz target shares: a quiet user interface, a small model open
// before each input, the input written to a file of the target's extension and
// opened through OpenModelFile (the program's own entry), then the model invariants.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Once per process: the quiet interface, the helper's path, a private folder.
void InitializeFuzzing();
// The small model every input meets (a unit cube).
void OpenSmallModel();
// Writes data to "input.<extension>" in the private folder; the path.
std::string WriteFuzzInput(const uint8_t* data, size_t size, const std::string& extension);
// Opens path as the program does and aborts when the invariants fail: a failed open
// left the cube exactly as it was; a successful one left only valid indices.
void OpenAndCheck(const std::string& path);
// One whole run: cube, file, open, checks.
void FuzzOneModelFile(const uint8_t* data, size_t size, const std::string& extension);
// Prompts (a threshold, say) get this answer instead of a cancel.
void AnswerPrompts(const char* answer);
// The formats that try Assimp first and then a reader of our own: without the helper
// every input reaches our reader (the helper's own target is fuzz_assimp).
void LeaveOutImportHelper();
// The private folder the inputs are written to.
const std::string& FuzzFolder();
// Picks one of a blank-separated list of extensions by the first byte, which is
// then dropped from the data.
std::string PickExtension(const uint8_t** data, size_t* size, const char* extensions);
