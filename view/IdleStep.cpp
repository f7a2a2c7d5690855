#include "view/IdleStep.h"

#include "app/SettingsValues.h"
#include "app/seam/UserInterface.h"
#include "cnc/CncState.h"
#include "cnc/CncViewGui.h"
#include "scan/LiveScanning.h"
#include "scan/ScanState.h"
#include "scan/VirtualScanner.h"
#include "scan/VirtualScannerWindow.h"
#include "view/Overlays.h"
#include "app/model/RenderFlags.h"
#include "view/ViewCallbacks.h"
#include "view/GlContext.h"
#include "view/ViewCamera.h"
#include "view/ScreenRecorder.h"
#include "view/ViewFrame.h"

IdleClock gIdleClock;

bool SceneIsMoving() {
  return gViewCamera.animating || gCncState.simulationOn || gCncState.retracting || ScanConversionDue() ||
         VirtualScannerPassDue() || VirtualScanConversionDue() ||
         (gScreenRecorder && gScreenRecorder->Recording());
}

// The toggle, not the frame's flag, which follows it only at the next frame.
bool InfoCubeTurns() { return GetViewToggle(kToggleInfo) != 0; }

bool ViewIsMoving() { return SceneIsMoving() || InfoCubeTurns(); }

double PacedStepSeconds() {
  return SceneIsMoving() ? kFramePeriodSeconds : kFramePeriodSeconds * kFramesPerInfoCubeStep;
}

void RestartIdleClocks() {
  gIdleClock.started = false;
  gCncState.clockStarted = 0;
}

void IdleStep() {
  // Asked before the steps: a conversion pass is no longer due once it has run.
  const bool sceneMoves = SceneIsMoving();
  ViewCamera& c = gViewCamera;
  if (c.animating) {
    c.animAngle += gAnimationSpeed;
    if (c.animAngle > 360.0f) c.animAngle -= 360.0f;
  }
  if (gRenderFlags.showInfo) {
    gInfoCubeAngle += sceneMoves ? 0.1f : 0.1f * kFramesPerInfoCubeStep;
    if (gInfoCubeAngle > 360.0f) gInfoCubeAngle -= 360.0f;
  }
  // Elapsed time, not processor time: the simulation steps follow the wall clock.
  const double now = ViewClockSeconds() * 1000.0;
  if (!gIdleClock.started) {
    gIdleClock.previousMs = now;
    gIdleClock.started = true;
  }
  gIdleClock.currentMs = now;
  RunCncIdleStep(now);
  gIdleClock.previousMs = gIdleClock.currentMs;
  // The virtual scanner draws while it scans or once what it shows changed, and converts
  // what such a pass made.
  if (VirtualScannerPassDue()) PostVirtualScannerRedisplay();
  ConvertVirtualScanOnIdle();
  // The offline phase maps are converted again when what the conversion reads changed.
  ConvertScanOnIdle();
  if (sceneMoves)
    PostViewRedisplay();
  else if (InfoCubeTurns() && !TurnInfoCubeInPlace())
    PostInfoCubeRedisplay();
}
