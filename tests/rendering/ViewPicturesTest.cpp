/*
 * Tests helpers for saving pictures of the view: file names and screenshot formats, the texture
 * size check, texture coordinate order on flat surfaces, and the registry strings for wallpaper
 * styles.
 */
#include "rendering/ViewPictures.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// The extension is appended unless the name already ends with it, compared without regard to case.
// Only the exact ending counts, so .tif before .tiff, or .png before .bmp, does not stop the
// append.
TEST(ViewPictureNames, ExtensionOnlyWhenMissing) {
  struct Case {
    const char* name;
    const char* ext;
    const char* want;
  } cases[] = {
      {"name", ".png", "name.png"},       {"name.png", ".png", "name.png"},
      {"NAME.PNG", ".png", "NAME.PNG"},   {"name.tif", ".tiff", "name.tif.tiff"},
      {"shot.avi", ".avi", "shot.avi"},   {"a.png.bmp", ".png", "a.png.bmp.png"},
      {"", ".sr", ".sr"},                 {"png", ".png", "png.png"},
  };
  for (const Case& c : cases) EXPECT_EQ(WithExtension(c.name, c.ext), c.want) << c.name;
}

TEST(ViewPictureNames, FilterOrderAndExtensions) {
  // Indexes follow the filter list; any index outside it, negatives included, falls back to .png.
  EXPECT_STREQ(ScreenshotExtension(0), ".png");
  EXPECT_STREQ(ScreenshotExtension(3), ".tiff");
  EXPECT_STREQ(ScreenshotExtension(10), ".sr");
  EXPECT_STREQ(ScreenshotExtension(11), ".png");
  EXPECT_STREQ(ScreenshotExtension(-1), ".png");
  const std::string f = ScreenshotFilter();
  EXPECT_EQ(f.rfind("png (*.png)\t*.png\nbmp (*.bmp)\t*.bmp\n", 0), 0u);
  EXPECT_NE(f.find("sr (*.sr)\t*.sr\n"), std::string::npos);
}

// Both sides must be above zero and strictly below the limit.
TEST(ViewPictureSizes, TextureLimitIsExclusive) {
  EXPECT_TRUE(TextureSizeFits(4095, 10, 4096));
  EXPECT_FALSE(TextureSizeFits(4096, 10, 4096));
  EXPECT_FALSE(TextureSizeFits(10, 4096, 4096));
  EXPECT_FALSE(TextureSizeFits(0, 10, 4096));
}

TEST(ViewPictureTexCoords, FlatSurfaceOrderFollowsTheNormal) {
  const float uvw[3] = {0.1f, 0.2f, 0.3f};
  float out[3];
  // nx has X and Y parts of equal size and still takes the X order, (v, w, u). A Y normal gives
  // (u, w, v), and a Z normal leaves the order alone.
  const float nx[3] = {-0.5f, 0.5f, 0}, ny[3] = {0, 1, 0}, nz[3] = {0, 0, 1};
  FlatSurfaceTexCoord(uvw, nx, out);
  EXPECT_EQ(out[0], 0.2f); EXPECT_EQ(out[1], 0.3f); EXPECT_EQ(out[2], 0.1f);
  FlatSurfaceTexCoord(uvw, ny, out);
  EXPECT_EQ(out[0], 0.1f); EXPECT_EQ(out[1], 0.3f); EXPECT_EQ(out[2], 0.2f);
  FlatSurfaceTexCoord(uvw, nz, out);
  EXPECT_EQ(out[0], 0.1f); EXPECT_EQ(out[1], 0.2f); EXPECT_EQ(out[2], 0.3f);
}

TEST(ViewPictureWallpaper, RegistryStyles) {
  EXPECT_STREQ(WallpaperStyleFor(0).wallpaperStyle, "0");
  EXPECT_STREQ(WallpaperStyleFor(1).wallpaperStyle, "2");
  EXPECT_STREQ(WallpaperStyleFor(2).tileWallpaper, "1");
  // A style index with no mapping gives a null wallpaperStyle.
  EXPECT_EQ(WallpaperStyleFor(5).wallpaperStyle, nullptr);
}

}  // namespace
