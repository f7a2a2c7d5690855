// The VTK readers the helper runs: a legacy .vtk file, and a DICOM series contoured at a
// threshold with its largest surface kept. Both hand back the points, the polygon cells (a
// triangle strip as its triangles) and the vertex colours, which is all the program keeps of them.
#include <vtkCellArray.h>
#include <vtkDICOMImageReader.h>
#include <vtkDataArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataConnectivityFilter.h>
#include <vtkPolyDataReader.h>
#include <vtkSmartPointer.h>

#include <cstdlib>
#include <string>

#include "VTK/vtkModifiedContourFilter.h"
#include "formats/TriangleStrips.h"
#include "formats/helper/VtkParsers.h"

namespace {

// The colour array the program's conversion takes: by name, a floating one first, then any.
vtkDataArray* ColorArray(vtkPolyData* data, double* scale) {
  vtkPointData* pd = data->GetPointData();
  if (!pd) return nullptr;
  const char* const names[] = {"Colors", "scalars", "RGB"};
  for (int pass = 0; pass < 2; ++pass)
    for (const char* name : names) {
      vtkDataArray* array = pd->GetArray(name);
      if (!array || (array->GetNumberOfComponents() != 3 && array->GetNumberOfComponents() != 4)) continue;
      const int type = array->GetDataType();
      const bool floating = type == VTK_FLOAT || type == VTK_DOUBLE;
      if (pass == 0 && !floating) continue;
      *scale = floating ? 1.0 : type == VTK_UNSIGNED_SHORT ? 1.0 / 65535.0 : 1.0 / 255.0;
      return array;
    }
  return nullptr;
}

float ToUnit(double value) {
  if (!(value > 0.0)) return 0.0f;  // NaN as well
  return value >= 1.0 ? 1.0f : static_cast<float>(value);
}

bool MeshFromPolyData(vtkPolyData* data, ForeignScene* scene, std::string* reason) {
  ForeignMesh mesh;
  const vtkIdType n = data->GetNumberOfPoints();
  if (n > 2147483647LL) {
    *reason = "VTK: the data is larger than the program can hold";
    return false;
  }
  vtkPoints* points = data->GetPoints();
  if (n > 0 && points) {
    mesh.vertices.resize(static_cast<size_t>(n));
    double p[3];
    for (vtkIdType i = 0; i < n; ++i) {
      points->GetPoint(i, p);
      mesh.vertices[i] = Float3{static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2])};
    }
  }
  double scale = 1.0;
  if (vtkDataArray* colors = mesh.vertices.empty() ? nullptr : ColorArray(data, &scale)) {
    mesh.colors.assign(mesh.vertices.size(), ColorRGBA{0.6f, 0.6f, 0.6f, 1.0f});
    const vtkIdType count = colors->GetNumberOfTuples() < n ? colors->GetNumberOfTuples() : n;
    const bool alpha = colors->GetNumberOfComponents() == 4;
    for (vtkIdType j = 0; j < count; ++j) {
      ColorRGBA& c = mesh.colors[j];
      c.r = ToUnit(colors->GetComponent(j, 0) * scale);
      c.g = ToUnit(colors->GetComponent(j, 1) * scale);
      c.b = ToUnit(colors->GetComponent(j, 2) * scale);
      if (alpha) c.a = ToUnit(colors->GetComponent(j, 3) * scale);
    }
  }
  // Cells naming a point the data does not have are dropped here, as the conversion would.
  const auto valid = [n](vtkIdType corners, const vtkIdType* ids) {
    bool sound = corners >= 0 && corners < 2147483647LL && (corners == 0 || ids);
    for (vtkIdType k = 0; sound && k < corners; ++k) sound = ids[k] >= 0 && ids[k] < n;
    return sound;
  };
  vtkIdType corners;
  const vtkIdType* ids;
  if (vtkCellArray* polys = data->GetPolys()) {
    for (polys->InitTraversal(); polys->GetNextCell(corners, ids);) {
      if (!valid(corners, ids)) continue;
      mesh.polygons.push_back(static_cast<int>(corners));
      for (vtkIdType k = 0; k < corners; ++k) mesh.polygons.push_back(static_cast<int>(ids[k]));
    }
  }
  // A strip's triangles face one way, as those of a PLY file's strips do.
  if (vtkCellArray* strips = data->GetStrips()) {
    for (strips->InitTraversal(); strips->GetNextCell(corners, ids);) {
      if (!valid(corners, ids)) continue;
      StripTriangles(corners, ids, [&mesh](const Int3& t) {
        mesh.polygons.insert(mesh.polygons.end(), {3, t.v0, t.v1, t.v2});
        return true;
      });
    }
  }
  scene->meshes.push_back(std::move(mesh));
  return true;
}

