#include <opencv2/core.hpp>

#include "scan/PhaseUnwrapSteps.h"
#include "scan/PhaseUnwrapping.h"

bool PhaseSetFits(const PhaseMapSet& maps, bool markMarkers) {
  const int rows = maps.phase.rows, cols = maps.phase.cols;
  if (!IsMap(maps.phase, rows, cols, CV_32FC1)) return false;
  if (!IsMap(maps.validMask, rows, cols, CV_8UC1) || !IsMap(maps.modulationMask, rows, cols, CV_8UC1)) return false;
  return !markMarkers || IsMap(maps.markerMap, rows, cols, CV_32FC1);
}

float FilterResidue(float tolerance, int row, int column, cv::Mat& phase, cv::Mat& mask) {
  if (!IsMap(phase, phase.rows, phase.cols, CV_32FC1) || !IsMap(mask, phase.rows, phase.cols, CV_8UC1))
    return tolerance;
  return phase_steps::FilterResidueAt(tolerance, gResidueThreshold, row, column, phase.ptr<float>(),
                                      mask.ptr<unsigned char>(), phase.rows, phase.cols);
}

void UnwrapPixelFrom(PhaseMapSet& maps, bool markMarkers, float reference, int row, int column) {
  if (!PhaseSetFits(maps, markMarkers)) return;
  if (row < 0 || row >= maps.phase.rows || column < 0 || column >= maps.phase.cols) return;
  phase_steps::UnwrapPixelAt(phase_steps::GridOf(maps, markMarkers), reference,
                             static_cast<long long>(row) * maps.phase.cols + column);
}

bool UnwrapPhaseMaps(UnwrapMethod method, PhaseMapSet& maps, bool markMarkers) {
  switch (method) {
    case UnwrapMethod::QualityGuided: return UnwrapQualityGuided(maps, markMarkers);
    case UnwrapMethod::FloodFill: return UnwrapFloodFill(maps, markMarkers);
    case UnwrapMethod::MultiLevel: return UnwrapMultiLevelSequence(maps, markMarkers);
    case UnwrapMethod::Linear: return UnwrapLinear(maps, markMarkers);
  }
  return false;
}
