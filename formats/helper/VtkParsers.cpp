// The VTK readers the helper runs: a legacy .vtk file, and a DICOM series contoured at a
// threshold with its largest surface kept. Both hand back the points, the polygon cells (a
// triangle strip as its triangles) and the vertex colours, which is all the program keeps of them.
#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkCommand.h>
#include <vtkDICOMImageReader.h>
#include <vtkDataArray.h>
#include <vtkErrorCode.h>
#include <vtkExecutive.h>
#include <vtkFieldData.h>
#include <vtkIdTypeArray.h>
#include <vtkInformationDoubleKey.h>
#include <vtkInformationDoubleVectorKey.h>
#include <vtkInformationIdTypeKey.h>
#include <vtkInformationIntegerKey.h>
#include <vtkInformationIntegerVectorKey.h>
#include <vtkInformationKey.h>
#include <vtkInformationKeyLookup.h>
#include <vtkInformationStringKey.h>
#include <vtkInformationStringVectorKey.h>
#include <vtkInformationUnsignedLongKey.h>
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

#include <fcntl.h>
#include <strings.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <limits>
#include <locale>
#include <stdexcept>
#include <string>
#include <vector>

#include "VTK/vtkModifiedContourFilter.h"
#include "formats/CoordinateRounding.h"
#include "formats/TextIo.h"
#include "formats/TextZeros.h"
#include "formats/TriangleStrips.h"
#include "formats/helper/VtkParsers.h"

