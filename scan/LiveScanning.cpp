/*
 * Runs live phase-shift scanning in two halves. On the capture thread, AdvancePatternDisplay and
 * CollectSequenceFrame both follow PatternScheduleAt for the same frame counter: the first posts
 * which pattern to show, the second copies the camera frames into buffers guarded by
 * SequenceBufferLock, then clones them into a CapturedSequence for the GUI. On the GUI thread,
 * ProcessCapturedSequence wraps, unwraps and converts that sequence into scan points and the
 * model, and it drops any sequence whose generation predates the last SetPatternSwitching.
 * ConvertScanOnIdle reruns the conversion on offline maps only when a hash of its inputs has
 * changed. Label selectors and pattern-file naming helpers complete the module.
 */
#include "scan/LiveScanning.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

#include "app/model/Normals.h"
#include "app/seam/UserInterface.h"
#include "imaging/PictureFiles.h"
#include "platform/FileReplacement.h"
#include "scan/CaptureState.h"
#include "scan/MultiPatchScanning.h"
#include "scan/PatternSwitching.h"
#include "scan/PhaseMaps.h"
#include "scan/PhaseWrapping.h"
#include "scan/ScanGrid.h"
#include "scan/ScanTriangulation.h"

std::atomic<int> gPhaseSteps{0};
std::atomic<int> gPatternDelay{20};
std::atomic<bool> gSavePhaseImagesRequested{false};
std::atomic<bool> gOneSequencePerSwitching{false};
std::atomic<int> gSequenceGeneration{0};
std::vector<cv::Mat> gCapturedFrames;
cv::Mat gTextureFrame;
void (*gPatternDisplayPoster)(int pattern) = nullptr;
void (*gSequencePoster)(CapturedSequence* sequence) = nullptr;
ScanSetup (*gScanSetupReader)() = nullptr;
void (*gScanDimensionsSink)(const std::string& text) = nullptr;

// Labels are matched with strcmp, so the three leading blanks are part of each label.
const char* const kSetupTypeLabels[5] = {
    "   1 - Aligned Camera (Perspective)", "   2 - Aligned Camera (Perspective)",
    "   3 - Aligned Projector (Perspective)", "   4 - Aligned Camera (Collimating)",
    "   5 - Aligned Laser (Collimating)"};

namespace {

// Counts outside 3, 4, 5 and 7 stop the schedule, the display and the collection.
bool KnownStepCount(int steps) { return steps == 3 || steps == 4 || steps == 5 || steps == 7; }

// The capture thread's: the generation of the sequence it is collecting.
int gCollectedGeneration = 0;

}  // namespace

// ---- the pattern schedule ---------------------------------------------------------------

PatternScheduleStep PatternScheduleAt(int frameCount, int steps, int delay) {
  // A default step asks for nothing, which every count between the schedule points gets.
  PatternScheduleStep step;
  if (!KnownStepCount(steps)) return step;
  // The delay is clamped to at least 1 so that count % d never divides by zero; 64-bit values keep
  // (steps + 1) * d from overflowing.
  const long long d = delay < 1 ? 1 : delay;
  const long long count = frameCount;
  const long long last = (steps + 1) * d;
  // Example, N = 3 and D = 20: count 20 shows pattern 0 and takes the texture, 40 shows pattern 1
  // into frame 0, 60 shows pattern 2 into frame 1, and 80 empties the box, takes frame 2 and
  // completes.
  if (count >= last) {
    if (count == last) step.showPattern = PatternScheduleStep::kEmptyBox;
    step.collect = SequenceCollect::Frame;
    step.frameIndex = steps - 1;
    step.complete = true;
  } else if (count == d) {
    step.showPattern = 0;
    step.collect = SequenceCollect::Texture;
  } else if (count > d && count % d == 0) {
    // Since count is below (N + 1) D here, k runs only from 2 to N.
    const int k = static_cast<int>(count / d);  // 2 .. N
    step.showPattern = k - 1;
    step.collect = SequenceCollect::Frame;
    step.frameIndex = k - 2;
  }
  return step;
}

