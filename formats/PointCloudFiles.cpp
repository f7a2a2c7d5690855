#include "formats/PointCloudFiles.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/model/Geometry.h"
#include "app/seam/UserInterface.h"
#include "formats/CoordinateRounding.h"
#include "formats/FiniteValues.h"
#include "formats/LoadedModel.h"
#include "formats/ModelFiles.h"
#include "formats/TextIo.h"
#include "app/seam/ViewHooks.h"

const char* const kPointHeaderMismatchText = "File header doesn't match or invalid file. ";

namespace {

constexpr ColorRGBA kPointGrey{0.9f, 0.9f, 0.9f, 1.0f};

// A word that is a number through and through; the last word of a line may carry
// trailing characters (a "%f" scan stops there and still succeeds).
bool WordNumber(std::string_view word, bool whole, double* value) {
  const char* stop = nullptr;
  if (!ParseDoubleToken(word.data(), word.data() + word.size(), value, &stop)) return false;
  return !whole || stop == word.data() + word.size();
}

inline bool IsBlankChar(char c) { return IsTextBlank(c); }

// The words of a line, at most kMaxWords of them; more give kMaxWords + 1.
constexpr int kMaxWords = 7;
int LineWords(std::string_view line, std::string_view* words) {
  const char* p = line.data();
  const char* const end = p + line.size();
  int n = 0;
  for (;;) {
    while (p < end && IsBlankChar(*p)) ++p;
    if (p == end) return n;
    if (n == kMaxWords) return kMaxWords + 1;
    const char* start = p;
    while (p < end && !IsBlankChar(*p)) ++p;
    words[n++] = std::string_view(start, static_cast<size_t>(p - start));
  }
}

// The line test shared by counting and reading: a point with its colour, or not a point. *moved grows
// to the change of its coordinates as floats.
bool ParsePointLine(std::string_view line, bool isXYZ, Float3* p, ColorRGBA* colour, bool* hasColour, double* moved) {
  std::string_view words[kMaxWords];
  const int n = LineWords(line, words);
  double v[7];
  *hasColour = false;
  if (isXYZ) {
    if (n != 3 && n != 7) return false;
    for (int i = 0; i < n; ++i)
      if (!WordNumber(words[i], i + 1 < n, &v[i])) return false;
    *p = Float3{KeptCoordinate(v[0], moved), KeptCoordinate(v[1], moved), KeptCoordinate(v[2], moved)};
    if (n == 7) {
      *colour = ColorRGBA{static_cast<float>(v[3]), static_cast<float>(v[4]), static_cast<float>(v[5]),
                          static_cast<float>(v[6])};
      *hasColour = true;
    } else {
      *colour = kPointGrey;
      *hasColour = true;
    }
    return true;
  }
  // ASC: "x, y, z" with a blank after each comma.
  if (n != 3) return false;
  for (int i = 0; i < 3; ++i) {
    std::string_view w = words[i];
    if (i < 2) {
      if (w.empty() || w.back() != ',') return false;
      w.remove_suffix(1);
    }
    if (!WordNumber(w, i < 2, &v[i])) return false;
  }
  *p = Float3{KeptCoordinate(v[0], moved), KeptCoordinate(v[1], moved), KeptCoordinate(v[2], moved)};
  return true;
}

// What a point line of each format holds, as the messages say it.
const char* PointLineText(bool isXYZ) {
  return isXYZ ? "3 or 7 numbers (x y z, or x y z and the colour r g b a)" : "3 numbers written \"x, y, z\"";
}

// Fills up to capacity points from the point lines; the number of points stored, -1
// when unreadable (*stopped then says why). Lines that begin with a number but are no
// point go to leftOut; *moved grows to the change of the coordinates as floats.
long long ReadPointLines(const char* path, long long capacity, Float3* vertices, ColorRGBA* colours, bool isXYZ,
                         LeftOutLines* leftOut, std::string* stopped, double* moved) {
  TextFile f(path);
  if (!f.file) return -1;
  LineReader reader(f.file);
  std::string_view line;
  long long i = 0;
  Float3 p;
  ColorRGBA c;
  bool hasColour;
  double change = 0.0;
  const float total = static_cast<float>(capacity);
  while (reader.Next(&line)) {
    if (!ParsePointLine(line, isXYZ, &p, &c, &hasColour, &change)) {
      // A line cut short (the last one of an interrupted copy, say) is told, not dropped unseen.
      if (leftOut && BeginsWithNumber(line)) leftOut->Add(reader.LineNumber(), line);
      continue;
    }
    if (i == capacity) continue;
    vertices[i] = p;
    if (hasColour && colours) colours[i] = c;
    UpdateProgressBar(static_cast<int>(i), total);
    ++i;
  }
  *moved = change;
  if (!reader.Failed()) return i;
  *stopped = reader.WhyStopped();
  return -1;
}

// The line ends of a file (LF, CR LF or CR alone) plus a last line without one: no more
// lines than that hold points.
long long CountFileLines(const char* path) {
  TextFile f(path);
  if (!f.file) return -1;
  std::vector<char> buffer(1 << 20);
  long long lines = 0;
  char last = '\n';
  for (;;) {
    const size_t got = std::fread(buffer.data(), 1, buffer.size(), f.file);
    if (got == 0) break;
    const char* const begin = buffer.data();
    const char* const end = begin + got;
    // A CR ends a line unless an LF follows it (the last byte's CR is looked at with the next fill).
    if (last == '\r' && *begin != '\n') ++lines;
    for (const char* p = begin; (p = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)))); ++p)
      ++lines;
    for (const char* p = begin; (p = static_cast<const char*>(std::memchr(p, '\r', static_cast<size_t>(end - p)))); ++p)
      lines += p + 1 < end && p[1] != '\n';
    last = end[-1];
  }
  if (std::ferror(f.file)) return -1;
  return lines + (last == '\n' ? 0 : 1);  // a CR last ends the last line
}

