/*
 * Defines the model's global arrays, counts, bounding box and adjacency tables, and manages their
 * lifetime. Every array comes from NewModelArray, whose gate AllocationPermitted refuses negative
 * or overflowing sizes and applies the failure-injection counter. The Allocate functions size
 * arrays from the current counts, so those counts must be set first. The Free, Release, Clear and
 * Reset functions nest, and because DeleteModelArray nulls each pointer, freeing an array twice
 * does nothing. Failures go to ReportOutOfMemory by number: the fatal ones end the program after
 * their box, the others return 0 or false to the caller.
 */
#include "app/model/Model.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/model/Normals.h"
#include "app/seam/UserInterface.h"
#include "app/seam/ViewHooks.h"
#include "cnc/CncState.h"

Float3* gVertices = nullptr;
Int3* gTriangles = nullptr;
Float3* gFaceNormals = nullptr;
Float3* gVertexNormals = nullptr;
ColorRGBA* gVertexColors = nullptr;
Float2* gTexCoords = nullptr;
Float3* gGeneratedTexCoords = nullptr;
Float3* gOffsetVertices = nullptr;
Float3* gVertexNormalLines = nullptr;
Float3* gFaceNormalLines = nullptr;
Float3* gBorderEdgeLines = nullptr;
Float3* gBackupVertices = nullptr;
Int3* gBackupTriangles = nullptr;
ColorRGBA* gBackupColors = nullptr;

int gVertexCount = 0;
int gTriangleCount = 0;
int gBaseVertexCount = 0;
int gBaseTriangleCount = 0;
int gColorsShown = 0;
int gPatchCount = 0;
int gBackupVertexCount = 0;
int gBackupTriangleCount = 0;
int gBackupColorCount = 0;

Float3 gBoundingBoxMax;
Float3 gBoundingBoxMin;
Float3 gBoundingBoxCenter;
Float3 gBoundingBoxSize;

VertexAdjacency* gVertexAdjacency = nullptr;
TriangleNeighbours* gTriangleNeighbours = nullptr;
int gVertexAdjacencyStale = 1;
int gTriangleNeighboursStale = 1;
int gBorderEdgeCount = 0;

int gFailAllocationAfter = -1;

const char* const kOutOfMemoryText = "Your computer RAM memory is not enough to process this operation.";
const char* const kSomethingWentWrongText =
    "Something went wrong (might be your computer RAM memory is not enough to process this operation).";

// ---- allocation ------------------------------------------------------------------

bool AllocationPermitted(long long count, std::size_t elementSize) {
  // Checked before the overflow test: a negative count cast to unsigned would pass as a huge one.
  if (count < 0) return false;
  // new[] of a size past PTRDIFF_MAX throws even in its nothrow form; refuse it here.
  if (elementSize != 0 && static_cast<unsigned long long>(count) > PTRDIFF_MAX / elementSize) return false;
  // The hook counts every permitted request. With gFailAllocationAfter = 2, the first call lowers
  // it to 1 and the second to 0; the third sees 0, switches the hook off (-1) and is refused, so
  // exactly one allocation fails.
  if (gFailAllocationAfter >= 0) {
    if (gFailAllocationAfter == 0) {
      gFailAllocationAfter = -1;
      return false;
    }
    --gFailAllocationAfter;
  }
  return true;
}

// Sizes come from gVertexCount and gTriangleCount as they stand, so set them first. A null array
// gives the fatal report (#1 for triangles, #0 for the others). The base counts then record where
// the loaded model ends.
void AllocateModelArrays() {
  const int vertexCount = gVertexCount;
  const int triangleCount = gTriangleCount;
  gVertices = NewModelArray<Float3>(vertexCount);
  ExitIfAllocFailed0(gVertices);
  gTriangles = NewModelArray<Int3>(triangleCount);
  ExitIfAllocFailed1(gTriangles);
  gFaceNormals = NewModelArray<Float3>(triangleCount);
  ExitIfAllocFailed0(gFaceNormals);
  gVertexNormals = NewModelArray<Float3>(vertexCount);
  ExitIfAllocFailed0(gVertexNormals);
  gBaseTriangleCount = triangleCount;
  gBaseVertexCount = vertexCount;
}

