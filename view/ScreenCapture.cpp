/*
 * Reads the rendered view back from the back buffer into OpenCV images, then saves it, previews
 * it, uses it as the background texture or sets it as desktop wallpaper. GrabView redraws the
 * scene and waits for GL to finish before ReadFrameBuffer copies it. Also runs the background
 * gradient dialog, whose chooser callbacks write the shared background colours and ask for a
 * redraw.
 */
#include "view/ScreenCapture.h"

#include <GL/glew.h>
#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Color_Chooser.H>
#include <FL/Fl_Double_Window.H>
#include <FL/fl_ask.H>
#include <opencv2/core.hpp>

#include <cstdlib>
#include <filesystem>

#include "app/FileDialogs.h"
#include "app/MainWindow.h"
#include "app/SettingsValues.h"
#include "app/seam/UserInterface.h"
#include "app/seam/ViewHooks.h"
#include "app/widgets/ImageBox.h"
#include "imaging/PictureFiles.h"
#include "platform/DesktopSettings.h"
#include "platform/FileReplacement.h"
#include "platform/ShellHelpers.h"
#include "platform/WindowHintsGui.h"
#include "rendering/ViewPictures.h"
#include "view/ImageTextures.h"
#include "view/TextureState.h"
#include "view/ViewCallbacks.h"
#include "view/ViewFrame.h"
#include "view/ViewTextures.h"

void ReadFrameBuffer(cv::Mat* picture, bool flip) {
  // Only non-empty 8-bit images are read. Channel count picks the GL format; BGR and BGRA match
  // OpenCV's byte order.
  if (!picture || picture->empty() || picture->depth() != CV_8U) return;
  const int channels = picture->channels();
  GLenum format = 0;
  if (channels == 1) format = GL_LUMINANCE;
  else if (channels == 3) format = GL_BGR;
  else if (channels == 4) format = GL_BGRA;
  else return;
  // The front buffer is undefined under many X servers: read the finished back buffer.
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  // Row length in pixels is taken from step, so padded rows are read correctly.
  glPixelStorei(GL_PACK_ROW_LENGTH, static_cast<GLint>(picture->step[0] / picture->elemSize()));
  glPixelStorei(GL_PACK_SKIP_ROWS, 0);
  glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
  // GL pads each row to the alignment; a 3-channel row 101 wide is 303 bytes, which 4-byte
  // alignment would read as 304, so alignment drops to 1.
  if (picture->step[0] % 4 != 0) glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, picture->cols, picture->rows, format, GL_UNSIGNED_BYTE, picture->data);
  // Pack state goes back to GL's defaults for later reads.
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  // GL rows start at the bottom; flip code 0 mirrors the rows so row 0 is the top.
  if (flip) cv::flip(*picture, *picture, 0);
}

cv::Mat GrabView(bool flip) {
  // Returns an empty image when the view has no size or its context cannot be made current.
  if (gViewWidth <= 0 || gViewHeight <= 0 || !MakeViewContextCurrent()) return cv::Mat();
  cv::Mat picture(gViewHeight, gViewWidth, CV_8UC3, cv::Scalar::all(0));
  glDrawBuffer(GL_BACK);
  // Redraws into the back buffer, and glFinish waits until drawing is complete before the read.
  DisplayScene();
  glFinish();
  ReadFrameBuffer(&picture, flip);
  return picture;
}

bool SaveViewPicture(const std::string& path) {
  // An empty grab fails in the write too, which clears the reason of an earlier failure.
  return WritePictureReplacing(path, GrabView(true));
}

namespace {
// The preview window of the last saved screenshot; each successful save replaces it.
VelApp::ImageBox* gScreenshotBox = nullptr;
}

