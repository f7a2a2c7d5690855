/*
 * Reads and writes COLLADA geometry with TinyXML. LoadDocument reads the whole file, converts it
 * to UTF-8 and bounds its nesting. ReadCOLLADAGeometries then collects each geometry's vertex
 * sources through ReadCOLLADASource and, when asked, its triangle corners through ReadTriangleSet.
 * ImportCOLLADAMesh turns clean triangle lists into object records and a model;
 * ImportCOLLADAPoints keeps only the positions, as a point cloud. WriteCOLLADA writes the model as
 * one geometry, or as one geometry, effect and material per record while RecordsDescribeModel
 * finds that the shared records still match the model.
 */
#include "formats/ColladaFiles.h"

#include <tinyxml.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>

#include "app/model/Normals.h"
#include "app/seam/UserInterface.h"
#include "formats/ColladaTransforms.h"
#include "formats/CoordinateRounding.h"
#include "formats/FiniteValues.h"
#include "formats/ImportedObjects.h"
#include "formats/LibraryText.h"
#include "formats/LoadedModel.h"
#include "formats/Readers.h"
#include "formats/TextIo.h"

namespace {

// These are the readers' message texts; kBadColladaText and kNotSupportedText are shown together
// when no document could be parsed.
const char* const kNotSupportedText = "Format is not supported or it does not have any object.";
const char* const kBadColladaText = "Bad COLLADA format. Only triangulate COLLADA format is supported.";
const char* const kNoObjectText = "File does not have any object. Please try again with different file.";
const char* const kNoGeometryText = "This scene cannot be opened: it holds no geometry.";

// TinyXML parses element by element recursively: a document nested deeper than any
// COLLADA file could exhaust the stack, so it is refused before parsing.
constexpr int kDeepestNesting = 256;

// Depth is counted from the tags alone. An opening tag adds one unless the character before its
// '>' is '/', a closing tag subtracts one, and '<?' and '<!' are skipped. For "<a><b/></a>" the
// depth goes 1, stays 1, then returns to 0, while 257 nested opening tags refuse the text.
bool NestingIsShallow(const std::string& text) {
  int depth = 0;
  // The '>' after the last '<' looked at: a run of '<' without one is searched once, not once each.
  size_t close = 0;
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '<') continue;
    const char next = text[i + 1];
    if (next == '/') {
      --depth;
    } else if (next != '?' && next != '!') {
      if (close <= i) close = text.find('>', i);
      if (close == std::string::npos) return true;  // the parser reports the broken document
      // close - 1 stays in range: close was found at or after i, and text[i] is '<', so close is
      // greater than i.
      if (text[close - 1] != '/' && ++depth > kDeepestNesting) return false;
    }
  }
  return true;
}

bool LoadDocument(const char* path, TiXmlDocument* doc, std::string* text) {
  // The whole text is handed back to the caller, which searches it again for placements after
  // parsing.
  TextFile in(path);
  if (!in.file) return false;
  char buffer[1 << 16];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, in.file)) > 0) text->append(buffer, got);
  // XML in UTF-16 or UTF-32 is read as the same text in UTF-8.
  const TextUnits units = TextUnitsOfBeginning(reinterpret_cast<const unsigned char*>(text->data()), text->size());
  if (units != TextUnits::Bytes) *text = Utf8OfWideText(*text, units);
  // The depth check runs on the converted text, before TinyXML sees it.
  if (!NestingIsShallow(*text)) return false;
  doc->Parse(text->c_str());
  // A parse error, or a document without a root element, counts as no document.
  return !doc->Error() && doc->RootElement();
}

// Blank-separated numbers of an element's text; false when a word is not a number.
bool ReadNumbers(const TiXmlElement* element, size_t wanted, std::vector<double>* values) {
  // Reading stops once wanted values are read, so any words after them are ignored. Each word must
  // parse to its end, so "1.5cm" fails. Too few words also fail: wanted 3 with the text "1 2"
  // gives false. An element without text succeeds only when nothing is wanted.
  values->clear();
  const char* text = element->GetText();
  if (!text) return wanted == 0;
  const char* p = text;
  while (*p && values->size() < wanted) {
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') ++p;
    if (!*p) break;
    const char* end = p;
    while (*end && *end != ' ' && *end != '\t' && *end != '\n' && *end != '\r') ++end;
    double value = 0;
    const char* stop = nullptr;
    if (!ParseDoubleToken(p, end, &value, &stop) || stop != end) return false;
    values->push_back(value);
    p = end;
  }
  return values->size() == wanted;
}

