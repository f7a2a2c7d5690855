// Operations run short of memory. Meant for the child of a death test (EXPECT_EXIT): the limit set
// here stays with the process. What such an operation may end in is a report of the out-of-memory
// family or a refusal whose words name memory, never a signal, an escaped exception or a refusal that
// blames the file.
#pragma once

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <functional>
#include <string>

#include "tests/support/Sanitizers.h"
#include "tests/support/UiRecorder.h"

// The address space this process holds now, in bytes (0 when it cannot be told).
inline unsigned long long AddressSpaceHeld() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmSize:", 0) == 0) return std::strtoull(line.c_str() + 7, nullptr, 10) << 10;
  return 0;
}

// From now on the process may take no more than `more` bytes of address space beyond what it holds.
// Not under AddressSanitizer, whose shadow memory the limit would stop (tests skip there).
inline void LimitAddressSpaceTo(unsigned long long more) {
  const unsigned long long held = AddressSpaceHeld();
  if (held == 0 || UnderAddressSanitizer()) return;
  const rlimit limit{static_cast<rlim_t>(held + more), static_cast<rlim_t>(held + more)};
  setrlimit(RLIMIT_AS, &limit);
}

// Whether what the recorder holds tells that memory ran out: a box of the out-of-memory family, or an
// error box whose words name memory.
inline bool ToldShortOfMemory() {
  for (const RecordedMessage& m : Ui().messages) {
    if (m.caption.rfind("Memory Allocation Error - #", 0) == 0) return true;
    if (m.icon == MessageIcon::Error && m.text.find("memory") != std::string::npos) return true;
  }
  return false;
}

// What the recorder holds, for the error output of a child.
inline std::string ToldSoFar() {
  std::string told;
  for (const RecordedMessage& m : Ui().messages) told += "[" + m.caption + "] " + m.text + "\n";
  return told.empty() ? "(no box)\n" : told;
}

// Child exit codes of RunShortOfMemory.
constexpr int kToldShortOfMemory = 0;
constexpr int kNotToldShortOfMemory = 1;  // finished, or refused in other words
constexpr int kEscapedException = 2;
constexpr int kLeftStateWrong = 3;        // told, but what it left is not what it should be
constexpr int kEndedProgram = 4;          // told, then shut the program down (the fatal form)

// Runs operation with no more than `more` bytes of address space beyond what the process holds, then
// exits with kToldShortOfMemory when it told memory ran out and returned true (what it left is as it
// should be: the model untouched, say), else with one of the other codes. What it told goes to the
// error output. Where the fatal form is allowed, expect ExitedWithCode(0) or kEndedProgram.
[[noreturn]] inline void RunShortOfMemory(unsigned long long more, const std::function<bool()>& operation) {
  Ui().Clear();
  LimitAddressSpaceTo(more);
  int code = kNotToldShortOfMemory;
  try {
    const bool leftRight = operation();
    code = !ToldShortOfMemory() ? kNotToldShortOfMemory : leftRight ? kToldShortOfMemory : kLeftStateWrong;
  } catch (const ShutdownRequested&) {
    code = ToldShortOfMemory() ? kEndedProgram : kNotToldShortOfMemory;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "escaped: %s\n", e.what());
    code = kEscapedException;
  } catch (...) {
    std::fprintf(stderr, "escaped: an exception of no standard type\n");
    code = kEscapedException;
  }
  std::fprintf(stderr, "exit %d; told: %s", code, ToldSoFar().c_str());
  std::fflush(stderr);
  std::exit(code);
}
