#include "vtkModifiedSynchronizedTemplates3D.h"

#include "vtkCellArray.h"
#include "vtkCellData.h"
#include "vtkDataArray.h"
#include "vtkExtentTranslator.h"
#include "vtkFloatArray.h"
#include "vtkIdTypeArray.h"
#include "vtkImageData.h"
#include "vtkInformation.h"
#include "vtkInformationVector.h"
#include "vtkMarchingCubesTriangleCases.h"
#include "vtkNew.h"
#include "vtkObjectFactory.h"
#include "vtkPointData.h"
#include "vtkPoints.h"
#include "vtkPolyData.h"
#include "vtkSMPTools.h"
#include "vtkStreamingDemandDrivenPipeline.h"
#include "vtkUnsignedCharArray.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

vtkStandardNewMacro(vtkModifiedSynchronizedTemplates3D);

namespace
{
//------------------------------------------------------------------------------
// The cube of grid point (i, j, k) spans x i..i+1, y j-1..j and z k-1..k. Its
// twelve edges are slots of the previous slice (k - 1) or of the current one.
struct CubeEdge
{
  int currentSlice; // 0: slot of slice k - 1, 1: slot of slice k
  int di, dj;       // grid point owning the slot, relative to (i, j)
  int axis;         // 0 x-edge, 1 y-edge, 2 z-edge
};
const CubeEdge kCubeEdges[12] = {
  { 0, 0, -1, 0 }, { 0, 0, -1, 1 }, { 0, 0, -1, 2 }, { 0, 1, -1, 1 },
  { 0, 1, -1, 2 }, { 0, 0, 0, 0 }, { 0, 0, 0, 2 }, { 0, 1, 0, 2 },
  { 1, 0, -1, 0 }, { 1, 0, -1, 1 }, { 1, 1, -1, 1 }, { 1, 0, 0, 0 },
};

// VTK's marching-cubes cases translated to the cube edges above. Every crossed
// edge carries a point, so a cube's code (its corner (0,1,1) and its crossed
// edges) is fixed by its eight corners: the table is indexed by those.
struct CaseTable
{
  int count[256];
  int edges[256][15];
};

const CaseTable& GetCaseTable()
{
  static const CaseTable table = [] {
    // VTK's edge m joins the same corners as cube edge kToCubeEdge[m].
    const int kToCubeEdge[12] = { 0, 3, 5, 1, 8, 10, 11, 9, 2, 4, 6, 7 };
    CaseTable t{};
    vtkMarchingCubesTriangleCases* cases = vtkMarchingCubesTriangleCases::GetCases();
    for (int c = 0; c < 256; ++c)
    {
      const EDGE_LIST* list = cases[c].edges;
      int n = 0;
      while (n < 15 && list[n] > -1)
      {
        t.edges[c][n] = kToCubeEdge[list[n]];
        ++n;
      }
      t.count[c] = n / 3;
    }
    return t;
  }();
  return table;
}

//------------------------------------------------------------------------------
// One contour value over one extent. Pass 1 marks the inside points, pass 2
// counts points per slice and triangles per cube layer, pass 3 writes them at
// offsets fixed by those counts; passes run over slabs of slices in parallel.
template <typename T>
struct Sweep
{
  // Input, relative to the first point of the extent.
  const T* scalars = nullptr;
  const unsigned char* ghosts = nullptr; // per input point, or null
  vtkIdType inc[3] = { 0, 0, 0 };
  int lo[3] = { 0, 0, 0 }, hi[3] = { 0, 0, 0 }; // input extent, relative
  int ext[6] = { 0, 0, 0, 0, 0, 0 };            // contoured extent, absolute
  int inExt[6] = { 0, 0, 0, 0, 0, 0 };          // input extent, absolute
  int nx = 0, ny = 0, nz = 0;
  double origin[3] = { 0, 0, 0 }, spacing[3] = { 1, 1, 1 };
  double value = 0;
  bool needGradients = false, computeNormals = false, computeGradients = false;
  bool computeScalars = false, recordEdges = false, recordCells = false;

  std::unique_ptr<unsigned char[]> inside; // written whole by Classify
  // Per row (j, k): the first and last index holding flag 0 and flag 1
  // (nx and -1 when there is none).
  struct RowFlags
  {
    int first[2], last[2];
  };
  std::unique_ptr<RowFlags[]> rowFlags;
  std::vector<vtkIdType> pointOffset, triangleOffset; // per slice / cube layer, then total

  // Output, already sized; ids start at the bases.
  vtkIdType pointBase = 0, triangleBase = 0;
  float* points = nullptr;
  float* normals = nullptr;
  float* gradients = nullptr;
  float* scalarsOut = nullptr;
  vtkIdType* connectivity = nullptr;
  vtkIdType* edgeEnds = nullptr; // input point ids of each point's edge
  double* edgeT = nullptr;
  vtkIdType* triangleCell = nullptr; // input cell of each triangle's cube

