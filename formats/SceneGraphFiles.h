// VRML97 and X3D files through the scene graph (platform/SceneGraph.h): every Shape
// whose geometry is an IndexedFaceSet becomes an object with its Material's diffuse
// colour; and the X3D writer (the model as one shape).
#pragma once

#include <memory>

#include "formats/ImportedObjects.h"
#include "platform/SceneGraph.h"

// The Shapes of a loaded graph that give an object: an IndexedFaceSet geometry with a coordIndex field.
int CountSceneGraphShapes(const SceneGraph* graph);

enum class SceneShapes { Read, Refused };
// Fills recordCount records (CountSceneGraphShapes of them) in walk order; polygons are
// fanned from their first index, a face may end at the list's end without -1. Refused
// when an index names no point of its Coordinate or a value is no whole number.
SceneShapes ReadSceneGraphShapes(const SceneGraph* graph, ImportedObject* records, int recordCount);

// The file's objects as records with their arrays; false (nothing kept, the graph
// released) when the file does not load, has no usable shape or is refused.
bool ReadSceneGraphObjects(const char* path, std::unique_ptr<ImportedObject[]>* records, int* recordCount,
                           long long* vertexTotal, long long* faceTotal);

// Replaces the model by the file's objects; false, the model untouched, otherwise.
bool ImportSceneGraphFile(const char* path);

bool WriteX3D(const char* path);
