/*
 * Builds a triangle surface from the model's vertices through VTK pipelines and writes it back
 * into the model. RunReconstructionPipeline picks one pipeline by method code and ends it with the
 * shared clean step. Contour-based results are first rescaled onto the input points' box by
 * FitMeshToPointBounds. ReconstructModelSurface runs the pipeline separately on the base vertices
 * and on any appended ones, joins the two surfaces and replaces the model with
 * ReplaceModelByRebuild. TriangulateModel2D uses the Triangulate2D globals and writes in place
 * when the result fits the model's arrays.
 */
#include "processing/Reconstruction.h"

#include <vtkAppendPolyData.h>
#include <vtkCleanPolyData.h>
#include <vtkDelaunay2D.h>
#include <vtkDelaunay3D.h>
#include <vtkGaussianSplatter.h>
#include <vtkGeometryFilter.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataConnectivityFilter.h>
#include <vtkReverseSense.h>
#include <vtkSurfaceReconstructionFilter.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>
#include <vtkTriangleFilter.h>

#include <algorithm>
#include <exception>
#include <vector>

#include "VTK/vtkModifiedContourFilter.h"
#include "VTK/vtkPowerCrustSurfaceReconstruction.h"
#include "app/model/Model.h"
#include "app/model/Normals.h"
#include "app/model/RenderFlags.h"
#include "app/model/VtkConversions.h"
#include "app/seam/UserInterface.h"
#include "app/seam/ViewHooks.h"
#include "processing/ProcessingFrame.h"

// Settings for TriangulateModel2D, which passes alpha and tolerance to vtkDelaunay2D;
// ResetTriangulate2DValues restores exactly these starting values.
float gTriangulate2DSearchRadius = 0.0f;
int gTriangulate2DPreserveFeatures = 0;
float gTriangulate2DAlpha = 0.65f;
float gTriangulate2DTolerance = 0.0f;

void ResetTriangulate2DValues() {
  gTriangulate2DSearchRadius = 0.0f;
  gTriangulate2DPreserveFeatures = 0;
  gTriangulate2DAlpha = 0.65f;
  gTriangulate2DTolerance = 0.0f;
}

namespace {

// The clean step on data; its output.
vtkSmartPointer<vtkPolyData> Clean(vtkPolyData* data) {
  auto clean = vtkSmartPointer<vtkCleanPolyData>::New();
  ConfigureCleanStep(clean);
  clean->SetInputData(data);
  clean->Update();
  // Holding the output in a smart pointer adds a reference, so the data outlives the filter, which
  // is released when this function returns.
  vtkSmartPointer<vtkPolyData> out = clean->GetOutput();
  return out;
}

// Surface of a solid: geometry, triangles (own fan, so convex faces lose none), the largest region,
// the clean step.
vtkSmartPointer<vtkPolyData> LargestSurface(vtkAlgorithm* solid) {
  auto geometry = vtkSmartPointer<vtkGeometryFilter>::New();
  geometry->SetInputConnection(solid->GetOutputPort());
  // Lets the filter drop its output once the next stage has consumed it, which lowers peak memory
  // across the chain.
  geometry->ReleaseDataFlagOn();
  geometry->Update();
  vtkSmartPointer<vtkPolyData> triangles = TriangulatePolygons(geometry->GetOutput());
  auto connectivity = vtkSmartPointer<vtkPolyDataConnectivityFilter>::New();
  connectivity->SetInputData(triangles);
  // Only the biggest connected piece is kept; every smaller region of the solid's surface is
  // dropped.
  connectivity->SetExtractionMode(VTK_EXTRACT_LARGEST_REGION);
  connectivity->ReleaseDataFlagOn();
  connectivity->Update();
  return Clean(connectivity->GetOutput());
}

// Contour at value, cells reversed, fitted onto the input's bounds, cleaned.
vtkSmartPointer<vtkPolyData> ContourAndFit(vtkAlgorithm* field, double value, vtkPolyData* input) {
  auto contour = vtkSmartPointer<vtkModifiedContourFilter>::New();
  contour->SetInputConnection(field->GetOutputPort());
  contour->SetValue(0, value);
  contour->ReleaseDataFlagOn();
  contour->Update();
  auto reverse = vtkSmartPointer<vtkReverseSense>::New();
  reverse->SetInputConnection(contour->GetOutputPort());
  // Flips the corner order of every cell, and with it the facing of the normals later computed
  // from the triangles.
  reverse->ReverseCellsOn();
  reverse->ReleaseDataFlagOn();
  reverse->Update();
  vtkSmartPointer<vtkPolyData> reversed = reverse->GetOutput();
  // The contour is rescaled and moved onto the box of the input points before cleaning.
  vtkSmartPointer<vtkPolyData> fitted = FitMeshToPointBounds(input->GetPoints(), reversed);
  return Clean(fitted);
}

}  // namespace

