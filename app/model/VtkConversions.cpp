/*
 * Moves meshes between the model's plain arrays (Float3 points, Int3 triangles, ColorRGBA colours)
 * and VTK poly data, in both directions. Toward VTK, points and triangles can be lent instead of
 * copied: the VTK arrays point at the model's memory with save set, so that memory must outlive
 * the poly data. Back from VTK, triangles are read straight from the cell array's offsets and
 * connectivity. This is one parallel pass when every cell is a valid triangle, or otherwise a
 * cell-by-cell walk that skips the rest. Colours come from the first suitable named array, scaled
 * into 0..1. Each public function catches std::exception and passes it to ReportEscapedFailure.
 */
#include "app/model/VtkConversions.h"

#include <vtkAppendFilter.h>
#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkDataArray.h>
#include <vtkFloatArray.h>
#include <vtkIdTypeArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkTypeInt32Array.h>
#include <vtkTypeInt64Array.h>
#include <vtkUnstructuredGrid.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <type_traits>

#include <omp.h>

namespace {

// Searched in this order within each pass of FindColorArray, so a float array named scalars still
// wins over a byte array named Colors.
const char* const kColorArrayNames[] = {"Colors", "scalars", "RGB"};

// A found colour array and the factor that maps its values into 0..1; a null array means no
// colours were found.
struct ColorSource {
  vtkDataArray* array = nullptr;
  double scale = 1.0;  // multiplies a stored value into 0..1
};

bool IsFloating(int type) { return type == VTK_FLOAT || type == VTK_DOUBLE; }

// Example: unsigned short 65535 maps to 1.0, and byte 128 to about 0.502. Floats are taken as
// already in 0..1. Wider integers also use 1/255, so a value of 300 is clamped to 1 by ToUnit.
double ScaleForType(int type) {
  switch (type) {
    case VTK_FLOAT:
    case VTK_DOUBLE:
      return 1.0;
    case VTK_UNSIGNED_SHORT:
      return 1.0 / 65535.0;
    default:
      return 1.0 / 255.0;  // bytes, and other integer colours stored as bytes would be
  }
}

// The colour array: by name in the order above, a float array first (the seam's own kind), else an
// array of any numeric type; three or four components.
ColorSource FindColorArray(vtkPolyData* data) {
  // Without data or point data the result is an empty source, which every caller treats as having
  // no colours.
  if (!data || !data->GetPointData()) return {};
  vtkPointData* pd = data->GetPointData();
  // Pass 0 accepts only float or double arrays, and pass 1 accepts any type. A name whose array
  // has the wrong component count is passed over, not treated as final.
  for (int pass = 0; pass < 2; ++pass) {
    for (const char* name : kColorArrayNames) {
      vtkDataArray* array = pd->GetArray(name);
      if (!array) continue;
      const int components = array->GetNumberOfComponents();
      if (components != 3 && components != 4) continue;
      if (pass == 0 && !IsFloating(array->GetDataType())) continue;
      return ColorSource{array, ScaleForType(array->GetDataType())};
    }
  }
  return {};
}

// Clamps the scaled value into 0..1. Example: byte 200 at 1/255 gives about 0.784, and -5 gives 0.
float ToUnit(double value, double scale) {
  const double v = value * scale;
  if (!(v > 0.0)) return 0.0f;  // NaN as well
  return v >= 1.0 ? 1.0f : static_cast<float>(v);
}

// Calls visit(cellIndex, ids) for every polygon of three point ids below the point count, reading the
// cell array's offsets and connectivity directly (no per-cell copies).
template <class Offsets, class Visit>
void ForEachTriangleIn(const Offsets* offsets, const Offsets* connectivity, vtkIdType cellCount,
                       vtkIdType pointCount, Visit visit) {
  // Offsets holds cellCount + 1 entries; cell c's ids are connectivity[offsets[c]] up to
  // connectivity[offsets[c + 1]] exclusive.
  vtkIdType ids[3];
  for (vtkIdType c = 0; c < cellCount; ++c) {
    const auto begin = offsets[c];
    // Cells of any other size (vertices, lines, quads) are skipped, not treated as errors.
    if (offsets[c + 1] - begin != 3) continue;
    ids[0] = connectivity[begin];
    ids[1] = connectivity[begin + 1];
    ids[2] = connectivity[begin + 2];
    // A triangle naming an id outside 0..pointCount-1 is skipped, so a visitor can index the
    // points without its own checks.
    if (!(ids[0] >= 0 && ids[0] < pointCount && ids[1] >= 0 && ids[1] < pointCount && ids[2] >= 0 &&
          ids[2] < pointCount))
      continue;
    // A visitor that returns false ends the walk.
    if constexpr (std::is_same_v<decltype(visit(static_cast<const vtkIdType*>(ids))), bool>) {
      if (!visit(static_cast<const vtkIdType*>(ids))) return;
    } else {
      visit(static_cast<const vtkIdType*>(ids));
    }
  }
}

template <class Visit>
void ForEachTriangle(vtkPolyData* data, Visit visit) {
  // Dispatches on the cell array's storage width so the loop reads 32-bit or 64-bit values without
  // conversion. Null data, no polys or no cells visit nothing.
  vtkCellArray* polys = data ? data->GetPolys() : nullptr;
  if (!polys || polys->GetNumberOfCells() == 0) return;
  const vtkIdType pointCount = data->GetNumberOfPoints();
  const vtkIdType cellCount = polys->GetNumberOfCells();
  if (polys->IsStorage64Bit())
    ForEachTriangleIn(polys->GetOffsetsArray64()->GetPointer(0), polys->GetConnectivityArray64()->GetPointer(0),
                      cellCount, pointCount, visit);
  else
    ForEachTriangleIn(polys->GetOffsetsArray32()->GetPointer(0), polys->GetConnectivityArray32()->GetPointer(0),
                      cellCount, pointCount, visit);
}

// Large copies run on up to four threads: they are bound by memory, and the first touch of fresh arrays
// (page faults) runs side by side.
constexpr vtkIdType kParallelCopyFrom = 65536;
// The OpenMP thread limit capped at 4 and never below 1.
int CopyThreads() { return std::max(1, std::min(omp_get_max_threads(), 4)); }

// True when every cell has three ids below pointCount: cell c is then triangle c.
template <class Value>
bool AllCellsAreValidTriangles(const Value* offsets, const Value* connectivity, vtkIdType cellCount,
                               vtkIdType pointCount) {
  // bad is ORed across threads. Every cell is checked, since the loop has no early exit. The ||
  // chain stops at a wrong length before reading ids.
  int bad = 0;
#pragma omp parallel for schedule(static) reduction(| : bad) if (cellCount >= kParallelCopyFrom) \
    num_threads(CopyThreads())
  for (vtkIdType c = 0; c < cellCount; ++c) {
    const Value* ids = connectivity + offsets[c];
    bad |= offsets[c + 1] - offsets[c] != 3 || ids[0] < 0 || ids[0] >= pointCount || ids[1] < 0 ||
           ids[1] >= pointCount || ids[2] < 0 || ids[2] >= pointCount;
  }
  return !bad;
}

// Called only after AllCellsAreValidTriangles has accepted the same arrays, so every cell has
// three ids and out[c] is written by exactly one thread.
template <class Value>
void CopyTriangleCells(const Value* offsets, const Value* connectivity, vtkIdType cellCount, Int3* out) {
#pragma omp parallel for schedule(static) if (cellCount >= kParallelCopyFrom) num_threads(CopyThreads())
  for (vtkIdType c = 0; c < cellCount; ++c) {
    const Value* ids = connectivity + offsets[c];
    out[c] = Int3{static_cast<int>(ids[0]), static_cast<int>(ids[1]), static_cast<int>(ids[2])};
  }
}

// The triangles of data into out in order (other polygons skipped); returns the number written.
int CopyTriangles(vtkPolyData* data, Int3* out) {
  // out must have room for every triangle data holds.
  vtkCellArray* polys = data->GetPolys();
  const vtkIdType cellCount = polys ? polys->GetNumberOfCells() : 0;
  if (cellCount == 0) return 0;
  const vtkIdType pointCount = data->GetNumberOfPoints();
  // The fast path copies cell c straight to out[c]. A count beyond int range, or any cell that is
  // not a valid triangle, makes it return false, and the walk below runs instead.
  const auto inBlocks = [&](const auto* offsets, const auto* connectivity) {
    if (cellCount > 0x7fffffff || !AllCellsAreValidTriangles(offsets, connectivity, cellCount, pointCount))
      return false;
    CopyTriangleCells(offsets, connectivity, cellCount, out);
    return true;
  };
  if (polys->IsStorage64Bit()
          ? inBlocks(polys->GetOffsetsArray64()->GetPointer(0), polys->GetConnectivityArray64()->GetPointer(0))
          : inBlocks(polys->GetOffsetsArray32()->GetPointer(0), polys->GetConnectivityArray32()->GetPointer(0)))
    return static_cast<int>(cellCount);
  // Fallback for mixed or bad cells: triangles are packed in cell order and the rest are dropped,
  // so out[i] need not be cell i. Example: cells triangle, quad, triangle give two entries.
  int written = 0;
  ForEachTriangle(data, [&](const vtkIdType* ids) {
    out[written++] = Int3{static_cast<int>(ids[0]), static_cast<int>(ids[1]), static_cast<int>(ids[2])};
  });
  return written;
}

// Writes the colours of source into colors[0 .. n-1]; a float array is read through its pointer.
void CopyColors(const ColorSource& source, vtkIdType n, ColorRGBA* colors) {
  // With four components alpha is filled; with three, each entry's alpha keeps whatever colors
  // already held.
  const int components = source.array->GetNumberOfComponents();
  const bool alpha = components == 4;
  // A float array is read raw at scale 1, skipping the per-value GetComponent call; a double array
  // takes the generic loop below.
  if (vtkFloatArray* floats = vtkFloatArray::SafeDownCast(source.array)) {
    const float* c = floats->GetPointer(0);
    for (vtkIdType j = 0; j < n; ++j, c += components) {
      colors[j].r = ToUnit(c[0], 1.0);
      colors[j].g = ToUnit(c[1], 1.0);
      colors[j].b = ToUnit(c[2], 1.0);
      if (alpha) colors[j].a = ToUnit(c[3], 1.0);
    }
    return;
  }
  for (vtkIdType j = 0; j < n; ++j) {
    colors[j].r = ToUnit(source.array->GetComponent(j, 0), source.scale);
    colors[j].g = ToUnit(source.array->GetComponent(j, 1), source.scale);
    colors[j].b = ToUnit(source.array->GetComponent(j, 2), source.scale);
    if (alpha) colors[j].a = ToUnit(source.array->GetComponent(j, 3), source.scale);
  }
}

}  // namespace

