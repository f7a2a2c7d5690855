/*
 * Counts non-finite floats in the model's arrays and turns refusals and left-out data into user
 * messages. The NonFiniteValues overloads count per component, so a vertex with a NaN x and an
 * infinite z adds 2. Writers sum these counts and pass the total to RefuseNonFiniteValues, which
 * shows one error and returns true when the write must stop. Readers use the RefuseFile family for
 * a single bad word, LeftOutLines and ShortFaces to tally skipped lines and faces while keeping
 * only the first, and KeepFinitePoints to drop bad points after reading.
 */
#include "formats/FiniteValues.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "app/seam/UserInterface.h"
#include "formats/TextIo.h"

long long NonFiniteValues(const float* values, long long count) {
  long long n = 0;
  // A null array counts as nothing, whatever count says.
  if (!values) return 0;
  for (long long i = 0; i < count; ++i) n += std::isfinite(values[i]) ? 0 : 1;
  return n;
}

long long NonFiniteValues(const Float3* values, long long count) {
  long long n = 0;
  if (!values) return 0;
  for (long long i = 0; i < count; ++i)
    n += !std::isfinite(values[i].x) + !std::isfinite(values[i].y) + !std::isfinite(values[i].z);
  return n;
}

long long NonFiniteValues(const Float2* values, long long count) {
  long long n = 0;
  if (!values) return 0;
  for (long long i = 0; i < count; ++i) n += !std::isfinite(values[i].u) + !std::isfinite(values[i].v);
  return n;
}

long long NonFiniteValues(const ColorRGBA* values, long long count) {
  long long n = 0;
  if (!values) return 0;
  for (long long i = 0; i < count; ++i)
    n += !std::isfinite(values[i].r) + !std::isfinite(values[i].g) + !std::isfinite(values[i].b) +
         !std::isfinite(values[i].a);
  return n;
}

bool RefuseNonFiniteValues(long long count) {
  // Returns true only when the caller must stop. Zero or a negative count shows nothing.
  if (count <= 0) return false;
  const std::string text =
      count == 1 ? std::string("1 value of the model is not a finite number")
                 : std::to_string(count) + " values of the model are not finite numbers";
  ShowMessageBox(text + " (NaN or infinite). The file is not written; remove or repair those vertices first.",
                 "Error", MessageIcon::Error);
  return true;
}

std::string QuotedWord(std::string_view word) {
  // A word of any length may stand there: the message quotes its start, control bytes escaped.
  return "\"" + PrintableText(word, 40) + "\"";
}

std::string RefusalText(const std::string& why) { return "The file cannot be used: " + why + "."; }

void RefuseFile(const std::string& why) { ShowMessageBox(RefusalText(why), "Error", MessageIcon::Error); }

void RefuseFileWord(std::string_view word, const std::string& where, const char* what) {
  RefuseFile(where + " holds " + QuotedWord(word) + ", which is not " + what);
}

void RefuseNonFiniteFileValue(std::string_view value, const std::string& where) {
  RefuseFileWord(value, where, "a finite number (NaN, infinite, or beyond the range of a float)");
}

bool WholeNumberWord(std::string_view word, double* value) {
  const char* stop = nullptr;
  return ParseDoubleToken(word.data(), word.data() + word.size(), value, &stop) && stop == word.data() + word.size();
}

bool BeginsWithNumber(std::string_view line) {
  size_t pos = 0;
  const std::string_view word = NextWord(line, &pos);
  double value;
  if (word.empty()) return false;
  // A whole number word such as "-2.5" is accepted at once. Otherwise only the start of the word
  // is looked at.
  if (WholeNumberWord(word, &value)) return true;
  // "2," or "1,2,3" begin with digits; "nanometres" or "Information" are words.
  size_t i = word[0] == '+' || word[0] == '-' ? 1 : 0;
  // Example: "-.5," passes the sign and the point, then finds '5' and is true; "-x" is false.
  if (i < word.size() && word[i] == '.') ++i;
  return i < word.size() && word[i] >= '0' && word[i] <= '9';
}

void LeftOutLines::Add(long long line, std::string_view text) {
  // count rises on every call, but only the first call records its line and text.
  if (count++ > 0) return;
  firstLine = line;
  while (!text.empty() && IsTextBlank(text.back())) text.remove_suffix(1);
  // Trailing blanks are trimmed before the text is shortened to 60 characters.
  firstText = PrintableText(text, 60);
}

std::string LeftOutLines::Sentence(const char* point) const {
  if (count == 0) return "";
  const std::string first = "line " + std::to_string(firstLine) + ": \"" + firstText + "\"";
  if (count == 1)
    return "1 line of the file was left out: it begins with a number but holds no point of " + std::string(point) +
           " (" + first + ").";
  return std::to_string(count) + " lines of the file were left out: they begin with a number but hold no point of " +
         point + " (the first is " + first + ").";
}

std::string ShortFaces::Sentence() const {
  if (count == 0) return "";
  if (count == 1)
    return "1 face of the file was left out: it has fewer than 3 corners (face " + std::to_string(first) + ").";
  return std::to_string(count) + " faces of the file were left out: they have fewer than 3 corners (the first is face " +
         std::to_string(first) + ").";
}

// Returns false only when faces were dropped and none is kept; then the message becomes an error.
bool ShortFaces::Tell(long long trianglesKept) const {
  if (count == 0) return true;
  if (trianglesKept > 0) {
    ShowMessageBox(Sentence(), "Warning", MessageIcon::Warning);
    return true;
  }
  ShowMessageBox(Sentence() + " None is left, so the file is not read.", "Error", MessageIcon::Error);
  return false;
}

void RefuseNonFiniteFileValue(double value, const std::string& where) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  RefuseNonFiniteFileValue(std::string_view(text), where);
}

// Compacts in place and keeps the order: a point stays only if its position and any colour are all
// finite, and its colour moves with it. With 5 points and the 2nd bad, 4 remain and the last three
// shift down by one.
long long KeepFinitePoints(Float3* points, ColorRGBA* colours, long long count, const std::string& linesLeftOut) {
  if (!points) return 0;
  long long kept = 0;
  for (long long i = 0; i < count; ++i) {
    const bool finite = NonFiniteValues(points + i, 1) == 0 && (!colours || NonFiniteValues(colours + i, 1) == 0);
    if (!finite) continue;
    points[kept] = points[i];
    if (colours) colours[kept] = colours[i];
    ++kept;
  }
  const long long leftOut = count - kept;
  // No message when nothing was dropped and there is no note about left-out lines.
  if (leftOut == 0 && linesLeftOut.empty()) return kept;
  std::string text;
  if (leftOut > 0) {
    text = leftOut == 1 ? std::string("1 point of the file was left out: its values are")
                        : std::to_string(leftOut) + " points of the file were left out: their values are";
    text += " not all finite numbers (NaN, infinite, or beyond the range of a float).";
  }
  if (!linesLeftOut.empty()) text += (text.empty() ? "" : " ") + linesLeftOut;
  // When nothing is kept, the message turns into an error and gains a closing sentence.
  if (kept == 0) text += " None is left, so the file is not read.";
  ShowMessageBox(text, kept == 0 ? "Error" : "Warning", kept == 0 ? MessageIcon::Error : MessageIcon::Warning);
  return kept;
}
