// The scene graph, its queries and the classic-encoding parser. The parser needs no
// table of node interfaces: a field's value is a node, a bracketed list, a string or
// the run of numbers that follows the field's name (the next word that is not a
// number is the next field's name).
#include "platform/SceneGraph.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <sys/stat.h>
#include <limits>
#include <string_view>

#include "platform/SceneGraphX3d.h"

namespace {

const char* const kGeometryTypes[] = {
    "Box", "Cone", "Cylinder", "ElevationGrid", "Extrusion", "IndexedLineSet", "PointSet", "Sphere", "Text",
    // X3D's geometry nodes beyond VRML97's.
    "Arc2D", "ArcClose2D", "Circle2D", "Disk2D", "Polyline2D", "Polypoint2D", "Rectangle2D", "TriangleSet2D",
    "IndexedTriangleFanSet", "IndexedTriangleSet", "IndexedTriangleStripSet", "IndexedQuadSet", "QuadSet",
    "LineSet", "TriangleFanSet", "TriangleSet", "TriangleStripSet", "NurbsCurve", "NurbsPatchSurface",
    "NurbsTrimmedSurface", "NurbsSweptSurface", "NurbsSwungSurface", "GeoElevationGrid"};

// A double as float; beyond float's range it becomes an infinity (NaN stays NaN).
float ToFloat(double value) {
  if (std::isnan(value) || std::fabs(value) <= std::numeric_limits<float>::max()) return static_cast<float>(value);
  return value > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
}

}  // namespace

SceneNodeType SceneNodeTypeForName(const std::string& name) {
  if (name == "Shape") return SceneNodeType::Shape;
  if (name == "Appearance") return SceneNodeType::Appearance;
  if (name == "Material") return SceneNodeType::Material;
  if (name == "Coordinate") return SceneNodeType::Coordinate;
  if (name == "IndexedFaceSet") return SceneNodeType::IndexedFaceSet;
  for (const char* geometry : kGeometryTypes)
    if (name == geometry) return SceneNodeType::OtherGeometry;
  return SceneNodeType::Other;
}

SceneNode* AddSceneNode(SceneGraph* graph, const std::string& typeName) {
  graph->nodes.push_back(std::make_unique<SceneNode>());
  SceneNode* node = graph->nodes.back().get();
  node->typeName = typeName;
  node->type = SceneNodeTypeForName(typeName);
  node->walkIndex = graph->nodes.size() - 1;
  return node;
}

void SetSceneField(SceneNode* node, const std::string& name, std::vector<double>&& numbers, bool malformed) {
  for (SceneField& field : node->fields)
    if (field.name == name) {
      field.numbers = std::move(numbers);
      field.malformed = malformed;
      return;
    }
  node->fields.push_back(SceneField{name, std::move(numbers), malformed});
}

bool ParseSceneNumber(std::string_view word, double* value) {
  if (word == "TRUE" || word == "true") return *value = 1.0, true;
  if (word == "FALSE" || word == "false") return *value = 0.0, true;
  const char* begin = word.data();
  const char* end = begin + word.size();
  bool negative = false;
  if (begin != end && (*begin == '+' || *begin == '-')) {
    negative = *begin == '-';
    ++begin;
  }
  if (begin == end || *begin == '+' || *begin == '-') return false;
  std::from_chars_result result{};
  if (end - begin > 2 && begin[0] == '0' && (begin[1] == 'x' || begin[1] == 'X')) {
    unsigned long long hex = 0;
    result = std::from_chars(begin + 2, end, hex, 16);
    *value = static_cast<double>(hex);
  } else {
    result = std::from_chars(begin, end, *value);
    if (result.ec == std::errc::result_out_of_range) {
      // Past double's range: read wider, so that it becomes an infinity (or 0 below the range).
      long double wide = 0;
      result = std::from_chars(begin, end, wide);
      *value = static_cast<double>(wide);
    }
  }
  if (result.ec != std::errc() || result.ptr != end) return false;
  if (negative) *value = -*value;
  return true;
}

// ---- the classic encoding -------------------------------------------------------