// Room for count points, grey until read (a cloud has no triangles).
bool AllocatePoints(LoadedModel* model, long long count) {
  // The points are read beside the model: short of memory, the open refuses and the model stays.
  model->vertices.reset(NewModelArray<Float3>(count));
  if (!model->vertices) ThrowAllocationFailure(0);
  model->colors.reset(NewModelArray<ColorRGBA>(count));
  if (!model->colors) ThrowAllocationFailure(2);
  std::fill(model->colors.get(), model->colors.get() + count, kPointGrey);
  return true;
}

// XYZ and ASC in one reading pass: the arrays are sized by the file's lines (counted
// without parsing) and the point lines fill them. False, after telling the user, when
// no line is a point.
bool ReadXyzOrAsc(const char* path, bool isXYZ, LoadedModel* model) {
  std::string why = "it cannot be read";
  auto refuse = [&why]() {
    RefuseFile(why);
    EndProgressBar();
    return false;
  };
  BeginProgressBar();
  const long long lines = CountFileLines(path);
  if (lines <= 0) return refuse();
  const long long capacity = std::min<long long>(lines, 2147483647LL);
  if (!AllocatePoints(model, capacity)) return false;
  LeftOutLines leftOut;
  double moved = 0.0;
  const long long read =
      ReadPointLines(path, capacity, model->vertices.get(), model->colors.get(), isXYZ, &leftOut, &why, &moved);
  EndProgressBar();
  if (read < 0) return refuse();
  if (read == 0) {
    // The files have no header: what is wrong is in their lines.
    const std::string leftOutText = leftOut.Sentence(PointLineText(isXYZ));
    ShowMessageBox(leftOutText.empty() ? std::string("The file cannot be used: no line of it holds a point of ") +
                                             PointLineText(isXYZ) + "."
                                       : "The file cannot be used: no line of it holds a point. " + leftOutText,
                   "Error", MessageIcon::Error);
    return false;
  }
  const long long count =
      KeepFinitePoints(model->vertices.get(), model->colors.get(), read, leftOut.Sentence(PointLineText(isXYZ)));
  if (count == 0) return false;
  // Lines that are no points (comments, headers) leave room behind: given back when it is worth it.
  if (capacity - count > capacity / 16) {
    std::unique_ptr<Float3[]> vertices(NewModelArray<Float3>(count));
    if (!vertices) ThrowAllocationFailure(0);
    std::unique_ptr<ColorRGBA[]> colours(NewModelArray<ColorRGBA>(count));
    if (!colours) ThrowAllocationFailure(2);
    std::copy(model->vertices.get(), model->vertices.get() + count, vertices.get());
    std::copy(model->colors.get(), model->colors.get() + count, colours.get());
    model->vertices = std::move(vertices);
    model->colors = std::move(colours);
  }
  model->vertexCount = static_cast<int>(count);
  NoteRoundedCoordinates(moved);
  return true;
}

