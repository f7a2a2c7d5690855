// G-code text files: a written path reads back to six decimals; hostile files are refused
// with a message (the current path stays) or read only as far as they hold whole records.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "cnc/CncState.h"
#include "cnc/GCodeFiles.h"
#include "tests/cnc/CncFixtures.h"
#include "tests/support/TestPaths.h"
#include "tests/support/UiRecorder.h"

namespace {

std::string WriteText(const std::string& name, const std::string& text) {
  const std::string path = TestTempFile(name);
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

std::string Header(const std::string& countLine) {
  return "# G-Code\n" + countLine + "\n# Created by a test\n# Author: test\n# .........\n# End_header\n";
}

// Record i of a path: fifteen distinct values.
std::string RecordLine(int i) {
  std::ostringstream line;
  for (int f = 0; f < 15; ++f) line << (i * 100 + f + 0.5) << (f % 3 == 2 ? "  " : " ");
  return line.str() + "\n";
}

const float* Fields(const ToolPathPoint& p) { return &p.cutter1X; }

}  // namespace

TEST_F(CncTest, AWrittenPathReadsBackToSixDecimals) {
  ToolPathPoint points[3];
  for (int i = 0; i < 3; ++i) {
    float* f = &points[i].cutter1X;
    for (int k = 0; k < 15; ++k) f[k] = (i + 1) * (k - 7) * 12.3456789f + 0.0000004f * k;
  }
  const std::string path = TestTempFile("path.txt");
  ASSERT_TRUE(WriteGCodeFile(path.c_str(), points, 3));
  std::ifstream in(path);
  std::string first, second;
  std::getline(in, first);
  std::getline(in, second);
  EXPECT_EQ(first, "# G-Code");
  EXPECT_EQ(second, "# Total points 3");

  ASSERT_TRUE(ImportGCodeFile(path.c_str()));
  EXPECT_EQ(gCncState.gcodeLoaded, 1);
  ASSERT_EQ(gToolPathPointCount, 3);
  EXPECT_EQ(gToolPathCapacity, 3);
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 15; ++k) {
      const float a = Fields(points[i])[k], b = Fields(gToolPathPoints[i])[k];
      EXPECT_NEAR(b, a, 5e-7 + 1e-6 * std::fabs(a)) << i << " " << k;
    }
}

TEST_F(CncTest, RecordsMayBreakAcrossLinesAndHeaderLinesMayBeLong) {
  // Fifteen numbers make a record wherever the line breaks fall; a long free-text header line
  // is skipped whole.
  std::string split = Header("# Total points 2");
  split.replace(split.find("a test"), 6, std::string(400, 'x'));
  for (int i = 0; i < 2; ++i) {
    std::string line = RecordLine(i);
    line.replace(line.find("  "), 2, "\n");
    split += line;
  }
  ASSERT_TRUE(ImportGCodeFile(WriteText("split.txt", split).c_str()));
  ASSERT_EQ(gToolPathPointCount, 2);
  EXPECT_FLOAT_EQ(gToolPathPoints[0].cutter1X, 0.5f);
  EXPECT_FLOAT_EQ(gToolPathPoints[1].cutter1X, 100.5f);
  EXPECT_FLOAT_EQ(gToolPathPoints[1].cutterOffset, 114.5f);
}

