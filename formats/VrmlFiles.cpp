#include "formats/VrmlFiles.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "app/seam/UserInterface.h"
#include "formats/FiniteValues.h"
#include "formats/LoadedModel.h"
#include "formats/TextIo.h"

const char* const kNotCompatibleText =
    "File is not compatible or it does not have any object. Please try again with different file.";

namespace {

const char* const kCreatedBy = "Created by ORVScanner v1.4.0";

// ---- the cursor --------------------------------------------------------------------

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

bool AtEnd(const VrmlCursor& c) { return c.pos >= c.text.size(); }

// A blank-delimited word; false at the end of the text.
bool ReadWord(VrmlCursor* c, std::string* word) {
  while (!AtEnd(*c) && IsBlank(c->text[c->pos])) ++c->pos;
  if (AtEnd(*c)) return false;
  const size_t begin = c->pos;
  while (!AtEnd(*c) && !IsBlank(c->text[c->pos])) ++c->pos;
  word->assign(c->text.substr(begin, c->pos - begin));
  return true;
}

// Past the next ch; false (at the end) when there is none.
bool SkipPast(VrmlCursor* c, char ch) {
  const size_t at = c->text.find(ch, c->pos);
  if (at == std::string_view::npos) {
    c->pos = c->text.size();
    return false;
  }
  c->pos = at + 1;
  return true;
}

void SkipSeparators(VrmlCursor* c) {
  while (!AtEnd(*c) && (IsBlank(c->text[c->pos]) || c->text[c->pos] == ',')) ++c->pos;
}

// A finite number after blanks and commas; the cursor stays on what is no number.
bool ReadFloat(VrmlCursor* c, float* value) {
  SkipSeparators(c);
  const char* begin = c->text.data() + c->pos;
  const char* end = c->text.data() + c->text.size();
  const char* p = begin;
  bool negative = false;
  if (p != end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  if (p == end || !(std::isdigit(static_cast<unsigned char>(*p)) || *p == '.')) return false;
  double number = 0;
  const std::from_chars_result r = std::from_chars(p, end, number);
  if (r.ec != std::errc() || !std::isfinite(number) || std::fabs(number) > std::numeric_limits<float>::max())
    return false;
  *value = static_cast<float>(negative ? -number : number);
  c->pos += r.ptr - begin;
  return true;
}

// An integer after blanks and commas (values beyond int are kept as long long to be refused later).
bool ReadIndex(VrmlCursor* c, long long* value) {
  SkipSeparators(c);
  const char* begin = c->text.data() + c->pos;
  const char* end = c->text.data() + c->text.size();
  const char* p = begin;
  bool negative = false;
  if (p != end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  if (p == end || !std::isdigit(static_cast<unsigned char>(*p))) return false;
  long long number = 0;
  const std::from_chars_result r = std::from_chars(p, end, number);
  if (r.ec == std::errc::result_out_of_range) {
    number = std::numeric_limits<long long>::max();
    p = r.ptr;
    while (p != end && std::isdigit(static_cast<unsigned char>(*p))) ++p;
  } else {
    p = r.ptr;
  }
  *value = negative ? -number : number;
  c->pos += p - begin;
  return true;
}

bool SameWord(const std::string& word, const char* name) { return strcasecmp(word.c_str(), name) == 0; }

// ---- points and faces --------------------------------------------------------------

// Points x y z up to the first thing that is no number; a point cut short is malformed.
int ReadPointList(VrmlCursor* c, std::vector<Float3>* points) {
  for (;;) {
    Float3 p{};
    if (!ReadFloat(c, &p.x)) break;
    if (!ReadFloat(c, &p.y) || !ReadFloat(c, &p.z)) return AtEnd(*c) ? kVrmlTruncated : kVrmlBadPoint;
    points->push_back(p);
  }
  return AtEnd(*c) ? kVrmlTruncated : kVrmlRead;
}

void AddPolygon(const std::vector<long long>& face, std::vector<Int3>* triangles) {
  // Fewer than three indices make no face; more are fanned from the first.
  for (size_t i = 1; i + 1 < face.size(); ++i)
    triangles->push_back(Int3{static_cast<int>(face[0]), static_cast<int>(face[i]), static_cast<int>(face[i + 1])});
}

// A coordIndex list after its '[': faces end at -1 (the last one may end at ']').
// Indices are checked against the points later (the points may follow the list).
int ReadFaceList(VrmlCursor* c, std::vector<Int3>* triangles) {
  std::vector<long long> face;
  for (;;) {
    long long index = 0;
    if (!ReadIndex(c, &index)) break;
    if (index == -1) {
      AddPolygon(face, triangles);
      face.clear();
      continue;
    }
    if (index < -1 || index > std::numeric_limits<int>::max()) return kVrmlIndexOutside;
    face.push_back(index);
  }
  if (AtEnd(*c)) return kVrmlTruncated;
  if (!face.empty() && c->text[c->pos] != ']') return kVrmlBadTriangle;
  AddPolygon(face, triangles);
  return kVrmlRead;
}

bool IndicesInside(const VrmlObject& object) {
  const int n = static_cast<int>(std::min<size_t>(object.points.size(), std::numeric_limits<int>::max()));
  for (const Int3& t : object.triangles)
    if (t.v0 < 0 || t.v1 < 0 || t.v2 < 0 || t.v0 >= n || t.v1 >= n || t.v2 >= n) return false;
  return true;
}

// An object joins the list only with points; its faces must name them.
int KeepObject(VrmlObject&& object, std::vector<VrmlObject>* objects) {
  if (object.points.empty()) return kVrmlRead;
  if (!IndicesInside(object)) return kVrmlIndexOutside;
  objects->push_back(std::move(object));
  return kVrmlRead;
}

// ---- the header ----------------------------------------------------------------------

int CheckHeader(VrmlCursor* c, VrmlFormat format) {
  if (c->text.substr(0, 3) == "\xEF\xBB\xBF") c->pos = 3;
  std::string first, second;
  if (!ReadWord(c, &first) || !ReadWord(c, &second)) return kVrmlShortHeader;
  SkipPast(c, '\n');
  const char* head = format == VrmlFormat::Inventor ? "#Inventor" : "#VRML";
  const char* version = format == VrmlFormat::VRML1 ? "V1.0" : format == VrmlFormat::Inventor ? "V2.1" : "V2.0";
  if (first.size() > 100 || second.size() > 20 || !SameWord(first, head) || !SameWord(second, version))
    return kVrmlHeaderMismatch;
  return kVrmlRead;
}

// ---- VRML 1.0 and Inventor -------------------------------------------------------------

// Words up to one of the two names; the one met, or none at the end.
int FindWord(VrmlCursor* c, const char* name, const char* other, std::string* word) {
  while (ReadWord(c, word)) {
    if (SameWord(*word, name)) return 1;
    if (other && SameWord(*word, other)) return 2;
  }
  return 0;
}

int ScanVRML1(VrmlCursor* c, std::vector<VrmlObject>* objects) {
  std::string word;
  while (FindWord(c, "Coordinate3", nullptr, &word)) {
    VrmlObject object;
    if (FindWord(c, "point", "}", &word) == 1) {
      if (!SkipPast(c, '[')) return kVrmlTruncated;
      const int read = ReadPointList(c, &object.points);
      if (read != kVrmlRead) return read;
    }
    // A second Coordinate3 before the face set is passed over like any other word.
    if (FindWord(c, "IndexedFaceSet", nullptr, &word) && FindWord(c, "coordIndex", "}", &word) == 1) {
      if (!SkipPast(c, '[')) return kVrmlTruncated;
      const int read = ReadFaceList(c, &object.triangles);
      if (read != kVrmlRead) return read;
    }
    const int kept = KeepObject(std::move(object), objects);
    if (kept != kVrmlRead) return kept;
  }
  return kVrmlRead;
}

// ---- VRML 2.0 ------------------------------------------------------------------------------

int ScanShape(VrmlCursor* c, std::vector<VrmlObject>* objects) {
  VrmlObject object;
  int depth = 0;
  std::string word;
  while (ReadVRMLToken(c, &word)) {
    if (word == "}") {
      --depth;
    } else if (word == "{") {
      ++depth;
    } else if (SameWord(word, "coord")) {
      std::string next;
      if (!ReadWord(c, &next)) return kVrmlTruncated;
      if (!SameWord(next, "USE")) {
        if (!SkipPast(c, '[')) return kVrmlTruncated;
        const int read = ReadPointList(c, &object.points);
        if (read != kVrmlRead) return read;
        if (!SkipPast(c, '}')) return kVrmlTruncated;
      }
    } else if (SameWord(word, "coordIndex")) {
      if (!SkipPast(c, '[')) return kVrmlTruncated;
      const int read = ReadFaceList(c, &object.triangles);
      if (read != kVrmlRead) return read;
    } else if (SameWord(word, "diffuseColor")) {
      object.hasColor = true;
      object.color[0] = object.color[1] = object.color[2] = 0.9f;
      for (float& channel : object.color) {
        if (!ReadFloat(c, &channel)) break;
        channel = std::clamp(channel, 0.0f, 1.0f);
      }
    }
    if (depth <= 0) break;
  }
  return KeepObject(std::move(object), objects);
}

int ScanVRML2(VrmlCursor* c, std::vector<VrmlObject>* objects) {
  std::string word;
  while (ReadVRMLToken(c, &word)) {
    if (!SameWord(word, "Shape")) continue;
    const int read = ScanShape(c, objects);
    if (read != kVrmlRead) return read;
  }
  return kVrmlRead;
}

bool ReadWholeFile(const char* path, std::string* bytes) {
  TextFile file(path);
  if (!file.file) return false;
  char buffer[65536];
  size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, file.file)) > 0) bytes->append(buffer, got);
  return std::ferror(file.file) == 0;
}

}  // namespace

