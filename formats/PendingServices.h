// Services of other subsystems that opening a model uses and that have not landed
// in this tree yet. Their stand-in bodies are in PendingServicesStub.cpp; each goes
// when its own subsystem brings the real one.
#pragma once

#include <string>

#include "app/model/Model.h"

// View: the camera values Reload keeps (zoom, pans, rotations, presets).
void SaveViewCameraForReload();
void RestoreViewCameraAfterReload();
// Scan patches: translating or rotating all of them (the model is rebuilt).
void TransformAllPatches(float x, float y, float z, int rotate, float angle);
// Image tools: the current picture (empty when there is none).
namespace cv { class Mat; }
extern cv::Mat gCurrentImage;
// View: the object palette, 100 entries, entry 0 the 0.6 grey (null until the view builds it).
extern ColorRGBA* gObjectPalette;
