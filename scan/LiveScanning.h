// Live structured-light scanning without the toolkit: the pattern schedule of the
// capture loop, the collection of one frame per pattern, the conversion of a completed
// sequence into scan points and the live mesh, the scanning module's choices and its
// per-pass conversion (ComputeScanPoints), and the file names of pattern sets.
//
// Threads: AdvancePatternDisplay and CollectSequenceFrame run on the capture thread and
// reach the GUI only through the two posters; everything else is GUI-thread work.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include <opencv2/core/mat.hpp>

#include "app/model/Model.h"
#include "scan/PhaseTo3D.h"
#include "scan/PhaseUnwrapping.h"
#include "scan/ScanState.h"

// ---- the pattern schedule ---------------------------------------------------------------

// What one value of the capture loop's counter asks for, with N patterns and delay D.
enum class SequenceCollect { Nothing, Texture, Frame };

struct PatternScheduleStep {
  static constexpr int kNoChange = -2;
  static constexpr int kEmptyBox = -1;
  int showPattern = kNoChange;  // before the frame is queried: a pattern index, the empty box, or no change
  SequenceCollect collect = SequenceCollect::Nothing;
  int frameIndex = -1;    // the captured frame written by SequenceCollect::Frame
  bool complete = false;  // the sequence is complete after this pass's frame
};

// D at count D: pattern 0 and the texture frame; k D (k = 2 .. N): pattern k-1 and frame
// k-2; from (N+1) D on: frame N-1 and complete, the box emptied at exactly (N+1) D.
// A delay below 1 counts as 1; a step count other than 3, 4, 5, 7 asks for nothing.
PatternScheduleStep PatternScheduleAt(int frameCount, int steps, int delay);

// ---- the sequence collection -------------------------------------------------------------

// One completed sequence, owned by whoever holds it: N grey frames and the colour frame,
// all of the ROI size and upside down (bottom row first).
struct CapturedSequence {
  int steps = 0;
  int generation = 0;           // gSequenceGeneration when its collection began
  std::vector<cv::Mat> frames;  // CV_8UC1
  cv::Mat texture;              // CV_8UC3, blue-green-red
};

// 3, 4, 5, 7 while patterns are loaded, else 0 (written by the GUI, read by the capture).
extern std::atomic<int> gPhaseSteps;
// "Delay": loop passes per pattern, 1 .. 300, start 20.
extern std::atomic<int> gPatternDelay;
// "Save PS Images": the next completed sequence is written once.
extern std::atomic<bool> gSavePhaseImagesRequested;
// In multi-patch mode the switching stops after each sequence (the capture's copy of the flag).
extern std::atomic<bool> gOneSequencePerSwitching;
// Counts the switches of the collection (SetPatternSwitching). The capture begins a sequence
// afresh when it changes, so no sequence holds frames from both sides of a switch (the object
// may have been moved while the switching was off), and the GUI converts no sequence begun
// before the last switch.
extern std::atomic<int> gSequenceGeneration;
// The capture thread's collection buffers (touch them only under SequenceBufferLock).
extern std::vector<cv::Mat> gCapturedFrames;
extern cv::Mat gTextureFrame;

// Hand-overs to the GUI thread, installed by the pattern window. The pattern poster
// gets the index to show or PatternScheduleStep::kEmptyBox; the sequence poster owns
// the sequence it gets. Null: dropped.
extern void (*gPatternDisplayPoster)(int pattern);
extern void (*gSequencePoster)(CapturedSequence* sequence);

// Guards gCapturedFrames and gTextureFrame against a release while a pass collects.
std::mutex& SequenceBufferLock();
// Frees the collection buffers (under the lock): what "Destroy Patterns" does instead of waiting.
void ReleaseSequenceBuffers();
// Switches the collection on or off in both the scanning module and the capture, and
// raises gSequenceGeneration.
void SetPatternSwitching(bool on);

// ---- the conversion of a completed sequence ----------------------------------------------

