/*
 * Draws the 3D view. DisplayScene counts the frame, then either paints the kept copy of the last
 * scene or draws the whole scene: background, camera transforms, the point or mesh pass, tools,
 * planes and axes. It then draws the info cube and texts and notes what the frame showed for the
 * change signatures. While "Info" is on, a freshly drawn scene is copied into a texture, so a pass
 * in which only the cube turned can paint that texture instead of the model. TurnInfoCubeInPlace
 * redraws just the cube's corner and the rate rows in the back buffer and copies them to the
 * screen without a swap.
 */
#include "view/ViewFrame.h"
#include "view/ClipPlanes.h"
#include "view/ScreenRecorder.h"

#include <GL/glew.h>
#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/glut.H>
#include <FL/x.H>
#include <GL/glx.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "app/SettingsValues.h"
#include "app/model/Geometry.h"
#include "app/model/Model.h"
#include "app/seam/UserInterface.h"
#include "cnc/CncViewGui.h"
#include "editing/DuplicateRemoval.h"
#include "editing/PickDelete.h"
#include "editing/RepairCommands.h"
#include "editing/TriangleRemoval.h"
#include "formats/ImportedObjects.h"
#include "scan/ScanState.h"
#include "view/GlContext.h"
#include "view/Lighting.h"
#include "view/ModelBuffers.h"
#include "view/ModelDrawing.h"
#include "view/Overlays.h"
#include "app/model/RenderFlags.h"
#include "view/Shaders.h"
#include "view/TextureState.h"
#include "view/ViewCallbacks.h"
#include "view/ViewCamera.h"
#include "view/ViewChanges.h"

namespace {

// FLTK clears this pointer when the window is deleted.
Fl_Widget* gViewWindow = nullptr;
// Shared by DisplayScene and TurnInfoCubeInPlace through CountViewFrame; its text is what
// DrawFrameRate shows and what gRateTextOnScreen is compared with.
FrameRateCounter gFrameRate;

// Both the array and a positive count are needed; the passes below check this before handing
// gVertices to a draw call.
bool HasVertices() { return gVertices && gVertexCount > 0; }

// The bound texture over the whole viewport, in a projection of -1..1 on both axes.
void DrawTexturedScreenQuad() {
  // White and opaque, so under a modulating texture environment the texels show unchanged.
  glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
  glBegin(GL_QUADS);
  glTexCoord2f(0.0f, 0.0f);
  glVertex2f(-1.0f, -1.0f);
  glTexCoord2f(1.0f, 0.0f);
  glVertex2f(1.0f, -1.0f);
  glTexCoord2f(1.0f, 1.0f);
  glVertex2f(1.0f, 1.0f);
  glTexCoord2f(0.0f, 1.0f);
  glVertex2f(-1.0f, 1.0f);
  glEnd();
}

}  // namespace

// ---- the view window ---------------------------------------------------------------

bool MakeViewContextCurrent() {
  // gViewWindow is the GLUT window InitGLState took.
  auto* window = static_cast<Fl_Glut_Window*>(gViewWindow);
  // False before InitGLState has run, after FLTK cleared the watched pointer, or while the window
  // is hidden; callers then skip their GL work.
  if (!window || !window->shown()) return false;
  window->make_current();
  return EnsureGlExtensions();
}

void ToolWindowPosition(int* x, int* y) {
  // Tool windows open 10 pixels right of and 60 below the top-level window holding the view, or
  // the toolkit's first window before there is a view; (10, 60) with no window at all.
  Fl_Window* top = gViewWindow ? gViewWindow->top_window() : Fl::first_window();
  *x = (top ? top->x() : 0) + 10;
  *y = (top ? top->y() : 0) + 60;
}

// ---- one-time GL state ---------------------------------------------------------------

