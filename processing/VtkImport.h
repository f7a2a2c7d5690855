// Readers through VTK: a DICOM series turned into a surface at a threshold, and legacy
// polygonal .vtk files. VTK parses them in the import helper (formats/ImportHelper.h); a
// crash or a limit there is a failed read here.
#pragma once

#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <string>

#include "formats/ForeignScene.h"

struct LoadedModel;

// The threshold of the DICOM prompt's answer: its value when it is a number from 0 to 10000,
// otherwise 128.
double DicomThresholdFromAnswer(const std::string& answer);
// The folder of a file path, separator included ("" without one).
std::string FolderOfPath(const std::string& path);
// Asks the threshold, contours the series of path's folder and makes its largest surface the
// model; false (model untouched) on cancel or when no surface came out.
bool ImportDICOMFolder(const char* path);
// Loads a legacy .vtk polygonal-data file as the model; false (model untouched, the user told why)
// when the helper refuses it or it holds no point. Points without a face open as a point cloud; what
// is left out (lines, polygons and strips that make no face, points that are not finite in a cloud)
// is told once the open has made the file the model. The caller prepares a mesh (PrepareNewModel
// with its own choice of centring).
bool ImportVTKFile(const char* path);

// ---- the steps Open and Append share -------------------------------------------------
// The helper's parse of a legacy file: its one mesh, and in *leftOut the sentence of what the program
// leaves out of it (empty for none). False after telling the user why the file is refused.
bool ParseLegacyVtk(const char* path, ForeignScene* scene, std::string* leftOut);
// The message of a legacy file the helper could not read: its refusal of a damaged file as it stands,
// any other reason under the mismatch text.
std::string VtkFailureText(const std::string& reason);
// True when the mesh has a polygon of three corners or more: otherwise it is a point cloud.
bool VtkMeshHasFace(const ForeignMesh& mesh);
// The mesh as model arrays, its polygons cut into triangles as TriangulatePolygons cuts them, colours
// kept. False after telling the user, for a point that is not finite.
bool VtkMeshToModel(const ForeignMesh& mesh, LoadedModel* model);
// The points as a cloud (grey where the file gives no colours), those not all finite left out; *told
// is the warning to show once it is the model (with leftOut), empty for none. False after telling the
// user when no point is left.
bool VtkPointsToCloud(const ForeignMesh& mesh, const std::string& leftOut, LoadedModel* cloud, std::string* told);
// The helper's first mesh as poly data again: the points, the cells as the file had them and
// the colours as a float "Colors" array.
vtkSmartPointer<vtkPolyData> PolyDataFromForeignScene(const ForeignScene& scene);
