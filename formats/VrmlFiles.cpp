#include "formats/VrmlFiles.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <deque>
#include <map>

#include "app/seam/UserInterface.h"
#include "formats/CoordinateRounding.h"
#include "formats/FiniteValues.h"
#include "formats/LoadedModel.h"
#include "formats/ModelFiles.h"
#include "formats/ScenePlacement.h"
#include "formats/TextIo.h"
#include "formats/TextZeros.h"
#include "platform/SceneGraph.h"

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

// Past the rest of the line: to its LF or CR (old Mac text ends its lines with a CR alone).
void SkipToLineEnd(VrmlCursor* c) {
  while (!AtEnd(*c) && c->text[c->pos] != '\n' && c->text[c->pos] != '\r') ++c->pos;
}

// Blanks, commas and comments (a '#' outside a string runs to the end of its line).
void SkipSeparators(VrmlCursor* c) {
  while (!AtEnd(*c)) {
    const char ch = c->text[c->pos];
    if (ch == '#') {
      SkipToLineEnd(c);
    } else if (IsBlank(ch) || ch == ',') {
      ++c->pos;
    } else {
      break;
    }
  }
}

// A number within float's range after blanks and commas, as the file writes it; the cursor stays on
// what is no number.
bool ReadNumber(VrmlCursor* c, double* value) {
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
  *value = negative ? -number : number;
  c->pos += r.ptr - begin;
  return true;
}

bool ReadFloat(VrmlCursor* c, float* value) {
  double number = 0;
  if (!ReadNumber(c, &number)) return false;
  *value = static_cast<float>(number);
  return true;
}

