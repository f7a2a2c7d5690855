// The one current model: plain records, the global arrays and counts that hold
// it, their allocation and release, and the numbered out-of-memory reports.
// Every subsystem reads and writes these directly on the GUI thread.
#pragma once

#include <cstddef>
#include <exception>
#include <new>

class Fl_Widget;

struct Float3 {
  float x = 0.0f, y = 0.0f, z = 0.0f;
};
struct Int3 {
  int v0 = 0, v1 = 0, v2 = 0;
};
struct Float2 {
  float u = 0.0f, v = 0.0f;
};
struct ColorRGBA {
  float r = 0.0f, g = 0.0f, b = 0.0f, a = 1.0f;
};
static_assert(sizeof(Float3) == 12 && sizeof(Int3) == 12 && sizeof(Float2) == 8 && sizeof(ColorRGBA) == 16,
              "the model records are uploaded to GL and written to files as they are");

// Per-vertex neighbourhood; lists of kAdjacencyListLimit or more entries are kept with count 0.
// The record owns its two lists.
struct VertexAdjacency {
  int isBorder = 0;
  int* neighbourVertices = nullptr;
  int neighbourVertexCount = 0;
  int* incidentTriangles = nullptr;
  int incidentTriangleCount = 0;

  VertexAdjacency() = default;
  VertexAdjacency(const VertexAdjacency&) = delete;
  VertexAdjacency& operator=(const VertexAdjacency&) = delete;
  ~VertexAdjacency() {
    delete[] neighbourVertices;
    delete[] incidentTriangles;
  }
};
constexpr int kAdjacencyListLimit = 10000;

// neighbour[k]: the triangle across edge k ((v0,v1), (v1,v2), (v2,v0)), -1 on a border;
// oppositeVertex[k]: that neighbour's vertex off the shared edge, 0 without a neighbour.
struct TriangleNeighbours {
  int neighbour[3] = {0, 0, 0};
  int oppositeVertex[3] = {0, 0, 0};
};

// ---- the model -----------------------------------------------------------------

extern Float3* gVertices;
extern Int3* gTriangles;
extern Float3* gFaceNormals;
extern Float3* gVertexNormals;
extern ColorRGBA* gVertexColors;       // null: the model has no colours
extern Float2* gTexCoords;             // imported texture coordinates
extern Float3* gGeneratedTexCoords;    // made by the texturing tools
extern Float3* gOffsetVertices;        // offset surface (CNC and export commands allocate it)
extern Float3* gVertexNormalLines;     // 2 per vertex
extern Float3* gFaceNormalLines;       // 2 per triangle
extern Float3* gBorderEdgeLines;       // 2 per border edge
extern Float3* gBackupVertices;
extern Int3* gBackupTriangles;
extern ColorRGBA* gBackupColors;

extern int gVertexCount;
extern int gTriangleCount;             // 0 = point cloud
extern int gBaseVertexCount;           // where the model as loaded or backed up ends
extern int gBaseTriangleCount;
extern int gColorsShown;               // mirrors "Rendering/Render/Colors"
extern int gPatchCount;                // scanned or batch-imported patches in use (ScanPatch.h)
extern int gBackupVertexCount;         // entries in gBackupVertices (0 without a backup)
extern int gBackupTriangleCount;       // entries in gBackupTriangles
extern int gBackupColorCount;          // entries in gBackupColors (the colour tools refill it too)

extern Float3 gBoundingBoxMax;
extern Float3 gBoundingBoxMin;
extern Float3 gBoundingBoxCenter;
extern Float3 gBoundingBoxSize;

extern VertexAdjacency* gVertexAdjacency;
extern TriangleNeighbours* gTriangleNeighbours;
extern int gVertexAdjacencyStale;
extern int gTriangleNeighboursStale;
extern int gBorderEdgeCount;

// The menu path whose check mark follows gColorsShown.
constexpr const char* kColorsMenuPath = "Rendering/Render/Colors";
// The menu item of the "Points" toggle.
constexpr const char* kPointsMenuPath = "Rendering/Render/Points";

