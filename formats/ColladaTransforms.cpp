#include "formats/ColladaTransforms.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include <assimp/fast_atof.h>

#include "formats/FiniteValues.h"
#include "formats/TextIo.h"

namespace {

struct TransformKind {
  const char* name;
  int count;
};

constexpr TransformKind kTransforms[] = {{"translate", 3}, {"rotate", 4}, {"scale", 3},
                                         {"matrix", 16},   {"lookat", 9}, {"skew", 7}};

const TransformKind* FindKind(std::string_view name) {
  for (const TransformKind& kind : kTransforms)
    if (name == kind.name) return &kind;
  return nullptr;
}

bool IsXmlBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// ---- the document's markup ------------------------------------------------------

enum class Markup { StartTag, EndTag, Text, CData, Other };

struct Token {
  Markup kind = Markup::Other;
  std::string_view name;        // a tag's local name (without a namespace prefix)
  std::string_view attributes;  // a start tag's
  bool empty = false;           // <name/>
  std::string_view content;     // text as it stands (references unresolved), a CDATA section's inside
  size_t begin = 0, end = 0;    // the token's bytes
};

// Just past the '>' that ends the declaration at p (a DOCTYPE's internal subset, whose
// declarations hold '>' of their own, included); npos when it does not end.
size_t DeclarationEnd(std::string_view text, size_t p) {
  constexpr size_t npos = std::string_view::npos;
  int brackets = 0;
  char quote = 0;
  for (size_t q = p + 2; q < text.size(); ++q) {
    const char c = text[q];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (text.compare(q, 4, "<!--") == 0) {
      const size_t close = text.find("-->", q + 4);
      if (close == npos) return npos;
      q = close + 2;
    } else if (c == '[') {
      ++brackets;
    } else if (c == ']') {
      --brackets;
    } else if (c == '>' && brackets <= 0) {
      return q + 1;
    }
  }
  return npos;
}

// Calls visit(token) for every tag, text and CDATA section in document order until it
// returns false; comments, processing instructions and declarations are Other. Markup
// that does not end ends the walk (the parser refuses such a document).
template <class Visit>
void ForEachToken(std::string_view text, Visit visit) {
  constexpr size_t npos = std::string_view::npos;
  size_t p = 0;
  while (p < text.size()) {
    Token token;
    token.begin = p;
    if (text[p] != '<') {
      const size_t next = text.find('<', p);
      token.kind = Markup::Text;
      token.end = next == npos ? text.size() : next;
      token.content = text.substr(p, token.end - p);
    } else if (text.compare(p, 4, "<!--") == 0 || text.compare(p, 2, "<?") == 0) {
      const bool comment = text[p + 1] == '!';
      const size_t close = text.find(comment ? "-->" : "?>", p + (comment ? 4 : 2));
      if (close == npos) return;
      token.end = close + (comment ? 3 : 2);
    } else if (text.compare(p, 9, "<![CDATA[") == 0) {
      const size_t close = text.find("]]>", p + 9);
      if (close == npos) return;
      token.kind = Markup::CData;
      token.content = text.substr(p + 9, close - p - 9);
      token.end = close + 3;
    } else if (text.compare(p, 2, "<!") == 0) {
      token.end = DeclarationEnd(text, p);
      if (token.end == npos) return;
    } else {
      size_t q = p + 1;
      token.kind = Markup::StartTag;
      if (q < text.size() && text[q] == '/') {
        token.kind = Markup::EndTag;
        ++q;
      }
      const size_t nameBegin = q;
      while (q < text.size() && !IsXmlBlank(text[q]) && text[q] != '>' && text[q] != '/') ++q;
      token.name = text.substr(nameBegin, q - nameBegin);
      const size_t colon = token.name.rfind(':');
      if (colon != npos) token.name.remove_prefix(colon + 1);
      const size_t attributesBegin = q;
      char quote = 0;
      for (; q < text.size(); ++q) {
        const char c = text[q];
        if (quote) {
          if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
          quote = c;
        } else if (c == '>') {
          break;
        }
      }
      if (q >= text.size()) return;
      token.empty = q > attributesBegin && text[q - 1] == '/';
      token.attributes = text.substr(attributesBegin, q - attributesBegin - (token.empty ? 1 : 0));
      token.end = q + 1;
    }
    if (!visit(token)) return;
    p = token.end;
  }
}

void AppendUtf8(unsigned long code, std::string* out) {
  if (code < 0x80) {
    out->push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (code >> 6)));
    out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (code >> 12)));
    out->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (code >> 18)));
    out->push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

