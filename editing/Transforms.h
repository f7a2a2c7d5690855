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

// The sizes (the longest side of the box) a scale may leave the scaled part with. Below the smallest,
// the square root of the smallest normal float, the squares of its lengths and its areas lose their
// precision in single precision and soon fall to 0; the view draws nothing past 10000000, which a
// model 1000000 across reaches from its framing distance.
constexpr double kSmallestScaledSize = 0x1p-63;
constexpr double kLargestScaledSize = 1000000.0;
// What would stop a scale by factor of the part, as CheckScale finds it.
enum class ScaleRefusal {
  Nothing,
  Zero,         // 0, or 0 at the precision of the model's single-precision coordinates
  TooSmall,     // the part would be smaller than kSmallestScaledSize (and the factor shrinks it)
  TooLarge,     // the part would be larger than kLargestScaledSize (and the factor grows it)
  NotUndoable,  // the inverse factor, which would scale it back, is past largestFactor
};
struct ScaleCheck {
  ScaleRefusal refusal = ScaleRefusal::Nothing;
  double sizeBefore = 0.0, sizeAfter = 0.0;  // the part's longest side
};
// The one rule of a scale: the scaled part stays of a size its floats and the view hold and can be
// scaled back by the inverse factor, which must not be past largestFactor (the largest factor the user
// may give).
// A part of no size (a point) is held to the factor alone.
ScaleCheck CheckScale(double factor, ModelPart part, double largestFactor);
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
