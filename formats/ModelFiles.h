// Opening and saving models: the services the shell, the view and the scanner use.
#pragma once

#include <string>

// Opens one model, point-cloud or picture file chosen by its extension and makes it
// the current model; non-zero on success (failures have shown their own message).
int OpenModelFile(const char* path, bool centreAtBarycentre);
// For a reader: a warning of what it left out of the file it is opening, shown once the open has
// made the file the model, drawn under its name; dropped when the open fails. A second warning of
// the same open follows the first.
void WarnOnceOpened(const std::string& text);
// The warning of faces that cross themselves (count of them), which the readers fan as they stand.
void WarnOfCrossingFaces(long long count);
// The warnings of the open so far, taken (Append shows them as it reads the file).
std::string TakeWarningsOnceOpened();
// Why path cannot be opened, found before any reader runs: the file does not exist or is no readable
// regular file, no reader takes its type, or RefusedBeforeReading refuses it. Empty when the readers
// may try it; *note then says what the open tells of it besides (zeros that end its text), else empty.
std::string ModelFileRefusal(const char* path, std::string* note = nullptr);
// The refusal shown as one error message; true when the readers may try the file.
bool CheckModelFile(const char* path, std::string* note = nullptr);
// True when the model, or the picture opened as the model, has changes that replacing it would lose:
// the question Save / Discard / Cancel is asked first.
bool ChangedModelWouldBeLost();
// For an open that is asked about first (a recent file, a drop, a file handed over by a second
// start): ModelFileRefusal, and, when the model's changes would be lost, also what the reader of the
// file's type refuses at its first step (its header or counts, its counting pass, its library's
// parse), in the reader's own words, as File > Import tells it. Empty when the open may go on.
std::string RefusalBeforeAskingToOpen(const char* path);
// That refusal shown as one error message (the progress bar ended); true when the open may go on.
bool CheckFileBeforeAskingToOpen(const char* path);
// True, after telling the user, when no reader can make anything of the file at path: it is empty,
// UTF-16 or UTF-32 text (other than XML where the reader reads XML) or gzip-compressed where our own
// reader of its type (ASCII and UTF-8) would read it first, or text of that reader with zeros that
// end it where part of it was lost (formats/TextZeros.h; *note tells zeros that only end it; zeros
// inside the text its reader tells as it reads). Every road that reads a model file (open, append,
// batch import) asks this first.
bool RefusedBeforeReading(const char* path, std::string* note = nullptr);
// The same look, with zeros anywhere in the text: for a file refused before its reader reads it.
std::string LostTextRefusal(const char* path);
// What the refusal of a format Export writes but no reader takes says, before ":\n" and the path.
extern const char* const kWrittenButNotReadText;
// The common step after a model has been loaded or generated.
void PrepareNewModel(bool centreAtBarycentre);
// Writes the model's points as a ".pcloud" text file; false without points or when unwritable.
bool WritePCloud(const char* path);

// 1 while the current model was opened from a point-cloud file.
extern int gPointCloudLoaded;

// ---- the extension table ------------------------------------------------------------

enum class OpenResult { Failed, Mesh, PointCloud };
struct OpenRow {
  const char* extensions;           // blank separated, without the dot
  OpenResult (*open)(const char* path);
  bool preparesItself;              // the reader ends with PrepareNewModel(true) itself (DICOM)
  const char* readers;              // what the row calls, for people and tests
  bool ownTextReader = false;       // our own reader of ASCII and UTF-8 text tries the file first
  // A file the row reads as binary whatever its first bytes (a binary STL), which is no wide text.
  bool (*binaryWhateverItBegins)(const char* path) = nullptr;
  // What the reader refuses at its first step, in its words; empty when it goes on (null: no step
  // can be told before the open).
  std::string (*firstRefusal)(const char* path) = nullptr;
};
// The rows in test order; the first whose extension ends the path (dot included,
// letter case ignored) decides.
const OpenRow* OpenRows(int* count);
// The row for path, or null when no row matches.
const OpenRow* FindOpenRow(const std::string& path);

class Fl_Widget;
void ImportFiles(Fl_Widget* widget, void* userData);
void ImportWithoutBarycenter(Fl_Widget* widget, void* userData);
void ReloadModel(Fl_Widget* widget, void* userData);
void AppendModel(Fl_Widget* widget, void* userData);
void ExportModel(Fl_Widget* widget, void* userData);
