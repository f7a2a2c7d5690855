// The program-wide resets of the current model: each subsystem resets its own state.
#pragma once

// Frees the model and its companions and returns the program to a fresh start;
// with resetView the camera returns to its start too.
void ResetSystem(bool resetView);
// A lighter clear used when a scan becomes the model: keeps camera, colours and flags.
void ClearModel();
