// Services of other subsystems that opening a model uses and that have not landed
// in this tree yet. Their stand-in bodies are in PendingServicesStub.cpp; each goes
// when its own subsystem brings the real one.
#pragma once

#include <string>

#include "app/model/Model.h"

// Shell: the main window's title becomes its base title followed by suffix.
void SetWindowTitle(const std::string& suffix);
// Shell: the path becomes gCurrentFilePath and the first recent file.
void AddRecentFile(const char* path);
// Shell: the last opened file, reopened by Reload.
extern std::string gCurrentFilePath;
// Model geometry: border flags and the border-edge line list of the model.
void ComputeBorderEdges();
// View: the camera values Reload keeps (zoom, pans, rotations, presets).
void SaveViewCameraForReload();
void RestoreViewCameraAfterReload();
// Model geometry: the vertex adjacency of the model (it merges duplicate vertices first).
void BuildVertexAdjacency(Float3* vertices, Int3* triangles, int vertexCount, int triangleCount);
// Model geometry: the border-edge lines again from the current positions.
void FillBorderEdgeLines();
// Scan patches: how many exist, and translating or rotating all of them (the model is rebuilt).
extern int gPatchCount;
void TransformAllPatches(float x, float y, float z, int rotate, float angle);
// Image tools: the current picture (empty when there is none).
namespace cv { class Mat; }
extern cv::Mat gCurrentImage;
// Processing: merges coincident points (VTK cleaning) and re-indexes the triangles;
// outputs may be the inputs. False (counts unchanged) when too little remains.
bool MergeDuplicatePoints(Float3* inVertices, ColorRGBA* inColors, Int3* inTriangles, int vertexCount,
                          int triangleCount, Float3* outVertices, ColorRGBA* outColors, Int3* outTriangles,
                          int* outVertexCount, int* outTriangleCount);
// View: the object palette (entry 0 is the 0.6 grey).
extern ColorRGBA gObjectPalette[100];
// Model geometry: a pseudo-random value in 0 .. 0.9999.
float RandomFraction();
// Model geometry: vertices the last duplicate merge removed.
extern int gRemovedVertexCount;