// Reads up to three numbers from the start of a line ("%f %f %f"); the count read.
int LeadingNumbers(std::string_view line, double* v, int wanted) {
  size_t pos = 0;
  int n = 0;
  while (n < wanted) {
    std::string_view w = NextWord(line, &pos);
    if (w.empty()) break;
    const char* stop = nullptr;
    if (!ParseDoubleToken(w.data(), w.data() + w.size(), &v[n], &stop)) break;
    ++n;
    if (stop != w.data() + w.size()) break;  // "%f" stops inside the word: the next one fails
  }
  return n;
}

// The points a header count leaves out, said as the other lines left out are.
std::string PointsPastTheCount(long long past, long long count, long long firstLine) {
  if (past <= 0) return "";
  const bool one = past == 1;
  return std::to_string(past) + (one ? " point" : " points") + " past the " + std::to_string(count) +
         (count == 1 ? " point" : " points") + " its vertex count announces " + (one ? "was" : "were") +
         " left out (" + (one ? "line " : "from line ") + std::to_string(firstLine) + (one ? ")." : " on).");
}

std::string PointsShortOfTheCount(long long read, long long count) {
  return "The file holds " + std::to_string(read) + " of the " + std::to_string(count) +
         " points its vertex count announces.";
}

// Two sentences for one message.
std::string Joined(const std::string& first, const std::string& second) {
  return first.empty() ? second : second.empty() ? first : first + " " + second;
}

}  // namespace

int CountPCloudPoints(const char* path) {
  BeginProgressBar();
  TextFile f(path);
  if (!f.file) {
    std::fprintf(stderr, "File not found.\n");
    return 0;
  }
  LineReader reader(f.file);
  std::string_view line;
  for (int i = 0; i < 4; ++i)
    if (!reader.Next(&line)) return 0;
  // Line 4: two words and the vertex count.
  size_t pos = 0;
  NextWord(line, &pos);
  NextWord(line, &pos);
  std::string number(NextWord(line, &pos));
  const char* stop = nullptr;
  long long count = ParseLeadingInteger(number.c_str(), &stop);
  return count > 0 && count <= 2147483647LL ? static_cast<int>(count) : 0;
}

bool ReadPCloudPoints(const char* path, int count, Float3* vertices, std::string* notes, double* moved) {
  std::fprintf(stderr, "File Reading in process...\n");
  TextFile f(path);
  LineReader reader(f.file);
  std::string_view line;
  for (int i = 0; f.file && i < 10; ++i)
    if (!reader.Next(&line)) {
      std::fclose(f.file);
      f.file = nullptr;
    }
  if (!f.file) {
    std::fprintf(stderr, "File not found.\n");
    EndProgressBar();
    return false;
  }
  float triple[3];
  double change = 0.0;
  long long read = 0, firstPastLine = 0;
  while (reader.Next(&line)) {
    size_t pos = 0;
    int n = 0, numbers = 0;
    for (std::string_view w = NextWord(line, &pos); !w.empty(); w = NextWord(line, &pos)) {
      double v;
      if (!WholeNumberWord(w, &v)) {
        RefuseFileWord(w, "line " + std::to_string(reader.LineNumber()), "a number");
        EndProgressBar();
        return false;
      }
      ++numbers;
      triple[n++] = KeptCoordinate(v, &change);
      if (n == 3) {
        if (read < count) {
          vertices[read] = Float3{triple[0], triple[1], triple[2]};
          UpdateProgressBar(static_cast<int>(read), static_cast<float>(count));
        } else if (read == count) {
          firstPastLine = reader.LineNumber();
        }
        ++read;
        n = 0;
      }
    }
    // Each line holds whole points: a line cut short would shift every point after it.
    if (n != 0) {
      RefuseFile("line " + std::to_string(reader.LineNumber()) + " holds " + std::to_string(numbers) +
                 (numbers == 1 ? " number" : " numbers") + ", which make no whole points of 3");
      EndProgressBar();
      return false;
    }
  }
  EndProgressBar();
  if (reader.Failed()) {
    RefuseFile(reader.WhyStopped());
    return false;
  }
  if (notes)
    *notes = read < count ? PointsShortOfTheCount(read, count) : PointsPastTheCount(read - count, count, firstPastLine);
  if (moved) *moved = change;
  // Fewer points than the header announces: a truncated file.
  return read >= count;
}

