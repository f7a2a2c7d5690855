// Placeholders until the reference images and the patch transforms of the scanning module are built.
#include "scan/ScanModule.h"

void ReleaseReferenceImages() {}
void TransformAllPatches(float, float, float, int, float) {}