bool ReadVRMLToken(VrmlCursor* c, std::string* word) {
  for (;;) {
    if (!ReadWord(c, word)) return false;
    if ((*word)[0] != '#') break;
    while (!AtEnd(*c) && c->text[c->pos] != '\n') ++c->pos;
  }
  const char last = word->back();
  if (word->size() >= 2 && (last == '{' || last == '}' || last == '[' || last == ']')) {
    word->pop_back();
    --c->pos;
  }
  return true;
}

int ScanVRMLText(std::string_view text, VrmlFormat format, std::vector<VrmlObject>* objects) {
  objects->clear();
  VrmlCursor c{text, 0};
  int code = CheckHeader(&c, format);
  if (code == kVrmlRead) code = format == VrmlFormat::VRML2 ? ScanVRML2(&c, objects) : ScanVRML1(&c, objects);
  if (code != kVrmlRead) objects->clear();
  return code;
}

const char* VrmlResultText(int code, VrmlFormat format) {
  switch (code) {
    case kVrmlShortHeader: return "VRML header format error";
    case kVrmlHeaderMismatch:
      return format == VrmlFormat::VRML2 ? "VRML2 header format error" : "VRML1 header format error";
    case kVrmlBadPoint: return "VRML file format error: v";
    case kVrmlBadTriangle: return "VRML file format error: t";
    case kVrmlTruncated: return "VRML file format error: unexpected end of file";
    case kVrmlIndexOutside: return "VRML file format error: coordIndex outside the points";
    default: return "";
  }
}

