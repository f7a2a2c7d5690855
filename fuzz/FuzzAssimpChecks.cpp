// libFuzzer target: the NFF and Ogre XML checks, and the look for zeros in text, alone. They
// run inside the import helper, which stays uninstrumented, so no target that opens files
// reaches them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "formats/AssimpFileChecks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool nff = (data[0] & 1) == 0;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  std::string refusal;
  const bool passed = nff ? CheckNffRecords(text, &refusal) : CheckOgreXmlVertices(text, &refusal);
  // A refusal says why, and quotes a short piece of the file at most.
  if (passed != refusal.empty() || refusal.size() > 600) std::abort();
  // The look for zeros, over the same bytes as text of any width.
  const auto units = static_cast<TextUnits>((data[0] >> 1) % 6);
  const std::string zeros = ZeroInTextRefusal(data + 1, size - 1, units);
  if (zeros.size() > 600) std::abort();
  return 0;
}
