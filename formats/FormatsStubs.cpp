// Placeholders until the readers, writers and import commands are built.
#include "formats/ModelFiles.h"

int OpenModelFile(const char*, bool) { return 0; }
void PrepareNewModel(bool) {}
void FreeImportWorkArrays() {}
bool WritePCloud(const char*) { return false; }
void ImportFiles(Fl_Widget*, void*) {}
void ImportWithoutBarycenter(Fl_Widget*, void*) {}
void ReloadModel(Fl_Widget*, void*) {}
void AppendModel(Fl_Widget*, void*) {}
void ExportModel(Fl_Widget*, void*) {}
