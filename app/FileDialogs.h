// The shared open/save dialog record and the kept multi-file chooser. The header
// is toolkit-free so commands of every subsystem can ask for files.
#pragma once

#include <map>
#include <string>
#include <vector>

// Flags of the open/save record.
constexpr unsigned kFileMustExist = 0x1000;
constexpr unsigned kPathMustExist = 0x0800;

// One record shared by all open and save dialogs, reset by SetupFileDialog.
struct OpenFileNameRecord {
  std::string filter;       // "Text\0*.a;*.b\0..." (the Windows form) or FLTK's form
  int filterIndex = 1;      // 1-based, as the Windows form counts
  // Unless set, a filterIndex of 1 shows the row chosen last in this filter list instead.
  bool filterIndexChosen = false;
  std::string title = "Open File";
  unsigned flags = 0;
  std::string file;         // in: proposed name; out: the chosen path
  std::string initialDir;
  std::string defaultExtension;
};
extern OpenFileNameRecord gOpenFileName;
// The filter row last chosen in each filter list of the shared record (1-based).
extern std::map<std::string, int> gLastRecordFilterIndex;

void SetupFileDialog();
// Shows gOpenFileName as an open or a save dialog; true with gOpenFileName.file set when chosen.
bool ShowOpenFileDialog();
bool ShowSaveFileDialog();

// Multi-file chooser that remembers its filter; returns the number of files chosen (0 on cancel).
int ShowMultiFileChooser(const char* title, const char* filter, const char* presetFile);
// The paths chosen by the last ShowMultiFileChooser.
const std::vector<std::string>& ChosenFiles();
extern std::string gLastChooserFilter;
extern int gLastChooserFilterIndex;
