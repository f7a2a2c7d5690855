// Services of other subsystems that opening a model uses and that have not landed
// in this tree yet. Their stand-in bodies are in PendingServicesStub.cpp; each goes
// when its own subsystem brings the real one.
#pragma once

#include <string>

#include "app/model/Model.h"

// Scan patches: translating or rotating all of them (the model is rebuilt).
void TransformAllPatches(float x, float y, float z, int rotate, float angle);
// Image tools: the current picture (empty when there is none).
namespace cv { class Mat; }
extern cv::Mat gCurrentImage;
