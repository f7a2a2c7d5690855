#include "formats/SceneGraphFiles.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>
#include <set>
#include <unordered_map>
#include <string>
#include <utility>
#include <vector>

#include "app/model/PolygonCut.h"
#include "app/seam/UserInterface.h"
#include "formats/CoordinateRounding.h"
#include "formats/FiniteValues.h"
#include "formats/LoadedModel.h"
#include "formats/ModelFiles.h"
#include "formats/ScenePlacement.h"
#include "formats/TextIo.h"
#include "formats/TextZeros.h"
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
// Sphere and the other geometry nodes give none: their shapes are left out, and named.
const SceneNode* UsableFaceSet(const SceneNode* shape) {
  const SceneNode* geometry = ShapeGeometryNode(shape);
  if (NodeType(geometry) != SceneNodeType::IndexedFaceSet || !CoordIndexField(geometry)) return nullptr;
  return geometry;
}

// The node standing as the geometry of a Shape that gives no object, when the reader does
// not read it: a Box, an IndexedTriangleSet, an instance of a prototype. Null for a shape
// that is read, holds no geometry, or a face set without faces. X3D names a child's field
// only when it is not the node's own (containerField): a Shape's child of no named field is
// its geometry unless it is its Appearance or metadata.
const SceneNode* UnreadGeometry(const SceneNode* shape) {
  for (size_t i = 0; i < shape->children.size(); ++i) {
    const SceneNode* child = shape->children[i];
    if (!child) continue;
    const std::string& field = shape->children.field(i);
    const bool geometry = field == "geometry" || (field.empty() && child->type != SceneNodeType::Appearance &&
                                                  child->typeName.compare(0, 8, "Metadata") != 0);
    if (!geometry) continue;
    return child->type == SceneNodeType::IndexedFaceSet ? nullptr : child;
  }
  return nullptr;
}

// True when a node of the graph (each once, not its copies) stands for shapes the reader
// does not read: a Shape of such a geometry, an instance of a prototype holding a Shape.
bool HoldsUnreadShapes(const SceneGraph* graph) {
  for (size_t i = 0; i < graph->nodes.size(); ++i) {
    const SceneNode& node = graph->nodes[i];
    if (node.type == SceneNodeType::Shape) {
      if (!UsableFaceSet(&node) && UnreadGeometry(&node)) return true;
      continue;
    }
    const auto prototype = graph->prototypes.find(node.typeName);
    if (prototype != graph->prototypes.end() && prototype->second) return true;
  }
  return false;
}

float Channel(float value) { return std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f); }

// Why a graph gave no objects. NotLoaded: the file is no VRML97 or X3D file, or cannot
// be read, and another reader may try it. Malformed: the refusal is a shape's fault, said
// with the file-data message. Refused: the refusal is the whole message (empty when it
// was said already).
enum class GraphRead { Read, NotLoaded, Malformed, Refused };

GraphRead Malformed(const char* fault, std::string* refusal) {
  *refusal = fault;
  return GraphRead::Malformed;
}

// Faces end at -1 (the last may end with the list); a face of n indices gives n - 2 triangles.
long long FannedTriangleCount(const SceneField* coordIndex) {
  long long triangles = 0, run = 0;
  const int values = FieldValueCount(coordIndex);
  for (int j = 0; j <= values; ++j) {
    if (j < values && FieldValueAt(coordIndex, j) >= 0) {
      ++run;
      continue;
    }
    if (run > 2) triangles += run - 2;
    run = 0;
  }
  return triangles;
}

// What reading a shape needs on the way, kept from shape to shape (a scene may hold millions).
struct ShapeScratch {
  std::vector<Float3> vertices;
  std::vector<Int3> faces;
  std::vector<int> face, cut;
  std::vector<double> corners;
};