namespace {

bool SameWordNoCase(std::string_view word, std::string_view lower) {
  if (word.size() != lower.size()) return false;
  for (size_t i = 0; i < word.size(); ++i)
    if ((word[i] | 0x20) != lower[i]) return false;
  return true;
}

// A PTS file's vertex count line, "Number of Vertices : N", with any blanks (or none)
// around its colon; *count is N (0 when no number follows, saturating far past any file)
// and *written, when given, N as the line writes it.
bool IsPtsCountLine(std::string_view line, long long* count, std::string* written = nullptr) {
  size_t pos = 0;
  if (!SameWordNoCase(NextWord(line, &pos), "number") || !SameWordNoCase(NextWord(line, &pos), "of")) return false;
  while (pos < line.size() && IsTextBlank(line[pos])) ++pos;
  if (!SameWordNoCase(line.substr(pos, 8), "vertices")) return false;
  pos += 8;
  while (pos < line.size() && IsTextBlank(line[pos])) ++pos;
  if (pos >= line.size() || line[pos] != ':') return false;
  const std::string number(line.substr(pos + 1));
  const char* end = nullptr;
  *count = ParseLeadingInteger(number.c_str(), &end);
  if (written) {
    const char* begin = number.c_str();
    while (IsTextBlank(*begin)) ++begin;
    *written = end > begin ? std::string(begin, end) : std::string();
  }
  return true;
}

}  // namespace

long long CountPTSPoints(const char* path, long long* lineNumber, std::string* written, std::string* stopped) {
  if (lineNumber) *lineNumber = 0;
  TextFile f(path);
  if (!f.file) return -1;
  LineReader reader(f.file);
  std::string_view line;
  long long count = 0;
  while (reader.Next(&line)) {
    if (IsPtsCountLine(line, &count, written)) {
      if (lineNumber) *lineNumber = reader.LineNumber();
      return count;
    }
  }
  if (stopped && reader.Failed()) *stopped = reader.WhyStopped();
  return 0;
}

