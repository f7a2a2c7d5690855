// Pictures as the programs a user has write them, in every mode each offers (compressions, depths,
// planar and contiguous samples, palettes, RLE, progressive, restart intervals, alpha): the reader
// gives each one as its writer reads it back, with no word (OpenCV's BMP and PNM, which the reader
// hands to imread, as ffmpeg reads them). The files are written here by the writers themselves; a
// writer that is not installed is skipped, saying so (on CI, which installs them all, it fails).
#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "imaging/PictureFiles.h"
#include "tests/support/FileContents.h"
#include "tests/support/TestPaths.h"

namespace {

// ---- The pictures written: made here, small, at widths that no row padding hides

// Shading, a disc and grain: every value of a channel differs from its neighbours.
cv::Mat Scene(int width, int height) {
  cv::Mat colour(height, width, CV_8UC3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      colour.at<cv::Vec3b>(y, x) = cv::Vec3b(x * 255 / (width - 1), y * 255 / (height - 1), (x * y) % 256);
  cv::circle(colour, {width / 2, height / 2}, height / 3, {30, 220, 240}, cv::FILLED);
  cv::Mat grain(colour.size(), CV_8UC3);
  cv::RNG random(7);
  random.fill(grain, cv::RNG::UNIFORM, 0, 24);
  return colour + grain;
}

// Flat bands of 24 colours, as a palette of 8 bits and RLE hold them: runs of every length.
cv::Mat Bands(int width, int height) {
  cv::Mat bands(height, width, CV_8UC3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const int colour = (x / (1 + y % 5) + y / 3) % 24;
      bands.at<cv::Vec3b>(y, x) = cv::Vec3b(colour * 10, 255 - colour * 7, colour % 3 * 120);
    }
  return bands;
}

// A projector's fringe pattern: vertical stripes of grey.
cv::Mat Fringes(int width, int height) {
  cv::Mat grey(height, width, CV_8UC1);
  for (int x = 0; x < width; ++x)
    grey.col(x).setTo(cv::saturate_cast<unsigned char>(127.5 + 127.5 * std::cos(2 * CV_PI * x / 37.0)));
  return grey;
}

cv::Mat Grey(const cv::Mat& colour) {
  cv::Mat grey;
  cv::cvtColor(colour, grey, cv::COLOR_BGR2GRAY);
  return grey;
}

// Alpha from clear on the left to opaque on the right.
cv::Mat WithAlpha(const cv::Mat& colour) {
  cv::Mat bgra;
  cv::cvtColor(colour, bgra, cv::COLOR_BGR2BGRA);
  for (int x = 0; x < bgra.cols; ++x) bgra.col(x).forEach<cv::Vec4b>([&](cv::Vec4b& p, const int*) { p[3] = static_cast<unsigned char>(x * 255 / (bgra.cols - 1)); });
  return bgra;
}

// 16 bits whose low bytes differ from the high ones.
cv::Mat Deep(const cv::Mat& picture) {
  cv::Mat deep;
  picture.convertTo(deep, CV_16U, 251, 37);
  return deep;
}

const std::map<std::string, cv::Mat>& Sources() {
  static const std::map<std::string, cv::Mat> sources = [] {
    const cv::Mat scene = Scene(61, 37);
    std::map<std::string, cv::Mat> made = {
        {"colour", scene},
        {"grey", Grey(scene)},
        {"bilevel", Grey(scene) > 128},
        {"alpha", WithAlpha(scene)},
        {"deep", Deep(scene)},
        {"deep-grey", Deep(Grey(scene))},
        {"deep-alpha", Deep(WithAlpha(scene))},
        {"bands", Bands(61, 37)},
        {"fringes", Fringes(1366, 768)},
    };
    cv::Mat real;
    scene.convertTo(real, CV_32F, 1.0 / 255);
    made["float"] = real;
    for (const int width : {32, 33, 101, 641, 1023}) made["bands-" + std::to_string(width)] = Bands(width, 9);
    return made;
  }();
  return sources;
}

// ---- The writers, each reading its own file back in a form OpenCV reads without doubt

std::string Quoted(const std::string& path) { return "'" + path + "'"; }

bool Installed(const char* probe) { return std::system((std::string(probe) + " >/dev/null 2>&1").c_str()) == 0; }

// The command's status; what it printed in *said (kept in log).
bool Ran(const std::string& command, const std::string& log, std::string* said) {
  const bool ran = std::system((command + " >" + Quoted(log) + " 2>&1").c_str()) == 0;
  *said = command + "\n" + ReadWholeFile(log);
  return ran;
}

struct Row {
  const char* name;  // the file written; its extension names the format
  const char* source;
  std::string how;  // the writer's options; for ImageMagick ending in the coder ("BMP3:")
  std::vector<int> params = {};  // OpenCV's
  const char* disabled = nullptr;  // why the row waits, where it does
  bool asWritten = false;  // OpenCV: compared with the picture written, where imread reads its own file wrong
  int within = 0;  // the largest difference, where the writer decodes with a decoder other than OpenCV's
};

struct Writer {
  const char* name;
  const char* probe;  // a command that succeeds where the writer is installed; nullptr: OpenCV, in this process
  const char* input;  // the extension of the source file it is given
  std::string (*write)(const std::string& in, const std::string& how, const std::string& out);
  const char* backAs;  // the extension of its own reading back
  // The command that reads the files back: each one's first picture into the file of the same place.
  std::string (*readBack)(const std::vector<std::string>& outs, const std::vector<std::string>& backs);
  bool readsMany;  // one command for many files (a writer's start costs more than its reading)
  // The command that writes the files of hows from one source file at once (nullptr: one a command).
  std::string (*writeMany)(const std::string& in, const std::vector<std::string>& hows,
                           const std::vector<std::string>& outs) = nullptr;
};

const Writer kImageMagick = {
    "ImageMagick", "convert -version | grep -q ImageMagick", ".png",
    [](const std::string& in, const std::string& how, const std::string& out) {
      return "convert " + Quoted(in) + " " + how + (!how.empty() && how.back() == ':' ? "" : " ") + Quoted(out);
    },
    // PNG keeps depth and alpha; stored, it costs little to write.
    ".png",
    [](const std::vector<std::string>& outs, const std::vector<std::string>& backs) {
      std::string command = "convert -quality 0";
      for (size_t i = 0; i + 1 < outs.size(); ++i)
        command += " " + Quoted(outs[i] + "[0]") + " -write " + Quoted(backs[i]) + " +delete";
      return command + " " + Quoted(outs.back() + "[0]") + " " + Quoted(backs.back());
    },
    true, nullptr};

const Writer kOpenCv = {"OpenCV", nullptr, "", nullptr, "", nullptr, false, nullptr};

const Writer kLibtiff = {
    "libtiff's tools", "command -v tiffcp && command -v tiffcrop", ".tif",
    [](const std::string& in, const std::string& how, const std::string& out) {
      const bool crop = how.rfind("tiffcrop", 0) == 0;
      return (crop ? how : "tiffcp " + how) + " " + Quoted(in) + " " + Quoted(out);
    },
    // Through an uncompressed copy, whose rows tiffcp reads in any order to join planes; tiffcrop
    // joins those of 16 bits, which tiffcp does not.
    ".tif",
    [](const std::vector<std::string>& outs, const std::vector<std::string>& backs) {
      const std::string plain = Quoted(backs[0] + ".plain.tif");
      return "tiffcp -c none " + Quoted(outs[0]) + " " + plain + " && (tiffcp -p contig " + plain + " " +
             Quoted(backs[0]) + " || tiffcrop -p contig " + plain + " " + Quoted(backs[0]) + ")";
    },
    false, nullptr};

const Writer kOpenJpeg = {
    "OpenJPEG's tools", "command -v opj_compress && command -v opj_decompress", ".png",
    [](const std::string& in, const std::string& how, const std::string& out) {
      return "opj_compress -i " + Quoted(in) + " -o " + Quoted(out) + " " + how;
    },
    ".png",
    [](const std::vector<std::string>& outs, const std::vector<std::string>& backs) {
      return "opj_decompress -i " + Quoted(outs[0]) + " -o " + Quoted(backs[0]);
    },
    false, nullptr};

// Many files a command, each with its own options: ffmpeg takes a good part of a second of processor
// time to start (some 200 libraries), its reading and writing of a small picture next to nothing.
const Writer kFfmpeg = {
    "ffmpeg", "command -v ffmpeg", ".png",
    [](const std::string& in, const std::string& how, const std::string& out) {
      return "ffmpeg -nostdin -loglevel error -y -i " + Quoted(in) + " " + how + " -frames:v 1 -update 1 " + Quoted(out);
    },
    ".png",
    [](const std::vector<std::string>& outs, const std::vector<std::string>& backs) {
      std::string command = "ffmpeg -nostdin -loglevel error -y";
      for (const std::string& out : outs) command += " -i " + Quoted(out);
      for (size_t i = 0; i < outs.size(); ++i)
        command += " -map " + std::to_string(i) + ":v:0 -frames:v 1 -update 1 " + Quoted(backs[i]);
      return command;
    },
    true,
    [](const std::string& in, const std::vector<std::string>& hows, const std::vector<std::string>& outs) {
      std::string command = "ffmpeg -nostdin -loglevel error -y -i " + Quoted(in);
      for (size_t i = 0; i < outs.size(); ++i) command += " " + hows[i] + " -frames:v 1 -update 1 " + Quoted(outs[i]);
      return command;
    }};

// The kinds the reader hands to imread (BMP, PBM, PGM, PPM): OpenCV's own files of them are read
// back by ffmpeg, into raw pixels of the picture written, since imread would be compared with itself.
bool ReadByImread(const Row& row) {
  const std::string name = row.name;
  const std::string extension = name.substr(name.rfind('.'));
  return extension == ".bmp" || extension == ".pbm" || extension == ".pgm" || extension == ".ppm";
}
bool ReadBackByFfmpeg(const Writer& writer, const Row& row) { return !writer.probe && !row.asWritten && ReadByImread(row); }

// The type ffmpeg gives an OpenCV type's picture as, raw: 8-bit grey in colour, which it makes of a
// palette exactly (its grey of a grey palette is up to 1 off).
int RawType(int type) { return type == CV_8UC1 ? CV_8UC3 : type; }
const char* RawPixels(int type) {
  switch (RawType(type)) {
    case CV_8UC3: return "bgr24";
    case CV_8UC4: return "bgra";
    case CV_16UC1: return "gray16le";
    case CV_16UC3: return "bgr48le";
    default: return "bgra64le";
  }
}

std::string RawBackFile(const Row& row) { return TestTempFile(std::string("back-") + row.name + ".raw"); }

// A picture as 16-bit BGRA: a grey and a colour reading of one picture, or an 8-bit and a 16-bit
// one of 8-bit values, compare alike.
cv::Mat AsDeepBgra(const cv::Mat& picture) {
  cv::Mat deep, bgra;
  if (picture.depth() == CV_8U)
    picture.convertTo(deep, CV_16U, 257);
  else if (picture.depth() == CV_16U)
    deep = picture;
  else
    picture.convertTo(deep, CV_16U, 65535);
  if (deep.channels() == 1)
    cv::cvtColor(deep, bgra, cv::COLOR_GRAY2BGRA);
  else if (deep.channels() == 3)
    cv::cvtColor(deep, bgra, cv::COLOR_BGR2BGRA);
  else
    bgra = deep;
  return bgra;
}

// Where a row's files are: the one written, and the writer's reading of it back.
std::string WrittenFile(const Row& row) { return TestTempFile(std::string("written-") + row.name); }
std::string BackFile(const Writer& writer, const Row& row) {
  return TestTempFile(std::string("back-") + row.name + writer.backAs);
}

// The row's file written by the writer from its source file (written already), and read back
// where the writer reads one file a command; *done where all went well.
void WriteRow(const Writer& writer, const Row& row, bool* done) {
  const std::string out = WrittenFile(row), log = out + ".log";
  std::string said;
  if (!writer.probe) {
    ASSERT_TRUE(cv::imwrite(out, Sources().at(row.source), row.params));
  } else {
    const std::string in = TestTempFile(std::string("source-") + row.source + writer.input);
    ASSERT_TRUE(Ran(writer.write(in, row.how, out), log, &said)) << said;
    if (!writer.readsMany) {
      ASSERT_TRUE(Ran(writer.readBack({out}, {BackFile(writer, row)}), log, &said)) << said;
    }
  }
  if (std::string(row.name).rfind("rle8", 0) == 0) {  // what the row is there for
    const std::string written = ReadWholeFile(out);
    ASSERT_GT(written.size(), 34u);
    EXPECT_EQ(written.substr(28, 6), std::string("\x08\0\x01\0\0\0", 6)) << "not written as RLE8";
  }
  *done = true;
}

// The row's file read by the reader (as File > Import reads it) and as its writer reads it back.
void CompareRow(const Writer& writer, const Row& row) {
  const std::string out = WrittenFile(row);
  cv::Mat expected;
  if (ReadBackByFfmpeg(writer, row)) {
    const cv::Mat& source = Sources().at(row.source);
    const std::string raw = ReadWholeFile(RawBackFile(row));
    const int type = RawType(source.type());
    ASSERT_EQ(raw.size(), source.total() * CV_ELEM_SIZE(type));
    expected = cv::Mat(source.size(), type, const_cast<char*>(raw.data())).clone();
  } else {
    expected = !writer.probe ? (row.asWritten ? Sources().at(row.source) : cv::imread(out, cv::IMREAD_UNCHANGED))
                             : cv::imread(BackFile(writer, row), cv::IMREAD_UNCHANGED);
  }
  ASSERT_FALSE(expected.empty());
  std::string refusal;
  const cv::Mat read = ReadPictureFile(out, cv::IMREAD_UNCHANGED, &refusal);
  EXPECT_EQ(refusal, "");
  ASSERT_EQ(read.size(), expected.size());
  if (read.type() == expected.type())
    EXPECT_LE(cv::norm(read, expected, cv::NORM_INF), row.within);
  else
    EXPECT_LE(cv::norm(AsDeepBgra(read), AsDeepBgra(expected), cv::NORM_INF), row.within * 257)
        << "read as type " << read.type() << ", its writer reads type " << expected.type();
}

// work(i) for i below count, on a few threads at once (most of the time is the writers' start).
template <typename Work>
void OnFewThreads(size_t count, Work work) {
  std::atomic<size_t> next{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (size_t i = next++; i < count; i = next++) work(i);
    });
  for (std::thread& thread : threads) thread.join();
}

// Every row of the writer's table; those that wait for a fix elsewhere are listed, and tried too
// where ORVANE_TRY_WAITING_ROWS is set.
void ReadsAsItsWriterReadsItBack(const Writer& writer, const std::vector<Row>& table) {
  if (writer.probe && !Installed(writer.probe)) {
    // scripts/packages.txt installs every writer: on CI, which installs it, a missing one is a fault.
    if (std::getenv("CI")) FAIL() << writer.name << " is not installed (" << writer.probe << " fails)";
    GTEST_SKIP() << writer.name << " is not installed (" << writer.probe << " fails): its pictures are not tried";
  }
  std::vector<const Row*> rows;
  std::set<std::string> sources;
  for (const Row& row : table) {
    if (row.disabled) std::printf("[ waiting  ] %s: %s (%s)\n", writer.name, row.name, row.disabled);
    if (row.disabled && !std::getenv("ORVANE_TRY_WAITING_ROWS")) continue;
    rows.push_back(&row);
    sources.insert(row.source);
  }
  for (const std::string& name : sources) {
    if (writer.probe) {
      ASSERT_TRUE(cv::imwrite(TestTempFile("source-" + name + writer.input), Sources().at(name),
                              {cv::IMWRITE_TIFF_COMPRESSION, 1}));
    }
  }
  auto traced = [&](const Row& row) { return std::string(writer.name) + ": " + row.name + " " + row.how; };
  std::unique_ptr<bool[]> written(new bool[rows.size()]());
  if (writer.writeMany) {
    const std::vector<std::string> bySource(sources.begin(), sources.end());
    OnFewThreads(bySource.size(), [&](size_t s) {
      std::vector<size_t> of;
      std::vector<std::string> hows, outs;
      for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i]->source != bySource[s]) continue;
        of.push_back(i);
        hows.push_back(rows[i]->how);
        outs.push_back(WrittenFile(*rows[i]));
      }
      const std::string in = TestTempFile("source-" + bySource[s] + writer.input), log = outs[0] + ".log";
      std::string said;
      const bool ran = Ran(writer.writeMany(in, hows, outs), log, &said);
      EXPECT_TRUE(ran) << said;
      for (const size_t i : of) written[i] = ran;
    });
  } else {
    OnFewThreads(rows.size(), [&](size_t i) {
      SCOPED_TRACE(traced(*rows[i]));
      WriteRow(writer, *rows[i], &written[i]);
    });
  }
  // OpenCV's files that ffmpeg reads back, in one command.
  std::string rawCommand = "ffmpeg -nostdin -loglevel error -y", rawOutputs;
  int rawInputs = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (!written[i] || !ReadBackByFfmpeg(writer, *rows[i])) continue;
    rawCommand += " -i " + Quoted(WrittenFile(*rows[i]));
    rawOutputs += " -map " + std::to_string(rawInputs++) + ":v:0 -frames:v 1 -f rawvideo -pix_fmt " +
                  RawPixels(Sources().at(rows[i]->source).type()) + " " + Quoted(RawBackFile(*rows[i]));
  }
  if (rawInputs > 0) {
    std::string said;
    ASSERT_TRUE(Ran(rawCommand + rawOutputs, TestTempFile("back-raw.log"), &said)) << said;
  }
  if (writer.readsMany) {
    const size_t groups = 4;
    OnFewThreads(groups, [&](size_t group) {
      std::vector<std::string> outs, backs;
      for (size_t i = group; i < rows.size(); i += groups) {
        if (!written[i]) continue;
        outs.push_back(WrittenFile(*rows[i]));
        backs.push_back(BackFile(writer, *rows[i]));
      }
      std::string said;
      if (!outs.empty()) {
        EXPECT_TRUE(Ran(writer.readBack(outs, backs), TestTempFile("back-" + std::to_string(group) + ".log"), &said))
            << said;
      }
    });
  }
  OnFewThreads(rows.size(), [&](size_t i) {
    SCOPED_TRACE(traced(*rows[i]));
    if (written[i]) CompareRow(writer, *rows[i]);
  });
}

