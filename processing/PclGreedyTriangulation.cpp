// Greedy projection triangulation through PCL, with the system's winding repair.
#include <pcl/PolygonMesh.h>
#include <pcl/common/io.h>
#include <pcl/point_cloud.h>
#include <pcl/point_types.h>
#include <pcl/search/kdtree.h>
#include <pcl/surface/gp3.h>
#include <vtkCleanPolyData.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>

#include <memory>

#include "app/model/Normals.h"
#include "app/model/PclConversions.h"
#include "app/model/VtkConversions.h"
#include "editing/TriangleWinding.h"
#include "processing/PclAlgorithms.h"
#include "processing/PclEveryPoint.h"
#include "processing/PclNormals.h"
#include "processing/ProcessingFrame.h"

namespace {

// Degrees to radians as the dialog's values always went: single precision in and out.
float Radians(double degrees) {
  // The degrees are rounded to float before the division as well as after it. A setting that float
  // cannot hold exactly, such as 12.3, is therefore converted from its float value and not from
  // the double that was passed in.
  return static_cast<float>(static_cast<double>(static_cast<float>(degrees)) / 57.29577951308232);
}

// The winding pass: counter-clockwise seen along Z, then ten passes against the vertex normals.
bool RepairWinding(vtkSmartPointer<vtkPolyData>* out) {
  // Every array below is sized from this triangulated copy, and every index refers to it, not to
  // the mesh in *out.
  vtkSmartPointer<vtkPolyData> mesh = TriangulatePolygons(*out);
  const long long nV = mesh->GetNumberOfPoints();
  const long long nT = PolyDataTriangleCount(mesh);
  // The unique_ptrs free all five arrays on every return path. The per-vertex arrays take nV
  // entries and the per-face arrays take nT.
  std::unique_ptr<Float3[]> positions(NewModelArray<Float3>(nV));
  std::unique_ptr<ColorRGBA[]> colors(NewModelArray<ColorRGBA>(nV));
  std::unique_ptr<Int3[]> triangles(NewModelArray<Int3>(nT));
  std::unique_ptr<Float3[]> faceNormals(NewModelArray<Float3>(nT));
  std::unique_ptr<Float3[]> vertexNormals(NewModelArray<Float3>(nV));
  // If any allocation fails, the repair ends here and *out keeps the cleaned mesh it came in with.
  if (!CheckAllocation1(positions.get()) || !CheckAllocation1(colors.get()) || !CheckAllocation1(triangles.get()) ||
      !CheckAllocation1(faceNormals.get()) || !CheckAllocation1(vertexNormals.get()))
    return false;
  // Colours are recorded first, so the rebuilt mesh carries them only when the input had them.
  const bool hadColors = PolyDataHasColors(mesh) != 0;
  int written = 0;
  // written is the number of triangles actually converted, and every later step uses it in place
  // of nT.
  if (!ConvertPolyDataToArrays(mesh, positions.get(), triangles.get(), colors.get(), &written)) return false;
  const int v = static_cast<int>(nV);
  // The order matters. Face normals depend on the winding, so they are computed only after the
  // view-point fix. The vertex normals are averaged from those face normals, and the final pass
  // compares each face against them over 10 passes.
  FixWindingToViewPoint(positions.get(), triangles.get(), written);
  ComputeFaceNormals(positions.get(), triangles.get(), written, faceNormals.get());
  ComputeVertexNormals(faceNormals.get(), triangles.get(), v, written, vertexNormals.get());
  FixWindingByNormals(positions.get(), faceNormals.get(), vertexNormals.get(), triangles.get(), v, written, 10);
  // The repaired arrays replace the mesh in *out, and a failed conversion becomes the caller's
  // failure.
  return ConvertArraysToPolyData(positions.get(), triangles.get(), hadColors ? colors.get() : nullptr, v, written,
                                 *out);
}

}  // namespace

