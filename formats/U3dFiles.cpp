/*
 * Writes the current model, held in the global vertex, triangle, face-normal and vertex-colour
 * arrays, either as IDTF text or as a U3D file. WriteIDTF refuses missing data or non-finite
 * positions and face normals, then writes one MODEL node with an identity parent transform and one
 * mesh resource: faces, normal indices, positions and normals, in that order. ExportU3D makes the
 * same checks on positions and colours. BuildU3DScene then fills a U3dScene with a camera, point
 * light, material, shader, motion and three modifiers around the mesh that AuthorU3DMesh builds,
 * and passes it to WriteU3dFile. Both paths read only the globals and keep no state between calls.
 */
#include "formats/U3dFiles.h"

#include <cstdio>

#include "app/model/Model.h"
#include "app/seam/UserInterface.h"
#include "formats/FiniteValues.h"
#include "formats/TextIo.h"

// ---- IDTF ---------------------------------------------------------------------

namespace {

// Nesting in the IDTF output is shown only by the leading tabs, so callers pass the depth of each
// line explicitly.
void Line(std::FILE* f, int tabs, const char* text) {
  for (int i = 0; i < tabs; ++i) std::fputc('\t', f);
  std::fputs(text, f);
  std::fputc('\n', f);
}

// A label and a number: the label, two spaces, the number.
void Count(std::FILE* f, int tabs, const char* label, long long value) {
  for (int i = 0; i < tabs; ++i) std::fputc('\t', f);
  std::fprintf(f, "%s  %lld\n", label, value);
}

}  // namespace

bool WriteIDTF(const char* path) {
  if (!gVertices || !gTriangles || gTriangleCount <= 0 || gVertexCount <= 0 || !path) return false;
  if (RefuseNonFiniteValues(NonFiniteValues(gVertices, gVertexCount) + NonFiniteValues(gFaceNormals, gTriangleCount)))
    return false;
  std::FILE* f = OpenForWriting(path, "w");
  if (!f) return false;
  CNumericLocale cLocale;
  Line(f, 0, "FILE_FORMAT \"IDTF\"");
  Line(f, 0, "FORMAT_VERSION 100");
  Line(f, 0, "");
  Line(f, 0, "NODE \"MODEL\" {");
  Line(f, 1, "NODE_NAME \"ORVScanner01\"");
  Line(f, 1, "PARENT_LIST {");
  Line(f, 2, "PARENT_COUNT 1");
  Line(f, 2, "PARENT 0 {");
  Line(f, 3, "PARENT_NAME \"<NULL>\"");
  Line(f, 3, "PARENT_TM {");
  Line(f, 4, "1.000000 0.000000 0.000000 0.000000");
  Line(f, 4, "0.000000 1.000000 0.000000 0.000000");
  Line(f, 4, "0.000000 0.000000 1.000000 0.000000");
  Line(f, 4, "0.000000 0.000000 0.000000 1.000000");
  Line(f, 3, "}");
  Line(f, 2, "}");
  Line(f, 1, "}");
  Line(f, 1, "RESOURCE_NAME \"ORVScanner0\"");
  Line(f, 0, "}");
  Line(f, 0, "");
  Line(f, 0, "RESOURCE_LIST \"MODEL\" {");
  Line(f, 1, "RESOURCE_COUNT 1");
  Line(f, 1, "RESOURCE 0 {");
  Line(f, 2, "RESOURCE_NAME \"ORVScanner0\"");
  Line(f, 2, "MODEL_TYPE \"MESH\"");
  Line(f, 2, "MESH {");
  Count(f, 3, "FACE_COUNT", gTriangleCount);
  Count(f, 3, "MODEL_POSITION_COUNT", gVertexCount);
  // Each triangle gets its own normal at each corner, so this count is three per face: a model
  // with 4 triangles declares 12 normals.
  Count(f, 3, "MODEL_NORMAL_COUNT", 3LL * gTriangleCount);
  Count(f, 3, "MODEL_DIFFUSE_COLOR_COUNT", 0);
  Count(f, 3, "MODEL_SPECULAR_COLOR_COUNT", 0);
  Count(f, 3, "MODEL_TEXTURE_COORD_COUNT", 0);
  Count(f, 3, "MODEL_BONE_COUNT", 0);
  Count(f, 3, "MODEL_SHADING_COUNT", 1);
  Line(f, 4, "MODEL_SHADING_DESCRIPTION_LIST  0  {");
  Line(f, 5, "SHADING_DESCRIPTION  0  {");
  Count(f, 6, "TEXTURE_LAYER_COUNT", 0);
  Count(f, 6, "SHADER_ID", 0);
  Line(f, 5, "}");
  Line(f, 4, "}");
  Line(f, 4, "MESH_FACE_POSITION_LIST {");
  for (int t = 0; t < gTriangleCount; ++t)
    std::fprintf(f, "\t\t\t\t\t%d %d %d\n", gTriangles[t].v0, gTriangles[t].v1, gTriangles[t].v2);
  Line(f, 4, "}");
  Line(f, 4, "MESH_FACE_NORMAL_LIST {");
  // Triangle t's corners point at normals 3t, 3t+1 and 3t+2; for example, triangle 2 writes "6 7
  // 8". This matches the normal list below, which is written in the same triangle order.
  for (long long t = 0; t < gTriangleCount; ++t) std::fprintf(f, "\t\t\t\t\t%lld %lld %lld\n", 3 * t, 3 * t + 1, 3 * t + 2);
  Line(f, 4, "}");
  Line(f, 4, "MESH_FACE_SHADING_LIST {");
  for (int t = 0; t < gTriangleCount; ++t) Line(f, 5, "0");
  Line(f, 4, "}");
  Line(f, 4, "MODEL_POSITION_LIST {");
  for (int i = 0; i < gVertexCount; ++i)
    std::fprintf(f, "\t\t\t\t\t%.9g %.9g %.9g\n", gVertices[i].x, gVertices[i].y, gVertices[i].z);
  Line(f, 4, "}");
  // The face normal as stored, once per corner: mirroring x would light the mesh from the wrong side.
  Line(f, 4, "MODEL_NORMAL_LIST {");
  for (int t = 0; t < gTriangleCount; ++t) {
    // Without face normals, zero vectors are written, so the list still has the 3 × triangle count
    // entries declared above.
    const Float3 n = gFaceNormals ? gFaceNormals[t] : Float3{};
    for (int corner = 0; corner < 3; ++corner) std::fprintf(f, "\t\t\t\t\t%.9g %.9g %.9g\n", n.x, n.y, n.z);
  }
  Line(f, 4, "}");
  Line(f, 3, "}");
  Line(f, 2, "}");
  Line(f, 1, "}");
  return FinishWriting(f);
}