// out is replaced by a new poly data even when every input is empty, and it then holds empty float
// points.
bool ConvertArraysToPolyData(const Float3* vertices, const Int3* triangles, const ColorRGBA* colors,
                             int vertexCount, int triangleCount, vtkSmartPointer<vtkPolyData>& out,
                             bool shareVertices, bool shareTriangles) {
  try {
    out = vtkSmartPointer<vtkPolyData>::New();
    auto points = vtkSmartPointer<vtkPoints>::New();
    // Float points share the Float3 layout, which the sharing and the memcpy below rely on.
    points->SetDataTypeToFloat();
    out->SetPoints(points);
    // Shared vertices: later edits to vertices show through in out, and freeing vertices while out
    // lives leaves it pointing at freed memory.
    if (vertices && vertexCount > 0 && shareVertices) {
      auto shared = vtkSmartPointer<vtkFloatArray>::New();
      shared->SetNumberOfComponents(3);
      // save = 1: the array stays the model's; VTK never frees it.
      shared->SetArray(const_cast<float*>(&vertices[0].x), 3 * static_cast<vtkIdType>(vertexCount), 1);
      points->SetData(shared);
    } else if (vertices && vertexCount > 0) {
      points->SetNumberOfPoints(vertexCount);
      float* xyz = vtkFloatArray::SafeDownCast(points->GetData())->GetPointer(0);
      std::memcpy(xyz, vertices, sizeof(Float3) * static_cast<std::size_t>(vertexCount));
    }
    // The INT32_MAX / 3 bound keeps the last offset, 3 * triangleCount, within int32; larger
    // meshes take the copying branch.
    if (triangles && triangleCount > 0 && shareTriangles && triangleCount <= INT32_MAX / 3) {
      // 32-bit cells whose ids are the triangle array itself; only the offsets are new.
      auto offsets = vtkSmartPointer<vtkTypeInt32Array>::New();
      auto connectivity = vtkSmartPointer<vtkTypeInt32Array>::New();
      offsets->SetNumberOfValues(static_cast<vtkIdType>(triangleCount) + 1);
      std::int32_t* o = offsets->GetPointer(0);
      // t runs to triangleCount inclusive because offsets has one entry more than there are cells.
      // Example: 2 triangles give offsets 0, 3 and 6.
      for (std::int32_t t = 0; t <= triangleCount; ++t) o[t] = 3 * t;
      // save = 1, as for the points.
      connectivity->SetArray(const_cast<std::int32_t*>(&triangles[0].v0), 3 * static_cast<vtkIdType>(triangleCount),
                             1);
      auto cells = vtkSmartPointer<vtkCellArray>::New();
      cells->SetData(offsets, connectivity);
      out->SetPolys(cells);
    } else if (triangles && triangleCount > 0) {
      // VTK's own 64-bit cells, filled in one pass: some stock filters (the subdivisions among them)
      // give nothing for 32-bit cells.
      auto offsets = vtkSmartPointer<vtkIdTypeArray>::New();
      auto connectivity = vtkSmartPointer<vtkIdTypeArray>::New();
      offsets->SetNumberOfValues(static_cast<vtkIdType>(triangleCount) + 1);
      connectivity->SetNumberOfValues(3 * static_cast<vtkIdType>(triangleCount));
      vtkIdType* o = offsets->GetPointer(0);
      vtkIdType* c = connectivity->GetPointer(0);
      for (vtkIdType t = 0; t < triangleCount; ++t) {
        o[t] = 3 * t;
        c[3 * t] = triangles[t].v0;
        c[3 * t + 1] = triangles[t].v1;
        c[3 * t + 2] = triangles[t].v2;
      }
      // The closing offset, ending the last triangle, as in the shared branch.
      o[triangleCount] = 3 * static_cast<vtkIdType>(triangleCount);
      auto cells = vtkSmartPointer<vtkCellArray>::New();
      cells->SetData(offsets, connectivity);
      out->SetPolys(cells);
    }
    // Only r, g and b are stored; alpha is dropped. The array becomes the active scalars named
    // Colors, the first name FindColorArray tries.
    if (colors && vertexCount > 0) {
      auto rgb = vtkSmartPointer<vtkFloatArray>::New();
      rgb->SetName("Colors");
      rgb->SetNumberOfComponents(3);
      rgb->SetNumberOfTuples(vertexCount);
      float* c = rgb->GetPointer(0);
      for (int i = 0; i < vertexCount; ++i) {
        c[3 * i] = colors[i].r;
        c[3 * i + 1] = colors[i].g;
        c[3 * i + 2] = colors[i].b;
      }
      out->GetPointData()->SetScalars(rgb);
    }
    // The points are set above in every case, so this is true whenever no exception was thrown.
    return out->GetPoints() != nullptr;
  } catch (const std::exception&) {
    ReportEscapedFailure(std::current_exception());
    return false;
  }
}

