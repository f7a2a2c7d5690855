/*
 * Builds a surface and a medial surface from the points of any vtkDataSet, using the stages in
 * PcRunAllStages. RequestData clears both outputs and moves the points into a unit box centred on
 * their bounding box. It runs the stages on that copy, then maps crust points, pole centres and
 * pole radii back through the same box. The medial surface is a poly data owned by the filter and
 * refilled by each run. It holds poles with a "PoleWeight" scalar and triangles. A
 * PowerCrustFailure leaves both outputs empty and fails the request, while an allocation failure
 * is rethrown after clearing.
 */
#include "VTK/vtkPowerCrustSurfaceReconstruction.h"

#include <vtkCellArray.h>
#include <vtkDataSet.h>
#include <vtkDoubleArray.h>
#include <vtkInformation.h>
#include <vtkInformationVector.h>
#include <vtkNew.h>
#include <vtkObjectFactory.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkStreamingDemandDrivenPipeline.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <new>
#include <vector>

#include "VTK/PowerCrustFaces.h"

vtkObjectFactoryNewMacro(vtkPowerCrustSurfaceReconstruction);

namespace {

// The unit box of a run: points are (p - centre) / size.
struct UnitBox {
  double centre[3] = {0, 0, 0};
  // A size of 1 leaves an untouched box as the identity map.
  double size = 1;
};

// The input points moved into the unit box; false when a coordinate is not finite.
bool ReadUnitPoints(vtkDataSet* input, std::vector<double>& unit, UnitBox& box) {
  const vtkIdType count = input->GetNumberOfPoints();
  unit.resize(3 * static_cast<size_t>(count));
  double low[3], high[3];
  // RequestData calls this only with at least one point, so the first point seeds low and high.
  for (vtkIdType i = 0; i < count; ++i) {
    double* p = &unit[3 * static_cast<size_t>(i)];
    input->GetPoint(i, p);
    for (int k = 0; k < 3; ++k) {
      // Stops at the first non-finite coordinate, leaving the rest of unit unfilled.
      if (!std::isfinite(p[k])) return false;
      low[k] = i == 0 ? p[k] : std::min(low[k], p[k]);
      high[k] = i == 0 ? p[k] : std::max(high[k], p[k]);
    }
  }
  double extent = 0;
  for (int k = 0; k < 3; ++k) {
    box.centre[k] = low[k] + (high[k] - low[k]) / 2;
    // The size is the longest side, so every coordinate lands in [-0.5, 0.5]. For example, with x
    // in 2..6 and y in 0..1, the size is 4 and the x centre is 4, so x = 6 maps to 0.5.
    extent = std::max(extent, high[k] - low[k]);
  }
  // When all points coincide the extent is 0, and a size of 1 maps every point to the origin
  // instead of dividing by zero.
  box.size = extent > 0 ? extent : 1;
  for (vtkIdType i = 0; i < count; ++i)
    for (int k = 0; k < 3; ++k) {
      double& x = unit[3 * static_cast<size_t>(i) + k];
      x = (x - box.centre[k]) / box.size;
    }
  return true;
}

// WriteOutputs relies on what is set up here: point arrays, polygon arrays and the medial scalar
// array it fetches and downcasts.
void ClearOutputs(vtkPolyData* output, vtkPolyData* medial) {
  output->Initialize();
  vtkNew<vtkPoints> points;
  vtkNew<vtkCellArray> polygons;
  output->SetPoints(points);
  output->SetPolys(polygons);

  medial->Initialize();
  vtkNew<vtkPoints> poles;
  poles->SetDataTypeToDouble();
  vtkNew<vtkCellArray> triangles;
  vtkNew<vtkDoubleArray> weights;
  weights->SetNumberOfComponents(1);
  weights->SetName("PoleWeight");
  medial->SetPoints(poles);
  medial->SetPolys(triangles);
  medial->GetPointData()->SetScalars(weights);
}

// Copies the run's results to the outputs, mapped back from the unit box.
void WriteOutputs(const PowerCrustRun& run, const UnitBox& box, vtkPolyData* output, vtkPolyData* medial) {
  vtkPoints* points = output->GetPoints();
  // crustPoints is flat x, y, z triples in unit-box coordinates.
  const vtkIdType pointCount = static_cast<vtkIdType>(run.crustPoints.size() / 3);
  points->SetNumberOfPoints(pointCount);
  for (vtkIdType i = 0; i < pointCount; ++i) {
    const double* p = &run.crustPoints[3 * static_cast<size_t>(i)];
    points->SetPoint(i, p[0] * box.size + box.centre[0], p[1] * box.size + box.centre[1],
                     p[2] * box.size + box.centre[2]);
  }
  vtkCellArray* polygons = output->GetPolys();
  // crustPolygons is a flat run of a vertex count followed by that many ids. The connectivity size
  // is the total length minus one count per polygon, so two triangles give 8 entries and 6 ids.
  polygons->AllocateExact(run.crustPolygonCount,
                          static_cast<vtkIdType>(run.crustPolygons.size()) - run.crustPolygonCount);
  std::vector<vtkIdType> ids;
  for (size_t at = 0; at < run.crustPolygons.size(); at += 1 + run.crustPolygons[at]) {
    const int n = run.crustPolygons[at];
    ids.assign(run.crustPolygons.begin() + at + 1, run.crustPolygons.begin() + at + 1 + n);
    polygons->InsertNextCell(n, ids.data());
  }

  vtkPoints* poles = medial->GetPoints();
  vtkDoubleArray* weights = vtkDoubleArray::SafeDownCast(medial->GetPointData()->GetScalars());
  poles->SetNumberOfPoints(run.numPoles);
  weights->SetNumberOfTuples(run.numPoles);
  for (int k = 0; k < run.numPoles; ++k) {
    double c[3];
    for (int j = 0; j < 3; ++j) c[j] = run.polePositions[3 * static_cast<size_t>(k) + j] * box.size + box.centre[j];
    poles->SetPoint(k, c);
    // Radii scale with the box size, so squared radii scale with its square: a unit-box value of
    // 0.25 with size 2 becomes 1.
    double radiusSq = run.poleRadiusSq[k] * box.size * box.size;
    // The weight is |c|² − r² in the original coordinates.
    weights->SetValue(k, c[0] * c[0] + c[1] * c[1] + c[2] * c[2] - radiusSq);
  }
  vtkCellArray* triangles = medial->GetPolys();
  const vtkIdType triangleCount = static_cast<vtkIdType>(run.medialTriangles.size() / 3);
  triangles->AllocateExact(triangleCount, 3 * triangleCount);
  for (vtkIdType t = 0; t < triangleCount; ++t) {
    const int* tri = &run.medialTriangles[3 * static_cast<size_t>(t)];
    // Widens the run's int ids to vtkIdType for the cell array.
    vtkIdType triIds[3] = {tri[0], tri[1], tri[2]};
    triangles->InsertNextCell(3, triIds);
  }
}

}  // namespace

