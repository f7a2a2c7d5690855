// The menu commands and dialogs of the PCL workers: surfel and refine smoothing, point-cloud
// registration, greedy projection, Poisson and Hoppe marching cubes, and the cleaning filters.
#pragma once

class Fl_Widget;

void ShowSurfelSmoothDialog(Fl_Widget* widget, void* userData);
void ShowRefineSmoothDialog(Fl_Widget* widget, void* userData);
void ShowRegisterPointCloudsDialog(Fl_Widget* widget, void* userData);
void ShowGreedyTriangulationDialog(Fl_Widget* widget, void* userData);
void ShowPoissonReconstructionDialog(Fl_Widget* widget, void* userData);
void ReconstructMarchingCubes(Fl_Widget* widget, void* userData);
// "Mesh/PointCloud Filters" (PclFilterDialog.cpp).
void ShowCleaningFiltersDialog(Fl_Widget* widget, void* userData);
