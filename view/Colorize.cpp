/*
 * Commands that rewrite or adjust the model's per-vertex colours, and the windows that offer them.
 * All of them work on gVertexColors, gVertexCount entries parallel to gVertices. The fill commands
 * replace the array through RenewColorArray, then rebuild the GPU colour buffer and show colours;
 * the adjusting commands change it in place and only refill the buffer. Both paths make the view's
 * context current first. The intensity sliders never compound, because each move recomputes the
 * colours from the snapshot in gBackupColors, which EnsureIntensitySnapshot retakes when the
 * vertex count no longer matches. The mesh and intensity windows each exist once, guarded by a
 * pointer that their close callback clears.
 */
#include "view/Colorize.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Value_Slider.H>

#include <algorithm>
#include <cstdlib>

#include "app/model/Model.h"
#include "app/model/RenderFlags.h"
#include "app/seam/UserInterface.h"
#include "app/seam/ViewHooks.h"
#include "rendering/ColorMaps.h"
#include "view/Lighting.h"
#include "view/ModelBuffers.h"
#include "view/ObjectPalette.h"
#include "view/ViewFrame.h"

// Works in place on the existing array, so colours must already be there; the buffer is refilled
// rather than recreated because the count is unchanged.
void SetVertexColorAlpha() {
  if (!gVertexColors || !gVertices || gVertexCount <= 0) return;
  double alpha = 0.0;
  if (!AskPositiveNumber("Enter the Value of Alpha (0 ~ 1):", "0.5", &alpha)) return;
  // Out-of-range input such as 1.5 returns before any colour changes, and additiveBlend is left as
  // it was.
  if (alpha < 0.0 || alpha > 1.0) return;
  for (int i = 0; i < gVertexCount; ++i) gVertexColors[i].a = static_cast<float>(alpha);
  // The buffer upload is a GL call, so the view's context is made current before it.
  MakeViewContextCurrent();
  UpdateColorBuffer(gVertexCount);
  gRenderFlags.additiveBlend = 0;
}

namespace {

bool HasModelVertices() { return gVertices && gVertexCount > 0; }

// Turns the colours on and ticks their menu item so a fresh colouring is seen at once.
void ShowColors() {
  gColorsShown = 1;
  SetMenuCheck(kColorsMenuPath, true);
  RequestViewRedraw();
}

// Fresh colour array for the recolouring commands; false when memory ran out.
bool RenewColorArray() {
  // The old array is freed first. If the new allocation fails, gVertexColors stays null, so the
  // old colours are gone too and CanAdjust becomes false.
  DeleteModelArray(gVertexColors);
  gVertexColors = NewModelArray<ColorRGBA>(gVertexCount);
  if (!gVertexColors) return false;
  // Every entry starts as opaque black before a fill writes it.
  std::fill(gVertexColors, gVertexColors + gVertexCount, ColorRGBA{0.0f, 0.0f, 0.0f, 1.0f});
  return true;
}

// Recreates rather than refills the buffer because the array behind it is a new allocation; it
// follows every RenewColorArray.
void UploadNewColors() {
  MakeViewContextCurrent();
  DeleteColorBuffer();
  CreateColorBuffer(gVertexCount);
  ShowColors();
}

// For in-place edits: same array and count, so the existing buffer is refilled.
void ReuploadColors() {
  MakeViewContextCurrent();
  UpdateColorBuffer(gVertexCount);
  RequestViewRedraw();
}

void ApplyColorMap(ColorMap map) {
  // Short-circuits in order (no model, no vertices, then allocation), so the array is replaced
  // only when a fill can follow.
  if (RefuseWithoutModel() || !HasModelVertices() || !RenewColorArray()) return;
  FillColorMap(map, gVertices, gVertexCount, gBoundingBoxMin, gBoundingBoxMax, gVertexColors);
  UploadNewColors();
}

void ApplyTwoColors(int axis, const float first[3], const float second[3]) {
  if (RefuseWithoutModel()) return;  // before asking for colours it could not use
  float atMax[3], atMin[3];
  if (!PickColor(first, atMax)) return;
  if (!PickColor(second, atMin)) return;
  // The array is renewed only after both picks succeed, so cancelling either picker leaves the
  // current colours intact.
  if (!HasModelVertices() || !RenewColorArray()) return;
  // The first pick goes in as atMax and the second as atMin.
  FillTwoColorGradient(axis, atMax, atMin, gVertices, gVertexCount, gBoundingBoxMin, gBoundingBoxMax, gVertexColors);
  UploadNewColors();
}

// Adjustments change existing colours, so they need the array as well as vertices.
bool CanAdjust() { return gVertexColors && HasModelVertices(); }

// Prompts for a number in [lo, hi]; false on cancel, bad text or out of range.
bool AskValueInRange(const char* prompt, const char* preset, double lo, double hi, double* value) {
  // Both bounds are inclusive: for brightness 0 and 1 pass, and 1.01 fails.
  if (!AskPositiveNumber(prompt, preset, value)) return false;
  return *value >= lo && *value <= hi;
}

}  // namespace

