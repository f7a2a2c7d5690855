// A file dialog answered by the test: the chosen path (none when empty) and filter row
// (0-based). Installed as gFileDialogOverride = AnswerDialog.
#pragma once

#include <string>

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
