// File > Export: one save dialog over all writers; the chosen filter decides the
// extension and the writer, and the outcome is reported in a message box.
#include "formats/ExportDialog.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <vector>
#include <opencv2/core/mat.hpp>

#include "app/FileDialogs.h"
#include "app/RecentFiles.h"
#include "platform/FileReplacement.h"
#include "platform/SceneGraph.h"
#include "platform/ShellHelpers.h"
#include "app/model/Model.h"
#include "app/seam/UserInterface.h"
#include "app/seam/ViewHooks.h"
#include "formats/ExportOnlyWriters.h"
#include "formats/ModelFiles.h"
#include "imaging/CurrentImage.h"
#include "imaging/PictureFiles.h"
#include "formats/PlyFiles.h"
#include "formats/SceneGraphFiles.h"
#include "formats/ThreeDsFiles.h"
#include "formats/U3dFiles.h"
#include "formats/VrmlFiles.h"
#include "formats/Writers.h"

const char* const kNoPictureToExportText =
    "Image is not saved: no picture is open. The image formats save the picture opened with File > Import "
    "(a .png, .jpg, ... file) as the 2D menu left it; to save the model, choose a 3D format.";

namespace {

bool ExportPly(const char* p) {
  return WritePLY(0, p, gVertexCount, gTriangleCount, gVertices, gVertexColors, gTriangles);
}

// Fails without writing when no picture is open; ExportWithRow checks this first so the user sees
// kNoPictureToExportText.
bool SavePicture(const char* p) { return !gCurrentImage.empty() && WritePictureFile(p, gCurrentImage); }

// Table order is the dialog's filter order. Every row here names a writer, so each is offered and
// its offered place equals its index. Two rows share ".wrl" (chosen between by IsVrml1File), and
// all picture rows share SavePicture, so only the path's extension tells them apart.
const ExportRow kExportRows[] = {
    {1, "Stanford Polygon Format (*.ply)", "*.ply", ".ply", ExportPly, false},
    {2, "3D Studio (*.3ds)", "*.3ds", ".3ds", Export3ds, false},
    {3, "Stereolithography (ascii and binary) (*.stl)", "*.stl", ".stl", ExportStl, false},
    {4, "Wavefront (*.obj)", "*.obj", ".obj", ExportObj, false},
    {5, "Geomview (*.off, *.coff)", "*.off", ".off", ExportOff, false},
    {6, "P Mesh (*.pmesh)", "*.pmesh", ".pmesh", WritePMesh, false},
    {7, "LiveGraphics3D (*.m)", "*.m", ".m", WriteLiveGraphics3D, false},
    {8, "PointCloud XYZ (*.xyz)", "*.xyz", ".xyz", ExportXyz, false},
    {9, "X3D XML encoding (*.x3d)", "*.x3d", ".x3d", WriteX3D, false},
    {10, "Visualisation Toolkit ASCII (*.vtk)", "*.vtk", ".vtk", WriteLegacyVTK, false},
    {11, "GNU Triangulated Mesh (*.gts)", "*.gts", ".gts", WriteGTS, false},
    {12, "ASC ascii triplets pointcloud (*.asc)", "*.asc", ".asc", ExportAsc, false},
    {13, "Scanned PointCloud (*.ply.pcloud)", "*.ply.pcloud", ".ply.pcloud", ExportPCloud, false},
    {14, "JavaScript JSON Format (*.json)", "*.json", ".json", WriteJSONMesh, false},
    {15, "IDTF Format (*.idtf)", "*.idtf", ".idtf", WriteIDTF, false},
    {16, "DXF Format (*.dxf)", "*.dxf", ".dxf", WriteDXF, false},
    {17, "Inventor 3D Graphics (*.iv)", "*.iv", ".iv", WriteInventor, false},
    {18, "COLLADA Format (*.dae)", "*.dae", ".dae", WriteCOLLADA, false},
    {19, "OpenCTM Compression Format (*.ctm)", "*.ctm", ".ctm", ExportCtm, false},
    {20, "LightWave Object Format (*.lwo)", "*.lwo", ".lwo", WriteLWO, false},
    {21, "DirectX Format (*.x)", "*.x", ".x", WriteDirectX, false},
    {22, "Renderware ASCII RWX (*.rwx)", "*.rwx", ".rwx", WriteRWX, false},
    {23, "XGL (CAD) Format (*.xgl)", "*.xgl", ".xgl", WriteXGL, false},
    {24, "AMF Additive Manufacturing File Format (*.amf)", "*.amf", ".amf", WriteAMF, false},
    {25, "Ogre XML Format (*.mesh.xml)", "*.mesh.xml", ".mesh.xml", WriteOgreXML, false},
    {26, "VRML v1.0 (*.wrl)", "*.wrl", ".wrl", WriteVRML1, false},
    {27, "VRML v2.0 (VRML97) (*.wrl)", "*.wrl", ".wrl", WriteVRML2, false},
    {28, "U3D Format (for 3D PDF) (*.u3d)", "*.u3d", ".u3d", ExportU3D, false},
    {29, "Faces Format v2.0 (*.fcs)", "*.fcs", ".fcs", ExportFcs, false},
    {30, "Image Format (*.jpg)", "*.jpg", ".jpg", SavePicture, true},
    {31, "Image Format (*.bmp)", "*.bmp", ".bmp", SavePicture, true},
    {32, "Image Format (*.png)", "*.png", ".png", SavePicture, true},
    {33, "Image Format (*.tif)", "*.tif", ".tif", SavePicture, true},
    {34, "Image Format (*.tiff)", "*.tiff", ".tiff", SavePicture, true},
    {35, "Image Format (*.dib)", "*.dib", ".dib", SavePicture, true},
    {36, "Image Format (*.ppm)", "*.ppm", ".ppm", SavePicture, true},
    {37, "Image Format (*.pgm)", "*.pgm", ".pgm", SavePicture, true},
    {38, "Image Format (*.pbm)", "*.pbm", ".pbm", SavePicture, true},
    {39, "Image Format (*.ras)", "*.ras", ".ras", SavePicture, true},
    {40, "Image Format (*.sr)", "*.sr", ".sr", SavePicture, true},
};
// Forty rows.
constexpr int kExportRowCount = sizeof kExportRows / sizeof kExportRows[0];

void ProcessPendingEvents() {
  // Does nothing when the installed interface has no event pump.
  if (InstalledUserInterface().processEvents) InstalledUserInterface().processEvents();
}

// The offered place (1-based) of a row, as the dialog's filter index counts.
int OfferedIndexOf(const ExportRow& wanted) {
  int n = 0;
  for (const ExportRow& row : kExportRows) {
    if (!row.write) continue;
    ++n;
    if (&row == &wanted) return n;
  }
  // Returned for a row that is not offered, so the dialog then opens on the first filter (PLY).
  return 1;
}

// Which of the two ".wrl" rows writes the file's version: its header, by the readers' rule.
// The head read holds any header but one behind kilobytes of blanks.
bool IsVrml1File(const std::string& path) {
  char head[4096];
  std::FILE* f = std::fopen(path.c_str(), "rb");
  // An unreadable file counts as not VRML 1.0, so the VRML 2.0 writer is picked.
  if (!f) return false;
  const size_t n = std::fread(head, 1, sizeof head, f);
  std::fclose(f);
  return StartsWithHeaderWords(std::string_view(head, n), "#VRML", "V1.0");
}

// Why row cannot save the open model, or empty when it can: a model row with nothing open, or
// a mesh row for a cloud.
std::string ModelRefusal(const ExportRow& row) {
  // Picture rows are not judged here; ExportWithRow checks for a picture itself.
  if (row.picture) return std::string();
  if (!gVertices || gVertexCount <= 0) return "No model is open: import one first (File > Import).";
  // A mesh passes for every row; a point cloud passes only for the rows that write points alone.
  if (gTriangleCount > 0 || ExportRowDropsTriangles(row)) return std::string();
  std::vector<const char*> pointRows;
  for (const ExportRow& other : kExportRows)
    if (other.write && !other.picture && ExportRowDropsTriangles(other)) pointRows.push_back(other.title);
  std::string names;
  for (size_t i = 0; i < pointRows.size(); ++i)
    names += (i == 0 ? "" : i + 1 == pointRows.size() ? " or " : ", ") + std::string(pointRows[i]);
  return "The model is a point cloud: it has no triangles for " + std::string(row.title) +
         ". Its points are saved by " + names + ".";
}

}  // namespace