// The word at position index of a blank-separated text, at most 40 characters of it.
std::string NthWord(const char* text, size_t index) {
  // Returns the word at index, or the last word when the text has fewer; in "1 nan 3", index 1
  // gives "nan". It serves only to quote an offending value in a message.
  const char* p = text ? text : "";
  for (size_t n = 0;; ++n) {
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') ++p;
    const char* end = p;
    while (*end && *end != ' ' && *end != '\t' && *end != '\n' && *end != '\r') ++end;
    if (n == index || !*end) return std::string(p, std::min<size_t>(end - p, 40));
    p = end;
  }
}

// Counts the starts of words, so "  1 2\n3 " holds 3.
size_t CountWords(const char* text) {
  size_t n = 0;
  bool inWord = false;
  for (const char* p = text ? text : ""; *p; ++p) {
    const bool blank = *p == ' ' || *p == '\t' || *p == '\n' || *p == '\r';
    if (!blank && !inWord) ++n;
    inWord = !blank;
  }
  return n;
}

// The fallback covers both a missing attribute and one TinyXML cannot read as an int.
int IntAttribute(const TiXmlElement* e, const char* name, int fallback) {
  int value = fallback;
  return e->QueryIntAttribute(name, &value) == TIXML_SUCCESS ? value : fallback;
}

// The largest array the readers take: its values are held as 32-bit floats.
constexpr int kMostValues = 1 << 28;

// False for a malformed array; with *detail for a value no model holds (NaN, an infinity,
// beyond float's range), which is never read into the model.
bool ReadCOLLADASource(ColladaSource* out, const TiXmlElement* source, std::string* detail) {
  // The accessor, when present, supplies the stride: how many values make one element.
  const TiXmlElement* accessor = nullptr;
  if (const TiXmlElement* common = source->FirstChildElement("technique_common"))
    accessor = common->FirstChildElement("accessor");
  // Each array kind that is present is read in turn into out. When a source holds both kinds, the
  // int_array's values are the ones kept.
  for (const char* name : {"float_array", "int_array"}) {
    const TiXmlElement* array = source->FirstChildElement(name);
    if (!array) continue;
    // A missing count reads as 0 and gives an empty array. The limit keeps byteSize, 4 * count,
    // within 2^30, inside the int range.
    const int count = IntAttribute(array, "count", 0);
    std::printf("Number of nbVert = %d\n", count);
    if (count < 0 || count > kMostValues) return false;
    std::vector<double> values;
    // Fewer values than the count says: the rest of the array would be made up.
    if (!ReadNumbers(array, static_cast<size_t>(count), &values)) return false;
    // Values are checked before this array's data is written. The message quotes the word at the
    // same position, because ReadNumbers keeps the words in order: for "0 inf 2" it names "inf".
    for (size_t i = 0; i < values.size(); ++i) {
      if (IsFiniteFloat(values[i])) continue;
      const char* id = array->Attribute("id");
      *detail = std::string("This scene cannot be opened: the ") + name + (id ? " " + QuotedWord(id) : "") +
                " holds " + NthWord(array->GetText(), i) + ", not a finite number that a model can hold.";
      return false;
    }
    // float_array and int_array get different type codes. The type then decides whether each value
    // passes through KeptCoordinate, which raises out->moved, or is saturated to an int and held
    // as a float.
    out->type = name[0] == 'f' ? 5126 : 5124;
    out->byteSize = 4 * count;
    // Without an accessor or a stride attribute, the stride is 1; ColladaPositions raises any
    // stride below 3 to 3.
    out->stride = accessor ? IntAttribute(accessor, "stride", 1) : 1;
    out->data.resize(values.size());
    for (size_t i = 0; i < values.size(); ++i)
      out->data[i] =
          out->type == 5126 ? KeptCoordinate(values[i], &out->moved) : static_cast<float>(SaturateToInt(values[i]));
  }
  return true;
}