void InitGLState() {
  // The old pointer is released before the new one is watched, so FLTK clears gViewWindow if this
  // window is deleted and no longer tracks the previous one.
  if (glut_window) {
    if (gViewWindow) Fl::release_widget_pointer(gViewWindow);
    gViewWindow = glut_window;
    Fl::watch_widget_pointer(gViewWindow);
    glut_window->make_current();
  }
  // Without the extensions no GL state is set here.
  if (!EnsureGlExtensions()) return;
  // DrawScene sets its own clear colour from the background setting at each frame.
  glClearColor(0.0f, 0.28f, 0.49f, 0.0f);
  glClearAccum(0.0f, 0.0f, 0.0f, 0.0f);
  glEnable(GL_DEPTH_TEST);
  glClearDepth(1.0);
  glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnable(GL_POINT_SMOOTH);
  glHint(GL_POINT_SMOOTH_HINT, GL_NICEST);
  glEnable(GL_LINE_SMOOTH);
  glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
  glEnable(GL_POLYGON_SMOOTH);
  glHint(GL_POLYGON_SMOOTH_HINT, GL_NICEST);
  glLineWidth(1.0f);
  ApplyMaterial(&kDefaultMaterial);
  glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_FALSE);
  glShadeModel(GL_SMOOTH);
  glEnable(GL_NORMALIZE);
  glEnable(GL_TEXTURE_2D);
  // Pixel rows are read byte-packed, with no padding to four bytes, by any later texture upload.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
}

// ---- render flags and status -------------------------------------------------------------

void UpdateRenderFlagsFromToggles() {
  RenderFlags& f = gRenderFlags;
  // Wireframe excludes mesh edges: both the flag and the Mesh toggle are switched off.
  if (GetViewToggle(kToggleWireframe)) {
    f.showMeshEdges = 0;
    if (GetViewToggle(kToggleMesh)) SetViewToggle(kToggleMesh, false);
  }
  // The status line only changes with a model. When the model is not yet drawn, the text says
  // which stage of loading is under way, and flat shading is kept meanwhile.
  if (HasVertices()) {
    const char* shading;
    if (GetViewToggle(kToggleShading)) {
      f.flatShading = 0;
      shading = "Smooth shading is running.";
    } else {
      if (f.drawModel)
        shading = "Flat shading is running.";
      else if (f.removingDuplicates)
        shading = "Removing duplicate vertices...";
      else
        shading = "Reading file...";
      f.flatShading = 1;
    }
    gStatusText = StatusOverShading(shading);
  }
  // While the adjacency build runs on stale neighbours, its message replaces the shading text.
  if (gAdjacencyBuildRunning && gTriangleNeighboursStale)
    gStatusText = "Computation of adjacent info is running. This is One-Time process. (Please wait...)";
  f.showBoundingBox = GetViewToggle(kToggleBBox);
  f.showVertexNormals = GetViewToggle(kToggleVertexNormals);
  f.showFaceNormals = GetViewToggle(kToggleFaceNormals);
  f.showMeshEdges = GetViewToggle(kToggleMesh);
  // The hidden-lines toggle keeps back faces: culling is on only when the toggle is off.
  f.cullBackFaces = GetViewToggle(kToggleHiddenLines) ? 0 : 1;
  f.showInfo = GetViewToggle(kToggleInfo);
  f.showBorderEdges = GetViewToggle(kToggleEdges);
}

void SyncRenderFlags() {
  // The fill, depth and lighting state is restored only outside wireframe, which sets its own.
  if (!GetViewToggle(kToggleWireframe)) {
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glEnable(GL_LIGHTING);
    glShadeModel(GL_SMOOTH);
  }
  // Last frame's choice: the toggles are copied below.
  if (gRenderFlags.cullBackFaces)
    glEnable(GL_CULL_FACE);
  else
    glDisable(GL_CULL_FACE);
  UpdateRenderFlagsFromToggles();
}

// A running long command's text wins. Once none is running, a busy text that is still shown is
// replaced by "Running".
void ApplyBusyStatusText() {
  if (const char* busy = BusyStatusText())
    gStatusText = busy;
  else if (IsBusyStatusText(gStatusText))
    // The work ended, also when it failed; with a model the shading text has replaced it already.
    gStatusText = "Running";
}

// ---- background ------------------------------------------------------------------------------

