#include "formats/PlyFiles.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "app/model/PolygonCut.h"
#include "app/seam/UserInterface.h"
#include "formats/CoordinateRounding.h"
#include "formats/FiniteValues.h"
#include "formats/LoadedModel.h"
#include "formats/ModelFiles.h"
#include "formats/PlyIo.h"
#include "formats/TextIo.h"
#include "formats/TriangleStrips.h"

namespace {

// The records the instances are read into.
struct PlyVertexRecord {
  double x, y, z;  // as the file gives them: rounded to the model's floats where they are stored
  float red, green, blue;
  void* otherData;
};
struct PlyFaceRecord {
  int indexCount;  // an int, so that a face of more than 255 corners is not mistaken for a small one
  int* indices;
  void* otherData;
};

PlyPropertyInfo ScalarRequest(const char* name, size_t slot, int memoryType = kPlyFloat32) {
  PlyPropertyInfo p;
  p.name = name;
  p.memoryType = memoryType;
  p.slot = static_cast<int>(slot);
  return p;
}

PlyPropertyInfo IndexListRequest(const char* name) {
  PlyPropertyInfo p;
  p.name = name;
  p.kind = kPlyList;
  p.memoryType = kPlyInt32;
  p.slot = static_cast<int>(offsetof(PlyFaceRecord, indices));
  p.countMemoryType = kPlyInt32;
  p.countSlot = static_cast<int>(offsetof(PlyFaceRecord, indexCount));
  return p;
}

bool HasProperty(const PlyElementInfo& element, const char* name) {
  for (const PlyPropertyInfo& p : element.properties)
    if (p.name == name) return true;
  return false;
}

// Requests x, y, z and the colour channels the element declares; false without x, y or z.
bool RequestVertexProperties(PlyInput* input, PlyElementInfo* element, int* colourFlag) {
  ply_set_current_element(input, element);
  if (!ply_request_property(input, ScalarRequest("x", offsetof(PlyVertexRecord, x), kPlyFloat64)) ||
      !ply_request_property(input, ScalarRequest("y", offsetof(PlyVertexRecord, y), kPlyFloat64)) ||
      !ply_request_property(input, ScalarRequest("z", offsetof(PlyVertexRecord, z), kPlyFloat64)))
    return false;
  for (const PlyPropertyInfo& p : element->properties) {
    size_t slot = 0;
    if (p.name == "red") slot = offsetof(PlyVertexRecord, red);
    else if (p.name == "green") slot = offsetof(PlyVertexRecord, green);
    else if (p.name == "blue") slot = offsetof(PlyVertexRecord, blue);
    else continue;
    if (ply_request_property(input, ScalarRequest(p.name.c_str(), slot))) *colourFlag = 1;
  }
  delete ply_collect_other_properties(input, element, static_cast<int>(offsetof(PlyVertexRecord, otherData)));
  return true;
}

void RequestFaceProperties(PlyInput* input, PlyElementInfo* element) {
  ply_set_current_element(input, element);
  // "vertex_index" is the older spelling; ask for it only when the newer one is absent.
  if (HasProperty(*element, "vertex_indices") || !HasProperty(*element, "vertex_index"))
    ply_request_property(input, IndexListRequest("vertex_indices"));
  else
    ply_request_property(input, IndexListRequest("vertex_index"));
  delete ply_collect_other_properties(input, element, static_cast<int>(offsetof(PlyFaceRecord, otherData)));
}

// "vertices", "faces", or "\"edge\" elements", as a count of n names them.
std::string InstancesOf(const std::string& element, long long n) {
  if (element == "vertex") return n == 1 ? "vertex" : "vertices";
  if (element == "face") return n == 1 ? "face" : "faces";
  return QuotedWord(element) + (n == 1 ? " element" : " elements");
}

// What a list length below 0 is told with.
const char* const kListLength = "a list length (a length is 0 or more)";

// A strip's index of the uint 4294967295 is the -1 that restarts it, as its writer meant it.
inline long long StripIndex(long long index, int fileType) {
  return fileType == kPlyUint32 && index == 4294967295LL ? -1 : index;
}

// A read of the general reader that failed: its reason told when it has one. False.
bool ToldWhy(const PlyInput* input) {
  if (!input->refusal.empty()) RefuseFile(input->refusal);
  return false;
}

// Refuses a file whose body ends within an element: after its first whole instances,
// or (whole < 0) somewhere before its last.
void RefuseCutShort(const std::string& element, long long whole, long long instances) {
  const std::string of = std::to_string(instances) + " " + InstancesOf(element, instances);
  RefuseFile(whole >= 0 ? "it ends after " + std::to_string(whole) + " of its " + of
                        : "it ends before the last of its " + of);
}

// One open PLY file with its parsed header.
struct PlyFile {
  std::FILE* file = nullptr;
  PlyInput* input = nullptr;
  ~PlyFile() {
    ply_free_input(input);
    if (file) std::fclose(file);
  }
  bool Open(const char* path) {
    file = std::fopen(path, "rb");
    if (!file) return false;
    if (FileSizeOf(file) == 0) return false;
    int elementCount = 0;
    PlyShortBody shortBody;
    input = ply_parse_header(file, &elementCount, nullptr, &shortBody);
    if (!input && !shortBody.element.empty()) RefuseCutShort(shortBody.element, shortBody.whole, shortBody.instances);
    if (!input && !shortBody.refusal.empty()) RefuseFile(shortBody.refusal);
    return input != nullptr;
  }
};

// Float and double colours hold 0..1 by convention; integer ones 0..255.
float ColourScale(int fileType) { return fileType == kPlyFloat32 || fileType == kPlyFloat64 ? 1.0f : 1.0f / 255.0f; }

// The scale of each of red, green and blue as the element declares them.
void ColourScales(const PlyElementInfo& element, float scale[3]) {
  static const char* const kChannels[3] = {"red", "green", "blue"};
  for (int c = 0; c < 3; ++c) {
    scale[c] = 1.0f / 255.0f;
    for (const PlyPropertyInfo& p : element.properties)
      if (p.name == kChannels[c]) {
        scale[c] = ColourScale(p.fileType);
        break;
      }
  }
}

// A face of n corners is a fan of n - 2 triangles; one of fewer corners makes none.
int TrianglesOfFace(int indexCount) { return indexCount >= 3 ? indexCount - 2 : 0; }

long long DeclaredInstances(const PlyInput* input, const char* name) {
  long long n = 0;
  for (const PlyElementInfo& element : input->elements)
    if (element.name == name) n += element.instanceCount;
  return n;
}

// The elements that make triangles: faces, and strips of triangles.
long long DeclaredFaces(const PlyInput* input) {
  return DeclaredInstances(input, "face") + DeclaredInstances(input, "tristrips");
}

// A file with faces is a mesh: a vertex value that is no finite float refuses it. A
// cloud's points with such values are left out by the caller.
bool IsMeshFile(const PlyInput* input) { return DeclaredFaces(input) > 0; }

long long StripTriangleCount(int count, const long long* v) {
  long long n = 0;
  StripTriangles(count, v, [&](const Int3&) { return ++n > 0; });
  return n;
}

// Strips that make no triangle leave nothing of the mesh the file says it is.
bool RefuseStripsWithoutTriangles(const PlyInput* input, long long trianglesMade) {
  if (trianglesMade > 0 || DeclaredInstances(input, "tristrips") == 0) return false;
  RefuseFile(
      "its triangle strips make no triangle (a strip makes one from its third vertex on, and a triangle that "
      "names a vertex twice is left out)");
  return true;
}

// Refuses the file at the first of vertices [begin, end) holding a value that is no finite
// float; the vertex is named by its index in the file, as the face lists count.
bool VerticesAreFinite(const Float3* vertices, const ColorRGBA* colours, int begin, int end) {
  for (int i = begin; i < end; ++i) {
    const Float3& v = vertices[i];
    const ColorRGBA c = colours ? colours[i] : ColorRGBA{0, 0, 0, 0};
    for (float value : {v.x, v.y, v.z, c.r, c.g, c.b})
      if (!std::isfinite(value)) {
        RefuseNonFiniteFileValue(value, "vertex " + std::to_string(i));
        return false;
      }
  }
  return true;
}

// ---- binary bodies --------------------------------------------------------------------
// Binary vertices and faces are decoded straight from the stream: the general path
// of ply_get_element (a heap block per face list) is kept for ASCII bodies.

inline double DecodeItem(const unsigned char* p, int type, bool swap) {
  unsigned char b[8] = {};
  const int size = ply_type_size(type);
  if (swap) {
    for (int i = 0; i < size; ++i) b[i] = p[size - 1 - i];
    p = b;
  }
  switch (type) {
    case kPlyInt8: { int8_t v; std::memcpy(&v, p, 1); return v; }
    case kPlyInt16: { int16_t v; std::memcpy(&v, p, 2); return v; }
    case kPlyInt32: { int32_t v; std::memcpy(&v, p, 4); return v; }
    case kPlyUint8: return *p;
    case kPlyUint16: { uint16_t v; std::memcpy(&v, p, 2); return v; }
    case kPlyUint32: { uint32_t v; std::memcpy(&v, p, 4); return v; }
    case kPlyFloat32: { float v; std::memcpy(&v, p, 4); return v; }
    case kPlyFloat64: { double v; std::memcpy(&v, p, 8); return v; }
    default: return 0.0;
  }
}

inline long long DecodeInteger(const unsigned char* p, int type, bool swap) {
  if (type == kPlyInt32 && !swap) {
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
  }
  if (type == kPlyUint8) return *p;
  if (type == kPlyFloat32 || type == kPlyFloat64) return SaturateToInt(DecodeItem(p, type, swap));
  return static_cast<long long>(DecodeItem(p, type, swap));
}

bool SwapNeeded(const PlyInput* input) {
  const bool hostBig = __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__;
  return (input->format == kPlyBinaryBigEndian) != hostBig;
}

// The fixed record of a binary vertex element made of scalars only; false otherwise.
struct VertexLayout {
  int size = 0;
  int offset[6] = {-1, -1, -1, -1, -1, -1};  // x, y, z, red, green, blue
  int type[6] = {};
};
bool BinaryVertexLayout(const PlyInput* input, const PlyElementInfo& element, VertexLayout* layout) {
  if (input->format == kPlyAscii) return false;
  static const char* const kNames[6] = {"x", "y", "z", "red", "green", "blue"};
  for (const PlyPropertyInfo& p : element.properties) {
    if (p.kind != kPlyScalar || ply_type_size(p.fileType) == 0) return false;
    for (int k = 0; k < 6; ++k)
      if (p.name == kNames[k] && layout->offset[k] < 0) {
        layout->offset[k] = layout->size;
        layout->type[k] = p.fileType;
      }
    layout->size += ply_type_size(p.fileType);
  }
  return layout->size > 0;
}

// Reads the binary vertex element; vertices null only checks that the bytes are there. *moved grows
// to the change of a coordinate of another type than float as a float.
bool ReadBinaryVertices(PlyInput* input, const PlyElementInfo& element, const VertexLayout& layout, Float3* vertices,
                        ColorRGBA* colours, double* moved = nullptr) {
  PlyStream& s = input->stream;
  if (!vertices) return s.Skip(static_cast<long long>(element.instanceCount) * layout.size);
  double change = 0.0;
  const bool swap = SwapNeeded(input);
  const bool plainFloats = !swap && layout.type[0] == kPlyFloat32 && layout.type[1] == kPlyFloat32 &&
                           layout.type[2] == kPlyFloat32;
  for (int i = 0; i < element.instanceCount;) {
    size_t available = s.Fill(static_cast<size_t>(layout.size));
    if (available < static_cast<size_t>(layout.size)) {
      RefuseCutShort(element.name, i, element.instanceCount);
      return false;
    }
    int n = static_cast<int>(available / static_cast<size_t>(layout.size));
    if (n > element.instanceCount - i) n = element.instanceCount - i;
    const unsigned char* p = s.buffer.data() + s.position;
    for (int k = 0; k < n; ++k, ++i, p += layout.size) {
      Float3& v = vertices[i];
      if (plainFloats) {
        std::memcpy(&v.x, p + layout.offset[0], 4);
        std::memcpy(&v.y, p + layout.offset[1], 4);
        std::memcpy(&v.z, p + layout.offset[2], 4);
      } else {
        v.x = KeptCoordinate(DecodeItem(p + layout.offset[0], layout.type[0], swap), &change);
        v.y = KeptCoordinate(DecodeItem(p + layout.offset[1], layout.type[1], swap), &change);
        v.z = KeptCoordinate(DecodeItem(p + layout.offset[2], layout.type[2], swap), &change);
      }
      if (colours) {
        float rgb[3];
        for (int c = 0; c < 3; ++c)
          rgb[c] = layout.offset[3 + c] < 0
                       ? 1.0f / 255.0f
                       : static_cast<float>(DecodeItem(p + layout.offset[3 + c], layout.type[3 + c], swap)) *
                             ColourScale(layout.type[3 + c]);
        colours[i] = ColorRGBA{rgb[0], rgb[1], rgb[2], 1.0f};
      }
    }
    s.position += static_cast<size_t>(n) * static_cast<size_t>(layout.size);
  }
  if (moved) *moved = std::max(*moved, change);
  return true;
}

// Walks the binary face element; each face's index list goes to onFace(count, indices).
template <class OnFace>
bool ReadBinaryFaces(PlyInput* input, const PlyElementInfo& element, const char* indexName, OnFace onFace) {
  PlyStream& s = input->stream;
  const bool swap = SwapNeeded(input);
  std::vector<long long> indices(16);
  unsigned char bytes[8];
  const bool strips = element.name == "tristrips";
  int indexProperty = -1;
  for (size_t j = 0; j < element.properties.size(); ++j)
    if (indexProperty < 0 && element.properties[j].name == indexName) indexProperty = static_cast<int>(j);
  for (int i = 0; i < element.instanceCount; ++i) {
    int faceCount = 0;
    // The file ends within face i: said, with the faces before it.
    auto cutShort = [&]() {
      RefuseCutShort(element.name, i, element.instanceCount);
      return false;
    };
    for (int j = 0; j < static_cast<int>(element.properties.size()); ++j) {
      const PlyPropertyInfo& p = element.properties[static_cast<size_t>(j)];
      if (p.kind == kPlyScalar) {
        if (ply_type_size(p.fileType) == 0) return false;
        if (!s.Skip(ply_type_size(p.fileType))) return cutShort();
        continue;
      }
      if (p.kind == kPlyString) {
        if (!s.Read(bytes, 4)) return cutShort();
        const long long length = DecodeInteger(bytes, kPlyInt32, swap);
        if (length < 0) return false;
        if (!s.Skip(length)) return cutShort();
        continue;
      }
      const int countSize = ply_type_size(p.countFileType), itemSize = ply_type_size(p.fileType);
      if (countSize == 0 || itemSize == 0) return false;
      if (!s.Read(bytes, static_cast<size_t>(countSize))) return cutShort();
      const long long count = DecodeInteger(bytes, p.countFileType, swap);
      const long long remaining = s.Remaining();
      if (count < 0) {
        RefuseFileWord(std::to_string(count), ply_instance_name(element.name, i), kListLength);
        return false;
      }
      // A list longer than the bytes left: the file ends within it.
      if (remaining >= 0 && count * itemSize > remaining) return cutShort();
      if (j != indexProperty) {
        if (!s.Skip(count * itemSize)) return cutShort();
        continue;
      }
      if (count > static_cast<long long>(indices.size())) indices.resize(static_cast<size_t>(count));
      const size_t bytesNeeded = static_cast<size_t>(count) * static_cast<size_t>(itemSize);
      if (s.Fill(bytesNeeded) < bytesNeeded) return cutShort();
      const unsigned char* q = s.buffer.data() + s.position;
      const bool floatIndices = p.fileType == kPlyFloat32 || p.fileType == kPlyFloat64;
      for (long long k = 0; k < count; ++k) {
        long long index = 0;
        if (floatIndices) {
          // A float list may hold 1.7 or NaN, which name no vertex.
          const double value = DecodeItem(q + k * itemSize, p.fileType, swap);
          if (!std::isfinite(value) || value != std::floor(value)) {
            char text[32];
            std::snprintf(text, sizeof text, "%g", value);
            RefuseFileWord(text, ply_instance_name(element.name, i), "a vertex index");
            return false;
          }
          index = SaturateToInt64(value);
        } else {
          index = DecodeInteger(q + k * itemSize, p.fileType, swap);
        }
        // Values outside the vertices are the caller's to refuse, as the file has them.
        indices[static_cast<size_t>(k)] = strips ? StripIndex(index, p.fileType) : index;
      }
      s.position += bytesNeeded;
      faceCount = static_cast<int>(count);
    }
    if (!onFace(i, faceCount, indices.data())) return false;
  }
  return true;
}

// ---- ASCII bodies ----------------------------------------------------------------------
// Walked over the words of ply_split_line with ply_get_element's item rules, but with
// no block per instance (a face list, a side record): fixed storage for the whole walk.

constexpr int kTargetIndices = 6;

// Where each property of an element goes: -1 nowhere, 0..5 x y z red green blue, 6 the index list.
std::vector<int> AsciiTargets(const PlyElementInfo& element) {
  static const char* const kNames[6] = {"x", "y", "z", "red", "green", "blue"};
  std::vector<int> targets(element.properties.size(), -1);
  for (size_t j = 0; j < element.properties.size(); ++j) {
    if (j >= element.wanted.size() || !element.wanted[j]) continue;
    const PlyPropertyInfo& p = element.properties[j];
    if (p.kind == kPlyList) {
      targets[j] = kTargetIndices;
      continue;
    }
    for (int k = 0; k < 6; ++k)
      if (p.name == kNames[k]) targets[j] = k;
  }
  return targets;
}

bool IsIntegerType(int type) { return type >= kPlyInt8 && type <= kPlyUint32; }

// A whole number (an optional sign and digits, or a number like "2.0" or "1e3" of no
// fraction); *index, when given, is it (saturating far past any count).
bool WholeIndexWord(const char* word, long long* index) {
  double number;
  if (!WholeNumberWord(word, &number) || !std::isfinite(number) || number != std::floor(number)) return false;
  if (index) *index = SaturateToInt64(number);
  return true;
}

// Reads the instances of the current ASCII element; per instance on(i, values, listCount,
// indices) with values x y z red green blue (colours 1 when absent). With refuseNonFinite
// a value among those that is no finite float refuses the file, naming it and its line. *moved, when
// given, grows to the change of an x, y or z as a float.
template <class OnInstance>
bool WalkAsciiElement(PlyInput* input, const PlyElementInfo& element, bool refuseNonFinite, OnInstance on,
                      double* moved = nullptr) {
  const std::vector<int> targets = AsciiTargets(element);
  const bool strips = element.name == "tristrips";
  std::vector<long long> indices(16);
  float values[6] = {0, 0, 0, 1, 1, 1};
  double change = 0.0;
  int i = 0;
  // A line short of values: at the file's end the file is cut short within instance i;
  // elsewhere the line is named with where it ends ("before property ..." or "within list
  // ...") and, for a list, how many of its values it holds.
  auto tooFew = [&](const std::string& where, const std::string& detail = "") {
    if (input->stream.Remaining() == 0) RefuseCutShort(element.name, i, element.instanceCount);
    else RefuseFile("line " + std::to_string(input->lineNumber) + " ends " + where + " of element " +
                    QuotedWord(element.name) + detail);
    return false;
  };
  for (; i < element.instanceCount; ++i) {
    if (!ply_split_body_line(input)) {
      if (input->lineTooLong) RefuseFile(LineTooLongText(input->lineNumber));
      else if (!input->refusal.empty()) RefuseFile(input->refusal);
      else RefuseCutShort(element.name, i, element.instanceCount);
      return false;
    }
    // A NUL byte ends no word: the word that holds it is named.
    if (!input->nulWord.empty()) {
      RefuseFileWord(input->nulWord, "line " + std::to_string(input->lineNumber), "a number");
      return false;
    }
    const std::vector<char*>& words = input->words;
    size_t w = 0;
    int listCount = 0;
    values[3] = values[4] = values[5] = 1.0f;
    for (size_t j = 0; j < element.properties.size(); ++j) {
      const PlyPropertyInfo& p = element.properties[j];
      if (w >= words.size()) return tooFew("before property " + QuotedWord(p.name));
      PlyItem item;
      if (p.kind == kPlyString) {
        ++w;
        continue;
      }
      if (p.kind == kPlyScalar) {
        const char* word = words[w++];
        if (targets[j] < 0 || targets[j] >= kTargetIndices) {
          if (!get_ascii_item(word, p.fileType, &item)) return false;
          continue;
        }
        // A value the model takes is a number through and through: "zero" is not read as 0,
        // and "2.55e2" is 255 whatever the property's type.
        double number;
        if (!WholeNumberWord(word, &number)) {
          RefuseFileWord(word, "line " + std::to_string(input->lineNumber), "a number");
          return false;
        }
        // An integer property holds whole numbers: 1.5 is not read as 1.
        if (std::isfinite(number) && IsIntegerType(p.fileType) && number != std::floor(number)) {
          RefuseFile("line " + std::to_string(input->lineNumber) + " holds " + QuotedWord(word) +
                     ", which is not a whole number (property " + QuotedWord(p.name) + " of element " +
                     QuotedWord(element.name) + " is an integer)");
          return false;
        }
        // NaN and infinities stay what they are, to be refused or left out like a float's.
        if (!std::isfinite(number)) item.d = number;
        else if (!get_number_item(number, p.fileType, &item)) return false;
        if (refuseNonFinite && !IsFiniteFloat(item.d)) {
          RefuseNonFiniteFileValue(word, "line " + std::to_string(input->lineNumber));
          return false;
        }
        values[targets[j]] = targets[j] < 3 ? KeptCoordinate(item.d, &change) : static_cast<float>(item.d);
        continue;
      }
      // A list's length decides where every later value of the line stands: the number
      // checked is the one taken.
      long long count = 0;
      if (!WholeIndexWord(words[w], &count) || count < 0) {
        RefuseFileWord(words[w], "line " + std::to_string(input->lineNumber), count < 0 ? kListLength : "a list length");
        return false;
      }
      ++w;
      if (static_cast<unsigned long long>(count) > words.size() - w) {
        const size_t follow = words.size() - w;
        return tooFew("within list " + QuotedWord(p.name),
                      ": its length is " + std::to_string(count) + ", and " +
                          (follow == 1 ? std::string("1 value follows") : std::to_string(follow) + " values follow"));
      }
      const bool keep = targets[j] == kTargetIndices;
      if (keep && count > static_cast<long long>(indices.size())) indices.resize(static_cast<size_t>(count));
      for (long long k = 0; k < count; ++k) {
        if (!keep) {
          if (!get_ascii_item(words[w++], p.fileType, &item)) return false;
          continue;
        }
        // "1.7" or "nan" names no vertex: not read as 1 or 0.
        long long& index = indices[static_cast<size_t>(k)];
        if (!WholeIndexWord(words[w], &index)) {
          RefuseFileWord(words[w], "line " + std::to_string(input->lineNumber), "a vertex index");
          return false;
        }
        if (strips) index = StripIndex(index, p.fileType);
        ++w;
      }
      if (keep) listCount = static_cast<int>(count);
    }
    if (!on(i, values, listCount, indices.data())) return false;
  }
  if (moved) *moved = std::max(*moved, change);
  return true;
}

const char* IndexPropertyName(const PlyElementInfo& element) {
  return HasProperty(element, "vertex_indices") || !HasProperty(element, "vertex_index") ? "vertex_indices"
                                                                                         : "vertex_index";
}

}  // namespace

