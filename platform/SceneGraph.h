// A small VRML97 / X3D scene graph: a file in the VRML97 classic encoding (ISO/IEC
// 14772, also the X3D classic encoding) or the X3D XML encoding (ISO/IEC 19775, read
// with Xerces-C) becomes nodes with their numeric fields and their child nodes.
// Only what geometry needs is kept: string values are dropped; PROTO and EXTERNPROTO
// declarations, ROUTEs and Scripts are skipped (an instance of a prototype becomes a
// node of type Other, named as its prototype, and the graph lists the prototypes
// declared); USE names the DEF'd node itself, so a node used twice is one
// node reached from two parents; a USE of a name never defined is left out, as
// browsers do. Nesting deeper than kMaxSceneGraphDepth is refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Deeper than any real scene; the parsers stop there, before the stack or the XML
// parser's time runs out.
constexpr int kMaxSceneGraphDepth = 1000;

enum class SceneNodeType : std::uint8_t {
  Other,
  Shape,
  Appearance,
  Material,
  Coordinate,
  IndexedFaceSet,
  OtherGeometry,  // Box, Sphere, Cone, IndexedLineSet, ... (any other geometry node)
};

struct SceneNode;

// What the graph holds together, read in place while the graph is: a node's fields or children.
// The graph keeps them in blocks shared by many nodes, so that a scene of many small nodes costs
// in proportion to its text, not a few allocations a node.
template <class T>
class SceneRun {
 public:
  SceneRun() = default;
  SceneRun(const T* items, std::uint32_t count) : items_(items), count_(count) {}
  size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  const T* begin() const { return items_; }
  const T* end() const { return items_ + count_; }
  const T& operator[](size_t i) const { return items_[i]; }

 private:
  const T* items_ = nullptr;
  std::uint32_t count_ = 0;
};

// A field's numbers: held as floats when every one of them is one exactly (indices, most
// colours), else as doubles, so that the values read are the file's own.
class SceneNumbers {
 public:
  SceneNumbers() = default;
  SceneNumbers(const void* items, std::uint32_t count, bool floats) : items_(items), count_(count), floats_(floats) {}
  size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  // Copied out as bytes: floats are kept in the room of doubles.
  double operator[](size_t i) const {
    const char* bytes = static_cast<const char*>(items_);
    if (floats_) {
      float value;
      std::memcpy(&value, bytes + i * sizeof value, sizeof value);
      return value;
    }
    double value;
    std::memcpy(&value, bytes + i * sizeof value, sizeof value);
    return value;
  }

 private:
  const void* items_ = nullptr;
  std::uint32_t count_ = 0;
  bool floats_ = false;
};

// A field with the numbers of its value (TRUE/FALSE as 1/0); fields holding text have none.
struct SceneField {
  const std::string* name = nullptr;  // one string for every field of the name
  SceneNumbers numbers;
  bool malformed = false;  // a word that is no number among them (numbers then empty in X3D)
};

// A child, and the field of its parent it stands in ("" when not known).
struct SceneLink {
  SceneNode* node = nullptr;
  const std::string* field = nullptr;
};

class SceneChildren {
 public:
  SceneChildren() = default;
  explicit SceneChildren(SceneRun<SceneLink> links) : links_(links) {}
  size_t size() const { return links_.size(); }
  bool empty() const { return links_.empty(); }
  SceneNode* operator[](size_t i) const { return links_[i].node; }
  const std::string& field(size_t i) const { return *links_[i].field; }

 private:
  SceneRun<SceneLink> links_;
};

struct SceneNode {
  SceneNode(const std::string& name, SceneNodeType nodeType, size_t index)
      : typeName(name), walkIndex(static_cast<std::uint32_t>(index)), type(nodeType) {}
  const std::string& typeName;  // one string for every node of the type
  SceneRun<SceneField> fields;
  SceneChildren children;  // in document order, USEs included
  std::uint32_t walkIndex;  // position in the document-order walk
  SceneNodeType type;
  bool defined = false;  // named by a DEF: a USE may reach it again
};

// The nodes, in blocks of many: a node takes no allocation of its own, and stays where it is
// made (children and DEF names point to it) as more are made.
class SceneNodes {
 public:
  SceneNodes() = default;
  SceneNodes(const SceneNodes&) = delete;
  SceneNodes& operator=(const SceneNodes&) = delete;
  ~SceneNodes() { clear(); }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  SceneNode& operator[](size_t i) { return Block(i)[i % kBlockNodes]; }
  const SceneNode& operator[](size_t i) const { return Block(i)[i % kBlockNodes]; }
  SceneNode& front() { return (*this)[0]; }
  SceneNode& back() { return (*this)[size_ - 1]; }
  SceneNode& emplace_back(const std::string& name, SceneNodeType type, size_t index);
  void clear();
  long long Bytes() const { return static_cast<long long>(blocks_.size() * kBlockNodes * sizeof(SceneNode)); }

