// The dialogs of Rendering > Smoothing: each builder shows its small tool window (once), each Apply
// reads the window's widgets and runs its step inside the Apply frame, each close callback forgets the
// window so that the next menu call builds it afresh with its start values.
#pragma once

class Fl_Widget;

void ShowLaplacianSmoothDialog(Fl_Widget* = nullptr, void* = nullptr);
void CloseLaplacianSmoothDialog(Fl_Widget* = nullptr, void* = nullptr);
void ApplyLaplacianSmooth(Fl_Widget* = nullptr, void* = nullptr);
void ShowWeightedAngleSmoothDialog(Fl_Widget* = nullptr, void* = nullptr);
void CloseWeightedAngleSmoothDialog(Fl_Widget* = nullptr, void* = nullptr);
void ApplyWeightedAngleSmooth(Fl_Widget* = nullptr, void* = nullptr);
void ShowLaplacianHCSmoothDialog(Fl_Widget* = nullptr, void* = nullptr);
void CloseLaplacianHCSmoothDialog(Fl_Widget* = nullptr, void* = nullptr);
void ApplyLaplacianHCSmooth(Fl_Widget* = nullptr, void* = nullptr);
void ShowFujiwaraSmoothDialog(Fl_Widget* = nullptr, void* = nullptr);
void CloseFujiwaraSmoothDialog(Fl_Widget* = nullptr, void* = nullptr);
void ApplyFujiwaraSmooth(Fl_Widget* = nullptr, void* = nullptr);
void ShowBorderSmoothDialog(Fl_Widget* = nullptr, void* = nullptr);
void CloseBorderSmoothDialog(Fl_Widget* = nullptr, void* = nullptr);
void ApplyBorderSmooth(Fl_Widget* = nullptr, void* = nullptr);
void ShowTaubinSmoothDialog(Fl_Widget* = nullptr, void* = nullptr);
void CloseTaubinSmoothDialog(Fl_Widget* = nullptr, void* = nullptr);
void ApplyTaubinSmooth(Fl_Widget* = nullptr, void* = nullptr);
void ShowFaceNormalSmoothDialog(Fl_Widget* = nullptr, void* = nullptr);
void CloseFaceNormalSmoothDialog(Fl_Widget* = nullptr, void* = nullptr);
void ApplyFaceNormalSmooth(Fl_Widget* = nullptr, void* = nullptr);
void ShowMeshMeanFilterDialog(Fl_Widget* = nullptr, void* = nullptr);
void CloseMeshMeanFilterDialog(Fl_Widget* = nullptr, void* = nullptr);
void ApplyMeshMeanFilter(Fl_Widget* = nullptr, void* = nullptr);
void ShowMeshMedianFilterDialog(Fl_Widget* = nullptr, void* = nullptr);
void CloseMeshMedianFilterDialog(Fl_Widget* = nullptr, void* = nullptr);
void ApplyMeshMedianFilter(Fl_Widget* = nullptr, void* = nullptr);
void ShowBelyaevSmoothDialog(Fl_Widget* = nullptr, void* = nullptr);
void CloseBelyaevSmoothDialog(Fl_Widget* = nullptr, void* = nullptr);
void ApplyBelyaevSmooth(Fl_Widget* = nullptr, void* = nullptr);
void ShowAverageSmoothDialog(Fl_Widget* = nullptr, void* = nullptr);
void CloseAverageSmoothDialog(Fl_Widget* = nullptr, void* = nullptr);
void ApplyAverageSmooth(Fl_Widget* = nullptr, void* = nullptr);
void ShowSusanSmoothDialog(Fl_Widget* = nullptr, void* = nullptr);
void CloseSusanSmoothDialog(Fl_Widget* = nullptr, void* = nullptr);
void ApplySusanSmooth(Fl_Widget* = nullptr, void* = nullptr);

// "Optimization?" of the Susan dialog: activates "Closest Points" and "Weight" while it is on.
void ToggleSusanOptimization(Fl_Widget* = nullptr, void* = nullptr);
