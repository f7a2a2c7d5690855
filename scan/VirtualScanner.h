// The virtual scanner without the toolkit: its state, the setups, the import and fit of
// the model it scans, the scaling, the capture schedule of one scan cycle, the end of a
// cycle (wrapping and unwrapping the nine frames) and the per-pass conversion
// (ComputeVirtualScanPoints). The window and its GL view are in VirtualScannerWindow.h.
// GUI thread only.
#pragma once

#include <string>

#include <opencv2/core/mat.hpp>

#include "app/model/Model.h"
#include "scan/PhaseTo3D.h"
#include "scan/PhaseUnwrapping.h"

// ---- state ---------------------------------------------------------------------------------

constexpr int kVirtualFrameCount = 9;

struct VirtualScannerState {
  // Both look at the origin with Y up.
  Float3 cameraPosition{0.0f, 0.0f, 200.0f};
  Float3 projectorPosition{-60.0f, 0.0f, 200.0f};
  float modelOffsetX = 0.0f, modelOffsetY = 0.0f;
  float modelOffsetZ = 0.0f;  // applied; the slider's value waits for the cycle end
  float modelZSlider = 0.0f;  // "Trans. Model in Z"
  float lightIntensity = 0.6f;
  float planeHalfHeight = 6.0f;
  int frameWidth = 512, frameHeight = 512;
  int cameraView = 1;  // 1 the virtual camera, 2..4 overview cameras
  int scanning = 0;    // "Start/Stop"
  int horizontalPatterns = 0;
  int saveFramesRequested = 0;
  int cycleCounter = 0;  // G
  int cycleDelay = 4;    // F
  // Patterns 1..4 as 8-bit pictures until the scanner view has made its textures from them.
  cv::Mat patternImages[4];
  // 1-4 the object under patterns 1-4, 5 the object unlit by a pattern (texture), 6-9 the
  // plane alone under patterns 1-4: CV_8UC3 blue-green-red, bottom row first.
  cv::Mat captureFrames[kVirtualFrameCount];

  // The imported model, fitted into -4 .. 4, and its box as loaded (after centring).
  int modelVertexCount = 0;
  int modelTriangleCount = 0;
  Float3* modelVertices = nullptr;
  ColorRGBA* modelColors = nullptr;  // null: no colours
  Int3* modelTriangles = nullptr;
  Float3* modelFaceNormals = nullptr;
  Float3* modelVertexNormals = nullptr;
  Float3 loadedBoxMin, loadedBoxMax;
  // Counts every change of the model's arrays (import, fit, scaling, freeing).
  unsigned long long modelRevision = 0;
};
extern VirtualScannerState gVirtualScanner;

// Frees the imported model (counts 0).
void FreeVirtualScanModel();
// Positions back to their starts, scanning off, the scanner's own camera, setup 2 (other
// setup flags and the collimating flag off), the mesh filter off: what closing leaves.
void ResetVirtualScannerPlacement();
// ResetSystem's share: the scanner's own camera ("Camera - 1") and its rendering switch off.
void ResetVirtualScannerFlags();
// Installed by the window while it is open: its view choice shows the start again.
extern void (*gVirtualCameraChoiceReset)();

// ---- setups and geometry -------------------------------------------------------------------

struct VirtualSetup {
  const char* label;
  int setup;  // 1..5 of SetupType
  bool horizontalPatterns;
  bool collimating;
  Float3 camera;
  Float3 projector;
};
constexpr int kVirtualSetupCount = 6;
extern const VirtualSetup kVirtualSetups[kVirtualSetupCount];
// The setup of an item label; null for another label (the title item included).
const VirtualSetup* FindVirtualSetup(const char* label);
// Sets exactly that setup's flag (gSetupType), horizontalPatterns, collimatingSetup and
// moves camera and projector. False, nothing changed, for another label.
bool SelectVirtualSetupByLabel(const char* label);

// What every display pass derives from the placement.
struct VirtualGeometry {
  float D = 0.0f;  // "D: " camera to projector, across the fringes
  float L = 0.0f;  // "L: " camera to the plane
  float cameraAngle = 0.0f;     // "f: ", degrees
  float projectorAngle = 0.0f;  // degrees
  float cameraNear = 0.0f, cameraFar = 0.0f;
  float projectorNear = 0.0f, projectorFar = 0.0f;
  float aspect = 1.0f;
};
VirtualGeometry ComputeVirtualGeometry(const VirtualScannerState& state);
// "W: " and "H: " of the plane for a frame size.
float VirtualPlaneWidth(int frameWidth, int frameHeight);
constexpr float kVirtualPlaneHeight = 12.0f;

// ---- the capture schedule -----------------------------------------------------------------

