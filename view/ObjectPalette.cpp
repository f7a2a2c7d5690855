#include "view/ObjectPalette.h"

#include <FL/Enumerations.H>
#include <FL/Fl.H>
#include <FL/Fl_Color_Chooser.H>

#include <cstdlib>

ColorRGBA* gObjectPalette = nullptr;

namespace {

// Entries 1..99.
const float kPaletteColors[99][3] = {
    {0.65f, 0.9169f, 0.5724f}, {0.5478f, 0.4358f, 0.6962f}, {0.4464f, 0.5705f, 0.8145f},
    {0.3281f, 0.6827f, 0.9961f}, {0.0041f, 0.8467f, 0.6334f},
    {0.5533f, 0.3465f, 0.7700f}, {0.1375f, 0.5500f, 0.2185f}, {0.8433f, 0.0422f, 0.1186f}, {0.2493f, 0.3941f, 0.6233f},
    {0.6813f, 0.9167f, 0.1833f}, {0.6967f, 0.3832f, 0.6875f}, {0.3465f, 0.9900f, 0.8210f}, {0.7700f, 0.4072f, 0.1155f},
    {0.3173f, 0.2750f, 0.5500f}, {0.3344f, 0.8433f, 0.2530f}, {0.6233f, 0.0623f, 0.3034f}, {0.4125f, 0.7763f, 0.9167f},
    {0.6967f, 0.6897f, 0.1742f}, {0.7030f, 0.0495f, 0.9900f}, {0.3080f, 0.7700f, 0.4942f}, {0.5500f, 0.1590f, 0.1100f},
    {0.4638f, 0.5323f, 0.8433f}, {0.4095f, 0.6233f, 0.2182f}, {0.9167f, 0.1375f, 0.7329f}, {0.3483f, 0.6967f, 0.6772f},
    {0.9900f, 0.7490f, 0.2970f}, {0.3268f, 0.0770f, 0.7700f}, {0.2475f, 0.5500f, 0.2683f}, {0.8433f, 0.2108f, 0.3519f},
    {0.0312f, 0.3361f, 0.6233f}, {0.8104f, 0.9167f, 0.3667f}, {0.6418f, 0.1393f, 0.6967f}, {0.5445f, 0.9900f, 0.8161f},
    {0.7700f, 0.4286f, 0.2695f}, {0.0947f, 0.0825f, 0.5500f}, {0.5337f, 0.8433f, 0.4217f}, {0.6233f, 0.1870f, 0.4302f},
    {0.0917f, 0.7923f, 0.9167f}, {0.6967f, 0.6426f, 0.3135f}, {0.6686f, 0.2475f, 0.9900f}, {0.0385f, 0.7700f, 0.2399f},
    {0.5500f, 0.2200f, 0.2254f}, {0.1687f, 0.3766f, 0.8433f}, {0.5111f, 0.6233f, 0.3428f}, {0.9167f, 0.3208f, 0.8522f},
    {0.1045f, 0.6967f, 0.5879f}, {0.9900f, 0.7547f, 0.4950f}, {0.3565f, 0.2310f, 0.7700f}, {0.0842f, 0.5500f, 0.0550f},
    {0.8433f, 0.3795f, 0.5422f}, {0.1558f, 0.4563f, 0.6233f}, {0.8596f, 0.9167f, 0.0458f}, {0.6021f, 0.2787f, 0.6967f},
    {0.1980f, 0.9900f, 0.5797f}, {0.7700f, 0.4894f, 0.4235f}, {0.1925f, 0.2288f, 0.5500f}, {0.4085f, 0.8433f, 0.1265f},
    {0.6233f, 0.3117f, 0.5252f}, {0.2750f, 0.9019f, 0.9167f}, {0.6967f, 0.5281f, 0.0697f}, {0.6848f, 0.4455f, 0.9900f},
    {0.1925f, 0.7700f, 0.2778f}, {0.5500f, 0.0275f, 0.1028f}, {0.3373f, 0.5579f, 0.8433f}, {0.4876f, 0.6233f, 0.1247f},
    {0.9086f, 0.5042f, 0.9167f}, {0.2438f, 0.6967f, 0.5557f}, {0.9900f, 0.4824f, 0.1485f}, {0.4254f, 0.3850f, 0.7700f},
    {0.2369f, 0.5500f, 0.1650f}, {0.8433f, 0.0843f, 0.4475f}, {0.2805f, 0.5446f, 0.6233f}, {0.9167f, 0.8740f, 0.2292f},
    {0.4624f, 0.0348f, 0.6967f}, {0.3960f, 0.9900f, 0.6064f}, {0.7700f, 0.1925f, 0.1540f}, {0.3025f, 0.3593f, 0.5500f},
    {0.5808f, 0.8433f, 0.2952f}, {0.6233f, 0.0935f, 0.5242f}, {0.4583f, 0.9167f, 0.8687f}, {0.6967f, 0.5033f, 0.2090f},
    {0.3767f, 0.0990f, 0.9900f}, {0.3465f, 0.7700f, 0.3549f}, {0.5500f, 0.1375f, 0.2497f}, {0.0422f, 0.4938f, 0.8433f},
    {0.5693f, 0.6233f, 0.2493f}, {0.8087f, 0.1833f, 0.9167f}, {0.3832f, 0.6967f, 0.5590f}, {0.9900f, 0.5197f, 0.3465f},
    {0.1155f, 0.1303f, 0.7700f}, {0.3615f, 0.5500f, 0.2750f}, {0.8433f, 0.2530f, 0.6109f}, {0.0623f, 0.5661f, 0.6233f},
    {0.9167f, 0.8210f, 0.4125f}, {0.4450f, 0.1742f, 0.6967f}, {0.0495f, 0.9900f, 0.2626f}, {0.7700f, 0.3080f, 0.3381f},
    {0.1100f, 0.2671f, 0.5500f}, {0.7101f, 0.8433f, 0.4638f},
};

int FltkColorChooser(const char* title, unsigned char* r, unsigned char* g, unsigned char* b) {
  return fl_color_chooser(title, *r, *g, *b, 3);
}

float RandomFraction() { return static_cast<float>(std::rand() % 10000) / 10000.0f; }

}  // namespace

