// The tool dialogs whose titles and texts come nearest the width they are given, in one font or
// another, each with its title and how it is shown.
#pragma once

#include "editing/PrimitiveDialogs.h"
#include "editing/RepairCommands.h"
#include "editing/SmoothingDialogs.h"
#include "processing/PatchDialogs.h"
#include "processing/ProcessingCommands.h"

struct ToolDialogRow {
  const char* title;
  void (*show)();
};

inline const ToolDialogRow kToolDialogs[] = {
    {"Merge Meshes", [] { ShowMergeMeshesDialog(nullptr, nullptr); }},
    {"Model Reduction", [] { ShowCuttingPlanesDialog(); }},
    {"Register Meshes", [] { ShowRegisterMeshesDialog(); }},
    {"Mesh Registration", [] { ShowFastRegisterMeshesDialog(); }},
    {"Taubin Smoothing", [] { ShowTaubinSmoothDialog(); }},
    {"Face Normals Smoothing", [] { ShowFaceNormalSmoothDialog(); }},
    {"Create a Cylinder", [] { ShowCreateCylinderDialog(); }},
};