bool ScanPLYHeader(int* vertexCount, int* faceCount, int* hasColour, std::FILE* file) {
  if (!file) return true;
  char line[256];
  while (std::fgets(line, sizeof line, file)) {
    size_t n = std::strlen(line);
    while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r')) line[--n] = '\0';
    if (std::strncmp(line, "element face ", 13) == 0) {
      *faceCount = static_cast<int>(ParseLeadingInteger(line + 13));
      break;
    }
    if (std::strncmp(line, "element vertex ", 15) == 0) {
      *vertexCount = static_cast<int>(ParseLeadingInteger(line + 15));
    } else if (std::strcmp(line, "property uchar red") == 0 || std::strcmp(line, "property uchar green") == 0 ||
               std::strcmp(line, "property uchar blue") == 0) {
      *hasColour = 1;
    } else if (std::strcmp(line, "end_header") == 0) {
      break;  // the body is not header text
    }
  }
  std::fclose(file);
  return true;
}

bool PLYDeclaresVerticesOnly(const char* path) {
  // The header's element lines alone: a body too short for its counts is the reading's to tell.
  TextFile f(path);
  if (!f.file) return false;
  LineReader lines(f.file, 1 << 16);
  std::string_view line;
  std::vector<std::string_view> words;
  long long vertices = 0, faces = 0;
  for (bool first = true; lines.Next(&line); first = false) {
    SplitWords(line, &words);
    if (first && (words.empty() || words[0] != "ply")) return false;
    if (words.size() == 1 && words[0] == "end_header") return vertices >= 1 && faces == 0;
    if (words.size() != 3 || words[0] != "element") continue;
    const long long count = ParseLeadingInteger(std::string(words[2]).c_str());
    if (words[1] == "vertex") vertices += count;
    else if (words[1] == "face" || words[1] == "tristrips") faces += count;
  }
  return false;
}

