/*
 * Simulates a structured-light scanner. gVirtualScanner holds an imported mesh, camera and
 * projector positions taken from a fixed setup table, and a capture schedule that says which
 * fringe pattern each frame binds. Captured frames become wrapped and unwrapped phase maps and
 * then a point cloud fitted back to the loaded model's size. Imports read OBJ or PLY into a staged
 * model, which replaces the held one only after the read succeeds. After each drawn pass,
 * conversion is deferred to idle time: a hash of every input is taken, and a conversion runs only
 * when that hash differs from the last converted one. PrepareVirtualScanBuffers must run first,
 * because it sizes the frames, maps and grid and clears that bookkeeping.
 */
#include "scan/VirtualScanner.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <memory>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "app/lifecycle/Lifecycle.h"
#include "app/model/Geometry.h"
#include "app/model/Normals.h"
#include "app/model/RenderFlags.h"
#include "app/seam/UserInterface.h"
#include "app/seam/ViewHooks.h"
#include "formats/ModelFiles.h"
#include "formats/ObjFiles.h"
#include "formats/PlyFiles.h"
#include "imaging/PictureFiles.h"
#include "scan/LiveScanning.h"
#include "scan/PhaseMaps.h"
#include "scan/PhaseWrapping.h"
#include "scan/ScanGrid.h"
#include "scan/ScanState.h"
#include "scan/ScanTriangulation.h"

// The scanner's single shared state: the model arrays and counts, the positions and offsets, the
// frame size and the cycle counters that the functions below read and write.
VirtualScannerState gVirtualScanner;
// Optional hooks installed elsewhere: while null, the original-size text is dropped and
// CurrentVirtualScanSetup returns a default-constructed setup.
void (*gVirtualOriginalSink)(const std::string& text) = nullptr;
VirtualScanSetup (*gVirtualSetupReader)() = nullptr;

