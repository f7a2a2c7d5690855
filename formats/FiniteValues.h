// No writer puts a number that is not finite (NaN, an infinity) into a file: readers,
// ours and others, stop or misread there. Writers count such values in what they are
// about to write and refuse the whole file. Readers keep such values out of the model:
// a mesh file holding one is refused, a point cloud opens without the points at fault.
#pragma once

#include <cmath>
#include <string>
#include <string_view>

#include "app/model/Model.h"

long long NonFiniteValues(const float* values, long long count);
long long NonFiniteValues(const Float3* values, long long count);
long long NonFiniteValues(const Float2* values, long long count);
long long NonFiniteValues(const ColorRGBA* values, long long count);

// True, after telling the user how many values are not finite, when count > 0: the
// writer then writes no file.
bool RefuseNonFiniteValues(long long count);

// ---- reading ---------------------------------------------------------------------

// True when a number read from a file is a finite float: not NaN, not an infinity, and
// below the point halfway past the largest float, from where it rounds to an infinity
// (1e39 does).
inline bool IsFiniteFloat(double value) { return std::fabs(value) < 0x1.ffffffp+127; }

// Tells the user that a mesh file is refused because it holds value, which is not a
// finite float, at where ("line 12", "vertex 5"). The reader then fails without a
// message of its own.
void RefuseNonFiniteFileValue(std::string_view value, const std::string& where);
// The same for a value of a binary file, written as a number ("inf", "nan", "1e+39").
void RefuseNonFiniteFileValue(double value, const std::string& where);
// Tells the user that a file is refused because word, at where, is not what stands
// there ("a number", "a vertex index"): "line 3 holds "zero", which is not a number".
void RefuseFileWord(std::string_view word, const std::string& where, const char* what);
// Tells the user that a file is refused, and why ("line 2 holds 2 numbers where a
// vertex needs 3").
void RefuseFile(const std::string& why);
// The words RefuseFile shows.
std::string RefusalText(const std::string& why);
// A word of a file as a message quotes it: its start when it is long, control bytes
// and bytes that are no UTF-8 escaped (\x10).
std::string QuotedWord(std::string_view word);
// True when word is a number through and through (a sign, digits, a fraction, an
// exponent; inf and nan too); *value is that number.
bool WholeNumberWord(std::string_view word, double* value);

// Leaves the points of a cloud whose position or colour is not all finite out (the others
// keep their order at the front) and tells the user how many; with none left that is an
// error, and the caller reads no file. The number of points kept. linesLeftOut, when not
// empty, tells of lines the reader left out before (LeftOutLines), in the same message.
long long KeepFinitePoints(Float3* points, ColorRGBA* colours, long long count, const std::string& linesLeftOut = "");

// Lines of a point file that begin with a number but hold no point (a line cut short):
// the reader leaves them out and counts them, and the user is told.
struct LeftOutLines {
  long long count = 0;
  long long firstLine = 0;
  std::string firstText;
  void Add(long long line, std::string_view text);
  // "1 line of the file was left out: ..." naming the first; empty when there is none.
  // point says what a point line holds ("3 or 7 numbers").
  std::string Sentence(const char* point) const;
};
// Faces of fewer than three corners make no triangle: the mesh readers leave them out and
// count them, and the user is told.
struct ShortFaces {
  long long count = 0;
  long long first = -1;  // the first one's index in the file
  void Add(long long face) {
    if (count++ == 0) first = face;
  }
  // "1 face of the file was left out: ..."; empty when there is none.
  std::string Sentence() const;
  // Tells the user of the faces left out, with trianglesKept triangles read; false, as an
  // error, when faces were left out and no triangle is left.
  bool Tell(long long trianglesKept) const;
};

// True when a line's first word begins a number ("0", "-1.5", "2,", "nan"): a line of
// data, not a comment or a header.
bool BeginsWithNumber(std::string_view line);