void ChangeVertexColorContrast(Fl_Widget*, void*) {
  if (RefuseWithoutModel() || !CanAdjust()) return;
  double v;
  // Cancel, bad text or a value past 100000 returns before any colour changes.
  if (!AskValueInRange("Specify the contrast value:", "1.5", 0.0, 100000.0, &v)) return;
  ScaleColors(gVertexColors, gVertexCount, static_cast<float>(v));
  ReuploadColors();
}

void ChangeVertexColorBrightness(Fl_Widget*, void*) {
  if (RefuseWithoutModel() || !CanAdjust()) return;
  double v;
  if (!AskValueInRange("Specify the brightness value: (0 ~ 1)", "0.5", 0.0, 1.0, &v)) return;
  OffsetColors(gVertexColors, gVertexCount, static_cast<float>(v));
  ReuploadColors();
}

void ConvertVertexColorsToGray(Fl_Widget*, void*) {
  if (RefuseWithoutModel() || !CanAdjust()) return;
  ConvertColorsToGray(gVertexColors, gVertexCount);
  ReuploadColors();
}

void InvertVertexColors(Fl_Widget*, void*) {
  if (RefuseWithoutModel() || !CanAdjust()) return;
  InvertColors(gVertexColors, gVertexCount);
  ReuploadColors();
}

void ApplyVertexColorGamma(Fl_Widget*, void*) {
  if (RefuseWithoutModel() || !CanAdjust()) return;
  double v;
  if (!AskValueInRange("Specify the gamma value:", "0.5", 0.0, 10000.0, &v)) return;
  ApplyColorGamma(gVertexColors, gVertexCount, static_cast<float>(v));
  ReuploadColors();
}

void ApplySelectedColorToMesh(Fl_Widget*, void*) {
  if (RefuseWithoutModel() || !HasModelVertices()) return;
  // Picker preset on a 0..255 scale, a light grey. The pick comes before the array is renewed, so
  // a cancel keeps the old colours.
  const float start[3] = {192, 192, 192};
  float picked[3];
  if (!PickColor(start, picked)) return;
  if (!RenewColorArray()) return;
  FillSingleColor(picked, gVertexCount, gVertexColors);
  UploadNewColors();
}

void ApplyGradientXYZToRGB(Fl_Widget*, void*) { ApplyColorMap(ColorMap::XYZToRGB); }
void ApplyGradientMinToMax(Fl_Widget*, void*) { ApplyColorMap(ColorMap::MinToMax); }
void ApplyGradientAlongX(Fl_Widget*, void*) { ApplyColorMap(ColorMap::GradientX); }
void ApplyGradientAlongY(Fl_Widget*, void*) { ApplyColorMap(ColorMap::GradientY); }
void ApplyGradientAlongZ(Fl_Widget*, void*) { ApplyColorMap(ColorMap::GradientZ); }
void ApplyRainbowGradientAlongX(Fl_Widget*, void*) { ApplyColorMap(ColorMap::RainbowX); }
void ApplyRainbowGradientAlongY(Fl_Widget*, void*) { ApplyColorMap(ColorMap::RainbowY); }
void ApplyRainbowGradientAlongZ(Fl_Widget*, void*) { ApplyColorMap(ColorMap::RainbowZ); }

