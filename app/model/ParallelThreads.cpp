#include "app/model/ParallelThreads.h"

#include <omp.h>
#include <vtkSMPTools.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace {

// VTK's parallel loops run on a pool of their own, whose threads start with the first loop; one that
// cannot start them ends the process ("pthread_create has failed"). The pool is as large as the
// commands' own regions (OMP_NUM_THREADS where set), its threads' stacks no more address space than
// those. Each piece of this loop waits a moment for the others, so that every thread takes one.
void StartVtkThreads() {
  vtkSMPTools::Initialize(std::max(1, omp_get_max_threads()));
  const int threads = std::max(1, vtkSMPTools::GetEstimatedNumberOfThreads());
  std::atomic<int> arrived{0};
  vtkSMPTools::For(0, threads, 1, [&](vtkIdType begin, vtkIdType end) {
    arrived += static_cast<int>(end - begin);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    while (arrived.load() < threads && std::chrono::steady_clock::now() < until) std::this_thread::yield();
  });
}

}  // namespace

void StartParallelThreads() {
  StartVtkThreads();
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