// One triangles element's vertex indices appended to the geometry's list.
bool ReadTriangleSet(const TiXmlElement* triangles, std::vector<int>* indices) {
  // A missing count gives -1 and fails. The limit keeps 3 * count within kMostValues.
  const int count = IntAttribute(triangles, "count", -1);
  if (count < 0 || count > kMostValues / 3) return false;
  const size_t corners = 3 * static_cast<size_t>(count);
  const TiXmlElement* p = triangles->FirstChildElement("p");
  const size_t words = p ? CountWords(p->GetText()) : 0;
  // An empty set is valid only when its p element holds no words.
  if (corners == 0) return words == 0;
  // Each corner may carry one, two or three indices, one per input; any other word total does not
  // fit count. For a count of 2 and 12 words, perCorner is 2.
  if (words != corners && words != 2 * corners && words != 3 * corners) return false;
  const size_t perCorner = words / corners;
  // The vertex index sits at the VERTEX input's offset (0 when it names none).
  size_t vertexOffset = 0;
  // A VERTEX offset at or beyond perCorner is ignored, and the offset keeps its earlier value.
  // With perCorner 2 and offset 1, the corners are read from values 1, 3, 5 and onward.
  for (const TiXmlElement* in = triangles->FirstChildElement("input"); in; in = in->NextSiblingElement("input")) {
    const char* semantic = in->Attribute("semantic");
    if (semantic && std::strcmp(semantic, "VERTEX") == 0) {
      const int offset = IntAttribute(in, "offset", 0);
      if (offset >= 0 && static_cast<size_t>(offset) < perCorner) vertexOffset = static_cast<size_t>(offset);
    }
  }
  std::vector<double> values;
  if (!ReadNumbers(p, words, &values)) return false;
  for (size_t c = 0; c < corners; ++c) {
    const double v = values[c * perCorner + vertexOffset];
    // A corner index must be a whole number from 0 to the int maximum, so 2.5 or -1 refuses the
    // whole set.
    if (v < 0 || v > 2147483647.0 || v != static_cast<double>(static_cast<long long>(v))) return false;
    indices->push_back(static_cast<int>(v));
  }
  return true;
}

}  // namespace

// Returns packed x y z triples of the POSITION input, or nothing when the geometry has none, and
// raises *moved to the source's own rounding amount.
std::vector<float> ColladaPositions(const ColladaGeometry& geometry, double* moved) {
  std::vector<float> xyz;
  auto found = geometry.inputs.find("POSITION");
  if (found == geometry.inputs.end()) return xyz;
  const ColladaSource& s = found->second;
  if (moved) *moved = std::max(*moved, s.moved);
  // Fewer than three values per point cannot be positions; read them as packed triples.
  const size_t stride = s.stride >= 3 ? static_cast<size_t>(s.stride) : 3;
  // Values beyond the first three of each element are skipped, and a trailing partial element is
  // dropped. Stride 4 with 9 values gives 2 points, from values 0-2 and 4-6.
  const size_t points = s.data.size() / stride;
  xyz.reserve(3 * points);
  for (size_t i = 0; i < points; ++i)
    for (int k = 0; k < 3; ++k) xyz.push_back(s.data[i * stride + k]);
  return xyz;
}

