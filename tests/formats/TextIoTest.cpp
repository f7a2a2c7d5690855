#include <gtest/gtest.h>

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "formats/TextIo.h"

namespace {

// The reference: from_chars on the same text, with our sign handling; a value out of
// range goes to infinity or zero as strtod's would.
double Reference(const std::string& text, size_t* used) {
  const char* p = text.c_str();
  const bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  double v = 0.0;
  const auto r = std::from_chars(p, text.c_str() + text.size(), v, std::chars_format::general);
  *used = static_cast<size_t>(r.ptr - text.c_str());
  if (r.ec == std::errc::result_out_of_range) {
    const size_t e = text.find_first_of("eE");
    v = e != std::string::npos && e + 1 < text.size() && text[e + 1] == '-' ? 0.0 : HUGE_VAL;
  }
  return negative ? -v : v;
}

uint64_t Bits(double v) {
  uint64_t b;
  std::memcpy(&b, &v, 8);
  return b;
}

}  // namespace

// Every number reads to the very double from_chars gives, and stops where it stops.
TEST(TextNumbers, DecimalsReadExactlyAsFromChars) {
  const char* cases[] = {"0",      "-0",     "0.1",   "-0.1",  "+2.5",  ".5",   "5.",    "123.456789",
                         "0.30000000000000004", "9007199254740992", "9007199254740993", "1234567890123456789",
                         "12345678901234567890", "0.0000000000000000000001", "0.00000000000000000000001",
                         "1e5",    "1.5E-3", "2.5e",  "3.25x", "7.5.2", "1,5",   "inf",   "-nan",
                         "1.730000e+01", "-4.2e-22", "4.2e-23", "9e22", "9e23", "1e+", "1e-x", "1e0007", "5E+300",
                         "179769313486231570000000000000000000000.0", "4.9e-324", "0.000001"};
  for (const char* c : cases) {
    const std::string text(c);
    double value = -1.0;
    const char* stop = nullptr;
    size_t used = 0;
    const double expected = Reference(text, &used);
    ASSERT_TRUE(ParseDoubleToken(text.data(), text.data() + text.size(), &value, &stop)) << c;
    if (expected == expected) EXPECT_EQ(Bits(value), Bits(expected)) << c;
    else EXPECT_NE(value, value) << c;
    EXPECT_EQ(static_cast<size_t>(stop - text.data()), used) << c;
  }
  // Scanner-like coordinates of every length and precision.
  std::mt19937_64 random(7);
  for (int i = 0; i < 200000; ++i) {
    const int whole = static_cast<int>(random() % 12), fraction = static_cast<int>(random() % 24);
    std::string text = random() % 2 ? "-" : "";
    for (int k = 0; k < whole; ++k) text += static_cast<char>('0' + random() % 10);
    if (fraction > 0 || whole == 0) text += '.';
    for (int k = 0; k < fraction || (whole == 0 && k == 0); ++k) text += static_cast<char>('0' + random() % 10);
    if (random() % 3 == 0) {
      text += random() % 2 ? "e" : "E";
      const int sign = static_cast<int>(random() % 3);
      if (sign) text += sign == 1 ? "+" : "-";
      for (int k = 0, n = static_cast<int>(random() % 5); k < n; ++k) text += static_cast<char>('0' + random() % 10);
    }
    double value = 0.0;
    const char* stop = nullptr;
    size_t used = 0;
    const double expected = Reference(text, &used);
    ASSERT_TRUE(ParseDoubleToken(text.data(), text.data() + text.size(), &value, &stop)) << text;
    ASSERT_EQ(Bits(value), Bits(expected)) << text;
    ASSERT_EQ(static_cast<size_t>(stop - text.data()), used) << text;
  }
  double value;
  const char* stop;
  for (const char* bad : {"", "-", "+-1", ".", "x1", "--1"})
    EXPECT_FALSE(ParseDoubleToken(bad, bad + std::strlen(bad), &value, &stop)) << bad;
}

TEST(TextNumbers, IntegersSaturateAndStop) {
  struct Case {
    const char* text;
    long long value;
    size_t used;
  } cases[] = {
      {"  42 7", 42, 4},
      {"-17x", -17, 3},
      {"99999999999999999", 99999999999999999LL, 17},
      {"9223372036854775807", LLONG_MAX, 19},
      {"9223372036854775808", LLONG_MAX, 19},
      {"-9223372036854775808", LLONG_MIN, 20},
      {"-9223372036854775809", LLONG_MIN, 20},
      {"123456789012345678901234567890", LLONG_MAX, 30},
      {"x12", 0, 0},
  };
  for (const Case& c : cases) {
    const char* end = nullptr;
    EXPECT_EQ(ParseLeadingInteger(c.text, &end), c.value) << c.text;
    EXPECT_EQ(static_cast<size_t>(end - c.text), c.used) << c.text;
  }
}

