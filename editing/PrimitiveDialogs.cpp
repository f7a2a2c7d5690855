#include "editing/PrimitiveDialogs.h"

#include <FL/Fl_Box.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Spinner.H>

#include "app/Application.h"
#include "app/seam/UserInterface.h"
#include "editing/Primitives.h"
#include "editing/ToolDialogs.h"

namespace {

struct {
  Fl_Spinner* topRadius = nullptr;
  Fl_Spinner* bottomRadius = nullptr;
  Fl_Spinner* length = nullptr;
  Fl_Spinner* sides = nullptr;
  Fl_Check_Button* closed = nullptr;
} gCylinder;
struct {
  Fl_Spinner* radius = nullptr;
  Fl_Spinner* iterations = nullptr;
} gSphere;
struct {
  Fl_Spinner* width = nullptr;
  Fl_Spinner* height = nullptr;
  Fl_Spinner* depth = nullptr;
} gRectangle;
struct {
  Fl_Spinner* rings = nullptr;
  Fl_Spinner* inner = nullptr;
  Fl_Spinner* outer = nullptr;
} gTorus;

void CloseCylinder(Fl_Widget*, void*) { CloseToolDialog(kToolCreateCylinder); }
void CloseSphere(Fl_Widget*, void*) { CloseToolDialog(kToolCreateSphere); }
void CloseRectangle(Fl_Widget*, void*) { CloseToolDialog(kToolCreateRectangle); }
void CloseTorus(Fl_Widget*, void*) { CloseToolDialog(kToolCreateTorus); }

// BeginToolDialog adds the frame box first.
void SetFrameBox(Fl_Double_Window* w, Fl_Boxtype box) {
  if (w->children() > 0) w->child(0)->box(box);
}

int Count(Fl_Spinner* s) { return static_cast<int>(s->value()); }
float Real(Fl_Spinner* s) { return static_cast<float>(s->value()); }

}  // namespace

void ShowCreateCylinderDialog(Fl_Widget*, void*) {
  Fl_Double_Window* w = BeginToolDialog(kToolCreateCylinder, "Create a Cylinder", CloseCylinder);
  if (!w) return;
  SetFrameBox(w, FL_ENGRAVED_BOX);
  gCylinder.topRadius = AddRealSpinner("Top Radius", 40, 1e-7, 1e9, 0.1, 20, "Cylinder radius");
  gCylinder.bottomRadius = AddRealSpinner("Bottom Radius", 65, 1e-7, 1e9, 0.1, 20, "Cylinder radius");
  gCylinder.length = AddRealSpinner("Length", 90, 1e-7, 1e9, 0.1, 100, "Cylinder length");
  gCylinder.sides = AddCountSpinner("Sides", 115, 1e-7, 1e9, 1, 36, "Rotation-wise total cylinder sides.");
  gCylinder.closed = AddCheckButton("Open/Close", 140, 70,
                                    "If it is checked, created cylinder will be closed from both ends.");
  gCylinder.closed->value(1);
  AddApplyButton(CreateCylinder);
  EndToolDialog(w);
}

void ShowCreateSphereDialog(Fl_Widget*, void*) {
  Fl_Double_Window* w = BeginToolDialog(kToolCreateSphere, "Create a Sphere", CloseSphere);
  if (!w) return;
  gSphere.radius = AddRealSpinner("Radius", 40, 1e-7, 1000000, 0.001, 5, "Radius of Sphere.");
  gSphere.iterations = AddCountSpinner("No. of Iterations", 65, 0, 6, 1, 3, "Total No. of iterations.");
  AddApplyButton(CreateSphere);
  EndToolDialog(w);
}

void ShowCreateRectangleDialog(Fl_Widget*, void*) {
  Fl_Double_Window* w = BeginToolDialog(kToolCreateRectangle, "Create a Rectangle", CloseRectangle);
  if (!w) return;
  gRectangle.width = AddRealSpinner("Width", 40, 1e-7, 1e9, 0.001, 5, "Width of Rect.");
  gRectangle.height = AddRealSpinner("Height", 65, 1e-7, 1e9, 0.001, 5, "Height of Rect.");
  gRectangle.depth = AddRealSpinner("Depth", 90, 1e-7, 1e9, 0.001, 5, "Depth of Rect.");
  AddApplyButton(CreateRectangle);
  EndToolDialog(w);
}

void ShowCreateTorusDialog(Fl_Widget*, void*) {
  Fl_Double_Window* w = BeginToolDialog(kToolCreateTorus, "Create a Torus", CloseTorus);
  if (!w) return;
  gTorus.rings = AddCountSpinner("Rings", 40, 3, 2000, 1, 30,
                                 "How many rings do you want to generate ? (torus resolution)");
  gTorus.inner = AddRealSpinner("Inner Radius", 65, 0, 1000000, 0.1, 32, "Specify the inner radius.");
  gTorus.outer = AddRealSpinner("Outer Radius", 90, 0, 1000000, 0.1, 10, "Specify the outer radius.");
  AddApplyButton(CreateTorus);
  EndToolDialog(w);
}

void CreateCylinder(Fl_Widget*, void*) {
  if (!gToolWindows[kToolCreateCylinder] || !ChangedModelMayBeDropped("Create a Cylinder")) return;
  BuildCylinderModel(Count(gCylinder.sides), Real(gCylinder.length), Real(gCylinder.topRadius),
                     Real(gCylinder.bottomRadius), gCylinder.closed->value() != 0);
}

void CreateSphere(Fl_Widget*, void*) {
  if (!gToolWindows[kToolCreateSphere] || !ChangedModelMayBeDropped("Create a Sphere")) return;
  BeginProgressBar();
  BuildSphereModel(Count(gSphere.iterations), Real(gSphere.radius));
  EndProgressBar();
}

void CreateRectangle(Fl_Widget*, void*) {
  if (!gToolWindows[kToolCreateRectangle] || !ChangedModelMayBeDropped("Create a Rectangle")) return;
  BuildBoxModel(static_cast<float>(gRectangle.width->value() * 0.5),
                static_cast<float>(gRectangle.height->value() * 0.5),
                static_cast<float>(gRectangle.depth->value() * 0.5));
}

void CreateTorus(Fl_Widget*, void*) {
  if (!gToolWindows[kToolCreateTorus] || !ChangedModelMayBeDropped("Create a Torus")) return;
  BeginProgressBar();
  BuildTorusModel(Count(gTorus.rings), Real(gTorus.inner), Real(gTorus.outer));
  EndProgressBar();
}
