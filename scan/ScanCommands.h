// The scan commands: phase to points as a command, and the two ways a scan becomes an
// ordinary model.
#pragma once

#include "app/model/Model.h"

// "OFF\nScanning": the live mesh becomes an ordinary model "Untitled.stl". Without the memory for its
// arrays the command is refused (told) and the scan goes on as it was; closing the scanner's window,
// which cannot leave the scan going, ends the program with the out-of-memory report instead.
void StopScanningKeepMesh(bool closing = false);
// PhaseToPointsWithReference for a command: reference maps of another size than the
// object's are told once ("Error") until the sizes change, and make no points (0).
int ScanPhaseToPointsWithReference(Float3* points, ColorRGBA* colors, float P, float D, float Do, float L, float W,
                                   float H, float X, float Y, float Z, int step, bool removeReference);
// Closing the module without patches: the last pass with a fresh filtered triangulation. Its arrays
// are all made before the scan is let go of; without the memory for them the out-of-memory report
// ends the program.
void ConvertScanToModel();