// What pass G of a cycle with delay F does. The frame read at a capture is the picture of
// the pass before, so frame k shows the pattern bound at (k - 1) F.
struct VirtualCycleStep {
  static constexpr int kKeepTexture = -1;
  int bindPattern = kKeepTexture;  // 0 no texture, 1..4 that pattern
  int captureFrame = 0;            // 1..9: read into captureFrames[k - 1]
  bool moveModelAway = false;      // after frame 5 the reference frames follow
  bool cycleEnds = false;          // G = 10 F
};
// A delay below 1 counts as 1.
VirtualCycleStep VirtualCycleStepAt(int G, int F);

// ---- the end of a cycle ---------------------------------------------------------------------

// dataFolder + "CapturedImages/o_100000" + (k - 1) + ".bmp" for frame k = 1..9.
std::string VirtualFrameFileName(const std::string& dataFolder, int k);
// Writes the nine frames upright; false when one could not be written (the rest are not
// tried, and WriteFailureReason says why).
bool SaveVirtualFrames(const cv::Mat frames[kVirtualFrameCount], const std::string& dataFolder);
// Wraps frames 1-4 (texture 5) into gObjectMaps and 6-9 into gReferenceMaps, then unwraps
// the object (marked) and the reference with the method. False when the frames or the
// maps do not fit (nothing converted).
bool WrapAndUnwrapVirtualFrames(const cv::Mat frames[kVirtualFrameCount], float rangeThreshold, UnwrapMethod method);

// ---- the model --------------------------------------------------------------------------------

enum class VirtualImportResult { Read, Refitted, Nothing, Failed };
// Reads a PLY or OBJ file (by extension, any case) as the scanner's model, then centres and
// fits it; any other extension re-fits the model held. A failure tells the user and keeps
// the model held as it was.
VirtualImportResult ImportVirtualScanModelFile(const std::string& path);
// Centroid to the origin, the loaded box kept, the model fitted into -4 .. 4, normals made.
void FitVirtualScanModel();
// Scales by factor then rotates about X, Y, Z (degrees, in that order); face normals again.
// False without vertices and triangles.
bool ApplyVirtualModelScalingValues(float factor, float ax, float ay, float az);
// The rotations of the scaling in place (degrees).
void RotateVirtualPoints(Float3* points, int count, float ax, float ay, float az);

// The "Original" readout's sink (the window installs it).
extern void (*gVirtualOriginalSink)(const std::string& text);
// Shows the loaded box's size (max - min) in "Original".
void ShowVirtualOriginalSize();

// ---- the conversion -----------------------------------------------------------------------------

// The window's values a pass reads (the defaults are the window's start values).
struct VirtualScanSetup {
  ReferenceSetup reference;  // "P: ", "D: ", "L: ", "W: ", "H: ", "X: ", "Y: ", "Z: " (Do = 0)
  float range = 0.01f;
  int delay = 4;
  int renderStep = 2;
  bool removeReference = true;  // "On-Off RP"
  bool barycenter = true;
  bool smooth = false;  // "Flat/Smooth": drawn only
  VirtualScanSetup() {
    reference.P = 16.0f;
    reference.D = 60.0f;
    reference.Do = 0.0f;
    reference.L = 200.0f;
    reference.W = 12.0f;
    reference.H = 12.0f;
  }
};
extern VirtualScanSetup (*gVirtualSetupReader)();
VirtualScanSetup CurrentVirtualScanSetup();

// One pass: the scan points from the object and reference phase, colours into the model,
// mapped back to the size and place of the model as loaded. 0 unless rendering is on and
// the camera view is 1; else the point count.
int ComputeVirtualScanPoints(const VirtualScanSetup& setup);
// One conversion while virtualScannerRunning: the pass, the copy into the model and, with
// surface scanning and "Start/Stop" on, the live mesh.
void ConvertVirtualScan();
// Conversions made since the program started (tests wait on it).
extern long gVirtualScanConversions;
// The idle step's share: ConvertVirtualScan once after a pass of the view drew from inputs
// that differ from those of the last conversion, and not otherwise.
void ConvertVirtualScanOnIdle();
// While virtualScannerRunning: a pass was drawn that the last conversion did not take.
bool VirtualScanConversionDue();

// ---- at rest --------------------------------------------------------------------------------

// A hash of what a pass of the view draws from and converts with: the placement, the model,
// the window's values, the scanning flags, the scan grid and the phase maps; not the cycle's
// counter, which only a running scan moves.
unsigned long long VirtualScannerInputs();
// The view's display tells that a pass was drawn (it sets virtualScannerRunning).
void NoteVirtualScannerPassDrawn();
// True while "Start/Stop" is on, or when the inputs changed since the last pass drawn.
bool VirtualScannerPassWanted();

// The "Start/Stop" button's state that sticks: off while no scanner view exists.
bool VirtualScannerViewExists();

// The scan arrays, maps and flags of " Step-2" at the frame size (the view is made by
// the window): 1 when done, 0 when the arrays could not be made (told).
int PrepareVirtualScanBuffers(int frameWidth, int frameHeight);
