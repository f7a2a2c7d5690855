// The scene readers (VRML 1.0 and 2.0, Inventor, X3D in XML, gzip-compressed VRML) run short of
// memory: a valid model opened with little more address space than it takes opens, or is refused in
// words that name memory with the open model kept; never a signal, an escaped exception, or a refusal
// that blames the file. And a scene of many small Shapes is stopped while it is read, in words, before
// the memory it may take runs out.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/model/Model.h"
#include "app/model/ParallelThreads.h"
#include "formats/ImportedObjects.h"
#include "formats/ModelFiles.h"
#include "tests/formats/FormatFixtures.h"
#include "tests/support/GzipRepeats.h"
#include "tests/support/LittleMemory.h"

#include <zlib.h>

namespace {

constexpr int kColumns = 300, kRows = 300;  // 90,000 vertices, 178,802 triangles
constexpr int kGridTriangles = 2 * (kColumns - 1) * (kRows - 1);

enum class SceneText { Vrml1, Vrml2, Inventor, X3d };

// A gently curved grid as the scene's one face set.
std::string GridScene(SceneText form) {
  std::string points, indices;
  points.reserve(static_cast<size_t>(kColumns) * kRows * 24);
  indices.reserve(static_cast<size_t>(kGridTriangles) * 24);
  char item[96];
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kColumns; ++c) {
      std::snprintf(item, sizeof item, "%d %d %.4f, ", c, r, 0.001 * ((c * 7 + r * 13) % 17));
      points += item;
    }
  for (int r = 0; r + 1 < kRows; ++r)
    for (int c = 0; c + 1 < kColumns; ++c) {
      const int v = r * kColumns + c;
      std::snprintf(item, sizeof item, "%d %d %d -1 %d %d %d -1 ", v, v + 1, v + kColumns + 1, v, v + kColumns + 1,
                    v + kColumns);
      indices += item;
    }
  switch (form) {
    case SceneText::Vrml1:
    case SceneText::Inventor:
      return std::string(form == SceneText::Vrml1 ? "#VRML V1.0 ascii\n" : "#Inventor V2.1 ascii\n") +
             "Separator {\n Coordinate3 { point [ " + points + "] }\n IndexedFaceSet { coordIndex [ " + indices +
             "] }\n}\n";
    case SceneText::Vrml2:
      return "#VRML V2.0 utf8\nShape { geometry IndexedFaceSet {\n coord Coordinate { point [ " + points +
             "] }\n coordIndex [ " + indices + "] } }\n";
    case SceneText::X3d:
      return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<X3D><Scene><Shape><IndexedFaceSet coordIndex=\"" + indices +
             "\"><Coordinate point=\"" + points + "\"/></IndexedFaceSet></Shape></Scene></X3D>\n";
  }
  return std::string();
}

// Words of a refusal that blame the file, which memory that ran out must never be told as.
bool BlamesTheFile(const std::string& text) {
  for (const char* words : {"XML parser", "XML error", "doesn't match", "cannot be parsed", "format error",
                            "not compatible", "damaged"})
    if (text.find(words) != std::string::npos) return true;
  return false;
}

// Limits the address space to `more` bytes beyond what the process holds, for what the scope runs;
// the hard limit stays, so that the checks after it have the memory they need.
class LittleAddressSpace {
 public:
  explicit LittleAddressSpace(unsigned long long more) {
    getrlimit(RLIMIT_AS, &saved_);
    const unsigned long long held = AddressSpaceHeld();
    if (held == 0) return;
    rlimit limited = saved_;
    limited.rlim_cur = static_cast<rlim_t>(held + more);
    setrlimit(RLIMIT_AS, &limited);
  }
  ~LittleAddressSpace() { setrlimit(RLIMIT_AS, &saved_); }
  LittleAddressSpace(const LittleAddressSpace&) = delete;
  LittleAddressSpace& operator=(const LittleAddressSpace&) = delete;

 private:
  rlimit saved_{};
};

// In a child: opens path over the cube with `more` bytes of address space beyond what the process
// holds. Exits 0 when it opened the whole grid, or refused it in one error box whose words name
// memory and none that blame the file, the cube kept; 2 for an exception that escaped the open
// (a signal ends the child by itself); 1 otherwise. What it told goes to the error output.
[[noreturn]] void OpenGridInLittleMemory(const std::string& path, unsigned long long more) {
  const ModelSnapshot cube = LoadCubeModel();
  Ui().Clear();
  // As the program does at its start, while memory is there.
  StartParallelThreads();
  int opened = -1;
  try {
    LittleAddressSpace limit(more);
    opened = OpenModelFile(path.c_str(), false);
  } catch (...) {
    std::fprintf(stderr, "an exception escaped the open\n");
    std::exit(2);
  }
  int errors = 0;
  bool blames = false;
  for (const RecordedMessage& m : Ui().messages) {
    if (m.icon == MessageIcon::Error) ++errors;
    blames = blames || BlamesTheFile(m.text);
  }
  std::fprintf(stderr, "opened %d, %d triangles; told: %s", opened, gTriangleCount, ToldSoFar().c_str());
  if (opened == 1) std::exit(gTriangleCount == kGridTriangles && errors == 0 ? 0 : 1);
  std::exit(opened == 0 && errors == 1 && ToldShortOfMemory() && !blames && TakeModelSnapshot() == cube ? 0 : 1);
}

