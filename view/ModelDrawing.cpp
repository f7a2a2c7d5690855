/*
 * Draws the current model and its overlays with fixed-function GL, picking either immediate
 * glBegin/glEnd calls or the buffer objects in gModelBuffers from gVboSupported and the
 * flat-shading flag. DrawMesh is the core; DrawWireframe and DrawSilhouette call it several times
 * under different colour-mask, polygon-mode, viewport and stencil state. The normal-line lists
 * hold two points per face or vertex. The toggle callbacks allocate them through
 * FollowNormalToggle, which records the array pointer and its point count. The draw and compute
 * functions stay within that recorded count, and a list the toggle did not make is drawn with no
 * points.
 */
#include "view/ModelDrawing.h"

#include <GL/glew.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "app/SettingsValues.h"
#include "app/seam/UserInterface.h"
#include "scan/ScanState.h"
#include "view/ModelBuffers.h"
#include "view/Overlays.h"
#include "app/model/RenderFlags.h"
#include "view/TextureState.h"
#include "view/ViewCamera.h"
#include "view/ViewFrame.h"

namespace {

// What the normal line lists were computed for: a list is drawn only up to its own size.
const Float3* gFaceLinesOwner = nullptr;
// Point count the face list was allocated with. It only counts while gFaceNormalLines still equals
// gFaceLinesOwner.
int gFaceLinePoints = 0;
const Float3* gVertexLinesOwner = nullptr;
int gVertexLinePoints = 0;

// Guards every lookup into gVertices. A triangle with a negative or too-large corner is skipped by
// immediate drawing and picking, and gets a zero-length line in the face normal list.
bool TriangleInRange(const Int3& t) {
  return t.v0 >= 0 && t.v1 >= 0 && t.v2 >= 0 && t.v0 < gVertexCount && t.v1 < gVertexCount && t.v2 < gVertexCount;
}

// Indexed drawing needs both the position and the index buffer. An id of 0 means that buffer was
// never created.
bool MeshBuffersReady() {
  return gVboSupported && gModelBuffers.positions != 0 && gModelBuffers.indices != 0 && gTriangleCount > 0;
}

void SmoothBlendedLines() {
  glEnable(GL_LINE_SMOOTH);
  glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

// Reads 3 * gTriangleCount indices from the bound element buffer, so that buffer has to hold at
// least that many: 1000 triangles read 3000 indices.
void DrawIndexedTriangles() {
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, gModelBuffers.indices);
  glDrawElements(GL_TRIANGLES, 3 * gTriangleCount, GL_UNSIGNED_INT, nullptr);
}

// With an ARRAY_BUFFER bound, the gl*Pointer calls take their pointer as an offset into that
// buffer. Unbinding makes the client-memory pointers passed after this call be read as addresses.
void UnbindBuffers() {
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

// count is in points, two per line. Stride 12 is three packed floats per Float3. Returns without
// drawing when buffer objects are unsupported, even though the list is read from client memory.
void DrawLineList(const Float3* lines, int count, float r, float g, float b, float width) {
  if (!gVboSupported || !lines || count <= 0) return;
  // Everything changed below (lighting, texture, blending, width, client arrays) is undone by the
  // two pops at the end.
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  SmoothBlendedLines();
  glLineWidth(width);
  glColor4f(r, g, b, 1.0f);
  UnbindBuffers();
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(3, GL_FLOAT, 12, lines);
  glDrawArrays(GL_LINES, 0, count);
  glDisableClientState(GL_VERTEX_ARRAY);
  glLineWidth(1.0f);
  glPopClientAttrib();
  glPopAttrib();
}

// Under flat surface texturing, the first nonzero normal component (tested x, then y) decides
// which coordinate moves to the third slot. Only s and t are used by the 2D texture. Example:
// normal (0,1,0) sends (t.x, t.z, t.y), so the x-z plane of a face lying in y is mapped.
void PermutedTexCoord(const Float3& t, const Float3* faceNormal) {
  if (gFlatSurfaceTexturing && faceNormal) {
    if (faceNormal->x != 0.0f)
      glTexCoord3f(t.y, t.z, t.x);
    else if (faceNormal->y != 0.0f)
      glTexCoord3f(t.x, t.z, t.y);
    else
      glTexCoord3f(t.x, t.y, t.z);
  } else {
    glTexCoord3f(t.x, t.y, t.z);
  }
}

void DrawMeshImmediate() {
  if (!gVertices || !gTriangles) return;
  // Binds gModelTexture whenever imported coordinates are on, even if it is 0.
  if (gModelTexture || gUseImportedTexCoords) glBindTexture(GL_TEXTURE_2D, gModelTexture);
  const bool importedUv = gUseImportedTexCoords && gTexCoords;
  const bool generatedUv = gModelTexture && gGeneratedTexCoords;
  const bool colors = gColorsShown && gVertexColors;
  // A shader program lights per pixel from the normal it interpolates: one normal per face would give it
  // flat facets (highlights in blocks), so it gets the vertex normals.
  GLint program = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &program);
  const bool cornerNormals = program != 0 && gVertexNormals;
  glBegin(GL_TRIANGLES);
  for (int i = 0; i < gTriangleCount; ++i) {
    const Int3& t = gTriangles[i];
    if (!TriangleInRange(t)) continue;
    // Face normals run parallel to gTriangles, one per triangle index i.
    const Float3* normal = gFaceNormals ? &gFaceNormals[i] : nullptr;
    if (normal && !cornerNormals) glNormal3f(normal->x, normal->y, normal->z);
    // GL latches the current normal, texture coordinate and colour at glVertex, so each attribute
    // is set before the vertex it belongs to.
    for (int v : {t.v0, t.v1, t.v2}) {
      if (cornerNormals) glNormal3f(gVertexNormals[v].x, gVertexNormals[v].y, gVertexNormals[v].z);
      if (importedUv) glTexCoord2f(gTexCoords[v].u, gTexCoords[v].v);
      if (generatedUv) PermutedTexCoord(gGeneratedTexCoords[v], normal);
      if (colors) glColor4f(gVertexColors[v].r, gVertexColors[v].g, gVertexColors[v].b, gVertexColors[v].a);
      glVertex3f(gVertices[v].x, gVertices[v].y, gVertices[v].z);
    }
  }
  glEnd();
}

void DrawMeshFromBuffers() {
  // Without a vertex normal buffer this path draws nothing; there is no fallback to immediate mode
  // here.
  if (!MeshBuffersReady() || gModelBuffers.vertexNormals == 0 || !gVertexNormals || gVertexCount <= 0) return;
  glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
  // The colour array is optional. Without it the current colour set by DrawMesh applies to every
  // vertex.
  if (gColorsShown && gVertexColors && gModelBuffers.colors) {
    glBindBuffer(GL_ARRAY_BUFFER, gModelBuffers.colors);
    glEnableClientState(GL_COLOR_ARRAY);
    glColorPointer(4, GL_FLOAT, 0, nullptr);
  }
  glBindBuffer(GL_ARRAY_BUFFER, gModelBuffers.positions);
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(3, GL_FLOAT, 0, nullptr);
  glBindBuffer(GL_ARRAY_BUFFER, gModelBuffers.vertexNormals);
  glEnableClientState(GL_NORMAL_ARRAY);
  glNormalPointer(GL_FLOAT, 0, nullptr);
  if (gUseImportedTexCoords && gTexCoords && gModelBuffers.texCoords2) {
    glBindTexture(GL_TEXTURE_2D, gModelTexture);
    glClientActiveTexture(GL_TEXTURE0);
    glBindBuffer(GL_ARRAY_BUFFER, gModelBuffers.texCoords2);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, 0, nullptr);
  }
  // Both coordinate sources use the same client texture array. When both are on, this later
  // pointer replaces the 2-component one, so generated coordinates win.
  if (gModelTexture && gGeneratedTexCoords && gModelBuffers.texCoords3) {
    glBindTexture(GL_TEXTURE_2D, gModelTexture);
    glClientActiveTexture(GL_TEXTURE0);
    glBindBuffer(GL_ARRAY_BUFFER, gModelBuffers.texCoords3);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(3, GL_FLOAT, 0, nullptr);
  }
  DrawIndexedTriangles();
  // Disabling arrays that were never enabled has no effect, so all four are switched off
  // unconditionally.
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_NORMAL_ARRAY);
  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  UnbindBuffers();
  glPopClientAttrib();
}

}  // namespace