// Counts valid triangles until the count reaches stopAt, then the visitor's false ends the walk.
// Example: stopAt 5 on 8 triangles gives 5. A stopAt of 0 or less still counts the first triangle,
// giving 1, or 0 when there are none.
int PolyDataTriangleCount(vtkPolyData* data, int stopAt) {
  int count = 0;
  ForEachTriangle(data, [&](const vtkIdType*) { return ++count < stopAt; });
  return count;
}

bool ConvertPolyDataToArrays(vtkPolyData* data, Float3* vertices, Int3* triangles, ColorRGBA* colors,
                             int* trianglesWritten) {
  // Zero stays the reported count for a null data pointer, for a null triangles array and when an
  // exception is caught.
  if (trianglesWritten) *trianglesWritten = 0;
  if (!data) return false;
  try {
    const vtkIdType pointCount = data->GetNumberOfPoints();
    // Each output array is optional; a null pointer skips that part. Non-null arrays must be sized
    // for data's points and triangles.
    if (vertices && pointCount > 0) ConvertVtkPointsToArray(data->GetPoints(), vertices);
    if (colors && pointCount > 0) {
      const ColorSource source = FindColorArray(data);
      if (source.array) {
        // Only as many colours as both the points and the colour array hold are written; the rest
        // of colors keeps its old values.
        CopyColors(source, std::min(pointCount, source.array->GetNumberOfTuples()), colors);
      }
    }
    if (triangles) {
      const int written = CopyTriangles(data, triangles);
      if (trianglesWritten) *trianglesWritten = written;
    }
    return true;
  } catch (const std::exception&) {
    ReportEscapedFailure(std::current_exception());
    return false;
  }
}

