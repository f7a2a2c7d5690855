// The live camera's displays on the GUI thread: the posted frames (preview box, live
// OpenCV window, camera-plane texture, messages), the "InV" and "OutV" toggles, the
// camera plane mesh, and the OpenCV picture viewers.
#include <GL/glew.h>

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/gl.h>
#include <FL/glut.H>

#include <algorithm>
#include <cstring>
#include <memory>
#include <opencv2/highgui.hpp>

#include "app/CameraWindowHelpers.h"
#include "app/GuiUserInterface.h"
#include "app/lifecycle/Lifecycle.h"
#include "app/MainWindow.h"
#include "app/Settings.h"
#include "app/model/Model.h"
#include "app/model/Normals.h"
#include "app/seam/UserInterface.h"
#include "app/seam/ViewHooks.h"
#include "formats/ModelFiles.h"
#include "imaging/ImageGrid.h"
#include "scan/CameraCapture.h"
#include "scan/CameraVideoHandOver.h"
#include "scan/CameraCommands.h"
#include "scan/ScanGrid.h"
#include "view/ImageTextures.h"
#include "view/Lighting.h"
#include "view/ModelBuffers.h"
#include "app/model/RenderFlags.h"
#include "view/TextureState.h"
#include "view/ViewCamera.h"

namespace {

// Appended to every viewer title here, so the same name reuses the same OpenCV window.
constexpr const char* kViewerSuffix = " - ORVScanner Image Viewer";

// The picture under the preview box's image: the box's Fl_RGB_Image points into it.
cv::Mat gPreviewPicture;
// Set once; the pump keeps rescheduling itself for the rest of the program.
bool gHighGuiPumpRunning = false;
// The last key pressed in a viewer that the pump read; kept for TakeViewerKey.
int gPendingViewerKey = -1;

// Only keys 0 or above are kept, so an empty poll never erases an unread key.
void KeepViewerKey(int key) {
  if (key >= 0) gPendingViewerKey = key;
}

// cv::waitKey(1) lets OpenCV process its windows' events and returns any key pressed; this repeats
// every 0.03 s.
void PumpHighGui(void*) {
  KeepViewerKey(cv::waitKey(1));
  Fl::repeat_timeout(0.03, PumpHighGui);
}

// Fl::awake hands the pointer back on the GUI thread, where DispatchCaptureMessage takes
// ownership.
void AwakeDispatch(void* data) { DispatchCaptureMessage(static_cast<CaptureMessage*>(data)); }

// Takes data.
void ShowCaptureMessage(void* data) {
  // Owns the message from here, so it is freed on every return.
  std::unique_ptr<CaptureMessage> message(static_cast<CaptureMessage*>(data));
  if (message->videoReport && !TakePostedVideoReport(message->videoReport)) return;  // shown by the end
  if (!TakePostedError(message->keptError)) return;                                  // shown by the end
  // Shown past a hold: a command reading files lets the events through, and what the
  // camera says then is none of that command's.
  ShowPostedMessageBox(message->text, message->caption);
}

// Installed as gCaptureMessagePoster and called on the posting thread, the capture thread
// included; it owns the message until Fl::awake accepts it.
void PostThroughFltk(CaptureMessage* message) {
  // An error is kept until the window shows it: the program's end shows it otherwise (what became
  // of a camera video has a keeping of its own).
  if (message->kind == CaptureMessageKind::Message && !message->videoReport)
    message->keptError = KeepPostedError(message->text, message->caption,
                                         message->caption == "Error" ? MessageIcon::Error : MessageIcon::Information);
  // A full awake queue drops the message rather than the capture waiting for the GUI.
  if (Fl::awake(AwakeDispatch, message) != 0) delete message;
}

}  // namespace

void ShowCameraFrameAwake(cv::Mat picture) {
  // The box's image reads straight from the picture's buffer, so an empty or non-continuous
  // picture is ignored.
  if (!gCameraPreviewBox || !gCameraPreviewWindow || picture.empty() || !picture.isContinuous()) return;
  // The old image only points at pixels; it is deleted after the box holds the new one, so the box
  // never refers to a freed image.
  Fl_Image* old = gCameraPreviewBox->image();
  gPreviewPicture = std::move(picture);
  gCameraPreviewBox->image(new Fl_RGB_Image(gPreviewPicture.data, gPreviewPicture.cols, gPreviewPicture.rows,
                                            gPreviewPicture.channels(), static_cast<int>(gPreviewPicture.step)));
  delete old;
  gCameraPreviewWindow->redraw();
}

