// settings.ini and the recent files: the exact file, reading it back line by line,
// the C locale, the reported failures, and the recent-file list with its menu labels.
#include <gtest/gtest.h>

#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <FL/Fl_Menu_Item.H>

#include <vector>

#include "app/MainMenu.h"
#include "app/Settings.h"
#include "platform/ShellHelpers.h"
#include "tests/support/FileContents.h"
#include "tests/support/MainWindowKept.h"
#include "tests/support/TestPaths.h"
#include "tests/support/UiRecorder.h"
#include "tests/support/WriteFailures.h"

namespace {

const char* const kDefaultSettingsLines =
    "vertex normal length : 48\n"
    "face normal length : 48\n"
    "dot size : 5.5\n"
    "point size : 1.5\n"
    "3d axis size : 1\n"
    "grid size : 30.01\n"
    "grid length : 10\n"
    "animation speed : 0.2\n"
    "zoom speed : 0.00667\n"
    "spin speed : 0.2\n"
    "pan speed : 0.001\n"
    "image to mesh resolution : 20\n"
    "Background Color Top : 0 0 0\n"
    "Background Color Bottom : 0.45 0.5 0.9\n"
    "is animate on : 0\n"
    "is edges on : 0\n"
    "is 3daxis on : 1\n"
    "is smooth on : 0\n"
    "is hiddenlines on : 1\n"
    "is grids on : 0\n"
    "is cube on : 1\n"
    "Set Default StartUp Window Size : 100\n"
    "Set Default StartUp Window Theme : 3\n";

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

std::string DataFolder() { return TestHome() + "/Documents/ORVANE SCANNER/"; }

class SettingsFile : public testing::Test {
 protected:
  // The recent-file items' labels change with the list: the table is put back afterwards.
  SettingsFile() : menu_(gMainMenuItems, gMainMenuItems + 371) {}
  ~SettingsFile() override { std::copy(menu_.begin(), menu_.end(), gMainMenuItems); }
  void SetUp() override {
    ResetNumericSettings();
    gBackgroundColorTop[0] = gBackgroundColorTop[1] = gBackgroundColorTop[2] = 0.0f;
    gBackgroundColorBottom[0] = 0.45f;
    gBackgroundColorBottom[1] = 0.5f;
    gBackgroundColorBottom[2] = 0.9f;
    gStartupWindowSize = 100;
    gTheme = 3;
    const bool startStates[kViewToggleCount] = {0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0};
    for (int i = 0; i < kViewToggleCount; ++i) SetViewToggle(i, startStates[i]);
    for (std::string& recent : gRecentFiles) recent.clear();
    gDataFolder = DataFolder();
    path_ = gDataFolder + "settings.ini";
    std::remove(path_.c_str());
    Ui().Clear();
  }
  void TearDown() override { SetUp(); }
  std::vector<Fl_Menu_Item> menu_;
  // The recent files with the last opened file and its folder, and the colours of a main
  // window that a window test of this process made.
  MainWindowKept window_;
  std::string path_;
};

TEST_F(SettingsFile, DefaultsAreWrittenExactly) {
  SaveSettings();
  EXPECT_EQ(ReadFile(path_), std::string(10, '\n') + kDefaultSettingsLines);
  EXPECT_TRUE(Ui().messages.empty());
}

TEST_F(SettingsFile, RoundTripKeepsEveryValue) {
  gDotSize = 7.25f;
  gZoomSpeed = 0.0123f;
  gImageToMeshResolution = 3;
  gBackgroundColorTop[0] = 0.1f;
  gBackgroundColorBottom[2] = 0.0f;
  SetViewToggle(kToggleGrids, true);
  SetViewToggle(kToggleInfo, false);
  gStartupWindowSize = 1;
  gTheme = 2;
  gRecentFiles[0] = "/home/u/scan one.ply";
  gRecentFiles[3] = "/home/u/b.obj";
  SaveSettings();

  ResetNumericSettings();
  gBackgroundColorTop[0] = 0.0f;
  gBackgroundColorBottom[2] = 0.9f;
  SetViewToggle(kToggleGrids, false);
  SetViewToggle(kToggleInfo, true);
  gStartupWindowSize = 100;
  gTheme = 3;
  ASSERT_TRUE(LoadSettings(path_.c_str()));
  EXPECT_EQ(LoadRecentFiles(path_.c_str()), 1);

  EXPECT_FLOAT_EQ(gDotSize, 7.25f);
  EXPECT_FLOAT_EQ(gZoomSpeed, 0.0123f);
  EXPECT_FLOAT_EQ(gImageToMeshResolution, 3.0f);
  EXPECT_FLOAT_EQ(gBackgroundColorTop[0], 0.1f);
  EXPECT_FLOAT_EQ(gBackgroundColorBottom[2], 0.0f);
  EXPECT_EQ(GetViewToggle(kToggleGrids), 1);
  EXPECT_EQ(GetViewToggle(kToggleInfo), 0);
  EXPECT_EQ(gStartupWindowSize, 1);
  EXPECT_EQ(gTheme, 2);
  EXPECT_EQ(gRecentFiles[0], "/home/u/scan one.ply");
  EXPECT_EQ(gRecentFiles[1], "");
  EXPECT_EQ(gRecentFiles[3], "/home/u/b.obj");
}

TEST_F(SettingsFile, LinesAreMatchedExactlyAndReadLikeNumbers) {
  WriteFile(path_,
            "dot size : 7\r\n"                                   // CR LF line end
            "point size: 9\n"                                     // no blank before the colon: ignored
            "grid size : abc\n"                                   // not a number: ignored
            "grid length : nan\n"                                 // not a finite number: ignored
            "is grids on : 0.9\n"                                 // truncated: off
            "is edges on : 1.7\n"                                 // truncated: on
            "Set Default StartUp Window Size : 18.7\n"            // truncated: 18
            "Set Default StartUp Window Theme : 5e20\n"           // does not fit an int: ignored
            "Background Color Top : 0.5 0.25\n"                   // two numbers: ignored
            "Background Color Bottom : 0.1 0.2 0.3 trailing\n"    // the rest of the line is ignored
            "  dot size : 99\n"                                   // must start the line
            "face normal length : 12\n"
            "face normal length : 13\n");                         // the last one wins
  SetViewToggle(kToggleGrids, true);
  ASSERT_TRUE(LoadSettings(path_.c_str()));
  EXPECT_FLOAT_EQ(gDotSize, 7.0f);
  EXPECT_FLOAT_EQ(gPointSize, 1.5f);
  EXPECT_FLOAT_EQ(gGridSize, 30.01f);
  EXPECT_FLOAT_EQ(gGridLength, 10.0f);
  EXPECT_EQ(GetViewToggle(kToggleGrids), 0);
  EXPECT_EQ(GetViewToggle(kToggleEdges), 1);
  EXPECT_EQ(gStartupWindowSize, 18);
  EXPECT_EQ(gTheme, 3);
  EXPECT_FLOAT_EQ(gBackgroundColorTop[0], 0.0f);
  EXPECT_FLOAT_EQ(gBackgroundColorBottom[0], 0.1f);
  EXPECT_FLOAT_EQ(gBackgroundColorBottom[2], 0.3f);
  EXPECT_FLOAT_EQ(gFaceNormalLength, 13.0f);
}

TEST_F(SettingsFile, LongLinesAreReadInPieces) {
  // 254 characters of padding, then a key that becomes a line of its own.
  WriteFile(path_, std::string(254, 'x') + "dot size : 3\n");
  ASSERT_TRUE(LoadSettings(path_.c_str()));
  EXPECT_FLOAT_EQ(gDotSize, 3.0f);
}

// A damaged settings.ini: each bad recent-file line gives its slot the sample, each bad
// or missing setting keeps its default, and everything good in the file is still read.
TEST_F(SettingsFile, DamageKeepsDefaultsForWhatIsBadAndLosesNothingElse) {
  std::string text;
  text += "/home/u/good one.ply\n";
  text += std::string(1 << 20, 'h') + "\n";              // a megabyte line
  text += std::string("\x01\x02\xfe\0\xff", 5) + "\n";    // binary
  text += "/home/u/good two.obj\r\n";
  text += "\n";                                           // an empty slot stays empty
  text += "/home/u/tab\there.stl\n";                      // a control character
  text += "/home/u/g\xc3\xa9od three.off\n";             // not ASCII, still a path
  text += "/a/8.ply\n/a/9.ply\n/a/10.ply\n";
  text += "dot size : 7\n";
  text += "point size : -3\n";                            // outside what the dialog allows
  text += "grid size : 1e-30\n";
  text += "zoom speed : 1e30\n";
  text += "image to mesh resolution : 0\n";
  text += std::string(100000, '\xff') + "\n";
  text += "Background Color Top : 0.5 -7 0.5\n";
  text += "Background Color Bottom : 0.1 0.2 0.3\n";
  text += "Set Default StartUp Window Size : 57\n";
  text += "Set Default StartUp Window Theme : 9\n";
  text += "spin speed : 0.5\n";
  // no pan speed, no toggles
  WriteFile(path_, text);
  gStartupWindowSize = 100;
  ASSERT_TRUE(LoadSettings(path_.c_str()));
  LoadRecentFiles(path_.c_str());

  EXPECT_EQ(gRecentFiles[0], "/home/u/good one.ply");
  EXPECT_EQ(gRecentFiles[1], DefaultRecentFile(1));
  EXPECT_EQ(gRecentFiles[2], DefaultRecentFile(2));
  EXPECT_EQ(gRecentFiles[3], "/home/u/good two.obj");
  EXPECT_EQ(gRecentFiles[4], "");
  EXPECT_EQ(gRecentFiles[5], DefaultRecentFile(5));
  EXPECT_EQ(gRecentFiles[6], "/home/u/g\xc3\xa9od three.off");
  EXPECT_EQ(gRecentFiles[9], "/a/10.ply");

  EXPECT_FLOAT_EQ(gDotSize, 7.0f);
  EXPECT_FLOAT_EQ(gSpinSpeed, 0.5f);
  EXPECT_FLOAT_EQ(gPointSize, 1.5f);
  EXPECT_FLOAT_EQ(gGridSize, 30.01f);
  EXPECT_FLOAT_EQ(gZoomSpeed, 0.00667f);
  EXPECT_FLOAT_EQ(gImageToMeshResolution, 20.0f);
  EXPECT_FLOAT_EQ(gPanSpeed, 0.001f);
  EXPECT_FLOAT_EQ(gBackgroundColorTop[1], 0.0f);
  EXPECT_FLOAT_EQ(gBackgroundColorBottom[2], 0.3f);
  EXPECT_EQ(gStartupWindowSize, 100);
  EXPECT_EQ(gTheme, 3);
  EXPECT_EQ(GetViewToggle(kToggleShading), 0);  // the start state
}

// A file whose recent files are missing begins with the settings: they are not taken
// for paths, and a file of nothing but noise changes nothing at all.
TEST_F(SettingsFile, SettingsLinesAreNeverRecentFilesAndNoiseChangesNothing) {
  WriteFile(path_, "/home/u/only.ply\ndot size : 9\ngrid length : 12\n");
  ASSERT_TRUE(LoadSettings(path_.c_str()));
  LoadRecentFiles(path_.c_str());
  EXPECT_EQ(gRecentFiles[0], "/home/u/only.ply");
  EXPECT_EQ(gRecentFiles[1], DefaultRecentFile(1));
  EXPECT_EQ(gRecentFiles[9], DefaultRecentFile(9));
  EXPECT_FLOAT_EQ(gDotSize, 9.0f);
  EXPECT_FLOAT_EQ(gGridLength, 12.0f);

  ResetNumericSettings();
  std::string noise;
  unsigned state = 12345;
  for (int i = 0; i < 200000; ++i) {
    state = state * 1103515245u + 12345u;
    noise.push_back(static_cast<char>(state >> 16));
  }
  WriteFile(path_, noise);
  ASSERT_TRUE(LoadSettings(path_.c_str()));
  LoadRecentFiles(path_.c_str());
  SaveSettings();
  const std::string written = ReadFile(path_);
  EXPECT_NE(written.find(kDefaultSettingsLines), std::string::npos);
  for (int slot = 0; slot < 10; ++slot)
    EXPECT_TRUE(gRecentFiles[slot].empty() || gRecentFiles[slot] == DefaultRecentFile(slot) ||
                gRecentFiles[slot].find_first_of(std::string("\0\n\r\x01\x1f", 5)) == std::string::npos)
        << slot;
}

// What is beside the settings file after a save: no file of the save's own.
std::vector<std::string> LeftBesideTheSettings(const std::string& folder) {
  std::vector<std::string> left;
  for (const std::string& name : FolderEntries(folder))
    if (name.rfind(".saving-", 0) == 0 || name.find(".partial") != std::string::npos) left.push_back(name);
  return left;
}

// Saving replaces the file in one step: a save that cannot be finished leaves the old
// file whole and says why, and a settings.ini that is a link stays a link.
TEST_F(SettingsFile, ASaveThatFailsLeavesThePreviousFileWhole) {
  gDotSize = 2.5f;
  SaveSettings();
  const std::string before = ReadFile(path_);
  ASSERT_NE(before.find("dot size : 2.5\n"), std::string::npos);
  gDotSize = 3.5f;
  {
    FileSizeLimit limit(before.size() / 2);
    SaveSettings();
  }
  EXPECT_TRUE(Ui().HasMessage("Warning", "The settings could not be written to \"" + path_ +
                                             "\".\n\nThe file would be larger than the file size limit"));
  EXPECT_EQ(ReadFile(path_), before);
  EXPECT_TRUE(LeftBesideTheSettings(gDataFolder).empty());

  const std::string target = gDataFolder + "kept-elsewhere.ini";
  std::filesystem::rename(path_, target);
  std::filesystem::create_symlink(target, path_);
  SaveSettings();
  EXPECT_TRUE(std::filesystem::is_symlink(path_));
  EXPECT_NE(ReadFile(target).find("dot size : 3.5\n"), std::string::npos);
  std::filesystem::remove(path_);
  std::filesystem::remove(target);
}

// The new file is made in a private folder: what is planted at the fixed name the save
// once wrote to (a link to another file of the user's, a folder) is neither followed nor in
// the way, and stays as it was.
TEST_F(SettingsFile, NamesPlantedBesideTheSettingsAreNotFollowed) {
  const std::string notes = TestTempFile("notes.txt");
  const std::string planted = path_ + ".partial";
  WriteFile(notes, "the user's notes\n");
  WriteFile(path_, "dot size : 2.5\n");
  std::filesystem::create_symlink(notes, planted);
  gDotSize = 3.5f;
  SaveSettings();
  EXPECT_TRUE(Ui().messages.empty());
  EXPECT_EQ(ReadFile(notes), "the user's notes\n");
  EXPECT_FALSE(std::filesystem::is_symlink(path_));
  EXPECT_NE(ReadFile(path_).find("dot size : 3.5\n"), std::string::npos);
  EXPECT_EQ(std::filesystem::read_symlink(planted), notes);
  std::filesystem::remove(planted);

  std::filesystem::create_directory(planted);
  gDotSize = 4.5f;
  SaveSettings();
  EXPECT_TRUE(Ui().messages.empty());
  EXPECT_NE(ReadFile(path_).find("dot size : 4.5\n"), std::string::npos);
  EXPECT_TRUE(std::filesystem::is_empty(planted));
  std::filesystem::remove(planted);
  std::filesystem::remove(notes);
}

// A settings.ini the user may not write, in a folder the user may write, is kept and the
// message says so, as Export says of such a file.
TEST_F(SettingsFile, AReadOnlySettingsFileIsKeptAndTheMessageSaysSo) {
  // Outside the private home, which only this user may enter.
  char pattern[] = "/tmp/orvane-settings-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  struct RemovedAtTheEnd {
    std::string folder;
    ~RemovedAtTheEnd() {
      std::error_code ignored;
      std::filesystem::remove_all(folder, ignored);
    }
  } removed{pattern};
  ASSERT_EQ(chmod(pattern, 0777), 0);
  gDataFolder = std::string(pattern) + "/";
  path_ = gDataFolder + "settings.ini";
  WriteFile(path_, "dot size : 2.5\n");
  ASSERT_EQ(chmod(path_.c_str(), 0444), 0);
  gDotSize = 3.5f;
  {
    AsAnotherUser other;
    if (!other.Switched() && geteuid() == 0)
      GTEST_SKIP() << "root may write any file, and this process may not act as another user "
                      "(it lacks CAP_SETUID or CAP_SETGID)";
    SaveSettings();
  }
  EXPECT_TRUE(Ui().HasMessage("Warning", "The settings could not be written to \"" + path_ +
                                             "\".\n\nPermission denied: the file " + path_ +
                                             " may not be written."));
  EXPECT_EQ(ReadFile(path_), "dot size : 2.5\n");
  struct stat entry {};
  ASSERT_EQ(stat(path_.c_str(), &entry), 0);
  EXPECT_EQ(entry.st_mode & 0777, 0444u);
  EXPECT_EQ(FolderEntries(gDataFolder), std::vector<std::string>{"settings.ini"});
}

