#include "processing/ProcessingFrame.h"

#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkCleanPolyData.h>
#include <vtkDataArray.h>
#include <vtkFloatArray.h>
#include <vtkIdList.h>
#include <vtkIdTypeArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkTypeInt32Array.h>
#include <vtkTypeInt64Array.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

#include "app/lifecycle/Lifecycle.h"
#include "app/model/Backup.h"
#include "app/model/Model.h"
#include "app/model/Normals.h"
#include "app/model/PolygonCut.h"
#include "app/model/RenderFlags.h"
#include "app/model/VtkConversions.h"
#include "app/seam/UserInterface.h"
#include "app/seam/ViewHooks.h"
#include "formats/ModelFiles.h"

void ReportProcessingFailure(const char* what) {
  ReportAllocFailure11(0, what);
  EndProgressBar();
}

namespace {

// Memory kept back while a command runs. VTK's garbage collector allocates when a pipeline object is let
// go of; on the way out of a failed allocation that happens in destructors, where a second failure ends
// the program (std::terminate). The first failed allocation of the command gives this room back and
// fails as it would have, so that the way out finds memory.
constexpr std::size_t kUnwindingRoom = std::size_t(4) << 20;
std::atomic<void*> gUnwindingRoom{nullptr};
std::new_handler gHandlerBefore = nullptr;

void GiveBackRoomAndFail() {
  std::free(gUnwindingRoom.exchange(nullptr));
  std::set_new_handler(gHandlerBefore);
  throw std::bad_alloc();
}

// Holds the room for its lifetime (nothing when an outer one holds it, or when even the room is not
// there: the command then meets the shortage as it would have).
class UnwindingRoom {
 public:
  UnwindingRoom() {
    if (gUnwindingRoom.load()) return;
    void* room = std::malloc(kUnwindingRoom);
    if (!room) return;
    gUnwindingRoom.store(room);
    gHandlerBefore = std::set_new_handler(GiveBackRoomAndFail);
    owner_ = true;
  }
  ~UnwindingRoom() {
    if (!owner_) return;
    void* room = gUnwindingRoom.exchange(nullptr);
    if (room) {
      std::set_new_handler(gHandlerBefore);
      std::free(room);
    }
  }
  UnwindingRoom(const UnwindingRoom&) = delete;
  UnwindingRoom& operator=(const UnwindingRoom&) = delete;

 private:
  bool owner_ = false;
};

}  // namespace

bool RunWithRoomToUnwind(const std::function<bool()>& work) {
  const UnwindingRoom room;
  return work();
}

bool RunBusyFrame(int& busyFlag, const std::function<bool()>& work) {
  // Events processed below could start a second command on the same model.
  if (AnyBusyFlagSet()) return false;
  BusyFlagScope busy(busyFlag);
  if (InstalledUserInterface().processEvents) InstalledUserInterface().processEvents();
  try {
    return RunWithRoomToUnwind(work);
  } catch (const std::exception& e) {
    ReportProcessingFailure(e.what());
  }
  return false;
}

void ConfigureCleanStep(vtkCleanPolyData* clean) {
  clean->SetTolerance(0.0);
  clean->ConvertLinesToPointsOn();
  clean->ConvertPolysToLinesOn();
  clean->ConvertStripsToPolysOn();
}

