// The menu commands and dialogs of the VTK processing workers.
#pragma once

// Declares the entry points of the processing menu commands and dialogs. Each one has the
// two-argument form FLTK uses for widget callbacks: the widget that fired and its user-data
// pointer. That form lets each one be attached directly to a menu item or button. Fl_Widget is
// only forward-declared, so a file that includes this header needs no FLTK header.
class Fl_Widget;

void ReconstructFromUnorganizedPoints(Fl_Widget* widget, void* userData);
void ReconstructPowerCrust(Fl_Widget* widget, void* userData);
void ShowGaussianSplatDialog(Fl_Widget* widget, void* userData);
void ShowTriangulate2DDialog(Fl_Widget* widget, void* userData);
void ShowTriangulate3DSlowDialog(Fl_Widget* widget, void* userData);
void ShowMeshDecimationDialog(Fl_Widget* widget, void* userData);
void ShowFillHolesDialog(Fl_Widget* widget, void* userData);
void ShowLaplacianSmoothAdvancedDialog(Fl_Widget* widget, void* userData);
void ShowTaubinSmoothAdvancedDialog(Fl_Widget* widget, void* userData);
void SubdivideLinear(Fl_Widget* widget, void* userData);
void SubdivideLoop(Fl_Widget* widget, void* userData);
void SubdivideButterfly(Fl_Widget* widget, void* userData);
void SubdivideSqrt3(Fl_Widget* widget, void* userData);
void SubdivideCatmullClark(Fl_Widget* widget, void* userData);
void RemoveUnusedPoints(Fl_Widget* widget, void* userData);
void ShowMergeMeshesDialog(Fl_Widget* widget, void* userData);
void ShowVoxelizeMeshDialog(Fl_Widget* widget, void* userData);