// ---- U3D ----------------------------------------------------------------------

int AuthorU3DMesh(U3dAuthorMesh* mesh) {
  if (!mesh) return kU3dInvalidParameter;
  // This flag decides three things together: whether diffuse colours are allocated, whether they
  // are filled per vertex, and whether the material uses them.
  const bool colours = gVertexColors != nullptr;
  U3dMeshDescription d;
  d.faceCount = gTriangleCount;
  d.positionCount = gVertexCount;
  d.diffuseColorCount = colours ? gVertexCount : 0;
  // Every loop below stops at the first negative result, and that code is returned unchanged.
  // Later steps therefore never run on a mesh that failed to allocate or fill.
  int result = mesh->Allocate(d);
  for (int i = 0; i < gVertexCount && result >= 0; ++i)
    result = mesh->SetPosition(i, gVertices[i].x, gVertices[i].y, gVertices[i].z);
  for (int t = 0; t < gTriangleCount && result >= 0; ++t)
    result = mesh->SetPositionFace(t, static_cast<uint32_t>(gTriangles[t].v0), static_cast<uint32_t>(gTriangles[t].v1),
                                   static_cast<uint32_t>(gTriangles[t].v2));
  if (result < 0) return result;
  // The user is asked during export. Yes stores shading mode 1 and No stores 2.
  mesh->shadingMode = AskYesNo("Flat = Yes   -   Smooth = No", "Shading Style?") ? 1 : 2;
  if (colours) {
    // The file keeps red first (r, g, b, a).
    for (int i = 0; i < gVertexCount && result >= 0; ++i)
      result = mesh->SetDiffuseColor(i, gVertexColors[i].r, gVertexColors[i].g, gVertexColors[i].b, 1.0f);
    // There is one colour per vertex, so each diffuse face uses the same three indices as its
    // position face.
    for (int t = 0; t < gTriangleCount && result >= 0; ++t)
      result = mesh->SetDiffuseFace(t, static_cast<uint32_t>(gTriangles[t].v0), static_cast<uint32_t>(gTriangles[t].v1),
                                    static_cast<uint32_t>(gTriangles[t].v2));
    if (result < 0) return result;
  }
  U3dMeshMaterial material;
  material.diffuseColors = colours;
  material.normals = true;
  result = mesh->SetMaterial(0, material);
  // Every face gets material 0, which is the only one set above.
  for (int t = 0; t < gTriangleCount && result >= 0; ++t) result = mesh->SetFaceMaterial(t, 0);
  return result;
}

