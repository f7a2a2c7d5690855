// Synthetic fringe sets for the scanner's tests, benchmarks and sample data: a hemisphere on a
// tilted plane seen under N phase-shifted sinusoidal patterns, an unlit (invalid)
// border and a little camera noise. The true unwrapped phase comes with the frames.
#pragma once

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include <opencv2/core.hpp>

struct SyntheticScanSettings {
  int width = 200;
  int height = 150;
  int steps = 4;                   // 3, 4, 5 or 7
  bool verticalFringes = false;    // carrier along the columns, else along the rows
  double fringePeriod = 16.0;      // pixels per cycle of the carrier
  double tilt = 0.002;             // cycles per pixel across the carrier (the plane's tilt)
  double hemisphereRadius = 25.0;  // pixels; 0 = the plane alone
  double hemisphereHeight = 1.2;   // cycles at the top
  double hemisphereRow = -1.0;     // the dome's middle; -1: the picture's middle
  double hemisphereColumn = -1.0;
  int border = 8;                  // unlit pixels on every side
  double noise = 1.0;              // grey levels, standard deviation, on lit pixels
  unsigned seed = 7;
  double mean = 128.0;             // grey level of the lit background
  double amplitude = 90.0;         // fringe amplitude in grey levels
  double borderLevel = 40.0;       // constant grey of the unlit border
  double carrierOffset = 0.0;      // cycles added to the carrier, on the object and the plane alike
  // Cycles the object adds at (row, column) in place of the hemisphere; empty: the hemisphere.
  std::function<double(int row, int column)> object;
};

struct SyntheticScan {
  std::vector<cv::Mat> frames;  // steps grey frames (CV_8UC1)
  cv::Mat colour;               // texture frame (CV_8UC3, blue-green-red)
  cv::Mat truePhase;            // CV_64FC1: unwrapped phase in cycles
  cv::Mat lit;                  // CV_8UC1: 1 inside the lit region
};

// The phase shift of frame k (from 0) that makes each N-step formula yield the phase itself.
inline double SyntheticPhaseShift(int steps, int k) {
  const double pi = 3.14159265358979323846;
  switch (steps) {
    case 3: return (k - 1) * 2.0 * pi / 3.0;
    case 5:
    case 7: return (k - 2) * pi / 2.0;
    default: return k * pi / 2.0;  // 4 steps
  }
}

// True phase in cycles at (row, column): carrier + tilt + object (the hemisphere unless
// another is given).
inline double SyntheticPhaseAt(const SyntheticScanSettings& s, int row, int column, bool withObject) {
  const double along = s.verticalFringes ? column - s.border : row - s.border;
  const double across = s.verticalFringes ? row - s.height / 2.0 : column - s.width / 2.0;
  double phase = along / s.fringePeriod + s.tilt * across + s.carrierOffset;
  if (withObject && s.object) return phase + s.object(row, column);
  if (withObject && s.hemisphereRadius > 0.0) {
    const double dr = row - (s.hemisphereRow >= 0.0 ? s.hemisphereRow : s.height / 2.0);
    const double dc = column - (s.hemisphereColumn >= 0.0 ? s.hemisphereColumn : s.width / 2.0);
    const double r2 = s.hemisphereRadius * s.hemisphereRadius - (dr * dr + dc * dc);
    if (r2 > 0.0) phase += s.hemisphereHeight * std::sqrt(r2) / s.hemisphereRadius;
  }
  return phase;
}

// withObject false: the flat reference plane under the same patterns (no hemisphere, no tilt).
inline SyntheticScan MakeSyntheticScan(const SyntheticScanSettings& s, bool withObject = true) {
  SyntheticScan scan;
  std::mt19937 random(s.seed + (withObject ? 0u : 1000u));
  std::normal_distribution<double> noise(0.0, s.noise > 0.0 ? s.noise : 1.0);
  SyntheticScanSettings plane = s;
  if (!withObject) plane.tilt = 0.0;
  scan.truePhase.create(s.height, s.width, CV_64FC1);
  scan.lit = cv::Mat::zeros(s.height, s.width, CV_8UC1);
  for (int r = 0; r < s.height; ++r)
    for (int c = 0; c < s.width; ++c) {
      scan.truePhase.at<double>(r, c) = SyntheticPhaseAt(plane, r, c, withObject);
      scan.lit.at<unsigned char>(r, c) =
          r >= s.border && r < s.height - s.border && c >= s.border && c < s.width - s.border;
    }
  const double twoPi = 2.0 * 3.14159265358979323846;
  for (int k = 0; k < s.steps; ++k) {
    cv::Mat frame(s.height, s.width, CV_8UC1);
    const double shift = SyntheticPhaseShift(s.steps, k);
    for (int r = 0; r < s.height; ++r)
      for (int c = 0; c < s.width; ++c) {
        double value = s.borderLevel;
        if (scan.lit.at<unsigned char>(r, c)) {
          value = s.mean + s.amplitude * std::cos(twoPi * scan.truePhase.at<double>(r, c) + shift);
          if (s.noise > 0.0) value += noise(random);
        }
        frame.at<unsigned char>(r, c) = static_cast<unsigned char>(std::clamp(std::lround(value), 0L, 255L));
      }
    scan.frames.push_back(frame);
  }
  scan.colour.create(s.height, s.width, CV_8UC3);
  for (int r = 0; r < s.height; ++r)
    for (int c = 0; c < s.width; ++c)
      scan.colour.at<cv::Vec3b>(r, c) = cv::Vec3b(static_cast<unsigned char>(c * 255 / s.width),
                                                  static_cast<unsigned char>(r * 255 / s.height), 100);
  return scan;
}
