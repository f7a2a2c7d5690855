#include "app/FileDialogs.h"

#include <FL/Fl.H>

#include <map>

#include "platform/FileDialog.h"

OpenFileNameRecord gOpenFileName;
std::map<std::string, int> gLastRecordFilterIndex;
std::string gLastChooserFilter;
int gLastChooserFilterIndex = 0;

namespace {

constexpr const char* kOpenTitle = "Open File";
constexpr const char* kSaveTitle = "Save File As";

std::vector<std::string> gChosenFiles;

// The record's filter is in the Windows form when it holds a NUL; FLTK's form otherwise.
std::string FltkFilterOf(const std::string& filter) {
  if (filter.find('\0') != std::string::npos) return ToFltkFilter(ParseWindowsFilter(filter));
  return CaseInsensitiveFltkFilter(filter);
}

bool ShowRecord(FileDialogKind kind) {
  FileDialogRequest request;
  request.kind = kind;
  request.title = gOpenFileName.title;
  // A save dialog left with the record's open title says what it does.
  if (kind != FileDialogKind::Open && request.title == kOpenTitle) request.title = kSaveTitle;
  request.fltkFilter = FltkFilterOf(gOpenFileName.filter);
  // The first row unless the caller chose one: the row chosen last time in this list.
  const auto last = gLastRecordFilterIndex.find(gOpenFileName.filter);
  if (!gOpenFileName.filterIndexChosen && gOpenFileName.filterIndex == 1 && last != gLastRecordFilterIndex.end())
    gOpenFileName.filterIndex = last->second;
  request.filterIndex = gOpenFileName.filterIndex > 0 ? gOpenFileName.filterIndex - 1 : 0;
  request.presetFile = gOpenFileName.file;
  request.directory = gOpenFileName.initialDir;
  FileDialogResult result = RunFileDialog(request);
  if (!result.chosen || result.paths.empty()) return false;
  gOpenFileName.file = result.paths[0];
  gOpenFileName.filterIndex = result.filterIndex + 1;
  gLastRecordFilterIndex[gOpenFileName.filter] = gOpenFileName.filterIndex;
  return true;
}

}  // namespace

void SetupFileDialog() {
  gOpenFileName = OpenFileNameRecord();
  gOpenFileName.flags = kPathMustExist | kFileMustExist;
  gOpenFileName.title = kOpenTitle;
}

bool ShowOpenFileDialog() { return ShowRecord(FileDialogKind::Open); }

bool ShowSaveFileDialog() { return ShowRecord(FileDialogKind::Save); }

int ShowMultiFileChooser(const char* title, const char* filter, const char* presetFile) {
  // Whole: the import list is longer than a fixed buffer would hold, and a cut list loses rows.
  const std::string newFilter = filter ? std::string(filter) : std::string();
  if (newFilter != gLastChooserFilter) {
    gLastChooserFilter = newFilter;
    gLastChooserFilterIndex = 0;
  }
  FileDialogRequest request;
  request.kind = FileDialogKind::OpenMultiple;
  request.title = title ? title : "";
  request.fltkFilter = FltkFilterOf(gLastChooserFilter);
  request.filterIndex = gLastChooserFilterIndex;
  if (presetFile) request.presetFile = presetFile;
  FileDialogResult result = RunFileDialog(request);
  gLastChooserFilterIndex = result.filterIndex;
  // A modifier held while the dialog was open must not stay in effect afterwards.
  Fl::e_state = 0;
  gChosenFiles = result.chosen ? result.paths : std::vector<std::string>();
  return static_cast<int>(gChosenFiles.size());
}

const std::vector<std::string>& ChosenFiles() { return gChosenFiles; }