// The scanning window's values that a conversion reads; the window supplies them at
// each use through gScanSetupReader (the defaults are the window's start values).
struct ScanSetup {
  float rangeWithoutReference = 0.02f;
  float rangeWithReference = 0.02f;
  bool withReferenceOn = false;  // "With Ref" pressed
  float width = 140.0f, height = 140.0f;
  float skew = 14.67f, scale = 30.48f;
  float xRot = 0.0f, yRot = 0.0f, zRot = 0.0f;
  ReferenceSetup reference;
  int renderStep = 3;
  bool barycenter = true;
  bool removeReference = false;
};
extern ScanSetup (*gScanSetupReader)();
ScanSetup CurrentScanSetup();

// The "Scanned" readout's text sink (the window installs it; null: nothing shown).
extern void (*gScanDimensionsSink)(const std::string& text);
// Components beyond +-1e8 become 0 in size itself; then the readout shows
// "W=%.2f \nH=%.2f \nD=%.2f". Returns that text.
std::string ShowScanDimensions(Float3& size);
// The same text without showing it (the virtual scanner's "Original").
std::string ScanDimensionsText(Float3& size);

// The unwrapping method of gUnwrapAlgorithm (the first flag set, "Quality-G" when none).
UnwrapMethod SelectedUnwrapMethod();
// Makes the flag of "Quality-G", "Flood-Fill", "MultiLevel" or "Linear" the only one set;
// false (nothing changed) for another label.
bool SelectUnwrapAlgorithmByLabel(const char* label);
// The five items of the setup choice (three leading blanks), index 0 = setup 1.
extern const char* const kSetupTypeLabels[5];
// Sets exactly one setup flag and collimatingSetup for setups 4 and 5; false (nothing
// changed) for another label, the title item included.
bool SelectSetupTypeByLabel(const char* label);

// One conversion pass of the scanning module into the scan grid (gScanVertices,
// gScanColors): 0 unless rendering is on and the grid exists, else the point count,
// centred and rotated as the setup says, with the bounding box, gRenderStep and the
// readout updated.
int ComputeScanPoints(const ScanSetup& setup);

// The N frames and the texture frame to their picture files under dataFolder:
// "CapturedImages/step<N>_100000<k>.bmp", k = 0 .. N (the texture last). False when a
// write failed (the rest are not tried, and WriteFailureReason says why).
std::string PhaseStepImageFileName(const std::string& dataFolder, int steps, int k);
bool SavePhaseStepImages(const std::string& dataFolder, const CapturedSequence& sequence);

// GUI thread, once per completed sequence: wrap, unwrap, convert and (surface scanning)
// triangulate into the model; writes the pictures when asked. Nothing unless the module
// converts, nor for a sequence begun before the collection was last switched. Returns
// the point count of the pass (0 when nothing was converted).
int ProcessCapturedSequence(const CapturedSequence& sequence, const ScanSetup& setup,
                            const std::string& dataFolder);

// The idle step's share: one conversion pass of the offline phase maps while
// convertOnIdle is set (points, colours, and the live mesh when surface scanning), when
// ScanConversionDue says so.
void ConvertScanOnIdle();
// While convertOnIdle is set: true when something the conversion reads (the window's
// setup, the scanning flags, the grid, new phase maps) changed since the last pass. A pass
// over unchanged inputs would make the same points again.
bool ScanConversionDue();

// The flags both "Start Point Cloud Rendering" set once the scan grid exists.
void BeginScanRendering(bool withReference);

// ---- pattern files -------------------------------------------------------------------------

// The N numbered files of the set a chosen file belongs to: the path without its last
// five characters, then the index and ".png" (png) or ".bmp". Empty for a path of five
// characters or fewer.
std::vector<std::string> PatternSetFileNames(const std::string& chosenPath, int steps, bool png);
// Whether a chosen file's set is PNG: by the file's own extension (".png" or ".bmp", any
// case), else by the filter (2 = PNG). A user who picks a PNG under the BMP filter
// (or "All Files") still gets the PNG set.
bool PatternSetIsPng(const std::string& chosenPath, int filterIndex);
// The warning shown when a file of an N-step set is not there, its naming rule in the set's
// extension (".png" for a PNG set, else ".bmp").
std::string MissingPatternText(int steps, bool png);