// Text as the XML parser gives it: character references and the five predefined
// entities resolved; any other reference stays as written, as the library's parser leaves it.
void AppendResolved(std::string_view raw, std::string* out) {
  static const std::pair<std::string_view, char> kEntities[] = {
      {"lt;", '<'}, {"gt;", '>'}, {"amp;", '&'}, {"quot;", '"'}, {"apos;", '\''}};
  size_t p = 0;
  while (p < raw.size()) {
    const size_t amp = raw.find('&', p);
    out->append(raw.substr(p, (amp == std::string_view::npos ? raw.size() : amp) - p));
    if (amp == std::string_view::npos) return;
    p = amp + 1;
    const std::string_view rest = raw.substr(p);
    bool resolved = false;
    if (rest.size() > 1 && rest[0] == '#') {
      const bool hex = rest[1] == 'x';
      const size_t digitsBegin = hex ? 2 : 1;
      const size_t semicolon = rest.find(';');
      unsigned long code = 0;
      if (semicolon != std::string_view::npos && semicolon > digitsBegin && semicolon - digitsBegin <= 8) {
        const std::from_chars_result read =
            std::from_chars(rest.data() + digitsBegin, rest.data() + semicolon, code, hex ? 16 : 10);
        if (read.ec == std::errc() && read.ptr == rest.data() + semicolon && code > 0 && code <= 0x10FFFF) {
          AppendUtf8(code, out);
          p += semicolon + 1;
          resolved = true;
        }
      }
    } else {
      for (const auto& entity : kEntities)
        if (rest.substr(0, entity.first.size()) == entity.first) {
          out->push_back(entity.second);
          p += entity.first.size();
          resolved = true;
          break;
        }
    }
    if (!resolved) out->push_back('&');
  }
}

std::string Attribute(std::string_view attributes, std::string_view name) {
  size_t p = 0;
  const size_t n = attributes.size();
  while (p < n) {
    while (p < n && IsXmlBlank(attributes[p])) ++p;
    const size_t nameBegin = p;
    while (p < n && attributes[p] != '=' && !IsXmlBlank(attributes[p])) ++p;
    const std::string_view attribute = attributes.substr(nameBegin, p - nameBegin);
    while (p < n && IsXmlBlank(attributes[p])) ++p;
    if (p >= n || attributes[p] != '=') {
      ++p;
      continue;
    }
    ++p;
    while (p < n && IsXmlBlank(attributes[p])) ++p;
    if (p >= n || (attributes[p] != '"' && attributes[p] != '\'')) return {};
    const char quote = attributes[p++];
    const size_t valueEnd = attributes.find(quote, p);
    if (valueEnd == std::string_view::npos) return {};
    if (attribute == name) return std::string(attributes.substr(p, valueEnd - p));
    p = valueEnd + 1;
  }
  return {};
}

// "node "arm"" by the node's id, name or sid; "a node" without any.
std::string NodeLabel(std::string_view attributes) {
  for (const char* attribute : {"id", "name", "sid"}) {
    const std::string value = Attribute(attributes, attribute);
    if (!value.empty()) return "node \"" + PrintableText(value, 60) + "\"";
  }
  return "a node";
}

// ---- the nodes of the scene -----------------------------------------------------

// An element that is a direct child of a scene node: the library reads a node's own
// transforms and instances, and passes over anything of those names elsewhere (in an
// <extra>, say, whose content is free).
struct NodeChild {
  std::string_view name, attributes;
  const std::string* node = nullptr;  // its node's label
  // A transform's text as XML gives it (its own text, CDATA sections included, without
  // comments or child elements), and the bytes between its tags.
  std::string text;
  size_t contentBegin = 0, contentEnd = 0;
  // The library reads a transform's first piece of text alone (the first CDATA section
  // or text that is not blank): true when text past it is not blank.
  bool split = false;
};