vtkPowerCrustSurfaceReconstruction::vtkPowerCrustSurfaceReconstruction() {
  this->Tolerance = 0.6;
  // The filter owns this object and releases it in the destructor; every run refills it rather
  // than replacing it.
  this->MedialSurface = vtkPolyData::New();
}

vtkPowerCrustSurfaceReconstruction::~vtkPowerCrustSurfaceReconstruction() { this->MedialSurface->Delete(); }

void vtkPowerCrustSurfaceReconstruction::PrintSelf(ostream& os, vtkIndent indent) {
  this->Superclass::PrintSelf(os, indent);
  os << indent << "Tolerance: " << this->Tolerance << "\n";
  os << indent << "MedialSurface: " << this->MedialSurface << "\n";
}

int vtkPowerCrustSurfaceReconstruction::FillInputPortInformation(int, vtkInformation* info) {
  info->Set(vtkAlgorithm::INPUT_REQUIRED_DATA_TYPE(), "vtkDataSet");
  return 1;
}

int vtkPowerCrustSurfaceReconstruction::RequestInformation(vtkInformation*, vtkInformationVector** inputVector,
                                                           vtkInformationVector*) {
  if (!inputVector[0]->GetInformationObject(0)) {
    vtkErrorMacro(<< "No Input");
    return 0;
  }
  return 1;
}