bool CountPLYElements(const char* path, int* vertexCount, int* triangleCount, int* hasColour) {
  PlyFile ply;
  if (!ply.Open(path)) return false;
  PlyInput* input = ply.input;
  int colourFlag = 0;
  long long vertices = 0, triangles = 0;
  for (PlyElementInfo& element : input->elements) {
    if (element.name == "vertex") {
      if (!RequestVertexProperties(input, &element, &colourFlag)) return false;
      VertexLayout layout;
      if (BinaryVertexLayout(input, element, &layout)) {
        if (!ReadBinaryVertices(input, element, layout, nullptr, nullptr)) return false;
      } else if (input->format == kPlyAscii) {
        auto none = [](int, const float*, int, const long long*) { return true; };
        if (!WalkAsciiElement(input, element, IsMeshFile(input), none)) return false;
      } else {
        PlyVertexRecord record{};
        for (int i = 0; i < element.instanceCount; ++i) {
          if (!ply_get_element(input, &record)) return ToldWhy(input);
          ply_release_record(&element, &record);
        }
      }
      vertices += element.instanceCount;
      if (vertices > 2147483647LL) return false;
      *vertexCount = static_cast<int>(vertices);
      *hasColour = colourFlag;
    } else if (element.name == "face" || element.name == "tristrips") {
      RequestFaceProperties(input, &element);
      const bool strips = element.name == "tristrips";
      if (input->format != kPlyAscii) {
        auto count = [&](int, int indexCount, const long long* v) {
          triangles += strips ? StripTriangleCount(indexCount, v) : TrianglesOfFace(indexCount);
          return true;
        };
        if (!ReadBinaryFaces(input, element, IndexPropertyName(element), count)) return false;
      } else {
        auto count = [&](int, const float*, int indexCount, const long long* v) {
          triangles += strips ? StripTriangleCount(indexCount, v) : TrianglesOfFace(indexCount);
          return true;
        };
        if (!WalkAsciiElement(input, element, false, count)) return false;
      }
      if (triangles > 2147483647LL) return false;
      *triangleCount = static_cast<int>(triangles);
    } else {
      ply_set_current_element(input, &element);
      if (!ply_keep_other_element(input)) return ToldWhy(input);
    }
  }
  // Faces of fewer than 3 corners are told by the reading.
  if (DeclaredInstances(input, "face") == 0 && RefuseStripsWithoutTriangles(input, triangles)) return false;
  return true;
}

