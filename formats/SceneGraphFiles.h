// VRML97 and X3D files through the scene graph (platform/SceneGraph.h): every copy of
// a Shape whose geometry is an IndexedFaceSet (each USE is a copy) becomes an object
// with its Material's diffuse colour, placed by the Transforms above it; the other
// shapes (Box, IndexedTriangleSet, a prototype's instance, ...) are left out and named;
// and the X3D writer (the model as one shape).
#pragma once

#include <memory>

#include "formats/ImportedObjects.h"
#include "platform/SceneGraph.h"

// The Shape copies of a loaded graph that give an object: an IndexedFaceSet geometry with a
// coordIndex field. Counted without copying anything; 0 for a graph nested too deeply.
int CountSceneGraphShapes(const SceneGraph* graph);

enum class SceneShapes { Read, Refused };
// Fills recordCount records (CountSceneGraphShapes of them) in walk order, the points
// placed by the transforms above each copy; polygons are
// fanned from their first index, a face may end at the list's end without -1. Refused
// when an index names no point of its Coordinate or a value is no whole number, when a
// transform field is not the count of numbers it takes, a transform value does not fit
// a model's floats or the transforms carry a point past them.
SceneShapes ReadSceneGraphShapes(const SceneGraph* graph, ImportedObject* records, int recordCount);

// The file's objects as records with their arrays; false (nothing kept, the graph
// released) otherwise. Only a file that is no VRML97 or X3D file fails without a word (the
// caller may try another reader); every other refusal is said: a parse stopped on a
// fault (with the line and what was expected there), a scene nested too deeply or too
// large once its copies are placed (before anything is copied), a transform field of
// another count of numbers or with a word among them, a transform value or product that
// is not finite, a malformed shape, no usable shape (naming the shapes left out, when
// those are all it holds). A file read without some of its shapes says which, as a warning.
bool ReadSceneGraphObjects(const char* path, std::unique_ptr<ImportedObject[]>* records, int* recordCount,
                           long long* vertexTotal, long long* faceTotal);

// Replaces the model by the file's objects; false, the model untouched, otherwise (said
// as ReadSceneGraphObjects says it, as is a shape left out).
bool ImportSceneGraphFile(const char* path);

bool WriteX3D(const char* path);
