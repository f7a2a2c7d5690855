/*
 * Toolkit callbacks for the 360-scanning controls. Turning multi-patch mode on needs a running
 * capture and a loaded pattern; then it starts the mode and enables align, run and remove. Turning
 * it off stops the mode and disables the dependent controls. The align switch gates the ICP,
 * radius and iteration controls. The spinners copy their values into the globals that
 * AlignLastPatch reads.
 */
#include "scan/MultiPatchCommands.h"

#include <FL/Fl_Button.H>
#include <FL/Fl_Spinner.H>

#include "app/model/Model.h"
#include "app/seam/UserInterface.h"
#include "scan/CaptureState.h"
#include "scan/MultiPatchScanning.h"
#include "scan/PatternWindow.h"
#include "scan/ScanState.h"
#include "scan/ScanningModuleWindow.h"

namespace {

// Indexes gScanModule.multiPatch, so the order must match that widget array.
enum { kMultiPatches, kAlignPatches, kOptimizedAlign, kRadius, kIterations, kRunScan, kRemoveLast };

void SetActive(Fl_Widget* w, bool on) {
  if (!w) return;
  if (on)
    w->activate();
  else
    w->deactivate();
}

bool PatternLoaded() {
  for (const Fl_RGB_Image* image : gProjectedPatterns)
    if (image) return true;
  return false;
}

}  // namespace

void ToggleMultiPatches(Fl_Widget* button, void*) {
  auto* b = static_cast<Fl_Button*>(button);
  Fl_Widget** w = gScanModule.multiPatch;
  // On refusal the toggle button is set back to off, so it never shows a mode that was not
  // started.
  if (!gCaptureState.captureRunning || !PatternLoaded()) {
    ShowMessageBox(kNeedOneScanPatchText, "Error", MessageIcon::Information);
    b->value(0);
    return;
  }
  if (b->value()) {
    StartMultiPatches();
    SetActive(w[kAlignPatches], true);
    SetActive(w[kRunScan], true);
    SetActive(w[kRemoveLast], true);
  } else {
    StopMultiPatches();
    // The align button is unchecked so it starts off the next time the mode is turned on.
    if (w[kAlignPatches]) static_cast<Fl_Button*>(w[kAlignPatches])->value(0);
    for (int k : {kAlignPatches, kOptimizedAlign, kRadius, kIterations, kRunScan, kRemoveLast}) SetActive(w[k], false);
  }
}

void ToggleAlignPatches(Fl_Widget* button, void*) {
  const bool on = static_cast<Fl_Button*>(button)->value() != 0;
  Fl_Widget** w = gScanModule.multiPatch;
  for (int k : {kOptimizedAlign, kRadius, kIterations}) SetActive(w[k], on);
  // Read by AfterLiveScanPatch to decide whether each new patch is aligned.
  gScanState.alignPatches = on ? 1 : 0;
}

void ToggleOptimizedAlign(Fl_Widget* button, void*) { gOptimizedAlign = static_cast<Fl_Button*>(button)->value(); }

void SetAlignRadius(Fl_Widget* spinner, void*) {
  gAlignRadius = static_cast<float>(static_cast<Fl_Spinner*>(spinner)->value());
}

void SetAlignIterations(Fl_Widget* spinner, void*) {
  gAlignIterations = static_cast<float>(static_cast<Fl_Spinner*>(spinner)->value());
}

void RunScanButton(Fl_Widget*, void*) { RunScan(); }

void RemoveLastPatchButton(Fl_Widget*, void*) { RemoveLastPatch(); }