namespace {

enum class Tok { End, Open, Close, OpenList, CloseList, String, Word, Bad };

struct Token {
  Tok kind = Tok::End;
  std::string_view text;
  size_t at = 0;  // where it begins; for the end, just past the last thing the file holds
};

// A token as a failure names it.
std::string Describe(const Token& t) {
  switch (t.kind) {
    case Tok::End: return "the end of the file";
    case Tok::Bad: return "a string that does not end";
    case Tok::String: return "a string";
    case Tok::Word: return "\"" + std::string(t.text.substr(0, 40)) + (t.text.size() > 40 ? "...\"" : "\"");
    default: return "'" + std::string(t.text) + "'";
  }
}

class ClassicParser {
 public:
  // firstLine: the line of the file on which text begins.
  ClassicParser(SceneGraph* graph, std::string_view text, int firstLine)
      : graph_(graph), text_(text), firstLine_(firstLine) {}

  bool Parse() {
    SkipHeaderLine();
    while (Peek().kind != Tok::End) {
      if (!Statement(&graph_->roots, 0)) return false;
    }
    return true;
  }

 private:
  // The reason, with the line of the token where the parse stopped.
  bool Fail(const std::string& why, const Token& where) {
    if (graph_->error.empty()) graph_->error = "line " + std::to_string(LineOf(where.at)) + ": " + why;
    return false;
  }

  // Lines end in LF, CR LF or CR alone.
  int LineOf(size_t at) const {
    long long line = firstLine_;
    for (size_t i = 0; i < at && i < text_.size(); ++i)
      line += text_[i] == '\n' || (text_[i] == '\r' && (i + 1 == text_.size() || text_[i + 1] != '\n'));
    return static_cast<int>(std::min<long long>(line, std::numeric_limits<int>::max()));
  }

  // "the file ends where '}' was expected, to close the Transform of line 3"
  bool FailAtEnd(const Token& end, const char* closer, const std::string& what, const Token& opening) {
    return Fail(std::string("the file ends where '") + closer + "' was expected, to close the " + what + " of line " +
                    std::to_string(LineOf(opening.at)),
                end);
  }

  void SkipHeaderLine() {
    while (pos_ < text_.size() && text_[pos_] != '\n' && text_[pos_] != '\r') ++pos_;
  }

  static bool IsSpace(char c) { return static_cast<unsigned char>(c) <= ' ' || c == ','; }
  static bool IsSpecial(char c) {
    return c == '{' || c == '}' || c == '[' || c == ']' || c == '#' || c == '"';
  }

  Token Scan(size_t* at) const {
    size_t p = *at;
    for (;;) {
      while (p < text_.size() && IsSpace(text_[p])) ++p;
      if (p < text_.size() && text_[p] == '#') {
        while (p < text_.size() && text_[p] != '\n' && text_[p] != '\r') ++p;
        continue;
      }
      break;
    }
    Token t;
    t.at = p;
    if (p >= text_.size()) {
      *at = p;
      // The end is placed on the last line that holds anything.
      while (t.at > 0 && IsSpace(text_[t.at - 1])) --t.at;
      return t;
    }
    const char c = text_[p];
    if (c == '{' || c == '}' || c == '[' || c == ']') {
      t.kind = c == '{' ? Tok::Open : c == '}' ? Tok::Close : c == '[' ? Tok::OpenList : Tok::CloseList;
      t.text = text_.substr(p, 1);
      *at = p + 1;
      return t;
    }
    if (c == '"') {
      size_t q = p + 1;
      while (q < text_.size() && text_[q] != '"') q += text_[q] == '\\' ? 2 : 1;
      if (q >= text_.size()) {
        t.kind = Tok::Bad;
        *at = text_.size();
        return t;
      }
      t.kind = Tok::String;
      t.text = text_.substr(p + 1, q - p - 1);
      *at = q + 1;
      return t;
    }
    size_t q = p;
    while (q < text_.size() && !IsSpace(text_[q]) && !IsSpecial(text_[q])) ++q;
    t.kind = Tok::Word;
    t.text = text_.substr(p, q - p);
    *at = q;
    return t;
  }

