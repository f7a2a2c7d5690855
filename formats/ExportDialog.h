// File > Export: the filter table of 3D writers and picture formats, and the question before a
// changed model is dropped, whose Save is an export.
#pragma once

#include <string>

struct ExportRow {
  int index;                        // the filter's place among all forty
  const char* title;
  const char* pattern;
  const char* extension;            // appended to the chosen name when it does not end with it
  bool (*write)(const char* path);  // null until the writer lands; such rows are not offered
  bool picture;                     // saves the current picture instead of the model
};

// All forty rows in dialog order.
const ExportRow* ExportRows(int* count);
// The offered rows (those with a writer) as a Windows-form filter list.
std::string ExportFilterList();
// The row of the n-th offered filter (1-based), or null.
const ExportRow* OfferedExportRow(int filterIndex);
// The path a row writes for a chosen name: the extension appended unless already there.
std::string ExportPathFor(const std::string& chosen, const ExportRow& row);
// Runs one row on a chosen name and reports the result as the Export command does; true when the
// model (a picture row: the picture) was written. A mesh written as points only still counts as not
// saved; a picture written counts as saved.
bool ExportWithRow(const ExportRow& row, const std::string& chosen);
// True for the rows that write the points alone (XYZ, ASC, scanned cloud).
bool ExportRowDropsTriangles(const ExportRow& row);
// The row that saving a changed model proposes: the format of the model's own file where a row
// writes it and it holds the model (a mesh is never proposed a points-only row), else PLY.
const ExportRow& SaveExportRow();
// Save of the question before a changed model is dropped: the export dialog on SaveExportRow; a
// row chosen that would lose the triangles asks first. True when the model was written.
bool SaveChangedModel();
// The row that saving a changed picture proposes: the picture format of its own file where a row
// writes it, else PNG.
const ExportRow& SavePictureExportRow();
// Save of the question before a changed picture is dropped: the export dialog on
// SavePictureExportRow. True when the picture was written.
bool SaveChangedPicture();
// Every command that drops the model (Exit, New Project, Reload, the opens, the scans that replace it)
// calls this first. When the model changed since it was opened, saved or exported it asks once, with the
// command as caption: Save (the export dialog on a format that holds the model), Discard or Cancel. An
// open of a file known before the question names it (file). A picture opened as the model and changed
// by the 2D menu is asked about the same way, first, and saved as a picture; a mesh changed besides is
// asked about after it. True when the command may go on: nothing to lose, saved, or discarded.
bool ChangedModelMayBeDropped(const char* command, const std::string& file = std::string());
// The same question about the changed picture alone, for a command that replaces the picture but
// keeps the mesh (2D > Revert to Original Image).
bool ChangedPictureMayBeDropped(const char* command);
// True while that question, or the save it leads to, is open.
bool ModelQuestionOpen();
extern const char* const kSaveChangedModelText;
extern const char* const kSaveChangedPictureText;
// The question for command: kSaveChangedModelText for "Exit", else one that names what replaces the
// model: the file when one is given, else the command.
std::string SaveChangedModelText(const char* command, const std::string& file = std::string());
// The same about the changed picture (kSaveChangedPictureText for "Exit").
std::string SaveChangedPictureText(const char* command, const std::string& file = std::string());
// What an image row says when no picture is open (a model is not a picture).
extern const char* const kNoPictureToExportText;
