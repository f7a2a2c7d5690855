// Tool paths as text ("G-code" to the user): a six-line "#" header whose second line
// counts the records, then one line of fifteen numbers per ToolPathPoint, in its field order.
#pragma once

#include <string>
#include <vector>

#include "cnc/CncState.h"

// Writes the header and the first count records of points; false when the file cannot be
// created or a write fails.
bool WriteGCodeFile(const char* path, const ToolPathPoint* points, int count);
// The count of line 2 ("# Total points N"); -1 when the file cannot be opened, 0 when the line
// does not end in a count.
int ReadGCodePointCount(const char* path);
// Reads at most maxRecords complete records after the header into out; false when the file
// cannot be opened. Header lines are skipped whole, whatever their length; reading stops at
// the end of the text or the first word that is not a finite number.
bool ReadGCodePoints(const char* path, int maxRecords, std::vector<ToolPathPoint>* out);

// The import: the tool path becomes the file's records (as many as it holds, up to its
// header's count) and gcodeLoaded is set. A file that cannot be read, with a count that is
// not between 1 and kToolPathCapacity, or without records, shows why and leaves the current
// tool path alone; false then.
bool ImportGCodeFile(const char* path);
// The export's path for a chosen name: ".txt" appended unless the name ends in it.
std::string GCodeExportPath(const std::string& chosen);
