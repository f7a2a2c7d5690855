// Per-vertex colour tools of "Rendering" > "Colorize".
#pragma once

#include "app/model/Model.h"  // ClearVertexColors, the "Reset" of these tools

class Fl_Widget;

// Asks "Enter the Value of Alpha (0 ~ 1):" and gives every vertex colour that alpha
// (values outside 0..1 do nothing); then additive blending is off.
void SetVertexColorAlpha();

void ShowColorizeMeshDialog(Fl_Widget*, void*);
void ShowColorizeAppendedDialog(Fl_Widget*, void*);
void ShowColorIntensityDialog(Fl_Widget*, void*);

void ChangeVertexColorContrast(Fl_Widget*, void*);
void ChangeVertexColorBrightness(Fl_Widget*, void*);
void ConvertVertexColorsToGray(Fl_Widget*, void*);
void InvertVertexColors(Fl_Widget*, void*);
void ApplyVertexColorGamma(Fl_Widget*, void*);

void ApplySelectedColorToMesh(Fl_Widget*, void*);
void ApplyGradientXYZToRGB(Fl_Widget*, void*);
void ApplyGradientMinToMax(Fl_Widget*, void*);
void ApplyGradientAlongX(Fl_Widget*, void*);
void ApplyGradientAlongY(Fl_Widget*, void*);
void ApplyGradientAlongZ(Fl_Widget*, void*);
void ApplyTwoColorGradientAlongX(Fl_Widget*, void*);
void ApplyTwoColorGradientAlongY(Fl_Widget*, void*);
void ApplyTwoColorGradientAlongZ(Fl_Widget*, void*);
void ApplyRainbowGradientAlongX(Fl_Widget*, void*);
void ApplyRainbowGradientAlongY(Fl_Widget*, void*);
void ApplyRainbowGradientAlongZ(Fl_Widget*, void*);

// The intensity sliders' start colours; retaken whenever the model's vertex count changed.
bool EnsureIntensitySnapshot();
void OnRgbIntensityValue(float value);
void OnChannelIntensityValues(float r, float g, float b);