namespace {

// The same place for positions that compare equal (-0 and +0 included).
std::uint64_t HashOf(const float* p) {
  std::uint32_t bits[3];
  for (int k = 0; k < 3; ++k) {
    const float v = p[k] == 0.0f ? 0.0f : p[k];
    std::memcpy(&bits[k], &v, sizeof v);
  }
  std::uint64_t h = bits[0] * 0x9e3779b97f4a7c15ULL ^ bits[1] * 0xc2b2ae3d27d4eb4fULL ^ bits[2] * 0x165667b19e3779f9ULL;
  h ^= h >> 29;
  h *= 0xbf58476d1ce4e5b9ULL;
  h ^= h >> 32;
  return h;
}

bool CleanInLinearPasses(vtkPolyData* input) {
  vtkPoints* points = input->GetPoints();
  if (!points || !vtkFloatArray::SafeDownCast(points->GetData()) || points->GetData()->GetNumberOfComponents() != 3)
    return false;
  if (input->GetNumberOfVerts() > 0 || input->GetNumberOfLines() > 0 || input->GetNumberOfStrips() > 0) return false;
  if (input->GetCellData()->GetNumberOfArrays() > 0) return false;
  if (input->GetNumberOfPoints() >= 0x7fffffff) return false;  // ids kept in 32 bits
  // Positions that compare unequal to themselves are left to the library.
  const float* xyz = vtkFloatArray::SafeDownCast(points->GetData())->GetPointer(0);
  const vtkIdType n = points->GetNumberOfPoints();
  for (vtkIdType i = 0; i < 3 * n; ++i)
    if (!std::isfinite(xyz[i])) return false;
  return true;
}


// An array of count elements left uninitialised, for data that is written over whole; null on failure.
// Made with new[] like every model array, which delete[] frees: Float3 and Int3 are zeroed on the way
// (their members have initialisers), a pass the rebuild pays for that correctness.
template <class T>
T* NewArrayForOverwrite(long long count) {
  if (!AllocationPermitted(count, sizeof(T))) return nullptr;
  return new (std::nothrow) T[static_cast<std::size_t>(count)];
}

// Reads the cell sizes from the offsets alone.
template <class Offsets>
bool AnyCellLargerThanTriangle(const Offsets* offsets, vtkIdType cellCount) {
  for (vtkIdType c = 0; c < cellCount; ++c)
    if (offsets[c + 1] - offsets[c] > 3) return true;
  return false;
}

// visit(n, ids) for every cell in order, the ids read from the arrays directly.
template <class Value, class Visit>
void ForEachCellIn(const Value* offsets, const Value* connectivity, vtkIdType cellCount, Visit& visit) {
  std::vector<vtkIdType> ids;
  for (vtkIdType cell = 0; cell < cellCount; ++cell) {
    const vtkIdType begin = offsets[cell], n = offsets[cell + 1] - begin;
    if constexpr (std::is_same_v<Value, vtkIdType>) {
      visit(n, connectivity + begin);
    } else if (n <= 16) {
      vtkIdType small[16];
      std::copy(connectivity + begin, connectivity + begin + n, small);
      visit(n, static_cast<const vtkIdType*>(small));
    } else {
      ids.assign(connectivity + begin, connectivity + begin + n);
      visit(n, static_cast<const vtkIdType*>(ids.data()));
    }
  }
}

template <class Visit>
void ForEachCell(vtkCellArray* cells, Visit visit) {
  const vtkIdType n = cells->GetNumberOfCells();
  if (n == 0) return;
  if (cells->IsStorage64Bit()) {
    ForEachCellIn(cells->GetOffsetsArray64()->GetPointer(0), cells->GetConnectivityArray64()->GetPointer(0), n,
                  visit);
  } else {
    ForEachCellIn(cells->GetOffsetsArray32()->GetPointer(0), cells->GetConnectivityArray32()->GetPointer(0), n,
                  visit);
  }
}

bool HasPolygonLargerThanTriangle(vtkCellArray* polys) {
  const vtkIdType n = polys->GetNumberOfCells();
  if (n == 0) return false;
  if (polys->IsStorage64Bit()) return AnyCellLargerThanTriangle(polys->GetOffsetsArray64()->GetPointer(0), n);
  return AnyCellLargerThanTriangle(polys->GetOffsetsArray32()->GetPointer(0), n);
}

}  // namespace

