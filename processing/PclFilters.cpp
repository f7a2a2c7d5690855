// The six cleaning filters: PCL's pass-through, statistical and radius outlier removal and voxel grid,
// VTK's point merging, and the system's own outlier removal.
#include <pcl/filters/passthrough.h>
#include <pcl/filters/radius_outlier_removal.h>
#include <pcl/filters/statistical_outlier_removal.h>
#include <pcl/filters/voxel_grid.h>
#include <pcl/point_cloud.h>
#include <pcl/point_types.h>
#include <vtkCellArray.h>
#include <vtkCleanPolyData.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkStaticPointLocator.h>

#include "VTK/vtkPointSetOutlierRemoval.h"
#include "app/model/PclConversions.h"
#include "app/model/VtkConversions.h"
#include "processing/PclAlgorithms.h"
#include "processing/PclEveryPoint.h"

namespace {

using ColorCloud = pcl::PointCloud<pcl::PointXYZRGB>;
using PlainCloud = pcl::PointCloud<pcl::PointXYZ>;

// Points (and colours) with one vertex cell each, as VTK's filters want them.
vtkSmartPointer<vtkPolyData> VertexPolyData(const Float3* points, const ColorRGBA* colors, int count) {
  // data stays null if ConvertArraysToPolyData yields nothing, and that null goes back to the
  // caller.
  vtkSmartPointer<vtkPolyData> data;
  ConvertArraysToPolyData(points, nullptr, colors, count, 0, data);
  if (!data) return data;
  auto vertices = vtkSmartPointer<vtkCellArray>::New();
  // Each point gets a one-point cell of its own id; for a count of 3 the cells are {0}, {1} and
  // {2}, so no point is left outside every cell.
  for (vtkIdType i = 0; i < count; ++i) vertices->InsertNextCell(1, &i);
  data->SetVerts(vertices);
  return data;
}

// The points of data with their colours when wanted (from data's colours when it has them, else by
// finding each point's position among the input points).
void ReadFilterOutput(vtkPolyData* data, const Float3* points, const ColorRGBA* colors, int count,
                      std::vector<Float3>* outPoints, std::vector<ColorRGBA>* outColors) {
  // A null data gives n of 0, so the outputs are emptied and no colours are looked up.
  const vtkIdType n = data ? data->GetNumberOfPoints() : 0;
  outPoints->resize(static_cast<std::size_t>(n));
  if (n > 0) ConvertVtkPointsToArray(data->GetPoints(), outPoints->data());
  // Colours are produced only when both the input colours and an output vector are given.
  if (!colors || !outColors) return;
  // Grey is the fallback for any point whose colour cannot be found below.
  outColors->assign(static_cast<std::size_t>(n), ColorRGBA{0.6f, 0.6f, 0.6f, 1.0f});
  if (n == 0) return;
  if (PolyDataHasColors(data)) {
    ConvertPolyDataToArrays(data, nullptr, nullptr, outColors->data());
    return;
  }
  // The output carries no attributes: every kept point is one of the input points.
  vtkSmartPointer<vtkPolyData> input = VertexPolyData(points, nullptr, count);
  auto locator = vtkSmartPointer<vtkStaticPointLocator>::New();
  locator->SetDataSet(input);
  locator->BuildLocator();
  for (vtkIdType i = 0; i < n; ++i) {
    const Float3& p = (*outPoints)[i];
    const double q[3] = {p.x, p.y, p.z};
    // FindClosestPoint gives the index of the nearest input point, or a negative id when there is
    // none; the bounds check leaves such a point grey.
    const vtkIdType id = locator->FindClosestPoint(q);
    if (id >= 0 && id < count) (*outColors)[i] = colors[id];
  }
}

// The selected PCL filter from cloud into result.
template <class Point>
void RunPclFilter(const typename pcl::PointCloud<Point>::Ptr& cloud, const CleaningFilterSettings& s,
                  pcl::PointCloud<Point>* result) {
  // Downsampling and OutlierRemoval are handled by VTK in FilterColoredPoints and never reach this
  // switch; the default case leaves result as the caller made it.
  switch (s.filter) {
    case CleaningFilter::PassThrough: {
      pcl::PassThrough<Point> pass;
      pass.setInputCloud(cloud);
      // Each filter receives the full index list explicitly, so a memory shortage while building
      // it throws here.
      pass.setIndices(EveryPointIndex(cloud->size()));
      pass.setFilterFieldName(s.axis);
      pass.setFilterLimits(s.minimum, s.maximum);
      pass.filter(*result);
      break;
    }
    case CleaningFilter::StatisticalRemoval: {
      pcl::StatisticalOutlierRemoval<Point> statistical;
      statistical.setInputCloud(cloud);
      statistical.setIndices(EveryPointIndex(cloud->size()));
      statistical.setMeanK(s.nPoints);
      statistical.setStddevMulThresh(s.threshold);
      statistical.filter(*result);
      break;
    }
    case CleaningFilter::RadiusOutlier: {
      pcl::RadiusOutlierRemoval<Point> radius;
      radius.setInputCloud(cloud);
      radius.setIndices(EveryPointIndex(cloud->size()));
      radius.setRadiusSearch(s.radius);
      radius.setMinNeighborsInRadius(s.minNeighbors);
      radius.filter(*result);
      break;
    }
    case CleaningFilter::VoxelGrid: {
      pcl::VoxelGrid<Point> grid;
      grid.setInputCloud(cloud);
      grid.setIndices(EveryPointIndex(cloud->size()));
      // One leaf size is used for all three axes, so 0.3 gives cubes 0.3 on a side.
      grid.setLeafSize(s.leafSize, s.leafSize, s.leafSize);
      grid.filter(*result);
      break;
    }
    default:
      break;
  }
}

}  // namespace