  Token Next() { return Scan(&pos_); }
  Token Peek() const {
    size_t at = pos_;
    return Scan(&at);
  }
  Token PeekSecond() const {
    size_t at = pos_;
    Scan(&at);
    return Scan(&at);
  }

  bool ExpectWord(const char* what) {
    const Token t = Next();
    if (t.kind != Tok::Word) return Fail(std::string("a name was expected after ") + what + ", not " + Describe(t), t);
    return true;
  }

  // Skips a bracketed or braced span whose opening token was just read; *holdsShape, when
  // given, is set when a Shape or an instance of a prototype holding one stands in it.
  bool SkipBalanced(const Token& opening, Tok open, Tok close, bool* holdsShape = nullptr) {
    const char* closer = open == Tok::Open ? "}" : "]";
    const std::string what = "'" + std::string(opening.text) + "'";
    int depth = 1;
    while (depth > 0) {
      const Token t = Next();
      if (t.kind == Tok::End) return FailAtEnd(t, closer, what, opening);
      if (t.kind == Tok::Bad)
        return Fail(std::string("'") + closer + "' was expected, to close the " + what + " of line " +
                        std::to_string(LineOf(opening.at)) + ", not " + Describe(t),
                    t);
      if (t.kind == open) ++depth;
      if (t.kind == close) --depth;
      if (holdsShape && t.kind == Tok::Word && !*holdsShape) {
        const auto prototype = graph_->prototypes.find(std::string(t.text));
        *holdsShape = t.text == "Shape" || (prototype != graph_->prototypes.end() && prototype->second);
      }
    }
    return true;
  }

  // The token of kind, which must come next.
  bool Expect(Tok kind, const char* what, Token* t) {
    *t = Next();
    if (t->kind != kind) return Fail(std::string("'") + what + "' was expected, not " + Describe(*t), *t);
    return true;
  }

  // PROTO, EXTERNPROTO and ROUTE (true with *handled when the word was one of them),
  // and the X3D classic header statements.
  bool SkipDeclaration(std::string_view word, bool* handled) {
    *handled = true;
    Token opening;
    if (word == "PROTO") {
      const Token name = Peek();
      bool holdsShape = false;
      if (!ExpectWord("PROTO") || !Expect(Tok::OpenList, "[", &opening) ||
          !SkipBalanced(opening, Tok::OpenList, Tok::CloseList) || !Expect(Tok::Open, "{", &opening) ||
          !SkipBalanced(opening, Tok::Open, Tok::Close, &holdsShape))
        return false;
      graph_->prototypes[std::string(name.text)] = holdsShape;
      return true;
    }
    if (word == "EXTERNPROTO") {
      const Token name = Peek();
      if (!ExpectWord("EXTERNPROTO") || !Expect(Tok::OpenList, "[", &opening) ||
          !SkipBalanced(opening, Tok::OpenList, Tok::CloseList))
        return false;
      graph_->prototypes[std::string(name.text)] = false;
      const Token url = Next();
      if (url.kind == Tok::String) return true;
      if (url.kind == Tok::OpenList) return SkipBalanced(url, Tok::OpenList, Tok::CloseList);
      return Fail("a URL was expected after EXTERNPROTO's fields, not " + Describe(url), url);
    }
    if (word == "ROUTE") return ExpectWord("ROUTE") && ExpectWord("ROUTE") && ExpectWord("ROUTE");
    if (word == "PROFILE" || word == "COMPONENT") return ExpectWord("PROFILE");
    if (word == "UNIT") return ExpectWord("UNIT") && ExpectWord("UNIT") && ExpectWord("UNIT");
    if (word == "META") {
      const Token name = Next();
      const Token value = name.kind == Tok::String ? Next() : name;
      return value.kind == Tok::String ? true : Fail("two strings were expected after META", value);
    }
    if (word == "IMPORT" || word == "EXPORT") {
      if (!ExpectWord(word == "IMPORT" ? "IMPORT" : "EXPORT")) return false;
      if (Peek().kind == Tok::Word && Peek().text == "AS") {
        Next();
        return ExpectWord("AS");
      }
      return true;
    }
    *handled = false;
    return true;
  }