TEST(PictureWriters, ImageMagicksPicturesReadAsItReadsThemBack) {
  ReadsAsItsWriterReadsItBack(kImageMagick, {
      // BMP. RLE: ImageMagick pads each row's runs to a multiple of 4 pixels.
      {"rle8-32.bmp", "bands-32", "+dither -colors 256 -compress RLE BMP3:"},
      {"rle8-33.bmp", "bands-33", "+dither -colors 256 -compress RLE BMP3:"},
      {"rle8-101.bmp", "bands-101", "+dither -colors 256 -compress RLE BMP3:"},
      {"rle8-641.bmp", "bands-641", "+dither -colors 256 -compress RLE BMP3:"},
      {"rle8-1023.bmp", "bands-1023", "+dither -colors 256 -compress RLE BMP3:"},
      {"rle8-fringes.bmp", "fringes", "-compress RLE BMP3:"},
      {"rle8-colours.bmp", "colour", "+dither -colors 200 -compress RLE BMP3:"},
      {"rle8-v5.bmp", "bands-101", "+dither -colors 256 -compress RLE BMP:"},
      {"bmp3.bmp", "colour", "BMP3:"},
      // ImageMagick writes a palette of 8 bits as RLE unasked.
      {"rle8-default-palette.bmp", "colour", "+dither -colors 200 BMP3:"},
      {"rle8-default-grey.bmp", "grey", "BMP3:"},
      {"rle8-default-bilevel.bmp", "bilevel", "BMP3:"},
      {"bmp3-palette.bmp", "colour", "+dither -colors 200 -compress None BMP3:"},
      {"bmp3-16-colours.bmp", "bands", "+dither -colors 16 BMP3:"},
      {"bmp-alpha.bmp", "alpha", "BMP:"},
      {"bmp2.bmp", "colour", "BMP2:"},
      {"bmp2-palette.bmp", "colour", "+dither -colors 200 BMP2:"},
      // PNG
      {"png24.png", "colour", "PNG24:"},
      {"png8.png", "bands", "PNG8:"},
      {"grey.png", "grey", "PNG:"},
      {"grey-4-bits.png", "grey", "-depth 4 PNG:"},
      {"bilevel.png", "bilevel", "-depth 1 PNG:"},
      {"png48.png", "deep", "PNG48:"},
      {"png32.png", "alpha", "PNG32:"},
      {"png64.png", "deep-alpha", "PNG64:"},
      {"grey-alpha.png", "alpha", "-colorspace Gray PNG:"},
      {"deep-grey.png", "deep-grey", "PNG:"},
      {"interlaced.png", "colour", "-interlace PNG PNG:"},
      {"stored.png", "colour", "-quality 0 PNG:"},
      {"filtered.png", "colour", "-quality 95 PNG:"},
      // TIFF
      {"none.tif", "colour", "-compress None TIFF:"},
      {"lzw.tif", "colour", "-compress LZW TIFF:"},
      {"lzw-predictor.tif", "colour", "-compress LZW -define tiff:predictor=2 TIFF:"},
      {"zip.tif", "colour", "-compress Zip TIFF:"},
      {"packbits.tif", "colour", "-compress RLE TIFF:"},
      {"jpeg.tif", "colour", "-compress JPEG TIFF:"},
      {"tiled.tif", "colour", "-compress LZW -define tiff:tile-geometry=16x16 TIFF:"},
      {"planar.tif", "colour", "-interlace Plane -compress LZW TIFF:"},
      {"planar-none.tif", "colour", "-interlace Plane -compress None TIFF:"},
      {"deep.tif", "deep", "-compress LZW TIFF:"},
      {"deep-planar.tif", "deep", "-interlace Plane -compress LZW TIFF:"},
      {"deep-planar-none.tif", "deep", "-interlace Plane -compress None TIFF:"},
      {"grey.tif", "grey", "-compress Zip TIFF:"},
      {"deep-grey.tif", "deep-grey", "-compress Zip TIFF:"},
      {"alpha.tif", "alpha", "-compress LZW TIFF:"},
      {"deep-alpha.tif", "deep-alpha", "-compress LZW TIFF:"},
      {"palette.tif", "colour", "+dither -colors 200 -compress LZW TIFF:"},
      {"palette-4-bits.tif", "bands", "+dither -colors 6 -compress LZW TIFF:"},
      {"bilevel-group4.tif", "bilevel", "-compress Group4 TIFF:"},
      {"bilevel-fax.tif", "bilevel", "-compress Fax TIFF:"},
      {"float.tif", "deep", "-define quantum:format=floating-point -depth 32 TIFF:"},
      // JPEG
      {"baseline.jpg", "colour", "-quality 90 JPEG:"},
      {"grey.jpg", "grey", "JPEG:"},
      {"progressive.jpg", "colour", "-interlace JPEG JPEG:"},
      {"sampled-444.jpg", "colour", "-sampling-factor 1x1 JPEG:"},
      {"sampled-422.jpg", "colour", "-sampling-factor 2x1 JPEG:"},
      {"optimized.jpg", "colour", "-define jpeg:optimize-coding=true JPEG:"},
      // JPEG 2000
      {"lossless.jp2", "colour", "-quality 0 JP2:"},
      {"lossy.jp2", "colour", "-quality 40 JP2:"},
      {"codestream.j2k", "colour", "J2K:"},
      {"grey.jp2", "grey", "JP2:"},
      {"deep.jp2", "deep", "JP2:"},
      {"alpha.jp2", "alpha", "JP2:"},
      // Netpbm and Sun raster
      {"binary.ppm", "colour", "PPM:"},
      {"binary.pgm", "grey", "PGM:"},
      {"binary.pbm", "bilevel", "PBM:"},
      {"plain.ppm", "colour", "-compress None PPM:"},
      {"plain.pgm", "grey", "-compress None PGM:"},
      {"plain.pbm", "bilevel", "-compress None PBM:"},
      {"deep.ppm", "deep", "PPM:"},
      {"deep-plain.pgm", "deep-grey", "-compress None PGM:"},
      {"sun.ras", "colour", "SUN:"},
      {"sun-alpha.ras", "alpha", "SUN:"},
      {"sun-palette.ras", "colour", "+dither -colors 200 SUN:"},  // ImageMagick writes no RLE Sun raster
  });
}

