// Point-cloud text files: XYZ, ASC, the scanner's ".ply.pcloud" and PTS, opened as a
// point cloud, and the XYZ, ASC and .ply.pcloud writers.
#pragma once

#include <string>

#include "app/model/Model.h"

struct LoadedModel;

// Replaces the model by the file's points; exactly one flag is set. Points with a value
// that is no finite float are left out, and the user is told how many.
bool ImportPointCloudFile(const char* path, bool isXYZ, bool isASC, bool isPCloud, bool isPTS);

// The point files, read alike by Open and Append.
enum class PointFileKind { Xyz, Asc, PCloud, Pts };
// Reads the file's points into model: positions and colours (an XYZ file's own, grey
// otherwise), without the points that are not finite, the user told of those and of the
// lines left out. False, after telling the user why, when the file gives no points.
bool ReadPointCloudFile(const char* path, PointFileKind kind, LoadedModel* model);
// A PTS file as ReadPointCloudFile reads it, but with its points as written and its placement matrix
// apart (the batch import keeps the two as a patch and its transform).
bool ReadPTSFileWithPlacement(const char* path, LoadedModel* model, float placement[16]);

// The vertex count of a .ply.pcloud header; 0 when there is none.
int CountPCloudPoints(const char* path);
// Fills up to count points; further triples are left out. False when unreadable or short,
// and, after telling the user which line, when a word that is not a number stands where
// a coordinate should, a line holds no whole points of three numbers or a line is longer
// than a line may be. notes, when given,
// says for the user how many points the file holds short of or past the count. *moved, when given, is
// the largest change of a coordinate as a float (CoordinateRounding.h).
bool ReadPCloudPoints(const char* path, int count, Float3* vertices, std::string* notes = nullptr,
                      double* moved = nullptr);
// The number the "Number of Vertices : N" line announces (any blanks, or none, around its
// colon; 0 when it gives none, saturating); 0 without that line, -1 when unreadable.
// *lineNumber, when given, is that line's number (0 without one), *written the number
// as the line writes it, and *stopped why no line after the last read could be (a line
// longer than a line may be; empty when the file was read to its end).
long long CountPTSPoints(const char* path, long long* lineNumber = nullptr, std::string* written = nullptr,
                         std::string* stopped = nullptr);
// Fills up to count points and the placement matrix (four rows of four, identity
// unless the file gives them before its vertex count). False when unreadable, and when a
// placement value is no finite float or a line is longer than a line may be (the user
// is told which). Point lines with fewer than
// three numbers, and points past the count, are left out; notes, when given, says so for
// the user, and on a short file how many points it holds. placementLines, when given,
// names the lines the placement was read from ("lines 5 to 8"; empty without one). *moved, when
// given, is the largest change as floats of a point's coordinate and of the placement's last row added.
bool ReadPTSPoints(const char* path, Float3* vertices, int count, float matrix[16], std::string* notes = nullptr,
                   std::string* placementLines = nullptr, double* moved = nullptr);
// Moves points read from a PTS file back through the inverse of its placement (the
// fourth numbers of its rows play no part). False, moving nothing, when the placement has
// no inverse that floats can hold. *moved, when given, holds ReadPTSPoints's change and becomes
// that of the points moved back.
bool UndoPTSPlacement(Float3* points, int count, const float matrix[16], double* moved = nullptr);

bool WriteXYZ(int quiet, const char* path, const Float3* vertices, const ColorRGBA* colours, int count);
bool WriteASC(const char* path, const Float3* vertices, int count);
// (WritePCloud is declared in ModelFiles.h.)

// Grows gVertexColors by n entries of one random colour (for Append).
void AppendRandomVertexColors(int n);

extern const char* const kPointHeaderMismatchText;  // "File header doesn't match or invalid file. "
