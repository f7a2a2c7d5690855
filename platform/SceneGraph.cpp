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
#include <new>
#include <type_traits>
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

SceneNodeType SceneNodeTypeForName(std::string_view name) {
  if (name == "Shape") return SceneNodeType::Shape;
  if (name == "Appearance") return SceneNodeType::Appearance;
  if (name == "Material") return SceneNodeType::Material;
  if (name == "Coordinate") return SceneNodeType::Coordinate;
  if (name == "IndexedFaceSet") return SceneNodeType::IndexedFaceSet;
  for (const char* geometry : kGeometryTypes)
    if (name == geometry) return SceneNodeType::OtherGeometry;
  return SceneNodeType::Other;
}

// ---- where the graph is kept -------------------------------------------------------

SceneNode& SceneNodes::emplace_back(const std::string& name, SceneNodeType type, size_t index) {
  // Nodes live in fixed blocks of raw bytes that are never moved or reallocated, so a node's
  // address stays the same as more nodes are added; links, roots and defs all keep plain pointers
  // to nodes. The assert confirms that a plain new[] of bytes is aligned well enough for a
  // SceneNode.
  static_assert(alignof(SceneNode) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
  // A new block is needed only when every slot of every block so far is taken.
  if (size_ == blocks_.size() * kBlockNodes)
    blocks_.push_back(std::unique_ptr<unsigned char[]>(new unsigned char[kBlockNodes * sizeof(SceneNode)]));
  // The node is built in place in the slot size_ % kBlockNodes of the block that Block(size_)
  // gives. Its index argument is the count before this node, so node i sits at position i.
  SceneNode* node = new (Block(size_) + size_ % kBlockNodes) SceneNode(name, type, index);
  ++size_;
  return *node;
}

// Frees every block without running any destructor, which the assert below allows.
void SceneNodes::clear() {
  // The nodes hold nothing to let go of.
  static_assert(std::is_trivially_destructible_v<SceneNode>);
  // Swapping with an empty vector releases the vector's own capacity too, not just its blocks.
  std::vector<std::unique_ptr<unsigned char[]>>().swap(blocks_);
  size_ = 0;
}

// Moves the run now open (the numbers of the field being read, from runStart_ to used_) to the
// start of a new block at least twice its length, so a field's numbers always stay contiguous. For
// example, a run of 10000 moves into a block of 20000 when kBlockNumbers is smaller than that.
void SceneNumberStore::Grow() {
  const size_t run = used_ - runStart_;
  const size_t size = std::max(kBlockNumbers, 2 * run);
  std::unique_ptr<double[]> block(new double[size]);
  if (run > 0) std::memcpy(block.get(), block_ + runStart_, run * sizeof(double));
  // A block that held this run alone is let go of.
  if (block_ && runStart_ == 0) {
    bytes_ -= static_cast<long long>(size_ * sizeof(double));
    blocks_.pop_back();
  }
  bytes_ += static_cast<long long>(size * sizeof(double));
  blocks_.push_back(std::move(block));
  block_ = blocks_.back().get();
  size_ = size;
  runStart_ = 0;
  // After the copy, the run fills the start of the new block.
  used_ = run;
}

// Closes the open run and hands back a view of it. When every value survives a trip through float,
// the run is packed as floats in place, which halves its room.
SceneNumbers SceneNumberStore::End() {
  const size_t count = used_ - runStart_;
  if (count == 0) return SceneNumbers();
  double* run = block_ + runStart_;
  bool floats = true;
  // 0.5 passes and 0.1 does not, so a run holding 0.1 stays double. A NaN also keeps the whole run
  // double, since NaN never compares equal to itself.
  for (size_t i = 0; i < count && floats; ++i) floats = static_cast<double>(static_cast<float>(run[i])) == run[i];
  // used_ is left where it is, so the next run begins just after this one.
  if (!floats) return SceneNumbers(run, static_cast<std::uint32_t>(count), false);
  // Each float written at or before the double it comes from, which is read first.
  float* narrow = reinterpret_cast<float*>(run);
  for (size_t i = 0; i < count; ++i) {
    const float value = static_cast<float>(run[i]);
    std::memcpy(narrow + i, &value, sizeof value);
  }
  // count floats fill (count + 1) / 2 doubles. For example, 5 floats (20 bytes) keep 3 doubles (24
  // bytes), and the rest of the run is given back.
  used_ = runStart_ + (count + 1) / 2;
  return SceneNumbers(run, static_cast<std::uint32_t>(count), true);
}

// Copies the open run out and rewinds used_ to runStart_, so the nested nodes that follow can use
// that room for their own runs.
std::vector<double> SceneNumberStore::TakeRun() {
  std::vector<double> run(block_ + runStart_, block_ + used_);
  used_ = runStart_;
  return run;
}

// Keeps one Name per distinct text. The index key views the kept string, so this relies on entries
// of names keeping their place as more are added. Pointers to the kept text are compared directly
// by EndField and FindSceneField users.
const SceneGraphStore::Name& SceneGraphStore::Intern(std::string_view name) {
  const auto found = nameIndex.find(name);
  if (found != nameIndex.end()) return *found->second;
  names.push_back(Name{std::string(name), SceneNodeTypeForName(name)});
  const Name& kept = names.back();
  nameIndex.emplace(std::string_view(kept.text), &kept);
  // An estimate of the bytes the name takes, added into the cost that StillFits checks.
  nameBytes += static_cast<long long>(sizeof(Name) + kept.text.capacity() + 48);
  return kept;
}

// noField_ is the interned empty name, which AddChild gives to links made with no field name.
SceneBuilder::SceneBuilder(SceneGraph* graph) : graph_(graph), noField_(&graph->store->Intern("").text) {}

// Returns null when the graph has stopped fitting or holds too many nodes, with the reason already
// set in the graph; callers stop at that null.
SceneNode* SceneBuilder::New(std::string_view typeName) {
  // Tested every few thousand nodes: a node takes a few dozen bytes.
  if (graph_->nodes.size() >= nodesAtLastTest_ + 4096) {
    // The check runs once 4096 more nodes exist than at the last check: at 4096 nodes, then at
    // 8192, and so on.
    nodesAtLastTest_ = graph_->nodes.size();
    if (!StillFits()) return nullptr;
  }
  // Nodes are numbered in 32 bits: far more than any scene holds.
  if (graph_->nodes.size() >= 0xFFFFFFFFu) {
    graph_->tooLarge = true;
    if (graph_->error.empty()) graph_->error = "it holds more than four billion nodes";
    return nullptr;
  }
  SceneGraphStore& store = *graph_->store;
  const SceneGraphStore::Name& name = store.Intern(typeName);
  graph_->nodes.emplace_back(name.text, name.type, graph_->nodes.size());
  // Shapes are counted for SceneGraphCost.
  if (name.type == SceneNodeType::Shape) ++store.shapes;
  return &graph_->nodes.back();
}

// open_ is a stack that is never shrunk. An entry is added only when the depth reaches a new high,
// and its vectors keep their capacity for later nodes at that depth.
void SceneBuilder::Open(SceneNode* node) {
  if (depth_ == open_.size()) open_.emplace_back();
  open_[depth_++].node = node;
}

// Must match the latest Open. The node's collected fields and links are copied as one run each
// into the shared stores, so each node's fields and children are contiguous. Since a parent closes
// after its children, the children's runs are stored before the parent's.
void SceneBuilder::Close() {
  OpenNode& open = open_[--depth_];
  SceneGraphStore& store = *graph_->store;
  open.node->fields = SceneRun<SceneField>(store.fields.Append(open.fields.data(), open.fields.size()),
                                           static_cast<std::uint32_t>(open.fields.size()));
  open.node->children = SceneChildren(SceneRun<SceneLink>(store.links.Append(open.links.data(), open.links.size()),
                                                          static_cast<std::uint32_t>(open.links.size())));
  open.fields.clear();
  open.links.clear();
  // The field and link vectors are emptied but kept, so their capacity is reused for the next node
  // at this depth.
  open.node = nullptr;
}

void SceneBuilder::AddChild(SceneNode* child, std::string_view field) {
  // A null child (from NULL, Script, or a USE of an unknown name) adds nothing.
  if (!child) return;
  // With no node open, the child is a root; this is how Statement's nodes become roots.
  if (depth_ == 0) {
    graph_->roots.push_back(child);
    return;
  }
  const std::string* name = field.empty() ? noField_ : &graph_->store->Intern(field).text;
  open_[depth_ - 1].links.push_back(SceneLink{child, name});
}

// The numbers run is always closed, even with no node open, so the next field starts a fresh run.
void SceneBuilder::EndField(std::string_view name, bool malformed) {
  SceneGraphStore& store = *graph_->store;
  const SceneNumbers numbers = store.numbers.End();
  // point and coordIndex counts are totalled for SceneGraphCost whatever node holds them.
  if (name == "point") store.pointNumbers += static_cast<long long>(numbers.size());
  if (name == "coordIndex") store.indexNumbers += static_cast<long long>(numbers.size());
  if (depth_ == 0) return;
  const std::string* kept = &store.Intern(name).text;
  std::vector<SceneField>& fields = open_[depth_ - 1].fields;
  // A field named twice in one node keeps only its last value. Comparing pointers is enough, since
  // names are interned. The earlier numbers stay in the store, unused.
  for (SceneField& field : fields)
    if (field.name == kept) {
      field.numbers = numbers;
      field.malformed = malformed;
      return;
    }
  fields.push_back(SceneField{kept, numbers, malformed});
}

// Called when the open run fills its block. The limit keeps a run's length within the 32-bit count
// that SceneNumbers takes. StillFits is checked again because Grow has just allocated.
bool SceneBuilder::GrowNumbers() {
  SceneNumberStore& numbers = graph_->store->numbers;
  // A field's numbers are counted in 32 bits: far more than any model holds.
  if (numbers.RunLength() >= 0xFFFFFFFFu - 1) {
    graph_->tooLarge = true;
    if (graph_->error.empty()) graph_->error = "a field of it holds more than four billion numbers";
    return false;
  }
  numbers.Grow();
  return StillFits();
}

bool SceneBuilder::StillFits() {
  // tooLarge stays set once set, so every later check fails at once.
  if (graph_->tooLarge) return false;
  // With no fits callback there is no memory limit.
  if (!graph_->fits || graph_->fits(SceneGraphCostOf(graph_))) return true;
  graph_->tooLarge = true;
  if (graph_->error.empty()) graph_->error = "the scene takes more memory than there is";
  return false;
}

// Reads one word as a number. TRUE/true and FALSE/false become 1 and 0, so boolean fields land
// among the numbers. The word may have one leading sign and may be a hexadecimal integer after 0x.
// The whole word must be used.
bool ParseSceneNumber(std::string_view word, double* value) {
  if (word == "TRUE" || word == "true") return *value = 1.0, true;
  if (word == "FALSE" || word == "false") return *value = 0.0, true;
  const char* begin = word.data();
  const char* end = begin + word.size();
  bool negative = false;
  // from_chars takes no leading '+', so the sign is stripped here and applied at the end.
  if (begin != end && (*begin == '+' || *begin == '-')) {
    negative = *begin == '-';
    ++begin;
  }
  // A lone sign, or a second sign as in "+-1", is rejected.
  if (begin == end || *begin == '+' || *begin == '-') return false;
  std::from_chars_result result{};
  // For example, "-0x1F" reads 31 here and becomes -31 below. A hex value too big for unsigned
  // long long sets an error, which is rejected below. "0x" alone falls through to the decimal
  // branch, which stops at 'x' and fails.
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
  // Anything left over fails: "1.5f", "abc" and "1e" are not numbers.
  if (result.ec != std::errc() || result.ptr != end) return false;
  if (negative) *value = -*value;
  return true;
}

// ---- the classic encoding -------------------------------------------------------

namespace {

// Bad is a string with no closing quote; End is past the last token.
enum class Tok { End, Open, Close, OpenList, CloseList, String, Word, Bad };

// text views into the parsed text and is valid only as long as that text is.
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
    // A word longer than 40 characters is cut, with "..." inside the quotes.
    case Tok::Word: return "\"" + std::string(t.text.substr(0, 40)) + (t.text.size() > 40 ? "...\"" : "\"");
    default: return "'" + std::string(t.text) + "'";
  }
}