bool ReadPTSPoints(const char* path, Float3* vertices, int count, float matrix[16], std::string* notes,
                   std::string* placementLines, double* moved) {
  for (int i = 0; i < 16; ++i) matrix[i] = (i % 5 == 0) ? 1.0f : 0.0f;
  if (placementLines) placementLines->clear();
  TextFile f(path);
  if (!f.file) return false;
  LineReader reader(f.file);
  std::string_view line;
  int matrixRows = 0;
  long long points = 0, firstRowLine = 0, lastRowLine = 0, firstPastLine = 0;
  // The placement rows stand before the vertex count; after it every line of three
  // numbers is a point, whatever follows them (an intensity, say).
  bool inPoints = false;
  LeftOutLines leftOut;
  double change = 0.0, placed = 0.0;
  while (reader.Next(&line)) {
    double v[4];
    if (!inPoints) {
      long long announced = 0;
      if (IsPtsCountLine(line, &announced)) {
        inPoints = true;
        continue;
      }
      if (LeadingNumbers(line, v, 4) == 4) {
        if (matrixRows < 4) {
          if (matrixRows == 0) firstRowLine = reader.LineNumber();
          lastRowLine = reader.LineNumber();
        }
        // A placement that is no finite float would move every point to nowhere.
        for (int k = 0; matrixRows < 4 && k < 4; ++k) {
          if (!IsFiniteFloat(v[k])) {
            RefuseNonFiniteFileValue(v[k], "line " + std::to_string(reader.LineNumber()));
            return false;
          }
          // The last row places the points: its change moves them all.
          matrix[matrixRows * 4 + k] = matrixRows == 3 ? KeptCoordinate(v[k], &placed) : static_cast<float>(v[k]);
        }
        ++matrixRows;
      }
      continue;
    }
    if (LeadingNumbers(line, v, 3) == 3) {
      if (points < count) {
        vertices[points] = Float3{KeptCoordinate(v[0], &change), KeptCoordinate(v[1], &change),
                                  KeptCoordinate(v[2], &change)};
        UpdateProgressBar(static_cast<int>(points), static_cast<float>(count));
      } else if (points == count) {
        firstPastLine = reader.LineNumber();
      }
      ++points;
    } else if (BeginsWithNumber(line)) {
      leftOut.Add(reader.LineNumber(), line);
    }
  }
  if (notes) {
    // Fewer points than the vertex count announces: a truncated file.
    const std::string counted = points < count ? PointsShortOfTheCount(points, count)
                                               : PointsPastTheCount(points - count, count, firstPastLine);
    *notes = Joined(counted, leftOut.Sentence("3 numbers"));
  }
  if (placementLines && firstRowLine > 0)
    *placementLines = firstRowLine == lastRowLine ? "line " + std::to_string(firstRowLine)
                                                  : "lines " + std::to_string(firstRowLine) + " to " +
                                                        std::to_string(lastRowLine);
  if (reader.Failed()) {
    RefuseFile(reader.WhyStopped());
    return false;
  }
  if (moved) *moved = change + placed;
  return points >= count;
}

bool UndoPTSPlacement(Float3* points, int count, const float m[16], double* moved) {
  // Rows 1 to 3 are where the axes go and row 4 is the translation: a file point p is
  // q A + t for the point q, so q = (p - t) A^-1. Only for a rotation is A^-1 its transpose.
  double a[3][3];
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) a[r][c] = m[r * 4 + c];
  double cofactor[3][3];
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      const int r1 = (r + 1) % 3, r2 = (r + 2) % 3, c1 = (c + 1) % 3, c2 = (c + 2) % 3;
      cofactor[r][c] = a[r1][c1] * a[r2][c2] - a[r1][c2] * a[r2][c1];
    }
  const double det = a[0][0] * cofactor[0][0] + a[0][1] * cofactor[0][1] + a[0][2] * cofactor[0][2];
  // Rows that are parallel within a float's precision (which the file's numbers were read
  // in) are as singular as parallel ones: their volume is measured against their lengths.
  double lengths = 1.0;
  for (const auto& row : a) lengths *= std::sqrt(row[0] * row[0] + row[1] * row[1] + row[2] * row[2]);
  if (!(std::fabs(det) > FLT_EPSILON * lengths)) return false;
  double inverse[3][3];
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      inverse[r][c] = cofactor[c][r] / det;
      if (!IsFiniteFloat(inverse[r][c])) return false;
    }
  // A change of the file's values as read is scaled by the inverse (its largest column sum), and the
  // points moved back are rounded once more.
  double scale = 0.0;
  for (int c = 0; c < 3; ++c)
    scale = std::max(scale, std::fabs(inverse[0][c]) + std::fabs(inverse[1][c]) + std::fabs(inverse[2][c]));
  double change = 0.0;
  const float* t = m + 12;
  for (int i = 0; i < count; ++i) {
    const double d[3] = {double{points[i].x} - t[0], double{points[i].y} - t[1], double{points[i].z} - t[2]};
    double q[3];
    for (int c = 0; c < 3; ++c) q[c] = d[0] * inverse[0][c] + d[1] * inverse[1][c] + d[2] * inverse[2][c];
    points[i] = Float3{KeptCoordinate(q[0], &change), KeptCoordinate(q[1], &change), KeptCoordinate(q[2], &change)};
  }
  if (moved) *moved = *moved * scale + change;
  return true;
}