// ---- the mesh ----------------------------------------------------------------------

void DrawMesh() {
  // Colour tracking writes each vertex colour into the material, and the colour left current
  // is what shaders and unlit drawing take: both are put back after the mesh, so a model
  // without colours (or whose colours were dropped) is drawn in the material.
  glPushAttrib(GL_LIGHTING_BIT | GL_CURRENT_BIT);
  const bool fromBuffers = !gRenderFlags.flatShading && gVboSupported;
  // On the buffer path, vertex colours count only if a colour buffer exists. Otherwise the
  // material colour is used.
  const bool colors = gColorsShown && gVertexColors && (!fromBuffers || gModelBuffers.colors);
  if (colors) {
    glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    glEnable(GL_COLOR_MATERIAL);
  } else {
    glDisable(GL_COLOR_MATERIAL);
    // Copies the front diffuse colour into the current colour for unlit or shader drawing.
    GLfloat diffuse[4];
    glGetMaterialfv(GL_FRONT, GL_DIFFUSE, diffuse);
    glColor4fv(diffuse);
  }
  // Depth testing is switched off so faces behind others still blend in. The additive mode adds
  // the source onto the destination (GL_ONE).
  if (gRenderFlags.transparentMode) {
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GREATER, 0.5f);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, gRenderFlags.additiveBlend ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA);
  }
  // GL_TEXTURE_2D is not among the pushed bits, so texturing stays off after DrawMesh returns.
  if (gSurfaceScanning) glDisable(GL_TEXTURE_2D);
  // A picture with an alpha channel: its clear pixels leave holes in the mesh.
  const bool alphaCut = gRenderFlags.alphaTexture && gModelTexture;
  if (alphaCut) {
    glEnable(GL_ALPHA_TEST);
    // Fragments whose alpha is 0.5 or less are discarded.
    glAlphaFunc(GL_GREATER, 0.5f);
  }
  // With flat shading off and no buffer support, nothing is drawn.
  if (gRenderFlags.flatShading)
    DrawMeshImmediate();
  else if (gVboSupported)
    DrawMeshFromBuffers();
  if (alphaCut) glDisable(GL_ALPHA_TEST);
  // Blending is left off after every call, whether or not transparency turned it on.
  glDisable(GL_BLEND);
  glPopAttrib();
  // Runs after the pop that restored colour material, so colour material is always off when
  // DrawMesh returns.
  glDisable(GL_COLOR_MATERIAL);
}