namespace {

// This is 180 / pi: dividing by it turns degrees into radians (RotatePair), and multiplying by it
// turns radians into degrees (ComputeVirtualGeometry).
constexpr float kDegreesPerRadian = 57.29577951308232f;
// The imported model is fitted into -kModelHalfSize .. kModelHalfSize.
constexpr float kModelHalfSize = 4.0f;
// A fixed value handed to every wrapping, next to the caller's range threshold.
constexpr float kModulationThreshold = 0.5f;
// Shown through SayUnlessSaid, so only when the OBJ reader showed no message of its own.
constexpr const char* kObjMismatchText =
    "File data doesn't match or incompatible. Please try to match your file with the sample obj file of this "
    "software.";
constexpr const char* kPlyMismatchText = "File data doesn't match or incompatible.";

// The model a read fills before it replaces the one held.
struct StagedModel {
  int vertexCount = 0;
  int triangleCount = 0;
  // Each array stays owned here until InstallStaged releases it, so a failed read frees whatever
  // was allocated and leaves the held model untouched.
  std::unique_ptr<Float3[]> vertices;
  std::unique_ptr<ColorRGBA[]> colors;
  std::unique_ptr<Int3[]> triangles;
  std::unique_ptr<Float3[]> faceNormals;
  std::unique_ptr<Float3[]> vertexNormals;
};

// The counts are stored before allocating. The colour array is requested only when colours is true
// and otherwise stays null, so the result is true only if every requested array was obtained.
bool AllocateStaged(StagedModel* m, int vertexCount, int triangleCount, bool colours) {
  m->vertexCount = vertexCount;
  m->triangleCount = triangleCount;
  m->vertices.reset(NewModelArray<Float3>(vertexCount));
  m->vertexNormals.reset(NewModelArray<Float3>(vertexCount));
  m->triangles.reset(NewModelArray<Int3>(triangleCount));
  m->faceNormals.reset(NewModelArray<Float3>(triangleCount));
  if (colours) m->colors.reset(NewModelArray<ColorRGBA>(vertexCount));
  return m->vertices && m->vertexNormals && m->triangles && m->faceNormals && (!colours || m->colors);
}

// The held model is freed first, which also bumps modelRevision. The release calls then hand each
// pointer to the state, leaving the staged arrays null so that m's destructor frees nothing.
void InstallStaged(StagedModel* m) {
  FreeVirtualScanModel();
  VirtualScannerState& s = gVirtualScanner;
  s.modelVertexCount = m->vertexCount;
  s.modelTriangleCount = m->triangleCount;
  s.modelVertices = m->vertices.release();
  s.modelColors = m->colors.release();
  s.modelTriangles = m->triangles.release();
  s.modelFaceNormals = m->faceNormals.release();
  s.modelVertexNormals = m->vertexNormals.release();
}

// For example, "Mesh.PLY" gives "ply", while "dir.v2/model" gives "" because its last dot (index
// 3) comes before its last slash (index 6).
std::string LowerExtension(const std::string& path) {
  const size_t dot = path.find_last_of('.');
  const size_t slash = path.find_last_of('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  std::string e = path.substr(dot + 1);
  for (char& c : e) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return e;
}

// The reader's own message, when it gave one, says more than text: text only when it said nothing.
bool SayUnlessSaid(int messagesBefore, const char* text) {
  // The shared counter is compared with the value taken before the read. It always returns false,
  // so a reader can write return SayUnlessSaid(...).
  if (gMessageBoxesShown == messagesBefore) ShowMessageBox(text, "Error", MessageIcon::Error);
  return false;
}

// Two passes: LoadOBJ counts the vertices, triangles and texture coordinates, and then ReadOBJ
// fills the staged arrays. ReadOBJ may also lower m->triangleCount to the number it actually
// stored.
bool ReadVirtualObj(const std::string& path, StagedModel* m) {
  int vertexCount = 0, triangleCount = 0, texCoordCount = 0;
  const int messagesBefore = gMessageBoxesShown;
  if (LoadOBJ(path.c_str(), &vertexCount, &triangleCount, &texCoordCount) != 1)
    return SayUnlessSaid(messagesBefore, kObjMismatchText);
  // Fewer than three vertices or no triangle is rejected without any message.
  if (vertexCount <= 2 || triangleCount < 1) return false;
  if (!AllocateStaged(m, vertexCount, triangleCount, false)) {
    ReportOutOfMemory(1, false);
    return false;
  }
  // The reader writes one texture coordinate per "vt" line, and files may hold more of
  // them than vertices: the scratch array takes the larger count, in the reader's records.
  const int texCapacity = std::max(texCoordCount, vertexCount);
  // Texture coordinates live only in this scratch array and are freed on return: the staged model
  // keeps none.
  std::unique_ptr<Float2[]> texScratch(NewModelArray<Float2>(texCapacity));
  if (!texScratch) {
    ShowMessageBox(kOutOfMemoryText, "Memory Allocation Error - #1", MessageIcon::Error);
    return false;
  }
  if (!ReadOBJ(path.c_str(), m->vertices.get(), m->triangles.get(), texScratch.get(), vertexCount, triangleCount,
               texCapacity, false, &m->triangleCount))
    return SayUnlessSaid(messagesBefore, kObjMismatchText);
  return true;
}

// A header scan gives the counts and the colour flag, an optional counting pass corrects them, and
// then ReadPLYMesh fills the arrays, with colours only when the header reports them.
bool ReadVirtualPly(const std::string& path, StagedModel* m) {
  int vertexCount = 0, faceCount = 0, hasColour = 0;
  const int messagesBefore = gMessageBoxesShown;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file || !ScanPLYHeader(&vertexCount, &faceCount, &hasColour, file)) {
    // Unlike the later failures, this message is shown unconditionally, whatever the header scan
    // itself reported.
    ShowMessageBox(kPlyMismatchText, "Error", MessageIcon::Error);
    return false;
  }
  // When the header's face count is below kPlySkipCountingFaces, a separate counting pass over the
  // file replaces the vertex count, face count and colour flag before anything is allocated.
  if (faceCount < kPlySkipCountingFaces && !CountPLYElements(path.c_str(), &vertexCount, &faceCount, &hasColour))
    return SayUnlessSaid(messagesBefore, kPlyMismatchText);
  if (vertexCount <= 2 || faceCount < 1) return false;
  if (!AllocateStaged(m, vertexCount, faceCount, hasColour != 0)) {
    ReportOutOfMemory(hasColour ? 2 : 1, false);
    return false;
  }
  int written = 0;
  if (!ReadPLYMesh(path.c_str(), m->vertices.get(), m->colors.get(), hasColour, m->triangles.get(), vertexCount,
                   faceCount, &written) ||
      written < 1)
    return SayUnlessSaid(messagesBefore, kPlyMismatchText);
  // The faces actually stored, which can be fewer than were allocated.
  m->triangleCount = written;
  return true;
}

// Turns the pair (a, b) by the given degrees: a' = a cos + b sin and b' = b cos - a sin. For
// example, (1, 0) at 90 degrees becomes (0, -1).
void RotatePair(float* a, float* b, float degrees) {
  const float r = degrees / kDegreesPerRadian;
  const float c = std::cos(r), s = std::sin(r);
  const float na = *a * c + *b * s;
  const float nb = *b * c - *a * s;
  *a = na;
  *b = nb;
}

}  // namespace