bool ExportRowDropsTriangles(const ExportRow& row) {
  // Rows are told apart by their writer function, so a new points-only writer has to be listed
  // here as well.
  return row.write == ExportXyz || row.write == ExportAsc || row.write == ExportPCloud;
}

const ExportRow& SaveExportRow() {
  const std::string& own = gCurrentFilePath;
  // Two rows write ".wrl": the one of the file's version.
  const auto wrlWriter = EndsWithNoCase(own, ".wrl") ? (IsVrml1File(own) ? WriteVRML1 : WriteVRML2) : nullptr;
  const ExportRow* found = nullptr;
  // The first non-picture row whose extension ends the path wins. "cup.ply.pcloud" does not end
  // with ".ply", so it matches row 13.
  for (const ExportRow& row : kExportRows)
    if (!found && row.write && !row.picture && EndsWithNoCase(own, row.extension) &&
        (!wrlWriter || row.write == wrlWriter))
      found = &row;
  // A mesh whose own file is points-only (say ".xyz") is proposed PLY instead, so saving does not
  // drop its triangles.
  if (found && gTriangleCount > 0 && ExportRowDropsTriangles(*found)) found = nullptr;
  return found ? *found : kExportRows[0];
}

const ExportRow* ExportRows(int* count) {
  *count = kExportRowCount;
  return kExportRows;
}

