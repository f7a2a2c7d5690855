// Open and save dialogs through FLTK's file chooser, with the filter lists the program
// writes in the Windows form ("Text\0*.a;*.b\0...") or FLTK's form.
#pragma once

#include <string>
#include <vector>

struct FileFilter {
  std::string description;
  std::vector<std::string> patterns;  // "*.ply"
};

// "desc\0pat;pat\0desc\0pat\0" (length bytes; a double terminator also ends it).
std::vector<FileFilter> ParseWindowsFilter(const std::string& filter);
// FLTK's form ("desc\t*.{a,b}\n"), every pattern made case-insensitive.
std::string ToFltkFilter(const std::vector<FileFilter>& filters);
// Makes "*.ply" match "x.PLY" and "x.Ply" on a case-sensitive file system: "*.[pP][lL][yY]".
std::string CaseInsensitivePattern(const std::string& pattern);
// Applies CaseInsensitivePattern to every pattern of an FLTK filter text.
std::string CaseInsensitiveFltkFilter(const std::string& fltkFilter);

// One row of the chooser's filter list: what it shows and what it matches.
struct ChooserRow {
  std::string label;    // "Stanford Polygon Format (*.ply)"
  std::string pattern;  // "*.[pP][lL][yY]"
};
// Patterns longer than this are not repeated in a row's label.
constexpr size_t kLongestShownPattern = 40;
// "*.[pP][lL][yY]" read back as "*.ply".
std::string PlainPattern(const std::string& pattern);
// The rows of an FLTK filter text: labels name the plain patterns (unless the description
// already does or they are too many to read); matching keeps the case-insensitive ones.
std::vector<ChooserRow> ChooserRows(const std::string& fltkFilter);

// A save dialog only chooses a name: the command asks before replacing the file it will
// really write (platform/FileReplacement.h), which may have an extension added.
enum class FileDialogKind { Open, OpenMultiple, Save, Folder };

struct FileDialogRequest {
  FileDialogKind kind = FileDialogKind::Open;
  std::string title;
  std::string fltkFilter;   // FLTK's form
  int filterIndex = 0;      // 0-based
  std::string presetFile;
  std::string directory;
};

struct FileDialogResult {
  bool chosen = false;
  std::vector<std::string> paths;
  int filterIndex = 0;      // 0-based, the filter the user ended on
};

// Shows the chooser. A request without a directory opens in gLastFileFolder (the data
// folder at first); a bare preset name is proposed in that folder. The folder of a chosen
// file becomes gLastFileFolder.
FileDialogResult RunFileDialog(const FileDialogRequest& request);
// The folder of the last file opened or saved; empty until there is one.
extern std::string gLastFileFolder;
// Remembers the folder of path (a file, or the folder itself when it is one).
void RememberFileFolder(const std::string& path);
// Where a dialog without a directory of its own opens: gLastFileFolder, else the data
// folder, else the home folder, whichever exists first.
std::string FileDialogStartFolder();
// Tests answer file dialogs here instead of showing them; null = show the real one.
extern FileDialogResult (*gFileDialogOverride)(const FileDialogRequest& request);
