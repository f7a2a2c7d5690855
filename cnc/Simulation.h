// The simulation step: on every idle pass the cutters approach the workpiece, travel along +X
// at the feed rate while the workpiece turns about X at the spindle speed, cut it, record the
// tool path on the offset surface, or replay an imported path; a run that ends by itself
// raises the cutters. Time is the steady wall clock.
#pragma once

#include "cnc/CncState.h"

// One idle pass at nowMs (steady-clock milliseconds): the time since the previous pass
// drives AdvanceCncSimulation. The first pass only starts the clock. True when the model
// moved (its normals and buffers are already refreshed).
bool StepCncSimulation(double nowMs);
// The step for a frame of frameMs milliseconds, the clock aside.
bool AdvanceCncSimulation(float frameMs);
// Turns the model, the offset surface and the vertex normals about X by spindleAngleStep.
void RotateWorkpieceAboutX();
// Recording steps: the cutters placed on the offset surface, one record per step.
void GenerateToolPathPoints(float frameMs);
void GenerateTwoToolPathPoints(float frameMs);
// Appends a record; at the array's end the recording stops (nothing is written beyond it).
bool AppendToolPathPoint(const ToolPathPoint& point);
// A record of the current parameters with the frame time; the positions are the caller's.
ToolPathPoint MakeToolPathPoint(float frameMs);