// The text gzip-compressed, quickly.
std::string Gzip(const std::string& text) {
  z_stream s{};
  deflateInit2(&s, 1, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&s, text.size()), '\0');
  s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  s.avail_in = static_cast<uInt>(text.size());
  s.next_out = reinterpret_cast<Bytef*>(out.data());
  s.avail_out = static_cast<uInt>(out.size());
  deflate(&s, Z_FINISH);
  out.resize(s.total_out);
  deflateEnd(&s);
  return out;
}

// One-triangle Shapes, about 114 bytes of text each, gzip-compressed about 90 to 1.
std::string GzipOfShapes(unsigned thousands) {
  std::string piece;
  for (int i = 0; i < 1000; ++i) {
    char shape[160];
    std::snprintf(shape, sizeof shape,
                  "Shape { geometry IndexedFaceSet { coord Coordinate { point [%d 0 0, %d 1 0, %d 0 %d] } "
                  "coordIndex [0 1 2 -1] } }\n",
                  i % 250, i % 250, i % 250, i % 16 == 3 ? 2 : 1);
    piece += shape;
  }
  return GzipOfRepeats("#VRML V2.0 utf8\n", piece, thousands);
}

}  // namespace

struct SceneFile {
  const char* name;
  SceneText form;
  bool gzip;
};

class SceneReadersShortOfMemoryDeathTest : public testing::TestWithParam<SceneFile> {};

// A valid model of 90,000 vertices and 178,802 triangles in each scene format, opened over the cube
// with little more address space than it takes, from less than its text to enough: the std::bad_alloc
// of a reader ended the program, and the X3D reader refused the file as "the XML parser failed".
// Each opens or is refused as memory, once, the cube kept (a VRML 1.0 file refused so stays refused:
// the other VRML readers do not read it again). A fresh process each: no OpenMP region ran before.
TEST_P(SceneReadersShortOfMemoryDeathTest, ALargeSceneOpensOrIsRefusedAsMemory) {
  if (UnderAddressSanitizer()) GTEST_SKIP() << "the address-space limit would stop the sanitizer";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const SceneFile& file = GetParam();
  const std::string text = GridScene(file.form);
  const std::string path = WriteTestFile(file.name, file.gzip ? Gzip(text) : text);
  // Less than the text, about what the model takes, enough.
  for (const unsigned long long more : {6ull << 20, 24ull << 20, 96ull << 20}) {
    SCOPED_TRACE(std::string(file.name) + " with " + std::to_string(more >> 20) + " MB more");
    EXPECT_EXIT(OpenGridInLittleMemory(path, more), testing::ExitedWithCode(0), "");
  }
}

INSTANTIATE_TEST_SUITE_P(Scenes, SceneReadersShortOfMemoryDeathTest,
                         testing::Values(SceneFile{"grid1.wrl", SceneText::Vrml1, false},
                                         SceneFile{"grid2.wrl", SceneText::Vrml2, false},
                                         SceneFile{"grid.iv", SceneText::Inventor, false},
                                         SceneFile{"grid.x3d", SceneText::X3d, false},
                                         SceneFile{"grid2-gzip.wrl", SceneText::Vrml2, true}),
                         [](const testing::TestParamInfo<SceneFile>& info) {
                           std::string name;
                           for (const char* c = info.param.name; *c; ++c)
                             if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                           return name;
                         });

// A gzip-compressed VRML file of 900,000 one-triangle Shapes (2.7 MB, 100 MB of text) held the
// program for minutes and gigabytes, about 1.4 KB a Shape, and where memory ran out first its
// allocation failed deep in the read. Opened with 400 MB of address space to take, it is refused
// while it is read, before that memory is reached, in the words of a scene too large to open; the
// cube stays.
TEST(ManySmallShapesDeathTest, AreStoppedInWordsBeforeMemoryRunsOut) {
  if (UnderAddressSanitizer()) GTEST_SKIP() << "the address-space limit would stop the sanitizer";
  const std::string path = WriteTestFile("shapes.wrl", GzipOfShapes(900));
  EXPECT_LT(ReadTestFile(path).size(), 4u << 20);
  const auto open = [&] {
    const ModelSnapshot cube = LoadCubeModel();
    Ui().Clear();
    int opened = -1;
    {
      LittleAddressSpace limit(400ull << 20);
      opened = OpenModelFile(path.c_str(), false);
    }
    int errors = 0;
    std::string said;
    for (const RecordedMessage& m : Ui().messages)
      if (m.icon == MessageIcon::Error) ++errors, said = m.text;
    std::fprintf(stderr, "told: %s", ToldSoFar().c_str());
    const bool inWords = said.find("This scene is too large to open") != std::string::npos &&
                         said.find("memory") != std::string::npos;
    return opened == 0 && errors == 1 && inWords && TakeModelSnapshot() == cube ? 0 : 1;
  };
  EXPECT_EXIT(std::exit(open()), testing::ExitedWithCode(0), "");
}
