// PBM, PGM, PPM and PAM files read as netpbm reads them (declared in PnmReading.h).
#include "imaging/PnmReading.h"

#include <opencv2/core.hpp>

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "imaging/PictureAnswer.h"
#include "imaging/PictureDamage.h"
#include "imaging/PictureSizes.h"

namespace {

// The file, a block at a time.
struct Source {
  std::FILE* file;
  std::vector<unsigned char> block = std::vector<unsigned char>(1 << 16);
  size_t at = 0, end = 0;
  uint64_t before = 0;  // the bytes of the file before the block

  bool Fill() {
    if (at < end) return true;
    before += end;
    end = std::fread(block.data(), 1, block.size(), file);
    at = 0;
    return end > 0;
  }
  int Peek() { return Fill() ? block[at] : EOF; }
  int Next() { return Fill() ? block[at++] : EOF; }
  uint64_t Offset() const { return before + at; }
  // False where the file ends first.
  bool Read(unsigned char* to, size_t count) {
    while (count > 0) {
      if (!Fill()) return false;
      const size_t some = std::min(count, end - at);
      std::memcpy(to, block.data() + at, some);
      at += some, to += some, count -= some;
    }
    return true;
  }
};

// The order of a pixel's samples in the file.
enum class Order { Grey, GreyAlpha, Rgb, RgbAlpha, Bgr, Bgra };

struct Header {
  int type = 0;  // the digit after P
  std::string format;
  uint64_t width = 0, height = 0, largest = 0;
  int samples = 1;  // a pixel's
  Order order = Order::Grey;
  bool text = false;
  bool bilevel = false;  // PBM: a set bit or 1 is black
};

// Numbers past this are all too large alike: none is read whole.
constexpr uint64_t kNumberCap = 99999999999ull;

enum class Got { Number, End, Text };

// The next number of a PNM's header or text data, past white space and comments (one digit in a
// text PBM's data). The character after it is left.
Got NextNumber(Source* in, bool oneDigit, uint64_t* value) {
  int c = in->Next();
  for (;;) {
    if (c == '#') {
      while (c != '\n' && c != '\r' && c != EOF) c = in->Next();
    } else if (c != EOF && std::isspace(c)) {
      c = in->Next();
    } else {
      break;
    }
  }
  if (c == EOF) return Got::End;
  if (!std::isdigit(c)) return Got::Text;
  *value = static_cast<uint64_t>(c - '0');
  while (!oneDigit && std::isdigit(in->Peek())) *value = std::min(*value * 10 + (in->Next() - '0'), kNumberCap);
  return Got::Number;
}

// The header of a PBM, PGM or PPM, after its type.
bool ReadPnmHeader(Source* in, Header* head, std::string* refusal) {
  const char* names[] = {"width", "height", "largest value"};
  uint64_t* values[] = {&head->width, &head->height, &head->largest};
  const int count = head->type == 1 || head->type == 4 ? 2 : 3;
  for (int i = 0; i < count; ++i) {
    const Got got = NextNumber(in, false, values[i]);
    if (got == Got::End) {
      *refusal = CutShortPictureText(head->format);
      return false;
    }
    if (got == Got::Text) {
      *refusal = UnreadablePictureText(head->format, std::string("its header holds text where its ") + names[i] + " should be");
      return false;
    }
  }
  if (count == 2) head->largest = 1;
  // Binary data begins after the one white space that ends the header (a comment there is passed).
  if (!head->text && in->Next() == '#') {
    for (int c = 0; c != '\n' && c != '\r' && c != EOF;) c = in->Next();
  }
  head->samples = head->type == 3 || head->type == 6 ? 3 : 1;
  head->order = head->samples == 3 ? Order::Rgb : Order::Grey;
  head->bilevel = count == 2;
  return true;
}

// The header of a PAM after P7: lines of a keyword and its value up to ENDHDR. A keyword PAM has
// not is refused, as netpbm refuses it (one passed over may be a tuple type lost to damage).
bool ReadPamHeader(Source* in, Header* head, std::string* refusal) {
  const size_t kLongest = 1 << 16;  // the header's bytes
  std::string tupleType;
  bool given[4] = {false, false, false, false};
  uint64_t depth = 0;
  const char* keys[] = {"WIDTH", "HEIGHT", "DEPTH", "MAXVAL"};
  uint64_t* values[] = {&head->width, &head->height, &depth, &head->largest};
  while (in->Peek() != '\n' && in->Peek() != EOF) in->Next();  // the rest of P7's line
  for (size_t read = 0;;) {
    if (in->Next() == EOF) {
      *refusal = CutShortPictureText("PAM");
      return false;
    }
    std::string line;
    for (int c = in->Peek(); c != '\n' && c != EOF && read < kLongest; c = in->Peek(), ++read)
      line += static_cast<char>(in->Next());
    if (read >= kLongest) {
      *refusal = UnreadablePictureText("PAM", "its header does not end (no ENDHDR line)");
      return false;
    }
    const size_t first = line.find_first_not_of(" \t\r\f\v");
    if (first == std::string::npos || line[first] == '#') continue;
    const size_t keyEnd = std::min(line.find_first_of(" \t\r\f\v", first), line.size());
    const std::string key = line.substr(first, keyEnd - first);
    const size_t valueAt = std::min(line.find_first_not_of(" \t\r\f\v", keyEnd), line.size());
    const size_t valueEnd = line.find_last_not_of(" \t\r\f\v");
    const std::string value = valueEnd == std::string::npos || valueEnd < valueAt ? "" : line.substr(valueAt, valueEnd + 1 - valueAt);
    if (key == "ENDHDR") {
      in->Next();  // its new line
      break;
    }
    if (key == "TUPLTYPE") {
      tupleType += (tupleType.empty() ? "" : " ") + value;
      continue;
    }
    const int i = static_cast<int>(std::find(keys, keys + 4, key) - keys);
    if (i == 4) {
      *refusal = UnreadablePictureText("PAM", "its header holds a line of \"" + key.substr(0, 40) + "\", a keyword PAM has not");
      return false;
    }
    if (value.empty() || value.size() > 11 || value.find_first_not_of("0123456789") != std::string::npos) {
      *refusal = UnreadablePictureText("PAM", "its header's " + key + " is \"" + value.substr(0, 40) + "\", not a number");
      return false;
    }
    *values[i] = std::min<uint64_t>(std::stoull(value), kNumberCap);
    given[i] = true;
  }
  for (int i = 0; i < 4; ++i)
    if (!given[i]) {
      *refusal = UnreadablePictureText("PAM", std::string("its header gives no ") + keys[i]);
      return false;
    }
  const struct {
    const char* name;
    int samples;
    Order order;
  } kTypes[] = {{"BLACKANDWHITE", 1, Order::Grey},           {"GRAYSCALE", 1, Order::Grey},
                {"RGB", 3, Order::Rgb},                      {"BLACKANDWHITE_ALPHA", 2, Order::GreyAlpha},
                {"GRAYSCALE_ALPHA", 2, Order::GreyAlpha},    {"RGB_ALPHA", 4, Order::RgbAlpha}};
  // OpenCV writes none, its picture's channels as they are.
  const Order byDepth[] = {Order::Grey, Order::GreyAlpha, Order::Bgr, Order::Bgra};
  if (tupleType.empty()) {
    if (depth < 1 || depth > 4) {
      *refusal = UnreadablePictureText("PAM", "it has " + std::to_string(depth) + " samples a pixel and no tuple type to name them");
      return false;
    }
    head->samples = static_cast<int>(depth);
    head->order = byDepth[depth - 1];
    return true;
  }
  for (const auto& t : kTypes) {
    if (tupleType != t.name) continue;
    if (depth != static_cast<uint64_t>(t.samples)) {
      *refusal = UnreadablePictureText("PAM", "its DEPTH of " + std::to_string(depth) + " is not the " +
                                                  std::to_string(t.samples) + " samples a pixel of its tuple type " + tupleType);
      return false;
    }
    head->samples = t.samples;
    head->order = t.order;
    return true;
  }
  *refusal = UnreadablePictureText("PAM", "its pixels are of the tuple type \"" + tupleType.substr(0, 40) +
                                              "\", which this program does not read (it reads grey and RGB, with or without alpha)");
  return false;
}

// A row of samples (scaled) put as the picture's channels: grey as imread turns colour grey.
template <typename T>
void PutRow(const T* s, int width, Order order, int channels, T* to) {
  const int n = order == Order::Grey ? 1 : order == Order::GreyAlpha ? 2 : order == Order::Rgb || order == Order::Bgr ? 3 : 4;
  const bool rgb = order == Order::Rgb || order == Order::RgbAlpha;
  const int blue = rgb ? 2 : 0, red = rgb ? 0 : 2;
  if (n <= 2) {
    if (channels == 1)
      for (int x = 0; x < width; ++x) to[x] = static_cast<T>(s[x * n]);
    else
      for (int x = 0; x < width; ++x, to += channels) {
        to[0] = to[1] = to[2] = static_cast<T>(s[x * n]);
        if (channels == 4) to[3] = static_cast<T>(s[x * n + 1]);
      }
  } else if (channels == 1) {
    for (int x = 0; x < width; ++x, s += n)
      to[x] = static_cast<T>((s[blue] * 1868u + s[1] * 9617u + s[red] * 4899u + (1u << 13)) >> 14);
  } else if (channels == 3) {
    for (int x = 0; x < width; ++x, s += n, to += 3)
      to[0] = static_cast<T>(s[blue]), to[1] = static_cast<T>(s[1]), to[2] = static_cast<T>(s[red]);
  } else {
    for (int x = 0; x < width; ++x, s += 4, to += 4)
      to[0] = static_cast<T>(s[blue]), to[1] = static_cast<T>(s[1]), to[2] = static_cast<T>(s[red]), to[3] = static_cast<T>(s[3]);
  }
}

// The first sample above the largest value in a binary row of samples (8 or 16 bits, big-endian),
// scaled into to; none: -1.
template <typename T>
long ScaledRow(const unsigned char* bytes, size_t count, bool deep, uint64_t largest, const T* scaled, T* to) {
  if (deep) {
    for (size_t i = 0; i < count; ++i) {
      const unsigned value = static_cast<unsigned>(bytes[2 * i]) << 8 | bytes[2 * i + 1];
      if (value > largest) return static_cast<long>(value);
      to[i] = scaled[value];
    }
  } else {
    for (size_t i = 0; i < count; ++i) {
      if (bytes[i] > largest) return bytes[i];
      to[i] = scaled[bytes[i]];
    }
  }
  return -1;
}

// The picture's rows, of samples of type T, read from the data after the header; false with
// *refusal saying why where they cannot be.
template <typename T>
bool ReadRows(Source* in, const Header& head, cv::Mat* picture, std::string* refusal) {
  const uint64_t largest = head.largest;
  const bool deep = largest > 255, packed = head.type == 4;
  const size_t rowSamples = static_cast<size_t>(picture->cols) * head.samples;
  // Each value scaled to the decoder's depth as netpbm scales it, rounded; 8 bits of 16 the high byte.
  std::vector<T> scaled(largest + 1);
  for (uint64_t v = 0; v <= largest; ++v) {
    uint64_t value = (v * (deep ? 65535 : 255) + largest / 2) / largest;
    if (deep && sizeof(T) == 1) value >>= 8;
    if (head.bilevel) value = v ? 0 : 255;
    scaled[v] = static_cast<T>(value);
  }
  std::vector<unsigned char> bytes(head.text ? 0 : packed ? (rowSamples + 7) / 8 : rowSamples * (deep ? 2 : 1));
  std::vector<T> samples(rowSamples);
  for (int y = 0; y < picture->rows; ++y) {
    if (head.text) {
      for (size_t i = 0; i < rowSamples; ++i) {
        uint64_t value = 0;
        const Got got = NextNumber(in, head.bilevel, &value);
        if (got != Got::Number) {
          *refusal = got == Got::End ? CutShortPictureText(head.format)
                                     : UnreadablePictureText(head.format, "it holds text among the numbers of its picture");
          return false;
        }
        samples[i] = scaled[std::min(value, largest)];
      }
    } else {
      if (!in->Read(bytes.data(), bytes.size())) {
        *refusal = CutShortPictureText(head.format);
        return false;
      }
      if (packed) {
        for (size_t i = 0; i < rowSamples; ++i) samples[i] = scaled[(bytes[i / 8] >> (7 - i % 8)) & 1u];
      } else if (const long above = ScaledRow(bytes.data(), rowSamples, deep, largest, scaled.data(), samples.data()); above >= 0) {
        *refusal = DamagedPictureText(head.format, "it holds a value of " + std::to_string(above) + " where its largest is " +
                                                       std::to_string(largest));
        return false;
      }
    }
    PutRow(samples.data(), picture->cols, head.order, picture->channels(), picture->ptr<T>(y));
  }
  return true;
}

}  // namespace

