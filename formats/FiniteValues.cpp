#include "formats/FiniteValues.h"

#include <cmath>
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
