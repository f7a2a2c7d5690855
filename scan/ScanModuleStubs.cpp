// Placeholders until the reference images of the scanning module are built.
#include "scan/ScanModule.h"

void ReleaseReferenceImages() {}