vtkSmartPointer<vtkPolyData> RunCleanStep(vtkPolyData* input) {
  auto out = vtkSmartPointer<vtkPolyData>::New();
  if (!input) return out;
  if (!CleanInLinearPasses(input)) {
    auto clean = vtkSmartPointer<vtkCleanPolyData>::New();
    ConfigureCleanStep(clean);
    // The library's own 64-bit cells: its filters need not read 32-bit ones the same way.
    vtkCellArray* polys = input->GetPolys();
    if (polys && !polys->IsStorage64Bit()) {
      auto wide = vtkSmartPointer<vtkCellArray>::New();
      wide->DeepCopy(polys);
      wide->ConvertTo64BitStorage();
      auto copy = vtkSmartPointer<vtkPolyData>::New();
      copy->ShallowCopy(input);
      copy->SetPolys(wide);
      clean->SetInputData(copy);
    } else {
      clean->SetInputData(input);
    }
    clean->Update();
    out->ShallowCopy(clean->GetOutput());
    return out;
  }
  const vtkIdType pointCount = input->GetNumberOfPoints();
  const float* xyz = vtkFloatArray::SafeDownCast(input->GetPoints()->GetData())->GetPointer(0);
  vtkCellArray* polys = input->GetPolys();
  const vtkIdType cellCount = polys ? polys->GetNumberOfCells() : 0;

  // New ids in the order the cells first use each position; the first point at a position gives its
  // coordinates and point data. Small tables (32-bit ids): the time goes into touching memory.
  std::vector<std::int32_t> newIdOf(static_cast<std::size_t>(pointCount), -1);
  std::vector<std::int32_t> firstInputOf;
  firstInputOf.reserve(static_cast<std::size_t>(pointCount));
  std::vector<float> newXyz;
  newXyz.reserve(3 * static_cast<std::size_t>(pointCount));
  std::size_t tableSize = 16;
  while (tableSize < 2 * static_cast<std::size_t>(pointCount)) tableSize *= 2;
  std::vector<std::int32_t> table(tableSize, -1);  // new ids by position
  const auto newIdFor = [&](vtkIdType in) -> vtkIdType {
    std::int32_t& known = newIdOf[static_cast<std::size_t>(in)];
    if (known >= 0) return known;
    const float* p = xyz + 3 * in;
    std::size_t slot = HashOf(p) & (tableSize - 1);
    for (std::int32_t id; (id = table[slot]) >= 0; slot = (slot + 1) & (tableSize - 1)) {
      const float* q = newXyz.data() + 3 * static_cast<std::size_t>(id);
      if (p[0] == q[0] && p[1] == q[1] && p[2] == q[2]) return known = id;
    }
    known = table[slot] = static_cast<std::int32_t>(firstInputOf.size());
    firstInputOf.push_back(static_cast<std::int32_t>(in));
    newXyz.insert(newXyz.end(), p, p + 3);
    return known;
  };

  auto offsets = vtkSmartPointer<vtkIdTypeArray>::New();
  auto connectivity = vtkSmartPointer<vtkIdTypeArray>::New();
  offsets->SetNumberOfValues(cellCount + 1);
  connectivity->SetNumberOfValues(polys ? polys->GetNumberOfConnectivityIds() : 0);
  vtkIdType* o = offsets->GetPointer(0);
  vtkIdType* c = connectivity->GetPointer(0);
  vtkIdType polyCount = 0, used = 0;
  o[0] = 0;
  auto lines = vtkSmartPointer<vtkCellArray>::New();
  auto verts = vtkSmartPointer<vtkCellArray>::New();
  vtkIdType cell[64];
  std::vector<vtkIdType> large;
  if (cellCount > 0)
    ForEachCell(polys, [&](vtkIdType n, const vtkIdType* ids) {
      vtkIdType* kept = n <= 64 ? cell : (large.resize(static_cast<std::size_t>(n)), large.data());
      vtkIdType k = 0;
      for (vtkIdType i = 0; i < n; ++i) {
        const vtkIdType id = newIdFor(ids[i]);
        if (k == 0 || id != kept[k - 1]) kept[k++] = id;  // repeated corners once
      }
      if (k > 2 && kept[0] == kept[k - 1]) --k;
      if (k > 2) {
        std::memcpy(c + used, kept, static_cast<std::size_t>(k) * sizeof(vtkIdType));
        used += k;
        o[++polyCount] = used;
      } else if (k == 2) {
        lines->InsertNextCell(2, kept);
      } else if (k == 1) {
        verts->InsertNextCell(1, kept);
      }
    });
  offsets->Resize(polyCount + 1);
  offsets->SetNumberOfValues(polyCount + 1);
  connectivity->Resize(used);
  connectivity->SetNumberOfValues(used);

  const vtkIdType kept = static_cast<vtkIdType>(firstInputOf.size());
  auto newPoints = vtkSmartPointer<vtkPoints>::New();
  newPoints->SetDataTypeToFloat();
  newPoints->SetNumberOfPoints(kept);
  if (kept > 0)
    std::memcpy(vtkFloatArray::SafeDownCast(newPoints->GetData())->GetPointer(0), newXyz.data(),
                newXyz.size() * sizeof(float));
  out->SetPoints(newPoints);
  vtkPointData* inPD = input->GetPointData();
  vtkPointData* outPD = out->GetPointData();
  if (inPD->GetNumberOfArrays() > 0) {
    outPD->CopyAllocate(inPD, kept);
    for (vtkIdType i = 0; i < kept; ++i) outPD->CopyData(inPD, firstInputOf[static_cast<std::size_t>(i)], i);
    outPD->Squeeze();
  }
  auto newPolys = vtkSmartPointer<vtkCellArray>::New();
  newPolys->SetData(offsets, connectivity);
  out->SetPolys(newPolys);
  if (lines->GetNumberOfCells() > 0) out->SetLines(lines);
  if (verts->GetNumberOfCells() > 0) out->SetVerts(verts);
  return out;
}