namespace {

// Where the filling pass puts triangles: a fixed array, or one that grows (by
// doubling) when owner is set.
struct TriangleOutput {
  Int3* data = nullptr;
  long long capacity = 0;
  int count = 0;
  std::unique_ptr<Int3[]>* owner = nullptr;

  bool Add(const Int3& t) {
    if (count == capacity) {
      if (!owner || capacity >= 2147483647LL) {
        std::fprintf(stderr, "ReadPLYMesh: more triangles than the %lld counted\n", capacity);
        return false;
      }
      long long grown = capacity < 1024 ? 1024 : capacity * 2;
      if (grown > 2147483647LL) grown = 2147483647LL;
      Int3* bigger = NewModelArray<Int3>(grown);
      if (!bigger) ThrowAllocationFailure(1);
      std::memcpy(bigger, data, sizeof(Int3) * static_cast<size_t>(count));
      owner->reset(bigger);
      data = bigger;
      capacity = grown;
    }
    data[count++] = t;
    return true;
  }
};

// The filling walk over every element of an open file; faces of fewer than 3 corners go to shortFaces.
// *moved grows to the change of a coordinate as a float.
bool ReadPlyBody(PlyInput* input, Float3* vertices, ColorRGBA* colours, int vertexCapacity, TriangleOutput* out,
                 ShortFaces* shortFaces, double* moved) {
  // Indices must name a vertex the file has and the arrays hold.
  const long long declaredVertices = DeclaredInstances(input, "vertex");
  if (declaredVertices > vertexCapacity) {
    std::fprintf(stderr, "ReadPLYMesh: %lld vertices do not fit %d\n", declaredVertices, vertexCapacity);
    return false;
  }
  const int vertexLimit = static_cast<int>(declaredVertices);
  const bool refuseNonFinite = IsMeshFile(input);
  FannedFaces fanned;
  int j = 0, colourFlag = 0;
  long long facesBefore = 0, stripsBefore = 0;
  for (PlyElementInfo& element : input->elements) {
    if (element.name == "vertex") {
      if (!RequestVertexProperties(input, &element, &colourFlag)) return false;
      VertexLayout layout;
      if (BinaryVertexLayout(input, element, &layout)) {
        if (!ReadBinaryVertices(input, element, layout, vertices + j, colours ? colours + j : nullptr, moved))
          return false;
        if (refuseNonFinite && !VerticesAreFinite(vertices, colours, j, j + element.instanceCount)) return false;
        j += element.instanceCount;
        continue;
      }
      float scale[3];
      ColourScales(element, scale);
      auto store = [&](int i, const float* v, int, const long long*) {
        vertices[j + i] = Float3{v[0], v[1], v[2]};
        if (colours) colours[j + i] = ColorRGBA{v[3] * scale[0], v[4] * scale[1], v[5] * scale[2], 1.0f};
        return true;
      };
      if (input->format == kPlyAscii) {
        if (!WalkAsciiElement(input, element, refuseNonFinite, store, moved)) return false;
        j += element.instanceCount;
        continue;
      }
      // A binary vertex element with lists or strings: the general reader.
      PlyVertexRecord record{};
      const int first = j;
      for (int i = 0; i < element.instanceCount; ++i, ++j) {
        record.red = record.green = record.blue = 1.0f;
        if (!ply_get_element(input, &record)) return ToldWhy(input);
        ply_release_record(&element, &record);
        const float v[6] = {KeptCoordinate(record.x, moved), KeptCoordinate(record.y, moved),
                            KeptCoordinate(record.z, moved), record.red, record.green, record.blue};
        store(0, v, 0, nullptr);
      }
      if (refuseNonFinite && !VerticesAreFinite(vertices, colours, first, j)) return false;
    } else if (element.name == "face") {
      RequestFaceProperties(input, &element);
      const int progressStep = ProgressStep(static_cast<float>(element.instanceCount));
      // Appends the triangles of one face, fanned around its first corner (cut once every
      // position is read); false for an index outside the vertices.
      auto addFace = [&](int i, int count, const long long* v) {
        if (i % progressStep == 0) UpdateProgressBar(i, static_cast<float>(element.instanceCount));
        if (count < 3) {
          shortFaces->Add(facesBefore + i);
          return true;
        }
        for (int k = 0; k < count; ++k)
          if (v[k] < 0 || v[k] >= vertexLimit) {
            RefuseFile("face " + std::to_string(facesBefore + i) + " names vertex " + std::to_string(v[k]) +
                       ", but the file's vertices are numbered 0 to " + std::to_string(vertexLimit - 1));
            return false;
          }
        fanned.Add(out->count, count);
        for (int k = 1; k + 1 < count; ++k)
          if (!out->Add(Int3{static_cast<int>(v[0]), static_cast<int>(v[k]), static_cast<int>(v[k + 1])})) return false;
        return true;
      };
      auto add = [&](int i, const float*, int count, const long long* v) { return addFace(i, count, v); };
      if (input->format != kPlyAscii ? !ReadBinaryFaces(input, element, IndexPropertyName(element), addFace)
                                     : !WalkAsciiElement(input, element, false, add))
        return false;
      facesBefore += element.instanceCount;
    } else if (element.name == "tristrips") {
      RequestFaceProperties(input, &element);
      // A strip's indices name vertices, or are -1 (a restart).
      auto addStrip = [&](int i, int count, const long long* v) {
        for (int k = 0; k < count; ++k)
          if (v[k] < -1 || v[k] >= vertexLimit) {
            RefuseFile("triangle strip " + std::to_string(stripsBefore + i) + " names vertex " + std::to_string(v[k]) +
                       ", but the file's vertices are numbered 0 to " + std::to_string(vertexLimit - 1) +
                       " (and -1 restarts a strip)");
            return false;
          }
        return StripTriangles(count, v, [&](const Int3& t) { return out->Add(t); });
      };
      auto add = [&](int i, const float*, int count, const long long* v) { return addStrip(i, count, v); };
      if (input->format != kPlyAscii ? !ReadBinaryFaces(input, element, IndexPropertyName(element), addStrip)
                                     : !WalkAsciiElement(input, element, false, add))
        return false;
      stripsBefore += element.instanceCount;
    } else {
      ply_set_current_element(input, &element);
      if (!ply_keep_other_element(input)) return ToldWhy(input);
    }
  }
  // Polygons that are not convex are cut inside themselves, the faces before the vertices too.
  long long crossing = 0;
  out->count = CutFannedFaces(vertices, out->data, out->count, fanned, &crossing);
  WarnOfCrossingFaces(crossing);
  return true;
}

bool DeclaresColour(const PlyInput* input) {
  for (const PlyElementInfo& element : input->elements)
    if (element.name == "vertex" &&
        (HasProperty(element, "red") || HasProperty(element, "green") || HasProperty(element, "blue")))
      return true;
  return false;
}

}  // namespace

