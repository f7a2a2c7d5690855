// The one internal backup of the model (Tools > Backup) and the split and join of the base part and
// an appended part of the model.
#pragma once

#include "app/model/Model.h"

class Fl_Widget;

// "Create Internal Backup for Revert": merges duplicate vertices, copies vertices, triangles and colours
// into the backup arrays, makes the current counts the base counts and says so in the status line.
void CreateInternalBackup(Fl_Widget* widget = nullptr, void* userData = nullptr);
extern const char* const kBackupCreatedText;

// The backup arrays with their counts, taken out of the globals while a command rebuilds the model
// from the current one (the rebuild's reset would free them).
struct DetachedBackup {
  Float3* vertices = nullptr;
  Int3* triangles = nullptr;
  ColorRGBA* colors = nullptr;
  int vertexCount = 0, triangleCount = 0, colorCount = 0;
};
// Moves the backup out of the globals, which are left without one.
DetachedBackup DetachBackup();
// Puts a detached backup back in place of whatever backup there is.
void AttachBackup(const DetachedBackup& backup);
// (Re)allocates the backup arrays for the current counts; false (after the "#1" report) when memory ran
// out, and then no backup array is left.
bool AllocateBackupArrays();
// Copies vertices 0 .. gBaseVertexCount-1 into base and the rest into appended (null only when there is no
// appended part).
void SplitOriginalAndAppendedVertices(Float3* base, Float3* appended);
// Writes both parts back into gVertices (which must hold baseCount + appendedCount) and, with colours,
// gives each part one colour: the base part that of vertex 0, the appended part that of its own last vertex.
void JoinOriginalAndAppendedVertices(const Float3* base, const Float3* appended, int baseCount, int appendedCount);
