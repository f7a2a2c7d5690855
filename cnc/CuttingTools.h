// The cutters in space: their placement matrices and tool box, and the two cutting-tool
// models read from the data folder (drawn over the cutters, never used for cutting).
#pragma once

#include "app/model/Model.h"
#include "cnc/CncState.h"

// The tool box of a cutter: the box [-w, w] x [-w, w] x [0, toolLength] of its own frame
// carried into model space by its placement, and the axis-aligned bounds of those corners.
struct ToolBox {
  Float3 corners[8];
  Float3 max;
  Float3 min;
};
// Corners in the order (-w,-w,0), (w,-w,0), (-w,w,0), (w,w,0), then the same at toolLength.
ToolBox ComputeToolBoxOf(float halfWidth, float toolLength, const float placement[16]);
// ComputeToolBoxOf with gCncState's toolLength, stored in gCncState's tool box fields.
void ComputeToolBox(float halfWidth, const float placement[16]);

// Column-major 4x4 placements (translation in 12..14; the cutter's axis is its own +Z).
void TranslationMatrix(const Float3& t, float out[16]);
// translate(t) * rotate(degrees about the axis x, y or z), as glTranslatef then glRotatef.
void PlacementMatrix(const Float3& t, float degrees, int axis, float out[16]);
Float3 TransformPoint(const float m[16], const Float3& p);

// The angle the cutters are turned by about Y: toolAngle for the rotated bit, 0 for every
// other mode (what the drawing shows and the tool path records).
float CutterToolAngle();
// The placement of the cutter whose tool box the cutting uses in the current mode (the
// vertical cutter, or the rotated bit) and its radius; false for the aligned bit and NoTool.
bool CuttingPlacement(float out[16], float* radius);

// Reads "3DCuttingTools/HorizontalBit.obj" (scale 1.25) and "3DCuttingTools/VerticalEndMill.obj"
// (scale 2.5) from the data folder into gHorizontalBitMesh and gVerticalEndMillMesh. Needs a
// triangle model ("Why don't you import a triangular model first?"); a missing or unreadable
// file leaves its mesh empty.
void LoadCuttingTools();
// Reads one tool model into mesh; false (mesh empty) when the file is missing or malformed.
bool LoadCuttingToolMesh(const char* path, float scale, CuttingToolMesh& mesh);
void AllocateHorizontalBitArrays(int vertexCount);
void AllocateVerticalEndMillArrays(int vertexCount);

// True for a model the CNC module can work on: positions, triangles, more than two vertices.
bool HasTriangleModel();
extern const char* const kImportTriangularModelText;