void DrawWireframe() {
  if (!GetViewToggle(kToggleHiddenLines)) {
    // Depth only, so the lines behind the surface fail the depth test.
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(1.0f, 1.0f);
    glDisable(GL_LIGHTING);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    DrawMesh();
    glDisable(GL_POLYGON_OFFSET_FILL);
  }
  glLineWidth(1.0f);
  glEnable(GL_LINE_SMOOTH);
  glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
  glEnable(GL_POLYGON_SMOOTH);
  glHint(GL_POLYGON_SMOOTH_HINT, GL_NICEST);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  // Lighting is enabled for the line pass even when the depth pass disabled it.
  glEnable(GL_LIGHTING);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
  DrawMesh();
  glDisable(GL_BLEND);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
}

// Works in stencil: the four shifted passes write 1 where the displaced mesh covers. The unshifted
// pass writes 0 over the mesh's own footprint, leaving 1 only in a thin ring just outside the
// outline, which the red rectangle then fills.
void DrawSilhouette() {
  const int w = gViewWidth, h = gViewHeight;
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  glEnable(GL_STENCIL_TEST);
  glStencilFunc(GL_ALWAYS, 1, 0xffffffff);
  // Depth testing is disabled, so every covered pixel takes the REPLACE on the depth-pass op.
  glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
  glDisable(GL_DEPTH_TEST);
  // The mesh shifted by one pixel each way marks a band around the outline.
  const int shifts[4][4] = {{-1, 0, w - 1, h}, {1, 0, w + 1, h}, {0, -1, w, h - 1}, {0, 1, w, h + 1}};
  for (const auto& s : shifts) {
    glViewport(s[0], s[1], s[2], s[3]);
    DrawMesh();
  }
  glViewport(0, 0, w, h);
  glStencilFunc(GL_ALWAYS, 0, 0xffffffff);
  DrawMesh();
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glStencilFunc(GL_EQUAL, 1, 0xffffffff);
  glDisable(GL_LIGHTING);
  glColor3f(1.0f, 0.0f, 0.0f);
  // Depth testing is still off here, so the rectangle paints every stencil-1 pixel it covers. Its
  // half-size is the model extent, in the x-y plane through the centre.
  const float extent = ModelExtent();
  // Over the model: about the framing centre.
  const Float3& c = gViewCamera.centre;
  glPushMatrix();
  glTranslatef(c.x, c.y, c.z);
  glRectf(-extent, -extent, extent, extent);
  glPopMatrix();
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_LIGHTING);
  glDisable(GL_STENCIL_TEST);
}