TEST_F(SettingsFile, MissingFileChangesNothing) {
  EXPECT_FALSE(LoadSettings((gDataFolder + "nothing-here.ini").c_str()));
  EXPECT_FALSE(LoadSettings(nullptr));
  EXPECT_FLOAT_EQ(gVertexNormalLength, 48.0f);
}

TEST_F(SettingsFile, AFifoOrDeviceInItsPlaceIsNotRead) {
  // fopen of a FIFO waited for a writer for ever; /dev/zero never ended.
  const std::string fifo = TestTempFile("fifo-settings.ini");
  const std::string zero = TestTempFile("zero-settings.ini");
  // Neither is left for the next run of this test (--gtest_repeat), nor taken from the last.
  struct Gone {
    std::vector<std::string> paths;
    void Remove() {
      for (const std::string& path : paths) std::filesystem::remove(path);
    }
    ~Gone() { Remove(); }
  } gone{{fifo, zero}};
  gone.Remove();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(LoadSettings(fifo.c_str()));
  LoadRecentFiles(fifo.c_str());  // returns at once with the default list
  EXPECT_EQ(gRecentFiles[0], DefaultRecentFile(0));
  ASSERT_EQ(symlink("/dev/zero", zero.c_str()), 0);
  EXPECT_FALSE(LoadSettings(zero.c_str()));
  EXPECT_FLOAT_EQ(gVertexNormalLength, 48.0f);
}