// A recursive-descent reader of the classic encoding. All reading moves one offset, pos_; Peek and
// PeekSecond scan from it without moving it. Statement, NodeStatement, NodeBody and FieldValue
// call one another down the nesting, and builder_ collects nodes, fields and links as they go. The
// first failure returns false all the way up, with its reason in the graph.
class ClassicParser {
 public:
  // firstLine: the line of the file on which text begins.
  ClassicParser(SceneGraph* graph, std::string_view text, int firstLine)
      : graph_(graph), builder_(graph), text_(text), firstLine_(firstLine) {}

  // The first line is the header, which the caller has already checked.
  bool Parse() {
    SkipHeaderLine();
    while (Peek().kind != Tok::End) {
      if (!Statement(0)) return false;
    }
    return true;
  }

 private:
  // The reason, with the line of the token where the parse stopped.
  bool Fail(const std::string& why, const Token& where) {
    // Only the first reason is kept; the failures reported while unwinding do not overwrite it.
    if (graph_->error.empty()) graph_->error = "line " + std::to_string(LineOf(where.at)) + ": " + why;
    return false;
  }

  // Lines end in LF, CR LF or CR alone.
  int LineOf(size_t at) const {
    // Counts line breaks before at. A CR counts only when no LF follows it, so CR LF is one break:
    // in "a\r\nb", offset 3 is on line firstLine + 1. The result is capped at int's maximum.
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

  // Stops at the break and does not consume it; Scan then skips the break as space.
  void SkipHeaderLine() {
    while (pos_ < text_.size() && text_[pos_] != '\n' && text_[pos_] != '\r') ++pos_;
  }

  // Every control character, the space and the comma separate tokens. Bytes of 0x80 and above are
  // not space, because of the unsigned cast.
  static bool IsSpace(char c) { return static_cast<unsigned char>(c) <= ' ' || c == ','; }
  static bool IsSpecial(char c) {
    return c == '{' || c == '}' || c == '[' || c == ']' || c == '#' || c == '"';
  }

  // Reads the token that starts at or after *at, skipping spaces and # comments, and moves *at
  // past it.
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
      // A backslash skips the character after it, so \" does not end the string. q may jump past
      // the end, which the >= test below catches.
      size_t q = p + 1;
      while (q < text_.size() && text_[q] != '"') q += text_[q] == '\\' ? 2 : 1;
      if (q >= text_.size()) {
        t.kind = Tok::Bad;
        *at = text_.size();
        return t;
      }
      // The text leaves out the quotes; escapes stay as written.
      t.kind = Tok::String;
      t.text = text_.substr(p + 1, q - p - 1);
      *at = q + 1;
      return t;
    }
    // A word runs up to a space or a special character, so "a{b" is the word "a" followed by '{'.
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

