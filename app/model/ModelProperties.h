// The figures of the Model Properties dialog, read from the current model.
#pragma once

#include <string>

#include "app/model/Model.h"

struct ModelProperties {
  int vertexCount = 0;
  int triangleCount = 0;
  float area = 0.0f;
  float volume = 0.0f;          // signed: negative for inward-facing triangles
  Float3 centre;                // centre of mass; (0, 0, 0) without triangles
  Float3 size;                  // bounding box max - min
  float boxVolume = 0.0f;
  Float3 boxMin;
  Float3 boxMax;
};

// From the model arrays and the bounding box as they stand (the box is not recomputed).
ModelProperties ComputeModelProperties();
// "(%.3f, %.3f, %.3f)".
std::string FormatCentre(const Float3& centre);
