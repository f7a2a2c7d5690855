// Menu commands and tool dialogs of winding correction, the own subdivision schemes, cutting planes,
// pick and delete, the triangle removal filters and fast mesh cleaning, and the view's hooks for them.
#pragma once

class Fl_Widget;

// Re-uploads positions, normals, indices, colours and texture coordinates after the mesh changed.
void RefreshModelBuffersAfterEdit();

// Rendering > Normals > "Fix Triangle Winding and Normals".
void ShowTriangleWindingDialog(Fl_Widget* = nullptr, void* = nullptr);
void CloseTriangleWindingDialog(Fl_Widget* = nullptr, void* = nullptr);
void OnFixWindingToViewPoint(Fl_Widget* = nullptr, void* = nullptr);
void OnFixEdgeWinding(Fl_Widget* = nullptr, void* = nullptr);
void OnFixWindingByNormals(Fl_Widget* = nullptr, void* = nullptr);

// Rendering > Subdivision.
void SubdivideLoopModified(Fl_Widget* = nullptr, void* = nullptr);
void SubdivideButterflyModified(Fl_Widget* = nullptr, void* = nullptr);
void Subdivide9Split(Fl_Widget* = nullptr, void* = nullptr);
void Subdivide3Split(Fl_Widget* = nullptr, void* = nullptr);
void SubdivideBiTri(Fl_Widget* = nullptr, void* = nullptr);

// Rendering > Data Reduction > "Using Cutting Planes".
void ShowCuttingPlanesDialog(Fl_Widget* = nullptr, void* = nullptr);
void CloseCuttingPlanesDialog(Fl_Widget* = nullptr, void* = nullptr);
void ApplyCuttingPlanes(Fl_Widget* = nullptr, void* = nullptr);
// The view's hook, every frame after the model and its overlays (model coordinates).
void DrawCuttingPlanes();

// Rendering > Data Reduction > "Remove Selected Points" / "Remove Selected Triangles".
void ShowPickDeleteVerticesDialog(Fl_Widget* = nullptr, void* = nullptr);
void ShowPickDeleteTrianglesDialog(Fl_Widget* = nullptr, void* = nullptr);
void TogglePickVertices(Fl_Widget* button, void* = nullptr);
void TogglePickTriangles(Fl_Widget* button, void* = nullptr);
void DeletePickedVerticesCommand(Fl_Widget* = nullptr, void* = nullptr);
void DeletePickedTrianglesCommand(Fl_Widget* = nullptr, void* = nullptr);
void ClosePickDeleteVerticesDialog(Fl_Widget* window, void* = nullptr);
void ClosePickDeleteTrianglesDialog(Fl_Widget* window, void* = nullptr);
// The view's hooks inside the model transform: draw the picked vertices (point drawing) or triangles
// (surface drawing) and, while a drag is on, pick again from the rectangle and draw it.
void DrawPickedVerticesAndPick(bool selecting, int startX, int startY, int endX, int endY);
void DrawPickedTrianglesAndPick(bool selecting, int startX, int startY, int endX, int endY);

// Rendering > Data Reduction: the removal filters.
void RemoveTrianglesByArea(Fl_Widget* = nullptr, void* = nullptr);
void RemoveTrianglesByEdgeLength(Fl_Widget* = nullptr, void* = nullptr);
void RemoveTrianglesByFaceOrientation(Fl_Widget* = nullptr, void* = nullptr);
void RemoveTrianglesByEdgeAngle(Fl_Widget* = nullptr, void* = nullptr);
void RemoveTriangleById(Fl_Widget* = nullptr, void* = nullptr);

// "Fast Mesh Cleaning Filter" (Data Reduction and Batch Process).
void ShowFastMeshCleaningDialog(Fl_Widget* = nullptr, void* = nullptr);
void CloseMeshFilterDialog(Fl_Widget* = nullptr, void* = nullptr);
void ApplyFastMeshCleaning(Fl_Widget* = nullptr, void* = nullptr);