// ---- the sequence collection -------------------------------------------------------------

std::mutex& SequenceBufferLock() {
  // A function-local static is built on first use, so both threads get the same mutex whichever
  // calls first.
  static std::mutex lock;
  return lock;
}

int LoadedPhaseSteps() { return gPhaseSteps; }

void SetPatternSwitching(bool on) {
  ++gSequenceGeneration;  // before the switching itself: the capture sees both
  gScanState.patternSwitching = on ? 1 : 0;
  gCaptureState.patternSwitching = on;
}

void ReleaseSequenceBuffers() {
  std::lock_guard<std::mutex> lock(SequenceBufferLock());
  gCapturedFrames.clear();
  gTextureFrame.release();
}

void AllocateSequenceBuffers(int n) {
  // The buffers take the ROI size as it is now; a later ROI change makes the size checks in
  // CollectSequenceFrame skip the copies.
  const int w = gCaptureState.roiWidth, h = gCaptureState.roiHeight;
  {
    std::lock_guard<std::mutex> lock(SequenceBufferLock());
    gCapturedFrames.clear();
    // Zeroed frames mean a slot that no pass has filled reads as black rather than as stale data.
    for (int k = 0; k < n; ++k) gCapturedFrames.push_back(cv::Mat::zeros(h, w, CV_8UC1));
    gTextureFrame = cv::Mat::zeros(h, w, CV_8UC3);
  }
  // The phase maps are reallocated outside the lock because only the frame buffers are shared with
  // the capture thread.
  ReleaseObjectPhaseMaps();
  AllocateObjectPhaseMaps(w, h);
  ReleaseDisplayPhaseMaps();
  AllocateDisplayPhaseMaps(w, h);
}

void AdvancePatternDisplay(int frameCount) {
  if (!gCaptureState.patternSwitching) return;
  // Switched since: the count is out of date until the collection restarts it.
  if (gSequenceGeneration != gCollectedGeneration) return;
  // The same frame counter and schedule as CollectSequenceFrame are used, so the posted pattern
  // matches the frame collected on that pass.
  const int steps = gPhaseSteps;
  if (!KnownStepCount(steps)) return;
  const PatternScheduleStep step = PatternScheduleAt(frameCount, steps, gPatternDelay);
  if (step.showPattern != PatternScheduleStep::kNoChange && gPatternDisplayPoster)
    gPatternDisplayPoster(step.showPattern);
}

void CollectSequenceFrame(int& frameCount) {
  // The generation is read once, so the counter reset and the sequence's recorded generation agree
  // even if a switch happens during this pass.
  const int generation = gSequenceGeneration;
  if (generation != gCollectedGeneration) {
    gCollectedGeneration = generation;
    // Starting again from 0 means the first pattern appears D passes after a switch.
    frameCount = 0;
  }
  const int steps = gPhaseSteps;
  if (!KnownStepCount(steps)) return;
  const PatternScheduleStep step = PatternScheduleAt(frameCount, steps, gPatternDelay);
  std::unique_ptr<CapturedSequence> done;
  {
    std::lock_guard<std::mutex> lock(SequenceBufferLock());
    // Released by "Destroy Patterns", or made for another count: nothing to collect into.
    if (static_cast<int>(gCapturedFrames.size()) != steps || gTextureFrame.empty()) return;
    // A frame of another size than the buffers, such as one taken after an ROI change, is not
    // copied and the buffer keeps its old contents.
    if (step.collect == SequenceCollect::Texture && gCaptureState.colorFrame.size() == gTextureFrame.size())
      gCaptureState.colorFrame.copyTo(gTextureFrame);
    if (step.collect == SequenceCollect::Frame) {
      cv::Mat& target = gCapturedFrames[step.frameIndex];
      if (gCaptureState.grayFrame.size() == target.size()) gCaptureState.grayFrame.copyTo(target);
    }
    if (step.complete) {
      // The GUI converts its own copies while the next sequence is collected here.
      done = std::make_unique<CapturedSequence>();
      done->steps = steps;
      done->generation = generation;
      // Clones give the GUI its own data, so the next sequence can overwrite the buffers while
      // this one is still being converted.
      for (const cv::Mat& f : gCapturedFrames) done->frames.push_back(f.clone());
      done->texture = gTextureFrame.clone();
    }
  }
  if (done) {
    // Set to 0 and then incremented below, so the next sequence starts at count 1, just as after a
    // reset.
    frameCount = 0;
    // Off before the hand-over: a "Run Scan" the GUI answers the sequence with must stand.
    if (gOneSequencePerSwitching) gCaptureState.patternSwitching = false;
    // release() hands ownership to the poster; with no poster installed, the unique_ptr frees the
    // sequence here.
    if (gSequencePoster) gSequencePoster(done.release());
  }
  // The counter advances only on passes that reach the buffers; early returns for an unknown count
  // or missing buffers leave it unchanged.
  ++frameCount;
}

