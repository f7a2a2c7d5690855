// The scan grid (its globals are in ScanState.h): the scanning module's own points,
// colours and triangles of the last conversion pass, the per-pixel index grid that ties
// pixels to points, and the copies of the grid into the current model. GUI thread only.
#pragma once

#include "app/model/Model.h"
#include "scan/ScanState.h"

namespace cv {
class Mat;
}

extern const char* const kHighResolutionText;

// rows row pointers, then cols ints per row (not initialised). A failure is fatal:
// "#8" for the table, "#9" for a row.
int** AllocateIntGrid(int rows, int cols);
// Nothing for null; else every non-null row, then the table.
void FreeIntGrid(int** grid, int rows);

// "Start Point Cloud Rendering", first half: resets the model, then sizes the model and
// the scan grid for gScanImageWidth x gScanImageHeight pixels. 1 when done; 0 when the
// resolution does not fit in memory: the message is shown and everything allocated here
// is freed again.
int AllocateScanGrid();
// The pixel numbering of the conversions, rebuilt from the marker map alone: the k-th
// marked pixel among rows and columns 0, step, 2 step, ... gets k. Returns the count;
// 0, numbering nothing, when the grid does not cover the marker map.
int NumberValidPixels(int** grid, int gridRows, int gridCols, const cv::Mat& markers, int step);

// The copies into the model: each copies only what both arrays can hold, else nothing.
void CopyScanPointsToModel();   // more than 2 points: gVertexCount = gScanVertexCount
void CopyScanColorsToModel();   // at least 3 points; counts unchanged
void CopyScanTrianglesToModel();  // gTriangleCount = gScanTriangleCount
// Normals of the live mesh and a refill (never a re-creation) of the model's buffers.
void RefreshScanMeshBuffers();

// How many elements the given array holds, for the scan grid's arrays and the model
// arrays (0 for any other array).
long long KnownArrayCapacity(const void* array);
// Remembers the sizes of model arrays that the scanner allocates for the full pixel grid.
void RememberModelArrayCapacity(const void* array, long long capacity);

// ResetSystem's share: frees points, colours and triangles, zeroes both counts and
// forgets the model array sizes (the index grid survives).
void FreeScanGridArrays();