void DrawBackground(float topR, float topG, float topB, float bottomR, float bottomG, float bottomB) {
  // All attributes and both matrices are pushed, so the scene's own state is untouched. The
  // background is drawn in a -1..1 box over the whole view, with depth, lighting and culling off.
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glViewport(0, 0, gViewWidth, gViewHeight);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(-1.0, 1.0, -1.0, 1.0, -1.0, 1.0);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_LIGHTING);
  glDisable(GL_CULL_FACE);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  // A background texture replaces the gradient. Otherwise the top colour fills the upper edge and
  // the bottom colour the lower one, blended smoothly across the strip.
  if (gBackgroundTexture) {
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, gBackgroundTexture);
    DrawTexturedScreenQuad();
    glBindTexture(GL_TEXTURE_2D, 0);
  } else {
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glShadeModel(GL_SMOOTH);
    glBegin(GL_TRIANGLE_STRIP);
    glColor3f(topR, topG, topB);
    glVertex2f(-1.0f, 1.0f);
    glVertex2f(1.0f, 1.0f);
    glColor3f(bottomR, bottomG, bottomB);
    glVertex2f(-1.0f, -1.0f);
    glVertex2f(1.0f, -1.0f);
    glEnd();
  }
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopAttrib();
}

// ---- frame rate -------------------------------------------------------------------------------

