// Stand-ins for the readers of later issues: each answers like a reader that cannot
// read the file. The last reader a row of the extension table tries says so; the
// ones with a fallback after them stay silent.
#include <cstdio>

#include "formats/LoadedModel.h"
#include "formats/Readers.h"

bool ImportVRMLFile(const char*, bool isInventor, bool, bool) {
  if (isInventor) ReportFileDataMismatch();
  return false;
}
bool ImportSceneGraphFile(const char*) { ReportFileDataMismatch(); return false; }
