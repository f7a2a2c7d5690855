// The rules of start-up that need no display: window sizes and places on an injected work area,
// the view's display mode fallback, the OpenGL version check and the extra option.
#include <gtest/gtest.h>

#include <FL/Enumerations.H>

#include "app/Application.h"
#include "app/MainWindow.h"

namespace {

struct CenteredCase {
  int w, h;
  WorkArea area;
  WindowRect expected;
};

TEST(StartupRules, CenteredWindowClampsAndCentres) {
  const CenteredCase cases[] = {
      {1920, 1080, {0, 0, 1366, 728}, {12, 30, 1342, 688}},  // too wide and too high
      {800, 600, {0, 0, 1920, 1040}, {560, 220, 800, 600}},  // fits
      {1024, 768, {0, 0, 1280, 868}, {128, 50, 1024, 768}},  // exactly 100 pixels to spare
      {1024, 768, {0, 0, 1280, 867}, {128, 30, 1024, 827}},  // one pixel less
      {301, 301, {0, 0, 1000, 800}, {349, 249, 301, 301}},   // odd halves truncated
      {300, 300, {64, 28, 1000, 800}, {414, 278, 300, 300}}, // a panel on the left and at the top
  };
  for (const CenteredCase& c : cases) {
    EXPECT_EQ(CenteredWindowRect(c.w, c.h, c.area), c.expected) << c.w << "x" << c.h << " on " << c.area.w << "x"
                                                                 << c.area.h;
  }
}

// A window placed by the program moves as little as it must to lie, title bar and borders
// included, on the work area, and shrinks only when it is larger.
TEST(StartupRules, PlacedWindowsKeepToTheWorkArea) {
  struct Case {
    WindowRect asked;
    WorkArea area;
    WindowRect expected;
  };
  const Case cases[] = {
      {{377, 188, 500, 400}, {0, 0, 1280, 1000}, {377, 188, 500, 400}},    // fits: stays
      {{780, 615, 500, 400}, {0, 0, 1280, 1000}, {775, 595, 500, 400}},    // past the bottom right corner
      {{-40, 10, 500, 400}, {0, 0, 1280, 1000}, {5, 30, 500, 400}},        // above and left of it
      {{600, 700, 500, 400}, {64, 28, 1000, 700}, {559, 323, 500, 400}},   // panels left and at the top
      {{100, 100, 1400, 1200}, {0, 0, 1280, 1000}, {5, 30, 1270, 965}},    // larger: shrunk to it
  };
  for (const Case& c : cases)
    EXPECT_EQ(KeepInWorkArea(c.asked, c.area), c.expected) << c.asked.x << ", " << c.asked.y;
}

TEST(StartupRules, CodesGiveTheirWindows) {
  struct Case {
    int code;
    WorkArea area;
    bool changes;
    WindowRect expected;
  };
  const Case cases[] = {
      {100, {0, 0, 1440, 863}, true, {5, 30, 1430, 833}},   // default rule on a low screen: maximised
      // High enough for the rule: 1024 x 768 through the centring, which keeps 100 pixels spare.
      {100, {0, 0, 1440, 864}, true, {208, 30, 1024, 824}},
      {100, {0, 0, 1440, 868}, true, {208, 50, 1024, 768}},
      {19, {0, 0, 1280, 1024}, true, {5, 30, 1270, 994}},   // "Maximum"
      {1, {0, 0, 1280, 1024}, true, {490, 362, 300, 300}},  // "300 x 300"
      {2, {0, 0, 1280, 1024}, true, {480, 392, 320, 240}},  // "320 x 240"
      {18, {0, 0, 1280, 1024}, true, {12, 30, 1256, 984}},  // 1920 x 1080 clamped
      {25, {0, 0, 1280, 1024}, false, {}},                  // unknown: the window stays
      {-1, {0, 0, 1280, 1024}, false, {}},
  };
  for (const Case& c : cases) {
    WindowRect rect;
    EXPECT_EQ(StartupWindowRect(c.code, c.area, &rect), c.changes) << "code " << c.code;
    if (c.changes) {
      EXPECT_EQ(rect, c.expected) << "code " << c.code;
    }
  }
}

TEST(StartupRules, SizeCodesFollowTheTable) {
  const int sizes[19][2] = {{256, 256},  {300, 300},  {320, 240},  {352, 288},   {400, 400},
                            {512, 512},  {640, 360},  {640, 480},  {800, 600},   {832, 608},
                            {1024, 768}, {1152, 864}, {1280, 720}, {1280, 800},  {1280, 1024},
                            {1400, 900}, {1600, 900}, {1680, 1050}, {1920, 1080}};
  for (int code = 0; code < 19; ++code) {
    int w = 0, h = 0;
    ASSERT_TRUE(StartupSizeOfCode(code, &w, &h));
    EXPECT_EQ(w, sizes[code][0]);
    EXPECT_EQ(h, sizes[code][1]);
  }
  int w = 0, h = 0;
  EXPECT_FALSE(StartupSizeOfCode(19, &w, &h));
  EXPECT_FALSE(StartupSizeOfCode(100, &w, &h));
}

bool gHasAccum = true, gHasMultisample = true;
bool FakeCanDo(int mode) {
  if ((mode & FL_ACCUM) && !gHasAccum) return false;
  if ((mode & FL_MULTISAMPLE) && !gHasMultisample) return false;
  return true;
}

TEST(StartupRules, ViewModeDropsOnlyWhatTheServerLacks) {
  struct Case {
    bool accum, multisample;
    int mode;
  } cases[] = {
      {true, true, 190},                    // the full mode
      {false, true, 190 & ~FL_ACCUM},       // no accumulation buffer
      {true, false, 190 & ~FL_MULTISAMPLE}, // no multisampling
      {false, false, 58},                   // double RGBA + alpha + depth + stencil
  };
  for (const Case& c : cases) {
    gHasAccum = c.accum;
    gHasMultisample = c.multisample;
    EXPECT_EQ(ChooseViewDisplayMode(FakeCanDo), c.mode);
  }
  EXPECT_EQ(58, FL_DOUBLE | FL_RGB | FL_ALPHA | FL_DEPTH | FL_STENCIL);
}

TEST(StartupRules, OpenGLVersionCheck) {
  EXPECT_TRUE(OpenGLVersionAtLeast2("4.5 (Compatibility Profile) Mesa 22.3.6"));
  EXPECT_TRUE(OpenGLVersionAtLeast2("2.0 Chromium"));
  EXPECT_FALSE(OpenGLVersionAtLeast2("1.4 (2.1 Mesa 7.0.4)"));
  EXPECT_FALSE(OpenGLVersionAtLeast2(""));
  EXPECT_FALSE(OpenGLVersionAtLeast2(nullptr));
}

TEST(StartupRules, SwitchOptionIsTakenWithoutEffect) {
  char program[] = "orvane-scanner", option[] = "-switch", other[] = "-geometry";
  char* argv[] = {program, option, other, nullptr};
  int i = 1;
  EXPECT_EQ(ParseExtraArgument(3, argv, i), 1);
  EXPECT_EQ(i, 2);
  EXPECT_EQ(ParseExtraArgument(3, argv, i), 0);  // the toolkit's own options are its parser's
  EXPECT_EQ(i, 2);
}

}  // namespace
