// The scanner's state as a test found it, put back when the guard ends: the scan's flags, the
// size of the scan images the next grid is made for, the setup, unwrap and fringe-direction
// choices, the capture's region, source and colour mode, the phase steps and pattern delay,
// the generation of the sequences (each pattern switch raises it, and a sequence of another
// generation is not converted), the pattern type, and the posters of sequences and pattern
// changes a GUI installs.
#pragma once

#include "scan/CaptureState.h"
#include "scan/FringePatterns.h"
#include "scan/LiveScanning.h"
#include "scan/ScanState.h"

class ScanStateKept {
 public:
  ScanStateKept() = default;
  ~ScanStateKept() {
    gScanState = scanState_;
    gSurfaceScanning = surfaceScanning_;
    gPointCloudRendering = pointCloudRendering_;
    gScanImageWidth = scanImageWidth_;
    gScanImageHeight = scanImageHeight_;
    gSetupType = setupType_;
    gUnwrapAlgorithm = unwrapAlgorithm_;
    gVerticalFringes = verticalFringes_;
    CaptureState& c = gCaptureState;
    c.roiWidth = roiWidth_;
    c.roiHeight = roiHeight_;
    c.requestedWidth = requestedWidth_;
    c.requestedHeight = requestedHeight_;
    c.videoFileMode = videoFileMode_;
    c.cameraIndex = cameraIndex_;
    c.fileFps = fileFps_;
    c.colorMode = colorMode_;
    gPhaseSteps = phaseSteps_;
    gPatternDelay = patternDelay_;
    gOneSequencePerSwitching = oneSequencePerSwitching_;
    gSequenceGeneration = sequenceGeneration_;
    FringePatternType = fringePatternType_;
    gSequencePoster = sequencePoster_;
    gPatternDisplayPoster = patternDisplayPoster_;
  }
  ScanStateKept(const ScanStateKept&) = delete;
  ScanStateKept& operator=(const ScanStateKept&) = delete;

 private:
  ScanState scanState_ = gScanState;
  int surfaceScanning_ = gSurfaceScanning, pointCloudRendering_ = gPointCloudRendering;
  int scanImageWidth_ = gScanImageWidth, scanImageHeight_ = gScanImageHeight;
  SetupType setupType_ = gSetupType;
  UnwrapAlgorithm unwrapAlgorithm_ = gUnwrapAlgorithm;
  int verticalFringes_ = gVerticalFringes;
  int roiWidth_ = gCaptureState.roiWidth, roiHeight_ = gCaptureState.roiHeight;
  int requestedWidth_ = gCaptureState.requestedWidth, requestedHeight_ = gCaptureState.requestedHeight;
  bool videoFileMode_ = gCaptureState.videoFileMode;
  int cameraIndex_ = gCaptureState.cameraIndex;
  double fileFps_ = gCaptureState.fileFps;
  CameraColorMode colorMode_ = gCaptureState.colorMode;
  int phaseSteps_ = gPhaseSteps, patternDelay_ = gPatternDelay;
  bool oneSequencePerSwitching_ = gOneSequencePerSwitching;
  int sequenceGeneration_ = gSequenceGeneration;
  int fringePatternType_ = FringePatternType;
  void (*sequencePoster_)(CapturedSequence*) = gSequencePoster;
  void (*patternDisplayPoster_)(int) = gPatternDisplayPoster;
};