// ---- state ---------------------------------------------------------------------------------

void FreeVirtualScanModel() {
  VirtualScannerState& s = gVirtualScanner;
  DeleteModelArray(s.modelVertices);
  DeleteModelArray(s.modelColors);
  DeleteModelArray(s.modelTriangles);
  DeleteModelArray(s.modelFaceNormals);
  DeleteModelArray(s.modelVertexNormals);
  s.modelVertexCount = 0;
  s.modelTriangleCount = 0;
  // Bumping the revision makes VirtualScannerInputs change, even if a new model later lands at the
  // same addresses with the same counts.
  ++s.modelRevision;
}

void ResetVirtualScannerPlacement() {
  VirtualScannerState& s = gVirtualScanner;
  s.scanning = 0;
  gSetupType = SetupType();
  s.horizontalPatterns = 0;
  gScanState.collimatingSetup = 0;
  s.cameraPosition = Float3{0.0f, 0.0f, 200.0f};
  // These positions match the first setup in kVirtualSetups: the projector sits 60 units beside
  // the camera along x, both at a distance of 200.
  s.projectorPosition = Float3{-60.0f, 0.0f, 200.0f};
  s.modelOffsetX = s.modelOffsetY = s.modelOffsetZ = s.modelZSlider = 0.0f;
  s.lightIntensity = 0.6f;
  s.cameraView = 1;
  gScanState.meshFilter = 0;
}

void (*gVirtualCameraChoiceReset)() = nullptr;

// Clearing virtualScannerRunning makes ConvertVirtualScan and VirtualScanConversionDue do nothing
// until NoteVirtualScannerPassDrawn sets it again.
void ResetVirtualScannerFlags() {
  gVirtualScanner.cameraView = 1;
  gScanState.virtualScannerRunning = 0;
  if (gVirtualCameraChoiceReset) gVirtualCameraChoiceReset();
}

// ---- setups and geometry -------------------------------------------------------------------

const VirtualSetup kVirtualSetups[kVirtualSetupCount] = {
    {"   1 - Aligned Camera (Perspective)", 1, false, false, {0, 0, 200}, {-60, 0, 200}},
    {"   2 - Aligned Camera (Perspective)", 2, false, false, {0, 0, 200}, {-60, 0, 200}},
    {"   3 - Aligned Projector (Perspective)", 3, false, false, {-60, 0, 200}, {0, 0, 200}},
    {"   4 - Aligned Camera (Collimating)", 4, false, true, {0, 0, 200}, {-60, 0, 200}},
    {"   5 - Aligned Laser (Collimating)", 5, false, true, {-60, 0, 200}, {0, 0, 200}},
    {"   Horizontal Patterns - Aligned Camera (Perspective)", 1, true, false, {0, 0, 200}, {0, -60, 200}},
};

// Labels are matched exactly, leading spaces included; a null or unknown label gives nullptr.
const VirtualSetup* FindVirtualSetup(const char* label) {
  if (!label) return nullptr;
  for (const VirtualSetup& s : kVirtualSetups)
    if (std::string(label) == s.label) return &s;
  return nullptr;
}

