// Cross-section profiles of the current mesh: a line is swept across the bounding box along one
// axis, in a plane at a chosen offset, and at each position its highest crossing of the surface
// (largest coordinate along the line) is kept. Six ways, two per view.
#pragma once

#include <string>

#include "app/model/Model.h"

enum CrossSectionRow { kSectionXZ, kSectionYZ, kSectionXY, kSectionZY, kSectionZX, kSectionYX, kSectionRowCount };

struct CrossSectionAxes {
  int sweep;    // 0 x, 1 y, 2 z
  int line;     // the line's direction: the plotted coordinate
  int fixed;    // the axis held at the offset
};
CrossSectionAxes CrossSectionAxesOf(CrossSectionRow row);

// Working list size per line: crossings beyond it only update the running highest.
constexpr int kMaxCrossingsPerLine = 1000;
// Room the callers give samplesOut: at most n + 1 positions are swept, so 10 n is ample.
inline int CrossSectionCapacity(int n) { return 10 * (n < 1 ? 1 : n); }

// Sweeps from boxMin to boxMax along the row's axis in steps of (|min| + |max|) / n, at most n + 1
// positions; writes one sample per position whose line meets the model, at most capacity; returns the
// sample count.
int SampleCrossSection(CrossSectionRow row, const Float3& boxMin, const Float3& boxMax, float offset, int n,
                       Float3* samplesOut, int capacity);
int SampleCrossSectionXZ(const Float3& boxMin, const Float3& boxMax, float offset, int n, Float3* samplesOut);
int SampleCrossSectionYZ(const Float3& boxMin, const Float3& boxMax, float offset, int n, Float3* samplesOut);
int SampleCrossSectionXY(const Float3& boxMin, const Float3& boxMax, float offset, int n, Float3* samplesOut);
int SampleCrossSectionZY(const Float3& boxMin, const Float3& boxMax, float offset, int n, Float3* samplesOut);
int SampleCrossSectionZX(const Float3& boxMin, const Float3& boxMax, float offset, int n, Float3* samplesOut);
int SampleCrossSectionYX(const Float3& boxMin, const Float3& boxMax, float offset, int n, Float3* samplesOut);

float AxisValue(const Float3& p, int axis);

// Writes the row's samples of the current model as "sweep plotted" lines; false when the file cannot be
// written or the model has no triangles.
bool WriteCrossSection(CrossSectionRow row, const std::string& path, int n, float offset);

// Captions of the dialog rows, chart windows and save filters, in row order.
extern const char* const kCrossSectionRowLabels[kSectionRowCount];
extern const char* const kCrossSectionOffsetLabels[kSectionRowCount];
extern const char* const kCrossSectionChartTitles[kSectionRowCount];
extern const char* const kCrossSectionFilterTitles[kSectionRowCount];
