// Fills the user-interface seam with FLTK: dialogs, prompts and event processing.
#pragma once

// Call on the GUI thread before any command runs; later calls keep the GUI thread.
void InstallGuiUserInterface();