void ApplyTwoColorGradientAlongX(Fl_Widget*, void*) {
  // Presets for the two pickers: green for the max end and blue for the min end along x.
  const float a[3] = {0, 255, 0}, b[3] = {0, 0, 255};
  ApplyTwoColors(0, a, b);
}
void ApplyTwoColorGradientAlongY(Fl_Widget*, void*) {
  const float a[3] = {255, 255, 0}, b[3] = {0, 0, 255};
  ApplyTwoColors(1, a, b);
}
void ApplyTwoColorGradientAlongZ(Fl_Widget*, void*) {
  const float a[3] = {255, 0, 0}, b[3] = {0, 255, 0};
  ApplyTwoColors(2, a, b);
}

// ---- appended parts ----------------------------------------------------------------------------

namespace {

void ColorizePart(bool appended) {
  if (RefuseWithoutModel() || !HasModelVertices()) return;
  // With no colours yet, the whole model first gets opaque grey 0.6 and is uploaded, so the part
  // not picked for still has a colour to show.
  if (!gVertexColors) {
    if (!RenewColorArray()) return;
    std::fill(gVertexColors, gVertexColors + gVertexCount, ColorRGBA{0.6f, 0.6f, 0.6f, 1.0f});
    UploadNewColors();
  }
  // Picker preset: red for the appended part, light grey for the original.
  const float start[3] = {192, appended ? 0.0f : 192.0f, appended ? 0.0f : 192.0f};
  float picked[3];
  if (PickColor(start, picked)) {
    // gBaseVertexCount marks where the appended vertices start. Clamping it to 0..gVertexCount
    // keeps both ranges inside the array: base 1200 with 1000 vertices gives 1000, so the appended
    // range is empty and the original range covers every vertex.
    const int base = std::min(std::max(gBaseVertexCount, 0), gVertexCount);
    const int from = appended ? base : 0, to = appended ? gVertexCount : base;
    // Only r, g and b are written; alpha keeps its value.
    for (int i = from; i < to; ++i) {
      gVertexColors[i].r = picked[0];
      gVertexColors[i].g = picked[1];
      gVertexColors[i].b = picked[2];
    }
  }
  // Runs even when the picker was cancelled, refilling the buffer with the unchanged colours.
  ReuploadColors();
}

void ColorizeOriginalPart(Fl_Widget*, void*) { ColorizePart(false); }
void ColorizeAppendedPart(Fl_Widget*, void*) { ColorizePart(true); }

Fl_Double_Window* NewToolWindow(int w, int h, const char* title, bool placed) {
  Fl_Double_Window* win = nullptr;
  // Placed windows open where ToolWindowPosition sets x and y, starting from 10, 60; the others
  // are left for FLTK and the window manager to place.
  if (placed) {
    int x = 10, y = 60;
    ToolWindowPosition(&x, &y);
    win = new Fl_Double_Window(x, y, w, h, title);
  } else {
    win = new Fl_Double_Window(w, h, title);
  }
  win->color(fl_rgb_color(240, 240, 240));
  return win;
}

Fl_Box* EngravedBox(int x, int y, int w, int h) {
  Fl_Box* box = new Fl_Box(FL_ENGRAVED_BOX, x, y, w, h, nullptr);
  box->color(fl_rgb_color(235, 235, 235));
  return box;
}

}  // namespace

// Unlike the other two windows, this one has no guard pointer or close callback, so each call
// opens another window.
void ShowColorizeAppendedDialog(Fl_Widget*, void*) {
  Fl_Double_Window* win = NewToolWindow(230, 360, "Colorize", false);
  EngravedBox(10, 10, 210, 300);
  const char* tip =
      "When a new triangular model or point cloud is appended into the already imported model, then there can be "
      "needed to colorize both models separately.";
  Fl_Button* old = new Fl_Button(20, 40, 190, 40, "Old Mesh/Point cloud");
  Fl_Button* neu = new Fl_Button(20, 100, 190, 40, "New Mesh/Point cloud");
  for (Fl_Button* b : {old, neu}) {
    b->labelsize(11);
    b->selection_color(fl_rgb_color(0, 235, 0));
    b->tooltip(tip);
  }
  old->callback(ColorizeOriginalPart);
  neu->callback(ColorizeAppendedPart);
  win->end();
  win->show();
}

// ---- colorize mesh window ------------------------------------------------------------------------