// A point's coordinate: *moved grows to its change as a float.
bool ReadCoordinate(VrmlCursor* c, float* value, double* moved) {
  double number = 0;
  if (!ReadNumber(c, &number)) return false;
  *value = KeptCoordinate(number, moved);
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

// Points x y z up to the first thing that is no number; a point cut short is malformed. *moved grows
// to the change of a coordinate as a float.
int ReadPointList(VrmlCursor* c, std::vector<Float3>* points, double* moved) {
  double change = *moved;
  for (;;) {
    Float3 p{};
    if (!ReadCoordinate(c, &p.x, &change)) break;
    if (!ReadCoordinate(c, &p.y, &change) || !ReadCoordinate(c, &p.z, &change))
      return AtEnd(*c) ? kVrmlTruncated : kVrmlBadPoint;
    points->push_back(p);
  }
  *moved = change;
  return AtEnd(*c) ? kVrmlTruncated : kVrmlRead;
}

void AddPolygon(const std::vector<long long>& face, std::vector<Int3>* triangles, FannedFaces* fanned) {
  // Fewer than three indices make no face; more are fanned from the first, and cut once placed.
  fanned->Add(static_cast<long long>(triangles->size()), static_cast<long long>(face.size()));
  for (size_t i = 1; i + 1 < face.size(); ++i)
    triangles->push_back(Int3{static_cast<int>(face[0]), static_cast<int>(face[i]), static_cast<int>(face[i + 1])});
}

// A coordIndex list after its '[': faces end at -1 (the last one may end at ']').
// Indices are checked against the points later (the points may follow the list).
int ReadFaceList(VrmlCursor* c, std::vector<Int3>* triangles, FannedFaces* fanned) {
  std::vector<long long> face;
  for (;;) {
    long long index = 0;
    if (!ReadIndex(c, &index)) break;
    if (index == -1) {
      AddPolygon(face, triangles, fanned);
      face.clear();
      continue;
    }
    if (index < -1 || index > std::numeric_limits<int>::max()) return kVrmlIndexOutside;
    face.push_back(index);
  }
  if (AtEnd(*c)) return kVrmlTruncated;
  if (c->text[c->pos] != ']') return kVrmlBadTriangle;
  AddPolygon(face, triangles, fanned);
  return kVrmlRead;
}

// A list read up to what is no number must stand at its ']' (consumed): a list that
// stops early ("-nan" among the points) is malformed, never a shorter list.
int EndOfList(VrmlCursor* c, int malformed, std::string* detail) {
  SkipSeparators(c);
  if (AtEnd(*c)) return kVrmlTruncated;
  if (c->text[c->pos] != ']') {
    size_t end = c->pos;
    while (end < c->text.size() && end - c->pos < 40 && !IsBlank(c->text[end])) ++end;
    if (detail) *detail = " (the list stops at " + QuotedWord(c->text.substr(c->pos, end - c->pos)) + ")";
    return malformed;
  }
  ++c->pos;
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

// The header's words, the first two compared in any letter case. An Inventor file of
// another version, or in binary, is kVrmlOtherInventor with *detail saying what is read.
int CheckHeader(VrmlCursor* c, VrmlFormat format, std::string* detail) {
  const char* head = format == VrmlFormat::Inventor ? "#Inventor" : "#VRML";
  const char* version = format == VrmlFormat::VRML1 ? "V1.0" : format == VrmlFormat::Inventor ? "V2.1" : "V2.0";
  const bool matches = StartsWithHeaderWords(c->text, head, version);
  if (c->text.substr(0, 3) == "\xEF\xBB\xBF") c->pos = 3;
  std::string first, second;
  if (!ReadWord(c, &first) || !ReadWord(c, &second)) return kVrmlShortHeader;
  const size_t lineEnd = std::min(c->text.find_first_of("\r\n", c->pos), c->text.size());
  VrmlCursor rest{c->text.substr(0, lineEnd), c->pos};
  std::string third;
  const bool binary = ReadWord(&rest, &third) && SameWord(third, "binary");
  SkipToLineEnd(c);
  if (format == VrmlFormat::Inventor && SameWord(first, "#Inventor") && (!matches || binary)) {
    if (detail)
      *detail = "The file cannot be used: it is " + std::string(binary ? "binary " : "") + "Inventor " +
                second.substr(0, 40) + ", and the program reads Inventor V2.1 text files (\"#Inventor V2.1 ascii\").";
    return kVrmlOtherInventor;
  }
  return matches ? kVrmlRead : kVrmlHeaderMismatch;
}

// ---- VRML 1.0 and Inventor -------------------------------------------------------------
// The file becomes a tree of the nodes that matter (a USE is one more reference to its
// node, so nothing is copied while reading). The walk then keeps the traversal state:
// the transform (a ResetTransform puts the identity back) and the points in effect,
// both saved by a Separator. Every face set met with points is an object: those of its
// own vertexProperty (Inventor's VertexProperty node) when it gives some, else the points
// in effect. The other shape nodes are counted as left out. The copies are counted before
// any is made.

enum class V1Kind {
  Other, Separator, TransformSeparator, Coordinate3, VertexProperty, FaceSet, Transform, ResetTransform, UnreadShape
};

// A node's list among the tree's lists of its kind (a file of many small nodes costs no
// allocation a list).
struct V1Run {
  size_t at = 0;
  size_t count = 0;
};

struct V1Node {
  V1Kind kind = V1Kind::Other;
  bool resetsTransform = true;  // ResetTransform: its whatToReset holds TRANSFORM
  int matrix = -1;             // Transform kinds: their matrix among the tree's
  int typeName = -1;           // UnreadShape: the name the file writes, among the tree's
  int fanned = -1;             // IndexedFaceSet: its polygons among the tree's, when it has any
  int largestIndex = -1;
  int vertexProperty = -1;     // IndexedFaceSet: the node of its vertexProperty field
  double moved = 0.0;          // the largest change of a coordinate of points as a float
  V1Run points;                // Coordinate3's point, VertexProperty's vertex
  V1Run triangles;             // IndexedFaceSet, indices as read
  std::vector<int> children;   // node numbers, uses included
};

// In blocks: a tree of millions of nodes is never copied whole to grow.
using V1Nodes = std::deque<V1Node>;

// What the nodes' runs and indices name.
struct V1Lists {
  std::vector<Float3> points;
  std::vector<Int3> triangles;
  std::vector<FannedFaces> fanned;
  std::vector<SceneMatrix> matrices;
  std::vector<std::string> names;
  const Float3* Points(const V1Node& node) const { return points.data() + node.points.at; }
  const Int3* Triangles(const V1Node& node) const { return triangles.data() + node.triangles.at; }
};

V1Kind KindOf(const std::string& type) {
  static const char* const kSeparators[] = {"Separator", "WWWAnchor", "Annotation"};
  static const char* const kTransforms[] = {"Translation", "Rotation", "Scale", "MatrixTransform", "Transform",
                                            "RotationXYZ"};
  for (const char* name : kSeparators)
    if (SameWord(type, name)) return V1Kind::Separator;
  for (const char* name : kTransforms)
    if (SameWord(type, name)) return V1Kind::Transform;
  // The shape nodes of VRML 1.0, Inventor and Coin other than IndexedFaceSet: left out, and named.
  static const char* const kUnreadShapes[] = {
      "AsciiText", "Cone", "Cube", "Cylinder", "IndexedLineSet", "PointSet", "Sphere", "FaceSet",
      "IndexedTriangleStripSet", "TriangleStripSet", "QuadMesh", "LineSet", "NurbsCurve", "NurbsSurface",
      "IndexedNurbsCurve", "IndexedNurbsSurface", "Text2", "Text3", "MarkerSet", "IndexedMarkerSet",
      "IndexedPointSet", "Image"};
  for (const char* name : kUnreadShapes)
    if (SameWord(type, name)) return V1Kind::UnreadShape;
  if (SameWord(type, "ResetTransform")) return V1Kind::ResetTransform;
  if (SameWord(type, "TransformSeparator")) return V1Kind::TransformSeparator;
  if (SameWord(type, "Coordinate3")) return V1Kind::Coordinate3;
  if (SameWord(type, "VertexProperty")) return V1Kind::VertexProperty;
  if (SameWord(type, "IndexedFaceSet")) return V1Kind::FaceSet;
  return V1Kind::Other;
}

enum class V1Token { End, Open, Close, OpenList, CloseList, Text, Word };

bool IsV1Special(char ch) { return ch == '{' || ch == '}' || ch == '[' || ch == ']' || ch == '"' || ch == '#'; }

// The tree's cost is counted as it is read, beside the text and the model it makes: a scene that
// would not fit into budget bytes is stopped while it is read (kVrmlTooLarge, said in *detail).
class V1Parser {
 public:
  V1Parser(VrmlCursor* cursor, std::string* detail, long long budget)
      : c_(cursor), detail_(detail), budget_(budget), textBytes_(static_cast<long long>(cursor->text.size())) {}

  // The top level is a Separator of its own (a file may hold its nodes without one).
  int Parse(int* root) {
    *root = NewNode(V1Kind::Separator);
    return Body(*root, "Separator", 0, true);
  }

  V1Nodes& Nodes() { return nodes_; }
  const V1Lists& Lists() const { return lists_; }
  // The bytes the tree takes.
  long long Bytes() const {
    return static_cast<long long>(nodes_.size() * sizeof(V1Node) + lists_.points.capacity() * sizeof(Float3) +
                                  lists_.triangles.capacity() * sizeof(Int3) +
                                  lists_.matrices.capacity() * sizeof(SceneMatrix) +
                                  lists_.fanned.capacity() * sizeof(FannedFaces)) +
           listBytes_;
  }

 private:
  int NewNode(V1Kind kind) {
    nodes_.emplace_back();
    nodes_.back().kind = kind;
    return static_cast<int>(nodes_.size() - 1);
  }

  // What a node read holds beside itself, counted once its body is read; false (said) when the
  // tree, with the text or the model it makes, no longer fits. Tested every few thousand nodes
  // and after every long list.
  bool Counted(const V1Node& node) {
    long long lists = static_cast<long long>(node.children.capacity() * sizeof(int));
    if (node.fanned >= 0) {
      const FannedFaces& fanned = lists_.fanned[static_cast<size_t>(node.fanned)];
      lists += static_cast<long long>(fanned.faces.capacity() * sizeof(std::pair<int, int>) +
                                      fanned.quads.capacity() * sizeof(std::uint64_t));
    }
    if (node.typeName >= 0) lists += static_cast<long long>(lists_.names[static_cast<size_t>(node.typeName)].capacity());
    listBytes_ += lists;
    const long long read = static_cast<long long>(node.points.count + node.triangles.count);
    points_ += static_cast<long long>(node.points.count);
    triangles_ += static_cast<long long>(node.triangles.count);
    if (node.kind == V1Kind::FaceSet) ++faceSets_;
    if (lists + read < (1 << 16) && nodes_.size() < nodesAtLastTest_ + 4096) return true;
    nodesAtLastTest_ = nodes_.size();
    const long long model = SceneModelBytes(points_, triangles_, faceSets_);
    if (SaturatingAdd(Bytes(), std::max(textBytes_, model)) <= budget_) return true;
    if (detail_) *detail_ = SceneTooLargeToReadText(faceSets_, "face set", "face sets", budget_);
    return false;
  }

  V1Token Next(std::string* word) {
    for (;;) {
      while (!AtEnd(*c_) && (IsBlank(c_->text[c_->pos]) || c_->text[c_->pos] == ',')) ++c_->pos;
      if (AtEnd(*c_)) return V1Token::End;
      if (c_->text[c_->pos] != '#') break;
      SkipToLineEnd(c_);
    }
    const char ch = c_->text[c_->pos];
    switch (ch) {
      case '{': ++c_->pos; return V1Token::Open;
      case '}': ++c_->pos; return V1Token::Close;
      case '[': ++c_->pos; return V1Token::OpenList;
      case ']': ++c_->pos; return V1Token::CloseList;
      default: break;
    }
    if (ch == '"') {
      ++c_->pos;
      while (!AtEnd(*c_) && c_->text[c_->pos] != '"') c_->pos += c_->text[c_->pos] == '\\' ? 2 : 1;
      if (AtEnd(*c_)) {
        c_->pos = c_->text.size();
        return V1Token::End;
      }
      ++c_->pos;
      return V1Token::Text;
    }
    const size_t begin = c_->pos;
    while (!AtEnd(*c_) && !IsBlank(c_->text[c_->pos]) && c_->text[c_->pos] != ',' && !IsV1Special(c_->text[c_->pos]))
      ++c_->pos;
    word->assign(c_->text.substr(begin, c_->pos - begin));
    return V1Token::Word;
  }

  V1Token Peek() {
    const size_t at = c_->pos;
    std::string ignored;
    const V1Token t = Next(&ignored);
    c_->pos = at;
    return t;
  }

  // Past a list whose '[' was read; false at the end of the text.
  bool SkipList() {
    std::string word;
    for (int depth = 1; depth > 0;) {
      const V1Token t = Next(&word);
      if (t == V1Token::End) return false;
      if (t == V1Token::OpenList) ++depth;
      if (t == V1Token::CloseList) --depth;
    }
    return true;
  }

  int CloseList(int malformed) { return EndOfList(c_, malformed, detail_); }

  // The node's points (a field given again replaces them: its list follows the others).
  int Points(V1Node* node) {
    std::vector<Float3>& points = lists_.points;
    node->moved = 0.0;
    node->points = V1Run{points.size(), 0};
    if (Peek() != V1Token::OpenList) {
      // A single point may stand without brackets.
      Float3 p{};
      if (!ReadCoordinate(c_, &p.x, &node->moved)) return kVrmlRead;
      if (!ReadCoordinate(c_, &p.y, &node->moved) || !ReadCoordinate(c_, &p.z, &node->moved))
        return AtEnd(*c_) ? kVrmlTruncated : kVrmlBadPoint;
      points.push_back(p);
      node->points.count = 1;
      return kVrmlRead;
    }
    SkipPast(c_, '[');
    const int read = ReadPointList(c_, &points, &node->moved);
    node->points.count = points.size() - node->points.at;
    return read != kVrmlRead ? read : CloseList(kVrmlBadPoint);
  }

  // The node's triangles, read into a list of their own (their polygons are counted from its
  // start), then put after the others.
  int Faces(V1Node* node) {
    if (Peek() != V1Token::OpenList) return kVrmlRead;
    SkipPast(c_, '[');
    faces_.clear();
    FannedFaces fanned;
    const int read = ReadFaceList(c_, &faces_, &fanned);
    if (read == kVrmlBadTriangle) return CloseList(kVrmlBadTriangle);
    if (read != kVrmlRead) return read;
    for (const Int3& t : faces_) node->largestIndex = std::max({node->largestIndex, t.v0, t.v1, t.v2});
    node->triangles = V1Run{lists_.triangles.size(), faces_.size()};
    lists_.triangles.insert(lists_.triangles.end(), faces_.begin(), faces_.end());
    node->fanned = -1;
    if (!fanned.faces.empty() || !fanned.quads.empty()) {
      node->fanned = static_cast<int>(lists_.fanned.size());
      lists_.fanned.push_back(std::move(fanned));
    }
    if (faces_.capacity() > (1u << 16)) std::vector<Int3>().swap(faces_);
    return CloseList(kVrmlBadTriangle);
  }

  // A transform field's numbers up to the first word that is none. Another count than the
  // field takes (a word among them, one too few or too many), or a number that no float of
  // the model holds (NaN, an infinity, beyond float's range), refuses the scene: passed
  // over, it would leave a default in its place.
  int Numbers(const std::string& type, const std::string& field, double* values, int count) {
    long long read = 0;
    for (;;) {
      // As the file writes it: the transform is worked out in double.
      double value = 0;
      if (ReadNumber(c_, &value)) {
        if (read < count) values[read] = value;
        ++read;
        continue;
      }
      const size_t at = c_->pos;
      std::string word;
      double number = 0;
      if (Next(&word) == V1Token::Word && ParseSceneNumber(word, &number) && !FitsSceneFloat(number)) {
        if (detail_) *detail_ = SceneTransformValueText(type, field, number);
        return kVrmlBadTransform;
      }
      c_->pos = at;
      break;
    }
    if (read != count) {
      if (detail_) *detail_ = SceneTransformCountText(type, field, read, count);
      return kVrmlBadTransform;
    }
    return kVrmlRead;
  }

  // A ResetTransform's whatToReset, an Inventor bit mask: one name, or names joined by '|'
  // in parentheses. TRANSFORM puts the identity back; BBOX alone touches no placement; any
  // other name, as in Inventor, refuses the scene.
  int WhatToReset(V1Node* node) {
    auto refuse = [&](const std::string& held) {
      if (detail_)
        *detail_ = "This scene cannot be opened: the whatToReset of a ResetTransform holds " + held +
                   ", not TRANSFORM or BBOX.";
      return kVrmlBadTransform;
    };
    SkipSeparators(c_);
    std::string mask;
    if (!AtEnd(*c_) && c_->text[c_->pos] == '(') {
      const size_t close = c_->text.find_first_of(")}", c_->pos);
      if (close == std::string_view::npos || c_->text[close] != ')') return refuse("a '(' that is not closed");
      mask = std::string(c_->text.substr(c_->pos + 1, close - c_->pos - 1));
      c_->pos = close + 1;
    } else if (Next(&mask) != V1Token::Word) {
      return refuse("no name");
    }
    node->resetsTransform = false;
    bool named = false;
    for (size_t at = 0; at < mask.size();) {
      const size_t end = std::min(mask.find_first_of(" \t\r\n|", at), mask.size());
      const std::string name = mask.substr(at, end - at);
      at = end + 1;
      if (name.empty()) continue;
      named = true;
      if (name == "TRANSFORM") node->resetsTransform = true;
      else if (name != "BBOX") return refuse(QuotedWord(name));
    }
    return named ? kVrmlRead : refuse("no name");
  }

  // The node's body up to its '}' (the top level up to the end of the text).
  int Body(int self, const std::string& type, int depth, bool topLevel) {
    double translation[3] = {0, 0, 0}, rotation[4] = {0, 0, 1, 0}, scale[3] = {1, 1, 1},
           scaleOrientation[4] = {0, 0, 1, 0}, center[3] = {0, 0, 0}, matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0,
                                                                                   0, 0, 1, 0, 0, 0, 0, 1};
    double angle = 0;
    char axis = 'X';
    bool isMatrix = false, isAxisTurn = false;
    const V1Kind kind = nodes_[self].kind;
    std::string word;
    for (;;) {
      const V1Token t = Next(&word);
      if (t == V1Token::End) break;  // a file may end before its last braces
      if (t == V1Token::Close) {
        if (topLevel) continue;
        break;
      }
      if (t == V1Token::OpenList) {
        if (!SkipList()) return kVrmlTruncated;
        continue;
      }
      if (t == V1Token::Open) {
        const int code = Child(self, std::string(), std::string(), depth);
        if (code != kVrmlRead) return code;
        continue;
      }
      if (t != V1Token::Word) continue;
      if (word == "DEF") {
        std::string name, childType;
        if (Next(&name) != V1Token::Word || Next(&childType) != V1Token::Word) continue;
        if (Peek() != V1Token::Open) continue;
        Next(&word);
        const int code = Child(self, childType, name, depth);
        if (code != kVrmlRead) return code;
        continue;
      }
      if (word == "USE") {
        std::string name;
        if (Next(&name) != V1Token::Word) continue;
        const auto found = defs_.find(name);
        if (found != defs_.end()) nodes_[self].children.push_back(found->second);
        continue;
      }
      if (Peek() == V1Token::Open) {
        const std::string childType = word;
        Next(&word);
        const int code = Child(self, childType, std::string(), depth);
        if (code != kVrmlRead) return code;
        continue;
      }
      int code = kVrmlRead;
      if (kind == V1Kind::Coordinate3 && SameWord(word, "point")) {
        code = Points(&nodes_[self]);
      } else if (kind == V1Kind::VertexProperty && SameWord(word, "vertex")) {
        code = Points(&nodes_[self]);
      } else if (kind == V1Kind::FaceSet && SameWord(word, "coordIndex")) {
        code = Faces(&nodes_[self]);
      } else if (kind == V1Kind::FaceSet && SameWord(word, "vertexProperty")) {
        code = VertexPropertyField(self, depth);
      } else if (kind == V1Kind::ResetTransform && SameWord(word, "whatToReset")) {
        code = WhatToReset(&nodes_[self]);
      } else if (kind == V1Kind::Transform) {
        if (SameWord(word, "translation")) code = Numbers(type, word, translation, 3);
        else if (SameWord(word, "rotation")) code = Numbers(type, word, rotation, 4);
        else if (SameWord(word, "scaleFactor")) code = Numbers(type, word, scale, 3);
        else if (SameWord(word, "scaleOrientation")) code = Numbers(type, word, scaleOrientation, 4);
        else if (SameWord(word, "center")) code = Numbers(type, word, center, 3);
        else if (SameWord(word, "matrix")) isMatrix = true, code = Numbers(type, word, matrix, 16);
        else if (SameWord(word, "angle")) isAxisTurn = true, code = Numbers(type, word, &angle, 1);
        else if (SameWord(word, "axis") && Next(&word) == V1Token::Word && word.size() == 1) axis = word[0];
      }
      if (code != kVrmlRead) return code;
    }
    if (kind == V1Kind::Transform) {
      nodes_[self].matrix = static_cast<int>(lists_.matrices.size());
      lists_.matrices.emplace_back();
      SceneMatrix& m = lists_.matrices.back();
      if (isMatrix) {
        // Stored for row vectors (the translation in the last row).
        for (int r = 0; r < 4; ++r)
          for (int col = 0; col < 4; ++col) m.m[r * 4 + col] = matrix[col * 4 + r];
      } else if (isAxisTurn) {
        m = RotationMatrix(axis == 'X' || axis == 'x', axis == 'Y' || axis == 'y', axis == 'Z' || axis == 'z', angle);
      } else {
        m = TransformNodeMatrix(translation, rotation, scale, scaleOrientation, center);
      }
    }
    return kVrmlRead;
  }

  // A face set's vertexProperty: a node (DEF'd or not), a USE of one, or NULL. The node is
  // no child of the face set (it places nothing): the face set takes its points from it.
  int VertexPropertyField(int self, int depth) {
    const size_t at = c_->pos;
    std::string word, name, type;
    if (Next(&word) != V1Token::Word || word == "NULL") {
      if (word != "NULL") c_->pos = at;
      return kVrmlRead;
    }
    if (word == "USE") {
      if (Next(&name) != V1Token::Word) return kVrmlRead;
      const auto found = defs_.find(name);
      if (found != defs_.end()) nodes_[self].vertexProperty = found->second;
      return kVrmlRead;
    }
    type = word;
    if (word == "DEF" && (Next(&name) != V1Token::Word || Next(&type) != V1Token::Word)) return kVrmlRead;
    if (Peek() != V1Token::Open) return kVrmlRead;
    Next(&word);
    int node = -1;
    const int code = Child(self, type, name, depth, &node);
    if (node >= 0) {
      nodes_[self].children.pop_back();
      nodes_[self].vertexProperty = node;
    }
    return code;
  }

  // A child node of the type (empty for a bare '{') whose '{' was read; a DEF name names
  // it once its body is read. *made, when given, is the child's node number.
  int Child(int parent, const std::string& type, const std::string& defName, int depth, int* made = nullptr) {
    if (depth + 1 > kMaxSceneDepth) {
      if (detail_) *detail_ = SceneTooDeepText();
      return kVrmlTooDeep;
    }
    const int child = NewNode(KindOf(type));
    if (made) *made = child;
    if (nodes_[child].kind == V1Kind::UnreadShape) {
      nodes_[child].typeName = static_cast<int>(lists_.names.size());
      lists_.names.push_back(type);
    }
    nodes_[parent].children.push_back(child);
    const int code = Body(child, type, depth + 1, false);
    if (code != kVrmlRead) return code;
    if (!Counted(nodes_[child])) return kVrmlTooLarge;
    if (!defName.empty()) defs_[defName] = child;
    return code;
  }

  VrmlCursor* c_;
  std::string* detail_;
  V1Nodes nodes_;
  V1Lists lists_;
  std::vector<Int3> faces_;  // a face list as it is read
  std::map<std::string, int> defs_;
  long long budget_, textBytes_;
  long long listBytes_ = 0, points_ = 0, triangles_ = 0, faceSets_ = 0;
  size_t nodesAtLastTest_ = 0;
};

struct V1Tally {
  long long copies = 0, triangles = 0;
  int height = 0;
};

// Copies and triangles below each node, every use counted, each node once; false when
// the uses nest too deeply.
bool TallyV1(const V1Nodes& nodes, int node, int depth, std::vector<V1Tally>* tallies,
             std::vector<char>* counted) {
  if ((*counted)[node]) return true;
  if (depth > kMaxSceneDepth) return false;
  V1Tally t;
  t.copies = 1;
  t.triangles = static_cast<long long>(nodes[node].triangles.count);
  for (int child : nodes[node].children) {
    if (!TallyV1(nodes, child, depth + 1, tallies, counted)) return false;
    const V1Tally& c = (*tallies)[child];
    t.copies = SaturatingAdd(t.copies, c.copies);
    t.triangles = SaturatingAdd(t.triangles, c.triangles);
    t.height = std::max(t.height, c.height);
  }
  t.height += 1;
  (*tallies)[node] = t;
  (*counted)[node] = 1;
  return t.height <= kMaxSceneDepth;
}

// The traversal: counts the objects and their vertices, and notes the shapes it does not
// read when leftOut is given; or (build) makes the objects.
class V1Walk {
 public:
  V1Walk(const V1Nodes& nodes, const V1Lists& lists, bool build, std::vector<VrmlObject>* objects,
         LeftOutShapes* leftOut = nullptr)
      : nodes_(nodes), lists_(lists), build_(build), objects_(objects), leftOut_(leftOut), used_(nodes.size(), 0) {}

  struct State {
    SceneMatrix matrix;
    int points = -1;  // the Coordinate3 in effect
  };

  int Walk(int node, State* state) {
    const V1Node& n = nodes_[node];
    switch (n.kind) {
      case V1Kind::Coordinate3:
        // Points not yet used by a face set stay in effect: a second Coordinate3 right
        // after them is passed over.
        if (state->points < 0 || used_[state->points]) state->points = node;
        break;
      case V1Kind::Transform:
        if (n.matrix >= 0) state->matrix = state->matrix * lists_.matrices[static_cast<size_t>(n.matrix)];
        break;
      case V1Kind::ResetTransform:
        if (n.resetsTransform) state->matrix = SceneMatrix();
        break;
      case V1Kind::UnreadShape:
        if (leftOut_ && n.typeName >= 0) leftOut_->AddGeometry(lists_.names[static_cast<size_t>(n.typeName)]);
        break;
      case V1Kind::FaceSet:
        if (state->points >= 0 || OwnPoints(n)) {
          const int code = FaceSet(n, *state);
          if (code != kVrmlRead) return code;
        }
        break;
      default:
        break;
    }
    if (n.children.empty()) return kVrmlRead;
    State inner = *state;
    for (int child : n.children) {
      const int code = Walk(child, &inner);
      if (code != kVrmlRead) return code;
    }
    if (n.kind == V1Kind::Other) *state = inner;
    else if (n.kind == V1Kind::TransformSeparator) state->points = inner.points;
    return kVrmlRead;
  }

  long long vertices = 0, objects = 0;

 private:
  // The node of a face set's vertexProperty, null when it gives no points.
  const V1Node* OwnPoints(const V1Node& faceSet) const {
    if (faceSet.vertexProperty < 0 || nodes_[faceSet.vertexProperty].points.count == 0) return nullptr;
    return &nodes_[faceSet.vertexProperty];
  }

  int FaceSet(const V1Node& faceSet, const State& state) {
    const V1Node* own = OwnPoints(faceSet);
    if (!own) used_[state.points] = 1;
    const V1Node& source = own ? *own : nodes_[state.points];
    const size_t count = source.points.count;
    if (count == 0) return kVrmlRead;
    if (faceSet.largestIndex >= static_cast<long long>(count)) return kVrmlIndexOutside;
    vertices = SaturatingAdd(vertices, static_cast<long long>(count));
    ++objects;
    if (!build_) return kVrmlRead;
    VrmlObject object;
    object.points.reserve(count);
    double placed = 0.0;
    const Float3* points = lists_.Points(source);
    for (size_t i = 0; i < count; ++i) {
      const Float3& p = points[i];
      // The points are finite: one that is no longer was carried off by the transforms' product.
      const Float3 q = TransformScenePoint(state.matrix, p, &placed);
      if (!std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.z)) return kVrmlBadTransform;
      object.points.push_back(q);
    }
    object.moved = source.moved * SceneStretch(state.matrix) + placed;
    // A mirroring transform turns the faces over (once they are cut), so that they keep facing out.
    const Int3* triangles = lists_.Triangles(faceSet);
    object.triangles.assign(triangles, triangles + faceSet.triangles.count);
    if (faceSet.fanned >= 0)
      object.fanned = std::make_unique<FannedFaces>(lists_.fanned[static_cast<size_t>(faceSet.fanned)]);
    object.mirrored = MirrorsScene(state.matrix);
    objects_->push_back(std::move(object));
    return kVrmlRead;
  }

  const V1Nodes& nodes_;
  const V1Lists& lists_;
  bool build_;
  std::vector<VrmlObject>* objects_;
  LeftOutShapes* leftOut_;
  std::vector<char> used_;
};

