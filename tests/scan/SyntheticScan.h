// The synthetic fringe sets live with the sample-data generator, which ships one; the tests
// also write them out as the numbered files an offline scan reads.
#pragma once

#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "tools/SyntheticScan.h"

// A small set, quick to scan: 64 x 48 pixels with a dome of radius 10.
inline SyntheticScanSettings SmallScanSurface(int steps = 4) {
  SyntheticScanSettings surface;
  surface.width = 64;
  surface.height = 48;
  surface.steps = steps;
  surface.hemisphereRadius = 10.0;
  return surface;
}

// The pictures in the order an offline scan reads them: the object's fringes, its texture,
// then, with a reference, the plane's fringes.
inline std::vector<cv::Mat> OfflineSetPictures(const SyntheticScanSettings& surface, bool withReference = false) {
  const SyntheticScan object = MakeSyntheticScan(surface, true);
  std::vector<cv::Mat> pictures = object.frames;
  pictures.push_back(object.colour);
  if (withReference)
    for (const cv::Mat& f : MakeSyntheticScan(surface, false).frames) pictures.push_back(f);
  return pictures;
}

// Writes pictures numbered as an offline scan reads them, "<stem>1000000<ext>" on, and gives
// the first one's path; "" when one of them could not be written (the caller asserts it).
[[nodiscard]] inline std::string WriteOfflineSet(const std::string& stem, const std::vector<cv::Mat>& pictures,
                                                 const std::string& ext = ".png") {
  for (size_t i = 0; i < pictures.size(); ++i)
    if (!cv::imwrite(stem + std::to_string(1000000 + i) + ext, pictures[i])) return std::string();
  return stem + "1000000" + ext;
}
