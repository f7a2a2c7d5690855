// ORVANE SCANNER: the process entry.
#include "app/ProgramEntry.h"

int main(int argc, char** argv) {
  EnsureProgramStack(argv);
  if (CurrentStackCapacity() < kProgramStackBytes) return RunOnProgramStack(ProgramMain, argc, argv);
  return ProgramMain(argc, argv);
}
