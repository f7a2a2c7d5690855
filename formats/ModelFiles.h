// Opening and saving models: the services the shell, the view and the scanner use.
#pragma once

#include <string>

// Opens one model, point-cloud or picture file chosen by its extension and makes it
// the current model; non-zero on success (failures have shown their own message).
int OpenModelFile(const char* path, bool centreAtBarycentre);
// The common step after a model has been loaded or generated.
void PrepareNewModel(bool centreAtBarycentre);
// Frees the work arrays of the file-format code.
void FreeImportWorkArrays();
// Writes the model's points as a ".pcloud" text file; false without points or when unwritable.
bool WritePCloud(const char* path);

// 1 while the current model was opened from a point-cloud file.
extern int gPointCloudLoaded;

// ---- the extension table ------------------------------------------------------------

enum class OpenResult { Failed, Mesh, PointCloud };
struct OpenRow {
  const char* extensions;           // blank separated, without the dot
  OpenResult (*open)(const char* path);
  bool preparesItself;              // the reader ends with PrepareNewModel(true) itself
  const char* readers;              // what the row calls, for people and tests
};
// The rows in test order; the first whose extension ends the path (dot included,
// letter case ignored) decides.
const OpenRow* OpenRows(int* count);
// The row for path, or null when no row matches.
const OpenRow* FindOpenRow(const std::string& path);

// The CNC cutters' start placement that PrepareNewModel derives from the bounding box.
struct CutterSettings {
  float c1Radius = 5.0f, c1CutDepth = 2.0f;
  float c2Radius = 5.0f, c2CutDepth = 2.0f;
  float cutterOffset = 20.0f;
  bool bitTool = false;  // "Aligned Bit", "Rotated Bit" and both two-tool modes
  bool mill = false;     // "Ball Mill", "End Mill" and both two-tool modes
};
struct CutterPlacement {
  float workpieceLength = 150.0f, workpieceDiameter = 50.0f;
  float cl1[3] = {-10.0f, 0.0f, -5.0f};
  float cl2[3] = {0.0f, 0.0f, 0.0f};
  float cutter[3] = {-10.0f, 0.0f, -5.0f};
};
// Places the cutters for a model of the given box; previous supplies CL1-Z when no
// tool mode decides it.
CutterPlacement PlaceCutters(const float boxMin[3], const float boxMax[3], const CutterSettings& settings,
                             const CutterPlacement& previous);
// What the CNC simulation reads: its settings and the last placement.
extern CutterSettings gCutterSettings;
extern CutterPlacement gCutterPlacement;

class Fl_Widget;
void ImportFiles(Fl_Widget* widget, void* userData);
void ImportWithoutBarycenter(Fl_Widget* widget, void* userData);
void ReloadModel(Fl_Widget* widget, void* userData);
void AppendModel(Fl_Widget* widget, void* userData);
void ExportModel(Fl_Widget* widget, void* userData);
