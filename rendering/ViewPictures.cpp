/*
 * Helpers for the pictures the view saves, records and loads: the screenshot format list and its
 * chooser filter, case-insensitive extension appending, a texture size check, per-face texture
 * coordinate orders and the pair of style strings for a question-box answer.
 */
#include "rendering/ViewPictures.h"

#include <cctype>

const char* const kScreenshotExtensions[11] = {".png", ".bmp", ".tif", ".tiff", ".jpg", ".pgm",
                                               ".ppm", ".pbm", ".dib", ".ras", ".sr"};

std::string ScreenshotFilter() {
  std::string filter;
  for (const char* e : kScreenshotExtensions) {
    // Skipping the dot names each entry by its bare extension.
    const std::string name = e + 1;
    filter += name + " (*" + e + ")\t*" + e + "\n";
  }
  return filter;
}

const char* ScreenshotExtension(int filterIndex) {
  if (filterIndex < 0 || filterIndex >= 11) return kScreenshotExtensions[0];
  return kScreenshotExtensions[filterIndex];
}

std::string WithExtension(const std::string& name, const std::string& extension) {
  if (name.size() >= extension.size()) {
    bool same = true;
    for (size_t i = 0; i < extension.size(); ++i) {
      // The tail of the name is compared through unsigned chars, as tolower requires: "shot.PNG"
      // with ".png" comes back unchanged, while "shot" becomes "shot.png".
      const unsigned char a = name[name.size() - extension.size() + i], b = extension[i];
      if (std::tolower(a) != std::tolower(b)) same = false;
    }
    if (same) return name;
  }
  return name + extension;
}

bool TextureSizeFits(int width, int height, int maxTextureSize) {
  // A side equal to the limit is refused: 2048 x 2048 against a limit of 2048 gives false.
  return width > 0 && height > 0 && width < maxTextureSize && height < maxTextureSize;
}

void FlatSurfaceTexCoord(const float uvw[3], const float n[3], float out[3]) {
  if (n[0] != 0.0f) {
    out[0] = uvw[1]; out[1] = uvw[2]; out[2] = uvw[0];
  } else if (n[1] != 0.0f) {
    out[0] = uvw[0]; out[1] = uvw[2]; out[2] = uvw[1];
  } else {
    out[0] = uvw[0]; out[1] = uvw[1]; out[2] = uvw[2];
  }
}

WallpaperStyleValues WallpaperStyleFor(int answer) {
  switch (answer) {
    case 0: return {"0", "0"};
    case 1: return {"2", "0"};
    case 2: return {"0", "1"};
    // Any other answer gives two null strings.
    default: return {nullptr, nullptr};
  }
}
