// "Rendering" > "Texturing": a picture on the mesh, and a picture behind the scene.
#pragma once

class Fl_Widget;

void ApplyDefaultUVTexture(Fl_Widget* = nullptr, void* = nullptr);
void ApplyLinearUVTexture(Fl_Widget* = nullptr, void* = nullptr);
void ApplyLinearUVTextureOnFlatSurfaces(Fl_Widget* = nullptr, void* = nullptr);
void ApplyTextureProjection(Fl_Widget* = nullptr, void* = nullptr);
void UnloadModelTexture(Fl_Widget* = nullptr, void* = nullptr);
void SetProjectorOffset(float offset);
// Asks for a picture and makes it the background texture.
void LoadBackgroundImage();
void UnloadBackgroundTexture();
constexpr const char* kBackgroundMenuPath = "Rendering/&Texturing/Load/Unload Image As Background";
// Ticks "Load/Unload Image As Background" while a background picture is shown, and only then.
void ShowBackgroundTick();