// ---- the module's choices ----------------------------------------------------------------

ScanSetup CurrentScanSetup() { return gScanSetupReader ? gScanSetupReader() : ScanSetup(); }

std::string ScanDimensionsText(Float3& size) {
  // Each component is cleared in size itself, so the caller's value changes too, not only the
  // text.
  for (float* v : {&size.x, &size.y, &size.z})
    if (*v < -100000000.0f || *v > 100000000.0f) *v = 0.0f;
  char text[160];
  // After the clamp, each number prints as at most 13 characters, well within the 160-byte buffer.
  std::snprintf(text, sizeof text, "W=%.2f \nH=%.2f \nD=%.2f", size.x, size.y, size.z);
  return text;
}

std::string ShowScanDimensions(Float3& size) {
  const std::string text = ScanDimensionsText(size);
  if (gScanDimensionsSink) gScanDimensionsSink(text);
  return text;
}

UnwrapMethod SelectedUnwrapMethod() {
  const UnwrapAlgorithm& a = gUnwrapAlgorithm;
  // The flags are tested in a fixed order, so if several are set, the first one in this order
  // wins.
  if (a.qualityGuided) return UnwrapMethod::QualityGuided;
  if (a.floodFill) return UnwrapMethod::FloodFill;
  if (a.multiLevel) return UnwrapMethod::MultiLevel;
  if (a.linear) return UnwrapMethod::Linear;
  return UnwrapMethod::QualityGuided;
}

bool SelectUnwrapAlgorithmByLabel(const char* label) {
  if (!label) return false;
  // Every flag starts cleared and gUnwrapAlgorithm is written only on a match, so an unknown label
  // leaves the choice unchanged.
  UnwrapAlgorithm a{0, 0, 0, 0};
  if (std::strcmp(label, "Quality-G") == 0)
    a.qualityGuided = 1;
  else if (std::strcmp(label, "Flood-Fill") == 0)
    a.floodFill = 1;
  else if (std::strcmp(label, "MultiLevel") == 0)
    a.multiLevel = 1;
  else if (std::strcmp(label, "Linear") == 0)
    a.linear = 1;
  else
    return false;
  gUnwrapAlgorithm = a;
  return true;
}

bool SelectSetupTypeByLabel(const char* label) {
  if (!label) return false;
  for (int i = 0; i < 5; ++i) {
    if (std::strcmp(label, kSetupTypeLabels[i]) != 0) continue;
    SetupType t{0, 0, 0, 0, 0};
    int* flags[5] = {&t.setup1, &t.setup2, &t.setup3, &t.setup4, &t.setup5};
    *flags[i] = 1;
    gSetupType = t;
    // Indices 3 and 4, setups 4 and 5, are the collimating ones.
    gScanState.collimatingSetup = i >= 3 ? 1 : 0;
    return true;
  }
  return false;
}

// ---- the per-pass conversion -------------------------------------------------------------

namespace {

// Rotates count points in place by degrees about one axis: (a, b) are the two
// coordinates that turn, as the module has always turned them.
void RotatePoints(Float3* p, int count, float degrees, float Float3::*a, float Float3::*b) {
  // The degrees are converted to the radians cos and sin expect; the angle is stored as float.
  const float angle = static_cast<float>(degrees / 57.29577951308232);
  const float c = std::cos(angle), s = std::sin(angle);
  for (int i = 0; i < count; ++i) {
    const float u = p[i].*a, v = p[i].*b;
    p[i].*a = u * c + v * s;
    p[i].*b = v * c - u * s;
  }
}

}  // namespace