std::string ExportFilterList() {
  std::string list;
  // Each offered row adds its title and pattern, each ended by a NUL; one more NUL ends the list,
  // so the string ends with two NULs, which std::string keeps.
  for (const ExportRow& row : kExportRows) {
    if (!row.write) continue;
    list.append(row.title);
    list.push_back('\0');
    list.append(row.pattern);
    list.push_back('\0');
  }
  list.push_back('\0');
  return list;
}

const ExportRow* OfferedExportRow(int filterIndex) {
  int n = 0;
  // An index of zero or below, or one past the offered count, returns null; ChooseExportRow passes
  // that on, and its callers then export nothing.
  for (const ExportRow& row : kExportRows)
    if (row.write && ++n == filterIndex) return &row;
  return nullptr;
}

std::string ExportPathFor(const std::string& chosen, const ExportRow& row) {
  // "name.ply" stays "name.ply" rather than becoming "name.ply.ply".
  return EndsWithNoCase(chosen, row.extension) ? chosen : chosen + row.extension;
}

bool ExportWithRow(const ExportRow& row, const std::string& chosen) {
  // The final path is worked out first so that the replace question names the file actually
  // written.
  const std::string path = ExportPathFor(chosen, row);
  if (row.picture && gCurrentImage.empty()) {
    ShowMessageBox(kNoPictureToExportText, "Error", MessageIcon::Error);
    return false;
  }
  // Refused before any question: nothing would be written.
  const std::string refusal = ModelRefusal(row);
  if (!refusal.empty()) {
    ShowMessageBox("File is not saved.\n\n" + refusal, "Error", MessageIcon::Error);
    return false;
  }
  if (!ConfirmReplacing(path)) return false;
  // Holds the export's busy flag for the whole write, so drops and the commands that check
  // AnyBusyFlagSet return early meanwhile.
  BusyFlagScope busy(gExportingFiles);
  try {
    // The writer's own questions (colours, ...) come before it opens the file it is given.
    const bool written = WriteReplacing(path, row.write);
    if (row.picture) {
      if (written) {
        // Only a successful picture write clears the picture's changed flag; the model's flag is
        // left alone.
        gCurrentImageChanged = false;
        ShowMessageBox("File has been exported at " + path, "Done", MessageIcon::Information);
      } else {
        ShowMessageBox(WithWriteFailureReason("Image is not saved."), "Error", MessageIcon::Error);
      }
      return written;
    }
    if (written) {
      // Points alone do not save a mesh: leaving it later still asks.
      const bool pointsOfAMesh = gTriangleCount > 0 && ExportRowDropsTriangles(row);
      // The model's changed flag is cleared only when the whole mesh was written.
      if (!pointsOfAMesh) gModelChanged = false;
      ShowMessageBox("File has been exported at " + path +
                         (pointsOfAMesh ? "\nIt holds the points only: the triangles of the mesh are not in it." : ""),
                     "Done", MessageIcon::Information);
    } else {
      ShowMessageBox(WithWriteFailureReason("File is not saved."), "Error", MessageIcon::Error);
    }
    return written;
  } catch (const std::exception& e) {
    // The exception text is printed and flushed to standard output, and the user gets a general
    // warning; the export counts as failed.
    std::printf("%s\n", e.what());
    std::fflush(stdout);
    ShowMessageBox("Something went wrong. File can not be exported.", "Warning", MessageIcon::Information);
  }
  return false;
}