bool SelectVirtualSetupByLabel(const char* label) {
  const VirtualSetup* setup = FindVirtualSetup(label);
  if (!setup) return false;
  SetupType type;
  // At most one of the five flags becomes true. The horizontal entry uses setup 1 and is told
  // apart only by horizontalPatterns and its projector offset along y.
  type.setup1 = setup->setup == 1;
  type.setup2 = setup->setup == 2;
  type.setup3 = setup->setup == 3;
  type.setup4 = setup->setup == 4;
  type.setup5 = setup->setup == 5;
  gSetupType = type;
  gVirtualScanner.horizontalPatterns = setup->horizontalPatterns ? 1 : 0;
  gScanState.collimatingSetup = setup->collimating ? 1 : 0;
  gVirtualScanner.cameraPosition = setup->camera;
  gVirtualScanner.projectorPosition = setup->projector;
  return true;
}

VirtualGeometry ComputeVirtualGeometry(const VirtualScannerState& s) {
  VirtualGeometry g;
  const Float3& c = s.cameraPosition;
  const Float3& p = s.projectorPosition;
  // The baseline runs along y for horizontal patterns and along x otherwise. For example, a camera
  // at (0,0,200) and a projector at (-60,0,200) give D = 60 and L = 200.
  g.D = s.horizontalPatterns ? std::fabs(p.y - c.y) : std::fabs(p.x - c.x);
  g.L = c.z;
  const float half = s.planeHalfHeight;
  // Full field of view in degrees. With a half-height of 50 and a camera z of 200, it is 2 *
  // atan(0.25) ≈ 28.07 degrees, and cameraNear = 4.
  g.cameraAngle = 2.0f * std::atan(half / c.z) * kDegreesPerRadian;
  g.projectorAngle = 2.0f * std::atan(half / p.z) * kDegreesPerRadian;
  // 1 / tan(angle / 2): the distance at which the frustum is one unit high each way.
  g.cameraNear = c.z / half;
  g.projectorNear = p.z / half;
  g.cameraFar = g.cameraNear + 10000.0f;
  g.projectorFar = g.projectorNear + 10000.0f;
  // A zero frame height falls back to an aspect of 1, so there is no division by zero.
  g.aspect = s.frameHeight > 0 ? static_cast<float>(s.frameWidth) / static_cast<float>(s.frameHeight) : 1.0f;
  return g;
}

// For example, a 640 x 480 frame gives 1.333 times kVirtualPlaneHeight; a zero height gives
// kVirtualPlaneHeight.
float VirtualPlaneWidth(int frameWidth, int frameHeight) {
  return frameHeight > 0 ? static_cast<float>(frameWidth) / static_cast<float>(frameHeight) * kVirtualPlaneHeight
                         : kVirtualPlaneHeight;
}

// ---- the capture schedule -----------------------------------------------------------------

VirtualCycleStep VirtualCycleStepAt(int G, int F) {
  // Clamping F to 1 keeps the modulo and the division below defined.
  if (F < 1) F = 1;
  VirtualCycleStep step;
  // G counts passes and only exact multiples of F act. With F = 4: G = 6 returns the default step,
  // G = 8 gives k = 2 (bind pattern 3, capture frame 2), G = 20 gives k = 5 (bind 1, capture 5,
  // move the model away), and G = 40 ends the cycle.
  if (G <= 0 || G % F != 0) return step;
  const int k = G / F;
  // The binding of each multiple of F: patterns 2, 3, 4, none, then 1 .. 4 and 1 again.
  static const int kBindings[10] = {2, 3, 4, 0, 1, 2, 3, 4, 1, VirtualCycleStep::kKeepTexture};
  if (k >= 1 && k <= 9) {
    step.bindPattern = kBindings[k - 1];
    step.captureFrame = k;
    step.moveModelAway = k == 5;
  } else if (k == 10) {
    step.cycleEnds = true;
  }
  return step;
}

// ---- the end of a cycle ---------------------------------------------------------------------