double ViewClockSeconds() {
  // The steady clock counts from the system's start, as the tick count did.
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

const char* StepFrameRate(FrameRateCounter& counter, double seconds) {
  // Once more than a second has passed since the last report, the rate is the frames counted
  // divided by the seconds elapsed. For example, 45 frames in 1.5 s gives "FPS: 30.00". Between
  // reports the previous text is returned.
  ++counter.frames;
  if (seconds - counter.lastReport > 1.0) {
    std::snprintf(counter.text, sizeof counter.text, "FPS: %4.2f",
                  counter.frames / (seconds - counter.lastReport));
    counter.frames = 0;
    counter.lastReport = seconds;
  }
  return counter.text;
}

const char* CountViewFrame() {
  // Counts full frames and in-place cube turns alike.
  ++gViewFramesDrawn;
  return StepFrameRate(gFrameRate, ViewClockSeconds());
}

void DrawFrameRate() { DrawScreenText(gFrameRate.text, 0.9f, 0.9f, 0.9f, 20); }

// ---- info rows ---------------------------------------------------------------------------------

int CollectInfoRows(InfoRow* rows, int capacity) {
  // A row is written only for a positive value and while capacity lasts, in the fixed order below.
  // A zero count leaves its row out. The row number is the position later given to DrawScreenText.
  int n = 0;
  char text[64];
  auto add = [&](int row, const char* format, int value) {
    if (value <= 0 || n >= capacity) return;
    std::snprintf(text, sizeof text, format, value);
    // The buffer is reused by the next row; the row's text, read later through c_str(), holds its
    // own copy.
    rows[n++] = InfoRow{row, text};
  };
  add(245, "Picked Vertices: %d", gPickedVertexCount);
  // With no picked triangles, the count of filtered ones is shown under the same label.
  add(230, "Picked Triangles: %d", gPickedTriangleCount > 0 ? gPickedTriangleCount : gFilteredTriangleCount);
  add(215, "Removed Triangles: %d", gRemovedTriangleCount);
  add(200, "Removed Vertices: %d", gRemovedVertexCount);
  add(155, "Vertices: %d", gVertexCount);
  add(140, "Faces: %d", gTriangleCount);
  // The count of imported objects, or the patch count when there are none.
  add(125, "Objects: %d", gImportedObjectCount > 0 ? gImportedObjectCount : gPatchCount);
  return n;
}

// ---- the frame ---------------------------------------------------------------------------------

namespace {

// Black dots of gDotSize are drawn first, then grey ones 1.5 pixels smaller over them, so each
// vertex gets a dark rim. upperGray is 1.0 in the point pass and 0.8 over the mesh.
void DrawDots(float upperGray) {
  if (!HasVertices()) return;
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  glEnable(GL_POINT_SMOOTH);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  // LEQUAL lets the second pass, at the same depths as the first, pass the depth test.
  glDepthFunc(GL_LEQUAL);
  glPointSize(gDotSize);
  glColor4f(0.0f, 0.0f, 0.0f, 1.0f);
  DrawPoints(gVertices, nullptr, gVertexCount);
  glPointSize(gDotSize - 1.5f);
  glColor4f(upperGray, upperGray, upperGray, 1.0f);
  DrawPoints(gVertices, nullptr, gVertexCount);
  glPopAttrib();
}

// An all-zero box reads as no box yet; the grid is skipped then.
bool BoundingBoxIsZero() {
  return gBoundingBoxMin.x == 0.0f && gBoundingBoxMin.y == 0.0f && gBoundingBoxMin.z == 0.0f &&
         gBoundingBoxMax.x == 0.0f && gBoundingBoxMax.y == 0.0f && gBoundingBoxMax.z == 0.0f;
}

void DrawPointPass() {
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glPushMatrix();
  glDisable(GL_LIGHTING);
  glDepthFunc(GL_LEQUAL);
  // The points' depths are mapped into 0..0.9999 instead of the full range.
  glDepthRange(0.0, 0.9999);
  glColor3ub(230, 230, 230);
  glEnable(GL_POINT_SMOOTH);
  glHint(GL_POINT_SMOOTH_HINT, GL_NICEST);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glPointSize(gPointSize);
  DrawPointCloud(gPointDetail);
  glPopMatrix();
  glPopAttrib();

  glPushMatrix();
  if (GetViewToggle(kToggleDots)) DrawDots(1.0f);
  if (gRenderFlags.showBoundingBox && HasVertices()) {
    DrawBoxDimensions(gBoundingBoxMin, gBoundingBoxMax);
    DrawBoundingBox(gBoundingBoxMin, gBoundingBoxMax, 0.2f, 0.5f, 0.3f, 0.2f);
  }
  if (GetViewToggle(kToggleGrids) && !BoundingBoxIsZero() && HasVertices()) DrawGrid();
  const SelectionRectangle& r = gSelectionRectangle;
  // The rectangle's corners are in window pixels, y from the bottom, and dragging tells whether a
  // selection is in progress.
  DrawPickedVerticesAndPick(r.dragging != 0, r.startX, r.startY, r.endX, r.endY);
  glPopMatrix();
}

void DrawMeshPass() {
  const RenderFlags& f = gRenderFlags;
  glPushMatrix();
  // The surface needs face normals, triangles and a positive count. Exactly one of silhouette,
  // wireframe or shaded mesh is drawn, with the clip planes applied around it.
  if (gFaceNormals && gTriangles && gTriangleCount > 0) {
    glPushMatrix();
    const bool program = BindShaderProgram();
    ApplyClipPlanes();
    if (f.showSilhouette)
      DrawSilhouette();
    else if (GetViewToggle(kToggleWireframe))
      DrawWireframe();
    else
      DrawMesh();
    DisableClipPlanes();
    // Unbound only when BindShaderProgram reported that a program was bound.
    if (program) UnbindShaderProgram();
    glDisable(GL_TEXTURE_2D);
    // Projective texturing leaves texture generation and the alpha test on; they are turned off
    // here so the passes after the surface are drawn without them.
    if (gViewCamera.projectiveTexture) {
      glDisable(GL_TEXTURE_GEN_S);
      glDisable(GL_TEXTURE_GEN_T);
      glDisable(GL_TEXTURE_GEN_R);
      glDisable(GL_TEXTURE_GEN_Q);
      glDisable(GL_ALPHA_TEST);
    }
    glPopMatrix();
  }
  // Dots over the mesh only with VBO support, in the darker grey of 0.8.
  if (GetViewToggle(kToggleDots) && HasVertices() && gVboSupported) {
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    glHint(GL_POINT_SMOOTH_HINT, GL_NICEST);
    DrawDots(0.8f);
  }
  if (gPointCloudRendering && gScanState.scanCloudDisplayed && HasVertices()) {
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    SetOverlayLineState();
    glPointSize(1.5f);
    DrawPoints(gVertices, gVertexColors, gVertexCount);
    glPopAttrib();
  }
  // The offset surface is half transparent, and depth writes are off so anything drawn after it is
  // not hidden behind it.
  if (f.showOffsetSurface && gOffsetSurfaceDistance > 0.0f && gFaceNormals && gTriangles && gOffsetVertices) {
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GREATER, 0.5f);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    glColor4f(0.321f, 0.687f, 0.694f, 0.5f);
    DrawOffsetSurface();
    glPopAttrib();
  }
  if (f.showMeshEdges && gFaceNormals && gTriangles) DrawMeshEdges();
  // Two vertices per line: one line per triangle, per vertex or per border edge.
  if (f.showFaceNormals && gFaceNormalLines && gTriangleCount > 0) DrawFaceNormalLines(2 * gTriangleCount);
  if (f.showVertexNormals && gVertexNormalLines && gVertices && gVertexCount > 1)
    DrawVertexNormalLines(2 * gVertexCount);
  if (f.showBorderEdges && gBorderEdgeLines && gVertices && gTriangleCount > 0)
    DrawBorderEdges(2 * gBorderEdgeCount);
  // Unlike the point pass, the box here is drawn without checking for vertices.
  if (f.showBoundingBox) {
    DrawBoxDimensions(gBoundingBoxMin, gBoundingBoxMax);
    DrawBoundingBox(gBoundingBoxMin, gBoundingBoxMax, 0.0f, 0.9f, 0.9f, 1.0f);
  }
  if (f.showTriangleIds) DrawTriangleIds();
  if (GetViewToggle(kToggleGrids) && HasVertices() && !BoundingBoxIsZero()) DrawGrid();
  const SelectionRectangle& r = gSelectionRectangle;
  DrawPickedTrianglesAndPick(r.dragging != 0, r.startX, r.startY, r.endX, r.endY);
  glPopMatrix();
}

// The last scene drawn under the info cube, kept in a texture while "Info" is on: a pass in which
// only the cube turned draws the cube over it instead of the whole model again.
struct KeptScene {
  GLuint texture = 0;
  int width = 0, height = 0;
  // Texture names belong to one GLX context; a texture of another context is never shown.
  GLXContext context = nullptr;
  // The SceneSignature taken at the end of the frame that filled the texture; KeptSceneShows
  // compares it.
  std::uint64_t signature = 0;
  // Cleared before each full scene draw and at the start of each copy; set only by a copy without
  // GL errors.
  bool valid = false;
};
KeptScene gKeptScene;

// The view's size at the last frame. The software renderer learns a new size of its window only
// at a swap, and the cube's turns in place draw without one: the first frame at a new size may
// still fill only the old size's corner. That frame is not kept under the cube, nor taken as
// showing the scene, so the scene is drawn again after its swap.
int gLastFrameWidth = 0, gLastFrameHeight = 0;

// All must hold: a good copy, the same context, the same viewport size and an unchanged scene
// signature. Any difference means the model has to be drawn again.
bool KeptSceneShows(std::uint64_t signature, int width, int height) {
  const KeptScene& k = gKeptScene;
  return k.valid && k.texture && k.context == glXGetCurrentContext() && k.width == width && k.height == height &&
         k.signature == signature;
}

void KeepScene(int width, int height) {
  KeptScene& k = gKeptScene;
  k.valid = false;
  // A zero-sized viewport keeps nothing, and valid stays false.
  if (width <= 0 || height <= 0) return;
  // An error left by the drawing is not the copy's.
  for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
  }
  glPushAttrib(GL_TEXTURE_BIT | GL_PIXEL_MODE_BIT);
  glReadBuffer(GL_BACK);  // the frame just drawn, whatever a screenshot left set
  glActiveTexture(GL_TEXTURE0);
  // A name from another context means nothing in this one, so a fresh name is generated.
  if (k.context != glXGetCurrentContext()) k.texture = 0;  // a name of another context
  if (!k.texture) glGenTextures(1, &k.texture);
  glBindTexture(GL_TEXTURE_2D, k.texture);
  // Storage is reallocated only on a new size or context; otherwise the copy overwrites the
  // existing texels. Nearest filtering maps one texel to one pixel.
  if (k.width != width || k.height != height || k.context != glXGetCurrentContext()) {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, width, height, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
  }
  // The whole viewport is copied from the back buffer, origin bottom left.
  glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, width, height);
  glPopAttrib();
  k.width = width;
  k.height = height;
  k.context = glXGetCurrentContext();
  // Only errors raised since the drain above count, so the copy alone decides validity.
  k.valid = glGetError() == GL_NO_ERROR;
}

