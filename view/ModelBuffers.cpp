/*
 * Mirrors the model's arrays into OpenGL buffer objects whose names live in gModelBuffers:
 * positions, vertex normals, triangle indices, an offset surface, colours and two sets of texture
 * coordinates. Every entry point asks for a redraw first, even when gVboSupported is false and no
 * buffer is touched. Create calls generate a new name and fill it, update calls refill an existing
 * name, and delete calls free the name and zero it. RefreshModelBuffers maps each ViewRefresh case
 * onto these calls. Changes to positions, normals or indices also set gModelChanged.
 */
#include "view/ModelBuffers.h"

#include <GL/glew.h>

#include <algorithm>
#include <initializer_list>

#include "app/model/Model.h"
#include "view/GlContext.h"

ModelBuffers gModelBuffers;
// While false, the buffer calls below do nothing beyond the redraw and, where they set it,
// gModelChanged.
bool gVboSupported = false;

namespace {

void Upload(GLenum target, unsigned* id, const void* data, long long bytes, bool create) {
  // With create, the new name is allocated with the data in one call; otherwise the name must
  // already hold a buffer, which is bound and refilled.
  if (create) glGenBuffers(1, id);
  glBindBuffer(target, *id);
  if (create) {
    glBufferData(target, static_cast<GLsizeiptr>(bytes), data, GL_STATIC_DRAW);
  } else {
    // Orphan the old storage, then replace the whole range.
    glBufferData(target, static_cast<GLsizeiptr>(bytes), nullptr, GL_STATIC_DRAW);
    glBufferSubData(target, 0, static_cast<GLsizeiptr>(bytes), data);
  }
}

// Whatever a buffer call mirrors is about to be shown: the view is drawn again, also when
// it draws from the arrays (no buffer objects, flat shading).
void ModelShownChanged() { PostViewRedisplay(); }

void DeleteBuffer(unsigned* id) {
  // Zeroing the field marks the buffer as missing, which CreateMissingModelBuffers tests.
  if (*id != 0) glDeleteBuffers(1, id);
  *id = 0;
}

}  // namespace

void CreateFloat3Buffer(unsigned* id, const float* xyz, int count) {
  ModelShownChanged();
  if (!gVboSupported || !xyz) return;
  // 12 bytes per vertex, three floats. long long keeps counts above about 179 million vertices
  // from overflowing int.
  Upload(GL_ARRAY_BUFFER, id, xyz, 12LL * count, true);
}

void UpdateFloat3Buffer(unsigned* id, const float* xyz, int count) {
  ModelShownChanged();
  // Only positions and normals mark the model changed; the offset surface and the other float3
  // buffers do not.
  if (id == &gModelBuffers.positions || id == &gModelBuffers.vertexNormals) gModelChanged = true;
  if (!gVboSupported || !xyz) return;
  Upload(GL_ARRAY_BUFFER, id, xyz, 12LL * count, false);
}

void CreateIndexBuffer(unsigned* id, const int* triangles, int count) {
  ModelShownChanged();
  if (!gVboSupported || !triangles) return;
  // count is in triangles of three ints, so 12 bytes each: 1000 triangles upload 12000 bytes.
  Upload(GL_ELEMENT_ARRAY_BUFFER, id, triangles, 12LL * count, true);
}

void UpdateIndexBuffer(const int* triangles, int count) {
  ModelShownChanged();
  gModelChanged = true;
  if (!gVboSupported || !triangles) return;
  Upload(GL_ELEMENT_ARRAY_BUFFER, &gModelBuffers.indices, triangles, 12LL * count, false);
}

// The commands that change the model and refresh these buffers directly mark it changed here.
void CreateModelBuffers() {
  gModelChanged = true;
  // Each call generates a new name into its field, so the old buffers must be deleted first, as
  // the ModelRebuilt case does.
  CreateFloat3Buffer(&gModelBuffers.positions, reinterpret_cast<const float*>(gVertices), gVertexCount);
  CreateFloat3Buffer(&gModelBuffers.vertexNormals, reinterpret_cast<const float*>(gVertexNormals), gVertexCount);
  CreateIndexBuffer(&gModelBuffers.indices, reinterpret_cast<const int*>(gTriangles), gTriangleCount);
  if (gOffsetVertices)
    CreateFloat3Buffer(&gModelBuffers.offsetSurface, reinterpret_cast<const float*>(gOffsetVertices),
                       gVertexCount);
}