// The shape's points (placed) and triangles into the scratch, its colour into the record; *moved
// grows to the largest change of a point from where the file puts it, its coordinates held as floats.
GraphRead ReadShape(const SceneNode* shape, const SceneNode* faceSet, const SceneMatrix& placement,
                    ImportedObject* record, ShapeScratch* scratch, std::string* refusal, long long* crossing,
                    double* moved) {
  const SceneNode* material = FirstChildOfType(FirstChildOfType(shape, SceneNodeType::Appearance), SceneNodeType::Material);
  if (material) {
    float rgb[3];
    MaterialDiffuseColor(material, rgb);
    record->red = Channel(rgb[0]);
    record->green = Channel(rgb[1]);
    record->blue = Channel(rgb[2]);
  }
  record->alpha = 1.0f;

  // A list with a word among its numbers, or a point cut short, is refused, never read shorter.
  const SceneNode* coordinate = FirstChildOfType(faceSet, SceneNodeType::Coordinate);
  const SceneField* pointField = FindSceneField(coordinate, "point");
  if (pointField && (pointField->malformed || pointField->numbers.size() % 3 != 0))
    return Malformed("a Coordinate's points hold a word that is no number, or a point cut short", refusal);
  if (CoordIndexField(faceSet)->malformed) return Malformed("a coordIndex holds a word that is no number", refusal);
  const int points = CoordinatePointCount(coordinate);
  std::vector<Float3>& vertices = scratch->vertices;
  vertices.resize(static_cast<size_t>(points));
  double read = 0.0, placed = 0.0;
  for (int i = 0; i < points; ++i) {
    float xyz[3];
    CoordinatePoint(coordinate, i, xyz);
    if (!std::isfinite(xyz[0]) || !std::isfinite(xyz[1]) || !std::isfinite(xyz[2]))
      return Malformed("a Coordinate holds a point that is not a finite number", refusal);
    // The numbers the points were taken from (the field holds them all: they were counted in it).
    for (int k = 0; k < 3; ++k) GrowRoundingChange(pointField->numbers[3 * static_cast<size_t>(i) + k], xyz[k], &read);
    const Float3 p = TransformScenePoint(placement, Float3{xyz[0], xyz[1], xyz[2]}, &placed);
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
      *refusal = SceneTransformOverflowText();
      return GraphRead::Refused;
    }
    vertices[i] = p;
  }

  // Faces end at -1 (the last may end with the list); polygons are cut into triangles where they
  // are placed (CutPolygon). A mirroring placement turns each face over so that it keeps facing out.
  const bool mirrored = MirrorsScene(placement);
  const SceneField* coordIndex = CoordIndexField(faceSet);
  const int values = FieldValueCount(coordIndex);
  std::vector<Int3>& faces = scratch->faces;
  std::vector<int>& face = scratch->face;
  std::vector<int>& cut = scratch->cut;
  std::vector<double>& corners = scratch->corners;
  faces.clear();
  face.clear();
  for (int j = 0; j <= values; ++j) {
    const double value = j < values ? FieldValueAt(coordIndex, j) : -1.0;
    if (value != std::floor(value) || value < -1.0 || value >= points)
      return Malformed("a coordIndex value names no point of its Coordinate", refusal);
    if (value >= 0) {
      face.push_back(static_cast<int>(value));
      continue;
    }
    const int n = static_cast<int>(face.size());
    if (n >= 3) {
      corners.resize(3 * static_cast<size_t>(n));
      for (int k = 0; k < n; ++k) {
        const Float3& p = vertices[static_cast<size_t>(face[k])];
        corners[3 * k] = p.x, corners[3 * k + 1] = p.y, corners[3 * k + 2] = p.z;
      }
      if (CutPolygon(corners.data(), n, &cut) == PolygonCut::Crossing) ++*crossing;
      for (size_t k = 0; k + 2 < cut.size(); k += 3) {
        const int a = face[cut[k]], b = face[cut[k + 1]], c = face[cut[k + 2]];
        faces.push_back(mirrored ? Int3{a, c, b} : Int3{a, b, c});
      }
    }
    face.clear();
  }
  if (faces.size() > static_cast<size_t>(std::numeric_limits<int>::max()))
    return Malformed("a face set holds more triangles than a model can", refusal);

  record->vertexCount = points;
  record->faceCount = static_cast<int>(faces.size());
  *moved = std::max(*moved, read * SceneStretch(placement) + placed);
  return GraphRead::Read;
}

