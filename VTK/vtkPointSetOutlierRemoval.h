/**
 * @class   vtkPointSetOutlierRemoval
 * @brief   drop the most isolated points of a point set
 *
 * For every input point the distance to its nearest other point is measured;
 * the points are sorted by that distance (most crowded first, ties by point
 * id) and the first N (1 - PercentToRemove) of them, truncated, are kept. The
 * output holds the kept points in that order, one vertex cell each, and no
 * other cells or attributes. A lone point has no neighbour: its distance is
 * infinite, so it is the first to go.
 *
 * Parameters:
 * - PercentToRemove (default 0, clamped to 0..1): the fraction of the input
 *   points to drop, not a percentage.
 */

#ifndef vtkPointSetOutlierRemoval_h
#define vtkPointSetOutlierRemoval_h

#include "vtkPolyDataAlgorithm.h"

class vtkPointSetOutlierRemoval : public vtkPolyDataAlgorithm
{
public:
  static vtkPointSetOutlierRemoval* New();
  vtkTypeMacro(vtkPointSetOutlierRemoval, vtkPolyDataAlgorithm);
  void PrintSelf(ostream& os, vtkIndent indent) override;

  vtkSetClampMacro(PercentToRemove, double, 0.0, 1.0);
  vtkGetMacro(PercentToRemove, double);

protected:
  vtkPointSetOutlierRemoval();
  ~vtkPointSetOutlierRemoval() override = default;

  int RequestData(vtkInformation*, vtkInformationVector**, vtkInformationVector*) override;

  double PercentToRemove;

private:
  vtkPointSetOutlierRemoval(const vtkPointSetOutlierRemoval&) = delete;
  void operator=(const vtkPointSetOutlierRemoval&) = delete;
};

#endif
