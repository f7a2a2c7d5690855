#pragma once

// What the test main installs besides the recorder, once per process: nothing for the
// core tests (TestHooksCore.cpp), the view hooks of the program's start for the tests
// that link the shell (TestHooksShell.cpp). Each test binary links exactly one of them.
void InstallProcessHooks();