// The outcomes, in the order they are checked: NoDocument when the file will not load or parse,
// NoGeometry without a geometry element, Placed when the text places its geometry, Malformed on
// the first bad source or triangle set. Otherwise the result is Read, with every geometry listed
// in file order.
ColladaRead ReadCOLLADAGeometries(const char* path, std::vector<ColladaGeometry>* geometries, bool readIndices,
                                  std::string* detail) {
  geometries->clear();
  std::string ignored;
  // Callers that pass no detail still get one written, into a local that is then discarded.
  if (!detail) detail = &ignored;
  detail->clear();
  TiXmlDocument doc;
  std::string text;
  if (!LoadDocument(path, &doc, &text)) return ColladaRead::NoDocument;
  const TiXmlElement* library = doc.RootElement()->FirstChildElement("library_geometries");
  if (!library || !library->FirstChildElement("geometry")) return ColladaRead::NoGeometry;
  // Its bare geometry is not what a document whose scene places it holds.
  const std::string placement = ColladaPlacement(text);
  if (!placement.empty()) {
    *detail = "This scene cannot be opened: the program's own COLLADA reader reads no transforms or instances, "
              "and its geometry is placed by " + placement + ".";
    return ColladaRead::Placed;
  }
  for (const TiXmlElement* g = library->FirstChildElement("geometry"); g; g = g->NextSiblingElement("geometry")) {
    ColladaGeometry geometry;
    if (const char* id = g->Attribute("id")) geometry.id = id;
    for (const TiXmlElement* mesh = g->FirstChildElement("mesh"); mesh; mesh = mesh->NextSiblingElement("mesh")) {
      geometry.hasMesh = true;
      // Only the sources named by the vertices element's inputs are read; the mesh's other sources
      // are skipped.
      if (const TiXmlElement* vertices = mesh->FirstChildElement("vertices")) {
        for (const TiXmlElement* in = vertices->FirstChildElement("input"); in;
             in = in->NextSiblingElement("input")) {
          const char* source = in->Attribute("source");
          const char* semantic = in->Attribute("semantic");
          if (!source || !semantic || !*source) continue;
          // The reference is compared with the ids after dropping its first character, whatever
          // that character is.
          const std::string name = source + 1;  // without the '#'
          for (const TiXmlElement* s = mesh->FirstChildElement("source"); s; s = s->NextSiblingElement("source")) {
            const char* id = s->Attribute("id");
            if (!id || name != id) continue;
            ColladaSource read;
            if (!ReadCOLLADASource(&read, s, detail)) return ColladaRead::Malformed;
            // Inputs are keyed by semantic, so a later input with the same semantic replaces an
            // earlier one, and several meshes of one geometry add to the same map.
            geometry.inputs[semantic] = std::move(read);
          }
        }
      }
      // The point reader stops here, so its triangle sets are never checked.
      if (!readIndices) continue;
      const TiXmlElement* t = mesh->FirstChildElement("triangles");
      // A mesh with no triangles element marks its geometry, and the mesh reader then declines the
      // file.
      if (!t) geometry.everyMeshHasTriangles = false;
      // The corners of every mesh go into one list per geometry.
      for (; t; t = t->NextSiblingElement("triangles"))
        if (!ReadTriangleSet(t, &geometry.indices)) return ColladaRead::Malformed;
    }
    geometries->push_back(std::move(geometry));
  }
  return ColladaRead::Read;
}

// ---- the readers ------------------------------------------------------------------

