#include "view/ViewTextures.h"

#include <GL/glew.h>
#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Value_Slider.H>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <algorithm>
#include <cstdio>

#include "app/FileDialogs.h"
#include "app/model/Model.h"
#include "app/seam/UserInterface.h"
#include "app/seam/ViewHooks.h"
#include "imaging/PictureFiles.h"
#include "imaging/ShortOfMemory.h"
#include "imaging/UnreadPictures.h"
#include "rendering/ViewPictures.h"
#include "scan/ScanState.h"
#include "view/ImageTextures.h"
#include "view/ModelBuffers.h"
#include "view/TextureState.h"
#include "view/ViewCamera.h"
#include "view/ViewFrame.h"

namespace {

constexpr const char* kTooLargeText =
    "System could not upload the image file. Image is too large or image width is invalid.";
constexpr const char* kNoTexCoordsText =
    "This model has no texture coordinates of its own (its file gave none), so \"Apply Default UV Texture\" "
    "cannot place a picture on it. \"Apply System Generated Linear UV Texture\" makes coordinates for it.";

enum class TextureMode { DefaultUv, Linear, FlatSurfaces, Projection };

// The texture file dialog; an empty path when nothing was chosen.
std::string AskTexturePicture() {
  SetupFileDialog();
  gOpenFileName.title = "Open texture image file";
  std::string filter = "All Supported Formats \t*.{jpg,jpeg,bmp,png,tif,tiff,pgm,ppm,pbm,dib,ras,sr}\n";
  for (const char* e : {"jpg", "bmp", "png", "tif", "tiff", "pgm", "ppm", "pbm", "dib", "ras", "sr"})
    filter += std::string(e) + " (*." + e + ")\t*." + e + "\n";
  gOpenFileName.filter = filter;
  if (!ShowOpenFileDialog()) return std::string();
  return gOpenFileName.file;
}

// Textures hold 8 bits per channel; deeper pictures are scaled down to them.
cv::Mat To8Bit(const cv::Mat& picture) {
  if (picture.depth() == CV_8U) return picture;
  cv::Mat out;
  const double scale = picture.depth() == CV_16U ? 1.0 / 257.0 : picture.depth() == CV_32F ? 255.0 : 1.0;
  picture.convertTo(out, CV_8U, scale);
  return out;
}

// Empty, after naming the file and saying why, when it cannot be read: with the reader's reason (a
// JPEG cut short or damaged), or as no picture the reader takes; short of memory, the
// out-of-memory family's report.
cv::Mat ReadPicture(const std::string& path) {
  std::string refusal;
  cv::Mat picture;
  try {
    picture = ReadPictureFile(path, cv::IMREAD_ANYDEPTH | cv::IMREAD_ANYCOLOR, &refusal);
  } catch (const cv::Exception&) {
    picture.release();
  }
  if (!picture.empty()) return picture;
  if (IsShortOfMemoryRefusal(refusal))
    ReportShortOfMemory(kImageTextureMemory);
  else
    ShowMessageBox(UnreadPictureText("The picture", path, refusal), "Warning", MessageIcon::Information);
  return cv::Mat();
}

// The texture of the picture, upside down for GL (the picture is turned in place); 0 after the
// out-of-memory family's report when there is no memory for it here or in the driver.
unsigned TextureOf(cv::Mat& picture) {
  try {
    cv::flip(picture, picture, 0);
    const unsigned texture = CreateTextureFromImage(To8Bit(picture));
    if (texture == 0) ReportShortOfMemory(kImageTextureMemory);
    return texture;
  } catch (const std::exception& e) {
    ReportStoppedRoad(e, kImageTextureMemory);
    return 0;
  }
}

int MaxTextureSize() {
  GLint size = 0;
  if (MakeViewContextCurrent()) glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
  return size;
}

// True when the picture was read and now lies on the model.
bool ApplyTexture(TextureMode mode) {
  if (gSurfaceScanning) {
    ShowMessageBox(kStopScanningFirstText, "Warning", MessageIcon::Information);
    return false;
  }
  if (RefuseWithoutModel()) return false;
  // Said before the file dialog: no picture can go on coordinates the model does not have.
  if (mode == TextureMode::DefaultUv && !gTexCoords) {
    ShowMessageBox(kNoTexCoordsText, "Warning", MessageIcon::Information);
    return false;
  }
  const std::string path = AskTexturePicture();
  if (path.empty()) return false;
  if (!gVertices || gVertexCount <= 0 || !gTriangles || gTriangleCount <= 2) return false;
  if (mode == TextureMode::DefaultUv && !gTexCoords) return false;
  cv::Mat picture = ReadPicture(path);
  if (picture.empty()) return false;
  if (!TextureSizeFits(picture.cols, picture.rows, MaxTextureSize())) {
    ShowMessageBox(kTooLargeText, "Error", MessageIcon::Information);
    return false;
  }
  // The texture and the coordinates are made before the model's are let go: short of memory for
  // either, the model keeps what it had.
  unsigned texture = TextureOf(picture);
  if (texture == 0) return false;
  picture.release();
  Float3* generated = nullptr;
  if (mode != TextureMode::DefaultUv) {
    generated = NewModelArray<Float3>(gVertexCount);
    if (!generated) {
      DeleteTexture(&texture);
      ReportOutOfMemory(3, false);
      return false;
    }
    std::fill(generated, generated + gVertexCount, Float3{0.0f, 0.0f, 0.0f});
  }
  DeleteModelArray(gGeneratedTexCoords);
  gGeneratedTexCoords = generated;
  if (generated) {
    ComputeBoxTexCoords();
    CreateTexCoord3Buffer();
  }
  DeleteTexture(&gModelTexture);
  gModelTexture = texture;
  gViewCamera.projectiveTexture = mode == TextureMode::Projection ? 1 : 0;
  gFlatSurfaceTexturing = mode == TextureMode::FlatSurfaces ? 1 : 0;
  gUseImportedTexCoords = mode == TextureMode::DefaultUv ? 1 : 0;
  RequestViewRedraw();
  return gModelTexture != 0;
}

void OnProjectorSlider(Fl_Widget* w, void*) {
  SetProjectorOffset(static_cast<float>(static_cast<Fl_Value_Slider*>(w)->value()));
}

void ShowProjectorWindow() {
  Fl_Double_Window* win = new Fl_Double_Window(85, 320, "Translate Projector/Light Source");
  win->color(fl_rgb_color(240, 240, 240));
  Fl_Box* box = new Fl_Box(FL_ENGRAVED_BOX, 10, 10, 85, 300, "Zooming");
  box->color(fl_rgb_color(235, 235, 235));
  box->labelfont(FL_BOLD);
  box->align(FL_ALIGN_TOP | FL_ALIGN_INSIDE);
  Fl_Value_Slider* s = new Fl_Value_Slider(30, 40, 40, 260, "Near/Far");
  s->type(FL_VERT_NICE_SLIDER);
  s->box(FL_FLAT_BOX);
  s->color(fl_rgb_color(235, 235, 235));
  s->selection_color(FL_RED);
  s->labelsize(10);
  s->align(FL_ALIGN_TOP);
  s->range(1000.0, -1000.0);
  s->value(0.0);
  s->tooltip(
      "Move the slider Up and Down in order to translate the projector/light source. It means you are translating "
      "the projector pupil from where the current texture is projecting to the model.");
  s->callback(OnProjectorSlider);
  win->end();
  win->set_non_modal();
  win->show();
}

}  // namespace

