// The X3D XML encoding through Xerces-C's SAX2 reader: an element under <Scene> is a
// node, its attributes are its fields, its child elements its children. No external
// DTD or entity is ever fetched, and entity expansion is bounded.
#include "platform/SceneGraphX3d.h"

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/sax2/Attributes.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>
#include <xercesc/sax2/XMLReaderFactory.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLString.hpp>
#include <xercesc/util/XMLUni.hpp>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

namespace {

namespace xc = xercesc;

// Names and numbers are ASCII; anything else becomes '?', which matches no node name and reads as no number.
std::string Narrow(const XMLCh* text) {
  std::string out;
  if (!text) return out;
  for (; *text; ++text) out.push_back(*text < 128 ? static_cast<char>(*text) : '?');
  return out;
}

// A whole attribute value as numbers (blanks and commas between them); false when any word is no number.
bool ParseNumberList(const std::string& text, std::vector<double>* numbers) {
  size_t p = 0;
  for (;;) {
    while (p < text.size() && (static_cast<unsigned char>(text[p]) <= ' ' || text[p] == ',')) ++p;
    if (p >= text.size()) return true;
    size_t q = p;
    while (q < text.size() && static_cast<unsigned char>(text[q]) > ' ' && text[q] != ',') ++q;
    double value = 0;
    if (!ParseSceneNumber(std::string_view(text).substr(p, q - p), &value)) return false;
    numbers->push_back(value);
    p = q;
  }
}

bool IsSkippedElement(const std::string& name) {
  return name == "ProtoDeclare" || name == "ExternProtoDeclare" || name == "ROUTE" ||
         name == "Script" || name == "IMPORT" || name == "EXPORT" || name == "IS" || name == "field" ||
         name == "fieldValue" || name == "head";
}

class X3dHandler : public xc::DefaultHandler {
 public:
  struct Stopped {};

  explicit X3dHandler(SceneGraph* graph) : graph_(graph) {}

  bool SawScene() const { return sawScene_; }

  void startElement(const XMLCh* const, const XMLCh* const localname, const XMLCh* const,
                    const xc::Attributes& attributes) override {
    // Every element counts, skipped or not and wherever it comes from (entities expand
    // to elements no text of the file shows); X3D and Scene stand above the nodes.
    if (stack_.size() + skipDepth_ >= static_cast<size_t>(kMaxSceneGraphDepth) + 2) {
      graph_->tooDeep = true;
      Stop("the elements are nested too deeply");
    }
    const std::string name = Narrow(localname);
    if (skipDepth_ > 0) {
      ++skipDepth_;
      // The ProtoBody stands right below its ProtoDeclare.
      if (!prototype_.empty() && skipDepth_ == 2) inBody_ = name == "ProtoBody";
      else if (inBody_ && HoldsShape(name, attributes)) graph_->prototypes[prototype_] = true;
      return;
    }
    if (!sawRoot_) {
      if (name != "X3D") Stop("the root element is not X3D");
      sawRoot_ = true;
      stack_.push_back(nullptr);
      return;
    }
    if (!inScene_) {
      if (name == "Scene") {
        inScene_ = sawScene_ = true;
        stack_.push_back(nullptr);
      } else {
        skipDepth_ = 1;  // head and anything else outside the scene
      }
      return;
    }
    if (IsSkippedElement(name)) {
      skipDepth_ = 1;
      // A declaration is not expanded; the graph keeps its name, and whether its body holds a shape.
      if (name == "ProtoDeclare" || name == "ExternProtoDeclare") {
        const std::string declared = Attribute(attributes, "name");
        graph_->prototypes[declared] = false;
        if (name == "ProtoDeclare") prototype_ = declared;
      }
      return;
    }
    SceneNode* parent = stack_.back();
    const std::string use = Attribute(attributes, "USE");
    if (!use.empty()) {
      // A name never defined is left out, as browsers do.
      const auto found = graph_->defs.find(use);
      if (found != graph_->defs.end() && found->second) AddChild(parent, found->second, attributes);
      skipDepth_ = 1;  // a USE element has no content of its own
      return;
    }
    if (name == "ProtoInstance") {
      // Named as its prototype and of no built-in type; its field values are not read.
      const std::string prototype = Attribute(attributes, "name");
      SceneNode* instance = AddSceneNode(graph_, prototype.empty() ? name : prototype);
      instance->type = SceneNodeType::Other;
      instance->defName = Attribute(attributes, "DEF");
      if (!instance->defName.empty()) graph_->defs[instance->defName] = instance;
      AddChild(parent, instance, attributes);
      skipDepth_ = 1;
      return;
    }
    SceneNode* node = AddSceneNode(graph_, name);
    AddChild(parent, node, attributes);
    for (XMLSize_t i = 0; i < attributes.getLength(); ++i) {
      const std::string field = Narrow(attributes.getLocalName(i));
      const std::string value = Narrow(attributes.getValue(i));
      if (field == "DEF") {
        node->defName = value;
        graph_->defs[value] = node;
        continue;
      }
      // A value that is not all numbers is text, or a list with a fault: kept as malformed.
      std::vector<double> numbers;
      if (ParseNumberList(value, &numbers)) SetSceneField(node, field, std::move(numbers));
      else SetSceneField(node, field, {}, true);
    }
    stack_.push_back(node);
  }