  double S(int i, int j, int k) const
  {
    return static_cast<double>(scalars[i * inc[0] + j * inc[1] + k * inc[2]]);
  }
  vtkIdType InputPointId(int i, int j, int k) const
  {
    const vtkIdType px = hi[0] - lo[0] + 1, py = hi[1] - lo[1] + 1;
    return (i - lo[0]) + px * ((j - lo[1]) + py * static_cast<vtkIdType>(k - lo[2]));
  }

  void Classify(vtkIdType kBegin, vtkIdType kEnd)
  {
    for (vtkIdType k = kBegin; k < kEnd; ++k)
    {
      unsigned char* row = inside.get() + static_cast<vtkIdType>(nx) * ny * k;
      for (int j = 0; j < ny; ++j, row += nx)
      {
        this->ClassifyRow(row, scalars + j * inc[1] + k * inc[2]);
        RowFlags& flags = rowFlags[j + static_cast<vtkIdType>(ny) * k];
        // The row's first flag starts its own run and its last flag ends its
        // own; only the other flag needs a search from each end.
        const int front = row[0], back = row[nx - 1];
        const void* head = std::memchr(row, front ^ 1, nx);
        const void* tail = memrchr(row, back ^ 1, nx);
        flags.first[front] = 0;
        flags.first[front ^ 1] = head ? static_cast<int>(static_cast<const unsigned char*>(head) - row) : nx;
        flags.last[back] = nx - 1;
        flags.last[back ^ 1] = tail ? static_cast<int>(static_cast<const unsigned char*>(tail) - row) : -1;
      }
    }
  }

  // Flags of one row: inside when the scalar is not below the value.
  void ClassifyRow(unsigned char* row, const T* s) const
  {
    if (inc[0] == 1)
    {
      for (int i = 0; i < nx; ++i)
      {
        row[i] = static_cast<double>(s[i]) >= value ? 1 : 0;
      }
    }
    else
    {
      for (int i = 0; i < nx; ++i)
      {
        row[i] = static_cast<double>(s[i * inc[0]]) >= value ? 1 : 0;
      }
    }
  }

  // Rows of flags around row (j, k): the row, the next row and the row of the
  // next slice (none at the ends), and the rows that close the cubes of this
  // row (none on the first row or slice).
  struct Rows
  {
    const unsigned char *here, *nextY, *nextZ, *prevY, *prevZ, *prevYZ;
    vtkIdType index[6]; // row numbers of the six, -1 for none
  };
  Rows RowsAt(int j, int k) const
  {
    Rows r;
    const bool cubes = j > 0 && k > 0;
    const vtkIdType here = j + static_cast<vtkIdType>(ny) * k;
    r.index[0] = here;
    r.index[1] = j + 1 < ny ? here + 1 : -1;
    r.index[2] = k + 1 < nz ? here + ny : -1;
    r.index[3] = cubes ? here - 1 : -1;
    r.index[4] = cubes ? here - ny : -1;
    r.index[5] = cubes ? here - ny - 1 : -1;
    const unsigned char** rows[6] = { &r.here, &r.nextY, &r.nextZ, &r.prevY, &r.prevZ, &r.prevYZ };
    for (int n = 0; n < 6; ++n)
    {
      *rows[n] = r.index[n] < 0 ? nullptr : inside.get() + nx * r.index[n];
    }
    return r;
  }

  // The grid points of the row that can own a crossed edge or a cube with
  // triangles: from one before the first flag that differs from the row's
  // first flag, in any of the rows around it, to the last such flag. False
  // when every flag is the same, as on most rows of a volume. Every crossed
  // edge of the row starts inside the span, so slots outside it are never read.
  bool Span(const Rows& r, int& first, int& last) const
  {
    const int other = r.here[0] ^ 1;
    first = nx;
    last = -1;
    for (vtkIdType row : r.index)
    {
      if (row >= 0)
      {
        first = std::min(first, rowFlags[row].first[other]);
        last = std::max(last, rowFlags[row].last[other]);
      }
    }
    if (last < 0)
    {
      return false;
    }
    first = std::max(0, first - 1);
    return true;
  }

  // True when grid points i .. i + 7 of the row own no crossed edge and no
  // cube with triangles: every flag they and their cubes read is the same.
  bool Uniform8(const Rows& r, int i) const
  {
    if (i + 8 >= nx)
    {
      return false;
    }
    auto load = [](const unsigned char* p) {
      std::uint64_t v;
      std::memcpy(&v, p, sizeof v);
      return v;
    };
    const std::uint64_t v = load(r.here + i);
    if ((v != 0 && v != 0x0101010101010101ull) || load(r.here + i + 1) != v)
    {
      return false;
    }
    for (const unsigned char* row : { r.nextY, r.nextZ })
    {
      if (row && load(row + i) != v)
      {
        return false;
      }
    }
    for (const unsigned char* row : { r.prevY, r.prevZ, r.prevYZ })
    {
      if (row && (load(row + i) != v || load(row + i + 1) != v))
      {
        return false;
      }
    }
    return true;
  }

  // Crossed edges of grid point i of the row: bit 0 x, bit 1 y, bit 2 z.
  int Crossings(const Rows& r, int i) const
  {
    const unsigned char in = r.here[i];
    return (i + 1 < nx && r.here[i + 1] != in ? 1 : 0) | (r.nextY && r.nextY[i] != in ? 2 : 0) |
      (r.nextZ && r.nextZ[i] != in ? 4 : 0);
  }

