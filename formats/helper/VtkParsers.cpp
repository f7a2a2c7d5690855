// The VTK readers the helper runs: a legacy .vtk file, and a DICOM series contoured at a
// threshold with its largest surface kept. Both hand back the points, the polygon cells (a
// triangle strip as its triangles) and the vertex colours, which is all the program keeps of them.
#include <vtkCellArray.h>
#include <vtkCommand.h>
#include <vtkDICOMImageReader.h>
#include <vtkDataArray.h>
#include <vtkErrorCode.h>
#include <vtkExecutive.h>
#include <vtkFieldData.h>
#include <vtkIdTypeArray.h>
#include <vtkObjectFactory.h>
#include <vtkOutputWindow.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataConnectivityFilter.h>
#include <vtkPolyDataReader.h>
#include <vtkSmartPointer.h>
#include <vtkTypeInt32Array.h>
#include <vtkTypeInt64Array.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <string>
#include <vector>

#include "VTK/vtkModifiedContourFilter.h"
#include "formats/CoordinateRounding.h"
#include "formats/TextIo.h"
#include "formats/TriangleStrips.h"
#include "formats/helper/VtkParsers.h"

namespace {

// ---- what VTK says while it reads ---------------------------------------------------

// VTK's array readers tell a value they could not read (a number cut short, a word, the end of
// the file) only as a generic warning, and go on with the value unread: every message that
// reaches the output window is counted, the first kept. The helper reads one file.
class MessageCount : public vtkOutputWindow {
 public:
  static MessageCount* New();
  vtkTypeMacro(MessageCount, vtkOutputWindow);
  void DisplayText(const char* text) override { Count(text); }
  void DisplayErrorText(const char* text) override { Count(text); }
  void DisplayWarningText(const char*) override {}
  void DisplayGenericWarningText(const char* text) override { Count(text); }
  void DisplayDebugText(const char*) override {}
  int count = 0;
  std::string first;