vtkSmartPointer<vtkPolyData> TriangulatePolygons(vtkPolyData* data) {
  auto out = vtkSmartPointer<vtkPolyData>::New();
  if (!data) return out;
  vtkCellArray* polys = data->GetPolys();
  const bool larger = polys && HasPolygonLargerThanTriangle(polys);
  out->ShallowCopy(data);
  if (!larger) return out;
  // One pass over the cells straight into VTK's own offset and connectivity arrays.
  vtkIdType count = 0;
  ForEachCell(polys, [&](vtkIdType n, const vtkIdType*) { count += n >= 3 ? n - 2 : 0; });
  auto offsets = vtkSmartPointer<vtkIdTypeArray>::New();
  auto connectivity = vtkSmartPointer<vtkIdTypeArray>::New();
  offsets->SetNumberOfValues(count + 1);
  connectivity->SetNumberOfValues(3 * count);
  vtkIdType* o = offsets->GetPointer(0);
  vtkIdType* c = connectivity->GetPointer(0);
  vtkIdType written = 0;
  const auto emit = [&](vtkIdType a, vtkIdType b, vtkIdType d) {
    o[written] = 3 * written;
    c[3 * written] = a;
    c[3 * written + 1] = b;
    c[3 * written + 2] = d;
    ++written;
  };
  vtkPoints* points = data->GetPoints();
  std::vector<double> corners;
  std::vector<int> cut;
  ForEachCell(polys, [&](vtkIdType n, const vtkIdType* ids) {
    if (n < 3) return;
    if (n == 3) {
      emit(ids[0], ids[1], ids[2]);
      return;
    }
    corners.resize(3 * static_cast<size_t>(n));
    for (vtkIdType i = 0; i < n; ++i) points->GetPoint(ids[i], &corners[3 * static_cast<size_t>(i)]);
    CutPolygon(corners.data(), static_cast<int>(n), &cut, ConvexQuad::ShorterDiagonal);
    for (size_t k = 0; k + 2 < cut.size(); k += 3) emit(ids[cut[k]], ids[cut[k + 1]], ids[cut[k + 2]]);
  });
  // Repeated corners of a polygon cut inside itself make fewer triangles than counted.
  o[written] = 3 * written;
  offsets->Resize(written + 1);
  offsets->SetNumberOfValues(written + 1);
  connectivity->Resize(3 * written);
  connectivity->SetNumberOfValues(3 * written);
  auto triangles = vtkSmartPointer<vtkCellArray>::New();
  triangles->SetData(offsets, connectivity);
  out->SetPolys(triangles);
  return out;
}

bool HasSurface(vtkPolyData* data, int minPoints, int minTriangles) {
  if (!data) return false;
  return data->GetNumberOfPoints() >= minPoints && PolyDataTriangleCount(data, minTriangles) >= minTriangles;
}

