// The five menu commands of the own subdivision schemes.
#include "app/model/Model.h"
#include "app/seam/UserInterface.h"
#include "editing/RepairCommands.h"
#include "editing/Subdivision.h"
#include "scan/ScanState.h"
#include "view/ModelBuffers.h"
#include "view/ModelDrawing.h"

// Pushes the edited model to the drawing buffers: geometry first, then colours sized to the
// current vertex count, then both texture coordinate sets, so the vertices added behind the old
// ones reach the display.
void RefreshModelBuffersAfterEdit() {
  UpdateModelBuffers();
  UpdateColorBuffer(gVertexCount);
  UpdateTexCoord2Buffer();
  UpdateTexCoord3Buffer();
}

namespace {

void Subdivide(SubdivisionScheme scheme) {
  // Returns quietly unless there is a model with face normals and at least one triangle.
  if (RefuseWithoutModel() || !gFaceNormals || !gTriangles || gTriangleCount == 0) return;
  if (gSurfaceScanning) {
    ShowMessageBox(kStopScanningFirstText, "Warning", MessageIcon::Information);
    return;
  }
  if (AnyBusyFlagSet()) return;
  // Marks subdividing as busy until the function returns, which covers the buffer refresh as well.
  BusyFlagScope busy(gSubdividingMeshes);
  // A false result leaves the model as it was, so nothing is redrawn.
  if (!RunSubdivision(scheme)) return;
  // The normal line lists follow their (now switched off) toggles.
  OnVertexNormalsToggle();
  OnFaceNormalsToggle();
  RefreshModelBuffersAfterEdit();
}

}  // namespace

// The menu callbacks ignore their widget and data arguments; each one runs its fixed scheme.
void SubdivideLoopModified(Fl_Widget*, void*) { Subdivide(SubdivisionScheme::LoopModified); }
void SubdivideButterflyModified(Fl_Widget*, void*) { Subdivide(SubdivisionScheme::ButterflyModified); }
void Subdivide9Split(Fl_Widget*, void*) { Subdivide(SubdivisionScheme::NineSplit); }
void Subdivide3Split(Fl_Widget*, void*) { Subdivide(SubdivisionScheme::ThreeSplit); }
void SubdivideBiTri(Fl_Widget*, void*) { Subdivide(SubdivisionScheme::BiTri); }
