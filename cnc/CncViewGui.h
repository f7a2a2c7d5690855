// The CNC simulation's share of the view: its step in the idle pass and its drawing pass.
#pragma once

#include "app/model/Model.h"

// The idle pass's CNC step at nowMs (steady clock); the normal lines follow a moved model.
void RunCncIdleStep(double nowMs);
// The tool pass of the frame (after the model, before the cutting planes): the cutters of the
// current mode, their boxes and the tool models, while "Load Tools" is on. Draws only.
void DrawCncToolPass();

// Pieces of the tool pass.
void DrawFlatTriangles(const Float3* vertices, const Float3* faceNormals, const Int3* triangles, int count);
void DrawToolEndDisc(float cx, float cy, float radius);
// Colour arguments in the order red, blue, green, alpha, as DrawBoundingBox takes them.
void DrawTranslucentBox(const Float3 corners[8], float red, float blue, float green, float alpha);
void DrawToolBoundingBoxes();
void DrawCuttingTools();