namespace {
Fl_Double_Window* gColorizeMeshWindow = nullptr;
// Clearing the pointer lets the next ShowColorizeMeshDialog build a new window.
void CloseColorizeMeshDialog(Fl_Widget*, void*) {
  if (gColorizeMeshWindow) gColorizeMeshWindow->hide();
  gColorizeMeshWindow = nullptr;
}
}  // namespace

void ShowColorizeMeshDialog(Fl_Widget*, void*) {
  if (gColorizeMeshWindow) return;
  gColorizeMeshWindow = NewToolWindow(230, 360, "Colorize Mesh", true);
  EngravedBox(10, 10, 210, 310);
  static const char* kTipX = "Apply color gradient to mesh from minimum X to maximum X.";
  static const char* kTipY = "Apply color gradient to mesh from minimum Y to maximum Y.";
  static const char* kTipZ = "Apply color gradient to mesh from minimum Z to maximum Z.";
  struct Entry {
    const char* label;
    const char* tip;
    Fl_Callback* run;
  };
  // Thirteen buttons are stacked 22 pixels apart from y 20. The last, at k = 12, sits at y 284 and
  // ends at 304, inside the box that ends at 320.
  static const Entry entries[] = {
      {"Apply Selected Color to Mesh", "Apply any color to mesh.", ApplySelectedColorToMesh},
      {"Gradient From Min to Max",
       "Apply color gradient to mesh from minimum bounding box to maximum bounding box.", ApplyGradientMinToMax},
      {"Gradient From -X to X", kTipX, ApplyGradientAlongX},
      {"Gradient From -Y to Y", kTipY, ApplyGradientAlongY},
      {"Gradient From -Z to Z", kTipZ, ApplyGradientAlongZ},
      {"2 Colors Gradient From -X to X", "Apply two colors gradient to mesh from minimum X to maximum X.",
       ApplyTwoColorGradientAlongX},
      {"2 Colors Gradient From -Y to Y", "Apply two colors gradient to mesh from minimum Y to maximum Y.",
       ApplyTwoColorGradientAlongY},
      {"2 Colors Gradient From -Z to Z", "Apply two colors gradient to mesh from minimum Z to maximum Z.",
       ApplyTwoColorGradientAlongZ},
      {"Rainbow Gradient From -X to X", kTipX, ApplyRainbowGradientAlongX},
      {"Rainbow Gradient From -Y to Y", kTipY, ApplyRainbowGradientAlongY},
      {"Rainbow Gradient From -Z to Z", kTipZ, ApplyRainbowGradientAlongZ},
      {"Change Color Intensity", "Adjust the colors intensity.", ShowColorIntensityDialog},
      {"Change Contrast", "Adjust contrast of the colors.", ChangeVertexColorContrast},
  };
  int k = 0;
  for (const Entry& e : entries) {
    Fl_Button* b = new Fl_Button(20, 20 + 22 * k++, 190, 20, e.label);
    b->labelsize(11);
    b->tooltip(e.tip);
    b->callback(e.run);
  }
  Fl_Button* reset = new Fl_Button(10, 330, 210, 20, "Reset");
  reset->labelsize(12);
  reset->tooltip("Reset to default.");
  reset->callback(ClearVertexColors);
  gColorizeMeshWindow->end();
  // Making the window its own resizable lets every child scale with it.
  gColorizeMeshWindow->resizable(gColorizeMeshWindow);
  gColorizeMeshWindow->callback(CloseColorizeMeshDialog);
  gColorizeMeshWindow->set_non_modal();
  gColorizeMeshWindow->show();
}

// ---- colour intensity ----------------------------------------------------------------------------

namespace {
Fl_Double_Window* gIntensityWindow = nullptr;
// The red, green and blue sliders in that order. The RGB slider is not kept, because its callback
// reads its own value.
Fl_Value_Slider* gChannelSliders[3] = {};

void CloseColorIntensityDialog(Fl_Widget*, void*) {
  if (gIntensityWindow) gIntensityWindow->hide();
  gIntensityWindow = nullptr;
}

void OnRgbIntensityChanged(Fl_Widget* w, void*) {
  OnRgbIntensityValue(static_cast<float>(static_cast<Fl_Value_Slider*>(w)->value()));
}

// Reads all three channel sliders, so moving any one reapplies all three factors together.
void OnChannelIntensityChanged(Fl_Widget*, void*) {
  OnChannelIntensityValues(static_cast<float>(gChannelSliders[0]->value()),
                           static_cast<float>(gChannelSliders[1]->value()),
                           static_cast<float>(gChannelSliders[2]->value()));
}

void ResetColorIntensity(Fl_Widget*, void*) {
  // Restores the colours saved in the snapshot, then zeroes the channel sliders; the RGB slider is
  // not stored and keeps its position.
  if (!CanAdjust() || !EnsureIntensitySnapshot()) return;
  std::copy(gBackupColors, gBackupColors + gVertexCount, gVertexColors);
  ReuploadColors();
  for (Fl_Value_Slider* s : gChannelSliders)
    if (s) s->value(0.0);
}
}  // namespace

