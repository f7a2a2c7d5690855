// The update-check library the program starts after its main window is built, asks from
// the Help menu and cleans up at exit. This local form never touches the network or runs
// anything: the check reports that no update information is available.
#pragma once

void win_sparkle_init();
void win_sparkle_check_update_with_ui();
void win_sparkle_cleanup();

// True between win_sparkle_init and win_sparkle_cleanup.
bool UpdateCheckStarted();