// Calls visit(child) for each child of a scene node (a node of a visual scene or of the
// document's library of nodes, or one inside such a node) until it returns false: a
// transform at its end tag, with its text, anything else at its start tag.
template <class Visit>
void ForEachNodeChild(std::string_view text, Visit visit) {
  // One byte per open element keeps a document nested deep from costing more than its size.
  enum Open : char { kPlain, kSceneLibrary, kSceneRoot, kSceneNode };
  std::vector<Open> open;
  std::vector<std::string> nodes;
  NodeChild transform;
  size_t transformDepth = 0;  // the open elements around its text, 0 outside a transform
  bool firstPieceTaken = false;
  auto pop = [&] {
    if (open.empty()) return;
    if (open.back() == kSceneNode) nodes.pop_back();
    open.pop_back();
  };
  ForEachToken(text, [&](const Token& token) {
    const bool inTransform = transformDepth > 0 && open.size() == transformDepth;
    switch (token.kind) {
      case Markup::Text:
      case Markup::CData: {
        if (!inTransform) return true;
        const size_t before = transform.text.size();
        if (token.kind == Markup::CData) transform.text.append(token.content);
        else AppendResolved(token.content, &transform.text);
        bool blank = true;
        for (size_t i = before; blank && i < transform.text.size(); ++i) blank = IsXmlBlank(transform.text[i]);
        if (!firstPieceTaken && (!blank || token.kind == Markup::CData)) firstPieceTaken = true;
        else if (!blank) transform.split = true;
        return true;
      }
      case Markup::EndTag:
        if (inTransform) {
          transformDepth = 0;
          transform.contentEnd = token.begin;
          const bool more = visit(transform);
          pop();
          return more;
        }
        pop();
        return true;
      case Markup::StartTag:
        break;
      default:
        return true;
    }
    if (transformDepth > 0) {  // an element inside a transform
      if (!token.empty) open.push_back(kPlain);
      return true;
    }
    const Open parent = open.empty() ? kPlain : open.back();
    Open kind = kPlain;
    if (open.size() == 1 && token.name == "library_visual_scenes") {
      kind = kSceneLibrary;
    } else if ((open.size() == 1 && token.name == "library_nodes") ||
               (parent == kSceneLibrary && token.name == "visual_scene")) {
      kind = kSceneRoot;
    } else if (token.name == "node" && (parent == kSceneRoot || parent == kSceneNode)) {
      kind = kSceneNode;
    } else if (parent == kSceneNode) {
      NodeChild child;
      child.name = token.name;
      child.attributes = token.attributes;
      child.node = &nodes.back();
      child.contentBegin = child.contentEnd = token.end;
      if (token.empty || !FindKind(token.name)) {
        if (!visit(child)) return false;
      } else {
        transform = std::move(child);
        transformDepth = open.size() + 1;
        firstPieceTaken = false;
      }
    }
    if (token.empty) return true;
    open.push_back(kind);
    if (kind == kSceneNode) nodes.push_back(NodeLabel(token.attributes));
    return true;
  });
}

// ---- numbers ----------------------------------------------------------------------

// The value a word writes: an xs:double, or one with the decimal comma the library takes
// (a comma before a digit). Beyond double's range an infinity, below it 0.
bool WrittenValue(std::string_view word, double* value) {
  std::string text(word);
  for (size_t i = 0; i + 1 < text.size(); ++i)
    if (text[i] == ',' && text[i + 1] >= '0' && text[i + 1] <= '9') text[i] = '.';
  const char* begin = text.data();
  const char* end = begin + text.size();
  bool negative = false;
  if (begin != end && (*begin == '+' || *begin == '-')) negative = *begin++ == '-';
  if (begin == end || *begin == '+' || *begin == '-') return false;
  std::from_chars_result result = std::from_chars(begin, end, *value);
  if (result.ec == std::errc::result_out_of_range) {
    long double wide = 0;
    result = std::from_chars(begin, end, wide);
    if (result.ec == std::errc()) {
      *value = static_cast<double>(wide);
    } else if (result.ec == std::errc::result_out_of_range) {
      // Past even that range: tiny when its exponent is negative, or it has none and no whole part.
      const size_t e = text.find_first_of("eE");
      const size_t wholeEnd = std::min(text.find('.'), text.size());
      const bool tiny = e != std::string::npos ? e + 1 < text.size() && text[e + 1] == '-'
                                               : text.find_first_not_of('0', begin - text.data()) >= wholeEnd;
      *value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
      result.ec = std::errc();
    }
  }
  if (result.ec != std::errc() || result.ptr != end) return false;
  if (negative) *value = -*value;
  return true;
}

// What the library's number reader throws.
struct NotANumber {
  template <class... Parts>
  explicit NotANumber(Parts&&...) {}
};

// A word read by the library's own number reader; false when it does not read all of it
// (it reads an integer part too long for it as 0 without passing it).
bool LibraryValue(std::string_view word, double* value) {
  const std::string text(word);
  ai_real read = 0;
  try {
    const char* end = Assimp::fast_atoreal_move<ai_real, NotANumber>(text.c_str(), read);
    if (end != text.c_str() + text.size()) return false;
  } catch (const NotANumber&) {
    return false;
  }
  *value = read;
  return true;
}

std::string Quoted(std::string_view word) { return PrintableText(word, 40); }