// text, when given, is the text the cursor reads, let go of once it is parsed.
int ScanVRML1(VrmlCursor* c, std::vector<VrmlObject>* objects, std::string* detail, LeftOutShapes* leftOut,
              long long budget, std::string* text) {
  V1Parser parser(c, detail, budget);
  int root = 0;
  int code = parser.Parse(&root);
  if (code != kVrmlRead) return code;
  if (text) {
    c->text = std::string_view();
    std::string().swap(*text);
  }
  const V1Nodes& nodes = parser.Nodes();
  std::vector<V1Tally> tallies(nodes.size());
  std::vector<char> counted(nodes.size(), 0);
  if (!TallyV1(nodes, root, 0, &tallies, &counted)) {
    if (detail) *detail = SceneTooDeepText();
    return kVrmlTooDeep;
  }
  if (tallies[root].copies > kMaxSceneNodeCopies) {
    if (detail) *detail = SceneTooManyNodesText(tallies[root].copies);
    return kVrmlTooLarge;
  }
  // The copies' vertices depend on the points in effect at each: a walk that only counts.
  V1Walk count(nodes, parser.Lists(), false, objects, leftOut);
  V1Walk::State state;
  code = count.Walk(root, &state);
  if (code != kVrmlRead) return code;
  const long long held = parser.Bytes() + static_cast<long long>(nodes.size() * (sizeof(V1Tally) + 1));
  if (!SceneFitsInMemory(count.vertices, tallies[root].triangles, count.objects, held, budget)) {
    if (detail) *detail = SceneTooLargeText(count.vertices, tallies[root].triangles);
    return kVrmlTooLarge;
  }
  V1Walk build(nodes, parser.Lists(), true, objects);
  V1Walk::State start;
  code = build.Walk(root, &start);
  if (code == kVrmlBadTransform && detail) *detail = SceneTransformOverflowText();
  return code;
}

