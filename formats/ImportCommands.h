// Import, Import without Barycenter, Reload and drops: opening files as the model.
#pragma once

#include <string>
#include <vector>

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
// Opens what a drop delivered.
void OpenDroppedFiles(const std::string& text);