int (*gColorChooser)(const char*, unsigned char*, unsigned char*, unsigned char*) = FltkColorChooser;

ColorRGBA* CreateObjectPalette() {
  ColorRGBA* palette = NewModelArray<ColorRGBA>(kObjectPaletteSize);
  if (!palette) {
    ReportOutOfMemory(2, true);
    return nullptr;
  }
  for (int i = 0; i < kObjectPaletteSize; ++i) palette[i] = ColorRGBA{0.0f, 0.0f, 0.0f, 1.0f};
  palette[0] = ColorRGBA{0.6f, 0.6f, 0.6f, 1.0f};
  for (int i = 1; i < kObjectPaletteSize; ++i)
    palette[i] = ColorRGBA{kPaletteColors[i - 1][0], kPaletteColors[i - 1][1], kPaletteColors[i - 1][2], 1.0f};
  return palette;
}

ColorRGBA ObjectColor(int index) {
  if (index >= 0 && index < kObjectPaletteSize) {
    if (gObjectPalette) return gObjectPalette[index];
    if (index == 0) return ColorRGBA{0.6f, 0.6f, 0.6f, 1.0f};
    const float* c = kPaletteColors[index - 1];
    return ColorRGBA{c[0], c[1], c[2], 1.0f};
  }
  const float r = RandomFraction();
  const float g = RandomFraction();
  const float b = RandomFraction();
  return ColorRGBA{r, g, b, 1.0f};
}

unsigned StartColorForChooser(const float initial[3]) {
  const unsigned r = static_cast<unsigned>(static_cast<int>(initial[0])) & 0xff;
  const unsigned g = static_cast<unsigned>(static_cast<int>(initial[1])) & 0xff;
  const unsigned b = static_cast<unsigned>(static_cast<int>(initial[2])) & 0xff;
  if (r == 0 && g == 0 && b == 0) return FL_BLACK;
  return r << 24 | g << 16 | b << 8;
}

int PickColor(const float initial[3], float out[3]) {
  unsigned char r = 0, g = 0, b = 0;
  Fl::get_color(static_cast<Fl_Color>(StartColorForChooser(initial)), r, g, b);
  if (!gColorChooser("New color:", &r, &g, &b)) return 0;
  Fl::set_color(static_cast<Fl_Color>(16), r, g, b);
  out[0] = r / 255.0f;
  out[1] = g / 255.0f;
  out[2] = b / 255.0f;
  return 1;
}