int ReadVRMLObjects(const char* path, bool isInventor, bool isVRML1, bool isVRML2,
                    std::unique_ptr<ImportedObject[]>* records, int* recordCount, long long* vertexTotal,
                    long long* faceTotal, VrmlFormat* formatRead) {
  records->reset();
  *recordCount = 0;
  *vertexTotal = *faceTotal = 0;
  std::string text;
  if (!ReadWholeFile(path, &text)) return kVrmlCannotOpen;
  std::vector<VrmlObject> objects;
  int code = kVrmlHeaderMismatch;
  const struct {
    bool wanted;
    VrmlFormat format;
  } order[] = {{isVRML1, VrmlFormat::VRML1}, {isInventor, VrmlFormat::Inventor}, {isVRML2, VrmlFormat::VRML2}};
  for (const auto& attempt : order) {
    if (!attempt.wanted) continue;
    code = ScanVRMLText(text, attempt.format, &objects);
    if (formatRead) *formatRead = attempt.format;
    if (code != kVrmlRead) std::fprintf(stderr, "\n\nFile: %s: %s\n\n", path, VrmlResultText(code, attempt.format));
    if (code != kVrmlShortHeader && code != kVrmlHeaderMismatch) break;
  }
  if (code != kVrmlRead || objects.empty()) return code;
  const int count = static_cast<int>(std::min<size_t>(objects.size(), std::numeric_limits<int>::max()));
  records->reset(NewModelArray<ImportedObject>(count));
  ExitIfAllocFailed0(records->get());
  if (!*records) return kVrmlCannotOpen;
  for (int i = 0; i < count; ++i) {
    VrmlObject& o = objects[i];
    ImportedObject& r = (*records)[i];
    if (o.points.size() > static_cast<size_t>(std::numeric_limits<int>::max()) ||
        o.triangles.size() > static_cast<size_t>(std::numeric_limits<int>::max()))
      return kVrmlIndexOutside;
    r.vertexCount = static_cast<int>(o.points.size());
    r.faceCount = static_cast<int>(o.triangles.size());
    r.vertices = NewModelArray<Float3>(r.vertexCount);
    ExitIfAllocFailed0(r.vertices);
    r.faces = NewModelArray<Int3>(r.faceCount);
    ExitIfAllocFailed1(r.faces);
    if (!r.vertices || !r.faces) return kVrmlCannotOpen;
    std::copy(o.points.begin(), o.points.end(), r.vertices);
    std::copy(o.triangles.begin(), o.triangles.end(), r.faces);
    if (o.hasColor) {
      r.red = o.color[0];
      r.green = o.color[1];
      r.blue = o.color[2];
      r.alpha = 1.0f;
    }
    *vertexTotal += r.vertexCount;
    *faceTotal += r.faceCount;
    UpdateProgressBar(i, static_cast<float>(count));
    std::vector<Float3>().swap(o.points);
    std::vector<Int3>().swap(o.triangles);
  }
  *recordCount = count;
  return kVrmlRead;
}