namespace {

// Why a PTS file gives no point count that can size the arrays (announced: the number its
// vertex count line gives, written as the line writes it, on line countLine; 0 without one).
std::string PtsCountProblem(long long announced, const std::string& written, long long countLine, long long size) {
  if (announced > 0 && size >= 0 && announced > size)
    return "its vertex count announces " + written + " points, more than its " + std::to_string(size) +
           " bytes can hold";
  if (announced > 0) return "its vertex count announces " + written + " points, more than the program reads";
  if (countLine > 0) return "line " + std::to_string(countLine) + " gives no point count of 1 or more";
  return "it has no \"Number of Vertices : N\" line, which gives the number of points of a PTS file";
}

// .ply.pcloud and PTS: the header's vertex count sizes the arrays. A PTS file's points are moved back
// through its placement, unless placement is given: it then takes the matrix and the points stay as written.
bool ReadCountedPoints(const char* path, bool isPCloud, LoadedModel* model, float* placement = nullptr) {
  const int messagesBefore = gMessageBoxesShown;
  long long countLine = 0;
  std::string written, stopped;
  const long long announced =
      isPCloud ? CountPCloudPoints(path) : CountPTSPoints(path, &countLine, &written, &stopped);
  // A header count needs at least a byte per point in the file.
  const long long size = FileSizeOf(path);
  const int count = announced > 0 && announced <= 2147483647LL && (size < 0 || announced <= size)
                        ? static_cast<int>(announced)
                        : 0;
  if (count <= 0) {
    if (isPCloud) ShowMessageBox(kPointHeaderMismatchText, "Error", MessageIcon::Error);
    else RefuseFile(stopped.empty() ? PtsCountProblem(announced, written, countLine, size) : stopped);
    EndProgressBar();
    return false;
  }
  if (!AllocatePoints(model, count)) return false;
  bool read = false;
  std::string notes;
  double moved = 0.0, farthest = 0.0;
  if (isPCloud) {
    read = ReadPCloudPoints(path, count, model->vertices.get(), &notes, &moved);
  } else {
    float matrix[16];
    std::string placementLines;
    read = ReadPTSPoints(path, model->vertices.get(), count, matrix, &notes, &placementLines, &moved);
    if (read && placement) {
      std::copy(matrix, matrix + 16, placement);
    } else if (read && !placementLines.empty()) {
      // (Without placement lines the placement is the identity, which moves nothing.) Where the file puts
      // the points is told with their change, which moving them back does not make less.
      for (int i = 0; i < count; ++i) {
        const Float3& p = model->vertices[i];
        if (std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z))
          farthest = std::max({farthest, std::fabs(double{p.x}), std::fabs(double{p.y}), std::fabs(double{p.z})});
      }
      if (!UndoPTSPlacement(model->vertices.get(), count, matrix, &moved)) {
        RefuseFile("the placement on " + placementLines +
                   " has no inverse, so its points cannot be moved back through it");
        EndProgressBar();
        return false;
      }
    }
  }
  if (!read) {
    // A value the reader refused has been named already.
    if (gMessageBoxesShown == messagesBefore)
      ShowMessageBox(std::string(kFileDataMismatchText) + (notes.empty() ? "" : " ") + notes, "Error",
                     MessageIcon::Error);
    EndProgressBar();
    return false;
  }
  model->vertexCount = static_cast<int>(KeepFinitePoints(model->vertices.get(), model->colors.get(), count, notes));
  if (model->vertexCount > 0) NoteRoundedCoordinates(moved, farthest);
  return model->vertexCount > 0;
}

}  // namespace

bool ReadPointCloudFile(const char* path, PointFileKind kind, LoadedModel* model) {
  switch (kind) {
    case PointFileKind::Xyz: return ReadXyzOrAsc(path, true, model);
    case PointFileKind::Asc: return ReadXyzOrAsc(path, false, model);
    case PointFileKind::PCloud: return ReadCountedPoints(path, true, model);
    case PointFileKind::Pts: return ReadCountedPoints(path, false, model);
  }
  return false;
}

