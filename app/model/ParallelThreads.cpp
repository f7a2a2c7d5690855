#include "app/model/ParallelThreads.h"

#include <omp.h>

#include <algorithm>

void StartParallelThreads() {
  const int threads = std::max(omp_get_max_threads(), omp_get_num_procs());
  volatile int started = 0;
  // A region with no work in it would be left out by the compiler.
#pragma omp parallel num_threads(threads)
  {
#pragma omp atomic
    started += 1;
  }
  (void)started;
}
