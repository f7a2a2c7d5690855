/*
 * Keeps the records of a multi-object import in one global array and colours the model's vertices
 * from them. gImportedObjectCount is the number of objects in the model, while
 * gImportedObjectRecordCount is how many records are actually held; the two differ after an Append
 * whose old records did not cover the whole model, so every writer stops at the record count.
 * Colouring hands each record's colour to its next vertexCount vertices, so records must be in the
 * same order as the model's vertices. AddAppendedObjects remembers the count before the first
 * Append so that RevertImportedObjectsToBase can restore it, until KeepAppendedObjectsInBase makes
 * the appended objects part of the base.
 */
#include "formats/ImportedObjects.h"

#include <algorithm>

#include "app/model/Geometry.h"
#include "app/seam/UserInterface.h"
#include "app/model/ObjectColors.h"
#include "app/seam/ViewHooks.h"

ImportedObject* gImportedObjects = nullptr;
int gImportedObjectCount = 0;
int gImportedObjectRecordCount = 0;

ImportedObject::~ImportedObject() { ReleaseArrays(); }

void ImportedObject::ReleaseArrays() {
  DeleteModelArray(vertices);
  DeleteModelArray(texCoords);
  DeleteModelArray(faces);
}

// The old records are freed first, so any pointer into the previous array is dangling afterwards.
// The record count stays 0 when count is not positive or the allocation fails.
ImportedObject* NewImportedObjects(int count) {
  FreeImportedObjects();
  if (count <= 0) return nullptr;
  gImportedObjects = NewModelArray<ImportedObject>(count);
  if (gImportedObjects) gImportedObjectRecordCount = count;
  return gImportedObjects;
}

void FreeImportedObjects() {
  DeleteModelArray(gImportedObjects);
  gImportedObjectRecordCount = 0;
}

void FreeImportWorkArrays() {
  // Every reader here releases its work arrays before it returns: nothing is left over.
}

void ResetImportState() {
  gImportedObjectCount = 0;
  KeepAppendedObjectsInBase();
  FreeImportWorkArrays();
}

namespace {

// A channel still unset (-1) shows as 0, never as a negative colour.
float Channel(float value) { return value < 0.0f ? 0.0f : value; }

// A colour already set is kept. Palette entries are used only for the first 100 objects and only
// when a palette exists, except entry 0, which falls back to grey. For example, object 150 gets
// random channels even with usePalette.
void GiveColor(ImportedObject* object, bool usePalette, int index) {
  if (object->HasColor()) return;
  if (usePalette && index < 100 && (gObjectPalette || index == 0)) {
    // Without the view's palette (headless) entry 0 is still its grey.
    const ColorRGBA entry = gObjectPalette ? gObjectPalette[index] : ColorRGBA{0.6f, 0.6f, 0.6f, 1.0f};
    object->red = entry.r;
    object->green = entry.g;
    object->blue = entry.b;
  } else {
    object->red = RandomFraction();
    object->green = RandomFraction();
    object->blue = RandomFraction();
  }
  object->alpha = 1.0f;
}

}  // namespace

void ApplyObjectColors(bool usePalette, int objectCount) {
  // An empty model or a single object is left uncoloured. Clamping to the record count keeps reads
  // inside gImportedObjects. The at < gVertexCount test stops writes when the records count more
  // vertices than the model has.
  if (!gVertices || gVertexCount <= 0 || objectCount <= 1 || !gImportedObjects) return;
  objectCount = std::min(objectCount, gImportedObjectRecordCount);
  SetMenuCheck(kColorsMenuPath, false);
  gColorsShown = 0;
  AllocateColorArray();
  int at = 0;
  for (int i = 0; i < objectCount; ++i) {
    ImportedObject& object = gImportedObjects[i];
    GiveColor(&object, usePalette, i);
    const ColorRGBA color{Channel(object.red), Channel(object.green), Channel(object.blue), 1.0f};
    for (int k = 0; k < object.vertexCount && at < gVertexCount; ++k) gVertexColors[at++] = color;
  }
  RefreshView(ViewRefresh::ColorsRebuilt, gVertexCount);
  gColorsShown = 1;
  SetMenuCheck(kColorsMenuPath, true);
}