cv::Mat ReadPnmFile(const std::string& path, int flags, std::string* refusal) {
  refusal->clear();
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
  if (!file) return cv::Mat();
  Source in{file.get()};
  Header head;
  if (in.Next() != 'P') return cv::Mat();
  head.type = in.Next() - '0';
  if (head.type < 1 || head.type > 7) return cv::Mat();
  head.format = head.type == 7 ? "PAM" : head.type % 3 == 1 ? "PBM" : head.type % 3 == 2 ? "PGM" : "PPM";
  head.text = head.type <= 3;
  if (!(head.type == 7 ? ReadPamHeader(&in, &head, refusal) : ReadPnmHeader(&in, &head, refusal))) return cv::Mat();

  const uint64_t largest = head.largest;
  if (largest == 0 || largest > 65535) {
    *refusal = UnreadablePictureText(
        head.format, "its largest value is " + std::to_string(largest) + (largest ? ", past the 65,535 the format holds" : ""));
    return cv::Mat();
  }
  if (head.width == 0 || head.height == 0) {
    *refusal = UnreadablePictureText(head.format, "its picture of " + std::to_string(head.width) + " x " +
                                                      std::to_string(head.height) + " pixels has none");
    return cv::Mat();
  }
  if (!PictureWithinOpenCvLimits(head.width, head.height)) {
    *refusal = PictureTooLargeText(head.width, head.height);
    return cv::Mat();
  }
  const int width = static_cast<int>(head.width), height = static_cast<int>(head.height);
  const bool deep = largest > 255;
  const size_t rowSamples = static_cast<size_t>(width) * head.samples;
  const uint64_t rowBytes = head.type == 4 ? (head.width + 7) / 8 : rowSamples * (deep ? 2 : 1);

  // The whole picture must be there before room is made for it: its bytes, or in text at least
  // a digit a number and white space between them (none in a text PBM).
  struct stat status;
  if (fstat(fileno(file.get()), &status) == 0 && S_ISREG(status.st_mode)) {
    const uint64_t numbers = rowSamples * head.height;
    const uint64_t needed = !head.text ? rowBytes * head.height : head.bilevel ? numbers : 2 * numbers - 1;
    const uint64_t left = static_cast<uint64_t>(status.st_size) > in.Offset() ? status.st_size - in.Offset() : 0;
    if (left < needed) {
      *refusal = CutShortPictureText(head.format);
      return cv::Mat();
    }
  }

  const int decoderChannels = head.samples == 1 ? 1 : head.samples == 3 ? 3 : 4;
  cv::Mat picture(height, width, TypeImreadAsks(PictureType(deep ? kDepth16U : kDepth8U, decoderChannels), flags));
  if (!(picture.depth() == CV_8U ? ReadRows<uint8_t>(&in, head, &picture, refusal)
                                 : ReadRows<uint16_t>(&in, head, &picture, refusal)))
    return cv::Mat();
  return picture;
}