// The datasets of a legacy file other than polygon data, of which the reader gives no point.
struct OtherDataset {
  const char* type;  // as the file's DATASET line names it
  const char* words;
};
const OtherDataset kOtherDatasets[] = {
    {"unstructured_grid", "an unstructured grid"},
    {"structured_grid", "a structured grid"},
    {"rectilinear_grid", "a rectilinear grid"},
    {"structured_points", "structured points"},
};

// What the program leaves out of a legacy file, for the user ("2 line cells (LINES) of the file
// were left out: ..."); empty when it leaves out nothing.
std::string CellsLeftOut(vtkPolyData* data) {
  const vtkIdType lines = data->GetLines() ? data->GetLines()->GetNumberOfCells() : 0;
  const vtkIdType vertices = data->GetVerts() ? data->GetVerts()->GetNumberOfCells() : 0;
  if (lines <= 0 && vertices <= 0) return std::string();
  const auto counted = [](vtkIdType count, const char* one, const char* many, const char* keyword) {
    return std::to_string(static_cast<long long>(count)) + " " + (count == 1 ? one : many) + " (" + keyword + ")";
  };
  std::string text;
  if (lines > 0) text = counted(lines, "line cell", "line cells", "LINES");
  if (vertices > 0)
    text += (text.empty() ? "" : " and ") + counted(vertices, "vertex cell", "vertex cells", "VERTICES");
  text += lines + vertices == 1 ? " of the file was left out" : " of the file were left out";
  return text + ": the program reads no " +
         (lines > 0 && vertices > 0 ? "lines or vertex cells" : lines > 0 ? "lines" : "vertex cells") +
         ", only faces and points.";
}

}  // namespace

bool ParseVtkFile(const char* path, ForeignScene* scene, std::string* reason) {
  auto reader = vtkSmartPointer<vtkPolyDataReader>::New();
  reader->SetFileName(path);
  reader->Update();
  // Another dataset gives nothing: the user is told what the file holds rather than that it is no model.
  if (reader->GetOutput()->GetNumberOfPoints() == 0)
    for (const OtherDataset& other : kOtherDatasets)
      if (reader->IsFileValid(other.type)) {
        *reason = std::string("VTK: the file holds ") + other.words +
                  "; the program reads the polygon data (POLYDATA) of legacy VTK files";
        return false;
      }
  if (!MeshFromPolyData(reader->GetOutput(), scene, reason)) return false;
  // Told through the answer's reason, which a read that succeeds leaves free.
  *reason = CellsLeftOut(reader->GetOutput());
  return true;
}

bool ParseDicomSeries(const char* path, const char* threshold, ForeignScene* scene, std::string* reason) {
  // The reader reports an unreadable folder through VTK's error output and gives no image.
  auto reader = vtkSmartPointer<vtkDICOMImageReader>::New();
  std::string folder = path;
  const size_t slash = folder.find_last_of("/\\");
  folder = slash == std::string::npos ? std::string(".") : folder.substr(0, slash + 1);
  reader->SetDirectoryName(folder.c_str());
  reader->Update();
  auto contour = vtkSmartPointer<vtkModifiedContourFilter>::New();
  contour->SetInputConnection(reader->GetOutputPort());
  contour->UseScalarTreeOn();
  contour->SetValue(0, std::strtod(threshold, nullptr));
  contour->ReleaseDataFlagOn();
  contour->Update();
  auto connectivity = vtkSmartPointer<vtkPolyDataConnectivityFilter>::New();
  connectivity->SetInputConnection(contour->GetOutputPort());
  connectivity->SetExtractionMode(VTK_EXTRACT_LARGEST_REGION);
  connectivity->Update();
  return MeshFromPolyData(connectivity->GetOutput(), scene, reason);
}
