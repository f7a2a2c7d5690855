// The dialogs of the patch tools (Batch Process and Data Reduction menus).
#pragma once

class Fl_Widget;

void ShowOverlapRemovalDialog(Fl_Widget* = nullptr, void* = nullptr);
void ShowMergePointCloudsDialog(Fl_Widget* = nullptr, void* = nullptr);
void ShowSmoothPointCloudsDialog(Fl_Widget* = nullptr, void* = nullptr);
void ShowBatchTriangulate2DDialog(Fl_Widget* = nullptr, void* = nullptr);
void ShowRegisterMeshesDialog(Fl_Widget* = nullptr, void* = nullptr);
void ShowFastRegisterMeshesDialog(Fl_Widget* = nullptr, void* = nullptr);
