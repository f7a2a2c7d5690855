// The user's settings kept in settings.ini, and the ten recent files.
#pragma once

#include <string>

extern float gVertexNormalLength;
extern float gFaceNormalLength;
extern float gDotSize;
extern float gPointSize;
extern float gAxisSize;
extern float gGridSize;
extern float gGridLength;
extern float gAnimationSpeed;
extern float gZoomSpeed;
extern float gSpinSpeed;
extern float gPanSpeed;
extern float gImageToMeshResolution;
extern float gBackgroundColorTop[3];
extern float gBackgroundColorBottom[3];
extern int gStartupWindowSize;  // size code; 100 = the default start-up rule
extern int gTheme;              // 0 "none", 1 "gtk+", 2 "plastic", 3 "gleam"

constexpr int kRecentFileCount = 10;
extern std::string gRecentFiles[kRecentFileCount];

// ---- settings.ini ----------------------------------------------------------------------

class Fl_Widget;

// The twelve numeric settings back to their defaults (48, 48, 5.5, 1.5, 1, 30.01, 10, 0.2,
// 0.00667, 0.2, 0.001, 20); colours, toggles, theme and start-up size stay.
void ResetNumericSettings();

// Reads "key : value" lines; false when the file cannot be opened (nothing changes).
// Numbers are read in the C locale whatever the process locale is.
bool LoadSettings(const char* path);
// The 33 lines of settings.ini: ten recent files, then the settings in their fixed order.
std::string SettingsFileText();
// Writes gDataFolder + "settings.ini"; a folder that is missing or unwritable is reported.
void SaveSettings(Fl_Widget* widget = nullptr, void* userData = nullptr);
// The ten recent files from the first ten lines of path (the sample models where the
// file has none); always 1.
int LoadRecentFiles(const char* path);
// Puts path at the top of the recent files (the oldest drops out; duplicates stay).
void AddRecentFile(const char* path);
// The last opened file (set by AddRecentFile), reopened by Reload.
extern std::string gCurrentFilePath;
// The ten samples the recent files start with, in gDataFolder.
std::string DefaultRecentFile(int slot);

// Opens the model file at path as a user command: on success it joins the recent files,
// large meshes get the shader question and the model is drawn; the progress bar ends full.
void OpenFileFromShell(const char* path);

// Callbacks of the ten "Recent Files" items: item k opens slot k - 1 (nothing when empty).
void OpenRecentFile1(Fl_Widget* widget, void* userData);
void OpenRecentFile2(Fl_Widget* widget, void* userData);
void OpenRecentFile3(Fl_Widget* widget, void* userData);
void OpenRecentFile4(Fl_Widget* widget, void* userData);
void OpenRecentFile5(Fl_Widget* widget, void* userData);
void OpenRecentFile6(Fl_Widget* widget, void* userData);
void OpenRecentFile7(Fl_Widget* widget, void* userData);
void OpenRecentFile8(Fl_Widget* widget, void* userData);
void OpenRecentFile9(Fl_Widget* widget, void* userData);
void OpenRecentFile10(Fl_Widget* widget, void* userData);
void OpenRecentFile(int slot);