void InstallImportedObjects(std::unique_ptr<ImportedObject[]> records, int count, long long vertexTotal,
                            long long faceTotal) {
  LoadedModel model;
  AllocateLoadedModel(&model, vertexTotal, faceTotal, false);
  int at = 0, t = 0;
  for (int i = 0; i < count; ++i) {
    const ImportedObject& o = records[i];
    t = AppendOffsetTriangles(model.triangles.get(), t, o.faces, o.faceCount, at);
    at = AppendFloat3Array(model.vertices.get(), at, o.vertices, o.vertexCount);
  }
  model.vertexCount = static_cast<int>(vertexTotal);
  model.triangleCount = static_cast<int>(faceTotal);
  InstallLoadedModel(&model);
  FreeImportedObjects();
  gImportedObjects = records.release();
  gImportedObjectRecordCount = count;
  gImportedObjectCount = count;
  ApplyObjectColors(true, count);
  for (int i = 0; i < count; ++i) gImportedObjects[i].ReleaseArrays();
}

bool ImportVRMLFile(const char* path, bool isInventor, bool isVRML1, bool isVRML2) {
  BeginProgressBar();
  std::unique_ptr<ImportedObject[]> records;
  int count = 0;
  long long vertices = 0, faces = 0;
  const int code = ReadVRMLObjects(path, isInventor, isVRML1, isVRML2, &records, &count, &vertices, &faces);
  // Unreadable, another format or malformed: the caller tries its next reader or says so.
  if (code != kVrmlRead) {
    EndProgressBar();
    return false;
  }
  if (count == 0 || vertices < 1 || faces < 1 || vertices > std::numeric_limits<int>::max() ||
      faces > std::numeric_limits<int>::max()) {
    ShowMessageBox(kNotCompatibleText, "Error", MessageIcon::Error);
    EndProgressBar();
    return false;
  }
  InstallImportedObjects(std::move(records), count, vertices, faces);
  EndProgressBar();
  return true;
}