int ComputeScanPoints(const ScanSetup& setup) {
  // Returns before touching the bounding box, gRenderStep or the readout.
  if (!gScanState.renderingOn || !gPointCloudRendering) return 0;
  const int step = setup.renderStep < 1 ? 1 : setup.renderStep;
  int count = 0;
  // If both conversion flags are set, the reference conversion is used.
  if (gScanState.convertWithReference) {
    if (gScanVertices && !gObjectMaps.phase.empty()) {
      const ReferenceSetup& r = setup.reference;
      count = PhaseToPointsWithReference(gScanVertices, gScanColors, r.P, r.D, r.Do, r.L, r.W, r.H, r.X, r.Y, r.Z,
                                         step, setup.removeReference);
    }
  } else if (gScanState.convertWithoutReference) {
    if (gScanVertices && !gObjectMaps.phase.empty())
      count = PhaseToPointsWithoutReference(gScanVertices, gScanColors, setup.width, setup.height, setup.skew,
                                            setup.scale, step);
  } else {
    // With neither conversion chosen, the readout is not refreshed.
    return 0;
  }
  // Centring writes into the same array it reads.
  if (setup.barycenter && count > 0) CenterPoints(count, gScanVertices, gScanVertices);
  // y' = y cos + z sin, z' = z cos - y sin; "yRot" turns the other way round
  // (x' = x cos - z sin), which is the same turn by the negated angle.
  if (setup.xRot != 0.0f) RotatePoints(gScanVertices, count, setup.xRot, &Float3::y, &Float3::z);
  if (setup.yRot != 0.0f) RotatePoints(gScanVertices, count, -setup.yRot, &Float3::x, &Float3::z);
  if (setup.zRot != 0.0f) RotatePoints(gScanVertices, count, setup.zRot, &Float3::x, &Float3::y);
  // With no points, the previous bounding box is kept and the readout below shows its size again.
  if (count > 0) {
    ComputeBoundingBox(gScanVertices, &gBoundingBoxMax, &gBoundingBoxMin, count);
    UpdateBoundingBoxCenterAndSize();
  }
  gRenderStep = step;
  ShowScanDimensions(gBoundingBoxSize);
  return count;
}

// ---- a completed sequence ----------------------------------------------------------------

std::string PhaseStepImageFileName(const std::string& dataFolder, int steps, int k) {
  // Example: dataFolder "data/", 4 steps and k = 4 give "data/CapturedImages/step4_1000004.bmp",
  // the texture. The folder is joined as it is, so it must end with a separator.
  return dataFolder + "CapturedImages/step" + std::to_string(steps) + "_100000" + std::to_string(k) + ".bmp";
}

bool SavePhaseStepImages(const std::string& dataFolder, const CapturedSequence& sequence) {
  for (int k = 0; k <= sequence.steps; ++k) {
    // Index N, one past the last frame, selects the texture.
    const cv::Mat& picture = k < sequence.steps ? sequence.frames[k] : sequence.texture;
    // The first failure's reason is the one to show (a later success would clear it).
    if (!WritePictureReplacing(PhaseStepImageFileName(dataFolder, sequence.steps, k), picture)) return false;
  }
  return true;
}

