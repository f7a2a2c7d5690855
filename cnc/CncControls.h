// What the CNC module's controls do to the simulation state, without the widgets: the dialog
// reads its spinners, calls these and shows the results.
#pragma once

#include "cnc/CncState.h"

// A "Tools" radio button: the mode, its cutter flags, the cutters lifted 20 above their
// cutting height; the tool-path count starts again.
void SelectCncToolMode(CncToolMode mode);
// "Simulation - ON/OFF" checked: the run starts from cl1 with the approach (from the first
// record's start when an imported path is loaded).
void StartCncSimulation(const Float3& cl1);
void StopCncSimulation();
// "Reset Parameters": the cutter parameters back to their defaults and the cutters placed
// for them (the workpiece and the offset stay).
void ResetCncParameters();
// "Generate Tool Path" after the offset surface was built: a fresh, empty record array and
// the recording on. Without memory for the array the recording stays off ("Your computer
// memory is not enough for G-codes."); false then.
bool StartToolPathRecording();
void StopToolPathRecording();
// "Run Gc": only an imported path can be played.
void SetGCodePlayback(bool on);

extern const char* const kToolPathMemoryText;