// ---- points --------------------------------------------------------------------------

void DrawPointCloud(int step) {
  if (!gVertices || gVertexCount <= 0) return;
  // A step of 0 or less is treated as 1, every vertex.
  if (step < 1) step = 1;
  const bool generatedUv = gModelTexture && gGeneratedTexCoords;
  const bool colors = gVertexColors && gColorsShown;
  // The buffer path is used only for step 1, because the position buffer holds every vertex in
  // order and is drawn whole with glDrawArrays.
  if (step == 1 && gVboSupported && gModelBuffers.positions) {
    glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
    if (generatedUv && gModelBuffers.texCoords3) {
      glBindBuffer(GL_ARRAY_BUFFER, gModelBuffers.texCoords3);
      glEnableClientState(GL_TEXTURE_COORD_ARRAY);
      glTexCoordPointer(3, GL_FLOAT, 0, nullptr);
    }
    if (colors && gModelBuffers.colors) {
      glBindBuffer(GL_ARRAY_BUFFER, gModelBuffers.colors);
      glEnableClientState(GL_COLOR_ARRAY);
      glColorPointer(4, GL_FLOAT, 0, nullptr);
    }
    glBindBuffer(GL_ARRAY_BUFFER, gModelBuffers.positions);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, nullptr);
    glDrawArrays(GL_POINTS, 0, gVertexCount);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    UnbindBuffers();
    glPopClientAttrib();
    return;
  }
  glBegin(GL_POINTS);
  for (int i = 0; i < gVertexCount; i += step) {
    // Uses the generated coordinates unpermuted, unlike DrawMeshImmediate.
    if (generatedUv) glTexCoord3f(gGeneratedTexCoords[i].x, gGeneratedTexCoords[i].y, gGeneratedTexCoords[i].z);
    if (colors)
      glColor4f(gVertexColors[i].r, gVertexColors[i].g, gVertexColors[i].b, gVertexColors[i].a);
    else
      glColor4f(0.9f, 0.9f, 0.9f, 1.0f);
    glVertex3f(gVertices[i].x, gVertices[i].y, gVertices[i].z);
  }
  glEnd();
}

void DrawPoints(const Float3* points, const ColorRGBA* colors, int count) {
  if (!gVboSupported || !points || count <= 0) return;
  glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
  UnbindBuffers();
  glEnableClientState(GL_VERTEX_ARRAY);
  // Stride 12 is three floats per point and stride 16 is four floats per colour. A null colors
  // pointer draws every point in the current colour.
  glVertexPointer(3, GL_FLOAT, 12, points);
  if (colors) {
    glEnableClientState(GL_COLOR_ARRAY);
    glColorPointer(4, GL_FLOAT, 16, colors);
  }
  glDrawArrays(GL_POINTS, 0, count);
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_COLOR_ARRAY);
  glPopClientAttrib();
}