namespace {

// The save dialog over all rows: on the row last chosen, or on proposed when given.
const ExportRow* ChooseExportRow(const ExportRow* proposed, const std::string& name) {
  SetupFileDialog();
  gOpenFileName.flags = kPathMustExist;
  // Rebuilt on each call from the table.
  gOpenFileName.filter = ExportFilterList();
  gOpenFileName.title = "Save File As";
  gOpenFileName.file = name;
  if (proposed) {
    // Preselects the proposed row; without one, the dialog keeps the filter chosen last.
    gOpenFileName.filterIndex = OfferedIndexOf(*proposed);
    gOpenFileName.filterIndexChosen = true;
  }
  if (!ShowSaveFileDialog()) return nullptr;
  ProcessPendingEvents();
  // The chosen name stays in gOpenFileName.file, which the callers pass to ExportWithRow.
  return OfferedExportRow(gOpenFileName.filterIndex);
}

}  // namespace

void ExportModel(Fl_Widget*, void*) {
  // Does nothing while any command is running.
  if (AnyBusyFlagSet()) return;
  if (const ExportRow* row = ChooseExportRow(nullptr, CurrentModelName())) ExportWithRow(*row, gOpenFileName.file);
}

bool SaveChangedModel() {
  if (AnyBusyFlagSet()) return false;
  const ExportRow& proposed = SaveExportRow();
  // The model's own name, without the extension of the row proposed ("cup.ply.pcloud" is "cup").
  std::string name = GetFileNameOfPath(gCurrentFilePath);
  if (EndsWithNoCase(name, proposed.extension))
    name.resize(name.size() - std::strlen(proposed.extension));
  else
    name = CurrentModelName();
  const ExportRow* row = ChooseExportRow(&proposed, name);
  if (!row) return false;
  // Choosing a points-only row for a mesh asks first, giving the triangle count (for example "the
  // 1200 triangles"); No returns false, so the model stays changed.
  if (gTriangleCount > 0 && ExportRowDropsTriangles(*row) &&
      !AskYesNo(std::string(row->title) + " holds points only: the " + std::to_string(gTriangleCount) +
                    " triangles of the mesh would be lost. Save the points only?",
                "Save"))
    return false;
  // The picture written instead does not save the model.
  return ExportWithRow(*row, gOpenFileName.file) && !row->picture;
}