// A word of a file is quoted in messages: a NUL ended the box's text there, another
// control byte or a byte that is no UTF-8 showed as nothing or as garbage.
TEST(TextPrintable, ControlAndStrayBytesAreEscapedAndUtf8IsKept) {
  struct Case {
    std::string text;
    size_t most;
    const char* shown;
  } cases[] = {
      {"1.5", 40, "1.5"},
      {std::string("1\0" "2", 3), 40, "1\\x002"},
      {"\x10", 40, "\\x10"},
      {"a\tb\x7F", 40, "a\\tb\\x7F"},
      {"2\xB5m", 40, "2\\xB5m"},                          // Latin-1, no UTF-8
      {"2\xC2\xB5m", 40, "2\xC2\xB5m"},                   // the same letter in UTF-8
      {"\xE2\x82\xAC\xF0\x9F\x99\x82", 40, "\xE2\x82\xAC\xF0\x9F\x99\x82"},
      {"\xC0\xAF\xED\xA0\x80", 40, "\\xC0\\xAF\\xED\\xA0\\x80"},  // an overlong form, a surrogate
      {"\xE2\x82", 40, "\\xE2\\x82"},                     // a sequence cut short
      {"abcdef", 3, "abc..."},
      {"ab\xC2\xB5" "cd", 3, "ab\xC2\xB5..."},            // cut after whole characters
      {"ab\x01" "cd", 3, "ab\\x01..."},
      {"abc", 3, "abc"},
  };
  for (const Case& c : cases) EXPECT_EQ(PrintableText(c.text, c.most), c.shown) << c.shown;
}

namespace {

// The lines a LineReader hands out for text (maxLineLength 0: the reader's own limit).
std::vector<std::string> LinesOf(const std::string& text, size_t maxLineLength = 0, bool* tooLong = nullptr,
                                 long long* lastLine = nullptr) {
  std::FILE* file = std::tmpfile();
  std::fwrite(text.data(), 1, text.size(), file);
  std::rewind(file);
  std::vector<std::string> lines;
  {
    LineReader reader = maxLineLength ? LineReader(file, maxLineLength) : LineReader(file);
    std::string_view line;
    while (reader.Next(&line)) lines.emplace_back(line);
    if (tooLong) *tooLong = reader.LineTooLong();
    if (lastLine) *lastLine = reader.LineNumber();
  }
  std::fclose(file);
  return lines;
}

}  // namespace

// A file of old Mac line ends (CR alone) was one line to every line-based reader: an OBJ
// opened as its first vertex, an OFF ended "after 0 of its 3 vertices". CR, LF and CR LF
// each end a line, also where the CR is the last byte of a buffer's fill.
TEST(TextLines, CrLfAndCrAloneEachEndALine) {
  const std::string wide((1u << 20) - 1, 'x');  // its line end straddles the first megabyte
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      {"LF", "a\nb\n", {"a", "b"}},
      {"CR LF, none after the last", "a\r\nb", {"a", "b"}},
      {"CR alone", "a\rb\r", {"a", "b"}},
      {"CR alone, twice", "a\r\rb", {"a", "", "b"}},
      {"CR LF twice", "a\r\n\r\nb\r\n", {"a", "", "b"}},
      {"mixed", "a\rb\nc\r\nd", {"a", "b", "c", "d"}},
      {"a byte-order mark", "\xEF\xBB\xBF" "a\rb", {"a", "b"}},
      {"CR LF across the first fill", wide + "\r\nb\rc", {wide, "b", "c"}},
      {"CR alone at the end of the first fill", wide + "\rb\nc", {wide, "b", "c"}},
  };
  for (const Case& c : cases) {
    long long lastLine = 0;
    EXPECT_EQ(LinesOf(c.text, 0, nullptr, &lastLine), c.lines) << c.what;
    EXPECT_EQ(lastLine, static_cast<long long>(c.lines.size())) << c.what;
  }
  // A line past the limit fails the reader, which tells that from a read that failed.
  bool tooLong = false;
  EXPECT_EQ(LinesOf("a\n" + std::string(3u << 20, 'y') + "\nb\n", 1u << 20, &tooLong), std::vector<std::string>{"a"});
  EXPECT_TRUE(tooLong);
  EXPECT_EQ(LinesOf("a\r" + std::string(3u << 20, 'y') + "\rb\r", 4u << 20, &tooLong).size(), 3u);
  EXPECT_FALSE(tooLong);
}