  // Marching-cubes corner case of the cube from (i, j - 1, k - 1) to (i + 1, j, k).
  static int CubeCase(const Rows& r, int i)
  {
    return r.prevYZ[i] | (r.prevYZ[i + 1] << 1) | (r.prevZ[i + 1] << 2) | (r.prevZ[i] << 3) |
      (r.prevY[i] << 4) | (r.prevY[i + 1] << 5) | (r.here[i + 1] << 6) | (r.here[i] << 7);
  }

  void Count(vtkIdType kBegin, vtkIdType kEnd)
  {
    const CaseTable& table = GetCaseTable();
    for (vtkIdType kk = kBegin; kk < kEnd; ++kk)
    {
      const int k = static_cast<int>(kk);
      vtkIdType pointCount = 0, triangleCount = 0;
      for (int j = 0; j < ny; ++j)
      {
        const Rows r = this->RowsAt(j, k);
        int first, last;
        if (!this->Span(r, first, last))
        {
          continue;
        }
        for (int i = first; i <= last; ++i)
        {
          if (this->Uniform8(r, i))
          {
            i += 7;
            continue;
          }
          const int bits = this->Crossings(r, i);
          pointCount += (bits & 1) + ((bits >> 1) & 1) + ((bits >> 2) & 1);
          if (r.prevYZ && i + 1 < nx)
          {
            triangleCount += table.count[CubeCase(r, i)];
          }
        }
      }
      pointOffset[kk] = pointCount;
      triangleOffset[kk] = triangleCount;
    }
  }

  bool Hidden(int i, int j, int k) const
  {
    return ghosts && (ghosts[this->InputPointId(i, j, k)] & vtkDataSetAttributes::HIDDENPOINT);
  }

  // One-sided differences at the border of the input and next to hidden
  // points (their values are no distances), central elsewhere.
  void Gradient(int i, int j, int k, double g[3]) const
  {
    const T* p = scalars + i * inc[0] + j * inc[1] + k * inc[2];
    const int at[3] = { i, j, k };
    for (int a = 0; a < 3; ++a)
    {
      const vtkIdType step = inc[a];
      const int da[3] = { a == 0, a == 1, a == 2 };
      const bool before = at[a] > lo[a] && !this->Hidden(i - da[0], j - da[1], k - da[2]);
      const bool after = at[a] < hi[a] && !this->Hidden(i + da[0], j + da[1], k + da[2]);
      if (before && after)
      {
        g[a] = (static_cast<double>(p[step]) - static_cast<double>(p[-step])) * 0.5 / spacing[a];
      }
      else if (after)
      {
        g[a] = (static_cast<double>(p[step]) - static_cast<double>(p[0])) / spacing[a];
      }
      else if (before)
      {
        g[a] = (static_cast<double>(p[0]) - static_cast<double>(p[-step])) / spacing[a];
      }
      else
      {
        g[a] = 0.0;
      }
    }
  }

  // The point on the edge from (i, j, k) along Axis.
  template <int Axis>
  void EmitPoint(vtkIdType id, int i, int j, int k, double s0, const double g0[3])
  {
    const int q[3] = { i + (Axis == 0), j + (Axis == 1), k + (Axis == 2) };
    const double s1 = this->S(q[0], q[1], q[2]);
    double t = (value - s0) / (s1 - s0);
    if (!(t >= 0.0))
    {
      t = 0.0;
    }
    else if (t > 1.0)
    {
      t = 1.0;
    }
    const double index[3] = { ext[0] + i + (Axis == 0 ? t : 0.0), ext[2] + j + (Axis == 1 ? t : 0.0),
      ext[4] + k + (Axis == 2 ? t : 0.0) };
    float* x = points + 3 * id;
    for (int a = 0; a < 3; ++a)
    {
      x[a] = static_cast<float>(origin[a] + spacing[a] * index[a]);
    }
    if (needGradients)
    {
      double g1[3], g[3];
      this->Gradient(q[0], q[1], q[2], g1);
      for (int a = 0; a < 3; ++a)
      {
        g[a] = g0[a] + t * (g1[a] - g0[a]);
      }
      if (computeGradients)
      {
        for (int a = 0; a < 3; ++a)
        {
          gradients[3 * id + a] = static_cast<float>(g[a]);
        }
      }
      if (computeNormals)
      {
        const double length = std::sqrt(g[0] * g[0] + g[1] * g[1] + g[2] * g[2]);
        const double scale = length != 0.0 ? -1.0 / length : 0.0;
        for (int a = 0; a < 3; ++a)
        {
          normals[3 * id + a] = static_cast<float>(g[a] * scale);
        }
      }
    }
    if (computeScalars)
    {
      scalarsOut[id] = static_cast<float>(value);
    }
    if (recordEdges)
    {
      const vtkIdType local = id - pointBase;
      edgeEnds[2 * local] = this->InputPointId(i, j, k);
      edgeEnds[2 * local + 1] = this->InputPointId(q[0], q[1], q[2]);
      edgeT[local] = t;
    }
  }