bool RunReconstructionPipeline(int method, double p1, double p2, double p3, double p4, int p5, int p6, int p7,
                               vtkSmartPointer<vtkPolyData> input, vtkSmartPointer<vtkPolyData>* output) {
  if (!input || !output) return false;
  try {
    vtkSmartPointer<vtkPolyData> result;
    switch (method) {
      case kReconstructUnorganizedPoints: {
        auto surface = vtkSmartPointer<vtkSurfaceReconstructionFilter>::New();
        surface->SetInputData(input);
        surface->SetNeighborhoodSize(static_cast<int>(p1));
        surface->ReleaseDataFlagOn();
        surface->Update();
        result = ContourAndFit(surface, 0.0, input);
        break;
      }
      case kReconstructGaussianSplat: {
        auto splat = vtkSmartPointer<vtkGaussianSplatter>::New();
        splat->SetInputData(input);
        splat->SetSampleDimensions(p5, p6, p7);
        splat->SetRadius(p3);
        splat->ScalarWarpingOff();
        splat->ReleaseDataFlagOn();
        splat->Update();
        result = ContourAndFit(splat, p4, input);
        break;
      }
      case kReconstructDelaunay2D: {
        auto delaunay = vtkSmartPointer<vtkDelaunay2D>::New();
        delaunay->SetInputData(input);
        delaunay->SetAlpha(p1);
        delaunay->SetTolerance(p2);
        delaunay->ReleaseDataFlagOn();
        delaunay->Update();
        result = Clean(delaunay->GetOutput());
        break;
      }
      case kReconstructDelaunay3D: {
        auto delaunay = vtkSmartPointer<vtkDelaunay3D>::New();
        delaunay->SetInputData(input);
        // Keeps the cells of the initial bounding triangulation in the output instead of removing
        // them.
        delaunay->BoundingTriangulationOn();
        delaunay->SetAlpha(p1);
        delaunay->SetTolerance(p2);
        delaunay->ReleaseDataFlagOn();
        delaunay->Update();
        result = LargestSurface(delaunay);
        break;
      }
      case kReconstructPowerCrust: {
        auto crust = vtkSmartPointer<vtkPowerCrustSurfaceReconstruction>::New();
        crust->SetInputData(input);
        crust->SetTolerance(p1);
        crust->ReleaseDataFlagOn();
        crust->Update();
        result = LargestSurface(crust);
        break;
      }
      default:
        return false;
    }
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    // The caller gets a new data object sharing the result's arrays, with no link back to the
    // filter that made it.
    copy->ShallowCopy(result);
    *output = copy;
    return true;
  } catch (const std::exception& e) {
    ReportProcessingFailure(e.what());
  }
  return false;
}

vtkSmartPointer<vtkPolyData> FitMeshToPointBounds(vtkSmartPointer<vtkPoints> points,
                                                  vtkSmartPointer<vtkPolyData> mesh) {
  // Empty or missing input returns mesh as it is.
  if (!points || !mesh || points->GetNumberOfPoints() == 0 || mesh->GetNumberOfPoints() == 0) return mesh;
  try {
    double p[6], m[6];
    points->GetBounds(p);
    mesh->GetBounds(m);
    int axis = 0;
    // The x axis gives the scale unless either x extent is zero; the mesh's longest axis is then
    // used.
    if (p[1] - p[0] <= 0.0 || m[1] - m[0] <= 0.0) {
      for (int a = 1; a < 3; ++a)
        if (m[2 * a + 1] - m[2 * a] > m[2 * axis + 1] - m[2 * axis]) axis = a;
    }
    const double meshExtent = m[2 * axis + 1] - m[2 * axis];
    // The negated test also returns on a NaN extent.
    if (!(meshExtent > 0.0)) return mesh;
    const double s = (p[2 * axis + 1] - p[2 * axis]) / meshExtent;
    auto transform = vtkSmartPointer<vtkTransform>::New();
    // vtkTransform concatenates in pre-multiply order by default, so a point is first moved by the
    // mesh minimum, then scaled, then moved to the points' minimum. For example, points x in [2,6]
    // and mesh x in [0,2] give s = 2, and a mesh x of 1 becomes (1-0)*2+2 = 4.
    transform->Translate(p[0], p[2], p[4]);
    transform->Scale(s, s, s);
    transform->Translate(-m[0], -m[2], -m[4]);
    auto filter = vtkSmartPointer<vtkTransformPolyDataFilter>::New();
    filter->SetInputData(mesh);
    filter->SetTransform(transform);
    filter->Update();
    vtkSmartPointer<vtkPolyData> out = filter->GetOutput();
    return out;
  } catch (const std::exception& e) {
    ReportProcessingFailure(e.what());
  }
  return mesh;
}

namespace {

// Point-only data (count positions, no triangles) for the filters; null if the conversion fails.
vtkSmartPointer<vtkPolyData> PointsOnly(const Float3* vertices, int count) {
  vtkSmartPointer<vtkPolyData> data;
  if (!ConvertArraysToPolyData(vertices, nullptr, nullptr, count, 0, data)) return nullptr;
  return data;
}

}  // namespace