// ---- shapes in place -------------------------------------------------------------
// The graph is walked from its roots: a USE is one more copy of its node, and the
// transforms above a shape place it. Before anything is copied, each node's copies are
// counted once (a DAG: what it holds, with every use below it); a use of a node inside
// itself is dropped from both the count and the walk.

// Child fields that name nodes placed elsewhere (the H-Anim humanoid's lists) or not
// drawn (a Collision's proxy).
bool ListsNodesOnly(const std::string& field) {
  return field == "joints" || field == "segments" || field == "sites" || field == "viewpoints" || field == "proxy";
}

// Nodes with the Transform's fields: X3D's and H-Anim's (whose VRML97 prototypes are Transforms).
bool PlacesItsChildren(const SceneNode* node) {
  const std::string& t = node->typeName;
  return t == "Transform" || t == "HAnimJoint" || t == "HAnimHumanoid" || t == "HAnimSite" || t == "Joint" ||
         t == "Humanoid" || t == "Site" || t == "CADPart";
}

// The node's own transform; false, with the message, when a field of it holds a word, another
// count of numbers than it takes, or a value that does not fit a model's floats (any of them
// passed over would leave a default in its place).
bool NodePlacement(const SceneNode* node, SceneMatrix* placement, std::string* refusal) {
  double translation[3] = {0, 0, 0}, rotation[4] = {0, 0, 1, 0}, scale[3] = {1, 1, 1},
         scaleOrientation[4] = {0, 0, 1, 0}, center[3] = {0, 0, 0};
  const struct {
    const char* name;
    double* values;
    int count;
  } fields[] = {{"translation", translation, 3}, {"rotation", rotation, 4}, {"scale", scale, 3},
                {"scaleOrientation", scaleOrientation, 4}, {"center", center, 3}};
  for (const auto& f : fields) {
    const SceneField* field = FindSceneField(node, f.name);
    if (!field) continue;
    if (field->malformed) {
      *refusal = SceneTransformWordText(node->typeName, f.name);
      return false;
    }
    if (field->numbers.size() != static_cast<size_t>(f.count)) {
      *refusal = SceneTransformCountText(node->typeName, f.name, static_cast<long long>(field->numbers.size()), f.count);
      return false;
    }
    for (int i = 0; i < f.count; ++i) {
      if (!FitsSceneFloat(field->numbers[i])) {
        *refusal = SceneTransformValueText(node->typeName, f.name, field->numbers[i]);
        return false;
      }
      f.values[i] = field->numbers[i];
    }
  }
  *placement = TransformNodeMatrix(translation, rotation, scale, scaleOrientation, center);
  return true;
}

struct NodeTally {
  long long copies = 0, shapes = 0, vertices = 0, triangles = 0;
  int height = 0;  // the longest chain of nodes below and with this one
};

enum class TallyResult { Counted, TooDeep };

// Only a node named by a DEF can be reached more than once (by a USE), and only such a use can
// be of a node inside itself: the tallies of those nodes alone are kept.
class SceneTally {
 public:
  explicit SceneTally(const SceneGraph* graph) : graph_(graph) {}

  TallyResult Count() {
    for (const SceneNode* root : graph_->roots) {
      NodeTally t;
      if (!Visit(root, 1, &t)) return TallyResult::TooDeep;
      total_.copies = SaturatingAdd(total_.copies, t.copies);
      total_.shapes = SaturatingAdd(total_.shapes, t.shapes);
      total_.vertices = SaturatingAdd(total_.vertices, t.vertices);
      total_.triangles = SaturatingAdd(total_.triangles, t.triangles);
      if (t.height > kMaxSceneDepth) return TallyResult::TooDeep;
    }
    return TallyResult::Counted;
  }

  const NodeTally& Total() const { return total_; }