TEST_F(SettingsFile, MissingDataFolderIsReportedNotSilentlyLost) {
  gDataFolder = TestTempFile("no such folder/");
  SaveSettings();
  ASSERT_EQ(Ui().messages.size(), 1u);
  EXPECT_EQ(Ui().messages[0].caption, "Warning");
  EXPECT_NE(Ui().messages[0].text.find("no such folder"), std::string::npos);
}

TEST_F(SettingsFile, UnwritableFileIsReported) {
  std::filesystem::create_directory(path_);  // a folder where the file should be
  SaveSettings();
  EXPECT_TRUE(Ui().HasMessage("Warning", "settings.ini"));
  std::filesystem::remove(path_);
}

// A small locale whose numbers use a comma, as a GTK file dialog may leave behind;
// built here because machines rarely carry one.
bool UseCommaLocale(const std::string& folder) {
  const char* const kSource =
      "LC_CTYPE\ncopy \"POSIX\"\nEND LC_CTYPE\n"
      "LC_NUMERIC\ndecimal_point \"<U002C>\"\nthousands_sep \"\"\ngrouping -1\nEND LC_NUMERIC\n"
      "LC_TIME\ncopy \"POSIX\"\nEND LC_TIME\nLC_COLLATE\ncopy \"POSIX\"\nEND LC_COLLATE\n"
      "LC_MONETARY\ncopy \"POSIX\"\nEND LC_MONETARY\nLC_MESSAGES\ncopy \"POSIX\"\nEND LC_MESSAGES\n";
  WriteFile(folder + "/comma.src", kSource);
  // -c: the categories left out are only warned about.
  std::string command = "localedef -c -i '" + folder + "/comma.src' -f ANSI_X3.4-1968 '" + folder +
                        "/xx_XX.ASCII' >/dev/null 2>&1";
  if (std::system(command.c_str()) < 0) return false;
  setenv("LOCPATH", folder.c_str(), 1);
  return setlocale(LC_NUMERIC, "xx_XX.ASCII") != nullptr;
}