// A null out means nothing to do and counts as success; null points with a real out is a failure.
bool ConvertVtkPointsToArray(vtkPoints* points, Float3* out) {
  if (!out) return true;
  if (!points) return false;
  try {
    const vtkIdType n = points->GetNumberOfPoints();
    vtkFloatArray* floats = vtkFloatArray::SafeDownCast(points->GetData());
    // Points stored as three floats per point match Float3 exactly and are copied as raw bytes.
    if (floats && floats->GetNumberOfComponents() == 3) {
      // Points that share out itself (a filter that passed its shared input through) are in place.
      if (n > 0 && static_cast<const void*>(floats->GetPointer(0)) != static_cast<const void*>(out)) {
        const Float3* in = reinterpret_cast<const Float3*>(floats->GetPointer(0));
        // Split into contiguous blocks, one per thread. Example: n = 100000 with 4 threads starts
        // the blocks at 0, 25000, 50000 and 75000. Below kParallelCopyFrom there is one block.
        const int blocks = n >= kParallelCopyFrom ? CopyThreads() : 1;
#pragma omp parallel for schedule(static, 1) num_threads(blocks)
        for (int b = 0; b < blocks; ++b) {
          const vtkIdType begin = n * b / blocks, end = n * (b + 1) / blocks;
          std::memcpy(static_cast<void*>(out + begin), in + begin,
                      sizeof(Float3) * static_cast<std::size_t>(end - begin));
        }
      }
      return true;
    }
    // Any other storage, double points for instance, is read point by point and rounded to float.
    double p[3];
    for (vtkIdType i = 0; i < n; ++i) {
      points->GetPoint(i, p);
      out[i] = Float3{static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2])};
    }
    return true;
  } catch (const std::exception&) {
    ReportEscapedFailure(std::current_exception());
    return false;
  }
}

