// The first instance keeps a socket where further starts hand over the file they were
// given; the file is then opened on the GUI thread as if the user had opened it.
#pragma once

#include <string>

// Claims the single-instance socket; true when this start is the first instance.
bool CreateInstancePipe();
// Client side: hands path (made absolute) to the running instance; false for a null
// path or when the hand-over fails.
bool SendPathToRunningInstance(const char* path);
// Starts the thread that serves further starts (after Fl::lock on the GUI thread).
void StartPipeServerThread();
// Posts a copy of path to the GUI thread, where OpenPathFromPipe opens it.
void PostPathToGuiThread(const std::string& path);
// On the GUI thread: raises the window and opens path (owned, freed here) as the model, a changed
// model offered for saving first. While a long command runs or that question is open the path waits.
void OpenPathFromPipe(char* path);
// How many handed-over paths wait for a running command to end.
int HandedOverPathsWaiting();
