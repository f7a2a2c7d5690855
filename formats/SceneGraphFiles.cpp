#include "formats/SceneGraphFiles.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>
#include <vector>

#include "app/seam/UserInterface.h"
#include "formats/FiniteValues.h"
#include "formats/LoadedModel.h"
#include "formats/TextIo.h"
#include "formats/VrmlFiles.h"

namespace {

struct GraphRelease {
  void operator()(SceneGraph* graph) const {
    ClearSceneGraph(graph);
    DestroySceneGraph(graph);
  }
};
using GraphHolder = std::unique_ptr<SceneGraph, GraphRelease>;

// The Shape's face set when it is an IndexedFaceSet with a coordIndex field; Box,
// Sphere and the other geometry nodes give none and their shapes are passed over.
const SceneNode* UsableFaceSet(const SceneNode* shape) {
  const SceneNode* geometry = ShapeGeometryNode(shape);
  if (NodeType(geometry) != SceneNodeType::IndexedFaceSet || !CoordIndexField(geometry)) return nullptr;
  return geometry;
}

float Channel(float value) { return std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f); }

bool ReadShape(const SceneNode* shape, const SceneNode* faceSet, ImportedObject* record) {
  const SceneNode* material = FirstChildOfType(FirstChildOfType(shape, SceneNodeType::Appearance), SceneNodeType::Material);
  if (material) {
    float rgb[3];
    MaterialDiffuseColor(material, rgb);
    record->red = Channel(rgb[0]);
    record->green = Channel(rgb[1]);
    record->blue = Channel(rgb[2]);
  }
  record->alpha = 1.0f;

  const SceneNode* coordinate = FirstChildOfType(faceSet, SceneNodeType::Coordinate);
  const int points = CoordinatePointCount(coordinate);
  std::vector<Float3> vertices(points);
  for (int i = 0; i < points; ++i) {
    float xyz[3];
    CoordinatePoint(coordinate, i, xyz);
    if (!std::isfinite(xyz[0]) || !std::isfinite(xyz[1]) || !std::isfinite(xyz[2])) return false;
    vertices[i] = Float3{xyz[0], xyz[1], xyz[2]};
  }

  // Faces end at -1 (the last may end with the list); polygons are fanned from their first index.
  const SceneField* coordIndex = CoordIndexField(faceSet);
  const int values = FieldValueCount(coordIndex);
  std::vector<Int3> faces;
  std::vector<int> face;
  for (int j = 0; j <= values; ++j) {
    const double value = j < values ? FieldValueAt(coordIndex, j) : -1.0;
    if (value != std::floor(value) || value < -1.0 || value >= points) return false;
    if (value >= 0) {
      face.push_back(static_cast<int>(value));
      continue;
    }
    for (size_t k = 1; k + 1 < face.size(); ++k) faces.push_back(Int3{face[0], face[k], face[k + 1]});
    face.clear();
  }
  if (faces.size() > static_cast<size_t>(std::numeric_limits<int>::max())) return false;

  record->vertexCount = points;
  record->faceCount = static_cast<int>(faces.size());
  record->vertices = NewModelArray<Float3>(points);
  ExitIfAllocFailed0(record->vertices);
  record->faces = NewModelArray<Int3>(record->faceCount);
  ExitIfAllocFailed1(record->faces);
  if (!record->vertices || !record->faces) return false;
  std::copy(vertices.begin(), vertices.end(), record->vertices);
  std::copy(faces.begin(), faces.end(), record->faces);
  return true;
}

enum class GraphRead { Read, NotLoaded, NoShapes, NoGeometry, Refused };

GraphRead ReadGraphObjects(const char* path, std::unique_ptr<ImportedObject[]>* records, int* recordCount,
                           long long* vertexTotal, long long* faceTotal) {
  records->reset();
  *recordCount = 0;
  *vertexTotal = *faceTotal = 0;
  GraphHolder graph(CreateSceneGraph());
  if (!LoadSceneGraph(graph.get(), path)) {
    // The reason is worth showing only for a file that claimed to be VRML97 or X3D.
    if (graph->error != "not a VRML97 or X3D file") gReaderFailureReason = "Scene graph: " + graph->error;
    return GraphRead::NotLoaded;
  }
  const int count = CountSceneGraphShapes(graph.get());
  if (count == 0) return GraphRead::NoShapes;
  std::unique_ptr<ImportedObject[]> read(NewModelArray<ImportedObject>(count));
  ExitIfAllocFailed0(read.get());
  if (!read || ReadSceneGraphShapes(graph.get(), read.get(), count) != SceneShapes::Read) return GraphRead::Refused;
  for (int i = 0; i < count; ++i) {
    *vertexTotal += read[i].vertexCount;
    *faceTotal += read[i].faceCount;
  }
  if (*vertexTotal < 2 || *faceTotal < 1 || *vertexTotal > std::numeric_limits<int>::max() ||
      *faceTotal > std::numeric_limits<int>::max())
    return GraphRead::NoGeometry;
  *records = std::move(read);
  *recordCount = count;
  return GraphRead::Read;
}

}  // namespace