std::string VirtualFrameFileName(const std::string& dataFolder, int k) {
  // Plain concatenation, so dataFolder must already end with a separator. With k = 1 this gives
  // ".../CapturedImages/o_1000000.bmp", and with k = 9 it gives "o_1000008.bmp".
  return dataFolder + "CapturedImages/o_100000" + std::to_string(k - 1) + ".bmp";
}

// An empty frame is skipped but makes the result false. A failed write returns at once and leaves
// the later frames unwritten.
bool SaveVirtualFrames(const cv::Mat frames[kVirtualFrameCount], const std::string& dataFolder) {
  bool all = true;
  for (int k = 1; k <= kVirtualFrameCount; ++k) {
    const cv::Mat& frame = frames[k - 1];
    if (frame.empty()) {
      all = false;
      continue;
    }
    // Upright copies: the frames themselves stay bottom row first for the conversion.
    cv::Mat upright;
    cv::flip(frame, upright, 0);
    // The first failure's reason is the one to show (a later success would clear it).
    if (!WritePictureReplacing(VirtualFrameFileName(dataFolder, k), upright)) return false;
  }
  return all;
}

bool WrapAndUnwrapVirtualFrames(const cv::Mat frames[kVirtualFrameCount], float rangeThreshold,
                                UnwrapMethod method) {
  // Every frame must be non-empty, 8-bit with three channels, and the same size as the first
  // frame.
  for (int k = 0; k < kVirtualFrameCount; ++k)
    if (frames[k].empty() || frames[k].type() != CV_8UC3 || frames[k].size() != frames[0].size()) return false;
  // The grey frames and the wrapping make pictures of their own: their failure is told like the
  // unwrapping's.
  try {
    cv::Mat grey[kVirtualFrameCount];
    for (int k = 0; k < kVirtualFrameCount; ++k) cv::cvtColor(frames[k], grey[k], cv::COLOR_BGR2GRAY);
    // Grey frames 1 to 4 and 6 to 9 are passed as separate sets, with colour frame 5 between them.
    if (!WrapPhase4StepObjectAndReference(grey[0], grey[1], grey[2], grey[3], &frames[4], grey[5], grey[6], grey[7],
                                          grey[8], kModulationThreshold, rangeThreshold))
      return false;
    // The new generation changes VirtualScannerInputs, so the next drawn pass marks a conversion
    // as pending.
    ++gPhaseMapsGeneration;
    if (method == UnwrapMethod::Linear) return UnwrapLinearObjectAndReference();
    // Both maps are unwrapped before the results are combined, so a failure on the object map does
    // not skip the reference map.
    const bool object = UnwrapPhaseMaps(method, gObjectMaps, true);
    const bool reference = UnwrapPhaseMaps(method, gReferenceMaps, true);
    return object && reference;
  } catch (const std::exception& e) {
    // OpenCV's exceptions derive from std::exception, so allocation failures inside the cvtColor
    // calls land here as well.
    ReportAllocFailure11(1, e.what());
    return false;
  }
}

// ---- the model --------------------------------------------------------------------------------

void ShowVirtualOriginalSize() {
  const VirtualScannerState& s = gVirtualScanner;
  Float3 size{s.loadedBoxMax.x - s.loadedBoxMin.x, s.loadedBoxMax.y - s.loadedBoxMin.y,
              s.loadedBoxMax.z - s.loadedBoxMin.z};
  // The size is the loaded, centred extent, so later scaling and rotation do not change what is
  // shown.
  if (gVirtualOriginalSink) gVirtualOriginalSink(ScanDimensionsText(size));
}

