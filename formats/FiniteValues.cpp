#include "formats/FiniteValues.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "app/seam/UserInterface.h"

long long NonFiniteValues(const float* values, long long count) {
  long long n = 0;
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
  if (count <= 0) return false;
  const std::string text =
      count == 1 ? std::string("1 value of the model is not a finite number")
                 : std::to_string(count) + " values of the model are not finite numbers";
  ShowMessageBox(text + " (NaN or infinite). The file is not written; remove or repair those vertices first.",
                 "Error", MessageIcon::Error);
  return true;
}

void RefuseNonFiniteFileValue(std::string_view value, const std::string& where) {
  // A word of any length may stand there: the message quotes its start.
  const std::string shown = value.size() > 40 ? std::string(value.substr(0, 40)) + "..." : std::string(value);
  ShowMessageBox("The file cannot be used: " + where + " holds \"" + shown +
                     "\", which is not a finite number (NaN, infinite, or beyond the range of a float).",
                 "Error", MessageIcon::Error);
}

void RefuseNonFiniteFileValue(double value, const std::string& where) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  RefuseNonFiniteFileValue(std::string_view(text), where);
}

long long KeepFinitePoints(Float3* points, ColorRGBA* colours, long long count) {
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
  if (leftOut == 0) return kept;
  std::string text = leftOut == 1 ? std::string("1 point of the file was left out: its values are")
                                  : std::to_string(leftOut) + " points of the file were left out: their values are";
  text += " not all finite numbers (NaN, infinite, or beyond the range of a float).";
  if (kept == 0) text += " None is left, so the file is not read.";
  ShowMessageBox(text, kept == 0 ? "Error" : "Warning", kept == 0 ? MessageIcon::Error : MessageIcon::Warning);
  return kept;
}