// The old array is freed before the new one is made. ExitIfAllocFailed3 reads gGeneratedTexCoords
// itself, which is why it takes no argument.
void AllocateGeneratedTexCoords() {
  DeleteModelArray(gGeneratedTexCoords);
  gGeneratedTexCoords = NewModelArray<Float3>(gVertexCount);
  ExitIfAllocFailed3();
}

void AllocateColorArray() {
  DeleteModelArray(gVertexColors);
  gVertexColors = NewModelArray<ColorRGBA>(gVertexCount);
  ExitIfAllocFailed2(gVertexColors);
}

// Counts, colours, border lines and the backup are left as they are; ClearModelArrays and
// ReleaseBackup handle those.
void FreeModelArrays() {
  DeleteModelArray(gVertices);
  DeleteModelArray(gOffsetVertices);
  DeleteModelArray(gTriangles);
  DeleteModelArray(gFaceNormals);
  DeleteModelArray(gVertexNormals);
  DeleteModelArray(gGeneratedTexCoords);
  DeleteModelArray(gTexCoords);
  DeleteModelArray(gFaceNormalLines);
  DeleteModelArray(gVertexNormalLines);
}

void ReleaseBackup() {
  DeleteModelArray(gBackupVertices);
  DeleteModelArray(gBackupTriangles);
  DeleteModelArray(gBackupColors);
  gBackupVertexCount = 0;
  gBackupTriangleCount = 0;
  gBackupColorCount = 0;
}

// The normal-line toggles are switched off because the arrays they draw from are freed just
// before.
void ReleaseAdditionalMemory() {
  DeleteModelArray(gOffsetVertices);
  DeleteModelArray(gGeneratedTexCoords);
  DeleteModelArray(gTexCoords);
  // The tool path's array holds a million records (60 MB) once recording has started.
  FreeToolPathArray();
  DeleteModelArray(gBorderEdgeLines);
  DeleteModelArray(gVertexNormalLines);
  SetViewToggle(kToggleVertexNormals, false);
  DeleteModelArray(gFaceNormalLines);
  SetViewToggle(kToggleFaceNormals, false);
  ReleaseBackup();
  FreeVertexAdjacency();
  FreeTriangleNeighbours();
}

// Does nothing without a colour array, so the menu check and gColorsShown never claim colours that
// do not exist.
void EnableVertexColors(int vertexCount) {
  if (!gVertexColors) return;
  RefreshView(ViewRefresh::ColorsRebuilt, vertexCount);
  gColorsShown = 1;
  SetMenuCheck(kColorsMenuPath, true);
}

// The two unused parameters let this serve as a widget callback. It returns early unless there are
// colours and at least one vertex.
void ClearVertexColors(Fl_Widget*, void*) {
  if (!gVertexColors || !gVertices || gVertexCount <= 0) return;
  DeleteModelArray(gVertexColors);
  gColorsShown = 0;
  SetMenuCheck(kColorsMenuPath, false);
  ApplyDefaultViewMaterial();
  RequestViewRedraw();
}

// A return of true means the caller must stop. A model made only of patches, with no vertices,
// still counts as present.
bool RefuseWithoutModel() {
  // Patches are the model of the commands that work on them.
  if ((gVertices && gVertexCount > 0) || gPatchCount > 0) return false;
  ShowMessageBox(kImportModelFirstText, "Error", MessageIcon::Information);
  return true;
}

// The adjacency tables go before the geometry they index. ReleaseAdditionalMemory frees some
// arrays a second time; since DeleteModelArray nulls them, that does nothing.
void ClearModelArrays() {
  FreeVertexAdjacency();
  FreeTriangleNeighbours();
  FreeModelArrays();
  gVertexCount = 0;
  gTriangleCount = 0;
  ReleaseAdditionalMemory();
  DeleteModelArray(gTexCoords);
}

void ResetModel() {
  ClearModelArrays();
  gPatchCount = 0;
  DeleteModelArray(gBorderEdgeLines);
  DeleteModelArray(gVertexColors);
  gColorsShown = 0;
  SetMenuCheck(kColorsMenuPath, false);
}

// ---- element edits -------------------------------------------------------------------

void SetTriangle(int i0, int i1, int i2, int index) {
  // The face normal is taken from the vertex positions at call time, so the vertices must be in
  // place first. For a degenerate triangle, ComputeTriangleNormal writes a zero vector.
  gTriangles[index] = Int3{i0, i1, i2};
  ComputeTriangleNormal(gVertices[i0], gVertices[i1], gVertices[i2], &gFaceNormals[index]);
}

