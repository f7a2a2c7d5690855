// The program's entry: the 16 MiB main stack, the single instance, then the application.
#pragma once

#include <string>
#include <vector>

// The address of a local of the program's outermost frame; the recursive repair code
// measures its depth from here.
extern char* gMainStackMark;
constexpr long gRecursionStackLimit = 14777216;
// The stack the program's main thread runs on (16 MiB).
constexpr long kProgramStackBytes = 16777216;

// Makes sure the program runs on a stack of kProgramStackBytes: raises the stack limit
// and starts the executable again where needed. Returns only when that cannot be done
// (then RunOnProgramStack gives the program a thread of that size).
void EnsureProgramStack(char** argv);
// Runs body on a thread with a kProgramStackBytes stack and returns its result.
int RunOnProgramStack(int (*body)(int, char**), int argc, char** argv);
// The stack size the calling thread can grow to (its rlimit on the main thread).
long CurrentStackCapacity();

// The files of a start: the arguments after the toolkit's options (and a "--" that ends them).
std::vector<std::string> FilesGiven(int argc, char** argv);
// Single instance (the files handed over to a running copy), else RunApplication with the files.
int ProgramMain(int argc, char** argv);
