// What the scene readers (VRML 1.0, Inventor, VRML97, X3D) share to place their shapes:
// 4x4 transforms, and the limits that refuse a scene before its shared parts are copied.
#pragma once

#include <map>
#include <string>

#include "app/model/Model.h"
#include "platform/SceneGraph.h"

// Row-major, for column vectors: p' = M p.
struct SceneMatrix {
  double m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

SceneMatrix operator*(const SceneMatrix& a, const SceneMatrix& b);
SceneMatrix TranslationMatrix(double x, double y, double z);
SceneMatrix ScaleMatrix(double x, double y, double z);
// A turn of angle radians about the axis (x, y, z); no turn for a zero axis.
SceneMatrix RotationMatrix(double x, double y, double z, double angle);
// T * C * R * SR * S * -SR * -C, the Transform node of both VRML versions and X3D.
SceneMatrix TransformNodeMatrix(const double translation[3], const double rotation[4], const double scale[3],
                                const double scaleOrientation[4], const double center[3]);
// p placed by m, in double and then held as floats; *moved, when given, grows to the change that makes.
Float3 TransformScenePoint(const SceneMatrix& m, const Float3& p, double* moved = nullptr);
// How much m stretches a change of a point's coordinate at most: the largest sum of the magnitudes of a
// row of its linear part.
double SceneStretch(const SceneMatrix& m);
// True when the transform mirrors (faces must be turned to keep facing out).
bool MirrorsScene(const SceneMatrix& m);

// Deeper nesting than any real scene, in elements, nodes or uses within uses:
// refused before the parsers' or the walks' recursion could exhaust the stack.
constexpr int kMaxSceneDepth = kMaxSceneGraphDepth;
// Node copies a walk may visit (a scene of shared empty groups copies nothing, but
// walking its copies would never end).
constexpr long long kMaxSceneNodeCopies = 1LL << 26;

// a + b and a * b, held at a ceiling far above any limit instead of overflowing.
long long SaturatingAdd(long long a, long long b);
long long SaturatingMultiply(long long a, long long b);

// The memory a scene may take as it is opened: this computer's, or what is left of the address
// space the program may hold where it is limited (measured now: what the program holds is not).
long long SceneMemoryBudget();
// What a model of these counts takes once opened, with its normals, colours, buffers and the
// reader's copies on the way (one record per object).
long long SceneModelBytes(long long vertices, long long triangles, long long objects);
// True when a model of these counts fits into the indices, and beside heldBytes (what the reader
// holds while it makes the model) into budget (SceneMemoryBudget when negative).
bool SceneFitsInMemory(long long vertices, long long triangles, long long objects, long long heldBytes = 0,
                       long long budget = -1);
// The message of a scene whose copies would not fit (counts as far as they were counted).
std::string SceneTooLargeText(long long vertices, long long triangles);
// The message of a scene whose read was stopped before its end: what it had read of it (shapesRead
// shapes, named one or many as the reader counts them), with the model made of it, took more than budget.
std::string SceneTooLargeToReadText(long long shapesRead, const char* one, const char* many, long long budget);
std::string SceneTooManyNodesText(long long nodeCopies);
// The message of a scene nested past kMaxSceneDepth.
std::string SceneTooDeepText();

// True for a value a model's float coordinates can take: finite and within float's range.
bool FitsSceneFloat(double value);
// The message of a scene whose transform node holds a value that does not fit (NaN, an
// infinity, beyond float's range), naming the node, the field and the value.
std::string SceneTransformValueText(const std::string& node, const std::string& field, double value);
// The message of a scene whose transform field holds another count of numbers than it takes
// (a word among them ends the numbers in the classic encodings), naming the node and the field.
std::string SceneTransformCountText(const std::string& node, const std::string& field, long long count, int wanted);
// The message of a scene whose transform field holds a word where a number belongs.
std::string SceneTransformWordText(const std::string& node, const std::string& field);
// The message of a scene whose transforms, multiplied together, carry a shape's points past that range.
std::string SceneTransformOverflowText();

// Shapes a scene reader passes over, by the node that stands for each: a geometry node it
// does not read (a Box, an IndexedTriangleSet, an Inventor Cube) or an instance of a
// prototype whose body it does not expand; every copy is counted.
struct LeftOutShapes {
  std::map<std::string, long long> geometry, prototypes;
  void AddGeometry(const std::string& node);
  void AddPrototype(const std::string& name);
  bool Empty() const { return geometry.empty() && prototypes.empty(); }
  // The warning of a file opened without them ("Some shapes of the file were left out ...:
  // 2 Box and 1 instance of the prototype Tree."); empty when there are none.
  std::string Sentence() const;
  // The refusal of a file whose shapes are all of them.
  std::string RefusalText() const;
};
