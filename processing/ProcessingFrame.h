// What every VTK processing command shares: the busy frame with its one failure report,
// the clean step, triangulation of larger polygons, and the two ways a result is written
// back into the model. A result replaces the model only when it holds a surface.
#pragma once

#include <functional>

#include <vtkSmartPointer.h>

class vtkCleanPolyData;
class vtkPolyData;

// The "#11" report of a failed VTK stage: the text printed, the message shown and the
// progress bar reset.
void ReportProcessingFailure(const char* what);
// Sets busyFlag, lets pending events through once, runs work inside an exception guard
// and clears the flag on every way out. Returns work's answer, false after an exception or
// while another command holds a busy flag. Work runs with RunWithRoomToUnwind.
bool RunBusyFrame(int& busyFlag, const std::function<bool()>& work);
// Runs work with a few megabytes kept back, given back at its first failed allocation (which then
// throws std::bad_alloc), so that letting go of its VTK objects on the way out does not fail too.
bool RunWithRoomToUnwind(const std::function<bool()>& work);

// The clean step: tolerance 0 (exactly coincident points merged), degenerate cells reduced.
void ConfigureCleanStep(vtkCleanPolyData* clean);
// The clean step's output for input: the same points, point data and cells, in the same order, as
// vtkCleanPolyData configured by ConfigureCleanStep gives. A surface of float points and polygons
// only is cleaned in linear passes; anything else goes through vtkCleanPolyData.
vtkSmartPointer<vtkPolyData> RunCleanStep(vtkPolyData* input);
// The data with every polygon of more than three corners split into triangles by CutPolygon
// (app/model/PolygonCut.h; a convex quad along the diagonal that gives two proper triangles).
// Polygons of three corners, lines and vertices pass unchanged.
vtkSmartPointer<vtkPolyData> TriangulatePolygons(vtkPolyData* data);
// True when data holds at least minPoints points and minTriangles triangles.
bool HasSurface(vtkPolyData* data, int minPoints = 2, int minTriangles = 1);

// How a rebuild treats vertex colours.
enum class RebuildColors { None, FromResult };
struct RebuildOptions {
  RebuildColors colors = RebuildColors::None;
  bool pointsToggleOff = false;  // reconstructions turn the "Points" toggle off
  bool resetView = false;        // imports reset the camera and centre the model
  bool callerPrepares = false;   // the caller runs PrepareNewModel with its own centring choice
};
// Replaces the model by result (triangulated first). The new arrays are filled before the
// old model is released: on a failed allocation the "#11" report, false, model unchanged.
// The internal backup stays unless the options reset the view (an import).
bool ReplaceModelByRebuild(vtkPolyData* result, const RebuildOptions& options);
// Writes a result that is not larger than the model into the model's arrays. Colours are
// written when the model has them and the result carries them; a result without colours
// drops the model's colours (they would sit on the wrong vertices). False (nothing written)
// for a result larger than the model.
bool WriteModelInPlace(vtkPolyData* result, bool recomputeBoundingBox);