void SaveScreenshot(Fl_Widget*, void*) {
  SetupFileDialog();
  gOpenFileName.title = "Save Image File As";
  gOpenFileName.filter = ScreenshotFilter();
  if (!ShowSaveFileDialog()) return;
  const std::string path =
      WithExtension(gOpenFileName.file, ScreenshotExtension(gOpenFileName.filterIndex - 1));
  if (!ConfirmReplacing(path)) return;
  const cv::Mat picture = GrabView(true);
  if (!WritePictureReplacing(path, picture)) {
    ShowMessageBox(WithWriteFailureReason("Image is not saved."), "Error", MessageIcon::Error);
    return;
  }
  // The earlier preview is deleted before the new one is shown at the picture's size, centred in
  // the work area.
  delete gScreenshotBox;
  gScreenshotBox = new VelApp::ImageBox(0, 0, picture.cols, picture.rows, "Captured Screenshot");
  gScreenshotBox->SetWinSize(picture.cols, picture.rows, 0);
  gScreenshotBox->SetImage(picture);
  gScreenshotBox->SetWinPosition(gWorkArea.x + gWorkArea.w / 2 - picture.cols / 2,
                                 gWorkArea.y + gWorkArea.h / 2 - picture.rows / 2);
  gScreenshotBox->Show();
  ShowMessageBox("Image has been saved at " + path, "Done", MessageIcon::Information);
}

void SetScreenAsBackground(Fl_Widget*, void*) {
  // Unflipped: the rows stay in GL's bottom-up order for the texture.
  const cv::Mat picture = GrabView(false);
  if (picture.empty()) return;
  // The old background texture goes before the new one takes its place.
  DeleteTexture(&gBackgroundTexture);
  gBackgroundTexture = CreateTextureFromImage(picture);
  RequestViewRedraw();
  ShowBackgroundTick();
}

namespace {

// style: 0 centre, 1 stretch, 2 tile.
void ApplyDesktopWallpaper(const std::string& path, int style) {
  const WallpaperStyleValues values = WallpaperStyleFor(style);
  // A failure to store the style only reports it; the wallpaper is still set.
  if (!SetDesktopRegistryValue("WallpaperStyle", values.wallpaperStyle) ||
      !SetDesktopRegistryValue("TileWallpaper", values.tileWallpaper))
    ShowMessageBox(WithWriteFailureReason("The wallpaper style is not saved in " + gDataFolder + "desktop.ini."),
                   "Error", MessageIcon::Error);
  // Without XDG_CURRENT_DESKTOP an empty name is passed on.
  const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
  const WallpaperStyle placement =
      style == 0 ? WallpaperStyle::Centered : style == 1 ? WallpaperStyle::Stretched : WallpaperStyle::Tiled;
  switch (SetDesktopWallpaper(desktop ? desktop : "", path, placement)) {
    case WallpaperOutcome::Set:
      break;
    case WallpaperOutcome::Unsupported:
      ShowMessageBox("Setting the desktop wallpaper is not supported on this desktop. The picture was saved at " +
                         path,
                     "Information", MessageIcon::Information);
      break;
    case WallpaperOutcome::Failed:
      ShowMessageBox("The desktop wallpaper could not be set. The picture was saved at " + path, "Warning",
                     MessageIcon::Warning);
      break;
  }
}

}  // namespace

void SetScreenAsDesktopWallpaper(Fl_Widget*, void*) {
  const std::string folder = gDataFolder + "CapturedImages/";
  std::error_code ignored;
  // A failure to create the folder is ignored here; it shows up when the save fails.
  std::filesystem::create_directories(folder, ignored);
  // Fixed name, so each call overwrites the last wallpaper picture.
  const std::string path = folder + "desktopimage.bmp";
  if (!SaveViewPicture(path)) {
    ShowMessageBox(WithWriteFailureReason("Image is not saved."), "Error", MessageIcon::Error);
    return;
  }
  fl_message_title("Wallpaper Style ?");
  const int answer = AskAboveProgramWindows(
      [] { return fl_choice("Center = Yes   -   Stretch = No   -   Tile = Cancel", "Cancel", "Yes", "No"); });
  // fl_choice: 0 Cancel (tile), 1 Yes (centre), 2 No (stretch).
  const int style = answer == 1 ? 0 : answer == 2 ? 1 : 2;
  // For example answer 0 (Cancel) gives style 2, tiled. The path is made absolute for the desktop.
  ApplyDesktopWallpaper(std::filesystem::absolute(path).string(), style);
}

// ---- background colours ----------------------------------------------------------------------------

