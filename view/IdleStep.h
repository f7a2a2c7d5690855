// The paced step of the view while something in it moves: animations, timed simulation
// steps, scan conversions, redraw. At rest it does not run.
#pragma once

// Wall-clock times of the idle passes in milliseconds (steady clock): the timed
// steps use current - previous.
struct IdleClock {
  bool started = false;
  double previousMs = 0.0;
  double currentMs = 0.0;
};
extern IdleClock gIdleClock;

// True while the scene changes by itself and needs a step per frame: the scene animation, a
// CNC run or its tool retraction, an offline scan conversion that is due, the virtual scanner
// while it scans or has a pass or conversion due, a screen recording.
bool SceneIsMoving();
// The info cube turns while "Info" is on.
bool InfoCubeTurns();
// Either of the two: the paced step runs.
bool ViewIsMoving();
// The paced step runs once a frame of a 60 Hz display while the scene moves. While only the
// info cube turns it runs once in kFramesPerInfoCubeStep frames and turns the cube as far: the
// cube keeps its speed, and the view at rest with "Info" on wakes the GL threads less often.
constexpr double kFramePeriodSeconds = 1.0 / 60.0;
constexpr int kFramesPerInfoCubeStep = 15;
double PacedStepSeconds();
// The timed steps start their clocks again: after a rest, the first step moves nothing
// instead of catching up on the time the view stood still.
void RestartIdleClocks();
