// The idle pass of the program: animations, timed simulation steps, redraw.
#pragma once

// Wall-clock times of the idle passes in milliseconds (steady clock): the timed
// steps use current - previous.
struct IdleClock {
  bool started = false;
  double previousMs = 0.0;
  double currentMs = 0.0;
};
extern IdleClock gIdleClock;