  // The children a walk follows (uses of a node inside itself dropped).
  bool Follows(const SceneNode* parent, size_t child) const {
    if (ListsNodesOnly(parent->children.field(child))) return false;
    return dropped_.empty() || dropped_.count({parent, child}) == 0;
  }

 private:
  struct Memo {
    char state = 0;  // 0 not met, 1 on the way down, 2 counted
    NodeTally tally;
  };

  bool Visit(const SceneNode* node, int depth, NodeTally* out) {
    if (depth > kMaxSceneDepth) return false;
    Memo* memo = nullptr;
    if (node->defined) {
      memo = &memos_[node];
      if (memo->state == 2) {
        *out = memo->tally;
        return true;
      }
      memo->state = 1;
    }
    NodeTally t;
    t.copies = 1;
    if (node->type == SceneNodeType::Shape) {
      if (const SceneNode* faceSet = UsableFaceSet(node)) {
        t.shapes = 1;
        t.vertices = CoordinatePointCount(FirstChildOfType(faceSet, SceneNodeType::Coordinate));
        t.triangles = FannedTriangleCount(CoordIndexField(faceSet));
      }
    } else {
      for (size_t i = 0; i < node->children.size(); ++i) {
        const SceneNode* child = node->children[i];
        if (!child) continue;
        if (child->defined) {
          const auto met = memos_.find(child);
          if (met != memos_.end() && met->second.state == 1) {
            dropped_.insert({node, i});
            continue;
          }
        }
        if (!Follows(node, i)) continue;
        NodeTally c;
        if (!Visit(child, depth + 1, &c)) return false;
        t.copies = SaturatingAdd(t.copies, c.copies);
        t.shapes = SaturatingAdd(t.shapes, c.shapes);
        t.vertices = SaturatingAdd(t.vertices, c.vertices);
        t.triangles = SaturatingAdd(t.triangles, c.triangles);
        t.height = std::max(t.height, c.height);
      }
    }
    t.height += 1;
    if (memo) {
      memo->tally = t;
      memo->state = 2;
    }
    *out = t;
    return t.height <= kMaxSceneDepth;
  }

  const SceneGraph* graph_;
  std::unordered_map<const SceneNode*, Memo> memos_;  // the nodes named by a DEF met so far
  std::set<std::pair<const SceneNode*, size_t>> dropped_;
  NodeTally total_;
};

// Fills the records of the shapes below node, each placed by the transforms above it, and
// notes (when leftOut is given) every copy of a shape it does not read; stops at the first
// shape or transform refused, with *refusal set.
// With a model given (its room for the tally's counts), the shapes' points and triangles go into
// it, object after object; else into arrays of each record.
class ShapeWalk {
 public:
  ShapeWalk(const SceneGraph* graph, const SceneTally& tally, ImportedObject* records, int recordCount,
            LeftOutShapes* leftOut, std::string* refusal, LoadedModel* model = nullptr)
      : graph_(graph), tally_(tally), records_(records), recordCount_(recordCount), leftOut_(leftOut),
        refusal_(refusal), model_(model) {}

  GraphRead Walk(const SceneNode* node, const SceneMatrix& placement) {
    if (node->type == SceneNodeType::Shape) {
      const SceneNode* faceSet = UsableFaceSet(node);
      if (!faceSet) {
        NoteUnreadShape(node);
        return GraphRead::Read;
      }
      if (k_ >= recordCount_) return Malformed("its shapes do not match their count", refusal_);
      const GraphRead read = ReadShape(node, faceSet, placement, &records_[k_], &scratch_, refusal_, &crossing_, &moved_);
      if (read != GraphRead::Read) return read;
      if (!Keep(&records_[k_])) return Malformed("its shapes do not match their count", refusal_);
      UpdateProgressBar(k_, static_cast<float>(recordCount_));
      ++k_;
      return GraphRead::Read;
    }
    // The body of a prototype is not expanded: its shapes are left out (what its fields hold is read).
    const auto prototype = graph_->prototypes.find(node->typeName);
    if (leftOut_ && prototype != graph_->prototypes.end() && prototype->second) leftOut_->AddPrototype(node->typeName);
    SceneMatrix inner = placement;
    if (PlacesItsChildren(node)) {
      SceneMatrix own;
      if (!NodePlacement(node, &own, refusal_)) return GraphRead::Refused;
      inner = placement * own;
    }
    for (size_t i = 0; i < node->children.size(); ++i) {
      if (!node->children[i] || !tally_.Follows(node, i)) continue;
      const GraphRead read = Walk(node->children[i], inner);
      if (read != GraphRead::Read) return read;
    }
    return GraphRead::Read;
  }