TEST(PictureWriters, OpenCvsPicturesReadAsItReadsThemBack) {
  ReadsAsItsWriterReadsItBack(kOpenCv, {
      {"default.png", "colour", ""},
      {"stored.png", "colour", "", {cv::IMWRITE_PNG_COMPRESSION, 0}},
      {"smallest.png", "colour", "", {cv::IMWRITE_PNG_COMPRESSION, 9}},
      {"filtered.png", "colour", "", {cv::IMWRITE_PNG_STRATEGY, cv::IMWRITE_PNG_STRATEGY_FILTERED}},
      {"huffman.png", "colour", "", {cv::IMWRITE_PNG_STRATEGY, cv::IMWRITE_PNG_STRATEGY_HUFFMAN_ONLY}},
      {"fixed.png", "colour", "", {cv::IMWRITE_PNG_STRATEGY, cv::IMWRITE_PNG_STRATEGY_FIXED}},
      {"bilevel.png", "grey", "", {cv::IMWRITE_PNG_BILEVEL, 1}},
      {"grey.png", "grey", ""},
      {"deep.png", "deep", ""},
      {"deep-grey.png", "deep-grey", ""},
      {"alpha.png", "alpha", ""},
      {"deep-alpha.png", "deep-alpha", ""},
      {"baseline.jpg", "colour", ""},
      {"low-quality.jpg", "colour", "", {cv::IMWRITE_JPEG_QUALITY, 30}},
      {"grey.jpg", "grey", ""},
      {"progressive.jpg", "colour", "", {cv::IMWRITE_JPEG_PROGRESSIVE, 1}},
      {"optimized.jpg", "colour", "", {cv::IMWRITE_JPEG_OPTIMIZE, 1}},
      {"restart-every-block.jpg", "colour", "", {cv::IMWRITE_JPEG_RST_INTERVAL, 1}},
      {"restart-every-4.jpg", "colour", "", {cv::IMWRITE_JPEG_RST_INTERVAL, 4}},
      {"progressive-restarts.jpg", "colour", "", {cv::IMWRITE_JPEG_PROGRESSIVE, 1, cv::IMWRITE_JPEG_RST_INTERVAL, 2}},
      {"luma-chroma.jpg", "colour", "", {cv::IMWRITE_JPEG_LUMA_QUALITY, 90, cv::IMWRITE_JPEG_CHROMA_QUALITY, 40}},
      {"lzw.tif", "colour", ""},
      {"none.tif", "colour", "", {cv::IMWRITE_TIFF_COMPRESSION, 1}},
      {"deflate.tif", "colour", "", {cv::IMWRITE_TIFF_COMPRESSION, 8}},
      {"adobe-deflate.tif", "colour", "", {cv::IMWRITE_TIFF_COMPRESSION, 32946}},
      {"packbits.tif", "colour", "", {cv::IMWRITE_TIFF_COMPRESSION, 32773}},
      {"grey.tif", "grey", ""},
      {"deep.tif", "deep", ""},
      {"deep-grey.tif", "deep-grey", "", {cv::IMWRITE_TIFF_COMPRESSION, 8}},
      {"alpha.tif", "alpha", ""},
      {"deep-alpha.tif", "deep-alpha", ""},
      {"float.tif", "float", ""},
      {"default.jp2", "colour", ""},
      {"lossy.jp2", "colour", "", {cv::IMWRITE_JPEG2000_COMPRESSION_X1000, 300}},
      {"grey.jp2", "grey", ""},
      {"deep.jp2", "deep", ""},
      {"colour.bmp", "colour", ""},
      {"grey.bmp", "grey", ""},
      // imread drops the alpha of its own 32-bit BMP, which ImageMagick and ffmpeg read.
      {"alpha.bmp", "alpha", "", {}, nullptr, true},
      {"binary.ppm", "colour", ""},
      {"plain.ppm", "colour", "", {cv::IMWRITE_PXM_BINARY, 0}},
      {"binary.pgm", "grey", ""},
      {"plain.pgm", "grey", "", {cv::IMWRITE_PXM_BINARY, 0}},
      {"deep.pgm", "deep-grey", ""},
      {"deep-plain.ppm", "deep", "", {cv::IMWRITE_PXM_BINARY, 0}},
      {"colour.ras", "colour", ""},
      // imread reads its own grey Sun raster as black.
      {"grey.ras", "grey", "", {}, nullptr, true},
  });
}