// ---- the writers ---------------------------------------------------------------------------

namespace {

bool HasModelToWrite() { return gVertices && gTriangles && gTriangleCount > 0 && gVertexCount > 0; }

// The records describe the model object by object (nothing edited since the import).
bool RecordsDescribeModel() {
  if (gImportedObjectCount <= 1 || !gImportedObjects || gImportedObjectRecordCount < gImportedObjectCount) return false;
  if (gTriangleCount != gBaseTriangleCount || gVertexCount != gBaseVertexCount) return false;
  long long vertices = 0, faces = 0;
  for (int i = 0; i < gImportedObjectCount; ++i) {
    if (gImportedObjects[i].vertexCount < 0 || gImportedObjects[i].faceCount < 0) return false;
    vertices += gImportedObjects[i].vertexCount;
    faces += gImportedObjects[i].faceCount;
  }
  return vertices == gVertexCount && faces == gTriangleCount;
}

void WriteVrml2Shape(std::FILE* f, const float* color, int firstVertex, int vertexCount, int firstFace, int faceCount) {
  std::fprintf(f, "\t\tShape {\n\t\t\tappearance Appearance {\n\t\t\t\tmaterial Material {\n");
  if (color)
    std::fprintf(f, "\t\t\t\t\tdiffuseColor %.9g %.9g %.9g\n", color[0], color[1], color[2]);
  else
    std::fprintf(f, "\t\t\t\t\tdiffuseColor 0.9 0.9 0.9\n");
  std::fprintf(f, "\t\t\t\t}\n\t\t\t}\n\tgeometry IndexedFaceSet {\n\t\tcoord Coordinate {\n\t\t\tpoint [\n");
  for (int i = firstVertex; i < firstVertex + vertexCount; ++i)
    std::fprintf(f, "\t\t\t\t%.9g %.9g %.9g,\n", gVertices[i].x, gVertices[i].y, gVertices[i].z);
  std::fprintf(f, "\t\t\t]\n\t\t}\n\t\tcoordIndex [");
  for (int i = firstFace; i < firstFace + faceCount; ++i)
    std::fprintf(f, "\n\t\t\t\t%d, %d, %d, -1", gTriangles[i].v0 - firstVertex, gTriangles[i].v1 - firstVertex,
                 gTriangles[i].v2 - firstVertex);
  std::fprintf(f, "\n\t\t\t]\n\t\t}\n\t  }\n");
}

}  // namespace