  // Slot ids of slice k without making points: how a slab finds the points of
  // the slice below it.
  void NumberSlots(int k, vtkIdType* slots) const
  {
    vtkIdType id = pointBase + pointOffset[k];
    for (int j = 0; j < ny; ++j)
    {
      const Rows r = this->RowsAt(j, k);
      int first, last;
      if (!this->Span(r, first, last))
      {
        continue;
      }
      for (int i = first; i <= last; ++i)
      {
        if (this->Uniform8(r, i))
        {
          i += 7;
          continue;
        }
        vtkIdType* slot = slots + 3 * (static_cast<vtkIdType>(j) * nx + i);
        const int bits = this->Crossings(r, i);
        for (int a = 0; a < 3; ++a)
        {
          slot[a] = (bits >> a) & 1 ? id++ : -1;
        }
      }
    }
  }

  void Generate(vtkIdType kBegin, vtkIdType kEnd)
  {
    const CaseTable& table = GetCaseTable();
    const vtkIdType sliceSlots = 3 * static_cast<vtkIdType>(nx) * ny;
    // Two slices of slots; every row is set before it is read.
    std::unique_ptr<vtkIdType[]> buffers(new vtkIdType[2 * sliceSlots]);
    vtkIdType* previous = buffers.get();
    vtkIdType* current = buffers.get() + sliceSlots;
    vtkIdType edgeOffset[12];
    for (int e = 0; e < 12; ++e)
    {
      edgeOffset[e] = 3 * (static_cast<vtkIdType>(kCubeEdges[e].dj) * nx + kCubeEdges[e].di) + kCubeEdges[e].axis;
    }
    if (kBegin > 0)
    {
      this->NumberSlots(static_cast<int>(kBegin - 1), previous);
    }

    for (vtkIdType kk = kBegin; kk < kEnd; ++kk)
    {
      const int k = static_cast<int>(kk);
      vtkIdType id = pointBase + pointOffset[kk];
      vtkIdType triangle = triangleBase + triangleOffset[kk];
      for (int j = 0; j < ny; ++j)
      {
        const Rows r = this->RowsAt(j, k);
        int first, last;
        if (!this->Span(r, first, last))
        {
          continue;
        }
        for (int i = first; i <= last; ++i)
        {
          if (this->Uniform8(r, i))
          {
            i += 7;
            continue;
          }
          vtkIdType* slot = current + 3 * (static_cast<vtkIdType>(j) * nx + i);
          const int bits = this->Crossings(r, i);
          slot[0] = slot[1] = slot[2] = -1;
          if (bits)
          {
            const double s0 = this->S(i, j, k);
            double g0[3] = { 0, 0, 0 };
            if (needGradients)
            {
              this->Gradient(i, j, k, g0);
            }
            if (bits & 1)
            {
              this->template EmitPoint<0>(id, i, j, k, s0, g0);
              slot[0] = id++;
            }
            if (bits & 2)
            {
              this->template EmitPoint<1>(id, i, j, k, s0, g0);
              slot[1] = id++;
            }
            if (bits & 4)
            {
              this->template EmitPoint<2>(id, i, j, k, s0, g0);
              slot[2] = id++;
            }
          }
          if (!r.prevYZ || i + 1 == nx)
          {
            continue;
          }
          const int cubeCase = CubeCase(r, i);
          const int count = table.count[cubeCase];
          if (count == 0)
          {
            continue;
          }
          const vtkIdType here = 3 * (static_cast<vtkIdType>(j) * nx + i);
          const int* edges = table.edges[cubeCase];
          for (int n = 0; n < 3 * count; ++n)
          {
            const int e = edges[n];
            const vtkIdType* buffer = kCubeEdges[e].currentSlice ? current : previous;
            connectivity[3 * triangle + n] = buffer[here + edgeOffset[e]];
          }
          if (recordCells)
          {
            const vtkIdType cx = inExt[1] - inExt[0], cy = inExt[3] - inExt[2];
            const vtkIdType cell = (ext[0] + i - inExt[0]) +
              cx * ((ext[2] + j - 1 - inExt[2]) + cy * static_cast<vtkIdType>(ext[4] + k - 1 - inExt[4]));
            for (int n = 0; n < count; ++n)
            {
              triangleCell[triangle - triangleBase + n] = cell;
            }
          }
          triangle += count;
        }
      }
      std::swap(previous, current);
    }
  }
};

// Runs one pass of a sweep over slabs of slices on the SMP threads.
template <typename T, typename Pass>
void ForEachSlab(Sweep<T>& sweep, vtkIdType grain, Pass pass)
{
  vtkSMPTools::For(0, sweep.nz, grain,
    [&sweep, pass](vtkIdType kBegin, vtkIdType kEnd) { (sweep.*pass)(kBegin, kEnd); });
}

//------------------------------------------------------------------------------
// The arrays one run writes, grown value by value.
struct OutputArrays
{
  vtkNew<vtkPoints> points;
  vtkNew<vtkIdTypeArray> connectivity;
  vtkNew<vtkFloatArray> normals, gradients, scalars;
  std::vector<vtkIdType> edgeEnds, triangleCell;
  std::vector<double> edgeT;
  vtkIdType numPoints = 0, numTriangles = 0;
};

template <typename T>
void ContourImage(vtkModifiedSynchronizedTemplates3D* self, const int* ext, vtkImageData* input,
  const T* base, int numComponents, int component, double* values, int numValues,
  const unsigned char* ghosts, bool recordEdges, bool recordCells, OutputArrays& out)
{
  Sweep<T> sweep;
  sweep.ghosts = ghosts;
  int* inExt = input->GetExtent();
  std::copy(ext, ext + 6, sweep.ext);
  std::copy(inExt, inExt + 6, sweep.inExt);
  sweep.nx = ext[1] - ext[0] + 1;
  sweep.ny = ext[3] - ext[2] + 1;
  sweep.nz = ext[5] - ext[4] + 1;
  const vtkIdType px = inExt[1] - inExt[0] + 1, py = inExt[3] - inExt[2] + 1;
  sweep.inc[0] = numComponents;
  sweep.inc[1] = numComponents * px;
  sweep.inc[2] = numComponents * px * py;
  for (int a = 0; a < 3; ++a)
  {
    sweep.lo[a] = inExt[2 * a] - ext[2 * a];
    sweep.hi[a] = inExt[2 * a + 1] - ext[2 * a];
  }
  sweep.scalars = base + component + (ext[0] - inExt[0]) * sweep.inc[0] +
    (ext[2] - inExt[2]) * sweep.inc[1] + (ext[4] - inExt[4]) * sweep.inc[2];
  input->GetOrigin(sweep.origin);
  input->GetSpacing(sweep.spacing);
  sweep.computeNormals = self->GetComputeNormals() != 0;
  sweep.computeGradients = self->GetComputeGradients() != 0;
  sweep.computeScalars = self->GetComputeScalars() != 0;
  sweep.needGradients = sweep.computeNormals || sweep.computeGradients;
  sweep.recordEdges = recordEdges;
  sweep.recordCells = recordCells;
  sweep.inside.reset(new unsigned char[static_cast<size_t>(sweep.nx) * sweep.ny * sweep.nz]);
  sweep.rowFlags.reset(new typename Sweep<T>::RowFlags[static_cast<size_t>(sweep.ny) * sweep.nz]);
  sweep.pointOffset.resize(sweep.nz + 1);
  sweep.triangleOffset.resize(sweep.nz + 1);

  // Slabs of a few slices: each slab renumbers the slice below it once.
  const int threads = std::max(1, vtkSMPTools::GetEstimatedNumberOfThreads());
  const vtkIdType grain = std::max<vtkIdType>(2, sweep.nz / (4 * threads));

  // Count every value first so that the output arrays are sized once.
  std::vector<std::vector<vtkIdType>> pointOffsets(numValues), triangleOffsets(numValues);
  for (int v = 0; v < numValues; ++v)
  {
    sweep.value = values[v];
    ForEachSlab(sweep, grain, &Sweep<T>::Classify);
    ForEachSlab(sweep, grain, &Sweep<T>::Count);
    vtkIdType pointSum = 0, triangleSum = 0;
    for (int k = 0; k <= sweep.nz; ++k)
    {
      const vtkIdType p = k < sweep.nz ? sweep.pointOffset[k] : 0;
      const vtkIdType t = k < sweep.nz ? sweep.triangleOffset[k] : 0;
      sweep.pointOffset[k] = pointSum;
      sweep.triangleOffset[k] = triangleSum;
      pointSum += p;
      triangleSum += t;
    }
    pointOffsets[v] = sweep.pointOffset;
    triangleOffsets[v] = sweep.triangleOffset;
    out.numPoints += pointSum;
    out.numTriangles += triangleSum;
  }

  out.points->SetNumberOfPoints(out.numPoints);
  out.connectivity->SetNumberOfValues(3 * out.numTriangles);
  sweep.points = static_cast<vtkFloatArray*>(out.points->GetData())->GetPointer(0);
  sweep.connectivity = out.connectivity->GetPointer(0);
  if (sweep.computeNormals)
  {
    out.normals->SetNumberOfTuples(out.numPoints);
    sweep.normals = out.normals->GetPointer(0);
  }
  if (sweep.computeGradients)
  {
    out.gradients->SetNumberOfTuples(out.numPoints);
    sweep.gradients = out.gradients->GetPointer(0);
  }
  if (sweep.computeScalars)
  {
    out.scalars->SetNumberOfTuples(out.numPoints);
    sweep.scalarsOut = out.scalars->GetPointer(0);
  }
  if (recordEdges)
  {
    out.edgeEnds.resize(2 * out.numPoints);
    out.edgeT.resize(out.numPoints);
  }
  if (recordCells)
  {
    out.triangleCell.resize(out.numTriangles);
  }

  for (int v = 0; v < numValues; ++v)
  {
    sweep.value = values[v];
    if (numValues > 1)
    {
      ForEachSlab(sweep, grain, &Sweep<T>::Classify);
    }
    sweep.pointOffset.swap(pointOffsets[v]);
    sweep.triangleOffset.swap(triangleOffsets[v]);
    sweep.edgeEnds = recordEdges ? out.edgeEnds.data() + 2 * sweep.pointBase : nullptr;
    sweep.edgeT = recordEdges ? out.edgeT.data() + sweep.pointBase : nullptr;
    sweep.triangleCell = recordCells ? out.triangleCell.data() + sweep.triangleBase : nullptr;
    ForEachSlab(sweep, grain, &Sweep<T>::Generate);
    sweep.pointBase += sweep.pointOffset[sweep.nz];
    sweep.triangleBase += sweep.triangleOffset[sweep.nz];
    self->UpdateProgress(static_cast<double>(v + 1) / numValues);
  }
}

//------------------------------------------------------------------------------
// A cube with a hidden corner holds no surface: its triangles go, and so do the
// points that only they used (those on the edges that end at a hidden point).
void DropHiddenCubes(OutputArrays& out, const unsigned char* ghosts, const int inExt[6],
  bool normals, bool gradients, bool scalars, bool edges)
{
  const vtkIdType px = inExt[1] - inExt[0] + 1, py = inExt[3] - inExt[2] + 1;
  const vtkIdType cx = px - 1, cy = py - 1;
  auto cubeHidden = [&](vtkIdType cell) {
    const vtkIdType i = cell % cx, j = (cell / cx) % cy, k = cell / (cx * cy);
    for (int c = 0; c < 8; ++c)
    {
      const vtkIdType id = (i + (c & 1)) + px * ((j + ((c >> 1) & 1)) + py * (k + (c >> 2)));
      if (ghosts[id] & vtkDataSetAttributes::HIDDENPOINT)
      {
        return true;
      }
    }
    return false;
  };

  vtkIdType* connectivity = out.connectivity->GetPointer(0);
  std::vector<vtkIdType> newId(out.numPoints, -1);
  vtkIdType keptTriangles = 0;
  for (vtkIdType t = 0; t < out.numTriangles; ++t)
  {
    if (cubeHidden(out.triangleCell[t]))
    {
      continue;
    }
    for (int n = 0; n < 3; ++n)
    {
      const vtkIdType p = connectivity[3 * t + n];
      connectivity[3 * keptTriangles + n] = p;
      newId[p] = 0;
    }
    out.triangleCell[keptTriangles++] = out.triangleCell[t];
  }

  // Kept points move down in their order; every array of the points with them.
  float* points = static_cast<vtkFloatArray*>(out.points->GetData())->GetPointer(0);
  float* threes[3] = { points, normals ? out.normals->GetPointer(0) : nullptr,
    gradients ? out.gradients->GetPointer(0) : nullptr };
  float* ones = scalars ? out.scalars->GetPointer(0) : nullptr;
  vtkIdType keptPoints = 0;
  for (vtkIdType p = 0; p < out.numPoints; ++p)
  {
    if (newId[p] < 0)
    {
      continue;
    }
    const vtkIdType q = keptPoints++;
    newId[p] = q;
    for (float* a : threes)
    {
      if (a)
      {
        std::copy(a + 3 * p, a + 3 * p + 3, a + 3 * q);
      }
    }
    if (ones)
    {
      ones[q] = ones[p];
    }
    if (edges)
    {
      out.edgeEnds[2 * q] = out.edgeEnds[2 * p];
      out.edgeEnds[2 * q + 1] = out.edgeEnds[2 * p + 1];
      out.edgeT[q] = out.edgeT[p];
    }
  }
  for (vtkIdType v = 0; v < 3 * keptTriangles; ++v)
  {
    connectivity[v] = newId[connectivity[v]];
  }

  out.numPoints = keptPoints;
  out.numTriangles = keptTriangles;
  out.points->SetNumberOfPoints(keptPoints);
  out.connectivity->SetNumberOfValues(3 * keptTriangles);
  if (normals)
  {
    out.normals->SetNumberOfTuples(keptPoints);
  }
  if (gradients)
  {
    out.gradients->SetNumberOfTuples(keptPoints);
  }
  if (scalars)
  {
    out.scalars->SetNumberOfTuples(keptPoints);
  }
  out.triangleCell.resize(keptTriangles);
  if (edges)
  {
    out.edgeEnds.resize(2 * keptPoints);
    out.edgeT.resize(keptPoints);
  }
}
}