void FillObjectColors(ColorRGBA* destination) {
  if (!gImportedObjects || !destination) return;
  FillRecordColors(gImportedObjects, gImportedObjectRecordCount, destination);
}

// Writes the sum of all records' vertexCount with no bound, so destination must hold that many
// entries. Colours come only from the records or at random, never from the palette.
void FillRecordColors(ImportedObject* records, int count, ColorRGBA* destination) {
  int at = 0;
  for (int i = 0; i < count; ++i) {
    ImportedObject& object = records[i];
    GiveColor(&object, false, i);
    const ColorRGBA color{Channel(object.red), Channel(object.green), Channel(object.blue), 1.0f};
    for (int k = 0; k < object.vertexCount; ++k) destination[at++] = color;
  }
}

// ---- the object count across Append and Revert ------------------------------------

namespace {
// The object count before the first Append since the base was set; -1 when nothing was appended.
int gObjectCountBeforeAppends = -1;
}  // namespace

// For example, 3 objects with 3 records plus 2 appended gives 5 records and a count of 5. With
// only 2 records for 3 objects, the old records are dropped: 2 records and a count of 5. take
// copies counts, colours and name but no array pointers, so the joined records own no arrays.
void AddAppendedObjects(ImportedObject* appended, int appendedCount) {
  if (gObjectCountBeforeAppends < 0) gObjectCountBeforeAppends = gImportedObjectCount;
  // The old records stay when they describe the whole model; otherwise only the new ones are known.
  const int kept = gImportedObjects && gImportedObjectRecordCount == gImportedObjectCount ? gImportedObjectRecordCount : 0;
  ImportedObject* joined = NewModelArray<ImportedObject>(static_cast<long long>(kept) + appendedCount);
  ExitIfAllocFailed0(joined);
  if (!joined) return;
  auto take = [](ImportedObject& to, ImportedObject& from) {
    to.vertexCount = from.vertexCount;
    to.faceCount = from.faceCount;
    to.red = from.red;
    to.green = from.green;
    to.blue = from.blue;
    to.alpha = from.alpha;
    std::copy(from.name, from.name + sizeof from.name, to.name);
  };
  for (int i = 0; i < kept; ++i) take(joined[i], gImportedObjects[i]);
  for (int i = 0; i < appendedCount; ++i) take(joined[kept + i], appended[i]);
  const int objects = gImportedObjectCount + appendedCount;
  FreeImportedObjects();
  gImportedObjects = joined;
  gImportedObjectRecordCount = kept + appendedCount;
  gImportedObjectCount = objects;
}

// Only the record count is lowered; the array stays allocated until it holds no records.
void RevertImportedObjectsToBase() {
  if (gObjectCountBeforeAppends < 0) return;
  gImportedObjectCount = gObjectCountBeforeAppends;
  gObjectCountBeforeAppends = -1;
  if (gImportedObjectRecordCount > gImportedObjectCount) gImportedObjectRecordCount = gImportedObjectCount;
  if (gImportedObjectRecordCount == 0) FreeImportedObjects();
}

void KeepAppendedObjectsInBase() { gObjectCountBeforeAppends = -1; }

// Each append helper returns the next free index, so calls can be chained object after object.
int AppendFloat3Array(Float3* destination, int at, const Float3* source, int count) {
  std::copy(source, source + count, destination + at);
  return at + count;
}

int AppendFloat2Array(Float2* destination, int at, const Float2* source, int count) {
  std::copy(source, source + count, destination + at);
  return at + count;
}

// Faces index the object's own vertices, so each index is shifted by offset, the number of
// vertices already written. With offset 100, the triangle (0,1,2) becomes (100,101,102).
int AppendOffsetTriangles(Int3* destination, int at, const Int3* source, int count, int offset) {
  for (int i = 0; i < count; ++i)
    destination[at + i] = Int3{source[i].v0 + offset, source[i].v1 + offset, source[i].v2 + offset};
  return at + count;
}