int vtkPowerCrustSurfaceReconstruction::RequestUpdateExtent(vtkInformation*, vtkInformationVector** inputVector,
                                                            vtkInformationVector* outputVector) {
  vtkInformation* inInfo = inputVector[0]->GetInformationObject(0);
  if (!inInfo) {
    vtkErrorMacro(<< "No Input");
    return 0;
  }
  vtkInformation* outInfo = outputVector->GetInformationObject(0);
  using Pipeline = vtkStreamingDemandDrivenPipeline;
  int piece = outInfo->Has(Pipeline::UPDATE_PIECE_NUMBER()) ? outInfo->Get(Pipeline::UPDATE_PIECE_NUMBER()) : 0;
  int pieces =
      outInfo->Has(Pipeline::UPDATE_NUMBER_OF_PIECES()) ? outInfo->Get(Pipeline::UPDATE_NUMBER_OF_PIECES()) : 1;
  int ghostLevel = outInfo->Has(Pipeline::UPDATE_NUMBER_OF_GHOST_LEVELS())
                       ? outInfo->Get(Pipeline::UPDATE_NUMBER_OF_GHOST_LEVELS())
                       : 0;
  // Split input gets one extra ghost level so each piece sees points beyond its boundary.
  if (pieces > 1) ++ghostLevel;
  inInfo->Set(Pipeline::UPDATE_PIECE_NUMBER(), piece);
  inInfo->Set(Pipeline::UPDATE_NUMBER_OF_PIECES(), pieces);
  inInfo->Set(Pipeline::UPDATE_NUMBER_OF_GHOST_LEVELS(), ghostLevel);
  inInfo->Set(Pipeline::EXACT_EXTENT(), 1);
  return 1;
}

int vtkPowerCrustSurfaceReconstruction::RequestData(vtkInformation*, vtkInformationVector** inputVector,
                                                    vtkInformationVector* outputVector) {
  vtkDataSet* input = vtkDataSet::GetData(inputVector[0], 0);
  vtkPolyData* output = vtkPolyData::GetData(outputVector, 0);
  // Clearing first means every early return leaves both outputs empty rather than holding the
  // previous run.
  ClearOutputs(output, this->MedialSurface);
  if (!input || input->GetNumberOfPoints() == 0) {
    // Marked modified even when empty, so consumers of the medial surface see that it changed.
    this->MedialSurface->Modified();
    return 1;
  }
  // The stages take an int point count, so larger inputs fail the request with empty outputs.
  if (input->GetNumberOfPoints() > INT_MAX / 2 - 8) {
    vtkErrorMacro(<< "Too many points: " << input->GetNumberOfPoints());
    return 0;
  }
  const int count = static_cast<int>(input->GetNumberOfPoints());

  PowerCrustRun run;
  run.tolerance = this->Tolerance;
  UnitBox box;
  try {
    std::vector<double> unit;
    if (!ReadUnitPoints(input, unit, box)) throw PowerCrustFailure{"A point has a coordinate that is not a finite number"};
    PcRunAllStages(run, unit.data(), count);

    // Outputs are written only after every stage has succeeded.
    WriteOutputs(run, box, output, this->MedialSurface);
  } catch (const PowerCrustFailure& failure) {
    vtkErrorMacro(<< failure.text);
    // Cleared again so nothing half-written stays in either output.
    ClearOutputs(output, this->MedialSurface);
    return 0;
  } catch (const std::bad_alloc&) {
    // Passed on: an empty output alone would look like a reconstruction that found no surface.
    ClearOutputs(output, this->MedialSurface);
    throw;
  }
  this->MedialSurface->Modified();
  return 1;
}
