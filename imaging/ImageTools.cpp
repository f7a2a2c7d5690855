#include "imaging/ImageTools.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "app/lifecycle/Lifecycle.h"
#include "app/model/Model.h"
#include "app/model/Normals.h"
#include "app/model/RenderFlags.h"
#include "app/seam/UserInterface.h"
#include "app/seam/ViewHooks.h"
#include "formats/Readers.h"
#include "imaging/ImageGrid.h"
#include "imaging/ImageOperations.h"
#include "imaging/PictureFiles.h"
#include "imaging/ShortOfMemory.h"
#include "imaging/UnreadPictures.h"
#include "platform/FileReplacement.h"

cv::Mat gCurrentImage;
bool gCurrentImageChanged = false;

const char* const kOperationFailedText = "Something went wrong. This operation can not be performed.";
const char* const kNoPictureOpenText =
    "No picture is open: the 2D menu works on a picture opened with File > Import (a .png, .jpg, ... file).";

namespace {

ImageViewHooks gImageHooks;

const char* const kPictureExtensions[] = {"jpg", "jpeg", "jpe", "jp2", "bmp", "png", "tif",
                                          "tiff", "pgm", "ppm", "pbm", "sr", "ras", "dib"};

void ShowWarning(const std::string& text) { ShowMessageBox(text, "Warning", MessageIcon::Information); }

// The file's picture with its depth and channels; empty, after saying which file could not be read
// and why, when it gives none (short of memory: the out-of-memory family's report).
cv::Mat LoadPicture(const std::string& path) {
  std::string refusal;
  try {
    cv::Mat picture = ReadPictureFile(path, cv::IMREAD_UNCHANGED, &refusal);
    if (!picture.empty()) return picture;
  } catch (const std::exception& e) {
    std::printf("%s\n", e.what());
  } catch (...) {
  }
  if (IsShortOfMemoryRefusal(refusal))
    ReportShortOfMemory(kImageTextureMemory);
  else
    ShowWarning(UnreadPictureText("The picture", path, refusal));
  return cv::Mat();
}

// The index grid of a picture mesh, as the scanner's ("#8").
constexpr int kIndexGridMemory = 8;

int TextureLimit() { return gImageHooks.maxTextureSize ? gImageHooks.maxTextureSize() : 0; }

// Both sides within the texture limit (refusing either side too large keeps the mesh
// and the operations consistent).
bool FitsTexture(const cv::Mat& picture) {
  const int limit = TextureLimit();
  return limit <= 0 || (picture.cols <= limit && picture.rows <= limit);
}

// FitsTexture, saying so, with the largest size this machine shows, when it does not.
bool FitsTextureOrSay(const cv::Mat& picture) {
  if (FitsTexture(picture)) return true;
  ShowWarning("Your computer VGA card does not support this image resolution: " + std::to_string(picture.cols) +
              " x " + std::to_string(picture.rows) + " pixels, where it shows at most " +
              std::to_string(TextureLimit()) + " pixels each way.");
  return false;
}

bool ShowEightBitPicture(const cv::Mat& upsideDown, bool setModes) {
  if (!gImageHooks.setModelPicture) return true;
  return gImageHooks.setModelPicture(upsideDown, setModes);
}

bool ShowModelPicture(const cv::Mat& upsideDown, bool setModes) {
  return ShowEightBitPicture(ToEightBitImage(upsideDown), setModes);
}

// The index grid: one row pointer per picture row into one block.
struct IndexGrid {
  std::vector<int> cells;
  std::vector<int*> rows;
  bool Allocate(int height, int width) {
    try {
      cells.assign(static_cast<size_t>(height) * static_cast<size_t>(width), 0);
      rows.resize(height);
    } catch (const std::bad_alloc&) {
      return false;
    }
    for (int r = 0; r < height; ++r) rows[r] = cells.data() + static_cast<size_t>(r) * width;
    return true;
  }
};

// Numbers the grid; false when the picture gives no mesh for the step, or (said) when there is no
// memory for the grid.
bool NumberGrid(const cv::Mat& picture, int step, IndexGrid* grid, int* vertices, long long* triangles) {
  if (picture.empty()) return false;
  if (!grid->Allocate(picture.rows, picture.cols)) {
    ReportShortOfMemory(kIndexGridMemory);
    return false;
  }
  *vertices = NumberImageGridVertices(grid->rows.data(), picture, step);
  *triangles = CountImageGridTriangles(picture.cols, picture.rows, step);
  return *vertices >= 3 && picture.rows - step >= 1 && *triangles >= 2 && *triangles <= 0x7fffffff;
}

void FillGridModel(const cv::Mat& picture, IndexGrid* grid, int step) {
  FillImageGridVertices(picture, step, 40.0f);
  FillImageGridTriangles(picture, grid->rows.data(), step);
  CenterPoints(gVertexCount, gVertices, gVertices);
  ComputeBoundingBox(gVertices, &gBoundingBoxMax, &gBoundingBoxMin, gVertexCount);
  UpdateBoundingBoxCenterAndSize();
  ComputeFaceNormals(gVertices, gTriangles, gTriangleCount, gFaceNormals);
  UpdateVertexNormals();
}

void BackUpColors() {
  DeleteModelArray(gBackupColors);
  gBackupColors = NewModelArray<ColorRGBA>(gVertexCount);
  if (!gBackupColors) return;
  std::fill(gBackupColors, gBackupColors + gVertexCount, ColorRGBA{0.0f, 0.0f, 0.0f, 1.0f});
  if (gVertexColors) std::copy(gVertexColors, gVertexColors + gVertexCount, gBackupColors);
}

void GenerateTexCoords() {
  AllocateGeneratedTexCoords();
  if (gImageHooks.generateTexCoords) gImageHooks.generateTexCoords();
}

}  // namespace