bool ReconstructModelSurface(int method, float p1, float p2, float p3, double p4, int p5, int p6, int p7) {
  if (!gVertices || gVertexCount < 2) return false;
  // A base count beyond the model (after a command shrank it) makes the whole model the base part.
  const int baseCount = gBaseVertexCount > 0 && gBaseVertexCount < gVertexCount ? gBaseVertexCount : gVertexCount;
  const int appendedCount = gVertexCount - baseCount;
  // A failure an exception has told already is not told again as a mesh that could not be made.
  const int shown = gMessageBoxesShown;
  vtkSmartPointer<vtkPolyData> baseInput = PointsOnly(gVertices, baseCount);
  vtkSmartPointer<vtkPolyData> appendedInput = appendedCount > 0 ? PointsOnly(gVertices + baseCount, appendedCount)
                                                                 : nullptr;
  vtkSmartPointer<vtkPolyData> baseResult, appendedResult;
  if (!baseInput || !RunReconstructionPipeline(method, p1, p2, p3, p4, p5, p6, p7, baseInput, &baseResult)) {
    if (gMessageBoxesShown == shown) ShowMessageBox("Could not generate the mesh.", "Error", MessageIcon::Error);
    EndProgressBar();
    return false;
  }
  // The appended part's failure is ignored: the base result then stands alone. The appended result
  // is joined only when it holds at least 2 points and 1 triangle.
  if (appendedInput) RunReconstructionPipeline(method, p1, p2, p3, p4, p5, p6, p7, appendedInput, &appendedResult);
  vtkSmartPointer<vtkPolyData> result = baseResult;
  if (appendedResult && HasSurface(appendedResult)) {
    try {
      auto append = vtkSmartPointer<vtkAppendPolyData>::New();
      append->AddInputData(baseResult);
      append->AddInputData(appendedResult);
      append->Update();
      result = append->GetOutput();
    } catch (const std::exception& e) {
      ReportProcessingFailure(e.what());
      return false;
    }
  }
  // A base result with no surface ends here without a message.
  if (!HasSurface(result)) return false;
  RebuildOptions options;
  options.pointsToggleOff = true;
  return ReplaceModelByRebuild(result, options);
}

// Returns 0 when there is nothing to triangulate or the result is too small, 1 on success and 2 on
// failure.
int TriangulateModel2D() {
  if (!gVertices || gVertexCount <= 2) return 0;
  try {
    vtkSmartPointer<vtkPolyData> input = PointsOnly(gVertices, gVertexCount);
    if (!input) return 2;
    auto delaunay = vtkSmartPointer<vtkDelaunay2D>::New();
    delaunay->SetInputData(input);
    delaunay->SetAlpha(gTriangulate2DAlpha);
    delaunay->SetTolerance(gTriangulate2DTolerance);
    delaunay->Update();
    vtkSmartPointer<vtkPolyData> result = TriangulatePolygons(delaunay->GetOutput());
    const long long n = result->GetNumberOfPoints();
    const long long t = PolyDataTriangleCount(result);
    // Two points or fewer, or one triangle or fewer, counts as no result rather than a failure.
    if (n <= 2 || t <= 1) return 0;
    // The in-place path is only taken when the result fits the existing arrays: no more points
    // than the model and fewer triangles than it holds now. Anything else rebuilds the model.
    if (n > gVertexCount || t >= gTriangleCount) {
      // Old colours stay on the old vertices; new ones are grey.
      RebuildOptions options;
      options.pointsToggleOff = true;
      if (gVertexColors) {
        // For example, a coloured model of 10 vertices and a result of 12: vertices 0..9 keep
        // their colours and vertices 10 and 11 get 0.6 grey.
        std::vector<float> rgb(static_cast<std::size_t>(n) * 3, 0.6f);
        for (int i = 0; i < std::min<long long>(n, gVertexCount); ++i) {
          rgb[3 * i] = gVertexColors[i].r;
          rgb[3 * i + 1] = gVertexColors[i].g;
          rgb[3 * i + 2] = gVertexColors[i].b;
        }
        // Creates the "Colors" array that the loop below then overwrites point by point.
        AddUniformColorsToPolyData(0.6f, 0.6f, 0.6f, result);
        vtkDataArray* colors = result->GetPointData()->GetArray("Colors");
        for (vtkIdType i = 0; i < n; ++i) colors->SetTuple3(i, rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]);
        options.colors = RebuildColors::FromResult;
      }
      return ReplaceModelByRebuild(result, options) ? 1 : 2;
    }
    // In place: the colour array is not touched (vertex order is kept by the triangulation).
    int written = 0;
    if (!ConvertPolyDataToArrays(result, gVertices, gTriangles, nullptr, &written)) return 2;
    gVertexCount = static_cast<int>(n);
    gTriangleCount = written;
    // The normal arrays already have room, since neither count grew.
    ComputeFaceNormals(gVertices, gTriangles, gTriangleCount, gFaceNormals);
    UpdateVertexNormals();
    RefreshView(ViewRefresh::Model);
    RequestViewRedraw();
    return 1;
  } catch (const std::exception& e) {
    ReportProcessingFailure(e.what());
  }
  return 2;
}
