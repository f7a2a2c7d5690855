/*
 * Keeps the switch states of five GL lights, a table of 22 material presets in menu order, and the
 * code that writes a preset and the five lights into the current GL context. Each menu callback
 * makes the view's context current and hands ApplyMaterial its fixed row of the table.
 * ApplyMaterial and AddOptimizedShines then ask for a redraw, since the state they change is read
 * only when the view is drawn. kDefaultMaterial refers into the table, so the table's order fixes
 * which preset it is.
 */
#include "view/Lighting.h"

#include <GL/glew.h>

#include "view/GlContext.h"
#include "view/ViewFrame.h"

// Only light 0 starts on. The resets and the Lighting window write this array, and ApplyMaterial
// does not switch single GL lights on or off.
int gLightEnabled[5] = {1, 0, 0, 0, 0};
// Starts at 1, matching the GL_TRUE that ApplyMaterial sets.
int gTwoSidedLighting = 1;

// clang-format off
const MaterialMenuEntry kMaterialPresets[22] = {
    {"0.   My Mat", "ApplyMaterialMyMat",
     {{0.19225f, 0.19225f, 0.19225f, 1}, {0.01f, 0.51f, 0.61f, 1}, {0.55f, 0.55f, 0.55f, 1}, 32}},
    {"1.   Diffused", "ApplyMaterialDiffused",
     {{0, 0, 0, 1}, {0.6f, 0.6f, 0.6f, 1}, {0.4f, 0.4f, 0.4f, 1}, 32}},
    {"2.   Aluminium", "ApplyMaterialAluminium",
     {{0.25f, 0.25f, 0.25f, 1}, {0.4f, 0.4f, 0.4f, 1}, {0.5774597f, 0.5774597f, 0.5774597f, 1}, 25.800003f}},
    {"3.   Brass", "ApplyMaterialBrass",
     {{0.329412f, 0.223529f, 0.027451f, 1}, {0.780392f, 0.568627f, 0.113725f, 1},
      {0.992157f, 0.941176f, 0.807843f, 1}, 27.8974f}},
    {"4.   Bronze", "ApplyMaterialBronze",
     {{0.2125f, 0.1275f, 0.054f, 1}, {0.714f, 0.4284f, 0.18144f, 1}, {0.393548f, 0.271906f, 0.166721f, 1}, 25.6f}},
    {"5.   Polished Bronze", "ApplyMaterialPolishedBronze",
     {{0.25f, 0.148f, 0.06475f, 1}, {0.4f, 0.2368f, 0.1036f, 1}, {0.774597f, 0.458561f, 0.200621f, 1}, 76.8f}},
    {"6.   Chrome", "ApplyMaterialChrome",
     {{0.25f, 0.25f, 0.25f, 1}, {0.4f, 0.4f, 0.4f, 1}, {0.774597f, 0.774597f, 0.774597f, 1}, 76.8f}},
    {"7.   Copper", "ApplyMaterialCopper",
     {{0.19125f, 0.0735f, 0.0225f, 1}, {0.7038f, 0.27048f, 0.0828f, 1}, {0.256777f, 0.137622f, 0.086014f, 1}, 12.8f}},
    {"8.   Polished Copper", "ApplyMaterialPolishedCopper",
     {{0.2295f, 0.08825f, 0.0275f, 1}, {0.5508f, 0.2118f, 0.066f, 1}, {0.580594f, 0.223257f, 0.06957f, 1}, 51.2f}},
    {"9.   Gold", "ApplyMaterialGold",
     {{0.24725f, 0.1995f, 0.0745f, 1}, {0.75164f, 0.60648f, 0.22648f, 1}, {0.628281f, 0.555802f, 0.366065f, 1},
      51.2f}},
    {"10.  Polished Gold", "ApplyMaterialPolishedGold",
     {{0.24725f, 0.2245f, 0.0645f, 1}, {0.34615f, 0.3143f, 0.0903f, 1}, {0.797357f, 0.723991f, 0.208006f, 1}, 83.2f}},
    {"11.  Pewter", "ApplyMaterialPewter",
     {{0.105882f, 0.058824f, 0.113725f, 1}, {0.427451f, 0.470588f, 0.541176f, 1},
      {0.333333f, 0.333333f, 0.521569f, 1}, 9.84615f}},
    {"12.  Silver", "ApplyMaterialSilver",
     {{0.19225f, 0.19225f, 0.19225f, 1}, {0.50754f, 0.50754f, 0.50754f, 1}, {0.508273f, 0.508273f, 0.508273f, 1},
      51.2f}},
    {"13.  Polished Silver", "ApplyMaterialPolishedSilver",
     {{0.23125f, 0.23125f, 0.23125f, 1}, {0.2775f, 0.2775f, 0.2775f, 1}, {0.773911f, 0.773911f, 0.773911f, 1},
      89.6f}},
    {"14.  Emerald", "ApplyMaterialEmerald",
     {{0.0215f, 0.1745f, 0.0215f, 0.55f}, {0.07568f, 0.61424f, 0.07568f, 0.55f}, {0.633f, 0.727811f, 0.633f, 0.55f},
      76.8f}},
    {"15.  Jade", "ApplyMaterialJade",
     {{0.135f, 0.2225f, 0.1575f, 0.95f}, {0.54f, 0.89f, 0.63f, 0.95f}, {0.316228f, 0.316228f, 0.316228f, 0.95f},
      12.8f}},
    {"16.  Pearl", "ApplyMaterialPearl",
     {{0.25f, 0.20725f, 0.20725f, 0.922f}, {1, 0.829f, 0.829f, 0.922f}, {0.296648f, 0.296648f, 0.296648f, 0.922f},
      11.264f}},
    {"17.  Ruby", "ApplyMaterialRuby",
     {{0.1745f, 0.01175f, 0.01175f, 0.55f}, {0.61424f, 0.04136f, 0.04136f, 0.55f},
      {0.727811f, 0.626959f, 0.626959f, 0.55f}, 76.8f}},
    {"18.  Turquoise", "ApplyMaterialTurquoise",
     {{0.1f, 0.18725f, 0.1745f, 0.8f}, {0.396f, 0.74151f, 0.69102f, 0.8f}, {0.297254f, 0.30829f, 0.306678f, 0.8f},
      12.8f}},
    {"19.  Black_Plastic", "ApplyMaterialBlackPlastic",
     {{0, 0, 0, 1}, {0.01f, 0.01f, 0.01f, 1}, {0.5f, 0.5f, 0.5f, 1}, 32}},
    {"20.  Black_Rubber", "ApplyMaterialBlackRubber",
     {{0.02f, 0.02f, 0.02f, 1}, {0.01f, 0.01f, 0.01f, 1}, {0.4f, 0.4f, 0.4f, 1}, 10}},
    {"22.  NoNe", "ApplyMaterialNone",
     {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, 0}},
};
// clang-format on