void UploadCameraColorTextureAwake(const cv::Mat& picture) {
  // Makes the GLUT window current so the texture belongs to its GL context.
  if (gGlutWindowId) glutSetWindow(gGlutWindowId);
  // The previous texture is freed first, so each frame leaves one texture behind, not one per
  // frame.
  DeleteTexture(&gModelTexture);
  gModelTexture = CreateCameraColorTexture(picture);
  RequestViewRedraw();
}

void UploadCameraGrayTextureAwake(const cv::Mat& picture) {
  if (gGlutWindowId) glutSetWindow(gGlutWindowId);
  DeleteTexture(&gModelTexture);
  gModelTexture = CreateCameraGrayTexture(picture);
  RequestViewRedraw();
}

void RedrawWidgetAwake(void* widget) {
  if (widget) static_cast<Fl_Widget*>(widget)->redraw();
}

namespace {

void ShowInCvWindow(const std::string& name, const cv::Mat& image, int x, int y) {
  try {
    cv::namedWindow(name, cv::WINDOW_AUTOSIZE | cv::WINDOW_GUI_NORMAL);
    cv::moveWindow(name, x, y);
    cv::imshow(name, image);
    StartHighGuiPump();
    // Lets the new window draw at once and keeps any key pressed meanwhile.
    KeepViewerKey(cv::waitKey(1));
  } catch (const cv::Exception& e) {
    ShowMessageBox(e.what(), "Error", MessageIcon::Error);
  }
}

}  // namespace

void StartHighGuiPump() {
  if (gHighGuiPumpRunning) return;
  gHighGuiPumpRunning = true;
  Fl::add_timeout(0.03, PumpHighGui);
}

// A fresh key wins over a kept one, and both are cleared; if the pump kept 113 and waitKey returns
// -1, this returns 113 and the next call returns -1.
int TakeViewerKey() {
  int key = cv::waitKey(1);
  if (key < 0) key = gPendingViewerKey;
  gPendingViewerKey = -1;
  return key;
}

void InstallCaptureMessagePoster() { gCaptureMessagePoster = PostThroughFltk; }

// Frees every message except a Message, whose ownership passes to ShowCaptureMessage.
void DispatchCaptureMessage(CaptureMessage* raw) {
  std::unique_ptr<CaptureMessage> message(raw);
  if (!message) return;
  switch (message->kind) {
    case CaptureMessageKind::PreviewFrame: ShowCameraFrameAwake(std::move(message->image)); break;
    case CaptureMessageKind::ColorTexture: UploadCameraColorTextureAwake(message->image); break;
    case CaptureMessageKind::GrayTexture: UploadCameraGrayTextureAwake(message->image); break;
    case CaptureMessageKind::LiveWindowFrame:
      // Frames queued before the window was turned off are dropped here.
      if (gCaptureState.liveWindowShown && !message->image.empty()) {
        try {
          cv::imshow(kCameraViewerName, message->image);
        } catch (const cv::Exception&) {
        }
      }
      break;
    case CaptureMessageKind::Message:
      // The box waits for an open menu to close.
      CallOnceNoMenuIsOpen(ShowCaptureMessage, message.release());
      break;
  }
}

void OnLiveWindowToggle(Fl_Widget* button, void*) {
  auto* b = dynamic_cast<Fl_Button*>(button);
  // Works only while a capture is open and running; otherwise the toggle does nothing.
  if (!b || !gCaptureState.captureRunning || !IsCaptureOpen()) return;
  if (b->value()) {
    const int w = gCaptureState.roiWidth, h = gCaptureState.roiHeight;
    // Places the window at the work area's bottom right; a 1920-wide area at x 0 with a 640 ROI
    // gives x = 1270, and a ROI too wide for the area gives 5.
    const int x = w > gWorkArea.w - 10 ? 5 : gWorkArea.x + gWorkArea.w - w - 10;
    const int y = h > gWorkArea.h - 45 ? 5 : gWorkArea.y + gWorkArea.h - h - 35;
    // A black placeholder of at least 1 by 1 until frames arrive.
    ShowInCvWindow(kCameraViewerName, cv::Mat::zeros(std::max(h, 1), std::max(w, 1), CV_8UC3), x, y);
    SetCvWindowIcon(kCameraViewerName);
    DisableCameraViewerButtons();
    // Set last, so dispatch calls imshow only once the window exists.
    gCaptureState.liveWindowShown = true;
  } else if (gCaptureState.liveWindowShown) {
    // Frames still queued for the window are dropped once this is off.
    gCaptureState.liveWindowShown = false;
    try {
      cv::destroyWindow(kCameraViewerName);
    } catch (const cv::Exception&) {
    }
  }
}