bool ReadPLYMesh(const char* path, Float3* vertices, ColorRGBA* colours, int hasColour, Int3* triangles,
                 int vertexCapacity, int triangleCapacity, int* trianglesWritten) {
  PlyFile ply;
  if (!ply.Open(path)) return false;
  TriangleOutput out;
  out.data = triangles;
  out.capacity = triangleCapacity;
  ShortFaces shortFaces;
  double moved = 0.0;
  if (!ReadPlyBody(ply.input, vertices, hasColour ? colours : nullptr, vertexCapacity, &out, &shortFaces, &moved) ||
      !shortFaces.Tell(out.count) || RefuseStripsWithoutTriangles(ply.input, out.count))
    return false;
  if (trianglesWritten) *trianglesWritten = out.count;
  NoteRoundedCoordinates(moved);
  return true;
}

// The colour of a cloud's points without colours of their own (as the XYZ reader gives them).
constexpr ColorRGBA kPlyCloudGrey{0.9f, 0.9f, 0.9f, 1.0f};

namespace {

// The counts ImportPLYFile reads a model of: vertices only (a cloud), or faces with 3 vertices or more.
bool CountsMakeAModel(long long vertexCount, long long faceCount) {
  if (vertexCount > 2147483647LL || faceCount > 2147483647LL) return false;
  return (faceCount <= 0 && vertexCount >= 1) || (vertexCount > 2 && faceCount > 0);
}

}  // namespace