bool ImportCOLLADAMesh(const char* path) {
  std::vector<ColladaGeometry> geometries;
  const ColladaRead read = ReadCOLLADAGeometries(path, &geometries, true);
  // Anything but clean triangle lists is left to the point reader, which the open tries
  // next and which tells the user once.
  if (read == ColladaRead::NoDocument || read == ColladaRead::NoGeometry) {
    EndProgressBar();
    return false;
  }
  if (read == ColladaRead::Malformed || read == ColladaRead::Placed) return false;
  // A single geometry with a mesh lacking triangles sends the whole file on to the point reader.
  for (const ColladaGeometry& g : geometries)
    if (!g.everyMeshHasTriangles) return false;
  const int n = static_cast<int>(geometries.size());
  // Read beside the model: short of memory, the open refuses and the model stays.
  std::unique_ptr<ImportedObject[]> records(NewModelArray<ImportedObject>(n));
  if (!records) ThrowAllocationFailure(0);
  long long vertexSum = 0, triangleSum = 0;
  double moved = 0.0;
  // records owns the array of records, so any early return below deletes it.
  for (int j = 0; j < n; ++j) {
    const std::vector<float> xyz = ColladaPositions(geometries[j], &moved);
    const std::vector<int>& indices = geometries[j].indices;
    ImportedObject& o = records[j];
    // Counts come from whole triples: 10 position values give 3 vertices. indices.size() is a
    // multiple of 3, since each set adds 3 indices per triangle.
    o.vertexCount = static_cast<int>(xyz.size() / 3);
    o.faceCount = static_cast<int>(indices.size() / 3);
    for (int index : indices)
      if (index >= o.vertexCount) return false;  // a corner outside the geometry's points
    o.vertices = NewModelArray<Float3>(o.vertexCount);
    if (!o.vertices) ThrowAllocationFailure(0);
    o.faces = NewModelArray<Int3>(o.faceCount);
    if (!o.faces) ThrowAllocationFailure(1);
    for (int i = 0; i < o.vertexCount; ++i) o.vertices[i] = Float3{xyz[3 * i], xyz[3 * i + 1], xyz[3 * i + 2]};
    for (int t = 0; t < o.faceCount; ++t) o.faces[t] = Int3{indices[3 * t], indices[3 * t + 1], indices[3 * t + 2]};
    vertexSum += o.vertexCount;
    triangleSum += o.faceCount;
  }
  // The model needs at least one vertex and one triangle, with counts that fit an int.
  if (vertexSum <= 0 || triangleSum <= 0 || vertexSum > 2147483647LL || triangleSum > 2147483647LL) return false;
  LoadedModel model;
  AllocateLoadedModel(&model, vertexSum, triangleSum, false);
  int at = 0, t = 0;
  // As in the Assimp path, triangles are placed using at, the vertices already appended, before at
  // advances.
  for (int j = 0; j < n; ++j) {
    t = AppendOffsetTriangles(model.triangles.get(), t, records[j].faces, records[j].faceCount, at);
    at = AppendFloat3Array(model.vertices.get(), at, records[j].vertices, records[j].vertexCount);
  }
  model.vertexCount = static_cast<int>(vertexSum);
  model.triangleCount = static_cast<int>(triangleSum);
  NoteRoundedCoordinates(moved);
  InstallLoadedModel(&model);
  // The old records are freed only after the new model is installed. release() hands the array to
  // the globals, so the unique_ptr no longer deletes it.
  FreeImportedObjects();
  gImportedObjects = records.release();
  gImportedObjectRecordCount = n;
  gImportedObjectCount = n;
  ApplyObjectColors(true, n);
  // The per-object arrays are released once the model holds its own copies.
  for (int j = 0; j < n; ++j) gImportedObjects[j].ReleaseArrays();
  return true;
}

bool ImportCOLLADAPoints(const char* path) {
  std::vector<ColladaGeometry> geometries;
  std::string detail;
  // Only positions are wanted here, so the triangle sets are not read.
  const ColladaRead read = ReadCOLLADAGeometries(path, &geometries, false, &detail);
  // A detail is shown whatever read returned, so a Placed file or a non-finite value gets its own
  // message instead of the generic ones below.
  if (!detail.empty()) {
    // Placed, or a value no model holds: said with the library's reason, when one was given.
    if (!gReaderFailureReason.empty()) detail += "\n\n" + gReaderFailureReason;
    ShowMessageBox(detail, "Error", MessageIcon::Error);
    EndProgressBar();
    return false;
  }
  if (read == ColladaRead::NoDocument || read == ColladaRead::NoGeometry) {
    // One box for the failed open, with the library's reason when an earlier reader gave one.
    std::string text = read == ColladaRead::NoGeometry ? std::string(kNoGeometryText)
                                                       : std::string(kBadColladaText) + "\n" + kNotSupportedText;
    if (!gReaderFailureReason.empty()) text += "\n\n" + gReaderFailureReason;
    ShowMessageBox(text, "Error", MessageIcon::Information);
    EndProgressBar();
    return false;
  }
  if (read == ColladaRead::Malformed) {
    ReportFileDataMismatch();
    EndProgressBar();
    return false;
  }
  std::printf("Number of Total Objects = %d\n", static_cast<int>(geometries.size()));
  std::vector<float> xyz;
  double moved = 0.0;
  // The points of every geometry are pooled into one cloud, in file order.
  for (const ColladaGeometry& g : geometries) {
    const std::vector<float> part = ColladaPositions(g, &moved);
    xyz.insert(xyz.end(), part.begin(), part.end());
  }
  const size_t points = xyz.size() / 3;
  // The cloud needs at least one point, and a count that fits an int.
  if (points == 0 || points > 2147483647u) {
    ShowMessageBox(kNoObjectText, "Error", MessageIcon::Error);
    EndProgressBar();
    return false;
  }
  LoadedModel model;
  AllocateLoadedModel(&model, static_cast<long long>(points), 0, false);
  for (size_t i = 0; i < points; ++i) model.vertices[i] = Float3{xyz[3 * i], xyz[3 * i + 1], xyz[3 * i + 2]};
  model.vertexCount = static_cast<int>(points);
  // Told where the file puts the points, before they are centred.
  double farthest = 0.0;
  // farthest is the largest absolute coordinate on any axis, taken from the values before
  // centring.
  for (float value : xyz) farthest = std::max(farthest, std::fabs(double{value}));
  NoteRoundedCoordinates(moved, farthest);
  CenterPoints(model.vertexCount, model.vertices.get(), model.vertices.get());
  // Buffers are made from the installed points, so the view draws what it holds.
  InstallLoadedPointCloud(&model);
  FreeImportedObjects();
  // The records no longer describe the model, so their count is cleared along with them.
  gImportedObjectCount = 0;
  return true;
}