namespace {

// ---- what VTK says while it reads ---------------------------------------------------

// Every message of a read, in order: the first of them, and the first few since the step that is
// being read began (its mark), in VTK's own words. The helper reads one file.
struct MessageLog {
  static constexpr size_t kKept = 8;
  int count = 0, readerErrors = 0, mark = 0;
  std::string first, lastReaderError;  // the reader's own errors, not its pipeline's
  std::vector<std::string> sinceMark;
  void Add(const char* text, bool readerError) {
    const std::string words = Words(text ? text : "");
    if (count++ == 0) first = words;
    if (readerError) ++readerErrors, lastReaderError = words;
    if (sinceMark.size() < kKept) sinceMark.push_back(words);
  }
  void Mark() {
    mark = count;
    sinceMark.clear();
  }
  // The first message since the mark; empty when there was none.
  std::string FirstSinceMark() const { return sinceMark.empty() ? std::string() : sinceMark[0]; }
  // VTK's own words for what went wrong, without the source file and line, the object it names
  // or the file's path.
  static std::string Words(std::string text) {
    const size_t line = text.find(", line ");
    const size_t end = line == std::string::npos ? std::string::npos : text.find('\n', line);
    if (end != std::string::npos) text = text.substr(end + 1);
    // "vtkPolyDataReader (0x55d0c0a0): ..."
    const size_t object = text.find("): "), address = text.find(" (0x");
    if (object != std::string::npos && address != std::string::npos && address < object &&
        text.find(' ') == address)
      text = text.substr(object + 3);
    const size_t path = text.find(" for file: ");
    if (path != std::string::npos) text.erase(path);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
  }
};

// VTK's array readers tell a value they could not read (a number cut short, a word, the end of
// the file) only as a generic warning, and go on with the value unread; its objects without an
// observer tell theirs here too.
class MessageCount : public vtkOutputWindow {
 public:
  static MessageCount* New();
  vtkTypeMacro(MessageCount, vtkOutputWindow);
  void DisplayText(const char* text) override { log->Add(text, false); }
  void DisplayErrorText(const char* text) override { log->Add(text, false); }
  void DisplayWarningText(const char* text) override { log->Add(text, false); }
  void DisplayGenericWarningText(const char* text) override { log->Add(text, false); }
  void DisplayDebugText(const char*) override {}
  MessageLog* log = nullptr;
};
vtkStandardNewMacro(MessageCount);

// The errors or warnings of one reader, as its events (VTK then prints nothing of them). Its
// warnings say where it skipped a line or left data unread.
class Heard : public vtkCommand {
 public:
  static Heard* New() { return new Heard; }
  void Execute(vtkObject*, unsigned long event, void* data) override {
    log->Add(static_cast<const char*>(data), event == vtkCommand::ErrorEvent);
  }
  MessageLog* log = nullptr;
};

// The messages of a read: the output window's and the reader's errors and warnings.
struct Messages {
  MessageLog log;
  vtkSmartPointer<MessageCount> window = vtkSmartPointer<MessageCount>::New();
  vtkSmartPointer<Heard> heard = vtkSmartPointer<Heard>::New();
  explicit Messages(vtkObject* reader) {
    window->log = heard->log = &log;
    vtkOutputWindow::SetInstance(window);
    reader->AddObserver(vtkCommand::ErrorEvent, heard);
    reader->AddObserver(vtkCommand::WarningEvent, heard);
  }
  int Count() const { return log.count; }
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

// VTK's legacy polygon-data reader, with the steps of its attribute reading open to the helper,
// which reads each block's header before VTK does, to check what VTK will size by it.
class StepReader : public vtkPolyDataReader {
 public:
  static StepReader* New();
  vtkTypeMacro(StepReader, vtkPolyDataReader);
  using vtkDataReader::DecodeString;
  using vtkDataReader::ReadCoScalarData;
  using vtkDataReader::ReadEdgeFlags;
  using vtkDataReader::ReadGlobalIds;
  using vtkDataReader::ReadLutData;
  using vtkDataReader::ReadNormalData;
  using vtkDataReader::ReadPedigreeIds;
  using vtkDataReader::ReadScalarData;
  using vtkDataReader::ReadTCoordsData;
  using vtkDataReader::ReadTensorData;
  using vtkDataReader::ReadVectorData;
};
vtkStandardNewMacro(StepReader);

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

// The keywords of polygon data, for a file cut inside one.
const char* const kKeywords[] = {"POINTS",    "VERTICES",   "LINES", "POLYGONS", "TRIANGLE_STRIPS",
                                 "POINT_DATA", "CELL_DATA", "FIELD", "METADATA"};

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

// The blocks of attribute data, in the order VTK's reader tries their keywords.
enum class Block { Scalars, Vectors, Tensors6, Tensors, Normals, TCoords, GlobalIds, PedigreeIds, EdgeFlags,
                   ColorScalars, LookupTable, Field };
struct BlockKind {
  const char* keyword;  // lower case, as VTK compares it
  const char* name;
  Block block;
};
const BlockKind kBlocks[] = {
    {"scalars", "SCALARS", Block::Scalars},
    {"vectors", "VECTORS", Block::Vectors},
    {"tensors6", "TENSORS6", Block::Tensors6},
    {"tensors", "TENSORS", Block::Tensors},
    {"normals", "NORMALS", Block::Normals},
    {"texture_coordinates", "TEXTURE_COORDINATES", Block::TCoords},
    {"global_ids", "GLOBAL_IDS", Block::GlobalIds},
    {"pedigree_ids", "PEDIGREE_IDS", Block::PedigreeIds},
    {"edge_flags", "EDGE_FLAGS", Block::EdgeFlags},
    {"color_scalars", "COLOR_SCALARS", Block::ColorScalars},
    {"lookup_table", "LOOKUP_TABLE", Block::LookupTable},
    {"field", "FIELD", Block::Field},
};

// VTK's words for the METADATA after an array's values: an information key it left out (it does not
// know the key, or could not read its value), a line it skipped, or the end of the file within it.
const char* const kKeyLeftOut[] = {"Could not locate key ", "Malformed data block for key ",
                                   "Could not deserialize information with key "};
// (the starts of its words; the line follows their first ": ")
const char* const kLineSkipped[] = {"Ignoring line in INFORMATION block", "Invalid information header",
                                    "Invalid line in information"};
const char* const kEndInMetadata[] = {"Unexpected EOF while parsing", "Error reading component name"};
bool StartsWith(const std::string& text, const char* start) { return text.compare(0, std::strlen(start), start) == 0; }

std::string Counted(long long count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// A cell list as the file had it: for each cell its corner count, then its point numbers.
struct CellList {
  std::vector<int> cells;
  long long count = 0;  // cells in the list
  // The first number past an int in a 5.1 list (stored as -1): where, and what the file says.
  size_t wideAt = static_cast<size_t>(-1);
  long long wideValue = 0;
};

// A word of the file as a message quotes it: its start, control bytes escaped.
std::string Quoted(const std::string& word) { return "\"" + PrintableText(word, 40) + "\""; }

// VTK's words for the user, without the full stop that ends them.
std::string Said(std::string words) {
  if (!words.empty() && words.back() == '.') words.pop_back();
  return "\"" + PrintableText(words, 200) + "\"";
}

constexpr const char* kNotFinite = "which is not a finite number (NaN, infinite, or beyond the range of a float)";

// A damaged file is refused in the words the program refuses the files of its own readers with.
std::string CannotBeUsed(const std::string& why) { return "The file cannot be used: " + why + "."; }

// A type word of the file (lower case) names the type name, as VTK's reader compares it.
bool TypeIs(const char* type, const char* name) { return std::strncmp(type, name, std::strlen(name)) == 0; }

// The fewest bytes the file holds for count values of a type VTK's array reader takes: a byte each
// in text, their size in binary (VTK writes a vtkIdType as 4 bytes), an eighth for bits; a string
// or a type VTK does not read, a byte.
long long LeastBytes(const char* type, long long count, bool binary) {
  if (!binary) return count;
  if (TypeIs(type, "bit")) return count / 8 + (count % 8 != 0);
  long long size = 1;
  if (TypeIs(type, "short") || TypeIs(type, "unsigned_short")) size = 2;
  else if (TypeIs(type, "vtkidtype") || TypeIs(type, "int") || TypeIs(type, "unsigned_int") || TypeIs(type, "long") ||
           TypeIs(type, "unsigned_long") || TypeIs(type, "float"))
    size = 4;
  else if (TypeIs(type, "vtktypeint64") || TypeIs(type, "vtktypeuint64") || TypeIs(type, "double"))
    size = 8;
  return count > std::numeric_limits<long long>::max() / size ? std::numeric_limits<long long>::max() : count * size;
}

// The types VTK's array reader reads as words: where it wants numbers it reads them all the same
// (in binary sized by lengths in the file), then drops them.
bool WordType(const char* type) {
  return strncasecmp(type, "string", 6) == 0 || strncasecmp(type, "utf8_string", 11) == 0 ||
         strncasecmp(type, "variant", 7) == 0;
}

// The largest value of a type, as VTK's reader reads it in text.
double Largest(const char* type) {
  if (TypeIs(type, "float")) return 0x1.fffffep+127;
  if (TypeIs(type, "short")) return 32767.0;
  if (TypeIs(type, "unsigned_short")) return 65535.0;
  if (TypeIs(type, "int") || TypeIs(type, "vtkidtype")) return 2147483647.0;
  if (TypeIs(type, "unsigned_int")) return 4294967295.0;
  if (TypeIs(type, "long") || TypeIs(type, "vtktypeint64")) return 9223372036854775807.0;
  if (TypeIs(type, "unsigned_long") || TypeIs(type, "vtktypeuint64")) return 18446744073709551615.0;
  return 1.7976931348623157e308;
}

// Bytes of the file as a stream in the classic locale, as VTK's reader reads them: its words and
// numbers come out of it exactly as they come out of VTK's.
class TextStream : public std::istream {
 public:
  TextStream(const char* begin, const char* end) : std::istream(nullptr), buffer_(begin, end) {
    rdbuf(&buffer_);
    imbue(std::locale::classic());
  }
  const char* At() const { return buffer_.At(); }

 private:
  struct Buffer : std::streambuf {
    Buffer(const char* begin, const char* end) {
      setg(const_cast<char*>(begin), const_cast<char*>(begin), const_cast<char*>(end));
    }
    const char* At() const { return gptr(); }
  } buffer_;
};

template <typename T>
bool Extracts(std::istream& in) {
  T value;
  return static_cast<bool>(in >> value);
}

// The length a vector key takes (-1: any), which VTK keeps to itself; it removes a value of another.
struct DoubleVectorLength : vtkInformationDoubleVectorKey {
  static int Of(vtkInformationKey* key) {
    return static_cast<vtkInformationDoubleVectorKey*>(key)->*(&DoubleVectorLength::RequiredLength);
  }
};
struct IntegerVectorLength : vtkInformationIntegerVectorKey {
  static int Of(vtkInformationKey* key) {
    return static_cast<vtkInformationIntegerVectorKey*>(key)->*(&IntegerVectorLength::RequiredLength);
  }
};

// A vector's count and values as VTK's reader reads them: what is wrong with them, empty where nothing
// is. *rest is where VTK reads its next key line from after an empty vector, whose line it leaves.
template <typename Value>
std::string VectorRead(TextStream& in, int required, const char** rest) {
  int length = 0;
  if (!(in >> length)) return "a value VTK's reader cannot read";
  if (length == 0) {
    *rest = in.At();
    return "";
  }
  // VTK reserves the length it reads: a negative one is past any size.
  if (length < 0) return "a value VTK's reader cannot read";
  for (int i = 0; i < length; ++i)
    if (!Extracts<Value>(in)) return "a value VTK's reader cannot read";
  if (required >= 0 && length != required)
    return Counted(length, "number", "numbers") + ", where VTK's reader takes " + std::to_string(required);
  return "";
}

// The value of a known information key read from in, the stream just after its NAME line, as VTK's
// reader reads it: what is wrong with it, empty where nothing is (*rest as for a vector). A string is a
// line, whatever it holds; keys of other types VTK does not read.
std::string KeyValueRead(vtkInformationKey* key, TextStream& in, const char** rest) {
  *rest = nullptr;
  const char* const unreadable = "a value VTK's reader cannot read";
  const auto data = [&in] {
    char word[256];
    in.width(256);
    return (in >> word) && std::strncmp("DATA", word, 4) == 0;
  };
  // In VTK's order of the key types.
  if (vtkInformationDoubleKey::SafeDownCast(key)) return data() && Extracts<double>(in) ? "" : unreadable;
  if (vtkInformationDoubleVectorKey::SafeDownCast(key))
    return data() ? VectorRead<double>(in, DoubleVectorLength::Of(key), rest) : unreadable;
  if (vtkInformationIdTypeKey::SafeDownCast(key)) return data() && Extracts<vtkIdType>(in) ? "" : unreadable;
  if (vtkInformationIntegerKey::SafeDownCast(key)) return data() && Extracts<int>(in) ? "" : unreadable;
  if (vtkInformationIntegerVectorKey::SafeDownCast(key))
    return data() ? VectorRead<int>(in, IntegerVectorLength::Of(key), rest) : unreadable;
  // A string vector's count, then its strings a line each.
  if (vtkInformationStringVectorKey::SafeDownCast(key)) return data() && Extracts<int>(in) ? "" : unreadable;
  if (vtkInformationUnsignedLongKey::SafeDownCast(key)) return data() && Extracts<unsigned long>(in) ? "" : unreadable;
  return "";
}

// VTK's reader does not come back from an INFORMATION key value it cannot read when another key
// follows (its stream stays failed, and it reads empty lines for ever), and sizes a vector key by the
// count its DATA line gives: every key line of the file that VTK knows is read here first as VTK will
// read it, from its NAME line (a line beginning "NAME ", of which VTK reads 255 characters) on.
bool InformationReadable(const char* path, std::string* why) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  struct stat s;
  if (fd < 0 || fstat(fd, &s) != 0 || s.st_size <= 0) {
    if (fd >= 0) close(fd);
    return true;
  }
  const size_t size = static_cast<size_t>(s.st_size);
  void* map = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  close(fd);
  if (map == MAP_FAILED) return true;
  const char* text = static_cast<const char*>(map);
  const char* end = text + size;
  // The line from from as VTK's reader reads it: at most 255 characters, a CR at its end dropped.
  const auto line = [end](const char* from) {
    const size_t most = std::min<size_t>(255, static_cast<size_t>(end - from));
    const char* stop = static_cast<const char*>(std::memchr(from, '\n', most));
    std::string read(from, stop ? stop : from + most);
    if (!read.empty() && read.back() == '\r') read.pop_back();
    return read;
  };
  bool readable = true;
  // memchr for the rare 'N', then the rest: a fraction of memmem's cost on a large file.
  for (const char* at = text; readable && (at = static_cast<const char*>(std::memchr(at, 'N', static_cast<size_t>(end - at))));
       ++at) {
    if ((at != text && at[-1] != '\n') || end - at < 5 || std::memcmp(at, "NAME ", 5) != 0) continue;
    // A key line, and the key lines VTK reads from the rest of a DATA line it left unfinished.
    for (const char* keyLine = at; keyLine && end - keyLine >= 5 && std::memcmp(keyLine, "NAME ", 5) == 0;) {
      char name[256] = "", location[256] = "";
      if (std::sscanf(line(keyLine).c_str(), "NAME %255s LOCATION %255s", name, location) != 2) break;
      vtkInformationKey* known = vtkInformationKeyLookup::Find(name, location);
      if (!known) break;
      const char* next = static_cast<const char*>(std::memchr(keyLine, '\n', static_cast<size_t>(end - keyLine)));
      TextStream in(next ? next + 1 : end, end);
      const std::string wrong = KeyValueRead(known, in, &keyLine);
      if (wrong.empty()) continue;
      // The DATA line as the file gives it.
      const char* data = next ? next + 1 : end;
      while (data < end && IsTextBlank(*data)) ++data;
      *why = "its METADATA gives the information key " + Quoted(std::string(location) + "::" + name) + " " + wrong +
             " (" + Quoted(line(data)) + ")";
      readable = false;
      break;
    }
  }
  munmap(map, size);
  return readable;
}

// Reads the file through the steps of VTK's legacy reader, in the order its own reading of polygon
// data takes them, and checks what that reading leaves unchecked: every count before anything is
// sized by it, every value read (VTK leaves a value it cannot read unset and goes on), every line
// it skips, and every cell list against its counts and the points, before a cell is made of it
// (VTK reads past a list whose corner counts do not add up to its length). Attribute data VTK
// cannot read is left out from there on, and said so; the points and cells must be whole.
class LegacyFile {
 public:
  LegacyFile(const char* path, StepReader* reader, Messages& messages)
      : path_(path), reader_(reader), log_(messages.log) {
    struct stat s;
    size_ = stat(path, &s) == 0 ? static_cast<long long>(s.st_size) : 0;
  }