 private:
  static constexpr size_t kBlockNodes = 4096;
  SceneNode* Block(size_t i) const { return reinterpret_cast<SceneNode*>(blocks_[i / kBlockNodes].get()); }
  std::vector<std::unique_ptr<unsigned char[]>> blocks_;
  size_t size_ = 0;
};

// What the graph takes as it is read (bytes held, with what it holds of the scene so far): a
// loader that is given a fit test stops the read once the test fails.
struct SceneGraphCost {
  long long bytes = 0;         // nodes, fields, numbers, names
  long long shapes = 0;        // Shape nodes
  long long pointNumbers = 0;  // numbers of the fields named point
  long long indexNumbers = 0;  // numbers of the fields named coordIndex
};

struct SceneGraphStore;

struct SceneGraph {
  SceneGraph();
  ~SceneGraph();
  SceneNodes nodes;  // every node once, in document order
  std::vector<SceneNode*> roots;
  std::map<std::string, SceneNode*, std::less<>> defs;
  // The prototypes the file declares (PROTO, EXTERNPROTO and their X3D elements): true for
  // one whose body holds a Shape, or an instance of such a prototype (an external body is
  // not seen: false).
  std::map<std::string, bool, std::less<>> prototypes;
  std::unique_ptr<SceneGraphStore> store;  // what the runs and names are kept in
  std::string error;  // why the last load failed
  bool tooDeep = false;  // the last load stopped at kMaxSceneGraphDepth
  bool notAScene = false;  // the last load found no VRML97 or X3D text (or no file to read)
  // Given before a load: false stops it (tooLarge, and the error says why); checked as the
  // graph grows, every few megabytes.
  std::function<bool(const SceneGraphCost&)> fits;
  bool tooLarge = false;  // the last load stopped because fits said so
};

// The bytes the graph takes now, with what it holds of the scene.
SceneGraphCost SceneGraphCostOf(const SceneGraph* graph);

// True when text, after a UTF-8 byte-order mark and blanks, begins with the words first
// and second in any letter case with any blanks between ("#vrml  V1.0"): the header rule
// of every VRML and Inventor reader, and of Save, which proposes the row of the version.
bool StartsWithHeaderWords(std::string_view text, std::string_view first, std::string_view second);

SceneGraph* CreateSceneGraph();
// Clears the graph and reads the file: X3D XML when it begins with '<', the classic
// encoding when it begins with "#VRML V2.0" (in any letter case and blanks) or
// "#X3D V3"/"#X3D V4" (a UTF-8 byte-order mark and blanks before either are allowed).
// False, with the graph empty and the reason in graph->error, when the file cannot be
// read or parsed; a parse stopped in the classic encoding says on which line and what
// was expected there ("line 9: the file ends where '}' was expected, to close the
// Transform of line 2").
bool LoadSceneGraph(SceneGraph* graph, const char* path);
// xmlEncoding names the encoding of text of two- or four-byte units ("UTF-16LE", "UTF-16BE",
// "UCS-4LE", "UCS-4BE"), which only X3D's XML encoding may be: read as XML in it, a byte-order
// mark or none, whatever the document's declaration says.
bool LoadSceneGraphFromMemory(SceneGraph* graph, const char* data, size_t size, const char* xmlEncoding = nullptr);
void ClearSceneGraph(SceneGraph* graph);
void DestroySceneGraph(SceneGraph* graph);

// Depth-first walk in document order; every node is met once; null after the last.
SceneNode* FirstSceneNode(const SceneGraph* graph);
SceneNode* NextSceneNode(const SceneGraph* graph, const SceneNode* node);

SceneNodeType NodeType(const SceneNode* node);
// The first child of the type (USE resolved), or null.
SceneNode* FirstChildOfType(const SceneNode* node, SceneNodeType type);
// A Shape's first child that is a geometry node, or null.
SceneNode* ShapeGeometryNode(const SceneNode* shape);
const SceneField* FindSceneField(const SceneNode* node, const char* name);

// A Material's diffuse colour; the standard's default (0.8 0.8 0.8) when the field is absent.
void MaterialDiffuseColor(const SceneNode* material, float rgb[3]);
// An IndexedFaceSet's coordIndex field, or null when it has none.
const SceneField* CoordIndexField(const SceneNode* faceSet);
int FieldValueCount(const SceneField* field);
double FieldValueAt(const SceneField* field, int position);
// A whole word as a number: decimal (nan and infinities included; past double's range an
// infinity, or 0 below it), 0x hexadecimal, TRUE/FALSE as 1/0. False when it is none.
bool ParseSceneNumber(std::string_view word, double* value);

// A Coordinate's points (whole triples only).
int CoordinatePointCount(const SceneNode* coordinate);
void CoordinatePoint(const SceneNode* coordinate, int position, float xyz[3]);