 private:
  void Count(const char* text) {
    if (count++ == 0 && text) first = text;
  }
};
vtkStandardNewMacro(MessageCount);

// The errors of one reader, as its error events (VTK then prints nothing of them).
class ErrorsOf : public vtkCommand {
 public:
  static ErrorsOf* New() { return new ErrorsOf; }
  void Execute(vtkObject*, unsigned long, void* data) override {
    if (count++ == 0 && data) first = static_cast<const char*>(data);
    if (data) last = static_cast<const char*>(data);
  }
  int count = 0;
  std::string first, last;
};

// The messages of a read: the output window's and the reader's errors.
struct Messages {
  vtkSmartPointer<MessageCount> window = vtkSmartPointer<MessageCount>::New();
  vtkSmartPointer<ErrorsOf> errors = vtkSmartPointer<ErrorsOf>::New();
  explicit Messages(vtkObject* reader) {
    vtkOutputWindow::SetInstance(window);
    reader->AddObserver(vtkCommand::ErrorEvent, errors);
  }
  int Count() const { return window->count + errors->count; }
  // VTK's own words for what went wrong, without the source file and line or the object it names.
  std::string First() const { return Words(errors->count ? errors->first : window->first); }
  std::string LastError() const { return Words(errors->last); }
  static std::string Words(std::string text) {
    const size_t line = text.find(", line ");
    const size_t end = line == std::string::npos ? std::string::npos : text.find('\n', line);
    if (end != std::string::npos) text = text.substr(end + 1);
    const size_t object = text.find("): ");
    if (text.compare(0, 3, "vtk") == 0 && object != std::string::npos) text = text.substr(object + 3);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
  }
};

// ---- colours -------------------------------------------------------------------------

// The colour array the program's conversion takes: by name, a floating one first, then any.
vtkDataArray* ColorArray(vtkPolyData* data, double* scale) {
  vtkPointData* pd = data->GetPointData();
  if (!pd) return nullptr;
  const char* const names[] = {"Colors", "scalars", "RGB"};
  for (int pass = 0; pass < 2; ++pass)
    for (const char* name : names) {
      vtkDataArray* array = pd->GetArray(name);
      if (!array || (array->GetNumberOfComponents() != 3 && array->GetNumberOfComponents() != 4)) continue;
      const int type = array->GetDataType();
      const bool floating = type == VTK_FLOAT || type == VTK_DOUBLE;
      if (pass == 0 && !floating) continue;
      *scale = floating ? 1.0 : type == VTK_UNSIGNED_SHORT ? 1.0 / 65535.0 : 1.0 / 255.0;
      return array;
    }
  return nullptr;
}

float ToUnit(double value) {
  if (!(value > 0.0)) return 0.0f;  // NaN as well
  return value >= 1.0 ? 1.0f : static_cast<float>(value);
}

void CopyColors(vtkPolyData* data, ForeignMesh* mesh) {
  double scale = 1.0;
  vtkDataArray* colors = mesh->vertices.empty() ? nullptr : ColorArray(data, &scale);
  if (!colors) return;
  const vtkIdType n = static_cast<vtkIdType>(mesh->vertices.size());
  mesh->colors.assign(mesh->vertices.size(), ColorRGBA{0.6f, 0.6f, 0.6f, 1.0f});
  const vtkIdType count = colors->GetNumberOfTuples() < n ? colors->GetNumberOfTuples() : n;
  const bool alpha = colors->GetNumberOfComponents() == 4;
  for (vtkIdType j = 0; j < count; ++j) {
    ColorRGBA& c = mesh->colors[j];
    c.r = ToUnit(colors->GetComponent(j, 0) * scale);
    c.g = ToUnit(colors->GetComponent(j, 1) * scale);
    c.b = ToUnit(colors->GetComponent(j, 2) * scale);
    if (alpha) c.a = ToUnit(colors->GetComponent(j, 3) * scale);
  }
}

// ---- the DICOM surface -----------------------------------------------------------------

bool MeshFromPolyData(vtkPolyData* data, ForeignScene* scene, std::string* reason) {
  ForeignMesh mesh;
  const vtkIdType n = data->GetNumberOfPoints();
  if (n > 2147483647LL) {
    *reason = "VTK: the data is larger than the program can hold";
    return false;
  }
  vtkPoints* points = data->GetPoints();
  if (n > 0 && points) {
    mesh.vertices.resize(static_cast<size_t>(n));
    double p[3];
    for (vtkIdType i = 0; i < n; ++i) {
      points->GetPoint(i, p);
      mesh.vertices[i] = Float3{static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2])};
    }
  }
  CopyColors(data, &mesh);
  // Cells naming a point the data does not have are dropped here, as the conversion would.
  vtkIdType corners;
  const vtkIdType* ids;
  if (vtkCellArray* polys = data->GetPolys()) {
    for (polys->InitTraversal(); polys->GetNextCell(corners, ids);) {
      bool sound = corners >= 0 && corners < 2147483647LL && (corners == 0 || ids);
      for (vtkIdType k = 0; sound && k < corners; ++k) sound = ids[k] >= 0 && ids[k] < n;
      if (!sound) continue;
      mesh.polygons.push_back(static_cast<int>(corners));
      for (vtkIdType k = 0; k < corners; ++k) mesh.polygons.push_back(static_cast<int>(ids[k]));
    }
  }
  scene->meshes.push_back(std::move(mesh));
  return true;
}

// ---- the legacy file -------------------------------------------------------------------

// The datasets of a legacy file other than polygon data, as the file's DATASET line names them.
struct OtherDataset {
  const char* type;
  const char* words;
};
const OtherDataset kOtherDatasets[] = {
    {"unstructured_grid", "an unstructured grid"},
    {"structured_grid", "a structured grid"},
    {"rectilinear_grid", "a rectilinear grid"},
    {"structured_points", "structured points"},
};

// The cell lists of polygon data, in the words the program uses for them.
struct CellKind {
  const char* keyword;  // lower case, as VTK compares it
  const char* name;     // as the file writes it
  const char* one;
  const char* many;
};
const CellKind kVertices{"vertices", "VERTICES", "vertex cell", "vertex cells"};
const CellKind kLines{"lines", "LINES", "line cell", "line cells"};
const CellKind kPolygons{"polygons", "POLYGONS", "polygon", "polygons"};
const CellKind kStrips{"triangle_strips", "TRIANGLE_STRIPS", "triangle strip", "triangle strips"};