void CreateMissingModelBuffers() {
  ModelShownChanged();
  // Without a model there is nothing to fill; each buffer below is created only where its name is
  // still 0.
  if (!gVboSupported || !gVertices || gVertexCount <= 0) return;
  if (!gModelBuffers.positions)
    CreateFloat3Buffer(&gModelBuffers.positions, reinterpret_cast<const float*>(gVertices), gVertexCount);
  if (!gModelBuffers.vertexNormals)
    CreateFloat3Buffer(&gModelBuffers.vertexNormals, reinterpret_cast<const float*>(gVertexNormals),
                       gVertexCount);
  if (!gModelBuffers.indices)
    CreateIndexBuffer(&gModelBuffers.indices, reinterpret_cast<const int*>(gTriangles), gTriangleCount);
  if (!gModelBuffers.offsetSurface && gOffsetVertices)
    CreateFloat3Buffer(&gModelBuffers.offsetSurface, reinterpret_cast<const float*>(gOffsetVertices),
                       gVertexCount);
  if (!gModelBuffers.colors) CreateColorBuffer(gVertexCount);
  if (!gModelBuffers.texCoords2) CreateTexCoord2Buffer();
  if (!gModelBuffers.texCoords3) CreateTexCoord3Buffer();
}

void UpdateModelBuffers() {
  UpdateFloat3Buffer(&gModelBuffers.positions, reinterpret_cast<const float*>(gVertices), gVertexCount);
  UpdateFloat3Buffer(&gModelBuffers.vertexNormals, reinterpret_cast<const float*>(gVertexNormals), gVertexCount);
  UpdateIndexBuffer(reinterpret_cast<const int*>(gTriangles), gTriangleCount);
  if (gOffsetVertices && gVertices) {
    // The offset surface becomes equal to the model.
    std::copy(gVertices, gVertices + gVertexCount, gOffsetVertices);
    UpdateFloat3Buffer(&gModelBuffers.offsetSurface, reinterpret_cast<const float*>(gOffsetVertices),
                       gVertexCount);
  }
}

void DeleteModelBuffers() {
  ModelShownChanged();
  if (!gVboSupported) return;
  DeleteBuffer(&gModelBuffers.positions);
  DeleteBuffer(&gModelBuffers.offsetSurface);
  DeleteBuffer(&gModelBuffers.vertexNormals);
  DeleteBuffer(&gModelBuffers.indices);
  // Colours and the 2D texture coordinates are not deleted here.
  DeleteBuffer(&gModelBuffers.texCoords3);
}

void DeleteAllBuffers() {
  ModelShownChanged();
  if (!gVboSupported) return;
  DeleteModelBuffers();
  for (unsigned& id : gModelBuffers.reserved) DeleteBuffer(&id);
}

void CreateColorBuffer(int count) {
  ModelShownChanged();
  if (!gVboSupported || !gVertexColors) return;
  // 16 bytes per vertex.
  Upload(GL_ARRAY_BUFFER, &gModelBuffers.colors, gVertexColors, 16LL * count, true);
}

void UpdateColorBuffer(int count) {
  ModelShownChanged();
  if (!gVboSupported || !gVertexColors) return;
  Upload(GL_ARRAY_BUFFER, &gModelBuffers.colors, gVertexColors, 16LL * count, false);
}

void DeleteColorBuffer() {
  ModelShownChanged();
  if (!gVboSupported) return;
  DeleteBuffer(&gModelBuffers.colors);
}

void CreateTexCoord3Buffer() {
  ModelShownChanged();
  if (!gVboSupported || !gGeneratedTexCoords) return;
  Upload(GL_ARRAY_BUFFER, &gModelBuffers.texCoords3, gGeneratedTexCoords, 12LL * gVertexCount, true);
}

void UpdateTexCoord3Buffer() {
  ModelShownChanged();
  if (!gVboSupported || !gGeneratedTexCoords) return;
  Upload(GL_ARRAY_BUFFER, &gModelBuffers.texCoords3, gGeneratedTexCoords, 12LL * gVertexCount, false);
}

void CreateTexCoord2Buffer() {
  ModelShownChanged();
  if (!gVboSupported || !gTexCoords) return;
  Upload(GL_ARRAY_BUFFER, &gModelBuffers.texCoords2, gTexCoords, 8LL * gVertexCount, true);
}