// ---- VRML 2.0 ------------------------------------------------------------------------------

int ScanShape(VrmlCursor* c, std::vector<VrmlObject>* objects, std::string* detail) {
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
        int read = ReadPointList(c, &object.points, &object.moved);
        if (read == kVrmlRead) read = EndOfList(c, kVrmlBadPoint, detail);
        if (read != kVrmlRead) return read;
        if (!SkipPast(c, '}')) return kVrmlTruncated;
      }
    } else if (SameWord(word, "coordIndex")) {
      if (!SkipPast(c, '[')) return kVrmlTruncated;
      if (!object.fanned) object.fanned = std::make_unique<FannedFaces>();
      int read = ReadFaceList(c, &object.triangles, object.fanned.get());
      if (read == kVrmlRead || read == kVrmlBadTriangle) read = EndOfList(c, kVrmlBadTriangle, detail);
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

int ScanVRML2(VrmlCursor* c, std::vector<VrmlObject>* objects, std::string* detail) {
  std::string word;
  while (ReadVRMLToken(c, &word)) {
    if (!SameWord(word, "Shape")) continue;
    const int read = ScanShape(c, objects, detail);
    if (read != kVrmlRead) return read;
  }
  return kVrmlRead;
}

}  // namespace

bool ReadVRMLToken(VrmlCursor* c, std::string* word) {
  for (;;) {
    if (!ReadWord(c, word)) return false;
    if ((*word)[0] != '#') break;
    SkipToLineEnd(c);
  }
  const char last = word->back();
  if (word->size() >= 2 && (last == '{' || last == '}' || last == '[' || last == ']')) {
    word->pop_back();
    --c->pos;
  }
  return true;
}