void DrawKeptScene() {
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  GLint program = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &program);
  // The program binding is not part of the attribute stack, so it is saved here and put back after
  // the pop.
  if (program) glUseProgram(0);
  glDisable(GL_LIGHTING);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  glDisable(GL_ALPHA_TEST);
  glDisable(GL_STENCIL_TEST);
  glDisable(GL_FOG);
  glDisable(GL_TEXTURE_1D);
  glDisable(GL_TEXTURE_GEN_S);
  glDisable(GL_TEXTURE_GEN_T);
  for (int i = 0; i < 6; ++i) glDisable(GL_CLIP_PLANE0 + i);
  glActiveTexture(GL_TEXTURE0);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, gKeptScene.texture);
  // REPLACE makes the pixel exactly the texel. With identity texture, projection and model-view
  // matrices, the quad covers the viewport one to one.
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glMatrixMode(GL_TEXTURE);
  glPushMatrix();
  glLoadIdentity();
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  DrawTexturedScreenQuad();
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_TEXTURE);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  if (program) glUseProgram(static_cast<GLuint>(program));
  glPopAttrib();
}

void DrawScene() {
  const RenderFlags& f = gRenderFlags;
  const ViewCamera& c = gViewCamera;

  // Cleared to the top background colour; the stencil buffer is cleared only for the silhouette.
  glClearColor(gBackgroundColorTop[0], gBackgroundColorTop[1], gBackgroundColorTop[2], 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | (f.showSilhouette ? GL_STENCIL_BUFFER_BIT : 0));

  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glPushMatrix();
  DrawBackground(gBackgroundColorTop[0], gBackgroundColorTop[1], gBackgroundColorTop[2], gBackgroundColorBottom[0],
                 gBackgroundColorBottom[1], gBackgroundColorBottom[2]);
  glPopMatrix();
  glPopAttrib();

  SyncRenderFlags();

  // Texturing is on for a model texture or generated coordinates.
  if (gModelTexture || gGeneratedTexCoords) glEnable(GL_TEXTURE_2D);

  const GLenum lights[5] = {GL_LIGHT0, GL_LIGHT1, GL_LIGHT2, GL_LIGHT3, GL_LIGHT4};
  for (int i = 0; i < 5; ++i) {
    if (gLightEnabled[i])
      glEnable(lights[i]);
    else
      glDisable(lights[i]);
  }

  const float extent = ModelExtent();
  // The eye stands at extent + zoomOffset on +Z. With projective texturing the projector is placed
  // at extent + projectorOffset.
  if (c.projectiveTexture)
    ApplyProjectiveTextureProjection(0.0, 0.0, extent + c.projectorOffset, 0.0, 0.0, extent + c.zoomOffset);
  else
    ApplyProjection(0.0, 0.0, extent + c.zoomOffset);

  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  // GL applies the last transform to vertices first. So the model is moved to put its framing
  // centre at the origin, turned about Z, Y (or the animation angle) and X, then panned, then
  // turned by the preset.
  ApplyViewPreset();
  glTranslatef(c.panX, 0.0f, 0.0f);
  glTranslatef(0.0f, c.panY, 0.0f);
  glRotatef(c.rotX, 1.0f, 0.0f, 0.0f);
  if (c.animating)
    glRotatef(c.animAngle, 0.0f, c.animDirection, 0.0f);
  else
    glRotatef(c.rotY, 0.0f, 1.0f, 0.0f);
  glRotatef(c.rotZ, 0.0f, 0.0f, 1.0f);
  // The model turns about its framing centre, which the eye looks at (the origin for a centred model).
  const Float3 centre = TakeFramingCentre();
  glTranslatef(-centre.x, -centre.y, -centre.z);
  // The full model transform is stored for picking and unprojecting window points.
  glGetFloatv(GL_MODELVIEW_MATRIX, gSceneModelView.m);

  // The Points toggle chooses the point pass. The CNC tools are drawn only in the mesh case.
  if (GetViewToggle(kTogglePoints) && f.drawModel)
    DrawPointPass();
  else if (f.drawModel)
    DrawMeshPass();
  if (f.drawModel && !GetViewToggle(kTogglePoints)) DrawCncToolPass();
  DrawCuttingPlanes();
  if (f.drawModel) DrawClipPlanes();

  // The axes scale with the model: an extent of 60 and gAxisSize 1 give a size of 2.
  if (extent > 0.0f && gAxisSize > 0.0f) DrawOriginAxes(extent / 30.0f * gAxisSize);
  if (GetViewToggle(kToggle3DAxis)) DrawCornerAxes(15.0f, 2.0f, 35.0f, 65.0f);
  glPopMatrix();
}