  // The token is consumed even when it is not a word.
  bool ExpectWord(const char* what) {
    const Token t = Next();
    if (t.kind != Tok::Word) return Fail(std::string("a name was expected after ") + what + ", not " + Describe(t), t);
    return true;
  }

  // Skips a bracketed or braced span whose opening token was just read; *holdsShape, when
  // given, is set when a Shape or an instance of a prototype holding one stands in it.
  bool SkipBalanced(const Token& opening, Tok open, Tok close, bool* holdsShape = nullptr) {
    // Unlike the other failures, a Bad token here gets its own message; the return below is built
    // from closer, what and the opening line.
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
        const auto prototype = graph_->prototypes.find(t.text);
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
      // The name is peeked before ExpectWord consumes it, so the name recorded is that word.
      const Token name = Peek();
      bool holdsShape = false;
      if (!ExpectWord("PROTO") || !Expect(Tok::OpenList, "[", &opening) ||
          !SkipBalanced(opening, Tok::OpenList, Tok::CloseList) || !Expect(Tok::Open, "{", &opening) ||
          !SkipBalanced(opening, Tok::Open, Tok::Close, &holdsShape))
        return false;
      // A later PROTO with the same name replaces the earlier entry.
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
    // For example, ROUTE A.out TO B.in is three words.
    if (word == "ROUTE") return ExpectWord("ROUTE") && ExpectWord("ROUTE") && ExpectWord("ROUTE");
    // PROFILE takes one word, as does COMPONENT with its name:level.
    if (word == "PROFILE" || word == "COMPONENT") return ExpectWord("PROFILE");
    if (word == "UNIT") return ExpectWord("UNIT") && ExpectWord("UNIT") && ExpectWord("UNIT");
    if (word == "META") {
      const Token name = Next();
      // When the first token is not a string, the check below fails on it.
      const Token value = name.kind == Tok::String ? Next() : name;
      return value.kind == Tok::String ? true : Fail("two strings were expected after META", value);
    }
    if (word == "IMPORT" || word == "EXPORT") {
      if (!ExpectWord(word == "IMPORT" ? "IMPORT" : "EXPORT")) return false;
      // IMPORT or EXPORT takes a word, then optionally AS and another word.
      if (Peek().kind == Tok::Word && Peek().text == "AS") {
        Next();
        return ExpectWord("AS");
      }
      return true;
    }
    *handled = false;
    return true;
  }

