#include "platform/DesktopSettings.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/ShellHelpers.h"

namespace {

class DesktopSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = gDataFolder;
    dir_ = std::filesystem::temp_directory_path() / ("orvane_desktop_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    gDataFolder = dir_.string() + "/";
  }
  void TearDown() override {
    gDataFolder = saved_;
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  std::string saved_;
  std::filesystem::path dir_;
};

TEST_F(DesktopSettingsTest, ValuesAreWrittenReplacedAndKeptApart) {
  EXPECT_EQ(GetDesktopRegistryValue("WallpaperStyle"), "");
  EXPECT_TRUE(SetDesktopRegistryValue("WallpaperStyle", "2"));
  EXPECT_TRUE(SetDesktopRegistryValue("TileWallpaper", "0"));
  EXPECT_TRUE(SetDesktopRegistryValue("WallpaperStyle", "0"));
  EXPECT_EQ(GetDesktopRegistryValue("WallpaperStyle"), "0");
  EXPECT_EQ(GetDesktopRegistryValue("TileWallpaper"), "0");
  // A line break cannot smuggle in a second entry.
  EXPECT_TRUE(SetDesktopRegistryValue("TileWallpaper", "1\nWallpaperStyle : 9"));
  EXPECT_EQ(GetDesktopRegistryValue("WallpaperStyle"), "0");
  EXPECT_FALSE(SetDesktopRegistryValue("", "x"));
}

TEST_F(DesktopSettingsTest, UnwritableStoreReportsFailure) {
  gDataFolder = (dir_ / "absent" / "").string();
  EXPECT_FALSE(SetDesktopRegistryValue("WallpaperStyle", "0"));
}

TEST(WallpaperCommandsTest, GnomeGetsGsettingsOthersNothing) {
  const auto gnome = WallpaperCommands("ubuntu:GNOME", "file:///a.bmp", "centered");
  ASSERT_EQ(gnome.size(), 3u);
  EXPECT_EQ(gnome[0], (std::vector<std::string>{"gsettings", "set", "org.gnome.desktop.background", "picture-uri",
                                                "file:///a.bmp"}));
  EXPECT_EQ(gnome[2].back(), "centered");
  EXPECT_TRUE(WallpaperCommands("", "file:///a.bmp", "centered").empty());
  EXPECT_TRUE(WallpaperCommands("openbox", "file:///a.bmp", "centered").empty());
}

TEST(RunProgramTest, ExitStatusAndMissingProgram) {
  EXPECT_TRUE(RunProgramAndWait({"true"}));
  EXPECT_FALSE(RunProgramAndWait({"false"}));
  EXPECT_FALSE(RunProgramAndWait({"/nonexistent/program"}));
  EXPECT_FALSE(RunProgramAndWait({}));
  // Arguments reach the program as they are: no shell reads them.
  EXPECT_TRUE(RunProgramAndWait({"test", "a;b", "=", "a;b"}));
}

}  // namespace
