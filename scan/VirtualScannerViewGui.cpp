// The virtual scanner's view: a GLUT window of the frame size inside the scanner window,
// with its own context, its own GLEW initialisation and its own pattern textures. Every
// pass renders the scene into an off-screen framebuffer and copies it to the window; a
// capture reads the framebuffer before the pass draws, so it holds the previous pass's
// picture whatever the X server does with the front buffer.
#include <GL/glew.h>
#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Gl_Window.H>
#include <FL/Fl_Spinner.H>
#include <FL/glut.H>
#include <GL/glu.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "app/GuiUserInterface.h"
#include "app/model/Model.h"
#include "app/seam/UserInterface.h"
#include "platform/FileReplacement.h"
#include "platform/ShellHelpers.h"
#include "scan/LiveScanning.h"
#include "scan/ScanState.h"
#include "scan/VirtualScanner.h"
#include "scan/VirtualScannerWindow.h"
#include "view/GlContext.h"
#include "view/ImageTextures.h"

int gScannerGlutWindowId = 0;
long gVirtualScannerPasses = 0;
long gVirtualScanCycles = 0;

namespace {

// GL objects of the scanner's context.
struct ScannerGl {
  bool initialised = false;
  GLuint framebuffer = 0, colorBuffer = 0, depthBuffer = 0;
  int width = 0, height = 0;
  GLuint patternTextures[4] = {};
  // 0 none, 1..4; a cycle starts as if the one before had just ended on pattern 1.
  int boundPattern = 1;
};
ScannerGl gGl;

constexpr double kRedrawPeriodSeconds = 0.01;

void RedrawScannerView(void*) {
  if (gScannerGlutWindowId) glutPostWindowRedisplay(gScannerGlutWindowId);
}

void ReleaseScannerGl() {
  if (gGl.framebuffer && glDeleteFramebuffers) glDeleteFramebuffers(1, &gGl.framebuffer);
  if (gGl.colorBuffer && glDeleteRenderbuffers) glDeleteRenderbuffers(1, &gGl.colorBuffer);
  if (gGl.depthBuffer && glDeleteRenderbuffers) glDeleteRenderbuffers(1, &gGl.depthBuffer);
  for (GLuint& t : gGl.patternTextures)
    if (t) glDeleteTextures(1, &t);
  gGl = ScannerGl();
}

bool FramebuffersAvailable() { return glGenFramebuffers && glBindFramebuffer && glBlitFramebuffer; }

void MakeFramebuffer(int width, int height) {
  if (!FramebuffersAvailable()) return;
  glGenFramebuffers(1, &gGl.framebuffer);
  glGenRenderbuffers(1, &gGl.colorBuffer);
  glGenRenderbuffers(1, &gGl.depthBuffer);
  glBindRenderbuffer(GL_RENDERBUFFER, gGl.colorBuffer);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
  glBindRenderbuffer(GL_RENDERBUFFER, gGl.depthBuffer);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
  glBindFramebuffer(GL_FRAMEBUFFER, gGl.framebuffer);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, gGl.colorBuffer);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, gGl.depthBuffer);
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    std::printf("The virtual scanner's off-screen framebuffer is incomplete; frames come from the back buffer.\n");
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &gGl.framebuffer);
    gGl.framebuffer = 0;
    return;
  }
  // The first reads must not see garbage.
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  gGl.width = width;
  gGl.height = height;
}

// Once per view: GLEW in this context, the framebuffer and the pattern textures.
void PrepareScannerContext() {
  if (gGl.initialised) return;
  gGl.initialised = true;
  glewExperimental = GL_TRUE;
  if (glewInit() != GLEW_OK) std::printf("GLEW could not be initialised for the virtual scanner's view.\n");
  InitVirtualScannerGL();
  VirtualScannerState& s = gVirtualScanner;
  MakeFramebuffer(s.frameWidth, s.frameHeight);
  for (int k = 0; k < 4; ++k) {
    gGl.patternTextures[k] = CreatePatternTexture(s.patternImages[k]);
    s.patternImages[k].release();
  }
  glBindTexture(GL_TEXTURE_2D, 0);
}

void ReadPicture(cv::Mat& frame) {
  const VirtualScannerState& s = gVirtualScanner;
  if (frame.empty() || frame.cols != s.frameWidth || frame.rows != s.frameHeight || frame.type() != CV_8UC3 ||
      !frame.isContinuous())
    frame.create(s.frameHeight, s.frameWidth, CV_8UC3);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, s.frameWidth, s.frameHeight, GL_BGR, GL_UNSIGNED_BYTE, frame.data);
}

