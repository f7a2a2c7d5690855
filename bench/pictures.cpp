// Reading large pictures through the program's picture reader, beside OpenCV's imread alone on the
// same file: a 4000 x 3000 photograph as JPEG (baseline and progressive), PNG, TIFF (deflate, LZW and
// none) and JPEG 2000 (2000 x 1500: its decode takes seconds), and a projector's grey fringe pattern
// as ImageMagick writes it as an RLE BMP, 1366 and 1368 pixels wide (OpenCV reads the rows of the
// first shifted, of the second right); a scan's set of 9 TIFF photographs of fringes at 1280 x 1024 loaded as
// an offline scan loads it, and a small TIFF read after others; made here (in TMPDIR, kept).
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/PictureFiles.h"
#include "imaging/PictureHelper.h"
#include "scan/OfflineScan.h"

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

// The fringes as ImageMagick writes them as an RLE8 BMP; empty where it is not installed.
const std::string& RleBmpFile(int width) {
  static std::string paths[2];
  std::string& path = paths[width % 4 == 0];
  if (!path.empty()) return path;
  cv::Mat fringes(768, width, CV_8UC1);
  for (int x = 0; x < width; ++x)
    fringes.col(x).setTo(cv::saturate_cast<unsigned char>(127.5 + 127.5 * std::cos(2 * CV_PI * x / 37.0)));
  const std::string plain = BenchFile(("fringes-" + std::to_string(width) + ".png").c_str()),
                    rle = BenchFile(("fringes-" + std::to_string(width) + "-rle8.bmp").c_str());
  if (!cv::imwrite(plain, fringes)) std::abort();
  if (std::system(("convert '" + plain + "' -compress RLE 'BMP3:" + rle + "' >/dev/null 2>&1").c_str()) == 0) path = rle;
  return path;
}

void BM_ReadRleBmp(benchmark::State& state) {
  const std::string& path = RleBmpFile(static_cast<int>(state.range(0)));
  if (path.empty()) state.SkipWithError("ImageMagick's convert is not installed");
  for (auto _ : state) {
    cv::Mat picture = state.range(1) ? ReadPictureFile(path, cv::IMREAD_UNCHANGED) : cv::imread(path, cv::IMREAD_UNCHANGED);
    benchmark::DoNotOptimize(picture.data);
  }
}
BENCHMARK(BM_ReadRleBmp)->ArgNames({"width", "reader"})->ArgsProduct({{1366, 1368}, {1, 0}})->Unit(benchmark::kMillisecond);

// The other kinds, each decoded once by the reader: kind 0 PNG, 1 TIFF deflate, 2 TIFF LZW, 3 TIFF
// uncompressed, 4 JPEG 2000, 5 binary PPM.
const std::string& PictureFile(int kind) {
  static std::string paths[6];
  std::string& path = paths[kind];
  if (!path.empty()) return path;
  static const char* const names[] = {"photograph.png", "photograph-deflate.tif", "photograph-lzw.tif",
                                      "photograph-none.tif", "photograph.jp2", "photograph.ppm"};
  path = BenchFile(names[kind]);
  std::vector<int> params;
  if (kind >= 1 && kind <= 3) params = {cv::IMWRITE_TIFF_COMPRESSION, kind == 1 ? 8 : kind == 2 ? 5 : 1};
  cv::Mat picture = Photograph();
  if (kind == 4) cv::resize(picture, picture, {2000, 1500}, 0, 0, cv::INTER_AREA);
  if (!cv::imwrite(path, picture, params)) std::abort();
  return path;
}