// The sub-buffer copy of GLX_MESA_copy_sub_buffer: a part of the back buffer to the screen
// without a swap. Null where the server does not offer it.
using CopySubBufferFunction = void (*)(Display*, GLXDrawable, int, int, int, int);
CopySubBufferFunction SubBufferCopy() {
  // Looked up once, after the display exists; the result, null included, is kept for later calls.
  static bool looked = false;
  static CopySubBufferFunction copy = nullptr;
  if (!looked && fl_display) {
    looked = true;
    const char* extensions = glXQueryExtensionsString(fl_display, fl_screen);
    if (extensions && std::strstr(extensions, "GLX_MESA_copy_sub_buffer"))
      copy = reinterpret_cast<CopySubBufferFunction>(
          glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXCopySubBufferMESA")));
  }
  return copy;
}

// The rows of the info text the turn redraws with the frame rate: the status line and the rate.
constexpr int kRateRowsWidth = 260, kRateRowsHeight = 40;
// The rate text last put on screen; a turn redraws the rate rows only when the counter's text
// differs from it.
char gRateTextOnScreen[sizeof FrameRateCounter::text] = "";

}  // namespace

// Returns false wherever a full DisplayScene is needed instead.
bool TurnInfoCubeInPlace() {
  auto* window = static_cast<Fl_Glut_Window*>(gViewWindow);
  // A frame the toolkit is about to draw anyway draws the cube too.
  if (!window || !window->shown() || !window->visible() || window->damage()) return false;
  const CopySubBufferFunction copy = SubBufferCopy();
  // The in-place turn needs the sub-buffer copy, "Info" on, and the view's context current.
  if (!copy || !gRenderFlags.showInfo || !MakeViewContextCurrent()) return false;
  GLint viewport[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_VIEWPORT, viewport);
  const int w = viewport[2], h = viewport[3];
  // The viewport must cover the whole window from its origin, and the kept scene must still match
  // the current signature.
  if (viewport[0] != 0 || viewport[1] != 0 || w != window->w() || h != window->h() ||
      !KeptSceneShows(SceneSignature(), w, h))
    return false;
  CountViewFrame();
  // The cube turns about its centre (w - 30, 35): its 30-pixel edge stays within 27 pixels of it.
  const int cubeX = std::max(0, w - 64), cubeY = 0, cubeW = w - cubeX, cubeH = std::min(h, 72);
  // Compared before drawing, so a rate that has just changed is redrawn and copied with the cube.
  const bool rateChanged = std::strcmp(gRateTextOnScreen, gFrameRate.text) != 0;
  glPushAttrib(GL_SCISSOR_BIT | GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glEnable(GL_SCISSOR_TEST);
  glDrawBuffer(GL_BACK);
  // For an 800×600 view this scissors x 736..799, y 0..71 from the bottom. The kept scene is
  // repainted there, then the cube over it.
  glScissor(cubeX, cubeY, cubeW, cubeH);
  // Depth is cleared too, so no depth left from the last frame hides the cube.
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  DrawKeptScene();
  DrawInfoCube();
  if (rateChanged) {
    glScissor(0, 0, kRateRowsWidth, kRateRowsHeight);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    DrawKeptScene();
    DrawScreenText(gStatusText, 0.9f, 0.9f, 0.9f, 5);
    DrawFrameRate();
  }
  glPopAttrib();
  const GLXDrawable drawable = fl_xid(window);
  // Only the scissored rectangles reach the screen. Without a swap, the rest of the window keeps
  // the last full frame.
  copy(fl_display, drawable, cubeX, cubeY, cubeW, cubeH);
  if (rateChanged) {
    copy(fl_display, drawable, 0, 0, std::min(w, kRateRowsWidth), std::min(h, kRateRowsHeight));
    std::memcpy(gRateTextOnScreen, gFrameRate.text, sizeof gRateTextOnScreen);
  }
  // Notes the cube's angle and the scene signature without reading the model's arrays.
  NoteInfoCubeDrawn();
  return true;
}

void DisplayScene() {
  // Every frame drawn counts, with "Info" on or off: the rate is the one of frames drawn.
  CountViewFrame();
  const bool onlyTheCube = TakeInfoCubeRedisplay();
  // With no GL extensions nothing is drawn, but the frame is still noted as shown, so the change
  // check stops reporting the same state.
  if (!EnsureGlExtensions()) {
    NoteViewFrameDrawn();
    return;
  }
  GLint viewport[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_VIEWPORT, viewport);
  // The kept scene is shown as the scene signature finds it: the model's arrays are not read for
  // a turn of the cube.
  const bool overKeptScene =
      onlyTheCube && gRenderFlags.showInfo && KeptSceneShows(SceneSignature(), viewport[2], viewport[3]);
  // Compared before the remembered size is updated below.
  const bool newSize = gViewWidth != gLastFrameWidth || gViewHeight != gLastFrameHeight;
  gLastFrameWidth = gViewWidth;
  gLastFrameHeight = gViewHeight;
  if (overKeptScene) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    DrawKeptScene();
  } else {
    ++gViewScenesDrawn;
    DrawScene();
    // Kept only while "Info" is on: without the cube no frame draws over the kept scene.
    gKeptScene.valid = false;
    // Read again because DrawScene sets the viewport through ApplyProjection.
    glGetIntegerv(GL_VIEWPORT, viewport);
    // The scene is kept only with "Info" on, at the same size as the last frame, and with the
    // viewport at the origin.
    if (gRenderFlags.showInfo && !newSize && viewport[0] == 0 && viewport[1] == 0) KeepScene(viewport[2], viewport[3]);
  }
  const RenderFlags& f = gRenderFlags;
  DrawInfoCube();

  if (f.showInfo) {
    InfoRow rows[8];
    const int n = CollectInfoRows(rows, 8);
    for (int i = 0; i < n; ++i) DrawScreenText(rows[i].text.c_str(), 0.9f, 0.9f, 0.9f, rows[i].row);
    ApplyBusyStatusText();
    DrawScreenText(gStatusText, 0.9f, 0.9f, 0.9f, 5);
    DrawFrameRate();
    std::memcpy(gRateTextOnScreen, gFrameRate.text, sizeof gRateTextOnScreen);
  }
  RecordViewFrame(gViewWidth, gViewHeight);
  // A frame at a new size is not noted, so the next change check finds the scene changed and draws
  // it again after the swap.
  if (overKeptScene)
    NoteInfoCubeDrawn();
  else if (!newSize)
    NoteViewFrameDrawn();
  // Taken last, as the frame's own signature is: the texts drawn above may have set the status line.
  gKeptScene.signature = SceneSignature();
}