const ExportRow& SavePictureExportRow() {
  const ExportRow* png = nullptr;
  for (const ExportRow& row : kExportRows) {
    if (!row.picture || !row.write) continue;
    // The first picture row matching the file's extension wins, in table order.
    if (EndsWithNoCase(gCurrentFilePath, row.extension)) return row;
    if (std::strcmp(row.extension, ".png") == 0) png = &row;
  }
  // The table has a ".png" picture row with a writer, so png is set whenever no row matched.
  return *png;
}

bool SaveChangedPicture() {
  if (AnyBusyFlagSet()) return false;
  const ExportRow& proposed = SavePictureExportRow();
  const ExportRow* row = ChooseExportRow(&proposed, CurrentModelName());
  // The model written instead does not save the picture.
  return row && ExportWithRow(*row, gOpenFileName.file) && row->picture;
}

// ---- the question before a changed model is dropped ---------------------------------------

const char* const kSaveChangedModelText =
    "The model has changed since it was opened or saved. Do you want to save it before closing?";
const char* const kSaveChangedPictureText =
    "The picture has changed since it was opened or saved. Do you want to save it before closing?";

namespace {

std::string SaveChangedText(const char* exitText, const char* what, const char* command, const std::string& file) {
  if (std::strcmp(command, "Exit") == 0) return exitText;
  // For command "Open" and file "b.stl" this asks "...save it before \"b.stl\" replaces it?"; with
  // no file the command name takes its place.
  return std::string("The ") + what + " has changed since it was opened or saved. Do you want to save it before \"" +
         (file.empty() ? std::string(command) : file) + "\" replaces it?";
}

}  // namespace

std::string SaveChangedModelText(const char* command, const std::string& file) {
  return SaveChangedText(kSaveChangedModelText, "model", command, file);
}

std::string SaveChangedPictureText(const char* command, const std::string& file) {
  return SaveChangedText(kSaveChangedPictureText, "picture", command, file);
}

namespace {

// Set by Asking for as long as a question or the save it leads to is open.
bool gAskingAboutModel = false;

// While a question (or the save it leads to) is open.
struct Asking {
  Asking() { gAskingAboutModel = true; }
  ~Asking() { gAskingAboutModel = false; }
};

// One question: true when the work was saved (a cancelled or failed save keeps it) or is discarded.
bool SavedOrDiscarded(const std::string& text, const char* command, bool (*save)()) {
  switch (AskSaveChanges(text, command)) {
    case SaveChoice::Save:
      // The result is the save's own, so a cancelled or failed save keeps the work and stops the
      // command.
      return save();
    case SaveChoice::Discard:
      return true;
    default:
      // Any choice other than Save and Discard stops the command.
      return false;
  }
}

}  // namespace

bool ModelQuestionOpen() { return gAskingAboutModel; }

bool ChangedModelMayBeDropped(const char* command, const std::string& file) {
  // Returns at once, before any question, when nothing would be lost.
  if (!ChangedModelWouldBeLost()) return true;
  const Asking asking;
  // The picture is saved as a picture; a mesh changed besides has its own question after it.
  if (gCurrentImageChanged && !SavedOrDiscarded(SaveChangedPictureText(command, file), command, SaveChangedPicture))
    return false;
  // No model question is asked when the mesh is unchanged or has no vertices.
  if (!gModelChanged || gVertexCount <= 0) return true;
  return SavedOrDiscarded(SaveChangedModelText(command, file), command, SaveChangedModel);
}

bool ChangedPictureMayBeDropped(const char* command) {
  if (!gCurrentImageChanged) return true;
  const Asking asking;
  // The mesh is not asked about, because this command keeps it.
  return SavedOrDiscarded(SaveChangedPictureText(command), command, SaveChangedPicture);
}
