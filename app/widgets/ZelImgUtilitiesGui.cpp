// The one picture helper that reads FLTK images (kept apart so the rest links without FLTK).
#include <FL/Fl_Image.H>

#include <cstdio>

#include "app/widgets/ZelImgUtilities.h"

namespace VelApp {

void ZelImgUtilities::CopyFltkImageDataToOpenCV(const Fl_Image* image, cv::Mat& target) {
  if (!image || image->d() <= 0 || image->w() <= 0 || image->h() <= 0) return;
  const int channels = image->d();
  if (channels > 4) {
    std::printf("Not supported: chans=%d\n", channels);
    return;
  }
  target.create(image->h(), image->w(), CV_8UC(channels));
  if (image->count() != 1 || !image->data() || !image->data()[0]) {
    // Pixmaps and bitmaps carry several planes or none: nothing to copy pixel by pixel.
    std::printf("Not supported: count=%d\n", image->count());
    target.setTo(cv::Scalar::all(0));
    return;
  }
  const unsigned char* pixels = reinterpret_cast<const unsigned char*>(image->data()[0]);
  const int lineSize = image->ld() ? image->ld() : image->w() * channels;
  for (int y = 0; y < image->h(); ++y) {
    const unsigned char* in = pixels + static_cast<size_t>(y) * lineSize;
    unsigned char* out = target.ptr<unsigned char>(y);
    for (int x = 0; x < image->w(); ++x, in += channels, out += channels) {
      if (channels <= 2) {
        for (int c = 0; c < channels; ++c) out[c] = in[c];
      } else {
        out[0] = in[2];
        out[1] = in[1];
        out[2] = in[0];
        if (channels == 4) out[3] = in[3];
      }
    }
  }
}

}  // namespace VelApp