namespace {

bool ConvertsLive() { return gScanState.convertWithoutReference || gScanState.convertWithReference; }

bool UnwrapObjectMaps(UnwrapMethod method) {
  // Only "Quality-G" rewrites every marker; the others mark what they reach, so the
  // last sequence's marks are cleared first.
  if (method != UnwrapMethod::QualityGuided && !gObjectMaps.markerMap.empty()) gObjectMaps.markerMap.setTo(0.0f);
  return UnwrapPhaseMaps(method, gObjectMaps, true);
}

int ConvertCapturedSequence(const CapturedSequence& sequence, const ScanSetup& setup, const std::string& dataFolder) {
  const int steps = sequence.steps;
  // The frame count must match the step count before the frames are passed on as a plain array.
  if (!KnownStepCount(steps) || static_cast<int>(sequence.frames.size()) != steps) return 0;
  // The range comes from the "With Ref" button, whichever conversion flag is set.
  const float range = setup.withReferenceOn ? setup.rangeWithReference : setup.rangeWithoutReference;
  PhaseMapSet& o = gObjectMaps;
  PhaseMapSet& d = gDisplayMaps;
  // Empty maps are passed as null rather than as empty images.
  auto optional = [](cv::Mat& m) { return m.empty() ? nullptr : &m; };
  const bool wrapped = WrapPhaseSteps(steps, sequence.frames.data(), &sequence.texture, o.phase, optional(o.texture),
                                      o.validMask, o.modulationMask, optional(d.phase), optional(d.validMask),
                                      optional(d.modulationMask), 0.5f, range);
  // Frames of another size than the maps (a new ROI) or a missing map: nothing to convert.
  if (!wrapped || !UnwrapObjectMaps(SelectedUnwrapMethod())) return 0;

  gScanVertexCount = ComputeScanPoints(setup);
  // In multi-patch mode the points are left in the grid for AfterLiveScanPatch instead of being
  // copied to the model.
  if (!gScanState.multiPatchMode) {
    CopyScanColorsToModel();
    CopyScanPointsToModel();
  }
  if (gSurfaceScanning && gScanState.renderingOn) TriangulateLiveScan();
  if (gScanState.multiPatchMode) AfterLiveScanPatch();
  // exchange clears the request before the write, so a failed save is reported once and is not
  // retried with the next sequence.
  if (gSavePhaseImagesRequested.exchange(false) && !SavePhaseStepImages(dataFolder, sequence))
    ShowMessageBox(WithWriteFailureReason("The phase-shift pictures are not saved in " + dataFolder + "CapturedImages/."),
                   "Error", MessageIcon::Error);
  return gScanVertexCount;
}

}  // namespace

int ProcessCapturedSequence(const CapturedSequence& sequence, const ScanSetup& setup,
                            const std::string& dataFolder) {
  // A sequence begun before the last switch, or arriving while no conversion is chosen, makes no
  // points.
  if (!ConvertsLive() || sequence.generation != gSequenceGeneration) return 0;
  // A failure in any step (the unwrapping's work lists, OpenCV's maps) is told; it would otherwise
  // pass for a sequence that made no points, or end the program.
  try {
    return ConvertCapturedSequence(sequence, setup, dataFolder);
  } catch (const std::exception& e) {
    // The exception's text goes to ReportAllocFailure11, and the pass counts as 0 points.
    ReportAllocFailure11(0, e.what());
  }
  return 0;
}

namespace {

// FNV-1a over the values one conversion pass reads.
class InputsHash {
 public:
  template <class T>
  InputsHash& operator<<(const T& value) {
    // The raw bytes of the value are hashed, so a pointer counts by its address, not by what it
    // points to.
    const auto* p = reinterpret_cast<const unsigned char*>(&value);
    for (std::size_t i = 0; i < sizeof value; ++i) hash_ = (hash_ ^ p[i]) * 1099511628211ULL;
    return *this;
  }
  std::uint64_t Value() const { return hash_; }