bool CheckPLYHeader(const char* path) {
  PlyFile ply;
  return ply.Open(path) && CountsMakeAModel(DeclaredInstances(ply.input, "vertex"), DeclaredFaces(ply.input));
}

// One pass: the header's counts (checked against the file's size by the parser) size
// the arrays, and the triangle array grows should polygons make more triangles than faces.
bool ImportPLYFile(const char* path) {
  const int messagesBefore = gMessageBoxesShown;
  auto fail = [messagesBefore]() {
    // A value the reader refused has been named already.
    if (gMessageBoxesShown == messagesBefore) ReportFileDataMismatch();
    EndProgressBar();
    return false;
  };
  PlyFile ply;
  if (!ply.Open(path)) return fail();
  const long long vertexCount = DeclaredInstances(ply.input, "vertex");
  const long long faceCount = DeclaredFaces(ply.input);
  if (!CountsMakeAModel(vertexCount, faceCount)) return fail();
  // Vertices only (a scanner's cloud): opened as a point cloud.
  if (faceCount <= 0 && vertexCount >= 1) {
    LoadedModel cloud;
    AllocateLoadedModel(&cloud, vertexCount, 0, true);
    TriangleOutput none;
    ShortFaces noFaces;
    const bool coloured = DeclaresColour(ply.input);
    double moved = 0.0;
    if (!ReadPlyBody(ply.input, cloud.vertices.get(), coloured ? cloud.colors.get() : nullptr,
                     static_cast<int>(vertexCount), &none, &noFaces, &moved))
      return fail();
    if (!coloured) std::fill(cloud.colors.get(), cloud.colors.get() + vertexCount, kPlyCloudGrey);
    cloud.vertexCount = static_cast<int>(KeepFinitePoints(cloud.vertices.get(), cloud.colors.get(), vertexCount));
    if (cloud.vertexCount == 0) return fail();
    EndProgressBar();
    NoteRoundedCoordinates(moved);
    InstallLoadedPointCloud(&cloud);
    return true;
  }

  LoadedModel model;
  AllocateLoadedModel(&model, vertexCount, faceCount, DeclaresColour(ply.input));
  TriangleOutput out;
  out.data = model.triangles.get();
  out.capacity = faceCount;
  out.owner = &model.triangles;
  ShortFaces shortFaces;
  double moved = 0.0;
  if (!ReadPlyBody(ply.input, model.vertices.get(), model.colors.get(), static_cast<int>(vertexCount), &out,
                   &shortFaces, &moved) ||
      !shortFaces.Tell(out.count) || RefuseStripsWithoutTriangles(ply.input, out.count) || out.count <= 0)
    return fail();
  NoteRoundedCoordinates(moved);
  model.vertexCount = static_cast<int>(vertexCount);
  model.triangleCount = out.count;
  InstallLoadedModel(&model);
  return true;
}