// Rows of bias x projection x view, read back from the matrix stack.
void ProjectorTextureMatrix(const VirtualScannerState& s, const VirtualGeometry& g, GLfloat out[16]) {
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glTranslatef(0.5f, 0.5f, 0.5f);
  glScalef(0.5f, 0.5f, 0.5f);
  if (gScanState.collimatingSetup) {
    const float half = s.planeHalfHeight;
    glOrtho(-half * g.aspect, half * g.aspect, -half, half, 0.01, 100000.0);
  } else {
    gluPerspective(g.projectorAngle, g.aspect, g.projectorNear, g.projectorFar);
  }
  const Float3& p = s.projectorPosition;
  gluLookAt(p.x, p.y, p.z, 0, 0, 0, 0, 1, 0);
  glGetFloatv(GL_MODELVIEW_MATRIX, out);
  glPopMatrix();
}

void LoadCamera(const VirtualScannerState& s, const VirtualGeometry& g) {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  const double angle = s.cameraView == 1 ? g.cameraAngle : 11.0;
  gluPerspective(angle, g.aspect, g.cameraNear, g.cameraFar);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  switch (s.cameraView) {
    case 2: gluLookAt(0, 55, 150, 0, 0, 0, 0, 1, 0); break;
    case 3: gluLookAt(-23, 30, 120, 0, 0, 0, 0, 1, 0); break;
    case 4: gluLookAt(30, 200, 200, 0, 0, 0, 0, 1, 0); break;
    default: {
      const Float3& c = s.cameraPosition;
      gluLookAt(c.x, c.y, c.z, 0, 0, 0, 0, 1, 0);
      break;
    }
  }
}

void DrawOverviewBox(float x, float y, float z, float w, float h, float d, float turnY) {
  glPushMatrix();
  glTranslatef(x, y, z);
  glRotatef(turnY, 0, 1, 0);
  glScalef(w, h, d);
  glBegin(GL_LINE_LOOP);
  glVertex3f(-0.5f, -0.5f, -0.5f); glVertex3f(0.5f, -0.5f, -0.5f); glVertex3f(0.5f, 0.5f, -0.5f); glVertex3f(-0.5f, 0.5f, -0.5f);
  glEnd();
  glBegin(GL_LINE_LOOP);
  glVertex3f(-0.5f, -0.5f, 0.5f); glVertex3f(0.5f, -0.5f, 0.5f); glVertex3f(0.5f, 0.5f, 0.5f); glVertex3f(-0.5f, 0.5f, 0.5f);
  glEnd();
  glBegin(GL_LINES);
  for (float cx : {-0.5f, 0.5f})
    for (float cy : {-0.5f, 0.5f}) {
      glVertex3f(cx, cy, -0.5f);
      glVertex3f(cx, cy, 0.5f);
    }
  glEnd();
  glPopMatrix();
}

void DrawDashedRays(float x, float y, float z) {
  glEnable(GL_LINE_STIPPLE);
  glLineStipple(5, 0xAAAA);
  glBegin(GL_LINES);
  for (float cx : {-6.0f, 6.0f})
    for (float cy : {-6.0f, 6.0f}) {
      glVertex3f(cx, cy, 0.0f);
      glVertex3f(x, y, z);
    }
  glEnd();
  glDisable(GL_LINE_STIPPLE);
}

void DrawLabel(float x, float y, float z, const char* text) {
  glRasterPos3f(x, y, z);
  for (const char* c = text; *c; ++c) glutBitmapCharacter(GLUT_BITMAP_HELVETICA_12, *c);
}