 private:
  std::uint64_t hash_ = 14695981039346656037ULL;
};

// Hashes everything a pass reads. The phase maps count by their buffer addresses and
// gPhaseMapsGeneration, not by their pixels.
std::uint64_t OfflineConversionInputs() {
  const ScanSetup s = CurrentScanSetup();
  const ReferenceSetup& r = s.reference;
  InputsHash h;
  h << s.rangeWithoutReference << s.rangeWithReference << s.withReferenceOn << s.width << s.height << s.skew
    << s.scale << s.xRot << s.yRot << s.zRot << r.P << r.D << r.Do << r.L << r.W << r.H << r.X << r.Y << r.Z
    << s.renderStep << s.barycenter << s.removeReference;
  const ScanState& f = gScanState;
  h << f.renderingOn << f.convertWithoutReference << f.convertWithReference << f.meshFilter << f.multiPatchMode
    << gPointCloudRendering << gSurfaceScanning << gVerticalFringes << gSetupType.setup1 << gSetupType.setup2
    << gSetupType.setup3 << gSetupType.setup4 << gSetupType.setup5;
  h << gScanVertices << gScanColors << gScanTriangles << gScanPointCapacity << gScanImageWidth << gScanImageHeight;
  h << gObjectMaps.phase.data << gObjectMaps.markerMap.data << gReferenceMaps.phase.data
    << gReferenceMaps.markerMap.data << gPhaseMapsGeneration;
  return h.Value();
}

// Until a first pass is made, a conversion is always due.
bool gOfflinePassMade = false;
std::uint64_t gOfflinePassInputs = 0;

}  // namespace

bool ScanConversionDue() {
  return gScanState.convertOnIdle && (!gOfflinePassMade || OfflineConversionInputs() != gOfflinePassInputs);
}

void ConvertScanOnIdle() {
  if (!ScanConversionDue()) return;
  gScanVertexCount = ComputeScanPoints(CurrentScanSetup());
  // The model is updated only when there are more than two points; the triangulation below runs
  // regardless.
  if (gScanVertexCount > 2) {
    CopyScanColorsToModel();
    CopyScanPointsToModel();
  }
  if (gSurfaceScanning && gScanState.renderingOn) TriangulateLiveScan();
  // Taken after the pass: the pass itself sets the render step it used.
  gOfflinePassInputs = OfflineConversionInputs();
  gOfflinePassMade = true;
}

void BeginScanRendering(bool withReference) {
  // Exactly one of the two conversion flags ends up set.
  gPointCloudRendering = 1;
  gScanState.scanCloudDisplayed = 1;
  gScanState.renderingOn = 1;
  gScanState.convertWithReference = withReference ? 1 : 0;
  gScanState.convertWithoutReference = withReference ? 0 : 1;
  gScanState.virtualScannerRunning = 0;
}

// ---- pattern files -------------------------------------------------------------------------

std::vector<std::string> PatternSetFileNames(const std::string& chosenPath, int steps, bool png) {
  std::vector<std::string> names;
  // The length check keeps substr from going out of range. Example: "pat0.png" loses 5 characters
  // to leave "pat", giving "pat0.png", "pat1.png" and so on.
  if (chosenPath.size() <= 5 || steps < 1) return names;
  const std::string stem = chosenPath.substr(0, chosenPath.size() - 5);
  for (int i = 0; i < steps; ++i) names.push_back(stem + std::to_string(i) + (png ? ".png" : ".bmp"));
  return names;
}

bool PatternSetIsPng(const std::string& chosenPath, int filterIndex) {
  if (chosenPath.size() >= 4) {
    std::string extension = chosenPath.substr(chosenPath.size() - 4);
    // Lowercasing makes ".PNG" and ".Bmp" count as well.
    for (char& ch : extension) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (extension == ".png") return true;
    if (extension == ".bmp") return false;
  }
  // With any other extension, filter 2 means PNG and every other filter means BMP.
  return filterIndex == 2;
}

std::string MissingPatternText(int steps, bool png) {
  // Any count other than 3, 4 or 5 is worded "seven".
  const char* count = steps == 3 ? "three" : steps == 4 ? "four" : steps == 5 ? "five" : "seven";
  // The example lists 3 names for 3 steps, 4 for 4 or 5 steps and 7 for 7 steps. For 5 steps as
  // BMP the list is "0.bmp, 1.bmp, 2.bmp, 3.bmp".
  const int named = steps == 4 || steps == 5 ? 4 : steps == 7 ? 7 : 3;
  std::string digits;
  for (int i = 0; i < named; ++i) digits += (i ? ", " : "") + std::to_string(i) + (png ? ".png" : ".bmp");
  return std::string("One of the ") + count + " patterns is missing!\n\nNote: The image name must end with a digit like " +
         digits + "...";
}
