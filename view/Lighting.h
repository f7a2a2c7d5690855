// The five fixed lights, the material presets of "Rendering" > "Material" and the
// "Lighting" window.
#pragma once

class Fl_Widget;
class Fl_Window;

// Ambient, diffuse and specular RGBA, then shininess.
struct MaterialPreset {
  float ambient[4];
  float diffuse[4];
  float specular[4];
  float shininess;
};

struct MaterialMenuEntry {
  const char* label;     // the menu item's label
  const char* function;  // the menu callback's name
  MaterialPreset preset;
};
// The 22 presets in menu order ("0.   My Mat" .. "22.  NoNe").
extern const MaterialMenuEntry kMaterialPresets[22];
// "1.   Diffused": the start-up and reset material.
extern const MaterialPreset& kDefaultMaterial;

extern int gLightEnabled[5];    // GL lights 0-4; light 0 starts on
extern int gTwoSidedLighting;   // what the "Two-sided Lighting" button shows

// Applies the preset to front and back faces and sets up the five fixed lights.
void ApplyMaterial(const MaterialPreset* preset);
// Light 0's and the material's specular to 0.6 grey, shininess 64.
void AddOptimizedShines(Fl_Widget* widget = nullptr, void* data = nullptr);

void ApplyMaterialMyMat(Fl_Widget*, void*);
void ApplyMaterialDiffused(Fl_Widget*, void*);
void ApplyMaterialAluminium(Fl_Widget*, void*);
void ApplyMaterialBrass(Fl_Widget*, void*);
void ApplyMaterialBronze(Fl_Widget*, void*);
void ApplyMaterialPolishedBronze(Fl_Widget*, void*);
void ApplyMaterialChrome(Fl_Widget*, void*);
void ApplyMaterialCopper(Fl_Widget*, void*);
void ApplyMaterialPolishedCopper(Fl_Widget*, void*);
void ApplyMaterialGold(Fl_Widget*, void*);
void ApplyMaterialPolishedGold(Fl_Widget*, void*);
void ApplyMaterialPewter(Fl_Widget*, void*);
void ApplyMaterialSilver(Fl_Widget*, void*);
void ApplyMaterialPolishedSilver(Fl_Widget*, void*);
void ApplyMaterialEmerald(Fl_Widget*, void*);
void ApplyMaterialJade(Fl_Widget*, void*);
void ApplyMaterialPearl(Fl_Widget*, void*);
void ApplyMaterialRuby(Fl_Widget*, void*);
void ApplyMaterialTurquoise(Fl_Widget*, void*);
void ApplyMaterialBlackPlastic(Fl_Widget*, void*);
void ApplyMaterialBlackRubber(Fl_Widget*, void*);
void ApplyMaterialNone(Fl_Widget*, void*);

// Lights back to the start: light 0 on, the others off; the reset of the model
// and the lighter clear apply the default material with it.
void ResetLightSwitches();

// "Lighting" window ("Rendering" > "Render" > "Lighting").
void ShowLightingDialog(Fl_Widget* widget = nullptr, void* data = nullptr);
void CloseLightingDialog(Fl_Widget* widget = nullptr, void* data = nullptr);
// Light 0-4 on or off from the buttons; diffuse colours and switches back to the start.
void ResetLights(Fl_Widget* widget = nullptr, void* data = nullptr);
// Test access: the open "Lighting" window or null.
Fl_Window* LightingWindow();