// ---- the writer ---------------------------------------------------------------------

namespace {

// "Sat Feb 28 14:05:09 2015" in English whatever the locale.
std::string TimeStamp() {
  // Fixed English names are used instead of strftime's locale-dependent ones; the % 7 and % 12
  // keep each index inside its table.
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  // t is zeroed beforehand, so if localtime_r fails, the stamp prints zero fields instead of
  // garbage.
  localtime_r(&now, &t);
  char text[64];
  std::snprintf(text, sizeof text, "%s %s %2d %02d:%02d:%02d %d", kDays[t.tm_wday % 7], kMonths[t.tm_mon % 12],
                t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, t.tm_year + 1900);
  return text;
}

// The multi-object layout only while the records still describe the model as imported.
bool RecordsDescribeModel() {
  // The layout needs more than one record, the records present, at least as many records as the
  // count, and model counts equal to the gBase counts.
  if (gImportedObjectCount <= 1 || !gImportedObjects || gImportedObjectRecordCount < gImportedObjectCount) return false;
  if (gTriangleCount != gBaseTriangleCount || gVertexCount != gBaseVertexCount) return false;
  long long v = 0, t = 0;
  // The records' sums must equal the model's counts. Records of 100 and 50 vertices describe a
  // model of 150 vertices; any other total falls back to one geometry.
  for (int k = 0; k < gImportedObjectCount; ++k) {
    v += gImportedObjects[k].vertexCount;
    t += gImportedObjects[k].faceCount;
  }
  return v == gVertexCount && t == gTriangleCount;
}

void WriteGeometry(std::FILE* f, int k, int firstVertex, int vertexCount, int firstTriangle, int triangleCount,
                   bool withMaterial) {
  // Writes the vertices from firstVertex onward and the triangles from firstTriangle onward as
  // geometry shape<k>. It uses stride 3 and puts the VERTEX input at offset 0, the layout that
  // ColladaPositions and ReadTriangleSet read back.
  std::fprintf(f, "\t\t<geometry id=\"shape%d-lib\" name=\"shape%d\">\n", k, k);
  std::fprintf(f, "\t\t\t<mesh>\n");
  std::fprintf(f, "\t\t\t\t<source id=\"shape%d-lib-positions\" name=\"position\">\n", k);
  std::fprintf(f, "\t\t\t\t\t<float_array id=\"shape%d-lib-positions-array\" count=\"%d\">", k, 3 * vertexCount);
  for (int i = firstVertex; i < firstVertex + vertexCount; ++i)
    std::fprintf(f, "%.9g %.9g %.9g ", gVertices[i].x, gVertices[i].y, gVertices[i].z);
  std::fprintf(f, "</float_array>\n");
  std::fprintf(f, "\t\t\t\t\t<technique_common>\n");
  std::fprintf(f, "\t\t\t\t\t\t<accessor count=\"%d\" source=\"#shape%d-lib-positions-array\" stride=\"3\">\n",
               vertexCount, k);
  for (const char* axis : {"X", "Y", "Z"}) std::fprintf(f, "\t\t\t\t\t\t\t<param name=\"%s\" type=\"float\"/>\n", axis);
  std::fprintf(f, "\t\t\t\t\t\t</accessor>\n\t\t\t\t\t</technique_common>\n\t\t\t\t</source>\n");
  std::fprintf(f, "\t\t\t\t<vertices id=\"shape%d-lib-vertices\">\n", k);
  std::fprintf(f, "\t\t\t\t\t<input semantic=\"POSITION\" source=\"#shape%d-lib-positions\"/>\n", k);
  std::fprintf(f, "\t\t\t\t</vertices>\n");
  // Material symbol k + 1 matches the Material_00 ids, which WriteCOLLADA numbers from 1.
  if (withMaterial)
    std::fprintf(f, "\t\t\t\t<triangles count=\"%d\" material=\"Material_00%d\">\n", triangleCount, k + 1);
  else
    std::fprintf(f, "\t\t\t\t<triangles count=\"%d\">\n", triangleCount);
  std::fprintf(f, "\t\t\t\t\t<input offset=\"0\" semantic=\"VERTEX\" source=\"#shape%d-lib-vertices\"/>\n", k);
  std::fprintf(f, "\t\t\t\t\t<p>");
  // Corners are rebased onto the geometry's own positions: with firstVertex 100, the triangle
  // (100, 101, 102) is written as 0 1 2.
  for (int i = firstTriangle; i < firstTriangle + triangleCount; ++i)
    std::fprintf(f, "%d %d %d ", gTriangles[i].v0 - firstVertex, gTriangles[i].v1 - firstVertex,
                 gTriangles[i].v2 - firstVertex);
  std::fprintf(f, "</p>\n\t\t\t\t</triangles>\n\t\t\t</mesh>\n\t\t</geometry>\n");
}

void WriteEffect(std::FILE* f, int i, const ImportedObject& o) {
  std::fprintf(f, "\t\t<effect id=\"Material_00%d-fx\" name=\"Material_00%d-fx\">\n", i, i);
  std::fprintf(f, "\t\t\t<profile_COMMON>\n\t\t\t\t<technique sid=\"common\">\n\t\t\t\t\t<phong>\n");
  char diffuse[128];
  // Only the diffuse colour comes from the record; every other row is fixed.
  std::snprintf(diffuse, sizeof diffuse, "<color>%.9g %.9g %.9g 1</color>", o.red, o.green, o.blue);
  const std::pair<const char*, std::string> rows[] = {
      {"emission", "<color>0 0 0 1</color>"},     {"ambient", "<color>0.3 0.3 0.3 1</color>"},
      {"diffuse", diffuse},                        {"specular", "<color>0.3 0.3 0.3 1</color>"},
      {"shininess", "<color>52.4</color>"},        {"reflective", "<color>0 0 0 1</color>"},
      {"reflectivity", "<float>1</float>"},        {"transparent", "<color>0 0 0 1</color>"},
      {"transparency", "<float>0</float>"},
  };
  for (const auto& row : rows)
    std::fprintf(f, "\t\t\t\t\t\t<%s>\n\t\t\t\t\t\t\t%s\n\t\t\t\t\t\t</%s>\n", row.first, row.second.c_str(), row.first);
  std::fprintf(f, "\t\t\t\t\t</phong>\n\t\t\t\t</technique>\n\t\t\t</profile_COMMON>\n\t\t</effect>\n");
}

}  // namespace

