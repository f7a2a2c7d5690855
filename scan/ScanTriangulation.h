// Triangulation of the scan grid cell by cell with the corner-angle filter, the live
// mesh of real-time scanning (ScanCommands.h turns a scan into an ordinary model).
#pragma once

#include "app/model/Model.h"

namespace cv {
class Mat;
}

// cos 10 degrees: a kept triangle has every corner angle strictly between 10 and 170 degrees.
extern const float gFastFilterCosine;

// Cells of step x step pixels (origins at rows and columns 0, step, ... below the last
// step), split along TL-BR when both are marked, else along TR-BL, each candidate kept
// only when its three point indices are below min(rows x cols, pointCount) and all its
// corner cosines are below cosThreshold (a degenerate triangle never is). Writes at
// most outCapacity triangles to out; returns how many were kept. The index grid must
// cover the marker map (0 otherwise).
int TriangulatePixelGrid(int** indexGrid, int gridRows, int gridCols, const cv::Mat& markers, int step,
                         float cosThreshold, const Float3* points, long long pointCount, Int3* out,
                         long long outCapacity);
// The scan grid with gRenderStep: 0 without triangles or object markers.
int TriangulateScanGrid(float cosThreshold);
// True for a marker map the triangulation can read (one float per pixel).
bool MarkersUsable(const cv::Mat& markers);
// The candidates of the cell rule, without index check or filter.
int CountGridTriangles(const cv::Mat& markers, int step);

// Makes the model ready for a live mesh of width x height pixels at full capacity;
// 1 when done, 0 when not possible (too large a resolution shows the memory message
// and leaves the model as it was).
int PrepareScanMeshArrays(int width, int height);
// "ON\nTriangulation" of the scanning module and of the virtual scanner (its frame size).
void StartScanTriangulation();
void StartVirtualScanTriangulation(int frameWidth, int frameHeight);
// One live pass after a conversion: triangulate, copy into the model (outside
// multi-patch mode), refresh normals and buffers.
void TriangulateLiveScan();