std::string Counted(long long count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// A cell list as the file had it: for each cell its corner count, then its point numbers.
struct CellList {
  std::vector<int> cells;
  long long count = 0;  // cells in the list
};

// A word of the file as a message quotes it: its start, control bytes escaped.
std::string Quoted(const std::string& word) { return "\"" + PrintableText(word, 40) + "\""; }

constexpr const char* kNotFinite = "which is not a finite number (NaN, infinite, or beyond the range of a float)";

// A damaged file is refused in the words the program refuses the files of its own readers with.
std::string CannotBeUsed(const std::string& why) { return "The file cannot be used: " + why + "."; }

// Reads the file through the public steps of VTK's legacy reader, in the order its own reading
// of polygon data takes them, and checks what that reading leaves unchecked: every count before
// anything is sized by it, every value read (VTK leaves a value it cannot read unset and goes
// on), and every cell list against its counts and the points, before a cell is made of it (VTK
// reads past a list whose corner counts do not add up to its length).
class LegacyFile {
 public:
  LegacyFile(const char* path, vtkPolyDataReader* reader, const Messages& messages)
      : path_(path), reader_(reader), messages_(messages) {
    struct stat s;
    size_ = stat(path, &s) == 0 ? static_cast<long long>(s.st_size) : 0;
  }

  // The mesh of the file; false with the reason (refused set when the file is damaged rather than
  // of another kind).
  bool Read(ForeignMesh* mesh, std::string* leftOut, std::string* reason, bool* refused);

 private:
  long long Left() {
    std::istream* in = reader_->GetIStream();
    const long long at = in ? static_cast<long long>(in->tellg()) : -1;
    return at < 0 ? 0 : size_ - at;
  }
  bool Binary() const { return reader_->GetFileType() == VTK_BINARY; }
  bool ReadCells(const CellKind& kind, CellList* list);
  bool ReadLegacyCells(const CellKind& kind, CellList* list);
  bool ReadOffsetCells(const CellKind& kind, CellList* list);
  bool CheckList(const CellKind& kind, CellList* list, long long declared);
  bool CheckPoints(const CellKind& kind, const CellList& list);
  bool ReadPoints();
  std::string UnreadValue(long long from, const char* what, const std::string& whole, double limit);
  bool Refuse(const std::string& why) {
    refusal_ = why;
    return false;
  }

  std::string path_;
  vtkPolyDataReader* reader_;
  const Messages& messages_;
  long long size_ = 0;
  vtkSmartPointer<vtkPolyData> data_ = vtkSmartPointer<vtkPolyData>::New();
  long long pointCount_ = 0;
  std::string refusal_;  // why a damaged file is refused: what VTK cannot read there, or what does not add up
};

// What stands where VTK stopped reading a list that began at byte from: the word it could not read
// ("point 2 holds "nan", which ...") or the end of the file. what names an element of three values
// ("point") or none (a cell list); whole is the list's name ("its 6 points (POINTS)"); limit is the
// largest value the list's type holds.
std::string LegacyFile::UnreadValue(long long from, const char* what, const std::string& whole, double limit) {
  std::istream* in = reader_->GetIStream();
  if (in) in->clear();  // a failed read leaves the stream failed, with its place kept
  const long long at = in ? static_cast<long long>(in->tellg()) : -1;
  const std::string ends = "it ends before the last of " + whole;
  if (Binary() || at < 0 || at < from) return ends;
  std::FILE* f = std::fopen(path_.c_str(), "rb");
  if (!f) return ends;
  std::string text(static_cast<size_t>(at - from + 64), '\0');
  std::fseek(f, static_cast<long>(from), SEEK_SET);
  text.resize(std::fread(&text[0], 1, text.size(), f));
  std::fclose(f);
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  // A value VTK reads: a number through and through, within the type's range.
  const auto readable = [limit](const std::string& word) {
    char* parsed = nullptr;
    const double value = std::strtod(word.c_str(), &parsed);
    return parsed && *parsed == '\0' && std::fabs(value) <= limit;
  };
  size_t stop = static_cast<size_t>(at - from);
  if (stop > text.size()) return ends;
  // VTK stopped after the word it could not read, or before it: the word that ends where it
  // stopped is the one when it is no readable value, else the next one.
  size_t begin = stop;
  while (begin > 0 && !blank(text[begin - 1])) --begin;
  if (begin == stop || readable(text.substr(begin, stop - begin))) {
    begin = stop;
    while (begin < text.size() && blank(text[begin])) ++begin;
    stop = begin;
  }
  size_t end = stop;
  while (end < text.size() && !blank(text[end])) ++end;
  if (begin >= end) return ends;
  // The words before it in the list: which value it is.
  long long before = 0;
  for (size_t i = 0; i < begin; ++i)
    if (!blank(text[i]) && (i == 0 || blank(text[i - 1]))) ++before;
  const std::string word = text.substr(begin, end - begin);
  char* parsed = nullptr;
  std::strtod(word.c_str(), &parsed);
  const bool number = parsed && *parsed == '\0';
  const std::string where = what ? std::string(what) + " " + std::to_string(before / 3) : "the list of " + whole;
  return where + " holds " + Quoted(word) + ", " +
         (number ? (what ? kNotFinite : "which is not a point number or a corner count") : "which is not a number");
}

bool LegacyFile::ReadPoints() {
  vtkIdType count = 0;
  if (!reader_->Read(&count)) return Refuse("its POINTS line holds no number of points");
  if (count < 0) return Refuse("its POINTS line declares " + std::to_string(count) + " points");
  const std::string whole = "its " + Counted(count, "point", "points") + " (POINTS)";
  // Three values a point, each at least a byte.
  if (count > 2147483647LL || 3 * count > Left()) return Refuse("it ends before the last of " + whole);
  std::istream* in = reader_->GetIStream();
  const std::streampos from = in->tellg();
  const int before = messages_.Count();
  if (!reader_->ReadPointCoordinates(data_, count)) return false;  // VTK says why
  if (messages_.Count() == before) {
    pointCount_ = count;
    return true;
  }
  if (Binary()) return Refuse("it ends before the last of " + whole);
  // VTK stopped at the value it could not read; the values begin after the type word.
  in->clear();
  const std::streampos at = in->tellg();
  in->clear();
  in->seekg(from);
  char type[256] = "";
  reader_->ReadString(type);
  const long long values = static_cast<long long>(in->tellg());
  in->clear();
  in->seekg(at);
  const bool wide = std::strncmp(reader_->LowerCase(type), "double", 6) == 0;
  return Refuse(UnreadValue(values, "point", whole, wide ? 1.7976931348623157e308 : 0x1.fffffep+127));
}

bool LegacyFile::ReadLegacyCells(const CellKind& kind, CellList* list) {
  vtkIdType count = 0, size = 0;
  const std::string line = std::string("its ") + kind.name + " line";
  if (!reader_->Read(&count) || !reader_->Read(&size)) return Refuse(line + " holds no counts");
  if (count < 0) return Refuse(line + " declares " + std::to_string(count) + " " + kind.many);
  if (size < 0) return Refuse(line + " declares a list of " + std::to_string(size) + " numbers");
  const std::string whole = "its " + Counted(count, kind.one, kind.many) + " (" + kind.name + ")";
  // At least a byte a number in text, four in binary.
  if (size > 2147483647LL || (Binary() ? 4 * size : size) > Left())
    return Refuse("it ends before the last of " + whole);
  std::istream* in = reader_->GetIStream();
  const long long from = static_cast<long long>(in->tellg());
  list->cells.resize(static_cast<size_t>(size));
  const int before = messages_.Count();
  if (!reader_->ReadCellsLegacy(size, list->cells.data()) || messages_.Count() != before) {
    // ReadCellsLegacy stops on the word it could not read.
    return Refuse(UnreadValue(from, nullptr, whole, 2147483647.0));
  }
  return CheckList(kind, list, count);
}

bool LegacyFile::ReadOffsetCells(const CellKind& kind, CellList* list) {
  // The counts first, so that nothing is sized by counts the file cannot hold; then VTK reads the
  // list from its line again.
  std::istream* in = reader_->GetIStream();
  const std::streampos line = in->tellg();
  vtkIdType offsets = 0, connectivity = 0;
  const std::string words = std::string("its ") + kind.name + " line";
  if (!reader_->Read(&offsets) || !reader_->Read(&connectivity)) return Refuse(words + " holds no counts");
  if (offsets < 0 || connectivity < 0) return Refuse(words + " declares a negative count");
  const long long count = offsets > 0 ? offsets - 1 : 0;
  const std::string whole = "its " + Counted(count, kind.one, kind.many) + " (" + kind.name + ")";
  if (offsets > 2147483647LL || connectivity > 2147483647LL || offsets + connectivity > Left())
    return Refuse("it ends before the last of " + whole);
  in->seekg(line);
  vtkSmartPointer<vtkCellArray> cells;
  const int before = messages_.Count();
  if (!reader_->ReadCells(cells) || messages_.Count() != before)
    return Refuse("it ends before the last of " + whole + ", or holds a value VTK's reader cannot read there");
  if (!cells) return CheckList(kind, list, 0);
  // Offsets that rise from 0 to the end of the connectivity, one more than the cells.
  const auto copy = [&](const auto* o, const auto* c, vtkIdType n, vtkIdType ids) {
    if (n + 1 != offsets || o[0] != 0 || o[n] != ids || ids != connectivity) return false;
    // Rising all the way before anything is copied: every cell's corners then lie in the list, and
    // the counts and corners fill the copy exactly.
    for (vtkIdType k = 0; k < n; ++k)
      if (o[k + 1] < o[k]) return false;
    list->cells.resize(static_cast<size_t>(n + ids));
    int* out = list->cells.data();
    for (vtkIdType k = 0; k < n; ++k) {
      *out++ = static_cast<int>(o[k + 1] - o[k]);
      // A number past an int names no point the file has: -1 says so.
      for (auto at = o[k]; at < o[k + 1]; ++at)
        *out++ = c[at] < -2147483647LL || c[at] > 2147483647LL ? -1 : static_cast<int>(c[at]);
    }
    return true;
  };
  const vtkIdType n = cells->GetNumberOfCells();
  if (offsets == 0 && n == 0) return CheckList(kind, list, 0);
  const bool sound =
      cells->IsStorage64Bit()
          ? copy(cells->GetOffsetsArray64()->GetPointer(0), cells->GetConnectivityArray64()->GetPointer(0), n,
                 cells->GetConnectivityArray64()->GetNumberOfValues())
          : copy(cells->GetOffsetsArray32()->GetPointer(0), cells->GetConnectivityArray32()->GetPointer(0), n,
                 cells->GetConnectivityArray32()->GetNumberOfValues());
  if (!sound) return Refuse("the OFFSETS of its " + std::string(kind.name) + " do not match its CONNECTIVITY");
  return CheckList(kind, list, count);
}

bool LegacyFile::ReadCells(const CellKind& kind, CellList* list) {
  list->cells.clear();
  list->count = 0;
  return reader_->GetFileMajorVersion() >= 5 ? ReadOffsetCells(kind, list) : ReadLegacyCells(kind, list);
}

// Every cell's corner count is one its list holds, and the cells are as many as the line declares.
bool LegacyFile::CheckList(const CellKind& kind, CellList* list, long long declared) {
  const size_t size = list->cells.size();
  long long cells = 0;
  for (size_t at = 0; at < size; ++cells) {
    const long long corners = list->cells[at++];
    if (corners >= 0 && static_cast<unsigned long long>(corners) <= size - at) {
      at += static_cast<size_t>(corners);
      continue;
    }
    const std::string cell = std::string(kind.one) + " " + std::to_string(cells) + " (" + kind.name + ")";
    if (corners < 0) return Refuse(cell + " has " + std::to_string(corners) + " corners");
    const long long more = static_cast<long long>(size - at);
    return Refuse(cell + " has " + std::to_string(corners) + " corners, but its list holds " + std::to_string(more) +
                  (more == 1 ? " more number" : " more numbers"));
  }
  if (cells != declared)
    return Refuse(std::string("its ") + kind.name + " line declares " + Counted(declared, kind.one, kind.many) +
                  ", but its list holds " + std::to_string(cells));
  list->count = cells;
  return true;
}

// Every point a cell names is one of the file's.
bool LegacyFile::CheckPoints(const CellKind& kind, const CellList& list) {
  long long cell = 0;
  for (size_t at = 0; at < list.cells.size(); ++cell) {
    const int corners = list.cells[at++];
    for (int k = 0; k < corners; ++k, ++at) {
      const int point = list.cells[at];
      if (point < 0 || point >= pointCount_)
        return Refuse(std::string(kind.one) + " " + std::to_string(cell) + " names point " + std::to_string(point) +
                      ", but the file's points are numbered 0 to " + std::to_string(pointCount_ - 1));
    }
  }
  return true;
}

bool LegacyFile::Read(ForeignMesh* mesh, std::string* leftOut, std::string* reason, bool* refused) {
  *refused = false;
  const auto fail = [&](const std::string& why) {
    *reason = why;
    return false;
  };
  const auto vtkSays = [&](const char* otherwise) {
    return fail("VTK: " + (messages_.Count() ? messages_.First() : std::string(otherwise)));
  };
  if (!reader_->OpenVTKFile(path_.c_str()) || !reader_->ReadHeader(path_.c_str()))
    return vtkSays("the file is no legacy VTK file");
  char word[256];
  if (!reader_->ReadString(word)) return fail("VTK: the file ends after its header");
  if (std::strncmp(reader_->LowerCase(word), "dataset", 7) != 0)
    return fail("VTK: the file holds no dataset (DATASET POLYDATA)");
  if (!reader_->ReadString(word)) return fail("VTK: the file ends after its DATASET keyword");
  reader_->LowerCase(word);
  if (std::strncmp(word, "polydata", 8) != 0) {
    // Another dataset: the user is told what the file holds rather than that it is no model.
    for (const OtherDataset& other : kOtherDatasets)
      if (std::strncmp(word, other.type, std::strlen(other.type)) == 0)
        return fail(std::string("VTK: the file holds ") + other.words +
                    "; the program reads the polygon data (POLYDATA) of legacy VTK files");
    return fail("VTK: the file holds a dataset of type " + Quoted(word) +
                "; the program reads the polygon data (POLYDATA) of legacy VTK files");
  }
  // Points, cells and their data, in any order, as VTK's reader takes them; the attributes end it.
  CellList vertices, lines, polygons, strips;
  const char* last = nullptr;  // the section read last
  const auto refuse = [&](const std::string& why) {
    *refused = true;
    return fail(CannotBeUsed(why));
  };
  const auto damaged = [&] {
    return refusal_.empty() ? vtkSays("the file could not be read") : refuse(refusal_);
  };
  bool points = false;
  while (reader_->ReadString(word)) {
    reader_->LowerCase(word);
    const CellKind* kind = nullptr;
    for (const CellKind* k : {&kVertices, &kLines, &kPolygons, &kStrips})
      if (std::strncmp(word, k->keyword, std::strlen(k->keyword)) == 0) kind = k;
    if (kind) {
      CellList& list = kind == &kVertices ? vertices : kind == &kLines ? lines : kind == &kPolygons ? polygons : strips;
      if (!ReadCells(*kind, &list)) return damaged();
      last = kind->name;
    } else if (std::strncmp(word, "points", 6) == 0) {
      if (!ReadPoints()) return damaged();
      points = true;
      last = "POINTS";
    } else if (std::strncmp(word, "field", 5) == 0) {
      const int before = messages_.Count();
      vtkFieldData* field = reader_->ReadFieldData();
      if (field) field->Delete();
      if (!field || messages_.Count() != before) return vtkSays("its FIELD data could not be read");
      last = "FIELD";
    } else if (std::strncmp(word, "point_data", 10) == 0 || std::strncmp(word, "cell_data", 9) == 0) {
      const bool pointData = word[0] == 'p';
      vtkIdType count = 0;
      const long long cells = vertices.count + lines.count + polygons.count + strips.count;
      if (!reader_->Read(&count))
        return fail(std::string("VTK: its ") + (pointData ? "POINT_DATA" : "CELL_DATA") + " line holds no count");
      if (count != (pointData ? pointCount_ : cells))
        return refuse(std::string("its ") + (pointData ? "POINT_DATA" : "CELL_DATA") + " line declares " +
                      std::to_string(count) + " values, but the file has " +
                      std::to_string(pointData ? pointCount_ : cells) + (pointData ? " points" : " cells"));
      const int before = messages_.Count();
      const int read = pointData ? reader_->ReadPointData(data_, count) : reader_->ReadCellData(data_, count);
      if (!read || messages_.Count() != before)
        return vtkSays(pointData ? "its POINT_DATA could not be read" : "its CELL_DATA could not be read");
      break;
    } else {
      const std::string after = last ? "the list of its " + std::string(last) : "its DATASET line";
      return refuse(Quoted(word) + " stands after " + after +
                    ", where VTK's reader expects a keyword (POINTS, POLYGONS, POINT_DATA, ...): a count before it "
                    "may be short");
    }
  }
  reader_->CloseVTKFile();
  if (!points || pointCount_ == 0) return fail("VTK: the file holds no points (POINTS)");
  for (const auto& [kind, list] : {std::pair<const CellKind*, CellList*>{&kVertices, &vertices}, {&kLines, &lines},
                                   {&kPolygons, &polygons}, {&kStrips, &strips}})
    if (!CheckPoints(*kind, *list)) return damaged();

  // The points as floats; a value past a float's range is named as the file gives it.
  vtkDataArray* xyz = data_->GetPoints() ? data_->GetPoints()->GetData() : nullptr;
  if (!xyz || xyz->GetNumberOfTuples() != pointCount_ || xyz->GetNumberOfComponents() != 3)
    return fail("VTK: the file's points could not be read");
  mesh->vertices.resize(static_cast<size_t>(pointCount_));
  float* out = &mesh->vertices[0].x;
  long long nonFinite = -1;
  double badValue = 0;
  if (xyz->GetDataType() == VTK_FLOAT) {
    std::memcpy(out, xyz->GetVoidPointer(0), sizeof(float) * 3 * static_cast<size_t>(pointCount_));
    for (long long i = 0; i < 3 * pointCount_ && nonFinite < 0; ++i)
      if (!std::isfinite(out[i])) nonFinite = i, badValue = out[i];
  } else {
    for (long long i = 0; i < 3 * pointCount_; ++i) {
      const double v = xyz->GetComponent(i / 3, static_cast<int>(i % 3));
      if (nonFinite < 0 && !(std::fabs(v) < 0x1.ffffffp+127)) nonFinite = i, badValue = v;
      out[i] = KeptCoordinate(v, &mesh->moved);
    }
  }

  // Polygons as the list has them (the program cuts them into triangles), strips as their triangles.
  long long shortPolygons = 0, firstShortPolygon = -1, emptyStrips = 0, firstEmptyStrip = -1;
  {
    long long cell = 0;
    for (size_t at = 0; at < polygons.cells.size(); ++cell) {
      const int corners = polygons.cells[at];
      if (corners < 3 && shortPolygons++ == 0) firstShortPolygon = cell;
      at += 1 + static_cast<size_t>(corners);
    }
  }
  mesh->polygons = std::move(polygons.cells);
  {
    long long cell = 0;
    for (size_t at = 0; at < strips.cells.size(); ++cell) {
      const int corners = strips.cells[at++];
      long long made = 0;
      StripTriangles(corners, strips.cells.data() + at, [&](const Int3& t) {
        mesh->polygons.insert(mesh->polygons.end(), {3, t.v0, t.v1, t.v2});
        ++made;
        return true;
      });
      if (made == 0 && emptyStrips++ == 0) firstEmptyStrip = cell;
      at += static_cast<size_t>(corners);
    }
  }
  bool faces = false;
  for (size_t at = 0; at < mesh->polygons.size() && !faces; at += 1 + static_cast<size_t>(mesh->polygons[at]))
    faces = mesh->polygons[at] >= 3;
  // A mesh holding a point that is no finite number is refused naming it; a cloud leaves it out.
  if (faces && nonFinite >= 0) {
    char value[32];
    std::snprintf(value, sizeof value, "%g", badValue);
    return refuse("point " + std::to_string(nonFinite / 3) + " holds " + Quoted(value) + ", " + kNotFinite);
  }
  CopyColors(data_, mesh);

  // What the program leaves out, for the user; vertex cells only mark points the model has.
  std::string text;
  const auto sentence = [&text](const std::string& s) { text += (text.empty() ? "" : " ") + s; };
  if (lines.count > 0)
    sentence(Counted(lines.count, "line cell", "line cells") + " (LINES) of the file " +
             (lines.count == 1 ? "was" : "were") + " left out: the program reads no lines, only faces and points.");
  if (shortPolygons > 0)
    sentence(Counted(shortPolygons, "polygon", "polygons") + " (POLYGONS) of the file " +
             (shortPolygons == 1 ? "was left out: it has" : "were left out: they have") +
             " fewer than 3 corners (" + (shortPolygons == 1 ? "polygon " : "the first is polygon ") +
             std::to_string(firstShortPolygon) + ").");
  if (emptyStrips > 0)
    sentence(Counted(emptyStrips, "triangle strip", "triangle strips") + " (TRIANGLE_STRIPS) of the file " +
             (emptyStrips == 1 ? "was left out: it makes" : "were left out: they make") + " no triangle (" +
             (emptyStrips == 1 ? "strip " : "the first is strip ") + std::to_string(firstEmptyStrip) + ").");
  *leftOut = text;
  return true;
}

}  // namespace

