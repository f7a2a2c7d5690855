// Translate, rotate, scale, mirror, fit into a unit box and centre the model's vertices.
#pragma once

class Fl_Widget;

// Which vertices a transform moves: all, the part as first loaded (vertices before
// gBaseVertexCount) or the appended part.
enum class ModelPart { All, Old, New };

// The model commands, headless; each refreshes what the move changes.
void TranslateModel(double x, double y, double z, ModelPart part);
void RotateModel(double xDegrees, double yDegrees, double zDegrees, ModelPart part);
void ScaleModel(double factor, ModelPart part);
// Moves the barycentre of all vertices to the origin (no scanning guard: opening a file uses it).
void CenterAtBarycenter();

// Menu callbacks.
void ShowTranslateDialog(Fl_Widget*, void*);
void ShowRotateDialog(Fl_Widget*, void*);
void ShowScaleDialog(Fl_Widget*, void*);
void CloseTranslateDialog(Fl_Widget*, void*);
void CloseRotateDialog(Fl_Widget*, void*);
void CloseScaleDialog(Fl_Widget*, void*);
void ApplyTranslate(Fl_Widget*, void*);
void ApplyRotate(Fl_Widget*, void*);
void ApplyScale(Fl_Widget*, void*);
void CenterAtBarycenter(Fl_Widget*, void*);
void FitMeshInUnitBox(Fl_Widget* = nullptr, void* = nullptr);
void MirrorInPlaneYZ(Fl_Widget* = nullptr, void* = nullptr);
void MirrorInPlaneXZ(Fl_Widget* = nullptr, void* = nullptr);
void MirrorInPlaneXY(Fl_Widget* = nullptr, void* = nullptr);

extern const char* const kScanningOnText;  // "Real-time surface scanning is ON, please stop it first."