// Views 2 to 4: where the camera and the projector stand.
void DrawOverviewGlyphs(const VirtualScannerState& s) {
  glColor3f(1.0f, 1.0f, 0.3f);
  if (s.cameraView == 2) {
    const Float3& p = s.projectorPosition;
    const Float3& c = s.cameraPosition;
    DrawOverviewBox(p.x / 2, p.y / 2, p.z / 6, 4.0f, 1.5f, 3.0f, 0.0f);
    DrawOverviewBox(c.x / 2, c.y / 2, c.z / 6, 2.0f, 2.0f, 2.0f, 0.0f);
    DrawDashedRays(p.x / 2, p.y / 2, p.z / 6);
    DrawDashedRays(c.x / 2, c.y / 2, c.z / 6);
    return;
  }
  const bool cameraOnAxis = !(gSetupType.setup3 || gSetupType.setup5);
  DrawOverviewBox(0, 0, 33, 2.0f, 2.0f, 2.0f, 0.0f);
  DrawOverviewBox(-6, 0, 33, 4.0f, 1.5f, 3.0f, -10.0f);
  DrawDashedRays(0, 0, 33);
  DrawDashedRays(-6, 0, 33);
  DrawLabel(0.5f, 2.0f, 33, cameraOnAxis ? "Camera" : "Projector");
  DrawLabel(-9.0f, 2.0f, 33, cameraOnAxis ? "Projector" : "Camera");
}

void DrawScene(const VirtualScannerState& s, const VirtualGeometry& g) {
  glViewport(0, 0, s.frameWidth, s.frameHeight);
  if (s.cameraView <= 3) glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  LoadCamera(s, g);

  // Light and texture planes are given with the camera's view loaded: both then live in
  // world coordinates, and the model's own translation moves it through the projection.
  const GLfloat position[4] = {s.projectorPosition.x, s.projectorPosition.y, s.projectorPosition.z, 1.0f};
  const GLfloat diffuse[4] = {s.lightIntensity, s.lightIntensity, s.lightIntensity, 1.0f};
  glLightfv(GL_LIGHT0, GL_POSITION, position);
  glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
  glEnable(GL_LIGHT0);
  GLfloat t[16];
  ProjectorTextureMatrix(s, g, t);
  const GLenum coords[4] = {GL_S, GL_T, GL_R, GL_Q};
  const GLenum gens[4] = {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R, GL_TEXTURE_GEN_Q};
  for (int i = 0; i < 4; ++i) {
    const GLfloat plane[4] = {t[i], t[4 + i], t[8 + i], t[12 + i]};
    glTexGeni(coords[i], GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR);
    glTexGenfv(coords[i], GL_EYE_PLANE, plane);
    glEnable(gens[i]);
  }
  glBindTexture(GL_TEXTURE_2D, gGl.boundPattern ? gGl.patternTextures[gGl.boundPattern - 1] : 0);
  glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);

  glEnable(GL_TEXTURE_2D);
  glEnable(GL_LIGHTING);
  glEnable(GL_COLOR_MATERIAL);
  glColor4f(1, 1, 1, 1);
  DrawReferencePlane(s.planeHalfHeight, 1, 1, 1);
  if (s.modelTriangleCount > 0 && s.modelVertices) {
    glPushMatrix();
    glTranslatef(s.modelOffsetX, s.modelOffsetY, s.modelOffsetZ);
    const bool smooth = gVirtualScannerWidgets.smooth && gVirtualScannerWidgets.smooth->value();
    DrawVirtualScanModel(smooth);
    glPopMatrix();
  }
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_LIGHTING);
  glDisable(GL_COLOR_MATERIAL);
  for (GLenum gen : gens) glDisable(gen);
  glDisable(GL_ALPHA_TEST);
  if (s.cameraView >= 2) DrawOverviewGlyphs(s);
}

void ShowSetupReadouts(const VirtualGeometry& g) {
  VirtualScannerWidgets& w = gVirtualScannerWidgets;
  if (!w.setup[kVsD]) return;
  w.setup[kVsD]->value(g.D);
  w.setup[kVsL]->value(g.L);
  w.setup[kVsF]->value(g.cameraAngle);
}

struct FramesNotSaved {
  std::string text;
  int kept;  // KeepPostedError's number: the program's end shows it if the window does not
};

void ShowFramesNotSavedNow(void* data) {
  std::unique_ptr<FramesNotSaved> owned(static_cast<FramesNotSaved*>(data));
  // Posted by the scanner's pass: none of a command's that holds its boxes meanwhile.
  if (TakePostedError(owned->kept)) ShowPostedMessageBox(owned->text, "Error");
}

// The scanner passes on while a menu is open: its box waits for the menu to close.
void ShowFramesNotSaved(void* data) { CallOnceNoMenuIsOpen(ShowFramesNotSavedNow, data); }