TEST_F(SettingsFile, NumbersUseADotWhateverTheLocale) {
  const std::string folder = TestTempFile("locales");
  std::filesystem::create_directories(folder);
  if (!UseCommaLocale(folder)) GTEST_SKIP() << "no comma locale can be built here";
  char probe[16];
  std::snprintf(probe, sizeof probe, "%.1f", 0.5);
  ASSERT_STREQ(probe, "0,5");  // the process really prints commas now

  gDotSize = 5.75f;
  SaveSettings();
  const std::string text = ReadFile(path_);
  EXPECT_NE(text.find("dot size : 5.75\n"), std::string::npos);
  EXPECT_NE(text.find("Background Color Bottom : 0.45 0.5 0.9\n"), std::string::npos);
  gDotSize = 1.0f;
  WriteFile(path_, "dot size : 2.5\n");
  ASSERT_TRUE(LoadSettings(path_.c_str()));
  EXPECT_FLOAT_EQ(gDotSize, 2.5f);
  setlocale(LC_NUMERIC, "C");
  unsetenv("LOCPATH");
}

// ---- recent files ----------------------------------------------------------------------

TEST_F(SettingsFile, RecentFilesFallBackToTheSamples) {
  EXPECT_EQ(LoadRecentFiles((gDataFolder + "missing.ini").c_str()), 1);
  EXPECT_EQ(gRecentFiles[0], gDataFolder + "Samples/models/ScannedCup.ply");
  EXPECT_EQ(gRecentFiles[9], gDataFolder + "Samples/models/glass.off");
  EXPECT_EQ(RecentFileMenuLabel(0), RecentFileMenuText(gRecentFiles[0]));
}

