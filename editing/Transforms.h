// Translate, rotate, scale, mirror, fit into a unit box and centre the model's vertices
// (algorithms and the commands without a dialog).
#pragma once

class Fl_Widget;

// Which vertices a transform moves: all, the part as first loaded (vertices before
// gBaseVertexCount) or the appended part.
enum class ModelPart { All, Old, New };

// The model commands, headless; each refreshes what the move changes. A scale whose result is not
// finite is refused with a message and leaves the model as it was, its changed mark too: ScaleModel
// then returns false.
void TranslateModel(double x, double y, double z, ModelPart part);
void RotateModel(double xDegrees, double yDegrees, double zDegrees, ModelPart part);
bool ScaleModel(double factor, ModelPart part);
// Moves the barycentre of all vertices to the origin (no scanning guard: opening a file uses it).
void CenterAtBarycenter();
// Says kScanningOnText and returns true while real-time scanning holds the model.
bool TransformRefusedWhileScanning();
// Face and vertex normals and the buffers after a move of a mesh.
void RefreshTransformedNormals();

// Menu callbacks (the Translate, Rotate and Scale dialogs are in TransformDialogs.h).
void CenterAtBarycenter(Fl_Widget*, void*);
void FitMeshInUnitBox(Fl_Widget* = nullptr, void* = nullptr);
void MirrorInPlaneYZ(Fl_Widget* = nullptr, void* = nullptr);
void MirrorInPlaneXZ(Fl_Widget* = nullptr, void* = nullptr);
void MirrorInPlaneXY(Fl_Widget* = nullptr, void* = nullptr);

extern const char* const kScanningOnText;  // "Real-time surface scanning is ON, please stop it first."
