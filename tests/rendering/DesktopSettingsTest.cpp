/*
 * Tests the desktop helpers: a key/value store kept as desktop.ini under the global data folder,
 * file URIs for wallpaper paths, choosing and running the wallpaper setter for the reported
 * desktop session, and launching programs from an argument vector. The store tests redirect the
 * data folder to a temporary directory. The setter tests swap the global program runner for a
 * recorder, so nothing is launched and each argument vector can be compared exactly. A program run
 * reports success and captured output through a ProgramRun.
 */
#include "platform/DesktopSettings.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <sys/stat.h>

#include "platform/FileReplacement.h"
#include "platform/ShellHelpers.h"

namespace {

class DesktopSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Saves the data folder and points it at a per-process temporary directory, so parallel test
    // processes do not share a store. The trailing separator is kept, as the unwritable-store test
    // also does.
    saved_ = gDataFolder;
    dir_ = std::filesystem::temp_directory_path() / ("orvane_desktop_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    gDataFolder = dir_.string() + "/";
  }
  void TearDown() override {
    // Restores the folder before deleting the directory; the error_code overload keeps a failed
    // removal from throwing.
    gDataFolder = saved_;
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  std::string saved_;
  std::filesystem::path dir_;
};

TEST_F(DesktopSettingsTest, ValuesAreWrittenReplacedAndKeptApart) {
  // A key never written reads as an empty string. Writing a key twice keeps only the last value,
  // and other keys are left alone.
  EXPECT_EQ(GetDesktopRegistryValue("WallpaperStyle"), "");
  EXPECT_TRUE(SetDesktopRegistryValue("WallpaperStyle", "2"));
  EXPECT_TRUE(SetDesktopRegistryValue("TileWallpaper", "0"));
  EXPECT_TRUE(SetDesktopRegistryValue("WallpaperStyle", "0"));
  EXPECT_EQ(GetDesktopRegistryValue("WallpaperStyle"), "0");
  EXPECT_EQ(GetDesktopRegistryValue("TileWallpaper"), "0");
  // A line break cannot smuggle in a second entry.
  EXPECT_TRUE(SetDesktopRegistryValue("TileWallpaper", "1\nWallpaperStyle : 9"));
  EXPECT_EQ(GetDesktopRegistryValue("WallpaperStyle"), "0");
  // An empty key is refused.
  EXPECT_FALSE(SetDesktopRegistryValue("", "x"));
}

TEST_F(DesktopSettingsTest, UnwritableStoreReportsFailure) {
  // Points the store into a directory that does not exist, so the write cannot create its file.
  gDataFolder = (dir_ / "absent" / "").string();
  EXPECT_FALSE(SetDesktopRegistryValue("WallpaperStyle", "0"));
}

// Something in the store's place that is not a file to read (a FIFO would hold the program until
// a writer came) is neither waited on nor replaced.
TEST_F(DesktopSettingsTest, AStoreThatIsNotAFileIsNotWaitedOnNorReplaced) {
  const std::string store = (dir_ / "desktop.ini").string();
  // The check below uses lstat so it sees the entry itself; the entry is still a FIFO, so the
  // failed write did not put a new file in its place.
  ASSERT_EQ(mkfifo(store.c_str(), 0600), 0);
  EXPECT_EQ(GetDesktopRegistryValue("WallpaperStyle"), "");
  EXPECT_FALSE(SetDesktopRegistryValue("WallpaperStyle", "0"));
  // The failure reason is kept for the caller and names the cause.
  EXPECT_NE(WriteFailureReason().find("not a regular file"), std::string::npos) << WriteFailureReason();
  struct stat entry;
  ASSERT_EQ(lstat(store.c_str(), &entry), 0);
  EXPECT_TRUE(S_ISFIFO(entry.st_mode));
}

using Argv = std::vector<std::string>;

// Records every program the setters would run and answers as the desktop would.
class RecordedRunner : public ::testing::Test {
 protected:
  void SetUp() override {
    // Clears what a previous test left, then installs a runner that records each argument vector
    // and launches nothing. Every run succeeds unless one of its arguments equals failWhen_; an
    // empty failWhen_ makes nothing fail. Only an xfconf-query call of exactly four arguments
    // ending in -l gets output, which is the listing_ text.
    runs_.clear();
    failWhen_.clear();
    listing_.clear();
    gProgramRunner = [this](const Argv& argv) {
      runs_.push_back(argv);
      ProgramRun run;
      run.succeeded = true;
      for (const std::string& a : argv)
        if (!failWhen_.empty() && a == failWhen_) run.succeeded = false;
      if (argv.size() == 4 && argv[0] == "xfconf-query" && argv[3] == "-l") run.output = listing_;
      return run;
    };
  }
  // The runner captures this, so the real runner must be put back before the fixture goes away.
  void TearDown() override { gProgramRunner = RunProgram; }
  std::vector<Argv> runs_;
  std::string failWhen_;  // an argument whose program fails
  std::string listing_;   // what xfconf-query -l prints
};

// A path a shell would split, expand and unquote: it must reach each setter as it is.
const std::string kPath = "/home/u/My Pictures/it's \"a\" $HOME;rm -rf ~ `x`/desktopimage.bmp";
// The same path as a file URI: spaces, quotes, '$', ';' and backticks are percent-encoded, while
// '/', '-', '.' and '~' stay as they are.
const std::string kUri =
    "file:///home/u/My%20Pictures/it%27s%20%22a%22%20%24HOME%3Brm%20-rf%20~%20%60x%60/desktopimage.bmp";

TEST(WallpaperUri, PercentEncodesAllButUnreservedBytes) {
  EXPECT_EQ(FileUri("/home/a b/x'y.bmp"), "file:///home/a%20b/x%27y.bmp");
  EXPECT_EQ(FileUri(kPath), kUri);
  // Non-ASCII text is encoded byte by byte from its UTF-8 form, and '#' and '%' are escaped too.
  EXPECT_EQ(FileUri("/tmp/\xC3\xA9t\xC3\xA9#1%.bmp"), "file:///tmp/%C3%A9t%C3%A9%231%25.bmp");
}

TEST_F(RecordedRunner, EachDesktopGetsItsOwnSetterWithThePathAsOneArgument) {
  const std::string xfce = "xfconf-query";
  const std::string channel = "xfce4-desktop";
  // Only backdrop properties whose last segment is last-image name a monitor to set;
  // single-workspace-mode and the desktop-icons entry are ignored. The first monitor already has
  // an image-style and the second has none.
  listing_ =
      "/backdrop/screen0/monitorVirtual-1/workspace0/color-style\n"
      "/backdrop/screen0/monitorVirtual-1/workspace0/image-style\n"
      "/backdrop/screen0/monitorVirtual-1/workspace0/last-image\n"
      "/backdrop/screen0/monitorHDMI-1/workspace0/last-image\n"
      "/backdrop/single-workspace-mode\n"
      "/desktop-icons/last-image\n";
  struct Case {
    const char* desktop;
    WallpaperStyle style;
    std::vector<Argv> expected;
  };
  const std::string gnome = "org.gnome.desktop.background";
  // GNOME receives the URI for both the light and the dark picture keys, then the style name.
  const std::vector<Argv> gnomeRuns = {{"gsettings", "set", gnome, "picture-uri", kUri},
                                       {"gsettings", "set", gnome, "picture-uri-dark", kUri},
                                       {"gsettings", "set", gnome, "picture-options", "centered"}};
  // XFCE starts with the listing. Then, for each monitor in listing order, it sets last-image to
  // the plain path and sets the style, which is "3" for Stretched.
  const std::vector<Argv> xfceRuns = {
      {xfce, "-c", channel, "-l"},
      {xfce, "-c", channel, "-p", "/backdrop/screen0/monitorVirtual-1/workspace0/last-image", "-s", kPath},
      {xfce, "-c", channel, "-p", "/backdrop/screen0/monitorVirtual-1/workspace0/image-style", "-s", "3"},
      {xfce, "-c", channel, "-p", "/backdrop/screen0/monitorHDMI-1/workspace0/last-image", "-s", kPath},
      // A monitor without a style yet gets one created.
      {xfce, "-c", channel, "-p", "/backdrop/screen0/monitorHDMI-1/workspace0/image-style", "-n", "-t", "int", "-s",
       "3"}};
  // The session string is split on colons and matched without regard to case. The first known name
  // picks the setter, and unknown names are skipped. MATE, KDE and the pcmanfm tools take the
  // plain path, while the gsettings picture-uri keys take kUri. Each desktop has its own style
  // words: Tiled is "wallpaper" for Cinnamon and "tile" for LXQt, and Centered is "center" for
  // LXDE.
  const Case cases[] = {
      {"ubuntu:GNOME", WallpaperStyle::Centered, gnomeRuns},
      {"Unity", WallpaperStyle::Centered, gnomeRuns},
      {"Budgie:GNOME", WallpaperStyle::Centered, gnomeRuns},
      {"MATE",
       WallpaperStyle::Stretched,
       {{"gsettings", "set", "org.mate.background", "picture-filename", kPath},
        {"gsettings", "set", "org.mate.background", "picture-options", "stretched"}}},
      {"X-Cinnamon",
       WallpaperStyle::Tiled,
       {{"gsettings", "set", "org.cinnamon.desktop.background", "picture-uri", kUri},
        {"gsettings", "set", "org.cinnamon.desktop.background", "picture-options", "wallpaper"}}},
      {"XFCE", WallpaperStyle::Stretched, xfceRuns},
      {"xfce", WallpaperStyle::Stretched, xfceRuns},  // the case of a name does not matter
      {"KDE", WallpaperStyle::Centered, {{"plasma-apply-wallpaperimage", kPath}}},
      {"LXQt", WallpaperStyle::Tiled, {{"pcmanfm-qt", "--set-wallpaper", kPath, "--wallpaper-mode", "tile"}}},
      {"LXDE", WallpaperStyle::Centered, {{"pcmanfm", "--set-wallpaper", kPath, "--wallpaper-mode", "center"}}},
      // Names we do not know are passed over; the first known one decides.
      {"pop:X-Cinnamon:GNOME",
       WallpaperStyle::Centered,
       {{"gsettings", "set", "org.cinnamon.desktop.background", "picture-uri", kUri},
        {"gsettings", "set", "org.cinnamon.desktop.background", "picture-options", "centered"}}},
      {"", WallpaperStyle::Centered, {}},
      {"openbox", WallpaperStyle::Centered, {}},
      {"GNOMEISH:KDEX", WallpaperStyle::Centered, {}},  // whole names only
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.desktop);
    // Runs are cleared for each case, so each comparison sees only this call's programs, in order.
    runs_.clear();
    const WallpaperOutcome outcome = SetDesktopWallpaper(c.desktop, kPath, c.style);
    // An unsupported session must not run any program at all.
    if (c.expected.empty()) {
      EXPECT_EQ(outcome, WallpaperOutcome::Unsupported);
      EXPECT_TRUE(runs_.empty());
      continue;
    }
    EXPECT_EQ(outcome, WallpaperOutcome::Set);
    EXPECT_EQ(runs_, c.expected);
  }
}