TEST(PictureWriters, LibtiffsToolsPicturesReadAsTheyReadThemBack) {
  ReadsAsItsWriterReadsItBack(kLibtiff, {
      {"none.tif", "colour", "-c none"},
      {"lzw.tif", "colour", "-c lzw"},
      {"lzw-predictor.tif", "colour", "-c lzw:2"},
      {"zip.tif", "colour", "-c zip"},
      {"zip-predictor.tif", "colour", "-c zip:2:p9"},
      {"packbits.tif", "colour", "-c packbits"},
      {"jpeg.tif", "colour", "-c jpeg:90 -r 16"},
      {"lzma.tif", "colour", "-c lzma"},
      {"zstd.tif", "colour", "-c zstd"},
      {"webp.tif", "colour", "-c webp:p100"},
      {"strips.tif", "colour", "-c lzw -s -r 5"},
      {"tiles.tif", "colour", "-c zip -t -w 16 -l 16"},
      {"planar.tif", "colour", "-c lzw -p separate"},
      {"planar-none.tif", "colour", "-c none -p separate"},
      {"planar-tiles.tif", "colour", "-c zip -p separate -t -w 16 -l 16"},
      {"big-endian.tif", "colour", "-c lzw -B"},
      {"bigtiff.tif", "colour", "-c lzw -8"},
      {"grey.tif", "grey", "-c zip:2"},
      {"alpha.tif", "alpha", "-c lzw"},
      {"deep.tif", "deep", "-c lzw:2"},
      {"deep-big-endian.tif", "deep", "-c zip -B"},
      {"deep-grey.tif", "deep-grey", "-c packbits"},
      {"deep-alpha.tif", "deep-alpha", "-c zip"},
      {"deep-planar.tif", "deep", "tiffcrop -c lzw -p separate"},
      {"deep-planar-none.tif", "deep", "tiffcrop -c none -p separate"},
      {"float.tif", "float", "-c zip:3"},
      {"cropped-lzw.tif", "colour", "tiffcrop -c lzw"},
      {"cropped-planar.tif", "colour", "tiffcrop -c zip -p separate"},
  });
}