  bool Statement(std::vector<SceneNode*>* parentChildren, int depth) {
    const Token t = Next();
    if (t.kind != Tok::Word) return Fail("a node was expected, not " + Describe(t), t);
    bool handled = false;
    if (!SkipDeclaration(t.text, &handled)) return false;
    if (handled) return true;
    SceneNode* node = nullptr;
    if (!NodeStatement(t.text, &node, depth)) return false;
    if (node) parentChildren->push_back(node);
    return true;
  }

  // DEF name Type { ... }, USE name, NULL, or Type { ... }; *node stays null for NULL, Script
  // and a USE of a name never defined.
  bool NodeStatement(std::string_view first, SceneNode** node, int depth) {
    if (depth > kMaxSceneGraphDepth) {
      graph_->tooDeep = true;
      graph_->error = "the nodes are nested too deeply";
      return false;
    }
    if (first == "NULL") return true;
    if (first == "USE") {
      const Token name = Next();
      if (name.kind != Tok::Word) return Fail("a name was expected after USE, not " + Describe(name), name);
      // A name never defined is left out, as browsers do.
      const auto found = graph_->defs.find(std::string(name.text));
      if (found != graph_->defs.end()) *node = found->second;
      return true;
    }
    std::string defName;
    std::string_view type = first;
    if (first == "DEF") {
      const Token name = Next();
      const Token typeToken = Next();
      if (name.kind != Tok::Word || typeToken.kind != Tok::Word)
        return Fail("a name and a node were expected after DEF", name.kind != Tok::Word ? name : typeToken);
      defName = std::string(name.text);
      type = typeToken.text;
    }
    Token opening;
    if (!Expect(Tok::Open, "{", &opening)) return false;
    if (type == "Script") {
      if (!defName.empty()) graph_->defs[defName] = nullptr;
      return SkipBalanced(opening, Tok::Open, Tok::Close);
    }
    SceneNode* made = AddSceneNode(graph_, std::string(type));
    made->defName = defName;
    if (!defName.empty()) graph_->defs[defName] = made;
    *node = made;
    return NodeBody(made, opening, depth + 1);
  }

  static bool StartsNode(const Token& word, const Token& after) {
    return word.kind == Tok::Word &&
           (word.text == "DEF" || word.text == "USE" || word.text == "NULL" || after.kind == Tok::Open);
  }

  // The fields of a node whose '{' (opening) was read, up to its '}'.
  bool NodeBody(SceneNode* node, const Token& opening, int depth) {
    for (;;) {
      const Token t = Next();
      if (t.kind == Tok::Close) return true;
      if (t.kind == Tok::End) return FailAtEnd(t, "}", node->typeName, opening);
      if (t.kind != Tok::Word)
        return Fail("a field name or '}' was expected in the " + node->typeName + ", not " + Describe(t), t);
      bool handled = false;
      if (!SkipDeclaration(t.text, &handled)) return false;
      if (handled) continue;
      if (!FieldValue(node, std::string(t.text), depth)) return false;
    }
  }

  static void AddChild(SceneNode* node, SceneNode* child, const std::string& field) {
    if (!child) return;
    node->children.push_back(child);
    node->childFields.push_back(field);
  }

