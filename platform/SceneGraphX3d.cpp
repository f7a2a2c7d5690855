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
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLString.hpp>
#include <xercesc/util/XMLUni.hpp>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

namespace {

namespace xc = xercesc;

// Names and numbers are ASCII; anything else becomes '?', which matches no node name and reads as no number.
std::string Narrow(const XMLCh* text) {
  std::string out;
  if (!text) return out;
  for (; *text; ++text) out.push_back(*text < 128 ? static_cast<char>(*text) : '?');
  return out;
}

enum class NumberList { Numbers, Word, TooLarge };

// A whole attribute value as numbers (blanks and commas between them), pushed to the builder as
// they are read, word by word (a value may be a whole mesh): Word when any word is no number.
NumberList ParseNumberList(const XMLCh* text, SceneBuilder* builder) {
  std::string word;
  const XMLCh* p = text;
  for (;;) {
    while (*p && (*p <= ' ' || *p == ',')) ++p;
    if (!*p) return NumberList::Numbers;
    word.clear();
    for (; *p && *p > ' ' && *p != ','; ++p) word.push_back(*p < 128 ? static_cast<char>(*p) : '?');
    double value = 0;
    if (!ParseSceneNumber(word, &value)) return NumberList::Word;
    if (!builder->PushNumber(value)) return NumberList::TooLarge;
  }
}

bool IsSkippedElement(const std::string& name) {
  return name == "ProtoDeclare" || name == "ExternProtoDeclare" || name == "ROUTE" ||
         name == "Script" || name == "IMPORT" || name == "EXPORT" || name == "IS" || name == "field" ||
         name == "fieldValue" || name == "head";
}

// Whether the parser's words are those of its failure to allocate (its OutOfMemoryException, or
// an error made of one).
bool SaysOutOfMemory(const XMLCh* message) {
  const std::string text = Narrow(message);
  return text.find("OutOfMemoryException") != std::string::npos || text.find("Out of memory") != std::string::npos;
}

class X3dHandler : public xc::DefaultHandler {
 public:
  struct Stopped {};

  explicit X3dHandler(SceneGraph* graph) : graph_(graph), builder_(graph) {}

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
    const std::string use = Attribute(attributes, "USE");
    if (!use.empty()) {
      // A name never defined is left out, as browsers do.
      const auto found = graph_->defs.find(use);
      if (found != graph_->defs.end() && found->second) AddChild(found->second, attributes);
      skipDepth_ = 1;  // a USE element has no content of its own
      return;
    }
    if (name == "ProtoInstance") {
      // Named as its prototype and of no built-in type; its field values are not read.
      const std::string prototype = Attribute(attributes, "name");
      SceneNode* instance = NewNode(prototype.empty() ? name : prototype);
      instance->type = SceneNodeType::Other;
      const std::string def = Attribute(attributes, "DEF");
      if (!def.empty()) Define(def, instance);
      AddChild(instance, attributes);
      builder_.Open(instance);
      builder_.Close();
      skipDepth_ = 1;
      return;
    }
    SceneNode* node = NewNode(name);
    AddChild(node, attributes);
    builder_.Open(node);
    for (XMLSize_t i = 0; i < attributes.getLength(); ++i) {
      const std::string field = Narrow(attributes.getLocalName(i));
      if (field == "DEF") {
        Define(Narrow(attributes.getValue(i)), node);
        continue;
      }
      // A value that is not all numbers is text, or a list with a fault: kept as malformed.
      builder_.BeginNumbers();
      const NumberList list = ParseNumberList(attributes.getValue(i), &builder_);
      if (list == NumberList::TooLarge) Stop(graph_->error);
      if (list == NumberList::Word) builder_.TakeNumbers();
      builder_.EndField(field, list == NumberList::Word);
    }
    stack_.push_back(node);
  }

  void endElement(const XMLCh* const, const XMLCh* const, const XMLCh* const) override {
    if (skipDepth_ > 0) {
      if (--skipDepth_ == 1) inBody_ = false;
      if (skipDepth_ == 0) prototype_.clear();
      return;
    }
    if (!stack_.empty()) {
      if (stack_.back()) builder_.Close();
      stack_.pop_back();
    }
    if (inScene_ && stack_.size() == 1) inScene_ = false;
  }

  void fatalError(const xc::SAXParseException& e) override {
    // The parser tells some of its own failures to allocate as errors of the text.
    if (SaysOutOfMemory(e.getMessage())) throw std::bad_alloc();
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

  // Stopped, said in the graph, when the graph no longer fits.
  SceneNode* NewNode(const std::string& name) {
    SceneNode* node = builder_.New(name);
    if (!node) Stop(graph_->error);
    return node;
  }

  void Define(const std::string& name, SceneNode* node) {
    const auto [entry, added] = graph_->defs.insert_or_assign(name, node);
    if (added) graph_->store->defBytes += static_cast<long long>(sizeof(*entry) + name.capacity() + 48);
    node->defined = true;
  }

  // To the node open, or a root under the Scene.
  void AddChild(SceneNode* child, const xc::Attributes& attributes) {
    builder_.AddChild(child, Attribute(attributes, "containerField"));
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
  SceneBuilder builder_;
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

namespace {

bool ParseX3dXmlWithXerces(SceneGraph* graph, const char* data, size_t size, const char* encoding);

}  // namespace

// Memory the parser could not have is std::bad_alloc, whatever form it took there, so that the
// open says the computer ran out of memory and not that the file is at fault.
bool ParseX3dXml(SceneGraph* graph, const char* data, size_t size, const char* encoding) {
  try {
    return ParseX3dXmlWithXerces(graph, data, size, encoding);
  } catch (const xc::OutOfMemoryException&) {
    throw std::bad_alloc();
  } catch (const xc::XMLException& e) {
    if (e.getCode() == xc::XMLExcepts::Out_Of_Memory) throw std::bad_alloc();
    if (graph->error.empty()) graph->error = "XML error: " + Narrow(e.getMessage());
    return false;
  }
}

namespace {

bool ParseX3dXmlWithXerces(SceneGraph* graph, const char* data, size_t size, const char* encoding) {
  // X3D and Scene above the nodes.
  if (ElementDepth(data, size, kMaxSceneGraphDepth + 2) > kMaxSceneGraphDepth + 2) {
    graph->tooDeep = true;
    graph->error = "the elements are nested too deeply";
    return false;
  }
  try {
    InitializeXercesOnce();
  } catch (const xc::XMLException& e) {
    if (e.getCode() == xc::XMLExcepts::Out_Of_Memory) throw;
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
    if (SaysOutOfMemory(e.getMessage())) throw std::bad_alloc();
    if (graph->error.empty()) graph->error = "XML error: " + Narrow(e.getMessage());
    return false;
  } catch (const xc::XMLException& e) {
    if (e.getCode() == xc::XMLExcepts::Out_Of_Memory) throw std::bad_alloc();
    if (graph->error.empty()) graph->error = "XML error: " + Narrow(e.getMessage());
    return false;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const xc::OutOfMemoryException&) {
    throw std::bad_alloc();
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

}  // namespace
