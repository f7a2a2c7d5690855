// A file dialog answered by the test: the chosen path (none when empty) and filter row
// (0-based). Installed as gFileDialogOverride = AnswerDialog.
#pragma once

#include <string>
#include <vector>

#include "platform/FileDialog.h"

inline std::string gDialogAnswer;
inline int gDialogFilter = 0;
inline FileDialogResult AnswerDialog(const FileDialogRequest&) {
  FileDialogResult result;
  result.chosen = !gDialogAnswer.empty();
  if (result.chosen) result.paths.push_back(gDialogAnswer);
  result.filterIndex = gDialogFilter;
  return result;
}

// A file dialog that answers with all of these paths (none: cancelled), on the filter row it
// was opened on. Installed as gFileDialogOverride = AnswerDialogPaths.
inline std::vector<std::string> gDialogPaths;
inline FileDialogResult AnswerDialogPaths(const FileDialogRequest& request) {
  FileDialogResult result;
  result.chosen = !gDialogPaths.empty();
  result.paths = gDialogPaths;
  result.filterIndex = request.filterIndex;
  return result;
}