// Processor time of this process and its children (the picture helper, ended or still running),
// in ms: on a shared machine the wall time of a read swings with the load, this much less.
double ProcessorMs() {
  double ms = 0;
  for (int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
    rusage usage;
    getrusage(who, &usage);
    ms += (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
  }
  // Children still running: their user and system clock ticks, from /proc.
  const long ticks = sysconf(_SC_CLK_TCK);
  DIR* processes = opendir("/proc");
  while (dirent* entry = processes ? readdir(processes) : nullptr) {
    const std::string stat = std::string("/proc/") + entry->d_name + "/stat";
    std::FILE* file = entry->d_name[0] >= '1' && entry->d_name[0] <= '9' ? std::fopen(stat.c_str(), "r") : nullptr;
    if (!file) continue;
    char line[1024];
    const size_t got = std::fread(line, 1, sizeof line - 1, file);
    std::fclose(file);
    line[got] = 0;
    const char* fields = std::strrchr(line, ')');
    long parent = 0;
    unsigned long user = 0, system = 0;
    if (fields && std::sscanf(fields + 2, "%*c %ld %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &parent, &user, &system) == 3 &&
        parent == getpid())
      ms += (user + system) * 1e3 / static_cast<double>(ticks);
  }
  if (processes) closedir(processes);
  return ms;
}

// Each kind read by the reader (imread 0) and by imread alone (1), one after the other, so that the
// two rows of a kind meet about the same load.
void KindArguments(benchmark::internal::Benchmark* bench) {
  bench->ArgNames({"kind", "imread"})->Unit(benchmark::kMillisecond);
  for (int kind = 0; kind <= 5; ++kind) bench->Args({kind, 0})->Args({kind, 1});
}

void BM_PictureOfKind(benchmark::State& state) {
  gPictureHelperPath = ORVANE_PICTURE_HELPER;
  const std::string& path = PictureFile(static_cast<int>(state.range(0)));
  const bool imreadAlone = state.range(1) != 0;
  const double before = ProcessorMs();
  for (auto _ : state) {
    cv::Mat picture = imreadAlone ? cv::imread(path, cv::IMREAD_UNCHANGED) : ReadPictureFile(path, cv::IMREAD_UNCHANGED);
    if (picture.empty()) state.SkipWithError("not read");
    benchmark::DoNotOptimize(picture.data);
  }
  state.counters["processor_ms"] = (ProcessorMs() - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PictureOfKind)->Apply(KindArguments);

// A 4-step set with its reference as a camera saves it: 9 colour photographs of fringes with grain,
// TIFF as OpenCV writes it (LZW), 1280 x 1024.
const std::vector<std::string>& PictureSetFiles() {
  static std::vector<std::string> paths;
  if (!paths.empty()) return paths;
  cv::theRNG().state = 11;
  for (int i = 0; i < 9; ++i) {
    cv::Mat photograph(1024, 1280, CV_8UC3);
    for (int x = 0; x < photograph.cols; ++x)
      photograph.col(x).setTo(cv::Scalar::all(127.5 + 100 * std::cos(2 * CV_PI * x / 32.0 + i * CV_PI / 2)));
    cv::Mat grain(photograph.size(), CV_8UC3);
    cv::randn(grain, cv::Scalar::all(0), cv::Scalar::all(2));
    cv::add(photograph, grain, photograph);
    paths.push_back(BenchFile(("set-" + std::to_string(i) + ".tif").c_str()));
    if (!cv::imwrite(paths.back(), photograph)) std::abort();
  }
  return paths;
}

// The set loaded as an offline scan loads it (grey, the texture in colour) by the reader, and by
// imread alone.
void BM_PictureSet(benchmark::State& state) {
  gPictureHelperPath = ORVANE_PICTURE_HELPER;
  const std::vector<std::string>& paths = PictureSetFiles();
  const bool imreadAlone = state.range(0) != 0;
  const double before = ProcessorMs();
  for (auto _ : state) {
    std::vector<cv::Mat> pictures;
    if (imreadAlone) {
      for (size_t i = 0; i < paths.size(); ++i)
        pictures.push_back(cv::imread(paths[i], i == 4 ? cv::IMREAD_COLOR : cv::IMREAD_GRAYSCALE));
    } else if (!LoadPictureSet(paths, 4, pictures)) {
      state.SkipWithError("not read");
    }
    benchmark::DoNotOptimize(pictures.data());
  }
  state.counters["processor_ms"] = (ProcessorMs() - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PictureSet)->ArgName("imread")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A 45 x 29 TIFF read after others (the set's), by the reader and by imread alone.
void BM_PictureAfterOthers(benchmark::State& state) {
  gPictureHelperPath = ORVANE_PICTURE_HELPER;
  const std::string path = BenchFile("small.tif");
  cv::Mat small(29, 45, CV_8UC3);
  cv::randu(small, 0, 256);
  if (!cv::imwrite(path, small)) std::abort();
  const bool imreadAlone = state.range(0) != 0;
  for (const std::string& other : PictureSetFiles()) benchmark::DoNotOptimize(ReadPictureFile(other, cv::IMREAD_GRAYSCALE).data);
  const double before = ProcessorMs();
  for (auto _ : state) {
    cv::Mat picture = imreadAlone ? cv::imread(path, cv::IMREAD_UNCHANGED) : ReadPictureFile(path, cv::IMREAD_UNCHANGED);
    if (picture.empty()) state.SkipWithError("not read");
    benchmark::DoNotOptimize(picture.data);
  }
  state.counters["processor_ms"] = (ProcessorMs() - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PictureAfterOthers)->ArgName("imread")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
