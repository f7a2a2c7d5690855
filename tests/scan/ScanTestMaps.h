// Small phase map sets written out by hand for the scanner's tests.
#pragma once

#include <initializer_list>
#include <vector>

#include <opencv2/core.hpp>

#include "scan/PhaseMaps.h"
#include "scan/PhaseTo3D.h"
#include "scan/PhaseUnwrapSteps.h"

// A rows x cols set with the given phase (row-major), every pixel valid, modulation 0,
// markers 0 (texture absent).
inline PhaseMapSet MakePhaseSet(int rows, int cols, const std::vector<float>& phase) {
  PhaseMapSet set;
  set.phase = cv::Mat(rows, cols, CV_32FC1);
  for (int i = 0; i < rows * cols; ++i) set.phase.ptr<float>()[i] = phase.empty() ? 0.0f : phase[i];
  set.validMask = cv::Mat::ones(rows, cols, CV_8UC1);
  set.modulationMask = cv::Mat::zeros(rows, cols, CV_8UC1);
  set.markerMap = cv::Mat::zeros(rows, cols, CV_32FC1);
  return set;
}

// Arrays a conversion of a rows x cols map writes into; grid entries -1 where no point was made.
struct ConversionArrays {
  std::vector<Float3> points;
  std::vector<ColorRGBA> colors;
  std::vector<std::vector<int>> grid;
  std::vector<int*> rows;
  ScanPointTarget target;
  ConversionArrays(int r, int c) : points(r * c), colors(r * c), grid(r, std::vector<int>(c, -1)) {
    for (auto& row : grid) rows.push_back(row.data());
    target = ScanPointTarget{points.data(), r * c, colors.data(), r * c, rows.data(), r, c};
  }
};

inline float PhaseAt(const PhaseMapSet& s, int r, int c) { return s.phase.at<float>(r, c); }
inline int ValidAt(const PhaseMapSet& s, int r, int c) { return s.validMask.at<unsigned char>(r, c); }
inline float MarkerAt(const PhaseMapSet& s, int r, int c) { return s.markerMap.at<float>(r, c); }

// One grey frame of a single byte value, rows x cols.
inline cv::Mat Frame(int rows, int cols, int value) { return cv::Mat(rows, cols, CV_8UC1, cv::Scalar(value)); }

// The unwrapping's fast paths held to at most `lanes` lanes while in scope (each width
// the processor has must give the same results).
struct LanesAtMost {
  explicit LanesAtMost(int lanes) { phase_steps::SetUnwrapLanes(lanes); }
  ~LanesAtMost() { phase_steps::SetUnwrapLanes(16); }
};
constexpr int kUnwrapLaneWidths[] = {16, 8, 4};
