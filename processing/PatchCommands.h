// Batch Process menu commands on the patch list: imports, exports, and random materials.
#pragma once

class Fl_Widget;

void BatchImportPointClouds(Fl_Widget* = nullptr, void* = nullptr);
void BatchImportMeshes(Fl_Widget* = nullptr, void* = nullptr);
void BatchExportPointClouds(Fl_Widget* = nullptr, void* = nullptr);
void BatchExportMeshes(Fl_Widget* = nullptr, void* = nullptr);
void ApplyRandomMaterials(Fl_Widget* = nullptr, void* = nullptr);