const MaterialPreset& kDefaultMaterial = kMaterialPresets[1].preset;

void ApplyMaterial(const MaterialPreset* preset) {
  // Returns with nothing changed for a null preset or before the GL extensions are loaded.
  if (!preset || !GlExtensionsLoaded()) return;
  const GLfloat white[4] = {1, 1, 1, 1};
  const GLfloat dim[4] = {0.3f, 0.3f, 0.3f, 1};
  // All five positions have w = 0, so each is a directional light. Light 0 comes from +z, lights 1
  // and 2 from +x and -x, and lights 3 and 4 from -y and +y with a small z tilt. GL transforms
  // these directions by the modelview matrix current at this call.
  const GLfloat position0[4] = {0.5f, 0.5f, 10000.0f, 0};
  const GLfloat position1[4] = {10000.0f, 0.5f, 0.5f, 0};
  const GLfloat position2[4] = {-10000.0f, 0.5f, 0.5f, 0};
  const GLfloat position3[4] = {0.5f, -10000.0f, 100.0f, 0};
  const GLfloat position4[4] = {0.5f, 10000.0f, -100.0f, 0};
  glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
  // Light 0 takes the preset's own ambient and specular, and the material gets the same values, so
  // each ambient channel is the preset value squared: Brass red 0.329412 gives about 0.1085.
  glLightfv(GL_LIGHT0, GL_AMBIENT, preset->ambient);
  glLightfv(GL_LIGHT0, GL_SPECULAR, preset->specular);
  glLightfv(GL_LIGHT0, GL_POSITION, position0);
  // The other four lights only add a dim 0.3 grey diffuse; their ambient and specular stay as GL
  // had them.
  glLightfv(GL_LIGHT1, GL_DIFFUSE, dim);
  glLightfv(GL_LIGHT1, GL_POSITION, position1);
  glLightfv(GL_LIGHT2, GL_DIFFUSE, dim);
  glLightfv(GL_LIGHT2, GL_POSITION, position2);
  glLightfv(GL_LIGHT3, GL_DIFFUSE, dim);
  glLightfv(GL_LIGHT3, GL_POSITION, position3);
  glLightfv(GL_LIGHT4, GL_DIFFUSE, dim);
  glLightfv(GL_LIGHT4, GL_POSITION, position4);
  glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, preset->diffuse);
  glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, preset->ambient);
  glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, preset->specular);
  glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, preset->shininess);
  const GLfloat globalAmbient[4] = {0, 0, 0, 1};
  // A black global ambient leaves light 0's ambient as the only ambient term.
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, globalAmbient);
  glEnable(GL_LIGHTING);
  // Two-sided lighting is switched on here whatever gTwoSidedLighting holds.
  glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
  // Lights and material live in GL only: no signature of the view sees them change.
  PostViewRedisplay();
}