//------------------------------------------------------------------------------
vtkModifiedSynchronizedTemplates3D::vtkModifiedSynchronizedTemplates3D()
{
  this->ContourValues = vtkContourValues::New();
  this->ComputeNormals = 1;
  this->ComputeGradients = 0;
  this->ComputeScalars = 1;
  this->ArrayComponent = 0;
  std::fill(this->ExecuteExtent, this->ExecuteExtent + 6, 0);
  this->SetInputArrayToProcess(
    0, 0, 0, vtkDataObject::FIELD_ASSOCIATION_POINTS, vtkDataSetAttributes::SCALARS);
}

//------------------------------------------------------------------------------
vtkModifiedSynchronizedTemplates3D::~vtkModifiedSynchronizedTemplates3D()
{
  this->ContourValues->Delete();
}

//------------------------------------------------------------------------------
vtkMTimeType vtkModifiedSynchronizedTemplates3D::GetMTime()
{
  return std::max(this->Superclass::GetMTime(), this->ContourValues->GetMTime());
}

//------------------------------------------------------------------------------
int vtkModifiedSynchronizedTemplates3D::FillInputPortInformation(int, vtkInformation* info)
{
  info->Set(vtkAlgorithm::INPUT_REQUIRED_DATA_TYPE(), "vtkImageData");
  return 1;
}

