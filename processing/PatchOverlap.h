// The overlap strip between two point sets: drop the points of one set near the other, or
// replace close pairs by their midpoint; the command's worker on the two parts of the model,
// and the merge of the patch clouds into one coloured point-cloud model.
#pragma once

#include <vtkSmartPointer.h>

#include "app/model/Model.h"

class vtkPolyData;

// out receives, in A's order, the points of A with no point of B within radius (out may be A).
bool RemoveOverlappingPoints(double radius, const Float3* A, const Float3* B, int countA, int countB, Float3* out,
                             int* outCount);
// As above, but a point of A with exactly one point m of B within radius is replaced by the
// midpoint, appended to B after m has been removed from it (once); points of A with two or
// more neighbours are dropped. B must have room for countA + countB points.
bool MergeOverlappingPoints(double radius, const Float3* A, Float3* B, int countA, int countB, Float3* out,
                            int* outCountA, int* outCountB);
// The command on the model's base and appended parts; the smaller part becomes the base part.
// Refused (false, model unchanged) for a model with triangles.
bool ResolveOverlapBetweenParts(double radius, bool average);

// The smaller of P and Q (P on equal counts) is reduced to A', the other left as B' by the
// worker; union = A' followed by B'. Points only.
bool ResolveOverlapBetweenClouds(double radius, bool average, vtkSmartPointer<vtkPolyData> P,
                                 vtkSmartPointer<vtkPolyData> Q, vtkSmartPointer<vtkPolyData>* reducedA,
                                 vtkSmartPointer<vtkPolyData>* leftB, vtkSmartPointer<vtkPolyData>* unionOut);
// All patch clouds merged pair by pair into one point-cloud model coloured by patch; false
// (model unchanged) with fewer than two patches or no merged point.
bool MergePatchClouds(double radius, bool average);