  bool FieldValue(SceneNode* node, const std::string& name, int depth) {
    const Token t = Peek();
    if (t.kind == Tok::OpenList) {
      const Token opening = Next();
      std::vector<double> numbers;
      bool strayWord = false;
      for (;;) {
        const Token item = Peek();
        if (item.kind == Tok::CloseList) {
          Next();
          break;
        }
        if (item.kind == Tok::String) {
          Next();
          continue;
        }
        if (item.kind == Tok::End) return FailAtEnd(item, "]", name, opening);
        if (item.kind != Tok::Word)
          return Fail("a number, a node or ']' was expected in the " + name + ", not " + Describe(item), item);
        double value = 0;
        if (ParseSceneNumber(item.text, &value)) {
          Next();
          numbers.push_back(value);
        } else if (StartsNode(item, PeekSecond())) {
          Next();
          SceneNode* child = nullptr;
          if (!NodeStatement(item.text, &child, depth)) return false;
          AddChild(node, child, name);
        } else {
          Next();  // a word of no meaning here (an IS, a bare name)
          strayWord = true;
        }
      }
      // Among numbers such a word stands where a number should (a "nan" written as text).
      SetSceneField(node, name, std::move(numbers), strayWord);
      return true;
    }
    if (t.kind == Tok::String) {
      Next();
      return true;
    }
    if (t.kind != Tok::Word) return true;  // '}' and the like: the field had no value
    if (t.text == "IS") {
      Next();
      return ExpectWord("IS");
    }
    double value = 0;
    if (ParseSceneNumber(t.text, &value)) {
      std::vector<double> numbers;
      while (Peek().kind == Tok::Word && ParseSceneNumber(Peek().text, &value)) {
        Next();
        numbers.push_back(value);
      }
      SetSceneField(node, name, std::move(numbers));
      return true;
    }
    if (StartsNode(t, PeekSecond())) {
      Next();
      SceneNode* child = nullptr;
      if (!NodeStatement(t.text, &child, depth)) return false;
      AddChild(node, child, name);
    }
    return true;  // otherwise the next word is the next field's name
  }

  SceneGraph* graph_;
  std::string_view text_;
  int firstLine_;
  size_t pos_ = 0;
};

bool StartsWith(std::string_view text, std::string_view head) { return text.substr(0, head.size()) == head; }

}  // namespace

bool StartsWithHeaderWords(std::string_view text, std::string_view first, std::string_view second) {
  if (StartsWith(text, "\xEF\xBB\xBF")) text.remove_prefix(3);
  auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; };
  size_t at = 0;
  auto nextWord = [&]() {
    while (at < text.size() && isBlank(text[at])) ++at;
    const size_t begin = at;
    while (at < text.size() && !isBlank(text[at])) ++at;
    return text.substr(begin, at - begin);
  };
  auto sameWord = [](std::string_view word, std::string_view name) {
    return word.size() == name.size() && strncasecmp(word.data(), name.data(), name.size()) == 0;
  };
  return sameWord(nextWord(), first) && sameWord(nextWord(), second);
}

// ---- the graph -------------------------------------------------------------------

SceneGraph* CreateSceneGraph() { return new SceneGraph; }

void ClearSceneGraph(SceneGraph* graph) {
  if (!graph) return;
  graph->roots.clear();
  graph->defs.clear();
  graph->prototypes.clear();
  graph->nodes.clear();
  graph->error.clear();
  graph->tooDeep = false;
  graph->notAScene = false;
}

void DestroySceneGraph(SceneGraph* graph) { delete graph; }

bool LoadSceneGraphFromMemory(SceneGraph* graph, const char* data, size_t size, const char* xmlEncoding) {
  ClearSceneGraph(graph);
  const std::string_view whole(data, size);
  std::string_view text = whole;
  if (StartsWith(text, "\xEF\xBB\xBF")) text.remove_prefix(3);
  int firstLine = 1;
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r' || text.front() == '\n')) {
    firstLine += text.front() == '\n' || (text.front() == '\r' && (text.size() == 1 || text[1] != '\n'));
    text.remove_prefix(1);
  }
  bool parsed = false;
  if (xmlEncoding) {
    parsed = ParseX3dXml(graph, data, size, xmlEncoding);
  } else if (StartsWith(text, "<")) {
    parsed = ParseX3dXml(graph, text.data(), text.size());
  } else if (StartsWithHeaderWords(whole, "#VRML", "V2.0") || StartsWith(text, "#X3D V3") ||
             StartsWith(text, "#X3D V4")) {
    parsed = ClassicParser(graph, text, firstLine).Parse();
  } else {
    graph->error = "not a VRML97 or X3D file";
    graph->notAScene = true;
  }
  if (!parsed) {
    const std::string why = graph->error.empty() ? "the file could not be parsed" : graph->error;
    const bool tooDeep = graph->tooDeep, notAScene = graph->notAScene;
    ClearSceneGraph(graph);
    graph->error = why;
    graph->tooDeep = tooDeep;
    graph->notAScene = notAScene;
  }
  return parsed;
}

