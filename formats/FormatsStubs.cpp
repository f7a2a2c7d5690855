// Placeholders until Append and the point-cloud writer are built.
#include "formats/ModelFiles.h"

bool WritePCloud(const char*) { return false; }
void FreeImportWorkArrays() {}
void AppendModel(Fl_Widget*, void*) {}