  // A statement of the top level: its node is a root.
  bool Statement(int depth) {
    const Token t = Next();
    if (t.kind != Tok::Word) return Fail("a node was expected, not " + Describe(t), t);
    bool handled = false;
    if (!SkipDeclaration(t.text, &handled)) return false;
    if (handled) return true;
    SceneNode* node = nullptr;
    if (!NodeStatement(t.text, &node, depth)) return false;
    builder_.AddChild(node, std::string_view());
    return true;
  }

  // DEF name Type { ... }, USE name, NULL, or Type { ... }; *node stays null for NULL, Script
  // and a USE of a name never defined.
  bool NodeStatement(std::string_view first, SceneNode** node, int depth) {
    // Bounds the recursion through NodeStatement, NodeBody and FieldValue.
    if (depth > kMaxSceneGraphDepth) {
      graph_->tooDeep = true;
      graph_->error = "the nodes are nested too deeply";
      return false;
    }
    if (first == "NULL") return true;
    // A USE hands back the same node that was defined, so one node can sit under several parents.
    // Only names defined earlier in the text are found.
    if (first == "USE") {
      const Token name = Next();
      if (name.kind != Tok::Word) return Fail("a name was expected after USE, not " + Describe(name), name);
      // A name never defined is left out, as browsers do.
      const auto found = graph_->defs.find(name.text);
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
      // A DEF'd Script maps its name to null, replacing any earlier node of that name, so a later
      // USE of it yields no node.
      if (!defName.empty()) NoteDef(defName, nullptr);
      return SkipBalanced(opening, Tok::Open, Tok::Close);
    }
    // Stopped, said in the graph, when the graph no longer fits.
    SceneNode* made = builder_.New(type);
    if (!made) return false;
    if (!defName.empty()) {
      // insert_or_assign means a redefined name points to the newest node from then on.
      NoteDef(defName, made);
      made->defined = true;
    }
    *node = made;
    // The Open and Close around the body make the body's fields and children belong to this node.
    builder_.Open(made);
    if (!NodeBody(made, opening, depth + 1)) return false;
    builder_.Close();
    return true;
  }