TEST_F(RecordedRunner, AFailedSetterIsReportedButOptionalStepsAreNot) {
  struct Case {
    const char* desktop;
    const char* failing;  // the argument whose program fails
    const char* listing;
    WallpaperOutcome outcome;
  };
  // Only the step that sets the image decides the outcome: the dark key, the style and XFCE's
  // creation of a missing style may fail and still give Set. For XFCE, each of these gives Failed:
  // a failed listing, a listing with no last-image property (failWhen_ is empty there, so nothing
  // fails), or a failure on one of two monitors. The Cinnamon case fails every gsettings call.
  const Case cases[] = {
      {"GNOME", "picture-uri", "", WallpaperOutcome::Failed},
      {"GNOME", "picture-uri-dark", "", WallpaperOutcome::Set},  // GNOME before 42 has no dark key
      {"GNOME", "picture-options", "", WallpaperOutcome::Set},
      {"MATE", "picture-filename", "", WallpaperOutcome::Failed},
      {"X-Cinnamon", "gsettings", "", WallpaperOutcome::Failed},
      {"KDE", "plasma-apply-wallpaperimage", "", WallpaperOutcome::Failed},  // Plasma before 5.24
      {"LXQt", "pcmanfm-qt", "", WallpaperOutcome::Failed},
      {"XFCE", "-l", "/backdrop/screen0/monitor0/workspace0/last-image\n", WallpaperOutcome::Failed},
      {"XFCE", "", "/backdrop/screen0/monitor0/workspace0/color-style\n", WallpaperOutcome::Failed},
      {"XFCE", "/backdrop/screen0/monitor1/workspace0/last-image",
       "/backdrop/screen0/monitor0/workspace0/last-image\n/backdrop/screen0/monitor1/workspace0/last-image\n",
       WallpaperOutcome::Failed},
      {"XFCE", "-n", "/backdrop/screen0/monitor0/workspace0/last-image\n", WallpaperOutcome::Set},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.desktop) + " failing " + c.failing);
    failWhen_ = c.failing;
    listing_ = c.listing;
    EXPECT_EQ(SetDesktopWallpaper(c.desktop, kPath, WallpaperStyle::Centered), c.outcome);
  }
}

TEST(RunProgramTest, ExitStatusAndMissingProgram) {
  // RunProgramAndWait is true only for a zero exit status. A program that cannot be started and an
  // empty argument vector both give false.
  EXPECT_TRUE(RunProgramAndWait({"true"}));
  EXPECT_FALSE(RunProgramAndWait({"false"}));
  EXPECT_FALSE(RunProgramAndWait({"/nonexistent/program"}));
  EXPECT_FALSE(RunProgramAndWait({}));
  // Arguments reach the program as they are: no shell reads them.
  EXPECT_TRUE(RunProgramAndWait({"test", "a;b", "=", "a;b"}));
  // The output comes back, and a path reaches the program as one untouched argument.
  const ProgramRun run = RunProgram({"printf", "[%s]", kPath});
  EXPECT_TRUE(run.succeeded);
  // Standard output comes back byte for byte, with nothing added.
  EXPECT_EQ(run.output, "[" + kPath + "]");
  // A non-zero exit fails the run even when the program has already written output.
  EXPECT_FALSE(RunProgram({"sh", "-c", "printf partial; exit 3"}).succeeded);
}

}  // namespace
