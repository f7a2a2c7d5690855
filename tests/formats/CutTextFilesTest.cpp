// Text files of the formats the library reads, cut short as a copy that did not finish leaves
// them: each has an end or counts of its own that the cut copy lacks, checked before the library
// reads it (which read the cut copy as if it were all and opened part of it without a word).
#include <gtest/gtest.h>

#include <string>

#include "app/model/Model.h"
#include "app/seam/ViewHooks.h"
#include "formats/ImportHelper.h"
#include "formats/ModelFiles.h"
#include "formats/Readers.h"
#include "tests/formats/FormatFixtures.h"
#include "tests/support/UiRecorder.h"

namespace {

const std::string kModels = "/usr/share/assimp/models/";

// The file cut at the line end nearest to part of its size (or at exactly at, inside a line).
std::string CutAtLineEnd(const std::string& bytes, double part) {
  const size_t at = bytes.find('\n', static_cast<size_t>(static_cast<double>(bytes.size()) * part));
  return bytes.substr(0, at == std::string::npos ? bytes.size() : at + 1);
}

std::string CutInside(const std::string& bytes, const std::string& line, size_t keep) {
  const size_t at = bytes.rfind(line);
  return bytes.substr(0, at == std::string::npos ? 0 : at + keep);
}

// Cut inside the line before the last "end" line.
std::string CutInsideLastRecord(const std::string& bytes, size_t keep) {
  const size_t end = bytes.rfind("\nend");
  const size_t line = bytes.rfind('\n', end - 1);
  return bytes.substr(0, line + 1 + keep);
}

void ExpectRefused(const std::string& path, const std::string& says) {
  const ModelSnapshot cube = LoadCubeModel();
  gModelChanged = true;
  const std::string ahead = RefusalBeforeAskingToOpen(path.c_str());
  DropSceneParsedAhead();
  EXPECT_NE(ahead.find(says), std::string::npos) << ahead;
  gModelChanged = false;
  Ui().Clear();
  EXPECT_EQ(OpenModelFile(path.c_str(), false), 0);
  EXPECT_TRUE(TakeModelSnapshot() == cube);
  ASSERT_EQ(Ui().messages.size(), 1u);
  EXPECT_NE(Ui().messages[0].text.find(says), std::string::npos) << Ui().messages[0].text;
  LoadCubeModel();
  gPointCloudLoaded = 0;
  Ui().Clear();
  EXPECT_FALSE(AppendModelFile(path.c_str()));
  EXPECT_TRUE(TakeModelSnapshot() == cube);
  ASSERT_EQ(Ui().messages.size(), 1u);
  EXPECT_NE(Ui().messages[0].text.find(says), std::string::npos) << Ui().messages[0].text;
}

// The text without the last line that begins with start.
std::string WithoutLastLine(const std::string& text, const std::string& start) {
  const size_t at = text.rfind("\n" + start) + 1;
  return text.substr(0, at) + text.substr(text.find('\n', at) + 1);
}

// The text without the line before its last line that begins with next.
std::string WithoutLineBefore(const std::string& text, const std::string& next) {
  const size_t following = text.rfind("\n" + next) + 1;
  const size_t at = text.rfind('\n', following - 2) + 1;
  return text.substr(0, at) + text.substr(following);
}

// Caligari text of two tetrahedra, one object (PolH chunk) each, the second moved along x.
std::string CobTwoTetrahedra() {
  std::string text = "Caligari V00.01ALH             \n";
  for (int object : {1, 2}) {
    text += "PolH V0.06 Id " + std::to_string(object) + " Parent 0 Size 00000300\nName tet\ncenter 0 0 0\n" +
            "x axis 1 0 0\ny axis 0 1 0\nz axis 0 0 1\nTransform\n1 0 0 " + std::to_string(3 * object) +
            "\n0 1 0 0\n0 0 1 0\n0 0 0 1\nWorld Vertices 4\n0 0 0\n1 0 0\n0 1 0\n0 0 1\nTexture Vertices 1\n0 0\n"
            "Faces 4\n";
    for (const char* face : {"<0,0> <2,0> <1,0>", "<0,0> <1,0> <3,0>", "<0,0> <3,0> <2,0>", "<1,0> <2,0> <3,0>"})
      text += std::string("Face verts 3 flags 0 mat 0\n") + face + "\n";
    text += "DrawFlags 0\nRadiosity Quality: 0\n";
  }
  return text + "END  V1.00 Id 0 Parent 0 Size        0\n";
}

}  // namespace

