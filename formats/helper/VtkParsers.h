// The VTK readers of the import helper (formats/ImportHelper.h): one mesh each, with the
// data's points, polygon cells (strips as their triangles) and vertex colours.
#pragma once

#include <string>

#include "formats/ForeignScene.h"

// A legacy .vtk polygonal-data file, read by VTK's legacy reader step by step: its polygons as
// the file lists them, its strips as their triangles. A file VTK cannot read whole (a value it
// cannot read, a file cut short, lists that do not add up, a cell naming a point the file has not,
// a point that is no finite number in a mesh) is refused with *reason, a sentence for the user
// ("The file cannot be used: ...", scene->refused set); VTK's own errors come as "VTK: ...". Its
// lines, polygons of fewer than 3 corners and strips that make no triangle are left out: a read
// that succeeds says so in *reason. Vertex cells only mark points, which the model has anyway.
bool ParseVtkFile(const char* path, ForeignScene* scene, std::string* reason);
// The DICOM series of path's folder contoured at threshold (a number as text), largest region
// kept; a series whose reader reports an error (an unreadable slice) is refused with its words.
bool ParseDicomSeries(const char* path, const char* threshold, ForeignScene* scene, std::string* reason);