int ScanVRMLText(std::string_view text, VrmlFormat format, std::vector<VrmlObject>* objects, std::string* detail,
                 LeftOutShapes* leftOut, long long memoryBudget, std::string* releasedText) {
  objects->clear();
  if (detail) detail->clear();
  if (leftOut) *leftOut = LeftOutShapes();
  VrmlCursor c{text, 0};
  int code = CheckHeader(&c, format, detail);
  if (code == kVrmlRead)
    code = format == VrmlFormat::VRML2
               ? ScanVRML2(&c, objects, detail)
               : ScanVRML1(&c, objects, detail, leftOut, memoryBudget >= 0 ? memoryBudget : SceneMemoryBudget(),
                           releasedText);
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
    case kVrmlTooLarge: return "VRML file refused: too large once its shared parts are copied";
    case kVrmlTooDeep: return "VRML file refused: nested too deeply";
    case kVrmlBadTransform: return "VRML file refused: a transform that is not the finite numbers it takes";
    case kVrmlOnlyUnreadShapes: return "VRML file refused: it holds only shapes that are not read";
    case kVrmlOtherInventor: return "Inventor file refused: not of version 2.1 in text";
    case kVrmlTextRefused: return "VRML file refused: its text cannot be read whole";
    default: return "";
  }
}

