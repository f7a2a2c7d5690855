// The sample models are written by the Export dialog's own writers, so a format gains
// its sample file as soon as its writer joins the export table.
#pragma once

#include <string>

#include "tools/SampleData.h"

// The writer of the first export row for extension (".ply"), or null.
SampleWriter ExportRowWriter(const std::string& extension);