bool PrepareCameraPlane() {
  const int w = gCaptureState.roiWidth, h = gCaptureState.roiHeight;
  const int s = static_cast<int>(gImageToMeshResolution);
  if (w < 1 || h < 1 || s < 1) return false;
  const cv::Mat blank = cv::Mat::zeros(h, w, CV_8UC1);
  int** grid = AllocateIntGrid(h, w);
  if (!grid) return false;
  const int n = NumberImageGridVertices(grid, blank, s);
  const long long t = CountImageGridTriangles(w, h, s);
  // Rejects fewer than 3 vertices, a ROI no taller than one grid step, under 2 triangles, or a
  // count that does not fit gTriangleCount's int; the grid is freed on this path too.
  if (n < 3 || h - s <= 0 || t < 2 || t > 2000000000LL) {
    FreeIntGrid(grid, h);
    return false;
  }

  // The model is reset only after every check passed, so a false return leaves it untouched.
  ResetSystem(false);
  gVertexCount = n;
  gTriangleCount = static_cast<int>(t);
  AllocateModelArrays();
  AllocateColorArray();
  FillImageGridVertices(blank, s, 40.0f);
  FillImageGridTriangles(blank, grid, s);
  FreeIntGrid(grid, h);

  CenterPoints(n, gVertices, gVertices);
  ComputeBoundingBox(gVertices, &gBoundingBoxMax, &gBoundingBoxMin, n);
  UpdateBoundingBoxCenterAndSize();
  ComputeFaceNormals(gVertices, gTriangles, gTriangleCount, gFaceNormals);
  if (gVertexNormals && gVertexCount > 0 && gTriangleCount > 0)
    ComputeVertexNormals(gFaceNormals, gTriangles, gVertexCount, gTriangleCount, gVertexNormals);

  if (gGlutWindowId) glutSetWindow(gGlutWindowId);
  DeleteModelBuffers();
  CreateModelBuffers();
  EnableVertexColors(n);

  GLint maxTexture = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture);
  // Texture coordinates are set only when both ROI sides are below GL_MAX_TEXTURE_SIZE; otherwise
  // a warning shows, yet the plane is still built and true returned.
  if (w < maxTexture && h < maxTexture) {
    AllocateGeneratedTexCoords();
    ComputeBoxTexCoords();
    CreateTexCoord3Buffer();
    DeleteTexture(&gModelTexture);
    gViewCamera.projectiveTexture = 0;
    gFlatSurfaceTexturing = 1;
    gUseImportedTexCoords = 0;
  } else {
    ShowMessageBox("Your computer VGA card does not support this image resolution.", "Warning",
                   MessageIcon::Warning);
  }

  // Snapshots the vertex colours EnableVertexColors just set.
  DeleteModelArray(gBackupColors);
  gBackupColors = NewModelArray<ColorRGBA>(n);
  if (gBackupColors && gVertexColors) std::copy(gVertexColors, gVertexColors + n, gBackupColors);

  SetWindowTitle(" - 3D Display of a 2D Camera");
  PrepareNewModel(true);
  gPointCloudLoaded = 0;
  gCurrentFilePath.clear();
  gRenderFlags.drawModel = 1;
  const GLfloat white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  // All five lights are switched on with a white specular colour.
  for (int k = 0; k < 5; ++k) {
    gLightEnabled[k] = 1;
    glLightfv(GL_LIGHT0 + k, GL_SPECULAR, white);
  }
  RequestViewRedraw();
  return true;
}

void ShowImageViewer(const char* name, const cv::Mat& image) {
  // A null name or empty image shows nothing.
  if (!name || image.empty()) return;
  const std::string title = std::string(name) + kViewerSuffix;
  ShowInCvWindow(title, image, 200, 100);
  SetCvWindowIcon(title.c_str());
}

void ShowImageViewerAt(const char* name, int x, const cv::Mat& image) {
  // The same as ShowImageViewer, but the window's left edge is at the given x and its top at 200.
  if (!name || image.empty()) return;
  const std::string title = std::string(name) + kViewerSuffix;
  ShowInCvWindow(title, image, x, 200);
  SetCvWindowIcon(title.c_str());
}
