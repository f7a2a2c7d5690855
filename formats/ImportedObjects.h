// The objects of the last multi-object import, merged into the model object after
// object, and the colouring of the model by objects.
#pragma once

#include "app/model/Model.h"

struct ImportedObject {
  Float3* vertices = nullptr;   // owned until merged into the model
  Float2* texCoords = nullptr;
  Int3* faces = nullptr;        // indices into the object's own vertices
  int vertexCount = 0;
  int faceCount = 0;
  float red = -1.0f, green = -1.0f, blue = -1.0f;  // -1 = unset
  float alpha = 1.0f;
  char name[20] = {};

  ImportedObject() = default;
  ImportedObject(const ImportedObject&) = delete;
  ImportedObject& operator=(const ImportedObject&) = delete;
  ~ImportedObject();
  bool HasColor() const { return red >= 0.0f || green >= 0.0f || blue >= 0.0f; }
  void ReleaseArrays();
};

extern ImportedObject* gImportedObjects;
// The number of objects of the model (an Append adds its objects to it).
extern int gImportedObjectCount;
// The number of records gImportedObjects holds; writers walk no more than these.
extern int gImportedObjectRecordCount;

// Frees the work arrays of the file-format code.
void FreeImportWorkArrays();
// ResetSystem's share: no imported objects, no work arrays.
void ResetImportState();

// Replaces the records by count new ones (all unset); null on count 0.
ImportedObject* NewImportedObjects(int count);
void FreeImportedObjects();

// Colours the model's vertices object by object (only for two objects or more).
void ApplyObjectColors(bool usePalette, int objectCount);
// Append's variant: one colour per vertex of every record into destination.
void FillObjectColors(ColorRGBA* destination);
// The same for count given records (none of the globals are read).
void FillRecordColors(ImportedObject* records, int count, ColorRGBA* destination);
int AppendFloat3Array(Float3* destination, int at, const Float3* source, int count);
int AppendFloat2Array(Float2* destination, int at, const Float2* source, int count);
int AppendOffsetTriangles(Int3* destination, int at, const Int3* source, int count, int offset);

// Append's objects: the appended records' counts and colours join the records (after the
// old ones when those describe the whole model), and the object count grows by them.
void AddAppendedObjects(ImportedObject* appended, int appendedCount);
// Revert to the base model: the object count and records as before the first Append.
void RevertImportedObjectsToBase();
// A new base (an internal backup, a new model): appended objects belong to it.
void KeepAppendedObjectsInBase();
