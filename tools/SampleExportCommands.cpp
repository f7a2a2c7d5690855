/*
 * Finds the first non-picture export row with a writer whose extension matches exactly, else
 * returns null.
 */
#include "tools/SampleExportCommands.h"

#include "formats/ExportDialog.h"

SampleWriter ExportRowWriter(const std::string& extension) {
  int count = 0;
  const ExportRow* rows = ExportRows(&count);
  for (int i = 0; i < count; ++i)
    if (!rows[i].picture && rows[i].write && extension == rows[i].extension) return rows[i].write;
  return nullptr;
}
