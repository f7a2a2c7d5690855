/*
 * Owns the tool-path record array and its record count; freeing resets both.
 */
#include "cnc/ToolPath.h"

#include "app/model/Model.h"

ToolPathPoint* gToolPathPoints = nullptr;
int gToolPathPointCount = 0;

void FreeToolPath() {
  DeleteModelArray(gToolPathPoints);
  gToolPathPointCount = 0;
}
