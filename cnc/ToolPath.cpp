#include "cnc/ToolPath.h"

ToolPathPoint* gToolPathPoints = nullptr;
int gToolPathPointCount = 0;