void InstallImageViewHooks(const ImageViewHooks& hooks) { gImageHooks = hooks; }

bool HasPictureExtension(const std::string& path) {
  const size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || path.find_first_of("/\\", dot) != std::string::npos) return false;
  std::string extension = path.substr(dot + 1);
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const char* known : kPictureExtensions)
    if (extension == known) return true;
  return false;
}

bool RefuseWithoutPicture(const std::string& path) {
  if (HasPictureExtension(path)) return false;
  ShowWarning(kNoPictureOpenText);
  return true;
}

int ImageMeshStep() {
  const float resolution = gImageHooks.meshResolution ? gImageHooks.meshResolution() : 20.0f;
  return std::max(1, static_cast<int>(resolution));
}

namespace {

// The picture at path when it can become a mesh; empty after saying why it cannot.
cv::Mat PictureForMesh(const char* path) {
  // An unreadable picture is a failed open: the importer keeps the previous model.
  cv::Mat picture = LoadPicture(path);
  if (picture.empty()) return cv::Mat();
  const int step = ImageMeshStep();
  if (picture.cols <= step || picture.rows <= step) {
    // No cell of the grid fits: said, not left to the generic refusal.
    const std::string every = step == 1 ? std::string("every pixel") : "every " + std::to_string(step) + " pixels";
    ShowMessageBox("This picture of " + std::to_string(picture.cols) + " x " + std::to_string(picture.rows) +
                       " pixels is too small to become a mesh: with a vertex " + every +
                       " (Tools > Options > \"2D mesh res\") it needs at least " + std::to_string(step + 1) + " x " +
                       std::to_string(step + 1) + " pixels.",
                   "Error", MessageIcon::Error);
    return cv::Mat();
  }
  // Told before the open replaces anything: the view could show no texture for it.
  if (!FitsTextureOrSay(picture)) return cv::Mat();
  return picture;
}

}  // namespace

bool PictureCanBecomeMesh(const char* path) { return path && !PictureForMesh(path).empty(); }

int OpenImageAsMesh(const char* path) {
  if (!path) return 0;
  cv::Mat picture = PictureForMesh(path);
  if (picture.empty()) return 0;
  const int step = ImageMeshStep();
  IndexGrid grid;
  int vertices = 0;
  long long triangles = 0;
  if (!NumberGrid(picture, step, &grid, &vertices, &triangles)) return 0;
  // The picture's copies are made while the open model still stands: short of memory, it stays.
  cv::Mat upsideDown;
  try {
    cv::flip(picture, upsideDown, 0);
    upsideDown = ToEightBitImage(upsideDown);
  } catch (const std::exception& e) {
    ReportStoppedRoad(e, kImageTextureMemory);
    return 0;
  }

  ClearVertexColors();
  ResetSystem(false);
  gTriangleCount = static_cast<int>(triangles);
  gVertexCount = vertices;
  AllocateModelArrays();
  AllocateColorArray();
  FillGridModel(picture, &grid, step);
  RefreshView(ViewRefresh::ModelRebuilt);
  EnableVertexColors(gVertexCount);

  gCurrentImage = picture;  // this function's own: no copy needed
  GenerateTexCoords();
  if (ShowEightBitPicture(upsideDown, true))
    gRenderFlags.alphaTexture = picture.channels() == 4 ? 1 : 0;
  else
    ShowMessageBox("ORVANE SCANNER v2.1 cannot display this image file, because its dimensions are too large.",
                   "Memory Allocation Error - #7", MessageIcon::Information);
  BackUpColors();
  if (gImageHooks.lightPictureMesh) gImageHooks.lightPictureMesh();
  return 1;
}

int RebuildImageMesh(const cv::Mat& picture) {
  const int step = ImageMeshStep();
  IndexGrid grid;
  int vertices = 0;
  long long triangles = 0;
  if (!NumberGrid(picture, step, &grid, &vertices, &triangles)) return vertices;
  gRenderFlags.drawModel = 0;
  gTriangleCount = static_cast<int>(triangles);
  gVertexCount = vertices;
  FreeModelArrays();
  AllocateModelArrays();
  AllocateColorArray();
  FillGridModel(picture, &grid, step);
  // The buffers are sized for the old grid: they are made again.
  RefreshView(ViewRefresh::ModelRebuilt);
  RefreshView(ViewRefresh::ColorsRebuilt, gVertexCount);
  GenerateTexCoords();
  BackUpColors();
  gRenderFlags.drawModel = 1;
  return gVertexCount;
}

