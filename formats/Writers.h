// The writers of the common formats as the Export dialog calls them: the path only,
// the model read from the current arrays. True when the whole file was written.
#pragma once

bool ExportStl(const char* path);
bool ExportObj(const char* path);
bool ExportOff(const char* path);
bool ExportXyz(const char* path);
bool ExportAsc(const char* path);
bool ExportPCloud(const char* path);
bool ExportCtm(const char* path);
bool ExportFcs(const char* path);
bool WriteCTM(const char* path);
bool WriteLWO(const char* path);
bool WriteCOLLADA(const char* path);
