/*
 * Keeps the most crowded fraction of a poly data's points and drops the rest. RequestData asks a
 * k-d tree for each point's squared distance to its nearest other point, sorts the (distance, id)
 * pairs in ascending order, and copies the first kept points, in that order, into a fresh poly
 * data. That poly data then replaces the output by shallow copy. Squared distances sort the same
 * way as distances, so no square root is taken.
 */
#include "vtkPointSetOutlierRemoval.h"

#include "vtkCellArray.h"
#include "vtkIdList.h"
#include "vtkIdTypeArray.h"
#include "vtkInformation.h"
#include "vtkInformationVector.h"
#include "vtkKdTreePointLocator.h"
#include "vtkMath.h"
#include "vtkNew.h"
#include "vtkObjectFactory.h"
#include "vtkPoints.h"
#include "vtkPolyData.h"

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

vtkStandardNewMacro(vtkPointSetOutlierRemoval);

//------------------------------------------------------------------------------
vtkPointSetOutlierRemoval::vtkPointSetOutlierRemoval()
{
  this->PercentToRemove = 0.0;
}

//------------------------------------------------------------------------------
int vtkPointSetOutlierRemoval::RequestData(vtkInformation* vtkNotUsed(request),
  vtkInformationVector** inputVector, vtkInformationVector* outputVector)
{
  vtkPolyData* input = vtkPolyData::GetData(inputVector[0], 0);
  vtkPolyData* output = vtkPolyData::GetData(outputVector, 0);
  if (!input || !output)
  {
    vtkErrorMacro("Input and output must be poly data.");
    return 0;
  }
  const vtkIdType numPoints = input->GetNumberOfPoints();
  // An empty input returns success without touching the output.
  if (numPoints == 0)
  {
    return 1;
  }

  // 1. Squared distance of every point to its nearest other point. The first
  // answer is the point itself or one on the same spot, so the second counts.
  vtkNew<vtkKdTreePointLocator> locator;
  locator->SetDataSet(input);
  locator->BuildLocator();
  std::vector<std::pair<double, vtkIdType>> isolation(numPoints);
  vtkNew<vtkIdList> closest;
  double p[3], q[3];
  for (vtkIdType i = 0; i < numPoints; ++i)
  {
    input->GetPoint(i, p);
    double d2 = std::numeric_limits<double>::infinity();
    // With one point the locator has no second answer, so the distance stays infinite and the
    // point sorts last.
    if (numPoints > 1)
    {
      locator->FindClosestNPoints(2, p, closest);
      if (closest->GetNumberOfIds() >= 2)
      {
        input->GetPoint(closest->GetId(1), q);
        d2 = vtkMath::Distance2BetweenPoints(p, q);
      }
    }
    isolation[i] = { d2, i };
  }

  // 2. Most crowded first; the point id settles ties so runs repeat exactly.
  std::sort(isolation.begin(), isolation.end());
  // The kept count is truncated toward zero: 10 points with PercentToRemove 0.25 give 7.5, so 7
  // are kept.
  vtkIdType kept = static_cast<vtkIdType>(static_cast<double>(numPoints) * (1.0 - this->PercentToRemove));
  // Guards the count against a PercentToRemove outside 0..1 set without the clamping setter.
  kept = std::max<vtkIdType>(0, std::min(kept, numPoints));

  // 3. The kept points, one vertex cell each.
  vtkNew<vtkPoints> points;
  // Output points keep the input's precision instead of the vtkPoints default type.
  points->SetDataType(input->GetPoints()->GetDataType());
  points->SetNumberOfPoints(kept);
  vtkNew<vtkIdTypeArray> offsets, connectivity;
  // The offsets need kept + 1 entries, with the last one closing the final cell; with kept 0 the
  // array holds a single 0.
  offsets->SetNumberOfValues(kept + 1);
  connectivity->SetNumberOfValues(kept);
  for (vtkIdType k = 0; k < kept; ++k)
  {
    input->GetPoint(isolation[k].second, p);
    points->SetPoint(k, p);
    offsets->SetValue(k, k);
    connectivity->SetValue(k, k);
  }
  offsets->SetValue(kept, kept);
  vtkNew<vtkCellArray> verts;
  verts->SetData(offsets, connectivity);

  vtkNew<vtkPolyData> result;
  result->SetPoints(points);
  result->SetVerts(verts);
  // The output takes only points and vertices, so no input cells or point data carry over.
  output->ShallowCopy(result);
  return 1;
}

//------------------------------------------------------------------------------
void vtkPointSetOutlierRemoval::PrintSelf(ostream& os, vtkIndent indent)
{
  this->Superclass::PrintSelf(os, indent);
  os << indent << "Percent To Remove: " << this->PercentToRemove << "\n";
}