bool ReadPTSFileWithPlacement(const char* path, LoadedModel* model, float placement[16]) {
  return ReadCountedPoints(path, false, model, placement);
}

bool ImportPointCloudFile(const char* path, bool isXYZ, bool isASC, bool isPCloud, bool /*isPTS: the rest*/) {
  PointFileKind kind = PointFileKind::Pts;
  if (isXYZ) kind = PointFileKind::Xyz;
  else if (isASC) kind = PointFileKind::Asc;
  else if (isPCloud) kind = PointFileKind::PCloud;
  LoadedModel model;
  if (!ReadPointCloudFile(path, kind, &model)) return false;
  InstallLoadedPointCloud(&model);
  return true;
}

bool WriteXYZ(int quiet, const char* path, const Float3* vertices, const ColorRGBA* colours, int count) {
  if (!vertices || count <= 0) return false;
  if (RefuseNonFiniteValues(NonFiniteValues(vertices, count))) return false;
  const bool withColours = colours && (quiet || AskYesNo("Do you want to export colors also?", "Warning"));
  if (withColours && RefuseNonFiniteValues(NonFiniteValues(colours, count))) return false;
  std::FILE* file = OpenForWriting(path, "w");
  if (!file) return false;
  CNumericLocale cLocale;
  for (int i = 0; i < count; ++i) {
    const Float3& v = vertices[i];
    const ColorRGBA c = withColours ? colours[i] : kPointGrey;
    std::fprintf(file, "%.9g %.9g %.9g %.9g %.9g %.9g %.9g\n", v.x, v.y, v.z, c.r, c.g, c.b, c.a);
  }
  std::fputc('\n', file);
  return FinishWriting(file);
}

bool WriteASC(const char* path, const Float3* vertices, int count) {
  if (!vertices || count <= 0) return false;
  if (RefuseNonFiniteValues(NonFiniteValues(vertices, count))) return false;
  std::FILE* file = OpenForWriting(path, "w");
  if (!file) return false;
  CNumericLocale cLocale;
  for (int i = 0; i < count; ++i) std::fprintf(file, "%.9g, %.9g, %.9g\n", vertices[i].x, vertices[i].y, vertices[i].z);
  std::fputc('\n', file);
  return FinishWriting(file);
}

bool WritePCloud(const char* path) {
  if (!gVertices || gVertexCount <= 0) return false;
  if (RefuseNonFiniteValues(NonFiniteValues(gVertices, gVertexCount))) return false;
  std::FILE* file = OpenForWriting(path, "w");
  if (!file) return false;
  CNumericLocale cLocale;
  std::fprintf(file,
               "pcloud\nformat ascii 1.0\ncomment Generated by ORVScanner v1.9.0\nelement vertex %d\n"
               "property float x\nproperty float y\nproperty float z\nelement face 0\n"
               "property list uchar int vertex\nend_header\n",
               gVertexCount);
  for (int i = 0; i < gVertexCount; ++i)
    std::fprintf(file, "%.9g %.9g %.9g\n", gVertices[i].x, gVertices[i].y, gVertices[i].z);
  return FinishWriting(file);
}

void AppendRandomVertexColors(int n) {
  if (!gVertexColors || n <= 0) return;
  ColorRGBA* grown = NewModelArray<ColorRGBA>(static_cast<long long>(gVertexCount) + n);
  ExitIfAllocFailed2(grown);
  if (!grown) return;
  std::copy(gVertexColors, gVertexColors + gVertexCount, grown);
  const ColorRGBA colour{RandomFraction(), RandomFraction(), RandomFraction(), 1.0f};
  for (int i = 0; i < n; ++i) grown[gVertexCount + i] = colour;
  DeleteModelArray(gVertexColors);
  gVertexColors = grown;
  RefreshView(ViewRefresh::ColorsRebuilt, gVertexCount + n);
}

bool ExportXyz(const char* path) { return WriteXYZ(0, path, gVertices, gVertexColors, gVertexCount); }
bool ExportAsc(const char* path) { return WriteASC(path, gVertices, gVertexCount); }
bool ExportPCloud(const char* path) { return WritePCloud(path); }