bool WriteCOLLADA(const char* path) {
  // An empty model, a triangle naming a vertex outside 0..gVertexCount-1, or a non-finite
  // coordinate is refused before the file is opened, so nothing is written for it.
  if (!gVertices || !gTriangles || gTriangleCount <= 0) return false;
  for (int i = 0; i < gTriangleCount; ++i) {
    const Int3& t = gTriangles[i];
    if (t.v0 < 0 || t.v1 < 0 || t.v2 < 0 || t.v0 >= gVertexCount || t.v1 >= gVertexCount || t.v2 >= gVertexCount)
      return false;
  }
  if (RefuseNonFiniteValues(NonFiniteValues(gVertices, gVertexCount))) return false;
  std::FILE* f = OpenForWriting(path, "w");
  if (!f) return false;
  // cLocale lives until the function returns, so it covers every fprintf below.
  CNumericLocale cLocale;
  const bool multi = RecordsDescribeModel();
  // n is 1 for the single layout and the record count otherwise.
  const int n = multi ? gImportedObjectCount : 1;
  // One stamp serves as both the created and the modified time.
  const std::string stamp = TimeStamp();
  std::fprintf(f, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
  std::fprintf(f, "<COLLADA xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" version=\"1.4.1\">\n");
  std::fprintf(f, "\t<asset>\n\t\t<contributor>\n\t\t\t<author>Orvanetek</author>\n");
  std::fprintf(f, "\t\t\t<authoring_tool>ORVScanner v1.4.0</authoring_tool>\n\t\t</contributor>\n");
  std::fprintf(f, "\t\t<up_axis>Y_UP</up_axis>\n\t\t<created>%s</created>\n\t\t<modified>%s</modified>\n",
               stamp.c_str(), stamp.c_str());
  std::fprintf(f, "\t</asset>\n\t<library_images/>\n");
  // The single layout writes the whole model as shape0, with no material and one scene node.
  if (!multi) {
    std::fprintf(f, "\t<library_materials/>\n\t<library_effects/>\n\t<library_geometries>\n");
    WriteGeometry(f, 0, 0, gVertexCount, 0, gTriangleCount, false);
    std::fprintf(f, "\t</library_geometries>\n\t<library_visual_scenes>\n");
    std::fprintf(f, "\t\t<visual_scene id=\"VisualSceneNode\" name=\"VisualScene\">\n");
    std::fprintf(f, "\t\t\t<node id=\"node\" name=\"node\">\n\t\t\t\t<instance_geometry url=\"#shape0-lib\">\n");
    std::fprintf(f, "\t\t\t\t\t<bind_material>\n\t\t\t\t\t\t<technique_common/>\n\t\t\t\t\t</bind_material>\n");
    std::fprintf(f, "\t\t\t\t</instance_geometry>\n\t\t\t</node>\n");
  } else {
    std::fprintf(f, "\t<library_materials>\n");
    for (int i = 1; i <= n; ++i)
      std::fprintf(f,
                   "\t\t<material id=\"Material_00%d\" name=\"Material_00%d\">\n"
                   "\t\t\t<instance_effect url=\"#Material_00%d-fx\"/>\n\t\t</material>\n",
                   i, i, i);
    std::fprintf(f, "\t</library_materials>\n\t<library_effects>\n");
    for (int i = 1; i <= n; ++i) WriteEffect(f, i, gImportedObjects[i - 1]);
    std::fprintf(f, "\t</library_effects>\n\t<library_geometries>\n");
    // Records are taken as consecutive ranges of the model in record order. With records of 100
    // and 50 vertices, the second geometry starts at vertex 100.
    int firstVertex = 0, firstTriangle = 0;
    for (int k = 0; k < n; ++k) {
      const ImportedObject& o = gImportedObjects[k];
      WriteGeometry(f, k, firstVertex, o.vertexCount, firstTriangle, o.faceCount, true);
      firstVertex += o.vertexCount;
      firstTriangle += o.faceCount;
    }
    std::fprintf(f, "\t</library_geometries>\n\t<library_visual_scenes>\n");
    std::fprintf(f, "\t\t<visual_scene id=\"VisualSceneNode\" name=\"VisualScene\">\n");
    // Each node binds its geometry to the material with the same number plus one.
    for (int k = 0; k < n; ++k) {
      std::fprintf(f, "\t\t\t<node layer=\"L1\" id=\"shape%d-lib\" name=\"shape%d\">\n", k, k);
      std::fprintf(f, "\t\t\t\t<instance_geometry url=\"#shape%d-lib\">\n\t\t\t\t\t<bind_material>\n", k);
      std::fprintf(f, "\t\t\t\t\t\t<technique_common>\n");
      std::fprintf(f, "\t\t\t\t\t\t\t<instance_material symbol=\"Material_00%d\" target=\"#Material_00%d\"/>\n",
                   k + 1, k + 1);
      std::fprintf(f, "\t\t\t\t\t\t</technique_common>\n\t\t\t\t\t</bind_material>\n");
      std::fprintf(f, "\t\t\t\t</instance_geometry>\n\t\t\t</node>\n");
    }
  }
  std::fprintf(f, "\t\t</visual_scene>\n\t</library_visual_scenes>\n");
  std::fprintf(f, "\t<scene>\n\t\t<instance_visual_scene url=\"#VisualSceneNode\"/>\n\t</scene>\n</COLLADA>\n");
  // The writer returns whatever FinishWriting reports.
  return FinishWriting(f);
}
