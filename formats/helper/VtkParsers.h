// The VTK readers of the import helper (formats/ImportHelper.h): one mesh each, with the
// data's points, polygon cells (strips as their triangles) and vertex colours.
#pragma once

#include <string>

#include "formats/ForeignScene.h"

// A legacy .vtk polygonal-data file (an unreadable file gives an empty mesh, as VTK does).
// Its lines and vertex cells are left out: when it has some, a read that succeeds says so in
// *reason, a sentence for the user.
bool ParseVtkFile(const char* path, ForeignScene* scene, std::string* reason);
// The DICOM series of path's folder contoured at threshold (a number as text), largest region kept.
bool ParseDicomSeries(const char* path, const char* threshold, ForeignScene* scene, std::string* reason);
