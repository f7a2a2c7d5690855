// A live scan and its sequences, and frames of nearly a million pixels for the tests that run its
// steps short of memory.
#pragma once

#include <gtest/gtest.h>

#include "scan/CaptureState.h"
#include "scan/LiveScanning.h"
#include "scan/PatternSwitching.h"
#include "scan/ScanGrid.h"
#include "scan/ScanState.h"
#include "tests/scan/SyntheticScan.h"

constexpr int kWidth = 1024, kHeight = 768;

// The scanner ready for live scanning of w x h frames, rendering without reference.
inline void PrepareLiveScan(int steps, int w, int h) {
  gCaptureState.roiWidth = w;
  gCaptureState.roiHeight = h;
  AllocateSequenceBuffers(steps);
  gScanImageWidth = w;
  gScanImageHeight = h;
  ASSERT_EQ(AllocateScanGrid(), 1);
  gVerticalFringes = 1;
  BeginScanRendering(false);
}

inline SyntheticScanSettings LargeSurface() {
  SyntheticScanSettings s;
  s.width = kWidth;
  s.height = kHeight;
  s.verticalFringes = true;
  s.fringePeriod = 16.0;
  s.hemisphereRadius = 200.0;
  return s;
}

// A sequence begun after the collection's last switch.
inline CapturedSequence SequenceOf(const SyntheticScan& scan, int steps) {
  CapturedSequence s;
  s.steps = steps;
  s.generation = gSequenceGeneration;
  s.frames = scan.frames;
  s.texture = scan.colour;
  return s;
}