  // The mesh of the file; false with the reason (refused set when the file is damaged rather than
  // of another kind).
  bool Read(ForeignMesh* mesh, std::string* leftOut, std::string* reason, bool* refused);

 private:
  // How a block of data went: read, not read (why_ says why), or the file refused (refusal_).
  enum class Step { Read, Unread, Refused };

  long long Left() {
    std::istream* in = reader_->GetIStream();
    const long long at = in ? static_cast<long long>(in->tellg()) : -1;
    return at < 0 ? 0 : size_ - at;
  }
  bool Binary() const { return reader_->GetFileType() == VTK_BINARY; }
  // A word of zeros, where zeros that lose nothing (formats/TextZeros.h) end an ASCII file, is its
  // end: a file padded to a block, or written with a string's terminator, is whole.
  bool ZerosEndTheText(const char* word) const {
    TextZeros zeros;
    return !Binary() && word[0] == '\0' && FindTextZerosInFile(path_.c_str(), TextUnits::Bytes, &zeros) &&
           zeros.found && ZerosLoseNothing(zeros);
  }
  bool ReadCells(const CellKind& kind, CellList* list);
  bool ReadLegacyCells(const CellKind& kind, CellList* list);
  bool ReadOffsetCells(const CellKind& kind, CellList* list);
  bool CheckList(const CellKind& kind, CellList* list, long long declared);
  bool CheckPoints(const CellKind& kind, const CellList& list);
  bool ReadPoints();
  Step ReadField(vtkDataSetAttributes* into, const std::string& where);
  Step ReadBlock(const BlockKind& kind, bool pointData);
  bool ReadAttributes(bool pointData, vtkIdType count);
  Step Values(const char* type, long long values, long long from);
  bool StringsFit(long long values, long long from);
  long long CountFrom(long long from, long long most, bool words);
  std::string FileLine(const std::string& read);
  bool MetadataRead(const std::string& of);
  std::string WhyUnread(long long from, const char* what, int per, const std::string& whole, const char* type);
  std::string UnreadValue(long long from, const char* what, int per, const std::string& whole, double limit,
                          const char* notFinite);
  bool Refuse(const std::string& why) {
    refusal_ = why;
    return false;
  }
  Step Unread(const std::string& why) {
    why_ = why;
    return Step::Unread;
  }
  Step Refused(const std::string& why) {
    refusal_ = why;
    return Step::Refused;
  }
  // A step of the reading begins: its messages and its reason are its own.
  void Begin() {
    log_.Mark();
    why_.clear();
    std::istream* in = reader_->GetIStream();
    stepFrom_ = in ? static_cast<long long>(in->tellg()) : -1;
  }
  void Note(const std::string& sentence) { notes_ += (notes_.empty() ? "" : " ") + sentence; }

