// What the file dialogs remember, as a test found it, put back when the guard ends: the folder
// of the last file chosen, the row chosen last in each filter list of the shared record and in
// the multi-file chooser, the shared record itself, and the dialog a test answers in place of
// the user (with the scripted answers). A dialog opens where the last one left off: a test that
// chose a file or a row leaves them for the next.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "app/FileDialogs.h"
#include "platform/FileDialog.h"
#include "tests/support/ScriptedFileDialog.h"

class FileDialogKept {
 public:
  FileDialogKept() = default;
  ~FileDialogKept() {
    gLastFileFolder = lastFolder_;
    gLastRecordFilterIndex = recordRows_;
    gLastChooserFilter = chooserFilter_;
    gLastChooserFilterIndex = chooserRow_;
    gOpenFileName = record_;
    gFileDialogOverride = override_;
    gDialogAnswer = answer_;
    gDialogFilter = answerRow_;
    gDialogPaths = answerPaths_;
  }
  FileDialogKept(const FileDialogKept&) = delete;
  FileDialogKept& operator=(const FileDialogKept&) = delete;

 private:
  std::string lastFolder_ = gLastFileFolder;
  std::map<std::string, int> recordRows_ = gLastRecordFilterIndex;
  std::string chooserFilter_ = gLastChooserFilter;
  int chooserRow_ = gLastChooserFilterIndex;
  OpenFileNameRecord record_ = gOpenFileName;
  FileDialogResult (*override_)(const FileDialogRequest&) = gFileDialogOverride;
  std::string answer_ = gDialogAnswer;
  int answerRow_ = gDialogFilter;
  std::vector<std::string> answerPaths_ = gDialogPaths;
};