bool ReplaceModelByRebuild(vtkPolyData* result, const RebuildOptions& options) {
  vtkSmartPointer<vtkPolyData> mesh = TriangulatePolygons(result);
  const long long n = mesh->GetNumberOfPoints();
  // Room for every polygon (all are triangles now, bar degenerate cells that the copy skips), so the
  // result is read in one pass.
  const long long t = mesh->GetNumberOfPolys();
  if (n > 0x7fffffffLL || t > 0x7fffffffLL) {
    ReportProcessingFailure("result too large");
    return false;
  }
  const bool colors = options.colors == RebuildColors::FromResult && PolyDataHasColors(mesh);
  // Stage the new arrays first so a failure leaves the model as it was.
  // Positions and triangles are written over whole (the triangles' unused tail is cleared below).
  std::unique_ptr<Float3[]> vertices(NewArrayForOverwrite<Float3>(n));
  std::unique_ptr<Int3[]> triangles(NewArrayForOverwrite<Int3>(t));
  std::unique_ptr<ColorRGBA[]> colorArray(colors ? NewModelArray<ColorRGBA>(n) : nullptr);
  // The normals are computed over whole below; only slots past the counts need clearing.
  std::unique_ptr<Float3[]> faceNormals(NewArrayForOverwrite<Float3>(t));
  std::unique_ptr<Float3[]> vertexNormals(NewArrayForOverwrite<Float3>(n));
  if (!vertices || !triangles || !faceNormals || !vertexNormals || (colors && !colorArray)) {
    ReportProcessingFailure(nullptr);
    return false;
  }
  if (colors)
    for (long long i = 0; i < n; ++i) colorArray[i] = ColorRGBA{0.6f, 0.6f, 0.6f, 1.0f};
  int written = 0;
  if (!ConvertPolyDataToArrays(mesh, vertices.get(), triangles.get(), colorArray.get(), &written)) return false;
  std::fill(triangles.get() + written, triangles.get() + t, Int3{0, 0, 0});
  std::fill(faceNormals.get() + written, faceNormals.get() + t, Float3{});
  if (written == 0) std::fill(vertexNormals.get(), vertexNormals.get() + n, Float3{});

  gRenderFlags.drawModel = 0;
  ClearVertexColors();
  // A model made from the current one keeps the internal backup: Revert undoes the command. An import
  // (which resets the view) is another model.
  const DetachedBackup backup = options.resetView ? DetachedBackup() : DetachBackup();
  ResetSystem(options.resetView);
  AttachBackup(backup);
  gVertexCount = static_cast<int>(n);
  gTriangleCount = written;
  gVertices = vertices.release();
  gTriangles = triangles.release();
  gFaceNormals = faceNormals.release();
  gVertexNormals = vertexNormals.release();
  gBaseVertexCount = gVertexCount;
  gBaseTriangleCount = gTriangleCount;
  UpdateModelBoundingBox();
  ComputeFaceNormals(gVertices, gTriangles, gTriangleCount, gFaceNormals);
  UpdateVertexNormals();
  RefreshView(ViewRefresh::ModelRebuilt);
  if (colorArray) {
    gVertexColors = colorArray.release();
    EnableVertexColors(gVertexCount);
  }
  if (!options.callerPrepares) PrepareNewModel(options.resetView);
  if (options.pointsToggleOff) SetViewToggle(kTogglePoints, false);
  if (!options.resetView) gRenderFlags.drawModel = 1;
  RequestViewRedraw();
  return true;
}

bool WriteModelInPlace(vtkPolyData* result, bool recomputeBoundingBox) {
  vtkSmartPointer<vtkPolyData> mesh = TriangulatePolygons(result);
  const long long n = mesh->GetNumberOfPoints();
  const long long t = PolyDataTriangleCount(mesh);
  if (!gVertices || n > gVertexCount || t > gTriangleCount) return false;
  const bool colors = gVertexColors && PolyDataHasColors(mesh);
  int written = 0;
  if (!ConvertPolyDataToArrays(mesh, gVertices, gTriangles, colors ? gVertexColors : nullptr, &written))
    return false;
  gVertexCount = static_cast<int>(n);
  gTriangleCount = written;
  if (gVertexColors && !colors) {
    // The old colours belong to vertices that no longer exist at these indices.
    DeleteModelArray(gVertexColors);
    gColorsShown = 0;
    SetMenuCheck(kColorsMenuPath, false);
  }
  if (gBaseVertexCount > gVertexCount) gBaseVertexCount = gVertexCount;
  if (gBaseTriangleCount > gTriangleCount) gBaseTriangleCount = gTriangleCount;
  if (recomputeBoundingBox) UpdateModelBoundingBox();
  ComputeFaceNormals(gVertices, gTriangles, gTriangleCount, gFaceNormals);
  UpdateVertexNormals();
  RefreshView(ViewRefresh::Model);
  if (gVertexColors) RefreshView(ViewRefresh::Colors, gVertexCount);
  RequestViewRedraw();
  return true;
}