bool IsVrmlRefusal(int code) {
  return code == kVrmlTooLarge || code == kVrmlTooDeep || code == kVrmlBadTransform || code == kVrmlOnlyUnreadShapes ||
         code == kVrmlOtherInventor || code == kVrmlTextRefused;
}

int ReadVRMLObjects(const char* path, bool isInventor, bool isVRML1, bool isVRML2,
                    std::unique_ptr<ImportedObject[]>* records, int* recordCount, long long* vertexTotal,
                    long long* faceTotal, VrmlFormat* formatRead, std::string* detail, std::string* leftOutText) {
  records->reset();
  *recordCount = 0;
  *vertexTotal = *faceTotal = 0;
  if (leftOutText) leftOutText->clear();
  // A file that begins as VRML97 or X3D is left to the scene graph's reader, which tells what its
  // text holds as this one would: unpacked here first, a large compressed one would be unpacked twice.
  if (isVRML1 && !isInventor && !isVRML2) {
    const std::string beginning = TextBeginning(path, 64);
    const size_t first = beginning.find_first_not_of(" \t\r\n");
    if (StartsWithHeaderWords(beginning, "#VRML", "V2.0") || beginning.compare(0, 4, "#X3D") == 0 ||
        (first != std::string::npos && beginning[first] == '<'))
      return kVrmlHeaderMismatch;
  }
  // Measured before the text is read: what the program holds then is not the scene's.
  const long long budget = SceneMemoryBudget();
  std::string text, why, zerosNote;
  if (!ReadWholeText(path, &text, &why)) {
    if (why.empty()) return kVrmlCannotOpen;
    if (detail) *detail = RefusalText(why);
    return kVrmlTextRefused;
  }
  // UTF-16 or UTF-32 text is none of ours (the open lets only XML of it through, to the scene reader).
  if (TextUnitsOfBeginning(reinterpret_cast<const unsigned char*>(text.data()), text.size()) != TextUnits::Bytes)
    return kVrmlHeaderMismatch;
  // Zeros stop the text where they stand: that much is read, where they lose nothing. A binary
  // Inventor file, told by its first line, is refused by its header.
  const bool binary = text.substr(0, text.find_first_of("\r\n")).find("binary") != std::string::npos;
  if (!binary && !CutTextAtZeros(&text, TextUnits::Bytes, &why, &zerosNote)) {
    if (detail) *detail = RefusalText(why);
    return kVrmlTextRefused;
  }
  WarnOnceOpened(zerosNote);
  std::vector<VrmlObject> objects;
  LeftOutShapes leftOut;
  int code = kVrmlHeaderMismatch;
  const struct {
    bool wanted;
    VrmlFormat format;
  } order[] = {{isVRML1, VrmlFormat::VRML1}, {isInventor, VrmlFormat::Inventor}, {isVRML2, VrmlFormat::VRML2}};
  for (const auto& attempt : order) {
    if (!attempt.wanted) continue;
    code = ScanVRMLText(text, attempt.format, &objects, detail, &leftOut, budget, &text);
    if (formatRead) *formatRead = attempt.format;
    if (code != kVrmlRead) std::fprintf(stderr, "\n\nFile: %s: %s\n\n", path, VrmlResultText(code, attempt.format));
    if (code != kVrmlShortHeader && code != kVrmlHeaderMismatch) break;
  }
  // The objects hold what is left to do of the text.
  std::string().swap(text);
  if (code != kVrmlRead) return code;
  // Nothing that is read, beside shapes that are not: refused naming them.
  size_t triangles = 0;
  for (const VrmlObject& o : objects) triangles += o.triangles.size();
  if (triangles == 0 && !leftOut.Empty()) {
    if (detail) *detail = leftOut.RefusalText();
    return kVrmlOnlyUnreadShapes;
  }
  if (objects.empty()) return code;
  if (leftOutText) *leftOutText = leftOut.Sentence();
  double moved = 0.0;
  for (const VrmlObject& o : objects) moved = std::max(moved, o.moved);
  const int count = static_cast<int>(std::min<size_t>(objects.size(), std::numeric_limits<int>::max()));
  // Polygons that are not convex are cut inside themselves where they are placed.
  long long crossing = 0;
  for (VrmlObject& o : objects) {
    if (o.triangles.size() <= static_cast<size_t>(std::numeric_limits<int>::max()))
      o.triangles.resize(static_cast<size_t>(CutFannedFaces(o.points.data(), o.triangles.data(),
                                                            static_cast<int>(o.triangles.size()),
                                                            o.fanned ? *o.fanned : FannedFaces(), &crossing)));
    if (o.mirrored)
      for (Int3& t : o.triangles) std::swap(t.v1, t.v2);
  }
  WarnOfCrossingFaces(crossing);
  // Short of memory, the file is refused in the out-of-memory family's words (the open tells it).
  records->reset(NewModelArray<ImportedObject>(count));
  if (!*records) ThrowAllocationFailure(0);
  for (int i = 0; i < count; ++i) {
    VrmlObject& o = objects[i];
    ImportedObject& r = (*records)[i];
    if (o.points.size() > static_cast<size_t>(std::numeric_limits<int>::max()) ||
        o.triangles.size() > static_cast<size_t>(std::numeric_limits<int>::max()))
      return kVrmlIndexOutside;
    r.vertexCount = static_cast<int>(o.points.size());
    r.faceCount = static_cast<int>(o.triangles.size());
    r.vertices = NewModelArray<Float3>(r.vertexCount);
    if (!r.vertices) ThrowAllocationFailure(0);
    r.faces = NewModelArray<Int3>(r.faceCount);
    if (!r.faces) ThrowAllocationFailure(1);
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
  NoteRoundedCoordinates(moved);
  return kVrmlRead;
}

void InstallImportedObjects(std::unique_ptr<ImportedObject[]> records, int count, long long vertexTotal,
                            long long faceTotal) {
  LoadedModel model;
  AllocateLoadedModel(&model, vertexTotal, faceTotal, false);
  int at = 0, t = 0;
  for (int i = 0; i < count; ++i) {
    ImportedObject& o = records[i];
    t = AppendOffsetTriangles(model.triangles.get(), t, o.faces, o.faceCount, at);
    at = AppendFloat3Array(model.vertices.get(), at, o.vertices, o.vertexCount);
    o.ReleaseArrays();
  }
  model.vertexCount = static_cast<int>(vertexTotal);
  model.triangleCount = static_cast<int>(faceTotal);
  InstallImportedModel(&model, std::move(records), count);
}

void InstallImportedModel(LoadedModel* model, std::unique_ptr<ImportedObject[]> records, int count) {
  InstallLoadedModel(model);
  FreeImportedObjects();
  gImportedObjects = records.release();
  gImportedObjectRecordCount = count;
  gImportedObjectCount = count;
  ApplyObjectColors(true, count);
}

bool ImportVRMLFile(const char* path, bool isInventor, bool isVRML1, bool isVRML2) {
  BeginProgressBar();
  std::unique_ptr<ImportedObject[]> records;
  int count = 0;
  long long vertices = 0, faces = 0;
  std::string detail, leftOut;
  VrmlFormat format = VrmlFormat::VRML1;
  const int code = ReadVRMLObjects(path, isInventor, isVRML1, isVRML2, &records, &count, &vertices, &faces, &format,
                                   &detail, &leftOut);
  // A scene past the limits or with a bad transform is refused here, for good; unreadable,
  // another format or malformed: the caller tries its next reader or says so (with the fault as reason).
  if (IsVrmlRefusal(code)) {
    ShowMessageBox(detail, "Error", MessageIcon::Error);
    EndProgressBar();
    return false;
  }
  if (code != kVrmlRead) {
    if (code != kVrmlCannotOpen && code != kVrmlShortHeader && code != kVrmlHeaderMismatch)
      gReaderFailureReason = VrmlResultText(code, format) + detail;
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
  if (!leftOut.empty()) ShowMessageBox(leftOut, "Warning", MessageIcon::Warning);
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
  std::FILE* f = OpenForWriting(path, "w");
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
  std::FILE* f = OpenForWriting(path, "w");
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
  std::FILE* f = OpenForWriting(path, "w");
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
