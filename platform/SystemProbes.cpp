/*
 * Reads machine facts for display: the CPU vendor and brand strings through a replaceable CPUID
 * function, memory figures parsed from /proc text, and the last non-loopback link-layer address
 * from getifaddrs. Parsing is kept apart from reading: ParseMemoryFigures and
 * GetMacAddressString(adapters) take ready data, while ReadMemoryFigures and the no-argument
 * GetMacAddressString gather it first. Every probe degrades to zeros, an empty string or
 * kNoAdapterText rather than failing.
 */
#include "platform/SystemProbes.h"

#include <cpuid.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <sys/socket.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

const char* const kNoAdapterText = "Not available";

bool NativeCpuid(unsigned leaf, unsigned registers[4]) {
#if defined(__x86_64__) || defined(__i386__)
  // __get_cpuid refuses leaves above the highest the processor reports.
  return __get_cpuid(leaf, &registers[0], &registers[1], &registers[2], &registers[3]) != 0;
#else
  (void)leaf;
  (void)registers;
  // On other architectures every leaf reports failure, so both CPU strings come back empty.
  return false;
#endif
}

std::string GetCpuBrandString(CpuidSource cpuid) {
  unsigned r[4] = {};
  // Leaf 0x80000000 returns the highest extended leaf in EAX. If that is below 0x80000002, the
  // loop never runs and the result is empty.
  if (!cpuid || !cpuid(0x80000000u, r)) return "";
  const unsigned highest = r[0];
  char brand[64] = {};
  // Each brand leaf fills 16 bytes, so at most 48 bytes are used. The rest of the 64-byte zeroed
  // buffer guarantees strnlen stops.
  for (unsigned leaf = 0x80000002u; leaf <= 0x80000004u && leaf <= highest; ++leaf) {
    unsigned regs[4] = {};
    // A failing leaf stops the copy, and whatever earlier leaves wrote is still returned.
    if (!cpuid(leaf, regs)) break;
    std::memcpy(brand + 16 * (leaf - 0x80000002u), regs, 16);
  }
  return std::string(brand, strnlen(brand, sizeof brand));
}

std::string GetCpuVendorString(CpuidSource cpuid) {
  unsigned r[4] = {};
  if (!cpuid || !cpuid(0, r)) return "";
  // The vendor string has no terminator in the registers, so strnlen is capped at the 12 bytes
  // copied.
  char vendor[12];
  std::memcpy(vendor, &r[1], 4);
  std::memcpy(vendor + 4, &r[3], 4);
  std::memcpy(vendor + 8, &r[2], 4);
  return std::string(vendor, strnlen(vendor, sizeof vendor));
}

namespace {

// The kB figure of "Key:   1234 kB", -1 when the key is missing.
long long KilobytesOf(const std::string& text, const char* key) {
  std::istringstream lines(text);
  std::string line;
  const size_t keyLength = std::strlen(key);
  while (std::getline(lines, line)) {
    // The key must be followed directly by ":", so "MemTotal" does not match a line such as
    // "MemTotalX:". Only the first matching line is used.
    if (line.compare(0, keyLength, key) != 0 || line.size() <= keyLength || line[keyLength] != ':') continue;
    long long value = -1;
    // A figure that does not parse or is negative yields -1, just like a missing key.
    if (std::sscanf(line.c_str() + keyLength + 1, "%lld", &value) == 1 && value >= 0) return value;
    return -1;
  }
  return -1;
}

}  // namespace

MemoryFigures ParseMemoryFigures(const std::string& meminfo, const std::string& selfStatus) {
  MemoryFigures m;
  const long long total = KilobytesOf(meminfo, "MemTotal");
  long long available = KilobytesOf(meminfo, "MemAvailable");
  // Older kernels lack MemAvailable, so MemFree stands in for it.
  if (available < 0) available = KilobytesOf(meminfo, "MemFree");
  const long long swapTotal = KilobytesOf(meminfo, "SwapTotal");
  const long long swapFree = KilobytesOf(meminfo, "SwapFree");
  const long long rss = KilobytesOf(selfStatus, "VmRSS");
  if (total > 0) {
    // Shifting by 10 turns kB into MiB. For MemTotal 8000000 and MemAvailable 2000000 this gives
    // totalMB 7812, availableMB 1953 and loadPercent 75.
    m.totalMB = total >> 10;
    // An available figure above the total leaves availableMB and loadPercent at 0.
    if (available >= 0 && available <= total) {
      m.availableMB = available >> 10;
      m.loadPercent = static_cast<int>((total - available) * 100 / total);
    }
  }
  if (swapTotal > 0) m.pageFileMB = swapTotal >> 10;
  if (swapFree > 0) m.pageFileFreeMB = swapFree >> 10;
  if (rss > 0) m.workingSetMB = rss >> 10;
  return m;
}

std::string ReadWholeTextFile(const std::string& path) {
  std::ifstream in(path);
  // A file that cannot be opened yields "", which the parser treats as all keys missing.
  if (!in) return "";
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

MemoryFigures ReadMemoryFigures() {
  return ParseMemoryFigures(ReadWholeTextFile("/proc/meminfo"), ReadWholeTextFile("/proc/self/status"));
}

std::string FormatMegabytes(long long mb) {
  char text[48];
  std::snprintf(text, sizeof text, "%lld MB", mb);
  return text;
}

std::vector<AdapterAddress> ListAdapterAddresses() {
  std::vector<AdapterAddress> adapters;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return adapters;
  for (ifaddrs* a = list; a; a = a->ifa_next) {
    // Only link-layer (AF_PACKET) entries carry hardware addresses. IP entries and loopback are
    // skipped.
    if (!a->ifa_addr || a->ifa_addr->sa_family != AF_PACKET || (a->ifa_flags & IFF_LOOPBACK)) continue;
    const auto* link = reinterpret_cast<const sockaddr_ll*>(a->ifa_addr);
    // Only 6-byte addresses are kept, the length the AdapterAddress array holds.
    if (link->sll_halen != 6) continue;
    AdapterAddress entry;
    // The name is copied into a std::string, so it outlives freeifaddrs below.
    entry.name = a->ifa_name ? a->ifa_name : "";
    std::memcpy(entry.bytes.data(), link->sll_addr, 6);
    adapters.push_back(entry);
  }
  freeifaddrs(list);
  return adapters;
}

std::string GetMacAddressString(const std::vector<AdapterAddress>& adapters) {
  if (adapters.empty()) return kNoAdapterText;
  // The last listed adapter wins, so the order from getifaddrs decides which address is shown.
  const auto& b = adapters.back().bytes;
  char text[24];
  // 17 characters plus the terminator fit in the 24-byte buffer, for example "0A-1B-2C-3D-4E-5F".
  std::snprintf(text, sizeof text, "%02X-%02X-%02X-%02X-%02X-%02X", b[0], b[1], b[2], b[3], b[4], b[5]);
  return text;
}

std::string GetMacAddressString() { return GetMacAddressString(ListAdapterAddresses()); }
