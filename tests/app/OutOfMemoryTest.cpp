/*
 * Checks the numbered out-of-memory reports. Each reporter shows one error box whose caption
 * carries its number. The fatal ones also record a pause of 1000 and throw ShutdownRequested with
 * exit code 1, so the test process survives to inspect them. Ui() records messages, questions,
 * pauses and progress. Further tests cover messages held during a command, AllocateModelArrays
 * with negative counts or an allocation failure injected through gFailAllocationAfter, and the
 * size check done before new.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "app/lifecycle/Lifecycle.h"
#include "app/model/Model.h"
#include "tests/support/UiRecorder.h"

namespace {

const std::string kTextA = "Your computer RAM memory is not enough to process this operation.";
const std::string kTextB =
    "Something went wrong (might be your computer RAM memory is not enough to process this operation).";

// One reporter: run triggers it, number is the expected caption number, fatal tells whether it
// must throw, and text points to one of the two fixed texts.
struct OutOfMemoryCase {
  const char* name;
  std::function<void()> run;
  int number;
  bool fatal;
  const std::string* text;
};

class OutOfMemoryFamily : public testing::TestWithParam<int> {};

std::vector<OutOfMemoryCase> Cases() {
  return {
      {"ExitIfAllocFailed0", [] { ExitIfAllocFailed0(nullptr); }, 0, true, &kTextA},
      {"ExitIfAllocFailed1", [] { ExitIfAllocFailed1(nullptr); }, 1, true, &kTextA},
      {"ExitIfAllocFailed2", [] { ExitIfAllocFailed2(nullptr); }, 2, true, &kTextA},
      {"ExitIfAllocFailed3", [] { ExitIfAllocFailed3(); }, 3, true, &kTextA},
      {"ExitIfAllocFailed4", [] { ExitIfAllocFailed4(nullptr); }, 4, true, &kTextA},
      {"CheckAllocation6", [] { EXPECT_EQ(CheckAllocation6(nullptr), 0); }, 6, false, &kTextA},
      {"CheckAllocation1", [] { EXPECT_EQ(CheckAllocation1(nullptr), 0); }, 1, false, &kTextA},
      {"ExitOnAllocFailure10", [] { ExitOnAllocFailure10(); }, 10, true, &kTextA},
      {"ReportAllocFailure11 abandon", [] { ReportAllocFailure11(0); }, 11, false, &kTextB},
      {"ReportAllocFailure11 exit", [] { ReportAllocFailure11(1); }, 11, true, &kTextB},
  };
}

TEST_P(OutOfMemoryFamily, ShowsNumberedBoxAndShutsDownOnlyWhenFatal) {
  const OutOfMemoryCase c = Cases()[GetParam()];
  SCOPED_TRACE(c.name);
  bool ended = false;
  // A fatal report throws instead of exiting, and catching it here lets the checks below run.
  try {
    c.run();
  } catch (const ShutdownRequested& s) {
    ended = true;
    EXPECT_EQ(s.exitCode, 1);
  }
  ASSERT_EQ(Ui().messages.size(), 1u);
  EXPECT_EQ(Ui().messages[0].caption, "Memory Allocation Error - #" + std::to_string(c.number));
  EXPECT_EQ(Ui().messages[0].text, *c.text);
  EXPECT_EQ(Ui().messages[0].icon, MessageIcon::Error);
  EXPECT_EQ(ended, c.fatal);
  // Only fatal reports pause, once, with 1000, before shutting down.
  if (c.fatal) {
    ASSERT_EQ(Ui().pauses.size(), 1u);
    EXPECT_EQ(Ui().pauses[0], 1000);
  } else {
    EXPECT_TRUE(Ui().pauses.empty());
  }
}

// Range(0, 10) yields 0 to 9, one for each entry of Cases().
INSTANTIATE_TEST_SUITE_P(EveryReport, OutOfMemoryFamily, testing::Range(0, 10));

// A command that reads many files holds their messages to tell them in one box at its end; a report
// that ends the program is shown at once all the same, or the program would vanish without a word.
TEST(OutOfMemory, AReportThatEndsTheProgramIsShownWhileMessagesAreHeld) {
  for (const OutOfMemoryCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    Ui().Clear();
    std::string held;
    {
      // While hold lives, non-fatal reports are collected instead of shown, and Take returns their
      // text. A fatal report is still shown at once and leaves nothing held.
      HeldMessages hold;
      try {
        c.run();
      } catch (const ShutdownRequested&) {
      }
      // Taken before hold goes out of scope at the closing brace.
      held = hold.Take();
    }
    if (c.fatal) {
      ASSERT_EQ(Ui().messages.size(), 1u);
      EXPECT_EQ(Ui().messages[0].text, *c.text);
      EXPECT_EQ(Ui().messages[0].caption, "Memory Allocation Error - #" + std::to_string(c.number));
      EXPECT_EQ(held, "");
    } else {
      // The command goes on: its report is one of the reasons it tells at the end.
      EXPECT_TRUE(Ui().messages.empty());
      EXPECT_EQ(held, *c.text);
    }
  }
}

TEST(OutOfMemory, PassingChecksShowNothing) {
  int x = 0;
  ExitIfAllocFailed0(&x);
  EXPECT_EQ(CheckAllocation6(&x), 1);
  EXPECT_TRUE(Ui().messages.empty());
}

TEST(OutOfMemory, ReportElevenResetsTheProgressBar) {
  ReportAllocFailure11(0, "bad_alloc");
  ASSERT_FALSE(Ui().progress.empty());
  // Report 11 sets the progress to 100 with an empty label.
  EXPECT_EQ(Ui().progress.back().first, 100.0f);
  EXPECT_EQ(Ui().progress.back().second, "");
}

struct CountCase {
  int vertices, triangles, number;
};

class AllocateModelArraysCounts : public testing::TestWithParam<CountCase> {};

TEST_P(AllocateModelArraysCounts, NegativeCountIsFatalWithItsNumber) {
  ResetSystem(true);
  gVertexCount = GetParam().vertices;
  gTriangleCount = GetParam().triangles;
  EXPECT_THROW(AllocateModelArrays(), ShutdownRequested);
  ASSERT_FALSE(Ui().messages.empty());
  EXPECT_EQ(Ui().messages[0].caption, "Memory Allocation Error - #" + std::to_string(GetParam().number));
  // The counts are set back to zero before ResetSystem, so the reset does not start from the
  // negative values.
  gVertexCount = gTriangleCount = 0;
  ResetSystem(true);
}

INSTANTIATE_TEST_SUITE_P(Negative, AllocateModelArraysCounts,
                         testing::Values(CountCase{-1, 3, 0}, CountCase{3, -1, 1}));

TEST(OutOfMemory, InjectedFailureStopsAtTheFailingStep) {
  ResetSystem(true);
  gVertexCount = 4;
  gTriangleCount = 2;
  // Allocation order is vertices, triangles, face normals, vertex normals. Failing the third
  // leaves the first two set and the last two null, and it reports #0.
  gFailAllocationAfter = 2;  // vertices and triangles succeed, face normals fail
  EXPECT_THROW(AllocateModelArrays(), ShutdownRequested);
  EXPECT_NE(gVertices, nullptr);
  EXPECT_NE(gTriangles, nullptr);
  EXPECT_EQ(gFaceNormals, nullptr);
  EXPECT_EQ(gVertexNormals, nullptr);
  EXPECT_EQ(Ui().messages.at(0).caption, "Memory Allocation Error - #0");
  gVertexCount = gTriangleCount = 0;
  ResetSystem(true);
}

TEST(OutOfMemory, OversizeRequestsAreRefusedBeforeNew) {
  EXPECT_FALSE(AllocationPermitted(-1, 12));
  // 2^62 elements of 12 bytes is 3 * 2^64 bytes, beyond 64 bits, so it is refused. A count of 0 is
  // allowed.
  EXPECT_FALSE(AllocationPermitted(1LL << 62, 12));
  EXPECT_TRUE(AllocationPermitted(0, 12));
  // A refused size gives nullptr rather than a throw.
  EXPECT_EQ(NewModelArray<Float3>(1LL << 62), nullptr);
}

TEST(OutOfMemory, TexCoordAndColourAllocatorsUseTheirNumbers) {
  ResetSystem(true);
  gVertexCount = 3;
  gFailAllocationAfter = 0;
  EXPECT_THROW(AllocateGeneratedTexCoords(), ShutdownRequested);
  EXPECT_EQ(Ui().messages.back().caption, "Memory Allocation Error - #3");
  // Set again, so the colour allocator also fails on its first request, whatever the first call
  // left in the counter.
  gFailAllocationAfter = 0;
  EXPECT_THROW(AllocateColorArray(), ShutdownRequested);
  EXPECT_EQ(Ui().messages.back().caption, "Memory Allocation Error - #2");
  gVertexCount = 0;
}

}  // namespace
