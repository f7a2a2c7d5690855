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
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Deeper than any real scene; the parsers stop there, before the stack or the XML
// parser's time runs out.
constexpr int kMaxSceneGraphDepth = 1000;

enum class SceneNodeType {
  Other,
  Shape,
  Appearance,
  Material,
  Coordinate,
  IndexedFaceSet,
  OtherGeometry,  // Box, Sphere, Cone, IndexedLineSet, ... (any other geometry node)
};

// A field with the numbers of its value (TRUE/FALSE as 1/0); fields holding text have none.
struct SceneField {
  std::string name;
  std::vector<double> numbers;
  bool malformed = false;  // a word that is no number among them (numbers then empty in X3D)
};

struct SceneNode {
  SceneNodeType type = SceneNodeType::Other;
  std::string typeName;
  std::string defName;
  std::vector<SceneField> fields;
  std::vector<SceneNode*> children;  // in document order, USEs included
  std::vector<std::string> childFields;  // the field each child stands in ("" when not known)
  size_t walkIndex = 0;              // position in the document-order walk
};

struct SceneGraph {
  std::vector<std::unique_ptr<SceneNode>> nodes;  // every node once, in document order
  std::vector<SceneNode*> roots;
  std::map<std::string, SceneNode*> defs;
  // The prototypes the file declares (PROTO, EXTERNPROTO and their X3D elements): true for
  // one whose body holds a Shape, or an instance of such a prototype (an external body is
  // not seen: false).
  std::map<std::string, bool> prototypes;
  std::string error;  // why the last load failed
  bool tooDeep = false;  // the last load stopped at kMaxSceneGraphDepth
  bool notAScene = false;  // the last load found no VRML97 or X3D text (or no file to read)
};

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
