// What core code asks of the view and the main window: refresh the GL buffers that
// mirror the model arrays, reset or clear the view's own state, redraw, and set the
// window title. The GUI installs the hooks at start-up; without them (headless) every
// call does nothing beyond keeping gMainWindowTitle. Never includes FLTK or GL.
#pragma once

#include <string>

// Which of the view's copies of the model arrays to refresh.
enum class ViewRefresh {
  ModelRebuilt,       // all model buffers deleted and made again
  Model,              // all model buffers updated in place
  Positions,          // vertex positions, count vertices
  VertexNormals,      // vertex normals, count vertices
  Indices,            // triangle indices, count triangles
  Colors,             // vertex colours, count vertices
  ColorsRebuilt,      // colour buffer deleted and made for count vertices
  TexCoords,          // both texture-coordinate buffers updated
  TexCoords2Created,  // the 2D texture-coordinate buffer made
  LiveMeshCreated,    // model buffers made at a live scan's full capacity of count points
  AllReleased,        // every buffer deleted
  Redraw,             // the view redrawn
  OffsetSurface       // offset-surface buffer made when missing, else updated, count vertices
};

struct ViewHooks {
  void (*refresh)(ViewRefresh what, int count) = nullptr;
  // The view's part of ResetSystem: camera (when resetCamera), lights, material, shader, texture.
  void (*reset)(bool resetCamera) = nullptr;
  // The view's part of ClearModel: model texture, lights and material.
  void (*clear)() = nullptr;
  // Puts the full title on the main window.
  void (*setWindowTitle)(const std::string& title) = nullptr;
  // Applies the default material ("1.   Diffused").
  void (*applyDefaultMaterial)() = nullptr;
  // The view frames the model anew: about the origin when the model was just centred on it, else about the
  // model's box from the next frame on (a model opened in the place of another).
  void (*frameModel)(bool onOrigin) = nullptr;
};

void InstallViewHooks(const ViewHooks& hooks);
const ViewHooks& InstalledViewHooks();

// Refreshes the view's copy of the model; a refresh of the model's own arrays marks the model changed.
void RefreshView(ViewRefresh what, int count = 0);
// Set when the model changed since it was opened, saved or exported: every command that changes the
// model refreshes the view's copy of it, which sets the flag. Opening, exporting and New Project clear it.
extern bool gModelChanged;
void RequestViewRedraw();
void ResetViewState(bool resetCamera);
void ClearViewState();
void ApplyDefaultViewMaterial();
// Tells the view to frame the model anew: a file opened, or (onOrigin) the model centred on the origin by
// Import's centring or "Compute Barycenter".
void FrameModelInView(bool onOrigin);

// The base of the main window's title.
extern const char* gWindowTitle;
// The main window's full title as last set (also without a window).
extern std::string gMainWindowTitle;
// The main window's title becomes gWindowTitle + suffix, its icon label "ORVANE".
void SetWindowTitle(const std::string& suffix);