void FitVirtualScanModel() {
  VirtualScannerState& s = gVirtualScanner;
  if (s.modelVertexCount <= 0 || !s.modelVertices) return;
  // The order matters: the points are centred, then their box is kept as loadedBox and shown, and
  // only then are they fitted and scaled to ±kModelHalfSize. ComputeVirtualScanPoints later maps
  // scan points back into that kept box.
  CenterPoints(s.modelVertexCount, s.modelVertices, s.modelVertices);
  ComputeBoundingBox(s.modelVertices, &s.loadedBoxMax, &s.loadedBoxMin, s.modelVertexCount);
  ShowVirtualOriginalSize();
  FitPointsInUnitBox(s.loadedBoxMin, s.loadedBoxMax, s.modelVertices, s.modelVertexCount);
  ScaleFloat3Array(s.modelVertices, s.modelVertexCount, kModelHalfSize);
  ComputeFaceNormals(s.modelVertices, s.modelTriangles, s.modelTriangleCount, s.modelFaceNormals);
  ComputeVertexNormals(s.modelFaceNormals, s.modelTriangles, s.modelVertexCount, s.modelTriangleCount,
                       s.modelVertexNormals);
  ++s.modelRevision;
}

// Extensions are compared case-insensitively. Any other extension only refits a model that is
// already held, and gives Nothing when no model is held. A failed read returns Failed and keeps
// the previous model.
VirtualImportResult ImportVirtualScanModelFile(const std::string& path) {
  BeginProgressBar();
  const std::string extension = LowerExtension(path);
  VirtualImportResult result = VirtualImportResult::Nothing;
  if (extension == "ply" || extension == "obj") {
    StagedModel staged;
    // This first call clears warnings left by earlier opens, so the second call holds only this
    // read's warnings.
    TakeWarningsOnceOpened();
    const bool read = extension == "ply" ? ReadVirtualPly(path, &staged) : ReadVirtualObj(path, &staged);
    // What an open tells over the model it read (faces that cross themselves, fanned) is told here.
    const std::string told = TakeWarningsOnceOpened();
    if (!read) {
      EndProgressBar();
      return VirtualImportResult::Failed;
    }
    if (!told.empty()) ShowMessageBox(told, "Warning", MessageIcon::Warning);
    InstallStaged(&staged);
    result = VirtualImportResult::Read;
  } else if (gVirtualScanner.modelVertexCount > 0) {
    result = VirtualImportResult::Refitted;
  }
  if (result != VirtualImportResult::Nothing) FitVirtualScanModel();
  EndProgressBar();
  return result;
}

// Angles are in degrees and applied about X, then Y, then Z, around the origin, where
// FitVirtualScanModel has centred the model. A count of zero or less does nothing.
void RotateVirtualPoints(Float3* points, int count, float ax, float ay, float az) {
  if (!points) return;
  for (int i = 0; i < count; ++i) {
    Float3& p = points[i];
    RotatePair(&p.y, &p.z, ax);
    // About Y the turn runs the other way: (x, z) -> (x cos - z sin, z cos + x sin).
    RotatePair(&p.x, &p.z, -ay);
    RotatePair(&p.x, &p.y, az);
  }
}

bool ApplyVirtualModelScalingValues(float factor, float ax, float ay, float az) {
  VirtualScannerState& s = gVirtualScanner;
  // Returns false and changes nothing when no model is held.
  if (s.modelVertexCount < 1 || s.modelTriangleCount < 1 || !s.modelVertices) return false;
  ScaleFloat3Array(s.modelVertices, s.modelVertexCount, factor);
  RotateVirtualPoints(s.modelVertices, s.modelVertexCount, ax, ay, az);
  ComputeFaceNormals(s.modelVertices, s.modelTriangles, s.modelTriangleCount, s.modelFaceNormals);
  ++s.modelRevision;
  ShowVirtualOriginalSize();
  return true;
}

// ---- the conversion -----------------------------------------------------------------------------

VirtualScanSetup CurrentVirtualScanSetup() { return gVirtualSetupReader ? gVirtualSetupReader() : VirtualScanSetup(); }

