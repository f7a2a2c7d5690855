// Patches made by the tests: ellipsoid meshes, point clouds and the model reset around them.
#pragma once

#include <vector>

#include <gtest/gtest.h>
#include <vtkSmartPointer.h>

#include "app/model/Model.h"

class vtkPolyData;
class vtkTransform;

// An ellipsoid with semi-axes 1, 0.7 and 0.5 (triangles, point normals outward).
vtkSmartPointer<vtkPolyData> MakeEllipsoid(int resolution = 40);
// data moved by transform (a copy).
vtkSmartPointer<vtkPolyData> Moved(vtkPolyData* data, vtkTransform* transform);
// A point set of the points (no cells).
vtkSmartPointer<vtkPolyData> CloudOf(const std::vector<Float3>& points);
// n points on a line x = start + i * step.
std::vector<Float3> LinePoints(int n, float start, float step, float y = 0.0f);
// A new patch list of count records with gPatchCount = count.
void MakePatchList(int count);
// The largest distance between corresponding points of two point sets of one size.
double LargestPointDistance(vtkPolyData* a, vtkPolyData* b);

// Starts and ends every test with no model and no patches.
class PatchTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
};
