// Where this user's files live, and opening folders and addresses in the desktop.
#pragma once

#include <string>

// The user's documents folder: $XDG_DOCUMENTS_DIR, else the XDG user-dirs entry,
// else $HOME/Documents; no trailing "/". Empty when no home folder is known.
std::string GetDocumentsFolder();
// The folder of the running executable with a trailing "/" (from /proc/self/exe).
std::string GetExecutableFolder();
// Opens a folder, file or URL with xdg-open, started without a shell. False when it cannot start.
bool OpenWithDesktop(const std::string& target);