void ApplyDefaultUVTexture(Fl_Widget*, void*) { ApplyTexture(TextureMode::DefaultUv); }
void ApplyLinearUVTexture(Fl_Widget*, void*) { ApplyTexture(TextureMode::Linear); }
void ApplyLinearUVTextureOnFlatSurfaces(Fl_Widget*, void*) { ApplyTexture(TextureMode::FlatSurfaces); }
void ApplyTextureProjection(Fl_Widget*, void*) {
  if (!gSurfaceScanning && RefuseWithoutModel()) return;
  // The projector is moved only for a picture that lies on the model.
  if (ApplyTexture(TextureMode::Projection)) ShowProjectorWindow();
}

void SetProjectorOffset(float offset) {
  gViewCamera.projectorOffset = offset;
  RequestViewRedraw();
}

void UnloadModelTexture(Fl_Widget*, void*) {
  MakeViewContextCurrent();
  DeleteTexture(&gModelTexture);
  gViewCamera.projectiveTexture = 0;
  RequestViewRedraw();
}

// Whatever the menu's own toggle made of the click.
void ShowBackgroundTick() { SetMenuCheck(kBackgroundMenuPath, gBackgroundTexture != 0); }

namespace {

void ReadBackgroundImage() {
  const std::string path = AskTexturePicture();
  if (path.empty()) return;
  cv::Mat picture = ReadPicture(path);
  if (picture.empty()) return;
  if (!TextureSizeFits(picture.cols, picture.rows, MaxTextureSize())) {
    ShowMessageBox(kTooLargeText, "Error", MessageIcon::Information);
    return;
  }
  // Made before the old one goes: short of memory, the background stays as it was.
  const unsigned texture = TextureOf(picture);
  if (texture == 0) return;
  DeleteTexture(&gBackgroundTexture);
  gBackgroundTexture = texture;
  RequestViewRedraw();
}

}  // namespace

void LoadBackgroundImage() {
  ReadBackgroundImage();
  ShowBackgroundTick();
}

void UnloadBackgroundTexture() {
  MakeViewContextCurrent();
  DeleteTexture(&gBackgroundTexture);
  RequestViewRedraw();
  ShowBackgroundTick();
}