TEST_F(SettingsFile, ShortFileEndsTheListAtItsEnd) {
  WriteFile(path_, "/a/one.ply\r\n/a/two.obj\n/a/three.stl\n");
  LoadRecentFiles(path_.c_str());
  EXPECT_EQ(gRecentFiles[0], "/a/one.ply");
  EXPECT_EQ(gRecentFiles[1], "/a/two.obj");
  EXPECT_EQ(gRecentFiles[2], "/a/three.stl");
  EXPECT_EQ(gRecentFiles[3], "");  // the end met without a character
  EXPECT_EQ(gRecentFiles[4], gDataFolder + "Samples/models/cow.dae");
  EXPECT_EQ(gRecentFiles[9], gDataFolder + "Samples/models/glass.off");
}

// Zeros with text after them, or from inside a line to the end, stand where a crash while saving
// lost part of the file: the start tells from where to where (SettingsAtStartGuiTest shows it told).
// Zeros after the last line (a file padded to a block) lose nothing and are passed over: a short
// list of recent files ends where its text ends, as it does without them.
TEST_F(SettingsFile, ZerosAreToldWhereTheyLoseTextAndPassedOverAfterTheLastLine) {
  const std::string text = "dot size : 7\ngrid size : 12\npoint size : 9\n";
  const std::string big = std::string(100000, 'x') + "\n" + std::string(100000, 'y') + "\n";
  const auto zeroed = [](std::string bytes, std::vector<std::pair<size_t, size_t>> runs) {
    for (const auto& [at, count] : runs) bytes.replace(at, count, count, '\0');
    return bytes;
  };
  const std::string lost = ", where part of it was lost (a crash or a copy that did not finish leaves zeros in place "
                           "of what was written): the settings and recent files there were not read and take their "
                           "defaults. The next save of the settings writes the file whole.";
  const struct {
    const char* what;
    std::string bytes;
    std::string told;  // after the path; empty: nothing
  } cases[] = {
      {"a block inside", zeroed(text, {{15, 10}}), "zeros from byte offset 15 (line 2) to 24"},
      {"one zero inside", zeroed(text, {{13, 1}}), "a zero byte at byte offset 13 (line 2)"},
      {"two blocks", zeroed(text, {{3, 2}, {30, 4}}), "zeros from byte offset 3 (line 1) to 33"},
      {"from inside the last line to the end", zeroed(text, {{40, 3}}), "zeros from byte offset 40 (line 3) to 42"},
      {"blocks far apart", zeroed(big, {{70000, 10}, {150000, 1}}), "zeros from byte offset 70000 (line 1) to 150000"},
      {"a block's padding after the last line", text + std::string(1024 - text.size(), '\0'), ""},
      // A crash while saving zeroes the rest of the file, from a line's start as often as from inside one.
      {"the rest zeroed from a line start", text + std::string(1000, '\0'),
       "zeros from byte offset " + std::to_string(text.size()) + " (line 4) to " + std::to_string(text.size() + 999)},
      {"a terminator after the last line", text + '\0', ""},
      {"no zero", text, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(path_, c.bytes);
    EXPECT_EQ(SettingsFileLoss(path_.c_str()),
              c.told.empty() ? std::string() : "The settings file \"" + path_ + "\" holds " + c.told + lost);
  }
  EXPECT_EQ(SettingsFileLoss((gDataFolder + "missing.ini").c_str()), "");
  const std::string recent = "/a/one.ply\n/a/two.obj\n/a/three.stl";
  for (const std::string& end : {std::string("\n") + std::string(512 - recent.size() - 1, '\0'), std::string(1, '\0')}) {
    WriteFile(path_, recent + end);
    LoadRecentFiles(path_.c_str());
    EXPECT_EQ(gRecentFiles[2], "/a/three.stl");
    EXPECT_EQ(gRecentFiles[3], "");  // the end of the text met without a character
    EXPECT_EQ(gRecentFiles[4], gDataFolder + "Samples/models/cow.dae");
  }
}

TEST_F(SettingsFile, AddingPutsNewestFirstMovesARepeatUpDropsTheOldest) {
  for (int i = 0; i < 10; ++i) AddRecentFile(("/f/" + std::to_string(i) + ".ply").c_str());
  EXPECT_EQ(gRecentFiles[0], "/f/9.ply");
  EXPECT_EQ(gRecentFiles[9], "/f/0.ply");
  // A file opened again moves to the top; every other entry stays.
  AddRecentFile("/f/9.ply");
  EXPECT_EQ(gRecentFiles[0], "/f/9.ply");
  EXPECT_EQ(gRecentFiles[1], "/f/8.ply");
  EXPECT_EQ(gRecentFiles[9], "/f/0.ply");
  AddRecentFile(gRecentFiles[5].c_str());  // a slot's own text
  const char* const expected[] = {"/f/4.ply", "/f/9.ply", "/f/8.ply", "/f/7.ply", "/f/6.ply",
                                  "/f/5.ply", "/f/3.ply", "/f/2.ply", "/f/1.ply", "/f/0.ply"};
  for (int slot = 0; slot < kRecentFileCount; ++slot) EXPECT_EQ(gRecentFiles[slot], expected[slot]) << slot;
  EXPECT_STREQ(RecentFileMenuLabel(0), "/f/4.ply");
  EXPECT_STREQ(RecentFileMenuLabel(5), "/f/5.ply");
  // A new file pushes the oldest out.
  AddRecentFile("/f/new.ply");
  EXPECT_EQ(gRecentFiles[0], "/f/new.ply");
  EXPECT_EQ(gRecentFiles[9], "/f/1.ply");
}

TEST_F(SettingsFile, RepeatedRecentFilesOfAnOldFileAreReadOnce) {
  const std::string glass = gDataFolder + "Samples/models/glass.off";
  WriteFile(path_, glass + "\n/a/one.ply\n" + glass + "\n/a/one.ply\n/a/two.obj\n");
  LoadRecentFiles(path_.c_str());
  // Each path once, in the order first met; the sample defaults after the file's end, the
  // last of them (glass.off) not a second time; the freed slots at the end are empty.
  const std::string expected[] = {glass, "/a/one.ply", "/a/two.obj", "",
                                  gDataFolder + "Samples/models/3Dface_c.obj",
                                  gDataFolder + "Samples/models/wheel.ctm",
                                  gDataFolder + "Samples/models/CylinderForCNC.3ds", "", "", ""};
  for (int slot = 0; slot < kRecentFileCount; ++slot) EXPECT_EQ(gRecentFiles[slot], expected[slot]) << slot;
  EXPECT_STREQ(RecentFileMenuLabel(2), "/a/two.obj");
  EXPECT_STREQ(RecentFileMenuLabel(9), "");
}

TEST_F(SettingsFile, MenuShowsPathsAsTyped) {
  AddRecentFile("/home/u/R&D/scan@2x.ply");
  // The menu would read '&' as a shortcut mark and '@' as a symbol: both are doubled.
  EXPECT_STREQ(RecentFileMenuLabel(0), "/home/u/R&&D/scan@@2x.ply");
  EXPECT_EQ(gRecentFiles[0], "/home/u/R&D/scan@2x.ply");
}

TEST_F(SettingsFile, RecentItemOpensItsSlotAndEndsTheProgressBar) {
  gRecentFiles[2] = TestTempFile("gone.ply");
  OpenRecentFile3(nullptr, nullptr);
  // The file cannot be opened: the list stays, the bar is finished anyway.
  EXPECT_EQ(gRecentFiles[2], TestTempFile("gone.ply"));
  EXPECT_EQ(gRecentFiles[0], "");
  ASSERT_FALSE(Ui().progress.empty());
  EXPECT_EQ(Ui().progress.back().first, 100.0f);
  EXPECT_EQ(Ui().progress.back().second, "");
  Ui().progress.clear();
  OpenRecentFile1(nullptr, nullptr);  // an empty slot does nothing
  EXPECT_TRUE(Ui().progress.empty());
}

}  // namespace