  std::string path_;
  StepReader* reader_;
  MessageLog& log_;
  long long size_ = 0;
  long long stepFrom_ = -1;  // where the step being read began in the file
  vtkSmartPointer<vtkPolyData> data_ = vtkSmartPointer<vtkPolyData>::New();
  long long pointCount_ = 0, cellCount_ = 0;
  std::string refusal_;  // why a damaged file is refused: what VTK cannot read there, or what does not add up
  std::string why_;      // why a block of data could not be read
  std::string block_;    // the block read last, as a message names it
  std::string notes_;    // what VTK's reader left out of a file it read, for the user
  int keysLeftOut_ = 0;
  std::string firstKeyLeftOut_;
};

// What stands where VTK stopped reading a list that began at byte from: the word it could not read
// ("point 2 holds "nan", which ...") or the end of the file. what names an element of per values
// ("point") or none (a cell list); whole is the list's name ("its 6 points (POINTS)"); limit is the
// largest value the list's type holds, notFinite what a number past it is.
std::string LegacyFile::UnreadValue(long long from, const char* what, int per, const std::string& whole, double limit,
                                    const char* notFinite) {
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
  const std::string where =
      what ? std::string(what) + " " + std::to_string(before / (per > 0 ? per : 1)) : "the list of " + whole;
  return where + " holds " + Quoted(word) + ", " +
         (number ? (what ? notFinite : "which is not a point number or a corner count") : "which is not a number");
}

// Why a list of values of a type, which began at byte from, could not be read: a value VTK's reader
// could not read, the end of the file, or VTK's own words.
std::string LegacyFile::WhyUnread(long long from, const char* what, int per, const std::string& whole,
                                  const char* type) {
  const std::string said = log_.FirstSinceMark();
  if (said.empty() || StartsWith(said, "Error reading")) {
    const std::string notFinite = std::string("which VTK's reader cannot read as a value of type ") + Quoted(type);
    return UnreadValue(from, what, per, whole, Largest(type), notFinite.c_str());
  }
  return "VTK's reader says " + Said(said);
}

// The METADATA VTK's reader read after the values of of: false with why_ where it skipped a line
// or the file ended in it (why_ left empty where a message is of the values instead). An
// information key it left out is told with the model.
bool LegacyFile::MetadataRead(const std::string& of) {
  if (log_.count == log_.mark) return true;
  bool keysOnly = log_.count - log_.mark <= static_cast<int>(log_.sinceMark.size());
  for (const std::string& said : log_.sinceMark) {
    bool key = false;
    for (const char* words : kKeyLeftOut) {
      if (!StartsWith(said, words)) continue;
      key = true;
      if (keysLeftOut_++ == 0) {
        // "vtkDataArray::L2_NORM_RANGE." or "vtkBar::FOO. Is the module ... linked?"
        firstKeyLeftOut_ = said.substr(std::strlen(words));
        firstKeyLeftOut_ = firstKeyLeftOut_.substr(0, firstKeyLeftOut_.find(' '));
        while (!firstKeyLeftOut_.empty() && (firstKeyLeftOut_.back() == '.' || firstKeyLeftOut_.back() == ':'))
          firstKeyLeftOut_.pop_back();
      }
    }
    if (key) continue;
    keysOnly = false;
    for (const char* words : kLineSkipped)
      if (StartsWith(said, words)) {
        const size_t colon = said.find(": ", std::strlen(words));
        const std::string line = colon == std::string::npos ? std::string() : said.substr(colon + 2);
        why_ = "VTK's reader skipped the line " + Quoted(FileLine(line)) +
               ", which it read as part of the METADATA of " + of;
        return false;
      }
    for (const char* words : kEndInMetadata)
      if (StartsWith(said, words)) {
        why_ = "it ends inside the METADATA of " + of + " (VTK's reader says " + Said(said) + ")";
        return false;
      }
  }
  if (keysOnly) return true;
  why_.clear();
  return false;
}

// Every binary string of the values VTK will read from byte at on lies within the file: VTK sizes
// each by the length before it.
bool LegacyFile::StringsFit(long long values, long long at) {
  std::istream* in = reader_->GetIStream();
  const std::streampos from = in->tellg();
  in->seekg(at);
  char line[256];
  in->getline(line, sizeof line);  // VTK reads the rest of the type line first
  bool fit = static_cast<bool>(*in);
  for (long long v = 0; fit && v < values; ++v) {
    const int first = in->get();
    if (first == EOF) {
      fit = false;
      break;
    }
    // The two high bits say how many bytes the length takes: 1, 2, 4 or 8, big-endian.
    const int kind = first >> 6;
    const int bytes = kind == 3 ? 1 : kind == 2 ? 2 : kind == 1 ? 4 : 8;
    unsigned long long length = static_cast<unsigned long long>(first & 0x3f);
    for (int b = 1; b < bytes && fit; ++b) {
      const int next = in->get();
      fit = next != EOF;
      length = (length << 8) | static_cast<unsigned long long>(next & 0xff);
    }
    const long long at = static_cast<long long>(in->tellg());
    fit = fit && at >= 0 && length <= static_cast<unsigned long long>(size_ - at);
    if (fit) in->seekg(static_cast<std::streamoff>(length), std::ios::cur);
  }
  in->clear();
  in->seekg(from);
  return fit;
}

// The values VTK's reader sizes an array by, checked against what the file holds from byte from on,
// where VTK reads the array, before it does. Strings and variants VTK reads on past the end of the
// file, as empty ones, for as many as the count says: in text a string is a line and a variant two
// words, which are counted.
LegacyFile::Step LegacyFile::Values(const char* type, long long values, long long from) {
  if (values == 0) return Step::Read;
  const std::string ends = "it ends before the last of its " + Counted(values, "value", "values");
  if (from < 0 || LeastBytes(type, values, Binary()) > size_ - from) return Unread(ends);
  const bool strings = TypeIs(type, "string") || TypeIs(type, "utf8_string");
  if (Binary() && strings && !StringsFit(values, from)) return Unread(ends);
  if (!Binary() && strings && CountFrom(from, values + 1, false) < values + 1) return Unread(ends);
  if (!Binary() && TypeIs(type, "variant") && CountFrom(from, 2 * values, true) < 2 * values) return Unread(ends);
  return Step::Read;
}

// The lines the file holds from byte from on (the rest of the line there, then each whole line, and
// a last one without its line end), or its words; counted up to most, where the count stops.
long long LegacyFile::CountFrom(long long from, long long most, bool words) {
  const int fd = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  std::vector<char> chunk(1 << 20);
  long long count = 0;
  bool inWord = false, lineOpen = false;
  for (long long at = from; count < most;) {
    const ssize_t got = pread(fd, chunk.data(), chunk.size(), static_cast<off_t>(at));
    if (got <= 0) break;
    const char* p = chunk.data();
    const char* end = p + got;
    if (words) {
      for (; p < end && count < most; ++p) {
        const bool blank = IsTextBlank(*p);
        count += !blank && !inWord;
        inWord = !blank;
      }
    } else {
      while (p < end && count < most) {
        const char* stop = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
        if (!stop) {
          lineOpen = true;
          break;
        }
        ++count;
        lineOpen = false;
        p = stop + 1;
      }
    }
    at += got;
  }
  close(fd);
  // A last line without its line end is read all the same.
  return !words && lineOpen && count < most ? count + 1 : count;
}

// A line of the file VTK's reader quotes as it read it (lower case, in an information header), as the
// file has it: the last line that begins so between the start of the step and where VTK stopped.
std::string LegacyFile::FileLine(const std::string& read) {
  std::istream* in = reader_->GetIStream();
  const long long stopped = in ? static_cast<long long>(in->tellg()) : -1;
  const long long to = stopped < 0 ? size_ : std::min(stopped, size_);
  const long long from = std::max(stepFrom_, 0LL);
  if (read.empty() || to <= from) return read;
  const int fd = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return read;
  void* map = mmap(nullptr, static_cast<size_t>(size_), PROT_READ, MAP_PRIVATE, fd, 0);
  close(fd);
  if (map == MAP_FAILED) return read;
  const char* text = static_cast<const char*>(map);
  std::string found = read;
  for (long long end = to; end > from;) {
    const char* newline = static_cast<const char*>(memrchr(text + from, '\n', static_cast<size_t>(end - from)));
    const long long start = newline ? newline - text + 1 : from;
    if (to - start >= static_cast<long long>(read.size()) && strncasecmp(text + start, read.c_str(), read.size()) == 0) {
      found.assign(text + start, read.size());
      break;
    }
    if (!newline) break;
    end = newline - text;
  }
  munmap(map, static_cast<size_t>(size_));
  return found;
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
  char pointType[256] = "";
  if (reader_->ReadString(pointType) && WordType(pointType))
    return Refuse("its POINTS are of type " + Quoted(pointType) + ", which VTK's reader does not read as points");
  in->clear();
  in->seekg(from);
  Begin();
  if (!reader_->ReadPointCoordinates(data_, count)) {
    const std::string said = log_.FirstSinceMark();
    if (!said.empty()) return Refuse("VTK's reader says " + Said(said));
    // An array of words it reads and drops without a word: the type is told.
    char type[256] = "";
    in->clear();
    in->seekg(from);
    reader_->ReadString(type);
    return Refuse("VTK's reader could not read " + whole + " of type " + Quoted(type));
  }
  if (MetadataRead("its POINTS")) {
    pointCount_ = count;
    return true;
  }
  if (!why_.empty()) return Refuse(why_);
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
  return Refuse(UnreadValue(values, "point", 3, whole, wide ? 1.7976931348623157e308 : 0x1.fffffep+127, kNotFinite));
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
  Begin();
  if (!reader_->ReadCellsLegacy(size, list->cells.data()) || log_.count != log_.mark) {
    // ReadCellsLegacy stops on the word it could not read.
    return Refuse(UnreadValue(from, nullptr, 0, whole, 2147483647.0, kNotFinite));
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
  if (offsets > 0) {
    // The layout of version 5.1 goes on with the line OFFSETS.
    char keyword[256] = "";
    if (!reader_->ReadString(keyword)) return Refuse("it ends before the last of " + whole);
    const std::string written = keyword;
    if (std::strcmp(reader_->LowerCase(keyword), "offsets") != 0)
      return Refuse(Quoted(written) + " stands after " + words + ", where the version 5.1 layout its header names " +
                    "has the line OFFSETS");
    // Arrays of words, which VTK reads (in binary sized by lengths in the file) before it drops them.
    char type[256] = "";
    const bool typed = reader_->ReadString(type);
    if (typed && WordType(type))
      return Refuse("the OFFSETS of its " + std::string(kind.name) + " are of type " + Quoted(type) +
                    ", which VTK's reader does not take for a cell list");
    if (typed && Binary()) {
      // The CONNECTIVITY line after the offsets' bytes, where VTK will look for it.
      char rest[256];
      in->getline(rest, sizeof rest);
      in->seekg(LeastBytes(reader_->LowerCase(type), offsets, true), std::ios::cur);
      char next[256] = "";
      if (reader_->ReadString(next) && strcasecmp(next, "connectivity") == 0 && reader_->ReadString(type) &&
          WordType(type))
        return Refuse("the CONNECTIVITY of its " + std::string(kind.name) + " is of type " + Quoted(type) +
                      ", which VTK's reader does not take for a cell list");
    }
  }
  in->clear();
  in->seekg(line);
  vtkSmartPointer<vtkCellArray> cells;
  Begin();
  const bool read = reader_->ReadCells(cells);
  const std::string said = log_.FirstSinceMark();
  if (StartsWith(said, "Invalid array types passed to SetData") ||
      StartsWith(said, "Offsets and Connectivity arrays must have the same type"))
    return Refuse("VTK's reader does not take the OFFSETS and CONNECTIVITY of its " + std::string(kind.name) +
                  " for a cell list: it takes two arrays of one integer type (VTK says " + Said(said) + ")");
  if (StartsWith(said, "Unsupported data type: "))
    return Refuse("the OFFSETS or CONNECTIVITY of its " + std::string(kind.name) + " are of type " +
                  Quoted(said.substr(std::strlen("Unsupported data type: "))) + ", which VTK's reader does not read");
  if (StartsWith(said, "Error reading cell array connectivity header"))
    return Refuse("VTK's reader found no line CONNECTIVITY after the OFFSETS of its " + std::string(kind.name) +
                  ", where the version 5.1 layout its header names has it");
  if (!read || !MetadataRead("its " + std::string(kind.name)))
    return Refuse(!why_.empty() ? why_
                                : "it ends before the last of " + whole + ", or holds a value VTK's reader cannot read there");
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
      for (auto at = o[k]; at < o[k + 1]; ++at) {
        // A number past an int names no point the file has: -1 stands for it, and the first is kept.
        if (c[at] >= -2147483647LL && c[at] <= 2147483647LL) {
          *out++ = static_cast<int>(c[at]);
          continue;
        }
        if (list->wideAt == static_cast<size_t>(-1))
          list->wideAt = static_cast<size_t>(out - list->cells.data()), list->wideValue = static_cast<long long>(c[at]);
        *out++ = -1;
      }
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
        return Refuse(std::string(kind.one) + " " + std::to_string(cell) + " names point " +
                      (at == list.wideAt ? std::to_string(list.wideValue) : std::to_string(point)) +
                      ", but the file's points are numbered 0 to " + std::to_string(pointCount_ - 1));
    }
  }
  return true;
}

// A FIELD block, array by array as VTK's reader reads it, each checked before VTK sizes it; its
// arrays go into into (attribute data) once all are read, and where names the block's place.
LegacyFile::Step LegacyFile::ReadField(vtkDataSetAttributes* into, const std::string& where) {
  char name[256] = "";
  int arrays = 0;
  block_ = "FIELD" + where;
  if (!reader_->ReadString(name) || !reader_->Read(&arrays))
    return Unread("its FIELD line holds no name and number of arrays");
  const std::string field = "FIELD " + Quoted(name) + where;
  block_ = field;
  if (arrays < 0) return Refused("its " + field + " declares " + std::to_string(arrays) + " arrays");
  // An array takes a line of at least a word and three numbers.
  if (arrays > Left()) return Unread("it ends before the last of its " + Counted(arrays, "array", "arrays"));
  auto read = vtkSmartPointer<vtkFieldData>::New();
  for (int i = 0; i < arrays; ++i) {
    char buffer[256] = "";
    if (!reader_->ReadString(buffer))
      return Unread("it ends before the last of its " + Counted(arrays, "array", "arrays"));
    if (std::strcmp(buffer, "NULL_ARRAY") == 0) continue;
    char arrayName[256] = "";
    reader_->DecodeString(arrayName, buffer);
    const std::string label = "FIELD array " + Quoted(arrayName) + where;
    block_ = label;
    vtkIdType components = 0, tuples = 0;
    char type[256] = "";
    if (!reader_->Read(&components) || !reader_->Read(&tuples) || !reader_->ReadString(type))
      return Unread("its line does not hold two counts and a type that VTK's reader can read");
    if (components < 0) return Refused("its " + label + " declares " + std::to_string(components) + " components");
    if (tuples < 0) return Refused("its " + label + " declares " + std::to_string(tuples) + " tuples");
    // VTK loops over the tuples even of no components.
    const long long per = components > 0 ? components : 1;
    if (components > 2147483647LL)
      return Refused("its " + label + " declares " + std::to_string(components) +
                     " components, more than an array can have");
    if (tuples > std::numeric_limits<long long>::max() / per)
      return Refused("its " + label + " declares " + Counted(tuples, "tuple", "tuples") + " of " +
                     Counted(components, "component", "components") + ", more values than an array can hold");
    reader_->LowerCase(type);
    const long long from = static_cast<long long>(reader_->GetIStream()->tellg());
    const Step fits = Values(type, tuples * per, from);
    if (fits != Step::Read) return fits;
    Begin();
    vtkAbstractArray* array = reader_->ReadArray(type, tuples, components);
    const bool whole = array && MetadataRead("its " + label);
    if (!whole) {
      if (array) array->Delete();
      if (why_.empty())
        why_ = WhyUnread(from, "tuple", static_cast<int>(per),
                         "its " + Counted(tuples * per, "value", "values"), type);
      return Step::Unread;
    }
    array->SetName(arrayName);
    read->AddArray(array);
    array->Delete();
  }
  if (into)
    for (int i = 0; i < read->GetNumberOfArrays(); ++i) into->AddArray(read->GetAbstractArray(i));
  return Step::Read;
}

// One block of attribute data after its keyword: its header read ahead of VTK's reader for the
// counts VTK sizes by, then VTK reads the block from its keyword on. What a block VTK could not read
// added is taken out again.
LegacyFile::Step LegacyFile::ReadBlock(const BlockKind& kind, bool pointData) {
  vtkDataSetAttributes* attributes =
      pointData ? static_cast<vtkDataSetAttributes*>(data_->GetPointData())
                : static_cast<vtkDataSetAttributes*>(data_->GetCellData());
  const vtkIdType n = pointData ? pointCount_ : cellCount_;
  const char* section = pointData ? "POINT_DATA" : "CELL_DATA";
  const char* item = kind.block == Block::LookupTable ? "colour" : pointData ? "point" : "cell";
  const int arraysBefore = attributes->GetNumberOfArrays();
  if (kind.block == Block::Field) return ReadField(attributes, std::string(" (") + section + ")");
  std::istream* in = reader_->GetIStream();
  const std::streampos header = in->tellg();
  // The header as VTK reads it: a name, then per block a type, counts or both.
  char name[256] = "", word[256] = "", type[256] = "";
  long long per = 0;  // values an item
  bool complete = reader_->ReadString(name);
  switch (kind.block) {
    case Block::Scalars:
      complete = complete && reader_->ReadString(type) && reader_->ReadString(word);
      per = 1;
      if (complete && std::strcmp(reader_->LowerCase(word), "lookup_table") != 0) per = std::atoi(word);
      break;
    case Block::TCoords: {
      int dimension = 0;
      complete = complete && reader_->Read(&dimension) && reader_->ReadString(type);
      per = dimension;
      break;
    }
    case Block::ColorScalars:
    case Block::LookupTable: {
      int count = 0;
      complete = complete && reader_->Read(&count);
      per = count;
      // Bytes in binary; in text, VTK reads floats.
      std::strcpy(type, Binary() ? "unsigned_char" : "float");
      break;
    }
    default:
      complete = complete && reader_->ReadString(type);
      per = kind.block == Block::Vectors || kind.block == Block::Normals ? 3
            : kind.block == Block::Tensors6                              ? 6
            : kind.block == Block::Tensors                               ? 9
                                                                         : 1;
  }
  reader_->LowerCase(type);
  const std::string label = std::string(kind.name) + " " + Quoted(name) + " (" + section + ")";
  block_ = label;
  // A header VTK's reader cannot read it tells itself, sizing nothing.
  long long values = -1;
  if (complete && per < 0)
    return Refused("its " + label + " declares " + std::to_string(per) +
                   (kind.block == Block::LookupTable ? " colours" : " components"));
  // Where VTK reads the values: after the header, and for SCALARS after its LOOKUP_TABLE words.
  long long from = -1;
  if (complete && kind.block == Block::Scalars) {
    char table[256] = "";
    if (std::strcmp(word, "lookup_table") != 0) reader_->ReadString(word);
    if (reader_->ReadString(table)) from = static_cast<long long>(in->tellg());
  } else if (complete) {
    from = static_cast<long long>(in->tellg());
  }
  if (complete) {
    // A lookup table's colours are four values each; the other blocks have a tuple a point or cell.
    values = kind.block == Block::LookupTable ? 4 * per : per * n;
    const Step fits = Values(type, values, from);
    if (fits != Step::Read) return fits;
  }
  in->clear();
  in->seekg(header);
  Begin();
  int read = 0;
  switch (kind.block) {
    case Block::Scalars: read = reader_->ReadScalarData(attributes, n); break;
    case Block::Vectors: read = reader_->ReadVectorData(attributes, n); break;
    case Block::Tensors6: read = reader_->ReadTensorData(attributes, n, 6); break;
    case Block::Tensors: read = reader_->ReadTensorData(attributes, n); break;
    case Block::Normals: read = reader_->ReadNormalData(attributes, n); break;
    case Block::TCoords: read = reader_->ReadTCoordsData(attributes, n); break;
    case Block::GlobalIds: read = reader_->ReadGlobalIds(attributes, n); break;
    case Block::PedigreeIds: read = reader_->ReadPedigreeIds(attributes, n); break;
    case Block::EdgeFlags: read = reader_->ReadEdgeFlags(attributes, n); break;
    case Block::ColorScalars: read = reader_->ReadCoScalarData(attributes, n); break;
    case Block::LookupTable: read = reader_->ReadLutData(attributes); break;
    case Block::Field: break;
  }
  if (read && MetadataRead("its " + label)) return Step::Read;
  // Colours, or any array, are not taken from data that could not be read.
  while (attributes->GetNumberOfArrays() > arraysBefore) attributes->RemoveArray(attributes->GetNumberOfArrays() - 1);
  if (!why_.empty()) return Step::Unread;
  const std::string whole = "its " + Counted(values, "value", "values");
  if (from >= 0) return Unread(WhyUnread(from, item, static_cast<int>(per), whole, type));
  const std::string said = log_.FirstSinceMark();
  return Unread("VTK's reader could not read its " + label + (said.empty() ? "" : ": it says " + Said(said)));
}

// The attribute data from a POINT_DATA or CELL_DATA line of count values on, block by block as VTK's
// reader takes it. Data VTK cannot read is left out from there on, the geometry read whole stays:
// false only where the file is refused.
bool LegacyFile::ReadAttributes(bool pointData, vtkIdType count) {
  for (;;) {
    const char* section = pointData ? "POINT_DATA" : "CELL_DATA";
    const long long items = pointData ? pointCount_ : cellCount_;
    if (count != items) {
      Note("The " + std::string(section) + " of the file was left out: its line declares " + std::to_string(count) +
           " values, but the file has " + std::to_string(items) + (pointData ? " points." : " cells."));
      return true;
    }
    char word[256];
    bool other = false;
    while (!other && reader_->ReadString(word)) {
      const std::string written = word;
      reader_->LowerCase(word);
      const BlockKind* kind = nullptr;
      for (const BlockKind& k : kBlocks)
        if (std::strncmp(word, k.keyword, std::strlen(k.keyword)) == 0) {
          kind = &k;
          break;
        }
      if (kind) {
        const Step step = ReadBlock(*kind, pointData);
        if (step == Step::Refused) return false;
        if (step == Step::Unread) {
          Note("The " + block_ + " of the file could not be read and was left out, with any data after it: " + why_ +
               ".");
          return true;
        }
      } else if (std::strncmp(word, pointData ? "cell_data" : "point_data", pointData ? 9 : 10) == 0) {
        // VTK's reader goes on with the data of the other kind.
        if (!reader_->Read(&count)) {
          Note(std::string("The ") + (pointData ? "CELL_DATA" : "POINT_DATA") +
               " of the file was left out: its line holds no count.");
          return true;
        }
        pointData = !pointData;
        other = true;
        continue;
      } else if (ZerosEndTheText(word)) {
        return true;
      } else {
        Note(std::string("The ") + section + " of the file was left out from " + Quoted(written) +
             " on: VTK's reader expects a keyword of attribute data there (SCALARS, NORMALS, FIELD, ...).");
        return true;
      }
    }
    if (!other) return true;
  }
}

bool LegacyFile::Read(ForeignMesh* mesh, std::string* leftOut, std::string* reason, bool* refused) {
  *refused = false;
  const auto fail = [&](const std::string& why) {
    *reason = why;
    return false;
  };
  // VTK's reader takes a line to its LF: old Mac text, whose lines end in a CR alone, is one line to it.
  if (std::FILE* f = std::fopen(path_.c_str(), "rb")) {
    char head[4096];
    const size_t got = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    const char* end = static_cast<const char*>(std::memchr(head, '\r', got));
    if (end && end + 1 < head + got && end[1] != '\n' && !std::memchr(head, '\n', static_cast<size_t>(end - head))) {
      *refused = true;
      return fail(CannotBeUsed("its lines end in a CR alone (old Mac text), which VTK's legacy reader does not read "
                               "(it reads lines that end in LF or CR LF)"));
    }
  }
  // A UTF-8 byte-order mark before the version line is no part of it (VTK's reader would quote it).
  if (reader_->OpenVTKFile(path_.c_str()) && reader_->GetIStream()) {
    char mark[3] = {};
    std::istream* in = reader_->GetIStream();
    if (!in->read(mark, 3) || std::memcmp(mark, "\xEF\xBB\xBF", 3) != 0) {
      in->clear();
      in->seekg(0);
    }
  }
  if (!reader_->GetIStream() || !reader_->ReadHeader(path_.c_str()))
    return fail("VTK: " + (log_.count ? log_.first : std::string("the file is no legacy VTK file")));
  std::string unreadable;
  if (!InformationReadable(path_.c_str(), &unreadable)) {
    *refused = true;
    return fail(CannotBeUsed(unreadable));
  }
  char word[256];
  if (!reader_->ReadString(word)) return fail("VTK: the file ends after its header");
  if (std::strncmp(reader_->LowerCase(word), "dataset", 7) != 0)
    return fail("VTK: the file holds no dataset (DATASET POLYDATA)");
  if (!reader_->ReadString(word)) return fail("VTK: the file ends after its DATASET keyword");
  const std::string dataset = word;
  reader_->LowerCase(word);
  if (std::strncmp(word, "polydata", 8) != 0) {
    // Another dataset: the user is told what the file holds rather than that it is no model.
    for (const OtherDataset& other : kOtherDatasets)
      if (std::strncmp(word, other.type, std::strlen(other.type)) == 0)
        return fail(std::string("VTK: the file holds ") + other.words +
                    "; the program reads the polygon data (POLYDATA) of legacy VTK files");
    return fail("VTK: the file holds a dataset of type " + Quoted(dataset) +
                "; the program reads the polygon data (POLYDATA) of legacy VTK files");
  }
  // Points, cells and their data, in any order, as VTK's reader takes them; the attributes end it.
  CellList vertices, lines, polygons, strips;
  const char* last = nullptr;  // the section read last
  const auto refuse = [&](const std::string& why) {
    *refused = true;
    return fail(CannotBeUsed(why));
  };
  bool points = false;
  while (reader_->ReadString(word) && !ZerosEndTheText(word)) {
    const std::string written = word;
    reader_->LowerCase(word);
    const CellKind* kind = nullptr;
    for (const CellKind* k : {&kVertices, &kLines, &kPolygons, &kStrips})
      if (std::strncmp(word, k->keyword, std::strlen(k->keyword)) == 0) kind = k;
    if (kind) {
      CellList& list = kind == &kVertices ? vertices : kind == &kLines ? lines : kind == &kPolygons ? polygons : strips;
      if (!ReadCells(*kind, &list)) return refuse(refusal_);
      last = kind->name;
    } else if (std::strncmp(word, "points", 6) == 0) {
      if (!ReadPoints()) return refuse(refusal_);
      points = true;
      last = "POINTS";
    } else if (std::strncmp(word, "field", 5) == 0) {
      // The dataset's own field data, which the program does not keep; what follows it cannot be
      // found where it could not be read.
      const Step step = ReadField(nullptr, "");
      if (step == Step::Refused) return refuse(refusal_);
      if (step == Step::Unread) return refuse("its " + block_ + " could not be read: " + why_);
      last = "FIELD";
    } else if (std::strncmp(word, "point_data", 10) == 0 || std::strncmp(word, "cell_data", 9) == 0) {
      const bool pointData = word[0] == 'p';
      vtkIdType count = 0;
      cellCount_ = vertices.count + lines.count + polygons.count + strips.count;
      if (!reader_->Read(&count)) {
        Note(std::string("The ") + (pointData ? "POINT_DATA" : "CELL_DATA") +
             " of the file was left out: its line holds no count.");
      } else if (!ReadAttributes(pointData, count)) {
        return refuse(refusal_);
      }
      break;
    } else {
      // A word the file ends with that begins a keyword: the file was cut inside it.
      std::istream* in = reader_->GetIStream();
      char next[256];
      const bool end = in && !reader_->ReadString(next);
      bool begun = false;
      for (const char* keyword : kKeywords) {
        const size_t length = std::strlen(word);
        begun = begun || (length < std::strlen(keyword) && strncasecmp(word, keyword, length) == 0);
      }
      if (end && begun)
        return refuse("it ends inside a keyword (" + Quoted(written) + ")");
      const std::string after = last ? "the list of its " + std::string(last) : "its DATASET line";
      return refuse(Quoted(written) + " stands after " + after +
                    ", where VTK's reader expects a keyword (POINTS, POLYGONS, POINT_DATA, ...): a count before it "
                    "may be short");
    }
  }
  reader_->CloseVTKFile();
  if (!points || pointCount_ == 0) return fail("VTK: the file holds no points (POINTS)");
  for (const auto& [kind, list] : {std::pair<const CellKind*, CellList*>{&kVertices, &vertices}, {&kLines, &lines},
                                   {&kPolygons, &polygons}, {&kStrips, &strips}})
    if (!CheckPoints(*kind, *list)) return refuse(refusal_);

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
  if (keysLeftOut_ > 0)
    sentence("VTK's reader left out " + Counted(keysLeftOut_, "information key", "information keys") +
             " of the file's METADATA, which it does not know or whose value it could not read (the first is " +
             Quoted(firstKeyLeftOut_) + ").");
  if (!notes_.empty()) sentence(notes_);
  *leftOut = text;
  return true;
}

}  // namespace

bool ParseVtkFile(const char* path, ForeignScene* scene, std::string* reason) {
  auto reader = vtkSmartPointer<StepReader>::New();
  reader->SetFileName(path);
  Messages messages(reader);
  ForeignMesh mesh;
  std::string leftOut;
  bool refused = false;
  LegacyFile file(path, reader, messages);
  bool read = false;
  try {
    read = file.Read(&mesh, &leftOut, reason, &refused);
  } catch (const std::length_error& e) {
    // A size past any array's, from a count of the file the helper does not see before VTK does.
    refused = true;
    *reason = CannotBeUsed(std::string("VTK's reader sized an array by a count of the file past what an array can "
                                       "hold (") + e.what() + ")");
  }
  if (!read) {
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
    *reason = "VTK: " + (messages.log.readerErrors ? messages.log.lastReaderError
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
