// The OpenMP threads of the commands and the threads of VTK's parallel loops, started once at the
// program's start.
#pragma once

// libgomp ends the process ("Thread creation failed") when it cannot start a parallel region's
// threads, as happens when memory has run short. Started here, while memory is there, as many as
// any region asks for (the processors, or OMP_NUM_THREADS where more), every later region takes
// its threads from libgomp's pool. VTK's pool ends the process the same way (its threads are
// started here too).
void StartParallelThreads();