// Each opened "OK" as a part: the house as 32 of its 19,615 vertices, the MD5 cube as 21 of its
// 24, the SMD grail as 484 of its 511, the Unreal box ten times too large, the LightWave scene's
// cube placed elsewhere.
TEST(CutTextFiles, RealFilesCutShortAreRefusedSayingWhatTheyLack) {
  if (ReadTestFile(kModels + "IFC/AC14-FZK-Haus.ifc").empty()) GTEST_SKIP() << "assimp-testmodels is not installed";
  const std::string ifc = ReadTestFile(kModels + "IFC/AC14-FZK-Haus.ifc");
  const std::string md5 = ReadTestFile(kModels + "MD5/SimpleCube.md5mesh");
  const std::string smd = ReadTestFile(kModels + "SMD/holy_grailref.smd");
  const std::string uc = ReadTestFile(kModels + "3D/box.uc");
  const std::string lws = ReadTestFile(kModels + "LWS/move_x.lws");
  const std::string oldLws = ReadTestFile(kModels + "LWS/move_x_oldformat_56.lws");
  const std::string ase = ReadTestFile(kModels + "ASE/ThreeCubesGreen.ASE");
  // What the cut copies name stands beside them.
  WriteTestFile("box_a.3d", ReadTestFile(kModels + "3D/box_a.3d"));
  const std::string mesh3d = WriteTestFile("box_d.3d", ReadTestFile(kModels + "3D/box_d.3d"));
  WriteTestFile("simple_cube.lwo", ReadTestFile(kModels + "LWS/simple_cube.lwo"));
  struct Case {
    const char* name;
    std::string bytes;
    const char* says;
  } cases[] = {
      {"house.ifc", CutAtLineEnd(ifc, 0.99), "it lacks the END-ISO-10303-21; line"},
      {"house half.ifc", CutAtLineEnd(ifc, 0.5), "it lacks the END-ISO-10303-21; line"},
      {"cube.md5mesh", CutInside(md5, "weight 4 ", 12), "cut short"},
      {"grail.smd", CutInsideLastRecord(smd, 20), "the triangles section of line"},
      {"box.uc", CutInside(uc, "#exec MESHMAP SCALE", 0), "it lacks the defaultproperties block"},
      {"scene.lws", CutInside(lws, "Channel 1\n", 0), "channels (NumChannels) but holds 1"},
      {"scene in keys.lws", CutInside(lws, "  Key -2.37", 10), "cut short"},
      {"old scene.lws", CutInside(oldLws, "  -0.04 0 2", 0), "channel 1 of the motion of line"},
      {"cubes.ase", CutAtLineEnd(ase, 0.46), "is not closed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectRefused(WriteTestFile(c.name, c.bytes), c.says);
  }
  // The Unreal mesh is placed by the class beside it, which the library reads with it.
  ExpectRefused(mesh3d, "the Unreal class beside it (box.uc) is cut short");
  WriteTestFile("box.uc", uc);
  EXPECT_EQ(OpenModelFile(mesh3d.c_str(), false), 1);
}

// Whole files in forms their writers use were refused as cut short: an MD5 mesh with CR line ends
// (a line comment was taken to run to the next LF, past every brace after it), and an Unreal class
// holding a brace in a /* */ comment (the brace was counted), which refused the .3d mesh it places
// too. Each opens as the plain file, without a word.
TEST(CutTextFiles, WholeFilesInOtherFormsOpenAsThePlainFile) {
  if (ReadTestFile(kModels + "MD5/SimpleCube.md5mesh").empty()) GTEST_SKIP() << "assimp-testmodels is not installed";
  const std::string md5 = ReadTestFile(kModels + "MD5/SimpleCube.md5mesh");
  const std::string uc = ReadTestFile(kModels + "3D/box.uc");
  const std::string mesh = ReadTestFile(kModels + "3D/box_d.3d"), frames = ReadTestFile(kModels + "3D/box_a.3d");
  auto lineEnds = [](const std::string& text, const std::string& end) {
    std::string out;
    for (char c : text) out += c == '\n' ? end : std::string(1, c);
    return out;
  };
  std::string commented = uc;
  commented.insert(commented.find("defaultproperties"), "/* Not used yet:\nsimulated function PostBeginPlay()\n{\n*/\n");
  // An Unreal mesh is opened as its .3d file, placed by the class of its name beside it.
  auto unreal = [&](const std::string& name, const std::string& classText) {
    WriteTestFile(name + "_a.3d", frames);
    WriteTestFile(name + ".uc", classText);
    return WriteTestFile(name + "_d.3d", mesh);
  };
  struct Case {
    std::string plain, form;
  } cases[] = {
      {WriteTestFile("cube.md5mesh", md5), WriteTestFile("cube cr.md5mesh", lineEnds(md5, "\r"))},
      {WriteTestFile("cube.md5mesh", md5), WriteTestFile("cube crlf.md5mesh", lineEnds(md5, "\r\n"))},
      {unreal("box", uc), unreal("commented", commented)},
      {unreal("box", uc), unreal("cr", lineEnds(commented, "\r"))},
      {WriteTestFile("box.uc", uc), WriteTestFile("commented.uc", commented)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.form);
    ASSERT_EQ(OpenModelFile(c.plain.c_str(), false), 1);
    const ModelSnapshot plain = TakeModelSnapshot();
    LoadCubeModel();
    Ui().Clear();
    EXPECT_EQ(OpenModelFile(c.form.c_str(), false), 1) << (Ui().messages.empty() ? "" : Ui().messages[0].text);
    EXPECT_TRUE(Ui().messages.empty());
    EXPECT_TRUE(TakeModelSnapshot() == plain);
  }
}

// Copies that lack what a whole file of their format holds, where no brace or end line shows it:
// the library opened the MD5 cube with a vertex or a weight lost, or one mesh of two, the LightWave
// scene cut before its camera and the Caligari file cut before its second object as if they were
// all, crashed on a triangle lost, and told an SMD triangle without its last corner in words of a
// number it could not parse. Each is refused saying what it lacks, and the whole files open.
TEST(CutTextFiles, CopiesShortOfTheirCountsOrLastRecordAreRefused) {
  if (ReadTestFile(kModels + "MD5/SimpleCube.md5mesh").empty()) GTEST_SKIP() << "assimp-testmodels is not installed";
  const std::string md5 = ReadTestFile(kModels + "MD5/SimpleCube.md5mesh");
  const std::string smd = ReadTestFile(kModels + "SMD/holy_grailref.smd");
  const std::string lws = ReadTestFile(kModels + "LWS/move_x.lws");
  WriteTestFile("simple_cube.lwo", ReadTestFile(kModels + "LWS/simple_cube.lwo"));
  std::string firstOfTwoMeshes = md5;
  firstOfTwoMeshes.replace(firstOfTwoMeshes.find("numMeshes 1"), 11, "numMeshes 2");
  const std::string cob = CobTwoTetrahedra();
  struct Case {
    const char* name;
    std::string bytes;
    const char* says;
  } cases[] = {
      {"a vertex lost.md5mesh", WithoutLastLine(md5, "vert "), "counts 24 vert lines (numverts) but holds 23"},
      {"a triangle lost.md5mesh", WithoutLastLine(md5, "tri "), "counts 12 tri lines (numtris) but holds 11"},
      {"a weight lost.md5mesh", WithoutLastLine(md5, "weight "), "counts 16 weight lines (numweights) but holds 15"},
      {"one mesh of two.md5mesh", firstOfTwoMeshes, "it counts 2 meshes (numMeshes) but holds 1"},
      {"a corner lost.smd", WithoutLineBefore(smd, "end"), "end inside a triangle"},
      {"before the camera.lws", lws.substr(0, lws.find("AddCamera")), "it lacks the camera (AddCamera)"},
      {"one object of two.cob", cob.substr(0, cob.find("PolH V0.06 Id 2")), "it lacks the END chunk"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectRefused(WriteTestFile(c.name, c.bytes), c.says);
  }
  LoadCubeModel();
  ASSERT_EQ(OpenModelFile(WriteTestFile("two.cob", cob).c_str(), false), 1);
  EXPECT_EQ(gTriangleCount, 8);
}