namespace {

// Non-null while the gradient dialog is open, which stops a second one from opening.
Fl_Double_Window* gBackgroundWindow = nullptr;

void OnBackgroundTopColorChanged(Fl_Widget* w, void*) {
  const Fl_Color_Chooser* c = static_cast<Fl_Color_Chooser*>(w);
  // The chooser's r, g, b are 0..1, the range the background colours use.
  gBackgroundColorTop[0] = static_cast<float>(c->r());
  gBackgroundColorTop[1] = static_cast<float>(c->g());
  gBackgroundColorTop[2] = static_cast<float>(c->b());
  RequestViewRedraw();
}

void OnBackgroundBottomColorChanged(Fl_Widget* w, void*) {
  const Fl_Color_Chooser* c = static_cast<Fl_Color_Chooser*>(w);
  gBackgroundColorBottom[0] = static_cast<float>(c->r());
  gBackgroundColorBottom[1] = static_cast<float>(c->g());
  gBackgroundColorBottom[2] = static_cast<float>(c->b());
  // Only the bottom colour is also applied to the widgets.
  ApplyBackgroundColorToWidgets(gBackgroundColorBottom[0], gBackgroundColorBottom[1], gBackgroundColorBottom[2]);
  RequestViewRedraw();
}

void OnResetBackground(Fl_Widget*, void*) { ResetBackgroundColors(); }
void OnSetAnImage(Fl_Widget*, void*) { LoadBackgroundImage(); }

void CloseBackgroundColorDialog(Fl_Widget*, void*) {
  if (gBackgroundWindow) gBackgroundWindow->hide();
  // Cleared so the next ShowBackgroundColorDialog builds a new window.
  gBackgroundWindow = nullptr;
}

}  // namespace

void ResetBackgroundColors() {
  // Defaults: black at the top, (0.45, 0.5, 0.9) at the bottom, and any background image removed.
  gBackgroundColorTop[0] = gBackgroundColorTop[1] = gBackgroundColorTop[2] = 0.0f;
  gBackgroundColorBottom[0] = 0.45f;
  gBackgroundColorBottom[1] = 0.5f;
  gBackgroundColorBottom[2] = 0.9f;
  ApplyBackgroundColorToWidgets(0.45f, 0.5f, 0.9f);
  DeleteTexture(&gBackgroundTexture);
  RequestViewRedraw();
  ShowBackgroundTick();
}

void ShowBackgroundColorDialog(Fl_Widget*, void*) {
  if (gBackgroundWindow) return;
  int x = 10, y = 60;
  ToolWindowPosition(&x, &y);
  gBackgroundWindow = new Fl_Double_Window(x, y, 320, 455, "Select Background Gradient Colors");
  gBackgroundWindow->color(fl_rgb_color(240, 240, 240));
  Fl_Color_Chooser* top = new Fl_Color_Chooser(10, 10, 300, 200);
  top->box(FL_ENGRAVED_FRAME);
  // Both choosers open on the current colours.
  top->rgb(gBackgroundColorTop[0], gBackgroundColorTop[1], gBackgroundColorTop[2]);
  top->callback(OnBackgroundTopColorChanged);
  Fl_Color_Chooser* bottom = new Fl_Color_Chooser(10, 220, 300, 200);
  bottom->box(FL_ENGRAVED_FRAME);
  bottom->rgb(gBackgroundColorBottom[0], gBackgroundColorBottom[1], gBackgroundColorBottom[2]);
  bottom->callback(OnBackgroundBottomColorChanged);
  Fl_Button* image = new Fl_Button(10, 430, 150, 15, "Set An Image");
  Fl_Button* reset = new Fl_Button(160, 430, 150, 15, "Reset");
  for (Fl_Button* b : {image, reset}) {
    b->color(fl_rgb_color(205, 205, 205));
    b->labelsize(12);
  }
  reset->tooltip("Reset to default color.");
  image->callback(OnSetAnImage);
  reset->callback(OnResetBackground);
  gBackgroundWindow->end();
  gBackgroundWindow->resizable(gBackgroundWindow);
  gBackgroundWindow->callback(CloseBackgroundColorDialog);
  // Non-modal, so the view stays usable while colours change live.
  gBackgroundWindow->set_non_modal();
  gBackgroundWindow->show();
}