void ApplyImageOperationToFile(int code, const std::string& path) {
  const ImageOperationInfo* op = FindImageOperation(code);
  if (!op || RefuseWithoutPicture(path)) return;
  cv::Mat work = LoadPicture(path);
  if (work.empty() || work.channels() == 2 || !FitsTextureOrSay(work)) return;
  cv::flip(work, work, 0);

  ImageOperationParameter parameter;
  if (op->prompt) {
    std::string answer;
    const bool given = AskLine(op->prompt, op->defaultAnswer, &answer);
    // Cancelled and refused answers change nothing: the screen and gCurrentImage stay together.
    if (CheckImageOperationAnswer(code, given ? answer.c_str() : nullptr, &parameter) != ImageAnswer::Accepted)
      return;
    if (code == 46 && parameter.n >= work.rows) {
      ShowImageAnswerRefusal(code, answer.c_str(), "a row number from 1 to " + std::to_string(work.rows - 1));
      return;
    }
  }
  const std::string copyNote = EightBitCopyText(code, work);
  bool onACopy = false;
  // What the view and gCurrentImage get is made before either changes: short of memory anywhere,
  // both stay as they were.
  cv::Mat shown, current;
  try {
    onACopy = RunImageOperation(code, work, parameter);
    if (work.empty()) return;
    // A result the view cannot show (a resize past the limit) would leave the old picture over the new grid.
    if (!FitsTextureOrSay(work)) return;
    shown = ToEightBitImage(work);
    cv::flip(work, current, 0);
  } catch (const std::exception& e) {
    if (IsShortOfMemory(e)) {
      ReportShortOfMemory(kWorkArraysMemory);
    } else {
      std::printf("%s\n", e.what());
      ShowWarning(kOperationFailedText);
    }
    return;
  }
  if (code == 34) {
    // The grid follows the picture: the change is the picture's, saved as a picture.
    const bool meshChanged = gModelChanged;
    RebuildImageMesh(work);
    gModelChanged = meshChanged;
  }
  if (!ShowEightBitPicture(shown, false)) {
    ReportShortOfMemory(kImageTextureMemory);  // no room for its texture: the old picture stays shown
    return;
  }
  RequestViewRedraw();
  gCurrentImage = current;
  gCurrentImageChanged = true;
  if (onACopy) ShowMessageBox(copyNote, op->item, MessageIcon::Information);
}

void RevertToOriginalPicture(const std::string& path) {
  if (!HasPictureExtension(path)) return;
  const cv::Mat picture = LoadPicture(path);
  if (picture.empty()) return;  // said: the view keeps what it shows
  cv::Mat upsideDown;
  try {
    cv::flip(picture, upsideDown, 0);
    upsideDown = ToEightBitImage(upsideDown);
  } catch (const std::exception& e) {
    ReportStoppedRoad(e, kImageTextureMemory);
    return;
  }
  if (!ShowEightBitPicture(upsideDown, false)) {
    ReportShortOfMemory(kImageTextureMemory);  // no room for its texture: the view keeps the old one
    return;
  }
  gCurrentImage = picture;
  gCurrentImageChanged = false;
  RequestViewRedraw();
}

bool SaveCurrentPicture(const std::string& path) {
  if (!HasPictureExtension(path) || gCurrentImage.empty()) return false;
  const size_t slash = path.find_last_of("/\\");
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (!AskYesNo("Overwrite the original picture \"" + name + "\" with the processed one?",
                "Save Image with Applied Filter"))
    return false;
  bool written = false;
  try {
    written = WritePictureReplacing(path, gCurrentImage);
  } catch (const std::exception& e) {
    if (IsShortOfMemory(e)) {
      ReportShortOfMemory(kWorkArraysMemory);  // the file is as it was
      return false;
    }
    std::printf("%s\n", e.what());
  }
  if (written) {
    gCurrentImageChanged = false;
    ShowMessageBox("Image has been saved at " + path, "Done", MessageIcon::Information);
  } else {
    ShowMessageBox(WithWriteFailureReason("The picture is not saved: it could not be written to this file."),
                   "Error", MessageIcon::Error);
  }
  return written;
}

void SetCurrentPictureAsBackground() {
  if (gCurrentImage.empty() || !gImageHooks.setBackgroundPicture) return;
  cv::Mat upsideDown;
  try {
    cv::flip(ToEightBitImage(gCurrentImage), upsideDown, 0);
  } catch (const std::exception& e) {
    ReportStoppedRoad(e, kImageTextureMemory);
    return;
  }
  gImageHooks.setBackgroundPicture(upsideDown);
  RequestViewRedraw();
}

void UnloadBackgroundPicture() {
  if (gImageHooks.setBackgroundPicture) gImageHooks.setBackgroundPicture(cv::Mat());
  RequestViewRedraw();
}

void ResetImagingState() {
  gCurrentImage.release();
  gCurrentImageChanged = false;
}
