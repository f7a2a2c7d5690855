/*
 * Passes each view request from core code to the function pointers the GUI installed, and skips
 * any pointer that is still null, so the same calls work without a window. RefreshView sets
 * gModelChanged for refresh kinds that mirror the model's own arrays, then forwards the request.
 * SetWindowTitle keeps the full title in gMainWindowTitle even when no hook is installed.
 */
#include "app/seam/ViewHooks.h"

namespace {

ViewHooks gViewHooks;

}  // namespace

const char* gWindowTitle = "ORVANE SCANNER PRO (v2.1)";
std::string gMainWindowTitle = gWindowTitle;

// Copies the whole struct, so a hook left unset in the argument becomes null again.
void InstallViewHooks(const ViewHooks& hooks) { gViewHooks = hooks; }
const ViewHooks& InstalledViewHooks() { return gViewHooks; }

bool gModelChanged = false;

void RefreshView(ViewRefresh what, int count) {
  switch (what) {
    case ViewRefresh::ModelRebuilt:
    case ViewRefresh::Model:
    case ViewRefresh::Positions:
    case ViewRefresh::VertexNormals:
    case ViewRefresh::Indices:
    case ViewRefresh::Colors:
    case ViewRefresh::ColorsRebuilt:
    case ViewRefresh::LiveMeshCreated:
      gModelChanged = true;
      break;
    default:
      break;  // texture coordinates made on load, releases, redraws, the CNC offset surface
  }
  if (gViewHooks.refresh) gViewHooks.refresh(what, count);
}

void RequestViewRedraw() { RefreshView(ViewRefresh::Redraw); }

void ResetViewState(bool resetCamera) {
  if (gViewHooks.reset) gViewHooks.reset(resetCamera);
}

void ClearViewState() {
  if (gViewHooks.clear) gViewHooks.clear();
}

void ApplyDefaultViewMaterial() {
  if (gViewHooks.applyDefaultMaterial) gViewHooks.applyDefaultMaterial();
}

void FrameModelInView(bool onOrigin) {
  if (gViewHooks.frameModel) gViewHooks.frameModel(onOrigin);
}

void SetWindowTitle(const std::string& suffix) {
  // The title is rebuilt from the base each time, so a new suffix replaces the old one instead of
  // adding to it.
  gMainWindowTitle = std::string(gWindowTitle) + suffix;
  if (gViewHooks.setWindowTitle) gViewHooks.setWindowTitle(gMainWindowTitle);
}
