/*
 * Drives the processor, memory and adapter probes with fakes: a CPUID callback answering from a
 * leaf table, fixed texts in the meminfo and status formats of /proc, and a hand-built adapter
 * list, with one live call each for memory and adapters.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "platform/SystemProbes.h"

namespace {

// A fake processor: leaves answered from a table, the rest refused.
std::map<unsigned, std::array<unsigned, 4>> gLeaves;

// Copies the four registers of a leaf in the table; any other leaf returns false, which the probes
// see as a refused leaf.
bool FakeCpuid(unsigned leaf, unsigned registers[4]) {
  auto it = gLeaves.find(leaf);
  if (it == gLeaves.end()) return false;
  std::memcpy(registers, it->second.data(), 16);
  return true;
}

// Zero-pads the text to 16 bytes, strnlen keeping the copy inside the text, so shorter brand
// pieces end in NUL.
std::array<unsigned, 4> Text16(const char* text) {
  std::array<unsigned, 4> r{};
  char bytes[16] = {};
  std::memcpy(bytes, text, strnlen(text, 16));
  std::memcpy(r.data(), bytes, 16);
  return r;
}

unsigned Word(const char* four) {
  unsigned w = 0;
  std::memcpy(&w, four, 4);
  return w;
}

}  // namespace

TEST(SystemProbes, CpuVendorAndBrandFromLeaves) {
  gLeaves.clear();
  // The vendor is read back from registers 1, 3 and 2 in that order, which is why the pieces are
  // stored out of reading order.
  gLeaves[0] = {13, Word("Genu"), Word("ntel"), Word("ineI")};
  // The first register of this leaf is the highest extended leaf; 0x80000004 lets all three brand
  // leaves be read, while 0x80000001 below leaves the brand empty.
  gLeaves[0x80000000u] = {0x80000004u, 0, 0, 0};
  gLeaves[0x80000002u] = Text16("  Test CPU Model");
  gLeaves[0x80000003u] = Text16(" 9000 @ 3.00GHz");
  gLeaves[0x80000004u] = Text16("");
  EXPECT_EQ(GetCpuVendorString(FakeCpuid), "GenuineIntel");
  EXPECT_EQ(GetCpuBrandString(FakeCpuid), "  Test CPU Model 9000 @ 3.00GHz");

  // Without brand leaves: an empty brand, the vendor still shown.
  gLeaves.erase(0x80000002u);
  gLeaves[0x80000000u] = {0x80000001u, 0, 0, 0};
  EXPECT_EQ(GetCpuBrandString(FakeCpuid), "");
  EXPECT_EQ(GetCpuVendorString(FakeCpuid), "GenuineIntel");

  gLeaves.clear();
  EXPECT_EQ(GetCpuBrandString(FakeCpuid), "");
  EXPECT_EQ(GetCpuVendorString(FakeCpuid), "");
}

TEST(SystemProbes, MemoryFiguresFromProcTexts) {
  const std::string meminfo =
      "MemTotal:       16777216 kB\nMemFree:         1000000 kB\nMemAvailable:    4194304 kB\n"
      "SwapTotal:       2097152 kB\nSwapFree:        1048576 kB\n";
  const std::string status = "Name:\torvane\nVmRSS:\t  204800 kB\n";
  const MemoryFigures m = ParseMemoryFigures(meminfo, status);
  // Each figure is kB divided by 1024: 16777216 gives 16384 MB, 4194304 gives 4096, and the load
  // is (16384 - 4096) / 16384 = 75 percent.
  EXPECT_EQ(m.totalMB, 16384);
  EXPECT_EQ(m.availableMB, 4096);
  EXPECT_EQ(m.loadPercent, 75);
  EXPECT_EQ(m.pageFileMB, 2048);
  EXPECT_EQ(m.pageFileFreeMB, 1024);
  EXPECT_EQ(m.workingSetMB, 200);
  EXPECT_EQ(FormatMegabytes(m.totalMB), "16384 MB");

  // Missing or garbled lines give zeros, never a division by zero.
  const MemoryFigures empty = ParseMemoryFigures("MemTotal: junk\n", "");
  EXPECT_EQ(empty.totalMB, 0);
  EXPECT_EQ(empty.loadPercent, 0);
  // The live machine answers something sensible.
  EXPECT_GT(ReadMemoryFigures().totalMB, 0);
}

TEST(SystemProbes, MacAddressOfTheLastAdapter) {
  std::vector<AdapterAddress> adapters(2);
  adapters[0].bytes = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
  adapters[1].bytes = {0xde, 0xad, 0xbe, 0xef, 0x0a, 0x0b};
  // Only the last adapter is shown, as upper-case hex bytes joined by dashes.
  EXPECT_EQ(GetMacAddressString(adapters), "DE-AD-BE-EF-0A-0B");
  EXPECT_EQ(GetMacAddressString({}), kNoAdapterText);
  for (const AdapterAddress& a : ListAdapterAddresses()) EXPECT_NE(a.name, "lo");
}