void DrawLineSegment(float x1, float y1, float z1, float x2, float y2, float z2) {
  const float line[6] = {x1, y1, z1, x2, y2, z2};
  // Draws from the stack array as a client pointer. Without buffer support it falls back to
  // glBegin/glEnd.
  if (gVboSupported) {
    glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
    UnbindBuffers();
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, line);
    glDrawArrays(GL_LINES, 0, 2);
    glDisableClientState(GL_VERTEX_ARRAY);
    glPopClientAttrib();
  } else {
    glBegin(GL_LINES);
    glVertex3fv(line);
    glVertex3fv(line + 3);
    glEnd();
  }
}

// ---- overlays of the mesh ------------------------------------------------------------------

void DrawMeshEdges() {
  // Needs only positions and indices. Colours, normals and texture coordinates are not used for
  // the edges.
  if (!MeshBuffersReady()) return;
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  glLineWidth(1.0f);
  glEnable(GL_LINE_SMOOTH);
  glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
  glEnable(GL_POLYGON_SMOOTH);
  glHint(GL_POLYGON_SMOOTH_HINT, GL_NICEST);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  // Pulled towards the eye so the edges win against the filled surface.
  glEnable(GL_POLYGON_OFFSET_FILL);
  glEnable(GL_POLYGON_OFFSET_LINE);
  glPolygonOffset(-1.0f, 1.0f);
  glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
  // The colour array is not enabled, so every edge takes this dark grey.
  glColor4f(0.1f, 0.1f, 0.1f, 1.0f);
  glBindBuffer(GL_ARRAY_BUFFER, gModelBuffers.positions);
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(3, GL_FLOAT, 0, nullptr);
  DrawIndexedTriangles();
  glDisableClientState(GL_VERTEX_ARRAY);
  UnbindBuffers();
  glPolygonOffset(0.0f, 0.0f);
  glDisable(GL_POLYGON_OFFSET_FILL);
  glDisable(GL_POLYGON_OFFSET_LINE);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glLineWidth(1.0f);
  glPopClientAttrib();
  glPopAttrib();
}

void DrawOffsetSurface() {
  // The offset surface buffer is drawn with the mesh's index buffer, so it has to hold one
  // position per model vertex in the same order.
  if (!gVboSupported || !gVertices || !gOffsetVertices || gModelBuffers.offsetSurface == 0 ||
      gModelBuffers.indices == 0 || gTriangleCount <= 0)
    return;
  // Only the vertex array is set up. Colour, lighting and material are whatever the caller left
  // current.
  glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
  glBindBuffer(GL_ARRAY_BUFFER, gModelBuffers.offsetSurface);
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(3, GL_FLOAT, 0, nullptr);
  DrawIndexedTriangles();
  glDisableClientState(GL_VERTEX_ARRAY);
  UnbindBuffers();
  glPopClientAttrib();
}

void DrawFaceNormalLines(int count) {
  if (count <= 0) return;
  // Clamped to the list's recorded size: asking for 5000 points from a list made for 1000
  // triangles draws 2000.
  if (count > FaceNormalLinePoints()) count = FaceNormalLinePoints();
  DrawLineList(gFaceNormalLines, count, 0.0f, 1.0f, 1.0f, 1.0f);
}

void DrawVertexNormalLines(int count) {
  // A single point cannot form a line, so a count of 1 is rejected here as well.
  if (count <= 1) return;
  if (count > VertexNormalLinePoints()) count = VertexNormalLinePoints();
  DrawLineList(gVertexNormalLines, count, 1.0f, 1.0f, 0.0f, 1.0f);
}

void DrawBorderEdges(int count) {
  // Not clamped: count goes straight to DrawLineList. Lines are 3 wide instead of 2 while mesh
  // edges are shown.
  DrawLineList(gBorderEdgeLines, count, 1.0f, 0.0f, 0.0f, gRenderFlags.showMeshEdges ? 3.0f : 2.0f);
}

// ---- normal line lists -----------------------------------------------------------------

int FaceNormalLinePoints() { return gFaceNormalLines && gFaceNormalLines == gFaceLinesOwner ? gFaceLinePoints : 0; }

