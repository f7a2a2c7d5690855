// The synthetic fringe sets live with the sample-data generator, which ships one.
#pragma once

#include "tools/SyntheticScan.h"