  void NoteDef(const std::string& name, SceneNode* node) {
    const auto [entry, added] = graph_->defs.insert_or_assign(name, node);
    // The estimate is added only for a name not seen before.
    if (added) graph_->store->defBytes += static_cast<long long>(sizeof(*entry) + name.capacity() + 48);
  }

  // "Shape {" starts a node, as do DEF, USE and NULL; "point 1" does not.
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
      if (!FieldValue(t.text, depth)) return false;
    }
  }

  // The value of the field name of the node open (the innermost).
  bool FieldValue(std::string_view name, int depth) {
    const Token t = Peek();
    if (t.kind == Tok::OpenList) {
      const Token opening = Next();
      builder_.BeginNumbers();
      // The numbers of a list that holds a node too, kept aside while its nodes are read.
      std::vector<double> aside;
      bool heldAside = false, strayWord = false;
      for (;;) {
        const Token item = Peek();
        if (item.kind == Tok::CloseList) {
          Next();
          break;
        }
        // Strings in a list are skipped and not kept.
        if (item.kind == Tok::String) {
          Next();
          continue;
        }
        if (item.kind == Tok::End) return FailAtEnd(item, "]", std::string(name), opening);
        if (item.kind != Tok::Word)
          return Fail("a number, a node or ']' was expected in the " + std::string(name) + ", not " + Describe(item),
                      item);
        double value = 0;
        if (ParseSceneNumber(item.text, &value)) {
          Next();
          if (heldAside) aside.push_back(value);
          else if (!builder_.PushNumber(value)) return false;
        } else if (StartsNode(item, PeekSecond())) {
          Next();
          if (!heldAside) aside = builder_.TakeNumbers(), heldAside = true;
          SceneNode* child = nullptr;
          if (!NodeStatement(item.text, &child, depth)) return false;
          builder_.AddChild(child, name);
        } else {
          Next();  // a word of no meaning here (an IS, a bare name)
          strayWord = true;
        }
      }
      // The numbers are pushed back after every nested node has closed, so this field's run starts
      // after all of theirs.
      if (heldAside) {
        builder_.BeginNumbers();
        for (const double value : aside)
          if (!builder_.PushNumber(value)) return false;
      }
      // Among numbers such a word stands where a number should (a "nan" written as text).
      builder_.EndField(name, strayWord);
      return true;
    }
    if (t.kind == Tok::String) {
      Next();
      return true;
    }
    // Nothing is consumed; NodeBody then sees the '}' itself.
    if (t.kind != Tok::Word) return true;  // '}' and the like: the field had no value
    if (t.text == "IS") {
      Next();
      return ExpectWord("IS");
    }
    double value = 0;
    // Reads every number that follows, with or without brackets. In "translation 1 2 3 rotation"
    // it stops at rotation, which is the next field. The loop reads the first word again.
    if (ParseSceneNumber(t.text, &value)) {
      builder_.BeginNumbers();
      while (Peek().kind == Tok::Word && ParseSceneNumber(Peek().text, &value)) {
        Next();
        if (!builder_.PushNumber(value)) return false;
      }
      builder_.EndField(name, false);
      return true;
    }
    // A node value without brackets, as in "geometry Box {}" or "appearance USE A".
    if (StartsNode(t, PeekSecond())) {
      Next();
      SceneNode* child = nullptr;
      if (!NodeStatement(t.text, &child, depth)) return false;
      builder_.AddChild(child, name);
    }
    return true;  // otherwise the next word is the next field's name
  }

  SceneGraph* graph_;
  SceneBuilder builder_;
  std::string_view text_;
  int firstLine_;
  // The offset in text_ of the next character not yet read.
  size_t pos_ = 0;
};