  void endElement(const XMLCh* const, const XMLCh* const, const XMLCh* const) override {
    if (skipDepth_ > 0) {
      if (--skipDepth_ == 1) inBody_ = false;
      if (skipDepth_ == 0) prototype_.clear();
      return;
    }
    if (!stack_.empty()) stack_.pop_back();
    if (inScene_ && stack_.size() == 1) inScene_ = false;
  }

  void fatalError(const xc::SAXParseException& e) override {
    Stop("XML error at line " + std::to_string(e.getLineNumber()) + ": " + Narrow(e.getMessage()));
  }

  // External entities and DTDs are never read: each resolves to nothing.
  xc::InputSource* resolveEntity(const XMLCh* const, const XMLCh* const) override {
    static const XMLByte kNothing[1] = {0};
    return new xc::MemBufInputSource(kNothing, 0, "none", false);
  }

 private:
  [[noreturn]] void Stop(const std::string& why) {
    if (graph_->error.empty()) graph_->error = why;
    throw Stopped{};
  }

  void AddChild(SceneNode* parent, SceneNode* child, const xc::Attributes& attributes) {
    if (!parent) {
      graph_->roots.push_back(child);
      return;
    }
    parent->children.push_back(child);
    parent->childFields.push_back(Attribute(attributes, "containerField"));
  }

  // A Shape, or an instance of a prototype whose body holds one.
  bool HoldsShape(const std::string& element, const xc::Attributes& attributes) const {
    if (element == "Shape") return true;
    if (element != "ProtoInstance") return false;
    const auto prototype = graph_->prototypes.find(Attribute(attributes, "name"));
    return prototype != graph_->prototypes.end() && prototype->second;
  }

  static std::string Attribute(const xc::Attributes& attributes, const char* name) {
    for (XMLSize_t i = 0; i < attributes.getLength(); ++i)
      if (Narrow(attributes.getLocalName(i)) == name) return Narrow(attributes.getValue(i));
    return std::string();
  }