  int Filled() const { return k_; }
  long long VerticesFilled() const { return vertexAt_; }
  long long FacesFilled() const { return faceAt_; }
  long long Crossing() const { return crossing_; }
  // The largest change of a point of the shapes read, held as floats.
  double Moved() const { return moved_; }

 private:
  void NoteUnreadShape(const SceneNode* shape) {
    const SceneNode* geometry = leftOut_ ? UnreadGeometry(shape) : nullptr;
    if (!geometry) return;
    if (graph_->prototypes.count(geometry->typeName)) leftOut_->AddPrototype(geometry->typeName);
    else leftOut_->AddGeometry(geometry->typeName);
  }

  const SceneGraph* graph_;
  const SceneTally& tally_;
  ImportedObject* records_;
  int recordCount_;
  LeftOutShapes* leftOut_;
  std::string* refusal_;
  int k_ = 0;
  // The shape just read, out of the scratch; false when it does not fit the room counted for it.
  bool Keep(ImportedObject* record) {
    const std::vector<Float3>& vertices = scratch_.vertices;
    const std::vector<Int3>& faces = scratch_.faces;
    if (model_) {
      if (vertexAt_ + record->vertexCount > model_->vertexCount || faceAt_ + record->faceCount > model_->triangleCount)
        return false;
      std::copy(vertices.begin(), vertices.end(), model_->vertices.get() + vertexAt_);
      Int3* placed = model_->triangles.get() + faceAt_;
      const int offset = static_cast<int>(vertexAt_);
      for (const Int3& t : faces) *placed++ = Int3{t.v0 + offset, t.v1 + offset, t.v2 + offset};
    } else {
      // Short of memory, the file is refused in the out-of-memory family's words (the open tells it).
      record->vertices = NewModelArray<Float3>(record->vertexCount);
      if (!record->vertices) ThrowAllocationFailure(0);
      record->faces = NewModelArray<Int3>(record->faceCount);
      if (!record->faces) ThrowAllocationFailure(1);
      std::copy(vertices.begin(), vertices.end(), record->vertices);
      std::copy(faces.begin(), faces.end(), record->faces);
    }
    vertexAt_ += record->vertexCount;
    faceAt_ += record->faceCount;
    // A large shape's room is not kept for the small ones after it.
    if (scratch_.vertices.capacity() > (1u << 16)) std::vector<Float3>().swap(scratch_.vertices);
    if (scratch_.faces.capacity() > (1u << 16)) std::vector<Int3>().swap(scratch_.faces);
    return true;
  }

  ShapeScratch scratch_;
  LoadedModel* model_;
  long long vertexAt_ = 0, faceAt_ = 0;
  long long crossing_ = 0;  // faces that cross themselves
  double moved_ = 0.0;
};