void AddOptimizedShines(Fl_Widget*, void*) {
  // A menu callback runs outside the display callback, so the view's context is made current
  // first.
  MakeViewContextCurrent();
  if (!GlExtensionsLoaded()) return;
  const GLfloat shine[4] = {0.6f, 0.6f, 0.6f, 1};
  // Only the specular parts change; ambient, diffuse and the other lights keep what the last
  // preset set. Shininess 64, on GL's 0 to 128 scale, gives a tighter highlight than the default
  // preset's 32.
  glLightfv(GL_LIGHT0, GL_SPECULAR, shine);
  glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, shine);
  glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 64.0f);
  PostViewRedisplay();
}

void ResetLightSwitches() {
  // The resets switch Light-1 on and Light-2 to Light-4 off; Light-5 keeps its state.
  gLightEnabled[0] = 1;
  gLightEnabled[1] = 0;
  gLightEnabled[2] = 0;
  gLightEnabled[3] = 0;
}

namespace {

// Menu commands run outside the display callback: the view's context first.
void ApplyPresetInView(int index) {
  MakeViewContextCurrent();
  // index must lie in 0..21; it is not checked.
  ApplyMaterial(&kMaterialPresets[index].preset);
}

}  // namespace

// clang-format off
void ApplyMaterialMyMat(Fl_Widget*, void*) { ApplyPresetInView(0); }
// Each index must be the row whose function field names this callback, so reordering
// kMaterialPresets means moving these numbers with it.
void ApplyMaterialDiffused(Fl_Widget*, void*) { ApplyPresetInView(1); }
void ApplyMaterialAluminium(Fl_Widget*, void*) { ApplyPresetInView(2); }
void ApplyMaterialBrass(Fl_Widget*, void*) { ApplyPresetInView(3); }
void ApplyMaterialBronze(Fl_Widget*, void*) { ApplyPresetInView(4); }
void ApplyMaterialPolishedBronze(Fl_Widget*, void*) { ApplyPresetInView(5); }
void ApplyMaterialChrome(Fl_Widget*, void*) { ApplyPresetInView(6); }
void ApplyMaterialCopper(Fl_Widget*, void*) { ApplyPresetInView(7); }
void ApplyMaterialPolishedCopper(Fl_Widget*, void*) { ApplyPresetInView(8); }
void ApplyMaterialGold(Fl_Widget*, void*) { ApplyPresetInView(9); }
void ApplyMaterialPolishedGold(Fl_Widget*, void*) { ApplyPresetInView(10); }
void ApplyMaterialPewter(Fl_Widget*, void*) { ApplyPresetInView(11); }
void ApplyMaterialSilver(Fl_Widget*, void*) { ApplyPresetInView(12); }
void ApplyMaterialPolishedSilver(Fl_Widget*, void*) { ApplyPresetInView(13); }
void ApplyMaterialEmerald(Fl_Widget*, void*) { ApplyPresetInView(14); }
void ApplyMaterialJade(Fl_Widget*, void*) { ApplyPresetInView(15); }
void ApplyMaterialPearl(Fl_Widget*, void*) { ApplyPresetInView(16); }
void ApplyMaterialRuby(Fl_Widget*, void*) { ApplyPresetInView(17); }
void ApplyMaterialTurquoise(Fl_Widget*, void*) { ApplyPresetInView(18); }
void ApplyMaterialBlackPlastic(Fl_Widget*, void*) { ApplyPresetInView(19); }
void ApplyMaterialBlackRubber(Fl_Widget*, void*) { ApplyPresetInView(20); }
void ApplyMaterialNone(Fl_Widget*, void*) { ApplyPresetInView(21); }
// clang-format on