// Same ownership rule as FaceNormalLinePoints, applied to the vertex list.
int VertexNormalLinePoints() {
  return gVertexNormalLines && gVertexNormalLines == gVertexLinesOwner ? gVertexLinePoints : 0;
}

namespace {

float BoxDiagonal() {
  const Float3& s = gBoundingBoxSize;
  return std::sqrt(s.x * s.x + s.y * s.y + s.z * s.z);
}

// The line from p along the unit direction of n with the given length; a zero n gives a point.
void NormalLine(const Float3& p, const Float3& n, float length, Float3* line) {
  line[0] = p;
  line[1] = p;
  const float norm = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
  if (norm == 0.0f) return;
  line[1] = Float3{p.x + n.x / norm * length, p.y + n.y / norm * length, p.z + n.z / norm * length};
}

}  // namespace

void ComputeFaceNormalLines() {
  if (!gFaceNormalLines || !gFaceNormals || !gTriangles || !gVertices) return;
  const float length = BoxDiagonal() / gFaceNormalLength;
  // A list not made by the toggle is assumed to hold two points per triangle. The loop test 2i+1 <
  // points keeps both writes inside the list; for example, 6 points fill triangles 0 to 2.
  const int points = gFaceNormalLines == gFaceLinesOwner ? gFaceLinePoints : 2 * gTriangleCount;
  for (int i = 0; i < gTriangleCount && 2 * i + 1 < points; ++i) {
    const Int3& t = gTriangles[i];
    Float3* line = &gFaceNormalLines[2 * i];
    if (!TriangleInRange(t)) {
      // Both points at the origin: a zero-length line that draws as nothing visible.
      line[0] = line[1] = Float3{};
      continue;
    }
    const Float3& a = gVertices[t.v0];
    const Float3& b = gVertices[t.v1];
    const Float3& c = gVertices[t.v2];
    // The centroid is the average of the three corners, so the line starts at the middle of the
    // face.
    const Float3 centroid{(a.x + b.x + c.x) * 0.33333334f, (a.y + b.y + c.y) * 0.33333334f,
                          (a.z + b.z + c.z) * 0.33333334f};
    NormalLine(centroid, gFaceNormals[i], length, line);
  }
}

void ComputeVertexNormalLines() {
  if (!gVertexNormalLines || !gVertexNormals || !gVertices) return;
  const float length = BoxDiagonal() / gVertexNormalLength;
  // Same sizing rule as the face list, with two points per vertex.
  const int points = gVertexNormalLines == gVertexLinesOwner ? gVertexLinePoints : 2 * gVertexCount;
  for (int i = 0; i < gVertexCount && 2 * i + 1 < points; ++i)
    NormalLine(gVertices[i], gVertexNormals[i], length, &gVertexNormalLines[2 * i]);
}

namespace {

// Drops a list of normal lines when its toggle goes off; otherwise makes it two points
// per element, remembers the size it was made for and fills it.
void FollowNormalToggle(int toggle, bool haveNormals, int elements, Float3*& lines, const Float3*& owner,
                        int& points, void (*fill)()) {
  // Turning the toggle off frees the list and clears the record, so both Points functions return
  // 0.
  if (!GetViewToggle(toggle)) {
    DeleteModelArray(lines);
    owner = nullptr;
    points = 0;
    return;
  }
  // A point cloud gets no normal lines.
  if (!gTriangles || !haveNormals || gTriangleCount <= 0) return;
  DeleteModelArray(lines);
  // The 2LL multiply keeps the size in 64 bits before it reaches the allocator.
  lines = NewModelArray<Float3>(2LL * elements);
  ExitIfAllocFailed0(lines);
  if (!lines) return;
  // The owner and point count are recorded before fill runs, so the Compute function recognises
  // its own list and uses points = 2 * elements.
  owner = lines;
  points = 2 * elements;
  fill();
}

}  // namespace

void OnFaceNormalsToggle(Fl_Widget*, void*) {
  // One line per triangle.
  FollowNormalToggle(kToggleFaceNormals, gFaceNormals != nullptr, gTriangleCount, gFaceNormalLines, gFaceLinesOwner,
                     gFaceLinePoints, ComputeFaceNormalLines);
}