// model, when given, receives the points and triangles (the records only their counts and colours).
GraphRead ReadGraphObjects(const char* path, std::unique_ptr<ImportedObject[]>* records, int* recordCount,
                           long long* vertexTotal, long long* faceTotal, std::string* leftOutText,
                           std::string* refusal, LoadedModel* model = nullptr) {
  leftOutText->clear();
  records->reset();
  *recordCount = 0;
  *vertexTotal = *faceTotal = 0;
  // Measured before the text is read: what the program holds then is not the scene's.
  const long long budget = SceneMemoryBudget();
  GraphHolder graph(CreateSceneGraph());
  std::string text, why, zerosNote;
  if (!ReadWholeText(path, &text, &why)) {
    if (why.empty()) return GraphRead::NotLoaded;
    *refusal = RefusalText(why);
    return GraphRead::Refused;
  }
  // Wide text is XML (the open refuses any other); zeros stop the text where they stand.
  const TextUnits units = TextUnitsOfBeginning(reinterpret_cast<const unsigned char*>(text.data()), text.size());
  if (!CutTextAtZeros(&text, units, &why, &zerosNote)) {
    *refusal = RefusalText(why);
    return GraphRead::Refused;
  }
  WarnOnceOpened(zerosNote);
  // The graph's cost is counted as it grows, beside the text while it is read and the model it
  // makes after: a scene too large is stopped before the computer's memory is reached.
  const long long textBytes = static_cast<long long>(text.capacity());
  long long shapesRead = -1;  // when the test failed
  graph->fits = [budget, textBytes, &shapesRead](const SceneGraphCost& cost) {
    const long long model = SceneModelBytes(cost.pointNumbers / 3, cost.indexNumbers / 4, cost.shapes);
    if (SaturatingAdd(cost.bytes, std::max(textBytes, model)) <= budget) return true;
    shapesRead = cost.shapes;
    return false;
  };
  static const char* const kXmlEncodings[] = {nullptr, nullptr, "UTF-16LE", "UTF-16BE", "UCS-4LE", "UCS-4BE"};
  const bool loaded =
      LoadSceneGraphFromMemory(graph.get(), text.data(), text.size(), kXmlEncodings[static_cast<int>(units)]);
  graph->fits = nullptr;
  // The graph holds what the walk needs of the text.
  std::string().swap(text);
  if (!loaded) {
    if (graph->tooLarge) {
      *refusal = shapesRead >= 0 ? SceneTooLargeToReadText(shapesRead, "shape", "shapes", budget)
                                 : "This scene is too large to open: " + graph->error + ".";
      return GraphRead::Refused;
    }
    if (graph->tooDeep) {
      *refusal = SceneTooDeepText();
      return GraphRead::Refused;
    }
    // A file that claimed to be VRML97 or X3D and stopped on a fault (cut short, a brace too
    // many) is refused with where and why: a reader without placements would open it otherwise.
    if (!graph->notAScene) {
      *refusal = "This scene cannot be opened: " + graph->error + ".";
      return GraphRead::Refused;
    }
    return GraphRead::NotLoaded;
  }
  SceneTally tally(graph.get());
  if (tally.Count() == TallyResult::TooDeep) {
    *refusal = SceneTooDeepText();
    return GraphRead::Refused;
  }
  const NodeTally& total = tally.Total();
  if (total.copies > kMaxSceneNodeCopies) {
    *refusal = SceneTooManyNodesText(total.copies);
    return GraphRead::Refused;
  }
  if (!SceneFitsInMemory(total.vertices, total.triangles, total.shapes, SceneGraphCostOf(graph.get()).bytes, budget)) {
    *refusal = SceneTooLargeText(total.vertices, total.triangles);
    return GraphRead::Refused;
  }
  // With no shape to read, the walk still names those left out.
  const int count = static_cast<int>(total.shapes);
  if (count == 0 && !HoldsUnreadShapes(graph.get())) {
    *refusal = kNotCompatibleText;
    return GraphRead::Refused;
  }
  std::unique_ptr<ImportedObject[]> read;
  if (count > 0) {
    read.reset(NewModelArray<ImportedObject>(count));
    if (!read) ThrowAllocationFailure(0);
  }
  // The tally's triangles are those of the fans, as many as the cut makes at most.
  if (model) {
    AllocateLoadedModel(model, total.vertices, total.triangles, false);
    model->vertexCount = static_cast<int>(total.vertices);
    model->triangleCount = static_cast<int>(total.triangles);
  }
  LeftOutShapes leftOut;
  ShapeWalk walk(graph.get(), tally, read.get(), count, &leftOut, refusal, model);
  for (const SceneNode* root : graph->roots) {
    const GraphRead shapes = walk.Walk(root, SceneMatrix());
    if (shapes != GraphRead::Read) return shapes;
  }
  if (walk.Filled() != count) return Malformed("its shapes do not match their count", refusal);
  *vertexTotal = walk.VerticesFilled();
  *faceTotal = walk.FacesFilled();
  if (model) {
    model->vertexCount = static_cast<int>(std::min<long long>(*vertexTotal, std::numeric_limits<int>::max()));
    model->triangleCount = static_cast<int>(std::min<long long>(*faceTotal, std::numeric_limits<int>::max()));
  }
  if (*vertexTotal < 2 || *faceTotal < 1 || *vertexTotal > std::numeric_limits<int>::max() ||
      *faceTotal > std::numeric_limits<int>::max()) {
    *refusal = leftOut.Empty() ? kNotCompatibleText : leftOut.RefusalText();
    return GraphRead::Refused;
  }
  *records = std::move(read);
  *recordCount = count;
  *leftOutText = leftOut.Sentence();
  WarnOfCrossingFaces(walk.Crossing());
  NoteRoundedCoordinates(walk.Moved());
  return GraphRead::Read;
}