// ApplyColorIntensity reads from gBackupColors and writes gVertexColors, so every slider move
// starts from the same saved colours instead of from the last result.
bool EnsureIntensitySnapshot() {
  if (!CanAdjust()) return false;
  // An Append grows the model after the snapshot: a short snapshot would be read past its end.
  if (gBackupColors && gBackupColorCount == gVertexCount) return true;
  DeleteModelArray(gBackupColors);
  // The count is zeroed before allocating, so a failed allocation leaves no count describing a
  // freed array.
  gBackupColorCount = 0;
  gBackupColors = NewModelArray<ColorRGBA>(gVertexCount);
  if (!gBackupColors) {
    ReportOutOfMemory(1, false);
    return false;
  }
  std::copy(gVertexColors, gVertexColors + gVertexCount, gBackupColors);
  gBackupColorCount = gVertexCount;
  return true;
}

// The value comes from a slider ranging over -1..0, and the same factor goes to all three
// channels.
void OnRgbIntensityValue(float value) {
  if (!EnsureIntensitySnapshot()) return;
  ApplyColorIntensity(gBackupColors, gVertexColors, gVertexCount, value, value, value);
  ReuploadColors();
}

void OnChannelIntensityValues(float r, float g, float b) {
  if (!EnsureIntensitySnapshot()) return;
  ApplyColorIntensity(gBackupColors, gVertexColors, gVertexCount, r, g, b);
  ReuploadColors();
}

// Takes or checks the snapshot on every call, even while the window is already open, so the
// sliders work from the colours at that moment. If the snapshot fails, no window opens.
void ShowColorIntensityDialog(Fl_Widget*, void*) {
  if (RefuseWithoutModel()) return;
  if (!gVertexColors) {
    ShowMessageBox("Object does not have any color.", "Warning", MessageIcon::Information);
    return;
  }
  if (HasModelVertices() && !EnsureIntensitySnapshot()) return;
  if (gIntensityWindow) return;
  gIntensityWindow = NewToolWindow(230, 360, "Color Intensity", true);
  EngravedBox(10, 10, 210, 310);
  const char* labels[4] = {"RGB Intensity", "RED Intensity", "GREEN Intensity", "BLUE Intensity"};
  const Fl_Color knobs[4] = {FL_WHITE, FL_RED, FL_GREEN, FL_BLUE};
  // Four sliders 40 pixels apart, all ranging -1..0 and starting at 0. The first drives every
  // channel, and the others drive one each and are stored as gChannelSliders[i - 1].
  for (int i = 0; i < 4; ++i) {
    Fl_Value_Slider* s = new Fl_Value_Slider(20, 30 + 40 * i, 160, 20, labels[i]);
    s->type(FL_HOR_SLIDER);
    s->box(FL_FLAT_BOX);
    s->color(fl_rgb_color(235, 235, 235));
    s->selection_color(knobs[i]);
    s->labelsize(11);
    s->range(-1.0, 0.0);
    s->step(0.01);
    s->value(0.0);
    s->tooltip("Change the intensity of colors.");
    s->callback(i == 0 ? OnRgbIntensityChanged : OnChannelIntensityChanged);
    if (i > 0) gChannelSliders[i - 1] = s;
  }
  Fl_Button* reset = new Fl_Button(10, 330, 210, 20, "Reset");
  reset->labelsize(12);
  reset->tooltip("Reset to original colors.");
  reset->callback(ResetColorIntensity);
  gIntensityWindow->end();
  gIntensityWindow->resizable(gIntensityWindow);
  gIntensityWindow->callback(CloseColorIntensityDialog);
  gIntensityWindow->set_non_modal();
  gIntensityWindow->show();
}