int CountSceneGraphShapes(const SceneGraph* graph) {
  int count = 0;
  for (const SceneNode* node = FirstSceneNode(graph); node; node = NextSceneNode(graph, node))
    if (NodeType(node) == SceneNodeType::Shape && UsableFaceSet(node)) ++count;
  return count;
}

SceneShapes ReadSceneGraphShapes(const SceneGraph* graph, ImportedObject* records, int recordCount) {
  int k = 0;
  for (const SceneNode* node = FirstSceneNode(graph); node && k < recordCount; node = NextSceneNode(graph, node)) {
    if (NodeType(node) != SceneNodeType::Shape) continue;
    const SceneNode* faceSet = UsableFaceSet(node);
    if (!faceSet) continue;
    if (!ReadShape(node, faceSet, &records[k])) return SceneShapes::Refused;
    UpdateProgressBar(k, static_cast<float>(recordCount));
    ++k;
  }
  return k == recordCount ? SceneShapes::Read : SceneShapes::Refused;
}

bool ReadSceneGraphObjects(const char* path, std::unique_ptr<ImportedObject[]>* records, int* recordCount,
                           long long* vertexTotal, long long* faceTotal) {
  return ReadGraphObjects(path, records, recordCount, vertexTotal, faceTotal) == GraphRead::Read;
}

bool ImportSceneGraphFile(const char* path) {
  std::unique_ptr<ImportedObject[]> records;
  int count = 0;
  long long vertices = 0, faces = 0;
  const GraphRead read = ReadGraphObjects(path, &records, &count, &vertices, &faces);
  if (read != GraphRead::Read) {
    // Shapes without any triangle: say so; the other failures leave the word to the caller.
    if (read == GraphRead::NoGeometry) ShowMessageBox(kNotCompatibleText, "Error", MessageIcon::Error);
    EndProgressBar();
    return false;
  }
  InstallImportedObjects(std::move(records), count, vertices, faces);
  EndProgressBar();
  return true;
}

// ---- the X3D writer -----------------------------------------------------------------

namespace {

// The date as "Sat Feb 28 14:05:09 2015", in English whatever the locale.
std::string LocalDateText() {
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[64];
  std::snprintf(text, sizeof text, "%s %s %2d %02d:%02d:%02d %d", kDays[local.tm_wday % 7], kMonths[local.tm_mon % 12],
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, local.tm_year + 1900);
  return text;
}

}  // namespace

bool WriteX3D(const char* path) {
  if (!gVertices || !gTriangles || gTriangleCount <= 0) return false;
  if (RefuseNonFiniteValues(NonFiniteValues(gVertices, gVertexCount))) return false;
  std::FILE* f = std::fopen(path, "w");
  if (!f) return false;
  CNumericLocale cLocale;
  std::fprintf(f, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<X3D>\n   <head>\n");
  std::fprintf(f, "    <meta name=\"translated\" content=\"%s\"/>\n", LocalDateText().c_str());
  std::fprintf(f, "    <meta name=\"version\" content=\"Generated by ORVScanner v1.9.0\"/>\n");
  std::fprintf(f, "  </head>\n  <Scene>\n  <Group>\n      <Shape>\n          <Appearance>\n          </Appearance>\n");
  std::fprintf(f, "          <IndexedFaceSet  coordIndex=\" ");
  for (int i = 0; i < gTriangleCount; ++i)
    std::fprintf(f, "%d %d %d -1 ", gTriangles[i].v0, gTriangles[i].v1, gTriangles[i].v2);
  std::fprintf(f, "\">\n<Coordinate  point=\" ");
  for (int i = 0; i < gVertexCount; ++i)
    std::fprintf(f, "%.9g %.9g %.9g, ", gVertices[i].x, gVertices[i].y, gVertices[i].z);
  std::fprintf(f, " \" />\n\t\t</IndexedFaceSet>\n      </Shape>\n  </Group>\n  </Scene>\n</X3D>\n");
  return FinishWriting(f);
}