bool StartsWith(std::string_view text, std::string_view head) { return text.substr(0, head.size()) == head; }

}  // namespace

// Tells whether the first two blank-separated words match first and second, ignoring case. Leading
// blanks are allowed: "  #vrml v2.0 utf8" matches, but "#VRMLV2.0" does not, since it is one word.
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

SceneGraph::SceneGraph() = default;
SceneGraph::~SceneGraph() = default;

// The graph is released with DestroySceneGraph.
SceneGraph* CreateSceneGraph() { return new SceneGraph; }

// Allocates nothing: it lets a graph go on the way out of a read that ran out of memory.
void ClearSceneGraph(SceneGraph* graph) {
  if (!graph) return;
  // Swapping with an empty vector releases the capacity as well.
  std::vector<SceneNode*>().swap(graph->roots);
  graph->defs.clear();
  graph->prototypes.clear();
  graph->nodes.clear();
  // Resetting the store frees the fields, links, numbers and names; the load functions make a new
  // store before parsing.
  graph->store.reset();
  graph->error.clear();
  graph->tooDeep = false;
  graph->notAScene = false;
  graph->tooLarge = false;
}

// A graph with no store costs nothing. The bytes are what fits is asked about while the graph is
// being built.
SceneGraphCost SceneGraphCostOf(const SceneGraph* graph) {
  SceneGraphCost cost;
  if (!graph->store) return cost;
  const SceneGraphStore& store = *graph->store;
  cost.bytes = graph->nodes.Bytes() + static_cast<long long>(graph->roots.capacity() * sizeof(SceneNode*)) +
               store.fields.Bytes() + store.links.Bytes() + store.numbers.Bytes() + store.nameBytes + store.defBytes;
  cost.shapes = store.shapes;
  cost.pointNumbers = store.pointNumbers;
  cost.indexNumbers = store.indexNumbers;
  return cost;
}

