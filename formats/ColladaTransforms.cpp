#include "formats/ColladaTransforms.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <string_view>
#include <vector>

#include "formats/FiniteValues.h"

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

// A start or end tag: its local name (without a namespace prefix) and attributes.
struct Tag {
  std::string_view name;
  std::string_view attributes;
  bool closing = false;  // </name>
  bool empty = false;    // <name/>
  size_t end = 0;        // just past its '>'
};

// Calls visit(tag) for every start and end tag in document order until it returns false;
// comments, CDATA sections, declarations and processing instructions are passed over.
// A tag that does not end ends the walk (the parser refuses such a document).
template <class Visit>
void ForEachTag(std::string_view text, Visit visit) {
  constexpr size_t npos = std::string_view::npos;
  size_t p = 0;
  while ((p = text.find('<', p)) != npos) {
    const std::string_view rest = text.substr(p);
    const char* closer = rest.substr(0, 4) == "<!--"        ? "-->"
                         : rest.substr(0, 9) == "<![CDATA[" ? "]]>"
                         : rest.substr(0, 2) == "<?"        ? "?>"
                         : rest.substr(0, 2) == "<!"        ? ">"
                                                            : nullptr;
    if (closer) {
      const size_t at = text.find(closer, p + 2);
      if (at == npos) return;
      p = at + std::strlen(closer);
      continue;
    }
    Tag tag;
    size_t q = p + 1;
    if (q < text.size() && text[q] == '/') {
      tag.closing = true;
      ++q;
    }
    const size_t nameBegin = q;
    while (q < text.size() && !IsXmlBlank(text[q]) && text[q] != '>' && text[q] != '/') ++q;
    tag.name = text.substr(nameBegin, q - nameBegin);
    const size_t colon = tag.name.rfind(':');
    if (colon != npos) tag.name.remove_prefix(colon + 1);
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
    tag.empty = q > attributesBegin && text[q - 1] == '/';
    tag.attributes = text.substr(attributesBegin, q - attributesBegin - (tag.empty ? 1 : 0));
    tag.end = q + 1;
    if (!visit(tag)) return;
    p = q + 1;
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
std::string NodeLabel(const Tag& node) {
  for (const char* attribute : {"id", "name", "sid"}) {
    const std::string value = Attribute(node.attributes, attribute);
    if (!value.empty()) return "node \"" + value.substr(0, 60) + "\"";
  }
  return "a node";
}

// The text of an element up to its first child or end tag.
std::string_view Content(std::string_view text, const Tag& tag) {
  if (tag.empty) return {};
  const size_t end = text.find('<', tag.end);
  return text.substr(tag.end, (end == std::string_view::npos ? text.size() : end) - tag.end);
}

// An xs:double word (inf and nan included; beyond double's range an infinity).
bool ParseWord(std::string_view word, double* value) {
  const char* begin = word.data();
  const char* end = begin + word.size();
  bool negative = false;
  if (begin != end && (*begin == '+' || *begin == '-')) negative = *begin++ == '-';
  if (begin == end || *begin == '+' || *begin == '-') return false;
  std::from_chars_result result = std::from_chars(begin, end, *value);
  if (result.ec == std::errc::result_out_of_range) {
    long double wide = 0;
    result = std::from_chars(begin, end, wide);
    *value = result.ec == std::errc() ? static_cast<double>(wide) : std::numeric_limits<double>::infinity();
    if (result.ec == std::errc::result_out_of_range) result.ec = std::errc();
  }
  if (result.ec != std::errc() || result.ptr != end) return false;
  if (negative) *value = -*value;
  return true;
}

std::string Quoted(std::string_view word) {
  return word.size() > 40 ? std::string(word.substr(0, 40)) + "..." : std::string(word);
}

// Why the text of a transform of this kind is not what it takes ("holds 2 numbers, not
// 3"); empty when it is, with its numbers in values.
std::string TransformFault(const TransformKind& kind, std::string_view content, std::vector<double>* values) {
  values->clear();
  long long count = 0;
  size_t p = 0;
  while (p < content.size()) {
    while (p < content.size() && IsXmlBlank(content[p])) ++p;
    if (p >= content.size()) break;
    const size_t begin = p;
    while (p < content.size() && !IsXmlBlank(content[p])) ++p;
    const std::string_view word = content.substr(begin, p - begin);
    double value = 0;
    if (!ParseWord(word, &value)) return "holds the word \"" + Quoted(word) + "\", not a number";
    if (!IsFiniteFloat(value))
      return "holds " + Quoted(word) + ", not a finite number that a model can hold";
    if (++count <= kind.count) values->push_back(value);
  }
  if (count != kind.count) {
    const std::string held = count == 0 ? "no number" : count == 1 ? "1 number" : std::to_string(count) + " numbers";
    return "holds " + held + ", not " + std::to_string(kind.count);
  }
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

// The unit axis of a rotate's text, or no turn about a zero axis; empty when the text may stay.
std::string UnitRotate(const std::vector<double>& v) {
  const double length = std::hypot(v[0], std::hypot(v[1], v[2]));
  if (length == 0) return "0 0 1 0";
  if (std::fabs(length - 1.0) <= 1e-6) return {};
  return Number(v[0] / length) + " " + Number(v[1] / length) + " " + Number(v[2] / length) + " " + Number(v[3]);
}

// The node labels open at a tag (true when the tag was a node's).
bool FollowNodes(const Tag& tag, std::vector<std::string>* nodes) {
  if (tag.name != "node") return false;
  if (tag.closing) {
    if (!nodes->empty()) nodes->pop_back();
  } else if (!tag.empty) {
    nodes->push_back(NodeLabel(tag));
  }
  return true;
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
  std::vector<std::string> nodes;
  std::vector<double> values;
  ForEachTag(*text, [&](const Tag& tag) {
    if (FollowNodes(tag, &nodes) || tag.closing || nodes.empty()) return true;
    const TransformKind* kind = FindKind(tag.name);
    if (!kind) return true;
    const std::string_view content = Content(*text, tag);
    const std::string fault = std::strcmp(kind->name, "skew") == 0 ? "is a transform this program does not read"
                                                                   : TransformFault(*kind, content, &values);
    if (!fault.empty()) {
      *refusal = "This scene cannot be opened: the " + std::string(kind->name) + " of " + nodes.back() + " " + fault + ".";
      return false;
    }
    if (std::strcmp(kind->name, "rotate") == 0) {
      std::string unit = UnitRotate(values);
      if (!unit.empty()) edits.push_back(Edit{tag.end, content.size(), std::move(unit)});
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
  std::vector<std::string> nodes;
  std::set<std::string> instanced;
  std::vector<double> values;
  ForEachTag(text, [&](const Tag& tag) {
    if (FollowNodes(tag, &nodes) || tag.closing || nodes.empty()) return true;
    if (tag.name == "instance_node" || tag.name == "instance_controller") {
      found = "an " + std::string(tag.name) + " in " + nodes.back();
      return false;
    }
    if (tag.name == "instance_geometry") {
      const std::string url = Attribute(tag.attributes, "url");
      if (instanced.insert(url).second) return true;
      found = "a second instance of geometry \"" + url.substr(0, 60) + "\" in " + nodes.back();
      return false;
    }
    const TransformKind* kind = FindKind(tag.name);
    if (!kind) return true;
    if (TransformFault(*kind, Content(text, tag), &values).empty() && IsIdentity(*kind, values)) return true;
    found = "the " + std::string(kind->name) + " of " + nodes.back();
    return false;
  });
  return found;
}