bool LoadSceneGraph(SceneGraph* graph, const char* path) {
  ClearSceneGraph(graph);
  std::FILE* file = path ? std::fopen(path, "rb") : nullptr;
  if (!file) {
    graph->error = "the file cannot be opened";
    graph->notAScene = true;
    return false;
  }
  std::string bytes;
  // Room for the whole file at once: growing by doubling copies it over and over.
  struct stat status {};
  if (fstat(fileno(file), &status) == 0 && S_ISREG(status.st_mode)) bytes.reserve(static_cast<size_t>(status.st_size));
  char buffer[65536];
  size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, got);
  const bool readError = std::ferror(file) != 0;
  std::fclose(file);
  if (readError) {
    graph->error = "the file cannot be read";
    graph->notAScene = true;
    return false;
  }
  return LoadSceneGraphFromMemory(graph, bytes.data(), bytes.size());
}

SceneNode* FirstSceneNode(const SceneGraph* graph) {
  return graph && !graph->nodes.empty() ? graph->nodes.front().get() : nullptr;
}

SceneNode* NextSceneNode(const SceneGraph* graph, const SceneNode* node) {
  if (!graph || !node || node->walkIndex + 1 >= graph->nodes.size()) return nullptr;
  return graph->nodes[node->walkIndex + 1].get();
}

SceneNodeType NodeType(const SceneNode* node) { return node ? node->type : SceneNodeType::Other; }

SceneNode* FirstChildOfType(const SceneNode* node, SceneNodeType type) {
  if (!node) return nullptr;
  for (SceneNode* child : node->children)
    if (child && child->type == type) return child;
  return nullptr;
}

SceneNode* ShapeGeometryNode(const SceneNode* shape) {
  if (!shape) return nullptr;
  for (SceneNode* child : shape->children)
    if (child && (child->type == SceneNodeType::IndexedFaceSet || child->type == SceneNodeType::OtherGeometry))
      return child;
  return nullptr;
}

const SceneField* FindSceneField(const SceneNode* node, const char* name) {
  if (!node || !name) return nullptr;
  for (const SceneField& field : node->fields)
    if (field.name == name) return &field;
  return nullptr;
}

void MaterialDiffuseColor(const SceneNode* material, float rgb[3]) {
  rgb[0] = rgb[1] = rgb[2] = 0.8f;
  const SceneField* field = FindSceneField(material, "diffuseColor");
  if (!field) return;
  for (size_t i = 0; i < 3 && i < field->numbers.size(); ++i) rgb[i] = ToFloat(field->numbers[i]);
}

const SceneField* CoordIndexField(const SceneNode* faceSet) { return FindSceneField(faceSet, "coordIndex"); }

int FieldValueCount(const SceneField* field) {
  if (!field) return 0;
  return field->numbers.size() > 2147483647u ? 2147483647 : static_cast<int>(field->numbers.size());
}

double FieldValueAt(const SceneField* field, int position) {
  if (!field || position < 0 || static_cast<size_t>(position) >= field->numbers.size()) return 0.0;
  return field->numbers[position];
}

int CoordinatePointCount(const SceneNode* coordinate) {
  const SceneField* field = FindSceneField(coordinate, "point");
  if (!field) return 0;
  const size_t points = field->numbers.size() / 3;
  return points > 2147483647u ? 2147483647 : static_cast<int>(points);
}

void CoordinatePoint(const SceneNode* coordinate, int position, float xyz[3]) {
  xyz[0] = xyz[1] = xyz[2] = 0.0f;
  const SceneField* field = FindSceneField(coordinate, "point");
  if (!field || position < 0 || 3u * static_cast<size_t>(position) + 2 >= field->numbers.size()) return;
  for (int i = 0; i < 3; ++i) xyz[i] = ToFloat(field->numbers[3u * position + i]);
}
