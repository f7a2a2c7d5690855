// Reading a large JPEG photograph (4000 x 3000) through the program's picture reader, beside
// OpenCV's imread alone on the same file; baseline and progressive files are made here (in TMPDIR,
// kept).
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdlib>
#include <string>
#include <vector>

#include "imaging/PictureFiles.h"

namespace {

std::string BenchFile(const char* name) {
  const char* tmp = std::getenv("TMPDIR");
  return std::string(tmp ? tmp : "/tmp") + "/orvane-bench-" + name;
}

// Smooth shading with fine grain, compressing about as a photograph does (some 3 bits a pixel).
cv::Mat Photograph() {
  cv::Mat picture(3000, 4000, CV_8UC3);
  for (int y = 0; y < picture.rows; ++y)
    for (int x = 0; x < picture.cols; ++x)
      picture.at<cv::Vec3b>(y, x) = cv::Vec3b(static_cast<unsigned char>(x * 255 / 3999),
                                              static_cast<unsigned char>(y * 255 / 2999),
                                              static_cast<unsigned char>((x + y) % 256));
  cv::Mat grain(picture.size(), CV_8UC3);
  cv::theRNG().state = 7;
  cv::randn(grain, cv::Scalar::all(0), cv::Scalar::all(12));
  cv::add(picture, grain, picture);
  cv::circle(picture, {2000, 1500}, 900, {20, 200, 250}, cv::FILLED);
  return picture;
}

const std::string& JpegFile(bool progressive) {
  static std::string paths[2];
  std::string& path = paths[progressive];
  if (!path.empty()) return path;
  path = BenchFile(progressive ? "photograph-progressive.jpg" : "photograph.jpg");
  std::vector<int> params = {cv::IMWRITE_JPEG_QUALITY, 90};
  if (progressive) params.insert(params.end(), {cv::IMWRITE_JPEG_PROGRESSIVE, 1});
  if (!cv::imwrite(path, Photograph(), params)) std::abort();
  return path;
}

void BM_ReadPictureFile(benchmark::State& state) {
  const std::string& path = JpegFile(state.range(0) != 0);
  for (auto _ : state) {
    cv::Mat picture = ReadPictureFile(path, cv::IMREAD_COLOR);
    if (picture.empty()) state.SkipWithError("not read");
    benchmark::DoNotOptimize(picture.data);
  }
}
BENCHMARK(BM_ReadPictureFile)->ArgName("progressive")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ImreadAlone(benchmark::State& state) {
  const std::string& path = JpegFile(state.range(0) != 0);
  for (auto _ : state) {
    cv::Mat picture = cv::imread(path, cv::IMREAD_COLOR);
    benchmark::DoNotOptimize(picture.data);
  }
}
BENCHMARK(BM_ImreadAlone)->ArgName("progressive")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