int BuildU3DScene(const char* path) {
  U3dScene scene;
  scene.view.name = "Camera1";
  scene.view.resource = "CameraResource1";
  scene.view.attributes = 0;
  scene.view.fieldOfView = 34.515877f;
  scene.view.viewportWidth = 500;
  scene.view.viewportHeight = 500;
  scene.viewResource.name = "CameraResource1";
  scene.viewResource.rootNode = "";  // the world node

  scene.light.name = "PointLight1";
  scene.light.resource = "LightResource1";
  scene.light.transform.m[14] = 100.0f;
  scene.lightResource.name = "LightResource1";
  scene.lightResource.type = 0;
  scene.lightResource.attenuation[0] = 0.0f;
  scene.lightResource.intensity = 1.0f;

  U3dAuthorMesh mesh;
  // The mesh is a local, and scene.mesh points at it. It stays valid because WriteU3dFile is
  // called before this function returns. An authoring error is returned before any file is
  // written.
  const int authored = AuthorU3DMesh(&mesh);
  if (authored < 0) return authored;
  scene.model.name = "ORVScanner_Mesh_1";
  scene.model.resource = "ModelResource1";
  scene.modelResource = "ModelResource1";
  scene.mesh = &mesh;
  scene.quality = 1000;

  scene.material.name = "Material1";
  const float ambient[4] = {0, 0, 0, 1}, diffuse[4] = {0.7f, 0.7f, 0.7f, 1}, specular[4] = {0.3f, 0.3f, 0.3f, 1};
  for (int i = 0; i < 4; ++i) {
    scene.material.ambient[i] = ambient[i];
    scene.material.diffuse[i] = diffuse[i];
    scene.material.specular[i] = specular[i];
    scene.material.emissive[i] = ambient[i];
  }
  scene.material.opacity = 1.0f;
  scene.material.reflectivity = 0.1f;
  scene.shader.name = "ShaderLitTexture1";
  scene.shader.material = "Material1";
  scene.shader.useVertexColors = gVertexColors != nullptr;  // otherwise viewers may show the grey material only

  scene.motion.name = "BoxMotion1";
  scene.motion.trackName = "BoxTrack1";
  // The first key frame keeps its default values and the last is set to time 5, so the motion
  // spans those two frames.
  U3dKeyFrame first, last;
  last.time = 5.0f;
  scene.motion.keyFrames = {first, last};

  U3dModifier shading;
  shading.kind = U3dModifier::Shading;
  // This name matches scene.shader.name, so the shading modifier refers to the shader defined
  // above.
  shading.shaders = {"ShaderLitTexture1"};
  U3dModifier animation;
  animation.kind = U3dModifier::Animation;
  animation.motion = "BoxMotion1";  // the mixer of the same name plays this motion
  animation.playing = animation.loop = animation.sync = true;
  animation.speed = 1.0f;
  U3dModifier lod;
  lod.kind = U3dModifier::LevelOfDetail;
  lod.bias = 1.0f;
  lod.screenSpace = false;
  scene.model.modifiers = {shading, animation, lod};

  // A null path is passed on as an empty string. The result is WriteU3dFile's code, which
  // ExportU3D treats as failure when negative.
  return WriteU3dFile(scene, path ? path : "");
}

bool ExportU3D(const char* path) {
  if (gTriangleCount <= 0 || gVertexCount <= 0 || !gTriangles || !gVertices || !path) return false;
  // Colours are checked only when present; positions and colours are counted together so that the
  // user gets one refusal.
  if (RefuseNonFiniteValues(NonFiniteValues(gVertices, gVertexCount) + NonFiniteValues(gVertexColors, gVertexCount)))
    return false;
  return BuildU3DScene(path) >= 0;
}