bool WriteVRML2(const char* path) {
  if (!HasModelToWrite()) return false;
  if (RefuseNonFiniteValues(NonFiniteValues(gVertices, gVertexCount))) return false;
  std::FILE* f = std::fopen(path, "w");
  if (!f) return false;
  CNumericLocale cLocale;
  std::fprintf(f, "#VRML V2.0 utf8\n# %s\nGroup {\n\tchildren [\n", kCreatedBy);
  if (RecordsDescribeModel()) {
    int vertexStart = 0, faceStart = 0;
    for (int k = 0; k < gImportedObjectCount; ++k) {
      const ImportedObject& o = gImportedObjects[k];
      const float color[3] = {std::clamp(o.red, 0.0f, 1.0f), std::clamp(o.green, 0.0f, 1.0f),
                              std::clamp(o.blue, 0.0f, 1.0f)};
      WriteVrml2Shape(f, color, vertexStart, o.vertexCount, faceStart, o.faceCount);
      vertexStart += o.vertexCount;
      faceStart += o.faceCount;
    }
  } else {
    WriteVrml2Shape(f, nullptr, 0, gVertexCount, 0, gTriangleCount);
  }
  std::fprintf(f, "\t]\n}\n");
  return FinishWriting(f);
}

bool WriteVRML1(const char* path) {
  if (!HasModelToWrite()) return false;
  if (RefuseNonFiniteValues(NonFiniteValues(gVertices, gVertexCount))) return false;
  std::FILE* f = std::fopen(path, "w");
  if (!f) return false;
  CNumericLocale cLocale;
  std::fprintf(f, "#VRML V1.0 ascii\n# %s\nSeparator {\n", kCreatedBy);
  std::fprintf(f, "\tMaterial {\n\t\tambientColor 0.1 0.1 0.1\n\t\tdiffuseColor 0.9 0.9 0.9\n\t}\n");
  std::fprintf(f, "\tCoordinate3 {\n\t\t point [\n");
  for (int i = 0; i < gVertexCount; ++i)
    std::fprintf(f, "\t\t\t%.9g %.9g %.9g,\n", gVertices[i].x, gVertices[i].y, gVertices[i].z);
  std::fprintf(f, "\t\t]\n\t}\n\tIndexedFaceSet {\n\t\t coordIndex [\n");
  for (int i = 0; i < gTriangleCount; ++i)
    std::fprintf(f, "\t\t\t%d, %d, %d, -1\n", gTriangles[i].v0, gTriangles[i].v1, gTriangles[i].v2);
  std::fprintf(f, "\t\t]\n\t}\n}\n");
  return FinishWriting(f);
}

bool WriteInventor(const char* path) {
  if (!HasModelToWrite()) return false;
  if (RefuseNonFiniteValues(NonFiniteValues(gVertices, gVertexCount))) return false;
  std::FILE* f = std::fopen(path, "w");
  if (!f) return false;
  CNumericLocale cLocale;
  std::fprintf(f, "#Inventor V2.1 ascii \n# %s\n \nSeparator { \n ", kCreatedBy);
  std::fprintf(f, "\tShapeHints {\n\t\tvertexOrdering  COUNTERCLOCKWISE\n\t\tshapeType       UNKNOWN_SHAPE_TYPE\n\t}\n");
  std::fprintf(f, "\tMaterialBinding {\n\t value PER_FACE\n\t}\n");
  std::fprintf(f, "\tMaterial{\n\t\tambientColor 0.1 0.1 0.1\n\t\tdiffuseColor [\n\t\t\t0.9 0.9 0.9,\n\t\t]\n\t}\n");
  std::fprintf(f, "\tCoordinate3 { \n \t\tpoint [\n");
  for (int i = 0; i < gVertexCount; ++i)
    std::fprintf(f, "\t\t\t%.9g %.9g %.9g,\n", gVertices[i].x, gVertices[i].y, gVertices[i].z);
  std::fprintf(f, "\t\t] \n\t} \n\tIndexedFaceSet { \n\t\tcoordIndex [\n");
  for (int i = 0; i < gTriangleCount; ++i)
    std::fprintf(f, "\t\t\t%d, %d, %d, -1\n", gTriangles[i].v0, gTriangles[i].v1, gTriangles[i].v2);
  std::fprintf(f, "\t\t] \n\t} \n} \n");
  return FinishWriting(f);
}
