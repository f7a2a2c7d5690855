// The commands' OpenMP threads are started with the program: a parallel region run later, when
// memory has run short, takes them from the pool instead of ending the process ("libgomp: Thread
// creation failed", exit 1), as a 3,000,000-vertex model opened with little memory left did.
#include <gtest/gtest.h>

#include <vtkSMPTools.h>

#include <atomic>
#include <cstdlib>
#include <vector>

#include "app/model/Model.h"
#include "app/model/Normals.h"
#include "app/model/ParallelThreads.h"
#include "tests/support/LittleMemory.h"
#include "tests/support/MeshFixtures.h"

namespace {

// The vertex normals of a grid large enough for their pass to run in parallel, the first region
// of the process after the threads' start, with a couple of megabytes of address space left: 0 when
// they came right.
int VertexNormalsWithLittleMemoryLeft() {
  const MeshData grid = MakeGrid(400, 300, 1.0f);
  const int vertices = static_cast<int>(grid.vertices.size());
  const int triangles = static_cast<int>(grid.triangles.size());
  std::vector<Float3> faceNormals(triangles, Float3{0.0f, 0.0f, 1.0f}), vertexNormals(vertices);
  StartParallelThreads();
  LimitAddressSpaceTo(2 << 20);
  ComputeVertexNormals(faceNormals.data(), grid.triangles.data(), vertices, triangles, vertexNormals.data());
  return vertexNormals[vertices / 2].z > 0.99f ? 0 : 1;
}

// A parallel loop of VTK (as the batch import's clean step runs), the first of the process after the
// threads' start, with a couple of megabytes of address space left: 0 when every piece ran.
int VtkLoopWithLittleMemoryLeft() {
  StartParallelThreads();
  LimitAddressSpaceTo(2 << 20);
  std::atomic<long long> done{0};
  vtkSMPTools::For(0, 1 << 20, 1 << 10, [&](vtkIdType begin, vtkIdType end) { done += end - begin; });
  return done.load() == (1 << 20) ? 0 : 1;
}

}  // namespace

TEST(ParallelThreadsDeathTest, TheNormalsOfALargeModelNeedNoNewThreadOnceMemoryIsShort) {
  if (UnderAddressSanitizer()) GTEST_SKIP() << "the address-space limit would stop the sanitizer";
  // A fresh process: no region has run before the one under test.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(VertexNormalsWithLittleMemoryLeft()), testing::ExitedWithCode(0), "");
}

// The batch import of a mesh with little memory left ended the process in VTK's pool
// ("terminate called after throwing an instance of 'std::runtime_error' ... pthread_create has failed").
TEST(ParallelThreadsDeathTest, AVtkLoopNeedsNoNewThreadOnceMemoryIsShort) {
  if (UnderAddressSanitizer()) GTEST_SKIP() << "the address-space limit would stop the sanitizer";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(VtkLoopWithLittleMemoryLeft()), testing::ExitedWithCode(0), "");
}
