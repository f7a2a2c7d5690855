// Patches to and from files: the PTS point file with its placement matrix, one file per patch
// in the batch exports, and the batch imports that make one patch per readable file.
#pragma once

#include <string>
#include <vector>

class vtkPolyData;
class vtkTransform;

// Formats of the batch exports, in the order of their save-dialog filters.
enum class PatchCloudFormat { Pts = 1, Xyz = 2, Asc = 3 };
enum class PatchMeshFormat { Ply = 1, Stl = 2, Obj = 3, Fcs = 4 };

// path + "_" + index + "." + extension; a path that already ends in "." + extension (any case)
// loses that ending first, so "scan.pts" gives "scan_0.pts".
std::string BatchExportFileName(const std::string& path, int index, const char* extension);

// A PTS file of the points of data moved into their own frame by the inverse of transform, with
// transform's matrix as its placement rows. False when the file could not be written.
bool WritePTSFile(const char* path, vtkPolyData* data, vtkTransform* transform);

// Every patch in its own file; returns the number of files written. Files already there are
// replaced only after one question for them all; "No" writes none.
int ExportPatchClouds(const std::string& path, PatchCloudFormat format);
int ExportPatchMeshes(const std::string& path, PatchMeshFormat format);

// One patch per readable XYZ, ASC or PTS file, read as File > Import reads it. The files not read
// are told in one box, each with the reason File > Import gives for it. With no file read the old
// patch list and the model stay and the result is false; otherwise the patches replace the list
// and their union the model (a point cloud). read, when given, receives the paths of the files read.
bool ImportPointCloudPatches(const std::vector<std::string>& paths, std::vector<std::string>* read = nullptr);
// The same for PLY, FCS and STL meshes; the model becomes the merged patch meshes.
bool ImportMeshPatches(const std::vector<std::string>& paths, std::vector<std::string>* read = nullptr);