// The bookkeeping of a capture step after the pass has drawn.
void FinishCaptureStep(const VirtualCycleStep& step) {
  VirtualScannerState& s = gVirtualScanner;
  if (step.moveModelAway) s.modelOffsetZ = -30000.0f;
  if (step.cycleEnds) {
    const VirtualScanSetup setup = CurrentVirtualScanSetup();
    if (s.saveFramesRequested) {
      // Said once the drawing is over: a message box must not run inside the draw.
      if (!SaveVirtualFrames(s.captureFrames, gDataFolder)) {
        const std::string text =
            WithWriteFailureReason("The frames are not saved in " + gDataFolder + "CapturedImages/.");
        auto* message = new FramesNotSaved{text, KeepPostedError(text, "Error", MessageIcon::Error)};
        if (Fl::awake(ShowFramesNotSaved, message) != 0) delete message;
      }
      s.saveFramesRequested = 0;
    }
    // The overview cameras do not look through the scanner: their frames would leave phase
    // maps that no longer belong to the scan points (and closing would mesh them wrongly).
    if (s.cameraView == 1) WrapAndUnwrapVirtualFrames(s.captureFrames, setup.range, SelectedUnwrapMethod());
    s.modelOffsetZ = s.modelZSlider;
    s.cycleDelay = setup.delay < 1 ? 1 : setup.delay;
    s.cycleCounter = -1;
    ++gVirtualScanCycles;
  }
  ++s.cycleCounter;
}

}  // namespace

// ---- drawing of the scene's parts ------------------------------------------------------------

void DrawReferencePlane(float h, float r, float g, float b) {
  const VirtualScannerState& s = gVirtualScanner;
  const float w = h * (s.frameHeight > 0 ? static_cast<float>(s.frameWidth) / s.frameHeight : 1.0f);
  glColor4f(r, g, b, 1.0f);
  glBegin(GL_TRIANGLES);
  glNormal3f(0, 0, 1);
  glVertex3f(-w, h, 0); glVertex3f(-w, -h, 0); glVertex3f(w, h, 0);
  glVertex3f(w, h, 0); glVertex3f(-w, -h, 0); glVertex3f(w, -h, 0);
  glEnd();
}

void DrawVirtualScanModel(bool smooth) {
  const VirtualScannerState& s = gVirtualScanner;
  if (!s.modelVertices || !s.modelTriangles || s.modelTriangleCount <= 0) return;
  glColor4f(1, 1, 1, 1);
  if (smooth) {
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, s.modelVertices);
    if (s.modelVertexNormals) {
      glEnableClientState(GL_NORMAL_ARRAY);
      glNormalPointer(GL_FLOAT, 0, s.modelVertexNormals);
    }
    if (s.modelColors) {
      glEnableClientState(GL_COLOR_ARRAY);
      glColorPointer(4, GL_FLOAT, 0, s.modelColors);
    }
    glDrawElements(GL_TRIANGLES, 3 * s.modelTriangleCount, GL_UNSIGNED_INT, s.modelTriangles);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    return;
  }
  glBegin(GL_TRIANGLES);
  for (int i = 0; i < s.modelTriangleCount; ++i) {
    const Int3& t = s.modelTriangles[i];
    if (s.modelFaceNormals) glNormal3f(s.modelFaceNormals[i].x, s.modelFaceNormals[i].y, s.modelFaceNormals[i].z);
    for (int v : {t.v0, t.v1, t.v2}) {
      if (v < 0 || v >= s.modelVertexCount) continue;
      if (s.modelColors) glColor4f(s.modelColors[v].r, s.modelColors[v].g, s.modelColors[v].b, 1.0f);
      glVertex3f(s.modelVertices[v].x, s.modelVertices[v].y, s.modelVertices[v].z);
    }
  }
  glEnd();
}

// ---- the view ----------------------------------------------------------------------------------