// ---- allocation ----------------------------------------------------------------

// Test hook: -1 = off; n >= 0 = the allocation after n more successful ones fails.
extern int gFailAllocationAfter;
// True when count elements of elementSize bytes may be requested: no negative
// count, no size overflow, no injected failure.
bool AllocationPermitted(long long count, std::size_t elementSize);

// count value-initialised elements, or null (never throws).
template <class T>
T* NewModelArray(long long count) {
  if (!AllocationPermitted(count, sizeof(T))) return nullptr;
  return new (std::nothrow) T[static_cast<std::size_t>(count)]();
}

template <class T>
void DeleteModelArray(T*& array) {
  delete[] array;
  array = nullptr;
}

void AllocateModelArrays();
void AllocateGeneratedTexCoords();
void AllocateColorArray();
void FreeModelArrays();
// Frees what the model can do without: offset surface, texture coordinates, normal and
// border lines, the CNC tool path, the backup and the adjacency tables.
void ReleaseAdditionalMemory();
void ReleaseBackup();
// Shows the vertex colours: colour buffer made again, Colors checked.
void EnableVertexColors(int vertexCount);
// "Reset to Original Color", and the commands that replace the geometry: with colours and
// vertices, frees the colours, unchecks "Rendering/Render/Colors" and applies the default
// material.
void ClearVertexColors(Fl_Widget* widget = nullptr, void* data = nullptr);
// ClearModel's share: the geometry, its companions and the counts; colours stay.
void ClearModelArrays();
// ResetSystem's share: ClearModelArrays, the colours (Colors unchecked), border lines
// and the patch count (the patch records stay for the next scan).
void ResetModel();

void AllocateVertexAdjacency(int count);
void FreeVertexAdjacency();
void AllocateTriangleNeighbours();
void FreeTriangleNeighbours();

void AppendTriangle(int i0, int i1, int i2);
void SetTriangle(int i0, int i1, int i2, int index);
int RemoveFloat3At(int index, Float3* array, int count);
int RemoveVertexColorAt(int index);

// ---- commands without a model ----------------------------------------------------

constexpr const char* kImportModelFirstText = "Why don't you import a model first?";
// What a command that needs a model says when there is none, no vertex and no patch (one
// box, as the other commands do); true then, and the command does nothing.
bool RefuseWithoutModel();

// ---- out-of-memory family ("Memory Allocation Error - #N") -----------------------

extern const char* const kOutOfMemoryText;       // text A
extern const char* const kSomethingWentWrongText; // text B
// Shows the numbered box; when fatal, pauses a second and shuts the program down.
void ReportOutOfMemory(int number, bool fatal);

void ExitIfAllocFailed0(const void* p);
void ExitIfAllocFailed1(const void* p);
void ExitIfAllocFailed2(const void* p);
void ExitIfAllocFailed3();
void ExitIfAllocFailed4(const void* p);
int CheckAllocation6(const void* p);
int CheckAllocation1(const void* p);
[[noreturn]] void ExitOnAllocFailure10();
// The exception path around VTK, PCL and scan processing; what is printed first when given.
void ReportAllocFailure11(int exitAfter, const char* what = nullptr);

// A failed allocation of one kind, thrown where the whole operation is refused and the program
// goes on (a reader filling its staging arrays); number is the family's number of that kind.
struct AllocationFailure : std::bad_alloc {
  explicit AllocationFailure(int kind) : number(kind) {}
  const char* what() const noexcept override { return "memory allocation failed"; }
  int number;
};
[[noreturn]] void ThrowAllocationFailure(int number);
// The family's number for a failed allocation: the one it carries, else otherwise.
int AllocationFailureNumber(const std::bad_alloc& failure, int otherwise);
// The report of what escaped an operation that leaves the model as it was: a failed allocation
// gives text A under its number (0 when it carries none), anything else the exception path's
// #11, its text printed first; neither ends the program.
void ReportEscapedFailure(std::exception_ptr failure);
