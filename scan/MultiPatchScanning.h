// Multi-patch scanning ("360 Scanning"): each scan taken in multi-patch mode becomes a patch,
// is aligned to the one before it when asked, and all patches are merged into the model.
// GUI thread; no toolkit calls (the window's buttons are in MultiPatchCommands.cpp).
#pragma once

constexpr int kScanPatchTableSize = 100;
constexpr const char* kTooManyPatchesText = "You have scanned too many patches. You are exceeding the limit.";
constexpr const char* kNeedOneScanPatchText = "You need to perform at least one scan patch.";

// "Optimized Align" (ICP before the curvature refinement), on at start.
extern int gOptimizedAlign;
// The group's two spinners: overlap radius and iteration count of the alignment.
extern float gAlignRadius;
extern float gAlignIterations;

// Multi-patch mode on: the live mesh made when only the cloud is shown, a fresh table of
// 100 patches, the capture paused until "Run Scan".
void StartMultiPatches();
// Multi-patch mode off: the patches released, the model arrays made anew for one scan
// (counts 0 until the next scan fills them) and continuous scanning resumed.
void StopMultiPatches();
// Multi-patch mode ends with the window that shows it: the mode, the alignment switch and
// the one-sequence collection off; the patches and the model stay.
void LeaveMultiPatchMode();
// The scan grid's mesh becomes the patch at index gPatchCount (the caller raises the count).
bool AddScanPatch();
// The newest patch aligned to the one before it (ICP when gOptimizedAlign, then the
// curvature refinement).
void AlignLastPatch();
// The model replaced by the merge of all patches; unchanged when the merge has no surface.
bool MergePatchesIntoModel();
// "Rmv Last Patch": one patch fewer and the model merged again; the last one leaves an empty model.
void RemoveLastPatch();
// "Run Scan": the capture takes one more pattern sequence.
void RunScan();
// The multi-patch step after each converted live sequence.
void AfterLiveScanPatch();