TEST_F(CncTest, HostileGCodeFilesAreRefusedOrReadOnlyAsFarAsTheyHoldWholeRecords) {
  const std::string three = RecordLine(0) + RecordLine(1) + RecordLine(2);
  struct Case {
    const char* name;
    std::string text;
    int records;  // -1: refused
  } cases[] = {
      {"empty", "", -1},
      {"header only", "# G-Code\n", -1},
      {"no count", Header("# Total points") + three, -1},
      {"negative count", Header("# Total points -5") + three, -1},
      {"count beyond any recording", Header("# Total points 2000000") + three, -1},
      {"words for a count", Header("# Total points many") + three, -1},
      {"count and more on its line", Header("# Total points 3 4") + three, -1},
      {"numbers without a header", three + three, -1},
      {"no records", Header("# Total points 1"), -1},
      {"only part of a record", Header("# Total points 1") + "1 2 3 4 5\n", -1},
      {"fewer records than counted", Header("# Total points 3") + RecordLine(0) + RecordLine(1) + "7 8 9\n", 2},
      {"more records than counted", Header("# Total points 2") + three, 2},
      {"a word among the numbers", Header("# Total points 3") + RecordLine(0) + "1 2 oops\n" + RecordLine(2), 1},
      {"not a number", Header("# Total points 3") + RecordLine(0) + "nan 2 3 4 5 6 7 8 9 10 11 12 13 14 15\n", 1},
      {"beyond a float", Header("# Total points 3") + RecordLine(0) + "1e40 2 3 4 5 6 7 8 9 10 11 12 13 14 15\n", 1},
      {"binary", std::string("\0\xff\x01# G\n\n\n", 10), -1},
  };
  for (const Case& c : cases) {
    // A path already in place stays when a file is refused.
    FreeToolPathArray();
    gToolPathPoints = NewModelArray<ToolPathPoint>(4);
    gToolPathCapacity = 4;
    gToolPathPointCount = 4;
    ToolPathPoint* const old = gToolPathPoints;
    gCncState.gcodeLoaded = 0;
    Ui().Clear();
    const bool ok = ImportGCodeFile(WriteText("hostile.txt", c.text).c_str());
    if (c.records < 0) {
      EXPECT_FALSE(ok) << c.name;
      EXPECT_TRUE(Ui().HasMessage("Error", "The G-code file cannot be used")) << c.name;
      EXPECT_EQ(gToolPathPoints, old) << c.name;
      EXPECT_EQ(gToolPathPointCount, 4) << c.name;
      EXPECT_EQ(gCncState.gcodeLoaded, 0) << c.name;
    } else {
      EXPECT_TRUE(ok) << c.name;
      EXPECT_EQ(gToolPathPointCount, c.records) << c.name;
      EXPECT_EQ(gToolPathCapacity, c.records) << c.name;  // sized by what was read: no zero records
      EXPECT_FLOAT_EQ(gToolPathPoints[0].cutter1X, 0.5f) << c.name;
      EXPECT_EQ(gCncState.gcodeLoaded, 1) << c.name;
    }
  }
  EXPECT_FALSE(ImportGCodeFile(TestTempFile("missing.txt").c_str()));
  EXPECT_TRUE(Ui().HasMessage("Error", "cannot be opened"));
}

TEST_F(CncTest, AFailedWriteIsReportedAndTheExportPathGetsOneExtension) {
  ToolPathPoint p{};
  EXPECT_FALSE(WriteGCodeFile(TestTempFile("missing/folder/path.txt").c_str(), &p, 1));
  std::ifstream full("/dev/full");
  if (full.good()) {
    EXPECT_FALSE(WriteGCodeFile("/dev/full", &p, 1));  // the disk is full at the flush
  }
  EXPECT_EQ(GCodeExportPath("/tmp/run"), "/tmp/run.txt");
  EXPECT_EQ(GCodeExportPath("/tmp/run.txt"), "/tmp/run.txt");
  EXPECT_EQ(GCodeExportPath("/tmp/run.TXT"), "/tmp/run.TXT");
}

// A zeroed block in the records ended the path there without a word ("a short file plays what
// it has"): zeros where part of the file was lost refuse it, saying where; zeros that only end
// it (a file padded to a 512-byte block) lose nothing.
TEST_F(CncTest, ZerosWherePartOfTheFileWasLostRefuseIt) {
  std::string text = Header("# Total points 3");
  for (int i = 0; i < 3; ++i) text += RecordLine(i);
  const size_t at = text.find(RecordLine(1)) + 4;
  std::string zeroed = text;
  zeroed.replace(at, 8, 8, '\0');
  ASSERT_TRUE(ImportGCodeFile(WriteText("path.txt", text).c_str()));
  Ui().Clear();
  EXPECT_FALSE(ImportGCodeFile(WriteText("zeroed.txt", zeroed).c_str()));
  EXPECT_EQ(gToolPathPointCount, 3);  // the path read before stays
  EXPECT_TRUE(Ui().HasMessage("Error", "It holds 8 zero bytes from byte offset " + std::to_string(at) + " (line 8) on"))
      << (Ui().messages.empty() ? "" : Ui().messages[0].text);
  ASSERT_TRUE(ImportGCodeFile(WriteText("padded.txt", text + std::string(512 - text.size() % 512, '\0')).c_str()));
  EXPECT_EQ(gToolPathPointCount, 3);
}