// *out is reset to an empty poly data first, so every early return before the mesh conversion
// leaves it empty. A failed winding repair leaves the cleaned mesh in place.
bool TriangulateGreedyProjection(vtkPolyData* input, const GreedySettings& s, vtkSmartPointer<vtkPolyData>* out,
                                 unsigned threads) {
  *out = vtkSmartPointer<vtkPolyData>::New();
  if (!input || input->GetNumberOfPoints() < 3) return false;
  RequireRoomForPoints(static_cast<std::size_t>(input->GetNumberOfPoints()), kReconstructionBytesPerPoint);
  pcl::PointCloud<pcl::PointXYZRGB>::Ptr cloud(new pcl::PointCloud<pcl::PointXYZRGB>);
  ConvertPolyDataToPointCloudXYZRGB(input, cloud.get());
  // The size is checked again after conversion because the greedy step triangulates the cloud, not
  // the poly data.
  if (cloud->size() < 3) return false;

  // This first tree indexes positions only and serves the kSearch normal estimation. The greedy
  // step needs a second tree over the merged point type.
  pcl::search::KdTree<pcl::PointXYZRGB>::Ptr tree(new pcl::search::KdTree<pcl::PointXYZRGB>);
  tree->setInputCloud(cloud);
  const pcl::PointCloud<pcl::Normal>::Ptr normals = EstimateNormalsK<pcl::PointXYZRGB>(cloud, tree, s.kSearch, threads);
  // The estimator refuses bad settings by leaving the normals empty.
  if (normals->size() != cloud->size()) return false;

  pcl::PointCloud<pcl::PointXYZRGBNormal>::Ptr withNormals(new pcl::PointCloud<pcl::PointXYZRGBNormal>);
  // Point i is paired with normal i, which relies on the equal sizes checked just above.
  pcl::concatenateFields(*cloud, *normals, *withNormals);
  pcl::search::KdTree<pcl::PointXYZRGBNormal>::Ptr tree2(new pcl::search::KdTree<pcl::PointXYZRGBNormal>);
  tree2->setInputCloud(withNormals);

  pcl::GreedyProjectionTriangulation<pcl::PointXYZRGBNormal> greedy;
  greedy.setSearchRadius(s.radius);
  greedy.setMu(s.mu);
  greedy.setMaximumNearestNeighbors(s.maxNeighbours);
  greedy.setMaximumSurfaceAngle(Radians(s.maxSurfaceAngleDeg));
  greedy.setMinimumAngle(Radians(s.minAngleDeg));
  greedy.setMaximumAngle(Radians(s.maxAngleDeg));
  // With "Fix Normals" the winding pass below takes the place of PCL's ordering.
  if (!s.fixNormals) greedy.setConsistentVertexOrdering(s.fixFaces != 0);
  greedy.setInputCloud(withNormals);
  greedy.setIndices(EveryPointIndex(withNormals->size()));
  greedy.setSearchMethod(tree2);
  pcl::PolygonMesh mesh;
  greedy.reconstruct(mesh);

  ConvertPolygonMeshToPolyData(mesh, *out);
  if (!HasSurface(*out)) return false;

  // With splitting off, no vertices are duplicated along sharp edges. Auto-orientation and
  // consistency may reorder polygon corners so that neighbouring faces agree and point outward.
  auto pointNormals = vtkSmartPointer<vtkPolyDataNormals>::New();
  pointNormals->SetInputData(*out);
  pointNormals->SplittingOff();
  pointNormals->SetFeatureAngle(50);
  pointNormals->ComputePointNormalsOn();
  pointNormals->ComputeCellNormalsOff();
  pointNormals->AutoOrientNormalsOn();
  pointNormals->ConsistencyOn();
  pointNormals->ReleaseDataFlagOn();
  pointNormals->Update();
  auto clean = vtkSmartPointer<vtkCleanPolyData>::New();
  ConfigureCleanStep(clean);
  clean->SetInputConnection(pointNormals->GetOutputPort());
  clean->ReleaseDataFlagOn();
  clean->Update();
  auto cleaned = vtkSmartPointer<vtkPolyData>::New();
  // The shallow copy detaches the cleaned mesh from the filter's output object before it replaces
  // *out.
  cleaned->ShallowCopy(clean->GetOutput());
  *out = cleaned;
  // Without Fix Normals, the orientation from the VTK normals step is final.
  if (!s.fixNormals) return HasSurface(*out);
  if (!RepairWinding(out)) return false;
  return HasSurface(*out);
}
