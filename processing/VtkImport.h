// Readers through VTK: a DICOM series turned into a surface at a threshold, and legacy
// polygonal .vtk files. VTK parses them in the import helper (formats/ImportHelper.h); a
// crash or a limit there is a failed read here.
#pragma once

#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <string>

#include "formats/ForeignScene.h"

// The threshold of the DICOM prompt's answer: its value when it is a number from 0 to 10000,
// otherwise 128.
double DicomThresholdFromAnswer(const std::string& answer);
// The folder of a file path, separator included ("" without one).
std::string FolderOfPath(const std::string& path);
// Asks the threshold, contours the series of path's folder and makes its largest surface the
// model; false (model untouched) on cancel or when no surface came out.
bool ImportDICOMFolder(const char* path);
// Loads a legacy .vtk polygonal-data file as the model; false (model untouched) when it holds no data.
// Points without a face open as a point cloud; lines and vertex cells left out are told.
// The caller prepares a mesh (PrepareNewModel with its own choice of centring).
bool ImportVTKFile(const char* path);
// The helper's first mesh as poly data again: the points, the cells as the file had them and
// the colours as a float "Colors" array.
vtkSmartPointer<vtkPolyData> PolyDataFromForeignScene(const ForeignScene& scene);
