/*
 * Menu callbacks that export the recorded tool path to a text file and import one from a text
 * file. Both reset the shared gOpenFileName dialog state with SetupFileDialog before setting its
 * filter and title. Export checks that a path exists, adds the extension, asks before replacing,
 * and writes through WriteReplacing. Import hands the chosen file to ImportGCodeFile.
 */
#include "cnc/GCodeCommands.h"

#include <string>

#include "app/FileDialogs.h"
#include "app/seam/UserInterface.h"
#include "cnc/CncState.h"
#include "cnc/GCodeFiles.h"
#include "platform/FileReplacement.h"

namespace {

// "txt (*.txt)", "*.txt" in the Windows form.
std::string TextFilter() {
  // Each entry is a description, NUL, a pattern, NUL, and an extra NUL ends the list. push_back is
  // needed because a string literal stops at its first NUL.
  std::string filter = "txt (*.txt)";
  filter.push_back('\0');
  filter.append("*.txt");
  filter.push_back('\0');
  filter.push_back('\0');
  return filter;
}

}  // namespace

void ExportGCode(Fl_Widget*, void*) {
  if (gToolPathPointCount <= 0 || !gToolPathPoints) {
    ShowMessageBox("Why don't you create G-code first.", "Error", MessageIcon::Error);
    return;
  }
  SetupFileDialog();
  gOpenFileName.filter = TextFilter();
  gOpenFileName.title = "Export Text File As";
  if (!ShowSaveFileDialog()) return;
  const std::string path = GCodeExportPath(gOpenFileName.file);
  if (!ConfirmReplacing(path)) return;
  // The count is clamped to the capacity; for example, 1200 points over a capacity of 1000 writes
  // 1000.
  const int count = gToolPathPointCount < gToolPathCapacity ? gToolPathPointCount : gToolPathCapacity;
  // The lambda writes to whatever path WriteReplacing hands it, not to path itself.
  if (WriteReplacing(path, [&](const char* aside) { return WriteGCodeFile(aside, gToolPathPoints, count); }))
    ShowMessageBox("File has been exported at " + path, "Done", MessageIcon::Information);
  else
    ShowMessageBox(WithWriteFailureReason("File is not saved:\n" + path), "Error", MessageIcon::Error);
}

void ImportGCode(Fl_Widget*, void*) {
  SetupFileDialog();
  // Only the import sets a default extension; the export adds ".txt" itself through
  // GCodeExportPath.
  gOpenFileName.defaultExtension = "txt";
  gOpenFileName.title = "Open G-code File";
  gOpenFileName.filter = TextFilter();
  if (!ShowOpenFileDialog()) return;
  ImportGCodeFile(gOpenFileName.file.c_str());
}
