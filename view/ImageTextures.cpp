/*
 * Turns 8-bit OpenCV pictures into OpenGL 2D textures in three kinds. Model and background
 * pictures are mipmapped, repeating and anisotropic where the extension exists, and give 0 when GL
 * runs out of memory. Camera frames are clamped and get their mipmaps from glGenerateMipmap, and
 * the one-channel pattern is clamped too. Each kind first copies a non-continuous picture into
 * packed rows and sets GL_UNPACK_ALIGNMENT to 1, since OpenCV rows carry no four-byte padding. All
 * of them work on GL_TEXTURE_2D of the current context; the camera and pattern ones leave their
 * texture bound.
 */
#include "view/ImageTextures.h"

#include <GL/glew.h>
#include <GL/glu.h>

#include <new>
#include <opencv2/core.hpp>

namespace {

// Acts on whatever texture is bound to GL_TEXTURE_2D, so it must come after the bind; without the
// extension the texture keeps GL's default anisotropy.
void MaximumAnisotropy() {
  if (!GLEW_EXT_texture_filter_anisotropic) return;
  GLfloat maximum = 1.0f;
  glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &maximum);
  glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, maximum);
}

// Rows handed to GL must lie tightly packed.
cv::Mat Packed(const cv::Mat& image) { return image.isContinuous() ? image : image.clone(); }

}  // namespace

unsigned char* CopyImageToRgb(const cv::Mat& image) {
  if (image.empty() || image.depth() != CV_8U || image.channels() != 3) return nullptr;
  // Widened to size_t before the multiplication, so large pictures do not overflow int.
  const size_t bytes = static_cast<size_t>(image.cols) * image.rows * 3;
  auto* rgb = new (std::nothrow) unsigned char[bytes];
  if (!rgb) return nullptr;
  unsigned char* out = rgb;
  // Reads row by row through ptr, so a non-continuous picture is read correctly; channels 0 and 2
  // swap places, turning BGR into RGB.
  for (int y = 0; y < image.rows; ++y) {
    const unsigned char* row = image.ptr<unsigned char>(y);
    for (int x = 0; x < image.cols; ++x, row += 3, out += 3) {
      out[0] = row[2];
      out[1] = row[1];
      out[2] = row[0];
    }
  }
  return rgb;
}

unsigned CreateTextureFromImage(const cv::Mat& image) {
  // An unusable picture still yields a fresh texture name with no image, not 0.
  const bool usable = !image.empty() && image.depth() == CV_8U && image.channels() >= 1 && image.channels() <= 4;
  const cv::Mat packed = usable ? Packed(image) : cv::Mat();  // before the name: it may throw
  GLuint id = 0;
  glGenTextures(1, &id);
  glBindTexture(GL_TEXTURE_2D, id);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  if (!usable) {
    glBindTexture(GL_TEXTURE_2D, 0);
    return id;
  }
  // Earlier errors are none of this texture's.
  for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
  }
  const void* pixels = packed.data;
  unsigned char* rgb = nullptr;
  // The legacy internal format is the channel count, 1 to 4, which GL takes as that many
  // components.
  GLint internal = packed.channels();
  GLenum format = GL_LUMINANCE;
  switch (packed.channels()) {
    case 1:
      format = GL_LUMINANCE;
      break;
    case 2:
      format = GL_LUMINANCE_ALPHA;
      break;
    case 3:
      rgb = CopyImageToRgb(packed);
      // If the RGB copy cannot get its memory, the BGR rows go up directly with GL_BGR instead.
      format = rgb ? GL_RGB : GL_BGR;
      if (rgb) pixels = rgb;
      break;
    default:
      format = GL_BGRA;
      break;
  }
  glTexImage2D(GL_TEXTURE_2D, 0, internal, packed.cols, packed.rows, 0, format, GL_UNSIGNED_BYTE, pixels);
  // Only GL_OUT_OF_MEMORY counts as failure; any other error from the upload leaves the texture in
  // place.
  bool stored = glGetError() != GL_OUT_OF_MEMORY;
  MaximumAnisotropy();
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  // GL_MODULATE multiplies the texture colour by the lit surface colour.
  glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  // gluBuild2DMipmaps uploads every level again from pixels, so rgb must live until after this
  // call.
  if (stored && gluBuild2DMipmaps(GL_TEXTURE_2D, internal, packed.cols, packed.rows, format, GL_UNSIGNED_BYTE,
                                  pixels) == GLU_OUT_OF_MEMORY)
    stored = false;
  if (glGetError() == GL_OUT_OF_MEMORY) stored = false;
  delete[] rgb;
  glBindTexture(GL_TEXTURE_2D, 0);
  // The driver had no room for the picture or its mipmaps: no texture rather than a blank one.
  if (!stored) {
    glDeleteTextures(1, &id);
    return 0;
  }
  return id;
}

namespace {

unsigned CreateCameraTexture(const cv::Mat& frame, GLint internal, GLenum format) {
  GLuint id = 0;
  glGenTextures(1, &id);
  glBindTexture(GL_TEXTURE_2D, id);
  // An empty or non-8-bit frame gives a bound name without an image.
  if (frame.empty() || frame.depth() != CV_8U) return id;
  const cv::Mat packed = Packed(frame);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, internal, packed.cols, packed.rows, 0, format, GL_UNSIGNED_BYTE, packed.data);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
  // The mipmaps are made from the level just uploaded, not by the GLU builder used for model
  // pictures.
  glGenerateMipmap(GL_TEXTURE_2D);
  return id;
}

}  // namespace

unsigned CreateCameraColorTexture(const cv::Mat& colorFrame) {
  // A frame without three channels gets an empty texture.
  if (colorFrame.channels() != 3) return CreateCameraTexture(cv::Mat(), 3, GL_BGR);
  return CreateCameraTexture(colorFrame, colorFrame.channels(), GL_BGR);
}

unsigned CreateCameraGrayTexture(const cv::Mat& grayFrame) {
  if (grayFrame.channels() != 1) return CreateCameraTexture(cv::Mat(), 1, GL_LUMINANCE);
  return CreateCameraTexture(grayFrame, 1, GL_LUMINANCE);
}

unsigned CreatePatternTexture(const cv::Mat& pattern) {
  GLuint id = 0;
  glGenTextures(1, &id);
  glBindTexture(GL_TEXTURE_2D, id);
  // A pattern that is not a single 8-bit channel leaves an empty bound name.
  if (pattern.empty() || pattern.depth() != CV_8U || pattern.channels() != 1) return id;
  const cv::Mat packed = Packed(pattern);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, 1, packed.cols, packed.rows, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE, packed.data);
  MaximumAnisotropy();
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
  glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  gluBuild2DMipmaps(GL_TEXTURE_2D, 1, packed.cols, packed.rows, GL_LUMINANCE, GL_UNSIGNED_BYTE, packed.data);
  return id;
}