// Writes only when count equals data's point count; a mismatch or null input does nothing.
// Modified marks the points as changed for the pipelines that use them.
void SetPolyDataPointsFromArray(const Float3* xyz, int count, vtkPolyData* data) {
  if (!xyz || !data || !data->GetPoints()) return;
  try {
    vtkPoints* points = data->GetPoints();
    if (count != points->GetNumberOfPoints()) return;
    for (int i = 0; i < count; ++i) points->SetPoint(i, xyz[i].x, xyz[i].y, xyz[i].z);
    points->Modified();
  } catch (const std::exception&) {
    ReportEscapedFailure(std::current_exception());
  }
}

int PolyDataHasColors(vtkPolyData* data) {
  try {
    return FindColorArray(data).array ? 1 : 0;
  } catch (const std::exception&) {
    ReportEscapedFailure(std::current_exception());
    return 0;
  }
}

// Replaces the active scalars with a float array named Colors holding n copies of (r, g, b). Zero
// points give an empty array.
void AddUniformColorsToPolyData(float r, float g, float b, vtkPolyData* data) {
  if (!data) return;
  try {
    const vtkIdType n = data->GetNumberOfPoints();
    auto rgb = vtkSmartPointer<vtkFloatArray>::New();
    rgb->SetName("Colors");
    rgb->SetNumberOfComponents(3);
    rgb->SetNumberOfTuples(n);
    for (vtkIdType i = 0; i < n; ++i) {
      const float c[3] = {r, g, b};
      rgb->SetTypedTuple(i, c);
    }
    data->GetPointData()->SetScalars(rgb);
  } catch (const std::exception&) {
    ReportEscapedFailure(std::current_exception());
  }
}

bool CopyAppendFilterOutputToModel(vtkAppendFilter* filter) {
  if (!filter) return false;
  try {
    vtkUnstructuredGrid* output = filter->GetOutput();
    if (!output) return false;
    // The caller sized the model for the output; never write past what the model holds.
    const vtkIdType n = std::min<vtkIdType>(output->GetNumberOfPoints(), std::max(gVertexCount, 0));
    double p[3];
    if (gVertices)
      for (vtkIdType i = 0; i < n; ++i) {
        output->GetPoint(i, p);
        gVertices[i] = Float3{static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2])};
      }
    if (gVertexColors && n > 0) {
      // Colours are read only from a float array named Colors with at least three components, and
      // each vertex's alpha is left as it was.
      vtkFloatArray* rgb = vtkFloatArray::SafeDownCast(output->GetPointData()->GetArray("Colors"));
      if (rgb && rgb->GetNumberOfComponents() >= 3) {
        const vtkIdType m = std::min(n, rgb->GetNumberOfTuples());
        for (vtkIdType i = 0; i < m; ++i) {
          gVertexColors[i].r = rgb->GetComponent(i, 0);
          gVertexColors[i].g = rgb->GetComponent(i, 1);
          gVertexColors[i].b = rgb->GetComponent(i, 2);
        }
      }
    }
    return true;
  } catch (const std::exception&) {
    ReportEscapedFailure(std::current_exception());
    return false;
  }
}
