// Work on the patch list (gScanPatches, gPatchCount): the merged patch meshes, list upkeep,
// colours by patch, transforms of every patch, batch 2D triangulation, smoothing of patch
// clouds, and the ways a model is made from the patches. GUI thread; no toolkit calls.
#pragma once

#include <vtkSmartPointer.h>

#include "app/model/Model.h"

class vtkPolyData;
struct ScanPatch;

// True when patches 0 .. count - 1 exist as records.
bool PatchRecordsExist(int count);
// The patch mesh of patch index (the normals filter's output); null for a missing record.
vtkPolyData* PatchMesh(int index);
// The point set of patch index; null for a missing record.
vtkPolyData* PatchPoints(int index);
long long PatchPointCount(int index);
long long PatchMeshPolygonCount(int index);

// The meshes of patches 0 .. patchCount - 1 appended (only patch 0 when patchCount is 0);
// empty after an exception (reported as "#11").
vtkSmartPointer<vtkPolyData> AppendPatches(int patchCount);

// Sets up a patch's normals filter on input: point normals on, cell normals off, no splitting.
void SetPatchMeshInput(ScanPatch& patch, vtkPolyData* input);

// Moves the whole record (points, mesh filter, curvatures, transform) of from into to and
// the record of to into from.
void SwapPatchRecords(ScanPatch& a, ScanPatch& b);
// Keeps, in order, the patches whose point set has more than 10 points; sets gPatchCount.
void DropSmallPatches();
// Removes patch index, the later records moving down by one (the removed record goes past
// the end); returns gPatchCount - 1 (not below 0) for the caller to store.
int RemovePatch(int index);

// The colour of patch index: palette entry while index < 100, random components after.
ColorRGBA PatchColor(int index);
// Runs of colours per patch (point counts of the patches' point sets) into gVertexColors,
// from entry 0, no more than gVertexCount entries. Only with colours and two patches or more.
void ColorModelByPatch();
// One random colour per patch through the object colouring.
void ColorPatchesRandomly();
// Material > "Apply Random Materials (Objects > 1)": objects of the last import, else the
// patches, each a random colour while nothing was appended; false when nothing changed.
bool ApplyRandomMaterialsToModel();

// Translates (rotate false) or rotates by angle degrees about the axis (x, y, z) every patch
// with more than one point, then MergePatchPointsIntoModel. 0; nothing without patches.
int TransformAllPatches(double x, double y, double z, bool rotate, double angle);
// The patches' point sets into the model: in place when their count equals the model's; a
// point-cloud model gets arrays of the new count; a mesh model is rebuilt from the patch
// meshes. False when the patches hold fewer than three points.
bool MergePatchPointsIntoModel();

// Each patch's points triangulated by 2D Delaunay in its own frame, the patch meshes merged
// into the model. False (model unchanged) without patches or surface.
bool TriangulatePatches2D(int method, float alpha, float tolerance, float p3, float p4, int p5, int p6, int p7);

// One smoothing pass over a point set: each point moves by weight towards the average of its
// closestPoints nearest points (old positions). False when memory ran out.
bool SmoothPatchPoints(double closestPoints, double weight, vtkPolyData* points);
// iterations passes on every patch of more than two points, the result written into the model
// (a point-cloud model only). False when nothing was written.
bool SmoothPatchClouds(int iterations, double closestPoints, double weight);

// A point-cloud model of count points (copied; colours may be null = grey): the point-cloud
// display state, gPatchCount kept. False (model unchanged) when memory ran out.
bool InstallPatchCloudModel(const Float3* points, const ColorRGBA* colors, int count, bool resetView);
// Replaces the model by a merged patch mesh (colours from its "Colors"), gPatchCount kept.
// False (model unchanged) for fewer than 2 points or no triangle.
bool RebuildModelFromPatchMeshes(vtkPolyData* merged, bool resetView, bool pointsToggleOff);
