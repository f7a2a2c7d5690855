// The program's own thread of 16 MiB, used where the stack limit cannot be raised.
#include <gtest/gtest.h>

#include "app/ProgramEntry.h"

namespace {

// Burns about 64 KiB of stack per level; the frame is read after the call, so it stays.
int Recurse(int depth) {
  volatile char frame[64 * 1024];
  frame[0] = static_cast<char>(depth & 1);
  frame[sizeof frame - 1] = frame[0];
  if (depth == 0) return frame[0];
  int below = Recurse(depth - 1);
  return below + frame[sizeof frame - 1];
}

int DeepBody(int argc, char**) {
  char mark = 0;
  gMainStackMark = &mark;
  if (CurrentStackCapacity() < kProgramStackBytes) return -1;
  // About 13 MB deep: more than the usual 8 MiB, within the repair code's limit.
  Recurse(200);
  return argc;
}

TEST(ProgramStack, ThreadGetsSixteenMebibytes) {
  EXPECT_EQ(RunOnProgramStack(DeepBody, 3, nullptr), 3);
  EXPECT_NE(gMainStackMark, nullptr);
  EXPECT_EQ(gRecursionStackLimit + 2000000, kProgramStackBytes);
}

}  // namespace