bool WritePLY(int quiet, const char* path, int vertexCount, int triangleCount, const Float3* vertices,
              const ColorRGBA* colours, const Int3* triangles) {
  if (!vertices || !triangles || triangleCount <= 0 || vertexCount <= 0) return false;
  if (RefuseNonFiniteValues(NonFiniteValues(vertices, vertexCount))) return false;
  const bool withColours = colours && (quiet || AskYesNo("Do you want to export colors also?", "Warning"));
  std::FILE* file = OpenForWriting(path, "w");
  if (!file) return false;
  CNumericLocale cLocale;
  std::fprintf(file, "ply\nformat ascii 1.0\ncomment Exported by ORVScanner v1.9.0\nelement vertex %d\n", vertexCount);
  std::fprintf(file, "property float x\nproperty float y\nproperty float z\n");
  if (withColours) std::fprintf(file, "property uchar red\nproperty uchar green\nproperty uchar blue\n");
  std::fprintf(file, "element face %d\nproperty list uchar int vertex_indices\nend_header\n", triangleCount);
  for (int i = 0; i < vertexCount; ++i) {
    const Float3& v = vertices[i];
    if (withColours) {
      const ColorRGBA& c = colours[i];
      std::fprintf(file, "%.9g %.9g %.9g %d %d %d\n", v.x, v.y, v.z, SaturateToInt(c.r * 255.0f),
                   SaturateToInt(c.g * 255.0f), SaturateToInt(c.b * 255.0f));
    } else {
      std::fprintf(file, "%.9g %.9g %.9g\n", v.x, v.y, v.z);
    }
  }
  for (int i = 0; i < triangleCount; ++i)
    std::fprintf(file, "3 %d %d %d\n", triangles[i].v0, triangles[i].v1, triangles[i].v2);
  return FinishWriting(file);
}