void InitVirtualScannerGL() {
  glClearColor(0, 0, 0, 0);
  glClearAccum(0, 0, 0, 0);
  glShadeModel(GL_SMOOTH);
  glClearDepth(1.0);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glEnable(GL_CULL_FACE);
  glDisable(GL_DITHER);
  glDepthRange(0.0, 1.0);
  glEnable(GL_NORMALIZE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnable(GL_POINT_SMOOTH);
  glEnable(GL_LINE_SMOOTH);
  glEnable(GL_POLYGON_SMOOTH);
  glHint(GL_POINT_SMOOTH_HINT, GL_NICEST);
  glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
  glHint(GL_POLYGON_SMOOTH_HINT, GL_NICEST);
  glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
  glLineWidth(1.0f);
}

void DisplayVirtualScanner() {
  PrepareScannerContext();
  VirtualScannerState& s = gVirtualScanner;
  const VirtualGeometry g = ComputeVirtualGeometry(s);
  ShowSetupReadouts(g);

  VirtualCycleStep step;
  if (s.scanning) {
    step = VirtualCycleStepAt(s.cycleCounter, s.cycleDelay);
    // The framebuffer still holds the previous pass's picture: read it before drawing.
    if (step.captureFrame && gGl.framebuffer) {
      glBindFramebuffer(GL_READ_FRAMEBUFFER, gGl.framebuffer);
      glReadBuffer(GL_COLOR_ATTACHMENT0);
      ReadPicture(s.captureFrames[step.captureFrame - 1]);
      glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    }
    if (step.bindPattern != VirtualCycleStep::kKeepTexture) gGl.boundPattern = step.bindPattern;
  }

  if (gGl.framebuffer) glBindFramebuffer(GL_FRAMEBUFFER, gGl.framebuffer);
  DrawScene(s, g);
  if (gGl.framebuffer) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, gGl.framebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    Fl_Gl_Window* window = glut_window;
    const int w = window ? window->pixel_w() : s.frameWidth, h = window ? window->pixel_h() : s.frameHeight;
    glBlitFramebuffer(0, 0, s.frameWidth, s.frameHeight, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
  } else if (step.captureFrame) {
    // Without framebuffers: the back buffer before the swap, one pass later than asked.
    glReadBuffer(GL_BACK);
    ReadPicture(s.captureFrames[step.captureFrame - 1]);
  }
  if (s.scanning) FinishCaptureStep(step);

  ++gVirtualScannerPasses;
  NoteVirtualScannerPassDrawn();
  // Only a running scan draws pass after pass; at rest a pass follows a change of what the
  // view shows (VirtualScannerPassDue). A redraw asked for inside a draw would be
  // forgotten: ask again from the event loop.
  if (s.scanning && !Fl::has_timeout(RedrawScannerView)) Fl::add_timeout(kRedrawPeriodSeconds, RedrawScannerView);
  PostViewRedisplay();
  if (gGlutWindowId) glutSetWindow(gGlutWindowId);
}

bool VirtualScannerPassDue() { return gScannerGlutWindowId != 0 && VirtualScannerPassWanted(); }

void PostVirtualScannerRedisplay() { RedrawScannerView(nullptr); }

void CreateVirtualScannerView() {
  DestroyVirtualScannerView();
  Fl_Double_Window* dialog = gVirtualScannerWindow;
  if (!dialog) return;
  const VirtualScannerState& s = gVirtualScanner;
  dialog->size(s.frameWidth + 420, s.frameHeight >= 440 ? s.frameHeight + 30 : 470);
  dialog->begin();
  auto* frame = new Fl_Box(FL_DOWN_FRAME, 400, 10, s.frameWidth + 10, s.frameHeight + 10, nullptr);
  gVirtualScannerWidgets.viewFrame = frame;
  if (!dialog->shown()) dialog->show();
  glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGB | GLUT_DEPTH);
  glutInitWindowPosition(405, 15);
  glutInitWindowSize(s.frameWidth, s.frameHeight);
  gScannerGlutWindowId = glutCreateWindow("Real-time Virtual 3D Scanner");
  glutDisplayFunc(DisplayVirtualScanner);
  dialog->end();
  gGl = ScannerGl();
  gVirtualScannerPasses = 0;
  dialog->redraw();
  glutPostRedisplay();
  if (gGlutWindowId) {
    glutSetWindow(gGlutWindowId);
    glutPostRedisplay();
  }
}

void DestroyVirtualScannerView() {
  Fl::remove_timeout(RedrawScannerView);
  if (!gScannerGlutWindowId) return;
  glutSetWindow(gScannerGlutWindowId);
  if (glut_window) glut_window->make_current();
  ReleaseScannerGl();
  glutDestroyWindow(gScannerGlutWindowId);
  gScannerGlutWindowId = 0;
  if (gVirtualScannerWidgets.viewFrame && gVirtualScannerWindow) {
    gVirtualScannerWindow->remove(gVirtualScannerWidgets.viewFrame);
    Fl::delete_widget(gVirtualScannerWidgets.viewFrame);
    gVirtualScannerWidgets.viewFrame = nullptr;
  }
  if (gGlutWindowId) glutSetWindow(gGlutWindowId);
}