// Tells the user why the file gave no objects, except for a file that is no scene of the
// parser's: that one is left to the caller's next reader.
void SayWhyNotRead(GraphRead read, const std::string& refusal) {
  if (read == GraphRead::Malformed) {
    gReaderFailureReason = "Scene graph: " + refusal;
    ReportFileDataMismatch();
    gReaderFailureReason.clear();
  } else if (read == GraphRead::Refused && !refusal.empty()) {
    ShowMessageBox(refusal, "Error", MessageIcon::Error);
  }
}

}  // namespace

int CountSceneGraphShapes(const SceneGraph* graph) {
  SceneTally tally(graph);
  if (tally.Count() != TallyResult::Counted) return 0;
  return static_cast<int>(std::min<long long>(tally.Total().shapes, std::numeric_limits<int>::max()));
}

SceneShapes ReadSceneGraphShapes(const SceneGraph* graph, ImportedObject* records, int recordCount) {
  SceneTally tally(graph);
  if (tally.Count() != TallyResult::Counted) return SceneShapes::Refused;
  std::string refusal;
  ShapeWalk walk(graph, tally, records, recordCount, nullptr, &refusal);
  for (const SceneNode* root : graph->roots)
    if (walk.Walk(root, SceneMatrix()) != GraphRead::Read) return SceneShapes::Refused;
  return walk.Filled() == recordCount ? SceneShapes::Read : SceneShapes::Refused;
}

bool ReadSceneGraphObjects(const char* path, std::unique_ptr<ImportedObject[]>* records, int* recordCount,
                           long long* vertexTotal, long long* faceTotal) {
  std::string leftOut, refusal;
  const GraphRead read = ReadGraphObjects(path, records, recordCount, vertexTotal, faceTotal, &leftOut, &refusal);
  SayWhyNotRead(read, refusal);
  if (!leftOut.empty()) ShowMessageBox(leftOut, "Warning", MessageIcon::Warning);
  return read == GraphRead::Read;
}

bool ImportSceneGraphFile(const char* path) {
  std::unique_ptr<ImportedObject[]> records;
  int count = 0;
  long long vertices = 0, faces = 0;
  std::string leftOut, refusal;
  LoadedModel model;
  const GraphRead read = ReadGraphObjects(path, &records, &count, &vertices, &faces, &leftOut, &refusal, &model);
  if (read != GraphRead::Read) {
    SayWhyNotRead(read, refusal);
    EndProgressBar();
    return false;
  }
  InstallImportedModel(&model, std::move(records), count);
  EndProgressBar();
  if (!leftOut.empty()) ShowMessageBox(leftOut, "Warning", MessageIcon::Warning);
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
  std::FILE* f = OpenForWriting(path, "w");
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