// Nothing grows here: gTriangles and gFaceNormals must already have room for gTriangleCount + 1
// entries.
void AppendTriangle(int i0, int i1, int i2) {
  SetTriangle(i0, i1, i2, gTriangleCount);
  ++gTriangleCount;
}

// With count 5 and index 1, elements 2..4 move down to 1..3 and 4 is returned. For the last index
// nothing moves; the element is dropped by the smaller count. An index out of range still returns
// count - 1.
int RemoveFloat3At(int index, Float3* array, int count) {
  if (index >= 0 && index < count - 1)
    std::memmove(array + index, array + index + 1, sizeof(Float3) * static_cast<std::size_t>(count - 1 - index));
  return count - 1;
}

// Only the colour array shifts. The caller must store the returned count itself, since
// gVertexCount is not changed here.
int RemoveVertexColorAt(int index) {
  const int count = gVertexCount;
  if (gVertexColors && index >= 0 && index < count - 1)
    std::memmove(gVertexColors + index, gVertexColors + index + 1,
                 sizeof(ColorRGBA) * static_cast<std::size_t>(count - 1 - index));
  return count - 1;
}

// ---- out-of-memory family --------------------------------------------------------------

void ReportOutOfMemory(int number, bool fatal) {
  const std::string caption = "Memory Allocation Error - #" + std::to_string(number);
  // Only #11 uses the "something went wrong" text; every other number uses the plain out-of-memory
  // text.
  const char* const text = number == 11 ? kSomethingWentWrongText : kOutOfMemoryText;
  // The program ends after a fatal report: a hold (a batch import reading a file) would never show it.
  if (fatal)
    ShowMessageBoxNow(text, caption, MessageIcon::Error);
  else
    ShowMessageBox(text, caption, MessageIcon::Error);
  if (number == 11) EndProgressBar();
  if (fatal) {
    // The pause lets the box be seen before shutdown.
    PauseMilliseconds(1000);
    ShutdownApplication(1);
  }
}

void ExitIfAllocFailed0(const void* p) {
  if (!p) ReportOutOfMemory(0, true);
}
void ExitIfAllocFailed1(const void* p) {
  if (!p) ReportOutOfMemory(1, true);
}
void ExitIfAllocFailed2(const void* p) {
  if (!p) ReportOutOfMemory(2, true);
}
void ExitIfAllocFailed3() {
  if (!gGeneratedTexCoords) ReportOutOfMemory(3, true);
}
void ExitIfAllocFailed4(const void* p) {
  if (!p) ReportOutOfMemory(4, true);
}
// Non-fatal check: returns 1 when p is present, otherwise shows #6 and returns 0 so the caller can
// stop.
int CheckAllocation6(const void* p) {
  if (p) return 1;
  ReportOutOfMemory(6, false);
  return 0;
}
int CheckAllocation1(const void* p) {
  if (p) return 1;
  ReportOutOfMemory(1, false);
  return 0;
}
void ExitOnAllocFailure10() {
  ReportOutOfMemory(10, true);
  ShutdownApplication(1);  // not reached: the report above ends the program
}
// The text is printed and flushed before the box, so it reaches stdout even if the program ends.
// The report is fatal only when exitAfter is non-zero.
void ReportAllocFailure11(int exitAfter, const char* what) {
  if (what) {
    std::printf("%s\n", what);
    std::fflush(stdout);
  }
  ReportOutOfMemory(11, exitAfter != 0);
}

void ThrowAllocationFailure(int number) { throw AllocationFailure(number); }

// Only an AllocationFailure carries a number; a plain std::bad_alloc gets the value of otherwise.
int AllocationFailureNumber(const std::bad_alloc& failure, int otherwise) {
  const auto* kind = dynamic_cast<const AllocationFailure*>(&failure);
  return kind ? kind->number : otherwise;
}

// std::bad_alloc derives from std::exception, so it must be caught first; in the other order a
// failed allocation would be reported as #11.
void ReportEscapedFailure(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::bad_alloc& e) {
    // The bar is idle behind the box: what it counted has stopped.
    EndProgressBar();
    ReportOutOfMemory(AllocationFailureNumber(e, 0), false);
  } catch (const std::exception& e) {
    ReportAllocFailure11(0, e.what());
  } catch (...) {
    ReportAllocFailure11(0, "an unknown exception");
  }
}