  SceneGraph* graph_;
  std::vector<SceneNode*> stack_;  // null for X3D and Scene
  int skipDepth_ = 0;
  std::string prototype_;  // the ProtoDeclare being skipped
  bool inBody_ = false;    // within its ProtoBody
  bool sawRoot_ = false;
  bool inScene_ = false;
  bool sawScene_ = false;
};

// The deepest element nesting of the text, counted up to limit + 1 (the XML parser's
// time grows with the square of the depth, so a deep file is refused before it).
// Comments, CDATA, processing instructions, declarations and quoted attribute values
// are passed over; the count need not be exact for text the XML parser would refuse.
int ElementDepth(const char* data, size_t size, int limit) {
  const char* p = data;
  const char* const end = data + size;
  auto skipPast = [&](const char* what) {
    const size_t n = std::strlen(what);
    const char* found = std::search(p, end, what, what + n);
    p = found == end ? end : found + n;
  };
  int depth = 0, deepest = 0;
  while (p < end) {
    p = static_cast<const char*>(std::memchr(p, '<', end - p));
    if (!p) break;
    ++p;
    if (p >= end) break;
    if (*p == '!') {
      if (end - p >= 3 && p[1] == '-' && p[2] == '-') skipPast("-->");
      else if (end - p >= 8 && std::memcmp(p, "![CDATA[", 8) == 0) skipPast("]]>");
      else skipPast(">");  // a declaration (an internal subset's '>' inside only ends it early)
      continue;
    }
    if (*p == '?') {
      skipPast("?>");
      continue;
    }
    const bool closing = *p == '/';
    char quote = 0;
    const char* q = p;
    for (; q < end; ++q) {
      if (quote) {
        if (*q == quote) quote = 0;
      } else if (*q == '"' || *q == '\'') {
        quote = *q;
      } else if (*q == '>') {
        break;
      }
    }
    const bool empty = q < end && q > p && q[-1] == '/';
    p = q < end ? q + 1 : end;
    if (closing) {
      if (depth > 0) --depth;
    } else if (!empty && ++depth > deepest) {
      deepest = depth;
      if (deepest > limit) break;
    }
  }
  return deepest;
}

// Xerces stays initialised for the life of the process once an X3D file was read.
void InitializeXercesOnce() {
  static std::once_flag once;
  std::call_once(once, [] { xc::XMLPlatformUtils::Initialize(); });
}

}  // namespace

bool ParseX3dXml(SceneGraph* graph, const char* data, size_t size, const char* encoding) {
  // X3D and Scene above the nodes.
  if (ElementDepth(data, size, kMaxSceneGraphDepth + 2) > kMaxSceneGraphDepth + 2) {
    graph->tooDeep = true;
    graph->error = "the elements are nested too deeply";
    return false;
  }
  try {
    InitializeXercesOnce();
  } catch (const xc::XMLException&) {
    graph->error = "the XML parser cannot start";
    return false;
  }
  // The handler and the limits outlive the reader that points to them.
  X3dHandler handler(graph);
  xc::SecurityManager security;
  security.setEntityExpansionLimit(1000);
  std::unique_ptr<xc::SAX2XMLReader> reader(xc::XMLReaderFactory::createXMLReader());
  reader->setFeature(xc::XMLUni::fgSAX2CoreValidation, false);
  reader->setFeature(xc::XMLUni::fgXercesLoadExternalDTD, false);
  reader->setFeature(xc::XMLUni::fgXercesSchema, false);
  reader->setProperty(xc::XMLUni::fgXercesSecurityManager, &security);
  reader->setContentHandler(&handler);
  reader->setErrorHandler(&handler);
  reader->setEntityResolver(&handler);
  xc::MemBufInputSource input(reinterpret_cast<const XMLByte*>(data), size, "scene.x3d", false);
  // Wide text without a byte-order mark is no XML the parser can sense.
  if (encoding) {
    XMLCh* name = xc::XMLString::transcode(encoding);
    input.setEncoding(name);  // copied
    xc::XMLString::release(&name);
  }
  try {
    reader->parse(input);
  } catch (const X3dHandler::Stopped&) {
    return false;
  } catch (const xc::SAXParseException& e) {
    if (graph->error.empty()) graph->error = "XML error: " + Narrow(e.getMessage());
    return false;
  } catch (const xc::XMLException& e) {
    if (graph->error.empty()) graph->error = "XML error: " + Narrow(e.getMessage());
    return false;
  } catch (...) {
    if (graph->error.empty()) graph->error = "the XML parser failed";
    return false;
  }
  if (!handler.SawScene()) {
    graph->error = "the X3D file has no Scene";
    return false;
  }
  return true;
}