void OnVertexNormalsToggle(Fl_Widget*, void*) {
  // One line per vertex, but the guard still requires triangles.
  FollowNormalToggle(kToggleVertexNormals, gVertexNormals != nullptr, gVertexCount, gVertexNormalLines,
                     gVertexLinesOwner, gVertexLinePoints, ComputeVertexNormalLines);
}

// ---- box, grid, picks ------------------------------------------------------------------

void DrawBoundingBox(const Float3& a, const Float3& b, float red, float blue, float green, float alpha) {
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  SmoothBlendedLines();
  glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
  glColor4f(red, green, blue, alpha);
  const float x[2] = {a.x, b.x}, y[2] = {a.y, b.y}, z[2] = {a.z, b.z};
  glBegin(GL_QUADS);
  // Each pass draws the three faces where x, y or z equals the side index's corner. Two passes
  // give all six faces, outlined in line mode, so each of the 12 edges is drawn twice.
  for (int side = 0; side < 2; ++side) {
    glVertex3f(x[side], y[0], z[0]);
    glVertex3f(x[side], y[1], z[0]);
    glVertex3f(x[side], y[1], z[1]);
    glVertex3f(x[side], y[0], z[1]);
    glVertex3f(x[0], y[side], z[0]);
    glVertex3f(x[1], y[side], z[0]);
    glVertex3f(x[1], y[side], z[1]);
    glVertex3f(x[0], y[side], z[1]);
    glVertex3f(x[0], y[0], z[side]);
    glVertex3f(x[1], y[0], z[side]);
    glVertex3f(x[1], y[1], z[side]);
    glVertex3f(x[0], y[1], z[side]);
  }
  glEnd();
  glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
  glPopAttrib();
}

void BoxDimensionLabels(const Float3& min, const Float3& max, BoxDimensionLabel out[3]) {
  // Sizes and midpoints of the box itself, wherever it lies relative to the origin.
  const float midX = (min.x + max.x) / 2.0f;
  const float midY = (min.y + max.y) / 2.0f;
  // Example: min (0,0,0), max (4,2,1) gives Length=4 at (0,1,0), Width=2 at (4,1,0) and Depth=1 at
  // (2,2,0), all on the min-z plane.
  out[0] = BoxDimensionLabel{min.x, midY, min.z, "Length=%.2f", max.x - min.x};
  out[1] = BoxDimensionLabel{max.x, midY, min.z, "Width=%.2f", max.y - min.y};
  out[2] = BoxDimensionLabel{midX, max.y, min.z, "Depth=%.2f", max.z - min.z};
}

void DrawBoxDimensions(const Float3& min, const Float3& max) {
  if (!GetViewToggle(kToggleBBoxDimensions)) return;
  const float x[2] = {min.x, max.x}, y[2] = {min.y, max.y}, z[2] = {min.z, max.z};
  // Bits of i pick the corner: bit 0 for x, bit 1 for y, bit 2 for z. For example, i = 5 is
  // (max.x, min.y, max.z).
  for (int i = 0; i < 8; ++i) DrawPointLabel(x[i & 1], y[(i >> 1) & 1], z[(i >> 2) & 1]);
  BoxDimensionLabel labels[3];
  BoxDimensionLabels(min, max, labels);
  for (const BoxDimensionLabel& l : labels) DrawText3D(l.x, l.y, l.z, 1.0f, 1.0f, 1.0f, l.value, l.format);
}

int GridLineOffsets(const Float3& min, const Float3& max, float gridLength, float gridSize, float* offsets,
                    int capacity, float* half) {
  // half is gridLength times the largest absolute coordinate of either corner. Example: min
  // (-2,0,-1), max (3,1,1), gridLength 1.5 gives half 4.5. With gridSize 3 the step is 3 and the
  // offsets are -4.5, -1.5, 1.5, 4.5.
  const float e = std::fmax(std::fabs(min.x), std::fmax(std::fabs(min.y), std::fabs(min.z)));
  const float h = std::fmax(std::fabs(max.x), std::fmax(std::fabs(max.y), std::fabs(max.z)));
  *half = gridLength * (e > h ? e : h);
  // Written as !(x > 0) so NaN is rejected along with zero and negatives.
  if (!(*half > 0.0f) || !(gridSize > 0.0f)) return 0;
  const float step = 2.0f * *half / gridSize;
  int count = 0;
  // Counted in whole steps so rounding cannot drop the last line.
  for (int k = 0; count < capacity; ++k) {
    const float o = -*half + k * step;
    // The tolerance of a thousandth of a step lets the line at +half through when rounding lands
    // it just past.
    if (o > *half + step * 1e-3f) break;
    offsets[count++] = o;
  }
  return count;
}

