// ORVANE SCANNER: the process entry.
#include <signal.h>

#include "app/ProgramEntry.h"

int main(int argc, char** argv) {
  // A write past the file size limit (ulimit -f) then fails with EFBIG and is reported like
  // any failed write, instead of the signal ending the program with the open model (an
  // ignored signal stays ignored through the exec of EnsureProgramStack).
  signal(SIGXFSZ, SIG_IGN);
  EnsureProgramStack(argv);
  if (CurrentStackCapacity() < kProgramStackBytes) return RunOnProgramStack(ProgramMain, argc, argv);
  return ProgramMain(argc, argv);
}