bool ParseVtkFile(const char* path, ForeignScene* scene, std::string* reason) {
  auto reader = vtkSmartPointer<vtkPolyDataReader>::New();
  reader->SetFileName(path);
  const Messages messages(reader);
  ForeignMesh mesh;
  std::string leftOut;
  bool refused = false;
  LegacyFile file(path, reader, messages);
  if (!file.Read(&mesh, &leftOut, reason, &refused)) {
    scene->refused = refused;
    return false;
  }
  scene->meshes.push_back(std::move(mesh));
  // Told through the answer's reason, which a read that succeeds leaves free.
  *reason = leftOut;
  return true;
}

bool ParseDicomSeries(const char* path, const char* threshold, ForeignScene* scene, std::string* reason) {
  // The reader reports an unreadable folder or slice only through VTK's error output: its errors
  // refuse the series, with its words.
  auto reader = vtkSmartPointer<vtkDICOMImageReader>::New();
  const Messages messages(reader);
  std::string folder = path;
  const size_t slash = folder.find_last_of("/\\");
  folder = slash == std::string::npos ? std::string(".") : folder.substr(0, slash + 1);
  reader->SetDirectoryName(folder.c_str());
  // A slice it cannot read fails its update, with an error; a series it could not sort is read
  // all the same, after an error that is no fault of a slice.
  const bool read = reader->GetExecutive()->Update() != 0;
  if (!read || reader->GetErrorCode() != vtkErrorCode::NoError) {
    *reason = "VTK: " + (messages.errors->count ? messages.LastError()
                                                 : std::string("a slice of the series could not be read"));
    return false;
  }
  auto contour = vtkSmartPointer<vtkModifiedContourFilter>::New();
  contour->SetInputConnection(reader->GetOutputPort());
  contour->UseScalarTreeOn();
  contour->SetValue(0, std::strtod(threshold, nullptr));
  contour->ReleaseDataFlagOn();
  contour->Update();
  auto connectivity = vtkSmartPointer<vtkPolyDataConnectivityFilter>::New();
  connectivity->SetInputConnection(contour->GetOutputPort());
  connectivity->SetExtractionMode(VTK_EXTRACT_LARGEST_REGION);
  connectivity->Update();
  return MeshFromPolyData(connectivity->GetOutput(), scene, reason);
}
