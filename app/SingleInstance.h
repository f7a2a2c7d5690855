// The first instance keeps a socket where further starts hand over the files they were
// given; the files are then opened on the GUI thread as if the user had dropped them.
#pragma once

#include <string>
#include <vector>

// Claims the single-instance socket; true when this start is the first instance.
bool CreateInstancePipe();
// Client side: hands paths (made absolute, at most kInstanceMessagesMax of them) to the
// running instance in one hand-over; false for none or when the hand-over fails.
bool SendPathsToRunningInstance(const std::vector<std::string>& paths);
// Starts the thread that serves further starts (after Fl::lock on the GUI thread).
void StartPipeServerThread();
// Posts a copy of the paths of one hand-over to the GUI thread, where OpenPathsFromPipe opens them.
void PostPathToGuiThread(const std::string& path);
void PostPathsToGuiThread(const std::vector<std::string>& paths);
// On the GUI thread: opens the paths (owned, freed here) as a drop of them does (the first as the
// model, a changed model offered for saving first, the others appended). While a long command runs
// or that question is open they wait.
void OpenPathsFromPipe(std::vector<std::string>* paths);
// One path (owned, freed here) as OpenPathsFromPipe opens it.
void OpenPathFromPipe(char* path);
// How many handed-over paths wait for a running command to end.
int HandedOverPathsWaiting();
