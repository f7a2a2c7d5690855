// Exports for 3D PDF documents: IDTF, the U3D tool chain's intermediate text, and U3D
// itself, written by our own U3D writer (platform/U3dWriter.h) from a small scene.
#pragma once

#include "platform/U3dWriter.h"

// The current mesh as IDTF text with its face normals. False (no file) for a model
// without triangles, or when the file cannot be written.
bool WriteIDTF(const char* path);
// The current mesh as a U3D file; false when there is nothing to write or the file fails.
bool ExportU3D(const char* path);
// Builds the export's scene from the current model and writes it; a negative code on failure.
int BuildU3DScene(const char* path);
// Fills the author mesh from the current model (colours as r, g, b, 1) after asking
// flat or smooth shading; a negative code on failure.
int AuthorU3DMesh(U3dAuthorMesh* mesh);
