// The scanning module's own exports straight from the pixel grid: two small ASCII PLY
// writers (counter-clockwise faces with colours, clockwise faces without) and the
// export actions behind the module's "Export" choice. Core: the commands that ask for
// the file name are in ScanExportCommands.h.
#pragma once

#include <string>

#include <opencv2/core/mat.hpp>

#include "app/model/Model.h"

// Writes the marked pixels among rows and columns 0, step, 2 step, ... as vertices
// (the k-th one is points[k]) and the cell rule's triangles as faces. texture (CV_32FC3,
// red, green, blue in 0..1 at the marker map's size) adds colours; null or empty: none.
// False, writing nothing, when the file cannot be opened or when the marked pixels and
// the points differ in number (the points would not belong to the grid).
bool WriteScanPly(const char* path, bool counterClockwise, const cv::Mat& markers, const cv::Mat* texture,
                  const Float3* points, long long pointCount, int step);
// The scan grid's points (gScanVertices, gScanVertexCount), the object marker map and
// gRenderStep; the counter-clockwise form with the object texture when it exists.
bool WriteScanPlyCcw(const char* path);
bool WriteScanPlyCw(const char* path);

enum class ScanExportKind { PointCloud, TrianglesCw, TrianglesCcw };
// Whether the action does anything now: the object marker map exists and the model has
// more than 2 points (and triangles for the counter-clockwise PLY).
bool ScanExportAvailable(ScanExportKind kind);
// The file dialog's filter for the action: "ply (*.ply)" or "Point Cloud (*.pcloud)".
const char* ScanExportFilterName(ScanExportKind kind);
const char* ScanExportExtension(ScanExportKind kind);  // ".ply" or ".pcloud"
// Appends the extension (always), asks before replacing a file that is there, and writes; on
// success "File has been exported at " + the path written, caption "Done". Returns the
// writer's result (false when the user keeps the old file).
bool ExportScanTo(ScanExportKind kind, const std::string& chosenPath);
