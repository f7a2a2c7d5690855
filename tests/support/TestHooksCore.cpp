/*
 * Core test binaries get an InstallProcessHooks that installs nothing.
 */
#include "tests/support/TestHooks.h"

void InstallProcessHooks() {}
