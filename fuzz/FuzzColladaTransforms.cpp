// libFuzzer target: the COLLADA transform check alone. It runs inside the import helper,
// which stays uninstrumented, so no target that opens files reaches it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "formats/ColladaTransforms.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string document(reinterpret_cast<const char*>(data), size);
  std::string text = document, refusal;
  bool rewritten = false;
  const bool passed = CheckColladaTransforms(&text, &refusal, &rewritten);
  // A refusal says why; a document is changed only when the check says so.
  if (passed == !refusal.empty()) std::abort();
  if (!rewritten && text != document) std::abort();
  // What the check refuses places the geometry for our own reader too.
  if (!passed && ColladaPlacement(document).empty()) std::abort();
  // The document handed to the library passes as it is.
  if (rewritten) {
    bool again = false;
    if (!CheckColladaTransforms(&text, &refusal, &again) || again) std::abort();
  }
  return 0;
}
