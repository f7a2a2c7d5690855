// What the scene graph's two parsers share (not for callers of the scene graph).
#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/SceneGraph.h"

SceneNodeType SceneNodeTypeForName(std::string_view name);

// Items kept in blocks shared by many runs, each run whole within one block: a file of many
// small nodes costs no allocation a node, and nothing is copied as the blocks fill.
template <class T>
class SceneRunStore {
 public:
  // A copy of count items, kept as long as the store is.
  const T* Append(const T* items, size_t count) {
    if (count == 0) return nullptr;
    if (blocks_.empty() || used_ + count > size_) NewBlock(count);
    T* run = blocks_.back().get() + used_;
    for (size_t i = 0; i < count; ++i) run[i] = items[i];
    used_ += count;
    return run;
  }
  long long Bytes() const { return bytes_; }

 private:
  static constexpr size_t kBlockItems = 4096;
  void NewBlock(size_t count) {
    const size_t size = count > kBlockItems ? count : kBlockItems;
    blocks_.push_back(std::make_unique<T[]>(size));
    size_ = size;
    used_ = 0;
    bytes_ += static_cast<long long>(size * sizeof(T));
  }
  std::vector<std::unique_ptr<T[]>> blocks_;
  size_t size_ = 0, used_ = 0;
  long long bytes_ = 0;
};

// The numbers of the fields, a field's run growing in place as its numbers are read; a run that
// outgrows its block moves whole to a larger one (as a vector grows), and one whose numbers are
// all floats exactly is held as floats, in half the room.
class SceneNumberStore {
 public:
  void Begin() { runStart_ = used_; }
  bool Full() const { return used_ == size_; }
  // Room for the next number (Full before).
  void Grow();
  void Push(double value) { block_[used_++] = value; }
  size_t RunLength() const { return used_ - runStart_; }
  SceneNumbers End();
  // The run so far, taken out of the store (the run is ended without a field).
  std::vector<double> TakeRun();
  long long Bytes() const { return bytes_; }

 private:
  static constexpr size_t kBlockNumbers = 1 << 18;
  std::vector<std::unique_ptr<double[]>> blocks_;
  double* block_ = nullptr;
  size_t size_ = 0, used_ = 0, runStart_ = 0;
  long long bytes_ = 0;
};

// Where the graph keeps its fields, children, numbers and names.
struct SceneGraphStore {
  SceneRunStore<SceneField> fields;
  SceneRunStore<SceneLink> links;
  SceneNumberStore numbers;
  struct Name {
    std::string text;
    SceneNodeType type;
  };
  std::deque<Name> names;
  std::unordered_map<std::string_view, const Name*> nameIndex;  // views of names' texts
  long long nameBytes = 0;
  const Name& Intern(std::string_view name);
  long long defBytes = 0;  // the DEF names' entries
  long long shapes = 0, pointNumbers = 0, indexNumbers = 0;
};

// A graph as a parser reads it. A node is made (New), then opened: the fields and children
// given while it is the innermost node open are its own, kept together once it is closed. A
// child given while no node is open is a root. New and PushNumber fail, with graph->tooLarge
// and graph->error set, once the graph's fit test fails; the parser then stops.
class SceneBuilder {
 public:
  explicit SceneBuilder(SceneGraph* graph);
  SceneNode* New(std::string_view typeName);
  void Open(SceneNode* node);
  void Close();
  void AddChild(SceneNode* child, std::string_view field);
  // A field of the innermost open node (replacing one of the name given before), with the
  // numbers pushed since BeginNumbers.
  void BeginNumbers() { graph_->store->numbers.Begin(); }
  bool PushNumber(double value) {
    SceneNumberStore& numbers = graph_->store->numbers;
    if (numbers.Full() && !GrowNumbers()) return false;
    numbers.Push(value);
    return true;
  }
  std::vector<double> TakeNumbers() { return graph_->store->numbers.TakeRun(); }
  void EndField(std::string_view name, bool malformed);
  // The fit test now: false (said in the graph) when it fails.
  bool StillFits();

 private:
  bool GrowNumbers();
  struct OpenNode {
    SceneNode* node = nullptr;
    std::vector<SceneField> fields;
    std::vector<SceneLink> links;
  };
  SceneGraph* graph_;
  std::vector<OpenNode> open_;  // by depth; entries past depth_ keep their room for the next
  size_t depth_ = 0;
  const std::string* noField_;
  size_t nodesAtLastTest_ = 0;
};

// The XML encoding into the (cleared) graph; false with graph->error set.
// encoding, when given, is that of the bytes (else sensed from them as XML does).
bool ParseX3dXml(SceneGraph* graph, const char* data, size_t size, const char* encoding = nullptr);