void UpdateTexCoord2Buffer() {
  ModelShownChanged();
  if (!gVboSupported || !gTexCoords) return;
  Upload(GL_ARRAY_BUFFER, &gModelBuffers.texCoords2, gTexCoords, 8LL * gVertexCount, false);
}

void ComputeBoxTexCoords() {
  ModelShownChanged();
  // Fills only gGeneratedTexCoords; uploading is left to the TexCoord3 buffer calls.
  if (!gGeneratedTexCoords || !gTriangles || !gVertices) return;
  Float3 size{gBoundingBoxMax.x - gBoundingBoxMin.x, gBoundingBoxMax.y - gBoundingBoxMin.y,
              gBoundingBoxMax.z - gBoundingBoxMin.z};
  // A flat extent becomes 1, so the division stays finite and that axis maps to 0.
  if (size.x == 0.0f) size.x = 1.0f;
  if (size.y == 0.0f) size.y = 1.0f;
  if (size.z == 0.0f) size.z = 1.0f;
  for (int i = 0; i < gTriangleCount; ++i) {
    for (int v : {gTriangles[i].v0, gTriangles[i].v1, gTriangles[i].v2}) {
      if (v < 0 || v >= gVertexCount) continue;
      const Float3& p = gVertices[v];
      // Each vertex maps into the unit cube of the bounding box: with min (0, 0, 0) and max (10,
      // 2, 0), vertex (5, 1, 0) gets (0.5, 0.5, 0). A vertex shared by several triangles is
      // written again with the same value.
      gGeneratedTexCoords[v] = Float3{(p.x - gBoundingBoxMin.x) / size.x, (p.y - gBoundingBoxMin.y) / size.y,
                                      (p.z - gBoundingBoxMin.z) / size.z};
    }
  }
}

// The unit of count follows the case: vertices for the float3 buffers and colours, triangles for
// Indices. The texture-coordinate cases use gVertexCount instead.
void RefreshModelBuffers(ViewRefresh what, int count) {
  switch (what) {
    case ViewRefresh::ModelRebuilt:
      DeleteModelBuffers();
      CreateModelBuffers();
      break;
    case ViewRefresh::Model:
      UpdateModelBuffers();
      break;
    case ViewRefresh::Positions:
      UpdateFloat3Buffer(&gModelBuffers.positions, reinterpret_cast<const float*>(gVertices), count);
      break;
    case ViewRefresh::VertexNormals:
      UpdateFloat3Buffer(&gModelBuffers.vertexNormals, reinterpret_cast<const float*>(gVertexNormals), count);
      break;
    case ViewRefresh::Indices:
      UpdateIndexBuffer(reinterpret_cast<const int*>(gTriangles), count);
      break;
    case ViewRefresh::Colors:
      UpdateColorBuffer(count);
      break;
    case ViewRefresh::ColorsRebuilt:
      DeleteColorBuffer();
      CreateColorBuffer(count);
      break;
    case ViewRefresh::TexCoords:
      UpdateTexCoord2Buffer();
      UpdateTexCoord3Buffer();
      break;
    case ViewRefresh::TexCoords2Created:
      CreateTexCoord2Buffer();
      break;
    case ViewRefresh::LiveMeshCreated:
      DeleteModelBuffers();
      CreateFloat3Buffer(&gModelBuffers.positions, reinterpret_cast<const float*>(gVertices), count);
      CreateFloat3Buffer(&gModelBuffers.vertexNormals, reinterpret_cast<const float*>(gVertexNormals), count);
      CreateIndexBuffer(&gModelBuffers.indices, reinterpret_cast<const int*>(gTriangles), 3 * count);
      break;
    case ViewRefresh::AllReleased:
      DeleteAllBuffers();
      break;
    case ViewRefresh::Redraw:
      PostViewRedisplay();
      break;
    case ViewRefresh::OffsetSurface:
      // An update needs an existing name, so a missing offset buffer is created instead.
      if (gModelBuffers.offsetSurface)
        UpdateFloat3Buffer(&gModelBuffers.offsetSurface, reinterpret_cast<const float*>(gOffsetVertices), count);
      else
        CreateFloat3Buffer(&gModelBuffers.offsetSurface, reinterpret_cast<const float*>(gOffsetVertices), count);
      break;
  }
}