void DestroySceneGraph(SceneGraph* graph) { delete graph; }

bool LoadSceneGraphFromMemory(SceneGraph* graph, const char* data, size_t size, const char* xmlEncoding) {
  ClearSceneGraph(graph);
  // Each load starts with a fresh store, which the builder needs before it makes any node.
  graph->store = std::make_unique<SceneGraphStore>();
  const std::string_view whole(data, size);
  std::string_view text = whole;
  if (StartsWith(text, "\xEF\xBB\xBF")) text.remove_prefix(3);
  // Leading blank lines are counted, so reported line numbers match the file: with "\n\r\n#VRML",
  // firstLine is 3.
  int firstLine = 1;
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r' || text.front() == '\n')) {
    firstLine += text.front() == '\n' || (text.front() == '\r' && (text.size() == 1 || text[1] != '\n'));
    text.remove_prefix(1);
  }
  bool parsed = false;
  // With an encoding given, the XML reader gets the raw bytes unchanged.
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
  // A failed load leaves an empty graph. The reason and the three flags are saved first and put
  // back, since ClearSceneGraph resets them.
  if (!parsed) {
    const std::string why = graph->error.empty() ? "the file could not be parsed" : graph->error;
    const bool tooDeep = graph->tooDeep, notAScene = graph->notAScene, tooLarge = graph->tooLarge;
    ClearSceneGraph(graph);
    graph->error = why;
    graph->tooDeep = tooDeep;
    graph->notAScene = notAScene;
    graph->tooLarge = tooLarge;
  }
  return parsed;
}

// Reads the whole file into memory, then parses it with LoadSceneGraphFromMemory. An empty file
// fails there as not a scene.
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
  // The size is used only for a regular file; for anything else the string grows as it reads.
  if (fstat(fileno(file), &status) == 0 && S_ISREG(status.st_mode)) bytes.reserve(static_cast<size_t>(status.st_size));
  char buffer[65536];
  size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, got);
  // fread returns 0 both at the end of the file and on an error, so ferror tells the two apart.
  const bool readError = std::ferror(file) != 0;
  std::fclose(file);
  if (readError) {
    graph->error = "the file cannot be read";
    graph->notAScene = true;
    return false;
  }
  return LoadSceneGraphFromMemory(graph, bytes.data(), bytes.size());
}

