// GL buffer objects mirroring the model arrays. Without a GL context that
// supports buffer objects (gVboSupported false) every function does nothing,
// so headless commands and tests can call them freely.
#pragma once

#include "app/seam/ViewHooks.h"

struct ModelBuffers {
  unsigned positions = 0;
  unsigned offsetSurface = 0;
  unsigned vertexNormals = 0;
  unsigned indices = 0;
  unsigned texCoords3 = 0;
  unsigned texCoords2 = 0;
  unsigned colors = 0;
  unsigned reserved[12] = {};
};

extern ModelBuffers gModelBuffers;
// Set by the start-up GL check when buffer objects are available.
extern bool gVboSupported;

void CreateModelBuffers();
// Creates the buffers of the arrays the model holds that have none yet: a model opened
// before buffer objects were known to work gets them once they are.
void CreateMissingModelBuffers();
void UpdateModelBuffers();
void DeleteModelBuffers();
void DeleteAllBuffers();
void CreateFloat3Buffer(unsigned* id, const float* xyz, int count);
void UpdateFloat3Buffer(unsigned* id, const float* xyz, int count);
void CreateIndexBuffer(unsigned* id, const int* triangles, int count);
void UpdateIndexBuffer(const int* triangles, int count);
void CreateColorBuffer(int count);
void UpdateColorBuffer(int count);
// Deletes the colour buffer when it exists and zeroes its id.
void DeleteColorBuffer();
void CreateTexCoord3Buffer();
void UpdateTexCoord3Buffer();
void CreateTexCoord2Buffer();
void UpdateTexCoord2Buffer();
void ComputeBoxTexCoords();

// The seam's refresh hook: the buffer calls each kind of refresh stands for
// (Redraw posts a redisplay of the view window).
void RefreshModelBuffers(ViewRefresh what, int count);
