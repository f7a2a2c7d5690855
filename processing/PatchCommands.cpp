/*
 * Menu callbacks for the Batch Process commands. Each import asks whether a changed model may be
 * dropped and lets the user pick several files. It reads them into the patch list under a busy
 * frame, then puts the first file read in the recent list and the window title. Each export
 * returns at once when there are no patches, asks for one path through the save dialog, and maps
 * the chosen filter's position to a format. The patch file code then writes one numbered file per
 * patch.
 */
#include "processing/PatchCommands.h"

#include <string>

#include <FL/Fl.H>

#include "app/FileDialogs.h"
#include "app/RecentFiles.h"
#include "app/model/Model.h"
#include "app/seam/UserInterface.h"
#include "app/seam/ViewHooks.h"
#include "formats/ExportDialog.h"
#include "platform/ShellHelpers.h"
#include "processing/PatchFiles.h"
#include "processing/PatchTools.h"
#include "processing/ProcessingFrame.h"

namespace {

// Builds a filter of null-separated entries, a description then its pattern, ended by a second
// null: {"A", "*.a"} gives A\0*.a\0\0. The nulls stay in the std::string because each goes in
// through push_back.
std::string WindowsFilter(std::initializer_list<const char*> parts) {
  std::string filter;
  for (const char* p : parts) {
    filter.append(p);
    filter.push_back('\0');
  }
  filter.push_back('\0');
  return filter;
}

// The save dialog of both exports; the chosen path, empty when cancelled.
std::string AskExportPath(const std::string& filter) {
  // SetupFileDialog prepares the shared gOpenFileName before its flags, filter and title are set.
  // The chosen file and the filter index are read back from the same global afterwards.
  SetupFileDialog();
  gOpenFileName.flags = kPathMustExist;
  gOpenFileName.filter = filter;
  gOpenFileName.title = "Save File As";
  if (!ShowSaveFileDialog()) return std::string();
  // Lets FLTK handle the events pending after the dialog closes, before the caller starts writing.
  Fl::check();
  return gOpenFileName.file;
}

// files: those read; a file the import could not read is neither named nor remembered.
void RememberFirstFile(const std::vector<std::string>& files, const char* titlePrefix) {
  // An import that read nothing leaves the title, the recent list and the changed flag as they
  // were.
  if (files.empty()) return;
  // The model is the files' as they were read.
  gModelChanged = false;
  AddRecentFile(files.front().c_str());
  // Only the first file read is named in the title, after the given prefix.
  SetWindowTitle(titlePrefix + GetFileNameOfPath(files.front()));
}

}  // namespace

// The busy frame's lambda stores the import's result in imported, so the result is still there
// after RunBusyFrame returns.
void BatchImportPointClouds(Fl_Widget*, void*) {
  if (!ChangedModelMayBeDropped("Import PointClouds")) return;
  if (ShowMultiFileChooser("Open Point Cloud File",
                           "All Supported Formats\t*.{xyz,asc,pts}\nPoint Cloud XYZ\t*.xyz\nPoints PTS with "
                           "Transformation Mat\t*.pts\nASC ascii Triplets PointCloud\t*.asc\n",
                           "") < 1)
    return;
  // Read only after the chooser reported at least one selection.
  const std::vector<std::string> files = ChosenFiles();
  std::vector<std::string> read;
  bool imported = false;
  RunBusyFrame(gReadingFiles, [&] { return imported = ImportPointCloudPatches(files, &read); });
  // The progress bar ends whether or not the import succeeded.
  EndProgressBar();
  // read holds only the files whose patch was kept.
  if (imported) RememberFirstFile(read, " - Batch Process - ");
}

void BatchImportMeshes(Fl_Widget*, void*) {
  if (!ChangedModelMayBeDropped("Import Meshes")) return;
  if (ShowMultiFileChooser("Open 3D Mesh File",
                           "All Supported Formats\t*.{ply,stl,fcs}\nStanford Polygon Format\t*.ply\n"
                           "Stereolithography\t*.stl\nFaces Format v2.0\t*.fcs\n",
                           "") < 1)
    return;
  const std::vector<std::string> files = ChosenFiles();
  std::vector<std::string> read;
  bool imported = false;
  // Same flow as the point cloud import, with the mesh reader.
  RunBusyFrame(gReadingFiles, [&] { return imported = ImportMeshPatches(files, &read); });
  EndProgressBar();
  if (imported) RememberFirstFile(read, " - Batch Process -");
}

void BatchExportPointClouds(Fl_Widget*, void*) {
  // Without patches nothing is asked and nothing is written.
  if (gPatchCount <= 0) return;
  const std::string path = AskExportPath(WindowsFilter({"Points PTS with Transformation Mat (*.pts)", "*.pts",
                                                        "PointCloud XYZ (*.xyz)", "*.xyz",
                                                        "ASC ascii triplets pointcloud (*.asc)", "*.asc"}));
  if (path.empty()) return;
  // The index counts filter entries from 1 in list order: 2 gives XYZ, 3 gives ASC, and 1 or any
  // other value gives PTS.
  const int index = gOpenFileName.filterIndex;
  ExportPatchClouds(path, index == 2 ? PatchCloudFormat::Xyz : index == 3 ? PatchCloudFormat::Asc
                                                                          : PatchCloudFormat::Pts);
}

void BatchExportMeshes(Fl_Widget*, void*) {
  if (gPatchCount <= 0) return;
  const std::string path = AskExportPath(WindowsFilter(
      {"Stanford Polygon Format (*.ply)", "*.ply", "Stereolithography (ascii and binary) (*.stl)", "*.stl",
       "Wavefront (*.obj)", "*.obj", "Faces Format v2.0 (*.fcs)", "*.fcs"}));
  if (path.empty()) return;
  // 2 gives STL, 3 OBJ, 4 FCS, and 1 or any other value gives PLY, in the filter's order.
  const int index = gOpenFileName.filterIndex;
  ExportPatchMeshes(path, index == 2   ? PatchMeshFormat::Stl
                          : index == 3 ? PatchMeshFormat::Obj
                          : index == 4 ? PatchMeshFormat::Fcs
                                       : PatchMeshFormat::Ply);
}

// The menu callback's widget and data are ignored.
void ApplyRandomMaterials(Fl_Widget*, void*) { ApplyRandomMaterialsToModel(); }