TEST(PictureWriters, OpenJpegsToolsPicturesReadAsTheyReadThemBack) {
  ReadsAsItsWriterReadsItBack(kOpenJpeg, {
      {"lossless.jp2", "colour", ""},
      {"codestream.j2k", "colour", ""},
      {"reversible-lossy.jp2", "colour", "-r 20"},
      {"irreversible.jp2", "colour", "-I -r 10"},
      {"resolutions.jp2", "colour", "-n 2"},
      {"tiles.jp2", "colour", "-t 32,32 -n 3"},
      {"rpcl.jp2", "colour", "-p RPCL"},
      {"cprl.j2k", "colour", "-p CPRL -c [64,64]"},
      {"markers.jp2", "colour", "-SOP -EPH -PLT -TLM"},
      {"modes.jp2", "colour", "-M 63 -b 16,16"},
      {"no-mct.jp2", "colour", "-mct 0"},
      {"offset.j2k", "colour", "-d 3,5"},
      {"offset-tiles.jp2", "colour", "-d 7,2 -t 32,32"},
      {"quality-layers.jp2", "colour", "-q 30,40,50"},
      {"grey.jp2", "grey", ""},
      {"deep.jp2", "deep", ""},
      {"deep-grey.j2k", "deep-grey", ""},
      {"alpha.jp2", "alpha", ""},
  });
}