//------------------------------------------------------------------------------
void vtkModifiedSynchronizedTemplates3D::ComputeExecuteExtent(
  vtkInformation* inInfo, vtkInformation* outInfo, int ext[6])
{
  int whole[6] = { 0, -1, 0, -1, 0, -1 };
  if (inInfo->Has(vtkStreamingDemandDrivenPipeline::WHOLE_EXTENT()))
  {
    inInfo->Get(vtkStreamingDemandDrivenPipeline::WHOLE_EXTENT(), whole);
  }
  int piece = 0, numPieces = 1, ghostLevels = 0;
  if (outInfo->Has(vtkStreamingDemandDrivenPipeline::UPDATE_PIECE_NUMBER()))
  {
    piece = outInfo->Get(vtkStreamingDemandDrivenPipeline::UPDATE_PIECE_NUMBER());
  }
  if (outInfo->Has(vtkStreamingDemandDrivenPipeline::UPDATE_NUMBER_OF_PIECES()))
  {
    numPieces = outInfo->Get(vtkStreamingDemandDrivenPipeline::UPDATE_NUMBER_OF_PIECES());
  }
  if (outInfo->Has(vtkStreamingDemandDrivenPipeline::UPDATE_NUMBER_OF_GHOST_LEVELS()))
  {
    ghostLevels = outInfo->Get(vtkStreamingDemandDrivenPipeline::UPDATE_NUMBER_OF_GHOST_LEVELS());
  }
  std::copy(whole, whole + 6, ext);
  if (numPieces > 1)
  {
    vtkNew<vtkExtentTranslator> translator;
    if (!translator->PieceToExtentThreadSafe(
          piece, numPieces, ghostLevels, whole, ext, translator->GetSplitMode(), 0))
    {
      const int empty[6] = { 0, -1, 0, -1, 0, -1 };
      std::copy(empty, empty + 6, ext);
    }
  }
}