int ComputeVirtualScanPoints(const VirtualScanSetup& setup) {
  // Gives no points unless rendering and the point cloud are on and camera view 1 is selected.
  // ConvertVirtualScan then stores the zero.
  if (!gScanState.renderingOn || !gPointCloudRendering || gVirtualScanner.cameraView != 1) return 0;
  const int step = setup.renderStep < 1 ? 1 : setup.renderStep;
  const ReferenceSetup& r = setup.reference;
  int count = 0;
  if (gScanVertices && !gObjectMaps.phase.empty()) {
    count = PhaseToPointsWithReference(gScanVertices, gVertexColors, r.P, r.D, 0.0f, r.L, r.W, r.H, r.X, r.Y, r.Z,
                                       step, setup.removeReference);
    // A negative result from the conversion counts as no points.
    if (count < 0) count = 0;
  }
  // Stored before the early return, so a pass that finds nothing still clears the previous count
  // and step.
  gScanVertexCount = count;
  gRenderStep = step;
  if (count <= 0) return 0;
  // The fit maps gVertexCount points: they must be the points of this pass, which the
  // idle step copies into the model right after.
  if (count > 2) gVertexCount = count;
  const VirtualScannerState& s = gVirtualScanner;
  // Three or more points are fitted into the loaded model's box, around its barycenter when that
  // option is set. One or two points only get their own bounding box.
  if (count > 2)
    FitPointsToBox(setup.barycenter ? 1 : 0, gScanVertices, s.loadedBoxMin, s.loadedBoxMax, gScanVertices);
  else
    ComputeBoundingBox(gScanVertices, &gBoundingBoxMax, &gBoundingBoxMin, count);
  UpdateBoundingBoxCenterAndSize();
  ShowScanDimensions(gBoundingBoxSize);
  return count;
}

long gVirtualScanConversions = 0;

void ConvertVirtualScan() {
  if (!gScanState.virtualScannerRunning) return;
  ++gVirtualScanConversions;
  gScanVertexCount = ComputeVirtualScanPoints(CurrentVirtualScanSetup());
  // Copying is skipped in multi-patch mode and for two points or fewer.
  if (!gScanState.multiPatchMode && gScanVertexCount > 2) CopyScanPointsToModel();
  if (gSurfaceScanning && gVirtualScanner.scanning) TriangulateLiveScan();
}

namespace {

// FNV-1a over the bytes of each value.
struct InputsHash {
  unsigned long long value = 14695981039346656037ULL;
  template <class T>
  InputsHash& operator<<(const T& v) {
    // The raw bytes of each value are hashed. For a pointer that is the address, not the data, so
    // the revision and generation counters are included to catch changes made in place.
    const auto* p = reinterpret_cast<const unsigned char*>(&v);
    for (std::size_t i = 0; i < sizeof v; ++i) value = (value ^ p[i]) * 1099511628211ULL;
    return *this;
  }
};

unsigned long long gPassInputs = 0;       // of the last pass drawn
unsigned long long gConvertedInputs = 0;  // of the pass the last conversion took
// Set by a drawn pass whose inputs differ from those last converted; cleared by
// ConvertVirtualScanOnIdle.
bool gConversionPending = false;
// False after PrepareVirtualScanBuffers, which forces the first drawn pass to be converted even if
// its hash matches.
bool gConvertedOnce = false;

}  // namespace

unsigned long long VirtualScannerInputs() {
  const VirtualScannerState& s = gVirtualScanner;
  InputsHash h;
  h << s.cameraPosition.x << s.cameraPosition.y << s.cameraPosition.z << s.projectorPosition.x
    << s.projectorPosition.y << s.projectorPosition.z << s.modelOffsetX << s.modelOffsetY << s.modelOffsetZ
    << s.lightIntensity << s.planeHalfHeight << s.frameWidth << s.frameHeight << s.cameraView << s.scanning
    << s.horizontalPatterns << s.modelVertices << s.modelVertexCount << s.modelTriangleCount << s.modelRevision
    << s.loadedBoxMin.x << s.loadedBoxMin.y << s.loadedBoxMin.z << s.loadedBoxMax.x << s.loadedBoxMax.y
    << s.loadedBoxMax.z;
  // The setup reader's values (the window's values) count as inputs, so editing them makes a new
  // pass wanted.
  const VirtualScanSetup v = CurrentVirtualScanSetup();
  const ReferenceSetup& r = v.reference;
  h << r.P << r.D << r.Do << r.L << r.W << r.H << r.X << r.Y << r.Z << v.range << v.delay << v.renderStep
    << v.removeReference << v.barycenter << v.smooth;
  const ScanState& f = gScanState;
  h << f.renderingOn << f.collimatingSetup << f.meshFilter << f.multiPatchMode << gPointCloudRendering
    << gSurfaceScanning << gSetupType.setup1 << gSetupType.setup2 << gSetupType.setup3 << gSetupType.setup4
    << gSetupType.setup5;
  h << gScanVertices << gVertexColors << gScanPointCapacity << gObjectMaps.phase.data << gObjectMaps.markerMap.data
    << gReferenceMaps.phase.data << gPhaseMapsGeneration;
  return h.value;
}