TEST(PictureWriters, FfmpegsPicturesReadAsItReadsThemBack) {
  ReadsAsItsWriterReadsItBack(kFfmpeg, {
      {"rgb24.bmp", "colour", "-pix_fmt bgr24"},
      {"pal8.bmp", "bands", "-pix_fmt pal8"},
      {"bgra.bmp", "alpha", "-pix_fmt bgra"},
      {"rgb48.png", "deep", "-pix_fmt rgb48be"},
      {"rgba.png", "alpha", "-pix_fmt rgba"},
      {"grey16.png", "deep-grey", "-pix_fmt gray16be"},
      {"pal8.png", "bands", "-pix_fmt pal8"},
      {"packbits.tif", "colour", "-compression_algo packbits"},
      {"deep-deflate.tif", "deep", "-pix_fmt rgb48le -compression_algo deflate"},
      {"alpha.tif", "alpha", "-pix_fmt rgba"},
      // ffmpeg decodes JPEG with its own transform and upsampling.
      {"mjpeg.jpg", "colour", "-q:v 3", {}, nullptr, false, 4},
      {"mjpeg-444.jpg", "colour", "-q:v 3 -pix_fmt yuvj444p", {}, nullptr, false, 4},
      {"jpeg2000.jp2", "colour", "-c:v jpeg2000 -pred 1"},
      {"deep.pgm", "deep-grey", "-pix_fmt gray16be"},
      {"sun.ras", "colour", ""},
      {"sun-grey.ras", "grey", "-pix_fmt gray"},
      {"sun-pal8.ras", "bands", "-pix_fmt pal8"},
  });
}

}  // namespace