//------------------------------------------------------------------------------
int vtkModifiedSynchronizedTemplates3D::RequestUpdateExtent(vtkInformation* vtkNotUsed(request),
  vtkInformationVector** inputVector, vtkInformationVector* outputVector)
{
  vtkInformation* inInfo = inputVector[0]->GetInformationObject(0);
  vtkInformation* outInfo = outputVector->GetInformationObject(0);
  int ext[6];
  this->ComputeExecuteExtent(inInfo, outInfo, ext);
  std::copy(ext, ext + 6, this->ExecuteExtent);

  // Gradients at the border of the piece need the points beyond it.
  if (this->ComputeGradients || this->ComputeNormals)
  {
    int whole[6];
    inInfo->Get(vtkStreamingDemandDrivenPipeline::WHOLE_EXTENT(), whole);
    for (int a = 0; a < 3; ++a)
    {
      if (ext[2 * a] <= ext[2 * a + 1])
      {
        ext[2 * a] = std::max(ext[2 * a] - 1, whole[2 * a]);
        ext[2 * a + 1] = std::min(ext[2 * a + 1] + 1, whole[2 * a + 1]);
      }
    }
  }
  inInfo->Set(vtkStreamingDemandDrivenPipeline::UPDATE_EXTENT(), ext, 6);
  return 1;
}

//------------------------------------------------------------------------------
int vtkModifiedSynchronizedTemplates3D::RequestData(vtkInformation* vtkNotUsed(request),
  vtkInformationVector** inputVector, vtkInformationVector* outputVector)
{
  vtkInformation* inInfo = inputVector[0]->GetInformationObject(0);
  vtkInformation* outInfo = outputVector->GetInformationObject(0);
  vtkImageData* input = vtkImageData::SafeDownCast(inInfo->Get(vtkDataObject::DATA_OBJECT()));
  if (!input)
  {
    return 1;
  }

  // The piece of this request, never beyond the points the input holds.
  this->ComputeExecuteExtent(inInfo, outInfo, this->ExecuteExtent);
  const int* inExt = input->GetExtent();
  for (int a = 0; a < 3; ++a)
  {
    this->ExecuteExtent[2 * a] = std::max(this->ExecuteExtent[2 * a], inExt[2 * a]);
    this->ExecuteExtent[2 * a + 1] = std::min(this->ExecuteExtent[2 * a + 1], inExt[2 * a + 1]);
  }

  this->ThreadedExecute(
    input, inInfo, outInfo, this->ExecuteExtent, this->GetInputArrayToProcess(0, inputVector));
  vtkPolyData* output = vtkPolyData::SafeDownCast(outInfo->Get(vtkDataObject::DATA_OBJECT()));
  if (output)
  {
    output->Squeeze();
  }
  return 1;
}

