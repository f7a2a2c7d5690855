/*
 * Opens model files as user commands, either from a path or from one of the ten recent-file slots,
 * with each one run through RunModelFileRoad. A successful open adds the path to the recent files,
 * turns model drawing on and calls SuggestShadersForLargeMesh. The recent-file path first checks
 * the file and whether a changed model may be dropped, and only then hands the path to
 * OpenFileFromShell.
 */
#include "app/OpenCommands.h"

#include <string>

#include "app/RecentFiles.h"
#include "app/model/RenderFlags.h"
#include "app/seam/UserInterface.h"
#include "formats/ExportDialog.h"
#include "formats/ImportCommands.h"
#include "formats/ImportHelper.h"
#include "formats/ModelFiles.h"
#include "view/ViewCallbacks.h"

void OpenFileFromShell(const char* path) {
  RunModelFileRoad([path] {
    if (OpenModelFile(path, true)) {
      AddRecentFile(path);
      gRenderFlags.drawModel = 1;
      SuggestShadersForLargeMesh();
    }
    // This is outside the if, so a failed open also ends the progress bar.
    EndProgressBar();
  });
}

void OpenRecentFile(int slot) {
  // A slot that is out of range or empty returns before any command starts.
  if (slot < 0 || slot >= kRecentFileCount || gRecentFiles[slot].empty()) return;
  RunModelFileRoad([slot] {
    const std::string path = gRecentFiles[slot];  // AddRecentFile moves the slots
    // A file gone since, or one its reader refuses, is told before the model is asked about; the bar
    // ends full as after any open.
    if (CheckFileBeforeAskingToOpen(path.c_str()) && ChangedModelMayBeDropped("Open", path))
      OpenFileFromShell(path.c_str());
    // Runs whether the checks pass or not, and whether or not the open succeeds.
    DropSceneParsedAhead();
  });
}

void OpenRecentFile1(Fl_Widget*, void*) { OpenRecentFile(0); }
void OpenRecentFile2(Fl_Widget*, void*) { OpenRecentFile(1); }
void OpenRecentFile3(Fl_Widget*, void*) { OpenRecentFile(2); }
void OpenRecentFile4(Fl_Widget*, void*) { OpenRecentFile(3); }
void OpenRecentFile5(Fl_Widget*, void*) { OpenRecentFile(4); }
void OpenRecentFile6(Fl_Widget*, void*) { OpenRecentFile(5); }
void OpenRecentFile7(Fl_Widget*, void*) { OpenRecentFile(6); }
void OpenRecentFile8(Fl_Widget*, void*) { OpenRecentFile(7); }
void OpenRecentFile9(Fl_Widget*, void*) { OpenRecentFile(8); }
void OpenRecentFile10(Fl_Widget*, void*) { OpenRecentFile(9); }
