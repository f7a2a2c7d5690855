// What the System Information window reports about this machine: processor identity,
// memory figures and the network adapter's hardware address. Each probe reads from an
// injectable source so tests can feed it their own machine.
#pragma once

#include <array>
#include <string>
#include <vector>

// Runs CPUID for leaf; false when the processor has no CPUID.
using CpuidSource = bool (*)(unsigned leaf, unsigned registers[4]);  // eax, ebx, ecx, edx
bool NativeCpuid(unsigned leaf, unsigned registers[4]);

// The brand text of leaves 80000002H..80000004H up to its first NUL (leading blanks kept);
// empty without brand leaves.
std::string GetCpuBrandString(CpuidSource cpuid = NativeCpuid);
// The 12 characters of leaf 0: EBX, EDX, ECX.
std::string GetCpuVendorString(CpuidSource cpuid = NativeCpuid);

struct MemoryFigures {
  int loadPercent = 0;          // in use, of the physical memory
  long long totalMB = 0;
  long long availableMB = 0;
  long long pageFileMB = 0;     // swap
  long long pageFileFreeMB = 0;
  long long workingSetMB = 0;   // this process's resident set
};
// From the texts of /proc/meminfo and /proc/self/status (kB figures shifted to MiB).
MemoryFigures ParseMemoryFigures(const std::string& meminfo, const std::string& selfStatus);
MemoryFigures ReadMemoryFigures();
// "%lld MB".
std::string FormatMegabytes(long long mb);

struct AdapterAddress {
  std::string name;
  std::array<unsigned char, 6> bytes{};
};
// Hardware adapters from getifaddrs, loopback skipped, in list order.
std::vector<AdapterAddress> ListAdapterAddresses();
// The last adapter's address as "%02X-%02X-%02X-%02X-%02X-%02X"; kNoAdapterText without one.
std::string GetMacAddressString(const std::vector<AdapterAddress>& adapters);
std::string GetMacAddressString();
extern const char* const kNoAdapterText;  // "Not available"

// The whole file, empty when unreadable.
std::string ReadWholeTextFile(const std::string& path);