// Why a transform's text is not what its kind takes ("holds 2 numbers, not 3"); empty
// when it is, with its numbers as the library reads them in values.
std::string TransformFault(const TransformKind& kind, const NodeChild& transform, std::vector<double>* values) {
  values->clear();
  const std::string_view content = transform.text;
  long long count = 0;
  size_t p = 0;
  while (p < content.size()) {
    while (p < content.size() && IsXmlBlank(content[p])) ++p;
    if (p >= content.size()) break;
    const size_t begin = p;
    while (p < content.size() && !IsXmlBlank(content[p])) ++p;
    const std::string_view word = content.substr(begin, p - begin);
    double written = 0, read = 0;
    if (!WrittenValue(word, &written)) return "holds the word \"" + Quoted(word) + "\", not a number";
    if (!IsFiniteFloat(written)) return "holds " + Quoted(word) + ", not a finite number that a model can hold";
    // It wraps an integer part of twenty digits or more, and multiplies by its power of ten in float.
    if (!LibraryValue(word, &read) || !std::isfinite(read) ||
        std::fabs(read - written) > 1e-5 * std::fabs(written) + 1e-30)
      return "holds " + Quoted(word) + ", a number the library does not read right";
    if (++count <= kind.count) values->push_back(read);
  }
  if (count != kind.count) {
    const std::string held = count == 0 ? "no number" : count == 1 ? "1 number" : std::to_string(count) + " numbers";
    return "holds " + held + ", not " + std::to_string(kind.count);
  }
  if (transform.split)
    return "holds text past a comment, CDATA section or element within it, which the library does not read";
  return {};
}

bool IsIdentity(const TransformKind& kind, const std::vector<double>& v) {
  const std::string_view name = kind.name;
  if (name == "translate") return v[0] == 0 && v[1] == 0 && v[2] == 0;
  if (name == "rotate") return (v[0] == 0 && v[1] == 0 && v[2] == 0) || std::fmod(v[3], 360.0) == 0;
  if (name == "scale") return v[0] == 1 && v[1] == 1 && v[2] == 1;
  if (name == "matrix") {
    for (int i = 0; i < 16; ++i)
      if (v[i] != (i % 5 == 0 ? 1.0 : 0.0)) return false;
    return true;
  }
  return false;  // a lookat or a skew
}

std::string Number(double value) {
  char text[32];
  const std::to_chars_result written = std::to_chars(text, text + sizeof text, value);
  return std::string(text, written.ptr);
}

// The unit axis of a rotate's numbers, or no turn about a zero axis; empty when the text may stay.
std::string UnitRotate(const std::vector<double>& v) {
  const double length = std::hypot(v[0], std::hypot(v[1], v[2]));
  if (length == 0) return "0 0 1 0";
  if (std::fabs(length - 1.0) <= 1e-6) return {};
  return Number(v[0] / length) + " " + Number(v[1] / length) + " " + Number(v[2] / length) + " " + Number(v[3]);
}

}  // namespace

bool CheckColladaTransforms(std::string* text, std::string* refusal, bool* rewritten) {
  refusal->clear();
  *rewritten = false;
  struct Edit {
    size_t begin, length;
    std::string with;
  };
  std::vector<Edit> edits;
  std::vector<double> values;
  ForEachNodeChild(*text, [&](const NodeChild& child) {
    const TransformKind* kind = FindKind(child.name);
    if (!kind) return true;
    const std::string fault = std::strcmp(kind->name, "skew") == 0 ? "is a transform this program does not read"
                                                                   : TransformFault(*kind, child, &values);
    if (!fault.empty()) {
      *refusal = "This scene cannot be opened: the " + std::string(kind->name) + " of " + *child.node + " " + fault + ".";
      return false;
    }
    if (std::strcmp(kind->name, "rotate") == 0) {
      std::string unit = UnitRotate(values);
      if (!unit.empty())
        edits.push_back(Edit{child.contentBegin, child.contentEnd - child.contentBegin, std::move(unit)});
    }
    return true;
  });
  if (!refusal->empty()) return false;
  for (auto edit = edits.rbegin(); edit != edits.rend(); ++edit) text->replace(edit->begin, edit->length, edit->with);
  *rewritten = !edits.empty();
  return true;
}

std::string ColladaPlacement(const std::string& text) {
  std::string found;
  std::set<std::string> instanced;
  std::vector<double> values;
  ForEachNodeChild(text, [&](const NodeChild& child) {
    if (child.name == "instance_node" || child.name == "instance_controller") {
      found = "an " + std::string(child.name) + " in " + *child.node;
      return false;
    }
    if (child.name == "instance_geometry") {
      const std::string url = Attribute(child.attributes, "url");
      if (instanced.insert(url).second) return true;
      found = "a second instance of geometry \"" + PrintableText(url, 60) + "\" in " + *child.node;
      return false;
    }
    const TransformKind* kind = FindKind(child.name);
    if (!kind) return true;
    if (TransformFault(*kind, child, &values).empty() && IsIdentity(*kind, values)) return true;
    found = "the " + std::string(kind->name) + " of " + *child.node;
    return false;
  });
  return found;
}