// Only the three filters that can report removed input indices are listed; FindFilteredOutVertices
// returns nothing for the others.
bool FilterWorksOnMeshes(CleaningFilter filter) {
  return filter == CleaningFilter::PassThrough || filter == CleaningFilter::StatisticalRemoval ||
         filter == CleaningFilter::RadiusOutlier;
}

int FilterColoredPoints(const Float3* points, const ColorRGBA* colors, int count,
                        const CleaningFilterSettings& s, std::vector<Float3>* outPoints,
                        std::vector<ColorRGBA>* outColors) {
  // The outputs are cleared first, so every early return leaves them empty next to a result of 0.
  outPoints->clear();
  if (outColors) outColors->clear();
  if (!points || count <= 0) return 0;
  // Room for count points is checked before any cloud is built; a shortage throws std::bad_alloc
  // to the caller.
  RequireRoomForPoints(static_cast<std::size_t>(count), kSearchBytesPerPoint);

  if (s.filter == CleaningFilter::Downsampling || s.filter == CleaningFilter::OutlierRemoval) {
    vtkSmartPointer<vtkPolyData> input = VertexPolyData(points, colors, count);
    if (!input) return 0;
    vtkSmartPointer<vtkPolyData> output;
    if (s.filter == CleaningFilter::Downsampling) {
      auto clean = vtkSmartPointer<vtkCleanPolyData>::New();
      clean->SetInputData(input);
      // vtkCleanPolyData treats its tolerance as a fraction of the bounding-box diagonal unless
      // absolute tolerance is switched on, which fits the dialog's range of 0 to 1.
      clean->SetTolerance(s.tolerance);
      clean->Update();
      output = clean->GetOutput();
    } else {
      auto removal = vtkSmartPointer<vtkPointSetOutlierRemoval>::New();
      removal->SetInputData(input);
      removal->SetPercentToRemove(s.percentToRemove);
      removal->Update();
      output = removal->GetOutput();
    }
    // Both VTK branches share one reading of points and colours.
    ReadFilterOutput(output, points, colors, count, outPoints, outColors);
    return static_cast<int>(outPoints->size());
  }

  // Points without colours travel as plain points: the filters keep the same points either way.
  if (colors && outColors) {
    // The colour cloud is used only when colours both come in and are wanted; colours with no
    // output vector take the plain path.
    ColorCloud::Ptr cloud(new ColorCloud);
    ConvertArraysToPointCloudXYZRGB(points, colors, count, cloud.get());
    ColorCloud result;
    RunPclFilter(cloud, s, &result);
    outPoints->resize(result.size());
    // The colour vector is sized before conversion so that the converter can write result.size()
    // colours in place.
    outColors->assign(result.size(), ColorRGBA{});
    ConvertPointCloudXYZRGBToArrays(result, outPoints->data(), outColors->data(), nullptr);
  } else {
    PlainCloud::Ptr cloud(new PlainCloud);
    ConvertArrayToPointCloudXYZ(points, count, cloud.get());
    PlainCloud result;
    RunPclFilter(cloud, s, &result);
    outPoints->resize(result.size());
    ConvertPointCloudXYZToArray(result, outPoints->data(), nullptr);
  }
  return static_cast<int>(outPoints->size());
}

// Returns the input indices the chosen filter would drop, so that mesh vertices can be removed by
// index; filters outside FilterWorksOnMeshes give an empty list.
std::vector<int> FindFilteredOutVertices(const Float3* points, int count, const CleaningFilterSettings& s) {
  std::vector<int> removed;
  if (!points || count <= 0 || !FilterWorksOnMeshes(s.filter)) return removed;
  RequireRoomForPoints(static_cast<std::size_t>(count), kSearchBytesPerPoint);
  pcl::PointCloud<pcl::PointXYZ>::Ptr cloud(new pcl::PointCloud<pcl::PointXYZ>);
  ConvertArrayToPointCloudXYZ(points, count, cloud.get());
  // scratch receives the kept points, which are not needed here.
  pcl::PointCloud<pcl::PointXYZ> scratch;
  pcl::IndicesConstPtr dropped;
  if (s.filter == CleaningFilter::PassThrough) {
    // The constructor argument true asks PCL to record removed indices, which getRemovedIndices
    // reads after filter.
    pcl::PassThrough<pcl::PointXYZ> pass(true);
    pass.setInputCloud(cloud);
    pass.setIndices(EveryPointIndex(cloud->size()));
    pass.setFilterFieldName(s.axis);
    pass.setFilterLimits(s.minimum, s.maximum);
    pass.filter(scratch);
    dropped = pass.getRemovedIndices();
  } else if (s.filter == CleaningFilter::StatisticalRemoval) {
    pcl::StatisticalOutlierRemoval<pcl::PointXYZ> statistical(true);
    statistical.setInputCloud(cloud);
    statistical.setIndices(EveryPointIndex(cloud->size()));
    statistical.setMeanK(s.nPoints);
    statistical.setStddevMulThresh(s.threshold);
    statistical.filter(scratch);
    dropped = statistical.getRemovedIndices();
  } else {
    pcl::RadiusOutlierRemoval<pcl::PointXYZ> radius(true);
    radius.setInputCloud(cloud);
    radius.setIndices(EveryPointIndex(cloud->size()));
    radius.setRadiusSearch(s.radius);
    radius.setMinNeighborsInRadius(s.minNeighbors);
    radius.filter(scratch);
    dropped = radius.getRemovedIndices();
  }
  // Indices outside 0 to count-1 are skipped, so the list names only real vertices; for a count of
  // 5 with removed indices 1 and 4 the result is {1, 4}.
  if (dropped)
    for (auto index : *dropped)
      if (index >= 0 && index < count) removed.push_back(static_cast<int>(index));
  return removed;
}