//------------------------------------------------------------------------------
void vtkModifiedSynchronizedTemplates3D::ThreadedExecute(vtkImageData* input,
  vtkInformation* vtkNotUsed(inInfo), vtkInformation* outInfo, int* ext, vtkDataArray* inScalars)
{
  vtkPolyData* output = vtkPolyData::SafeDownCast(outInfo->Get(vtkDataObject::DATA_OBJECT()));
  if (!output || !inScalars || ext[0] >= ext[1] || ext[2] >= ext[3] || ext[4] >= ext[5])
  {
    return;
  }
  const int numComponents = inScalars->GetNumberOfComponents();
  if (this->ArrayComponent < 0 || this->ArrayComponent >= numComponents)
  {
    vtkErrorMacro("Scalars have " << numComponents
                                  << " components. ArrayComponent must be smaller than "
                                  << numComponents);
    return;
  }
  const int numValues = this->ContourValues->GetNumberOfContours();
  double* values = this->ContourValues->GetValues();

  // Copies of the input's other point arrays, and its cell data per triangle.
  vtkPointData* inPD = input->GetPointData();
  vtkCellData* inCD = input->GetCellData();
  vtkPointData* outPD = output->GetPointData();
  vtkCellData* outCD = output->GetCellData();
  outPD->CopyAllOn();
  if (inScalars == inPD->GetScalars())
  {
    outPD->CopyScalarsOff();
  }
  else if (inScalars->GetName())
  {
    outPD->CopyFieldOff(inScalars->GetName());
  }
  // Hidden points hold no surface; their flags are not carried to the output.
  vtkUnsignedCharArray* ghostArray =
    vtkUnsignedCharArray::SafeDownCast(inPD->GetArray(vtkDataSetAttributes::GhostArrayName()));
  if (ghostArray && ghostArray->GetNumberOfValues() != input->GetNumberOfPoints())
  {
    ghostArray = nullptr;
  }
  const unsigned char* ghosts = ghostArray ? ghostArray->GetPointer(0) : nullptr;
  outPD->CopyFieldOff(vtkDataSetAttributes::GhostArrayName());
  outPD->InterpolateAllocate(inPD, 1024, 512);
  outCD->CopyAllocate(inCD, 1024, 512);
  const bool recordEdges = outPD->GetNumberOfArrays() > 0;
  const bool copyCells = outCD->GetNumberOfArrays() > 0;
  const bool recordCells = copyCells || ghosts;

  OutputArrays out;
  out.normals->SetNumberOfComponents(3);
  out.normals->SetName("Normals");
  out.gradients->SetNumberOfComponents(3);
  out.gradients->SetName("Gradients");
  out.scalars->SetName(inScalars->GetName());

  bool known = true;
  switch (inScalars->GetDataType())
  {
    vtkTemplateMacro(ContourImage(this, ext, input,
      static_cast<const VTK_TT*>(inScalars->GetVoidPointer(0)), numComponents, this->ArrayComponent,
      values, numValues, ghosts, recordEdges, recordCells, out));
    default:
      known = false;
  }
  if (!known)
  {
    return;
  }
  if (ghosts)
  {
    DropHiddenCubes(out, ghosts, input->GetExtent(), this->ComputeNormals != 0,
      this->ComputeGradients != 0, this->ComputeScalars != 0, recordEdges);
  }

  for (vtkIdType p = 0; recordEdges && p < out.numPoints; ++p)
  {
    outPD->InterpolateEdge(inPD, p, out.edgeEnds[2 * p], out.edgeEnds[2 * p + 1], out.edgeT[p]);
  }
  for (vtkIdType t = 0; copyCells && t < out.numTriangles; ++t)
  {
    outCD->CopyData(inCD, out.triangleCell[t], t);
  }

  vtkNew<vtkIdTypeArray> offsets;
  offsets->SetNumberOfValues(out.numTriangles + 1);
  for (vtkIdType t = 0; t <= out.numTriangles; ++t)
  {
    offsets->SetValue(t, 3 * t);
  }
  vtkNew<vtkCellArray> polys;
  polys->SetData(offsets, out.connectivity);
  output->SetPoints(out.points);
  output->SetPolys(polys);
  if (this->ComputeScalars)
  {
    outPD->SetScalars(out.scalars);
  }
  if (this->ComputeGradients)
  {
    outPD->SetVectors(out.gradients);
  }
  if (this->ComputeNormals)
  {
    outPD->SetNormals(out.normals);
  }
}

//------------------------------------------------------------------------------
void vtkModifiedSynchronizedTemplates3D::PrintSelf(ostream& os, vtkIndent indent)
{
  this->Superclass::PrintSelf(os, indent);
  this->ContourValues->PrintSelf(os, indent.GetNextIndent());
  os << indent << "Compute Normals: " << (this->ComputeNormals ? "On\n" : "Off\n");
  os << indent << "Compute Gradients: " << (this->ComputeGradients ? "On\n" : "Off\n");
  os << indent << "Compute Scalars: " << (this->ComputeScalars ? "On\n" : "Off\n");
  os << indent << "ArrayComponent: " << this->ArrayComponent << endl;
}
