// Opening and saving models: the services the shell, the view and the scanner use.
#pragma once

// Opens one model, point-cloud or picture file chosen by its extension and makes it
// the current model; non-zero on success (failures have shown their own message).
int OpenModelFile(const char* path, bool centreAtBarycentre);
// The common step after a model has been loaded or generated.
void PrepareNewModel(bool centreAtBarycentre);
// Frees the work arrays of the file-format code.
void FreeImportWorkArrays();
// Writes the model's points as a ".pcloud" text file; false without points or when unwritable.
bool WritePCloud(const char* path);

class Fl_Widget;
void ImportFiles(Fl_Widget* widget, void* userData);
void ImportWithoutBarycenter(Fl_Widget* widget, void* userData);
void ReloadModel(Fl_Widget* widget, void* userData);
void AppendModel(Fl_Widget* widget, void* userData);
void ExportModel(Fl_Widget* widget, void* userData);