void DrawGrid() {
  if (!(gGridSize > 0.0f)) return;
  // Room for gridSize + 1 lines plus one spare; a fractional size such as 2.5 gives 4 slots. The
  // size is capped at 100000 to bound the allocation, and the offset loop stops at capacity.
  std::vector<float> offsets(static_cast<size_t>(std::fmin(gGridSize, 100000.0f)) + 2);
  float half = 0.0f;
  // Laid out under the model about the framing centre, as about the origin of a centred model.
  const Float3& c = gViewCamera.centre;
  const Float3 lo{gBoundingBoxMin.x - c.x, gBoundingBoxMin.y - c.y, gBoundingBoxMin.z - c.z};
  const Float3 hi{gBoundingBoxMax.x - c.x, gBoundingBoxMax.y - c.y, gBoundingBoxMax.z - c.z};
  const int n = GridLineOffsets(lo, hi, gGridLength, gGridSize, offsets.data(), static_cast<int>(offsets.size()), &half);
  if (n == 0) return;
  // The plane uses the world-space minimum y, not shifted by the centre, so the grid lies under
  // the model.
  const float y = gBoundingBoxMin.y;
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  SmoothBlendedLines();
  glColor4f(0.1f, 0.1f, 0.1f, 1.0f);
  glBegin(GL_LINES);
  // Each offset gives one line along z and one along x, both spanning -half to +half about the
  // centre.
  for (int i = 0; i < n; ++i) {
    const float o = offsets[i];
    glVertex3f(c.x + o, y, c.z - half);
    glVertex3f(c.x + o, y, c.z + half);
    glVertex3f(c.x - half, y, c.z + o);
    glVertex3f(c.x + half, y, c.z + o);
  }
  glEnd();
  glPopAttrib();
}

void DrawPickedTriangles(const int* picked, int count) {
  if (!picked || count <= 0 || !gTriangles || !gVertices) return;
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_COLOR_MATERIAL);
  // Apply deletes the far side of a closed model as well: every picked outline shows, hidden or not.
  glDisable(GL_DEPTH_TEST);
  SmoothBlendedLines();
  glEnable(GL_POLYGON_OFFSET_LINE);
  glPolygonOffset(-1.0f, -1.0f);
  glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
  glLineWidth(1.0f);
  glColor4f(1.0f, 0.0f, 0.0f, 1.0f);
  glBegin(GL_TRIANGLES);
  for (int i = 0; i < count; ++i) {
    // Picked indices outside gTriangles are skipped, as are triangles with bad corners.
    if (picked[i] < 0 || picked[i] >= gTriangleCount) continue;
    const Int3& t = gTriangles[picked[i]];
    if (!TriangleInRange(t)) continue;
    for (int v : {t.v0, t.v1, t.v2}) glVertex3f(gVertices[v].x, gVertices[v].y, gVertices[v].z);
  }
  glEnd();
  glDisable(GL_POLYGON_OFFSET_LINE);
  glPopAttrib();
}

void DrawSelectionRectangle(int x0, int y0, int x1, int y1) {
  // Replaces both matrices with a pixel projection whose y counts upward from the bottom of the
  // view. The quad is drawn in the caller's current colour and polygon mode.
  glViewport(0, 0, gViewWidth, gViewHeight);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, gViewWidth, 0, gViewHeight, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glBegin(GL_QUADS);
  glVertex2i(x0, y0);
  glVertex2i(x0, y1);
  glVertex2i(x1, y1);
  glVertex2i(x1, y0);
  glEnd();
}
