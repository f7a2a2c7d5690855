#include "app/model/ParallelThreads.h"

#include <omp.h>
#include <vtkSMPTools.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace {

void StartOpenMPThreads() {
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

// VTK's filters run on its SMP backend (TBB), whose workers start on the first demand, one worker
// starting the next: a worker that cannot start one then ends the process. One piece of work per
// thread, each held until all have arrived, makes the backend start every worker now. The wait has
// an end, in case the backend runs fewer threads than it estimates.
void StartVtkThreads() {
  const int threads = std::max(1, vtkSMPTools::GetEstimatedNumberOfThreads());
  if (threads == 1) return;
  std::atomic<int> arrived{0};
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  vtkSMPTools::For(0, threads, 1, [&](vtkIdType begin, vtkIdType end) {
    arrived += static_cast<int>(end - begin);
    while (arrived.load() < threads && std::chrono::steady_clock::now() < giveUp) std::this_thread::yield();
  });
}

}  // namespace

void StartParallelThreads() {
  StartOpenMPThreads();
  StartVtkThreads();
}
