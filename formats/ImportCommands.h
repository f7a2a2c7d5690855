// Import, Import without Barycenter, Reload and drops: opening files as the model.
#pragma once

#include <functional>
#include <string>
#include <vector>

// Runs one road a model file comes by (an open, an append, a drop, files given at start or handed
// over). A failure it lets escape, memory run short in a step outside the readers' guard among
// them, is told in the out-of-memory family's words: the busy flags it set go down, the bar ends,
// and a model it had begun to replace is let go of rather than kept half made.
void RunModelFileRoad(const std::function<void()>& road);

// The import filter in FLTK's chooser form (54 lines) and in the Windows form (44 pairs).
extern const char* const kImportFltkFilter;
const std::string& ImportWindowsFilter();

// After one file: on success the recent files, the large-mesh question and the
// draw-model switch; the progress bar's idle state either way.
void FinishAfterOneFile(const char* path, int opened);
// Opens paths[0] and appends the others as Import does with several files: each file
// appended is drawn (normals, colours, buffers, box) before the next is read; then the
// large-mesh question.
void OpenSeveralFiles(const std::vector<std::string>& paths);

// Dropped text (one entry per line; file:// URIs percent-decoded) as paths.
std::vector<std::string> DroppedTextToPaths(const std::string& text);
// Opens what a drop delivered: GivenFilesMayReplaceModel, then OpenGivenFiles.
void OpenDroppedFiles(const std::string& text);
// Files dropped, given at start or handed over by a further start. One file: true once it is known
// to open and a changed model may go (asked, naming it). Several: true when the first cannot open
// (the others join the standing model) or the changed model may go.
bool GivenFilesMayReplaceModel(const std::vector<std::string>& paths);
// Opens the first file as the model and appends the others (to the standing model when the
// first fails), each told by name where it cannot be appended; one file opens as Import opens it.
void OpenGivenFiles(const std::vector<std::string>& paths);