void NoteVirtualScannerPassDrawn() {
  gScanState.virtualScannerRunning = 1;
  // Taken after the pass: it writes the setup readouts, and a cycle's end makes new maps.
  gPassInputs = VirtualScannerInputs();
  // The hash is compared with the last converted pass, not with the last drawn one, so a change
  // stays pending across several passes until idle time converts it.
  if (!gConvertedOnce || gPassInputs != gConvertedInputs) gConversionPending = true;
}

// While scanning, every pass is wanted; otherwise a pass is wanted only when some input has moved
// since the last drawn pass.
bool VirtualScannerPassWanted() { return gVirtualScanner.scanning || VirtualScannerInputs() != gPassInputs; }

bool VirtualScanConversionDue() { return gScanState.virtualScannerRunning && gConversionPending; }

void ConvertVirtualScanOnIdle() {
  if (!VirtualScanConversionDue()) return;
  ConvertVirtualScan();
  gConversionPending = false;
  // This records the hash of the drawn pass rather than a fresh one, so inputs changed after that
  // pass still differ at the next pass.
  gConvertedInputs = gPassInputs;
  gConvertedOnce = true;
}

// The scanner's own 8-bit frames, not the float patterns a generation leaves there.
bool VirtualScannerViewExists() { return !gFringePatterns[0].empty() && gFringePatterns[0].type() == CV_8UC1; }

// Returns 1 on success. It returns 0 when an allocation throws, after reporting the failure and
// closing the progress bar, and also when AllocateScanGrid fails.
int PrepareVirtualScanBuffers(int frameWidth, int frameHeight) {
  VirtualScannerState& s = gVirtualScanner;
  s.frameWidth = frameWidth;
  s.frameHeight = frameHeight;
  gScanImageWidth = frameWidth;
  gScanImageHeight = frameHeight;
  try {
    for (cv::Mat& frame : s.captureFrames) frame.create(frameHeight, frameWidth, CV_8UC3);
    // The old phase maps are released before the maps for the new size are allocated.
    ReleaseScanPhaseMaps();
    AllocateVirtualObjectFrames(frameWidth, frameHeight);
    AllocateObjectPhaseMaps(frameWidth, frameHeight);
    AllocateReferencePhaseMaps(frameWidth, frameHeight);
    AllocateDisplayPhaseMaps(frameWidth, frameHeight);
    AllocateWrappedReferenceCopy(frameWidth, frameHeight);
  } catch (const std::exception& e) {
    ReportAllocFailure11(0, e.what());
    EndProgressBar();
    return 0;
  }
  // Resets the model, then the model's and the scan grid's arrays at the frame size.
  if (!AllocateScanGrid()) return 0;
  SetWindowTitle(std::string(" - ") + "Untitled.pts");
  if (s.modelVertexCount > 0) ShowVirtualOriginalSize();
  // The point cloud is shown with colours, and the pending conversion modes are cleared so that
  // only the virtual scanner's idle conversion feeds the cloud.
  gRenderFlags.drawModel = 1;
  gPointCloudRendering = 1;
  gScanState.scanCloudDisplayed = 1;
  gScanState.renderingOn = 1;
  gScanState.convertWithReference = 0;
  gScanState.convertWithoutReference = 0;
  gScanState.convertOnIdle = 0;
  gColorsShown = 1;
  SetMenuCheck(kColorsMenuPath, true);
  // The capture schedule restarts from its first step.
  s.cycleCounter = 0;
  s.cycleDelay = 4;
  // A new view converts its first pass whatever the last one converted.
  gConvertedOnce = false;
  gConversionPending = false;
  return 1;
}