// Nodes are walked in the order they were created, which is the order they start in the text. Each
// node comes once, even when it is USEd many times.
SceneNode* FirstSceneNode(const SceneGraph* graph) {
  return graph && !graph->nodes.empty() ? const_cast<SceneNode*>(&graph->nodes[0]) : nullptr;
}

SceneNode* NextSceneNode(const SceneGraph* graph, const SceneNode* node) {
  if (!graph || !node || node->walkIndex + 1 >= graph->nodes.size()) return nullptr;
  return const_cast<SceneNode*>(&graph->nodes[node->walkIndex + 1]);
}

SceneNodeType NodeType(const SceneNode* node) { return node ? node->type : SceneNodeType::Other; }

// Children are checked in the order they were added, across every field.
SceneNode* FirstChildOfType(const SceneNode* node, SceneNodeType type) {
  if (!node) return nullptr;
  for (size_t i = 0; i < node->children.size(); ++i)
    if (node->children[i] && node->children[i]->type == type) return node->children[i];
  return nullptr;
}

// Any field's child counts, not only one named geometry; the first child of either geometry type
// is returned.
SceneNode* ShapeGeometryNode(const SceneNode* shape) {
  if (!shape) return nullptr;
  for (size_t i = 0; i < shape->children.size(); ++i) {
    SceneNode* child = shape->children[i];
    if (child && (child->type == SceneNodeType::IndexedFaceSet || child->type == SceneNodeType::OtherGeometry))
      return child;
  }
  return nullptr;
}

// Field names are compared by content. EndField keeps a name only once per node, so at most one
// field matches.
const SceneField* FindSceneField(const SceneNode* node, const char* name) {
  if (!node || !name) return nullptr;
  for (const SceneField& field : node->fields)
    if (*field.name == name) return &field;
  return nullptr;
}

void MaterialDiffuseColor(const SceneNode* material, float rgb[3]) {
  // Missing components stay 0.8: "diffuseColor 1 0" gives (1, 0, 0.8).
  rgb[0] = rgb[1] = rgb[2] = 0.8f;
  const SceneField* field = FindSceneField(material, "diffuseColor");
  if (!field) return;
  for (size_t i = 0; i < 3 && i < field->numbers.size(); ++i) rgb[i] = ToFloat(field->numbers[i]);
}

const SceneField* CoordIndexField(const SceneNode* faceSet) { return FindSceneField(faceSet, "coordIndex"); }

int FieldValueCount(const SceneField* field) {
  if (!field) return 0;
  // Counts beyond int's range are capped at its maximum.
  return field->numbers.size() > 2147483647u ? 2147483647 : static_cast<int>(field->numbers.size());
}

double FieldValueAt(const SceneField* field, int position) {
  // A missing field or an out-of-range position reads as 0.
  if (!field || position < 0 || static_cast<size_t>(position) >= field->numbers.size()) return 0.0;
  return field->numbers[position];
}

int CoordinatePointCount(const SceneNode* coordinate) {
  const SceneField* field = FindSceneField(coordinate, "point");
  if (!field) return 0;
  // Numbers left over after the last full triple are ignored: 7 numbers make 2 points.
  const size_t points = field->numbers.size() / 3;
  return points > 2147483647u ? 2147483647 : static_cast<int>(points);
}

void CoordinatePoint(const SceneNode* coordinate, int position, float xyz[3]) {
  xyz[0] = xyz[1] = xyz[2] = 0.0f;
  const SceneField* field = FindSceneField(coordinate, "point");
  // Point 2 needs index 8 to be present; otherwise the point stays (0, 0, 0).
  if (!field || position < 0 || 3u * static_cast<size_t>(position) + 2 >= field->numbers.size()) return;
  for (int i = 0; i < 3; ++i) xyz[i] = ToFloat(field->numbers[3u * position + i]);
}
