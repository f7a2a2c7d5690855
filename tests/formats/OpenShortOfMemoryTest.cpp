// An open that runs out of memory refuses the file in the out-of-memory family's words and leaves
// the open model as it was; nothing escapes to end the program.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/model/Model.h"
#include "formats/ModelFiles.h"
#include "tests/formats/FormatFixtures.h"
#include "tests/support/LittleMemory.h"

namespace {

// A binary PLY of a grid of columns x rows vertices and its triangles.
std::string BinaryPlyGrid(int columns, int rows) {
  const long long vertices = 1LL * columns * rows, triangles = 2LL * (columns - 1) * (rows - 1);
  std::string ply = "ply\nformat binary_little_endian 1.0\nelement vertex " + std::to_string(vertices) +
                    "\nproperty float x\nproperty float y\nproperty float z\nelement face " +
                    std::to_string(triangles) + "\nproperty list uchar int vertex_indices\nend_header\n";
  const size_t header = ply.size();
  ply.resize(header + vertices * 12 + triangles * 13);
  char* at = &ply[header];
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c) {
      const float xyz[3] = {static_cast<float>(c), static_cast<float>(r), 0.0f};
      std::memcpy(at, xyz, 12);
      at += 12;
    }
  for (int r = 0; r + 1 < rows; ++r)
    for (int c = 0; c + 1 < columns; ++c) {
      const int v = r * columns + c;
      const int corners[2][3] = {{v, v + 1, v + columns + 1}, {v, v + columns + 1, v + columns}};
      for (const auto& t : corners) {
        *at++ = 3;
        std::memcpy(at, t, 12);
        at += 12;
      }
    }
  return ply;
}

}  // namespace

// A valid model of 1,000,000 vertices, opened with less memory than its arrays take: the bad_alloc
// from inside the reader ended the program ("terminate called after throwing an instance of
// 'std::bad_alloc'"). It is refused as memory, the cube that was open stays.
TEST(OpenShortOfMemoryDeathTest, ALargeModelOpenedWithTooLittleMemoryIsRefusedAndTheModelStays) {
  if (UnderAddressSanitizer()) GTEST_SKIP() << "the address-space limit would stop the sanitizer";
  const std::string path = WriteTestFile("grid.ply", BinaryPlyGrid(1000, 1000));
  EXPECT_EXIT(RunShortOfMemory(40ull << 20,
                               [&] {
                                 const ModelSnapshot cube = LoadCubeModel();
                                 Ui().Clear();
                                 return OpenModelFile(path.c_str(), false) == 0 && TakeModelSnapshot() == cube;
                               }),
              testing::ExitedWithCode(kToldShortOfMemory), "");
}
