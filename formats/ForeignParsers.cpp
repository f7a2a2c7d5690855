#include <assimp/cimport.h>
#include <assimp/material.h>
#include <assimp/scene.h>
#include <openctm.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <strings.h>
#include <string>
#include <unordered_map>
#include <vector>

#include "formats/ColladaTransforms.h"
#include "formats/ForeignScene.h"

const char* ForeignFormatName(ForeignFormat format) {
  switch (format) {
    case ForeignFormat::Ctm:
      return "ctm";
    case ForeignFormat::Vtk:
      return "vtk";
    case ForeignFormat::Dicom:
      return "dicom";
    default:
      return "assimp";
  }
}

bool ForeignFormatFromName(const std::string& name, ForeignFormat* format) {
  if (name == "assimp") *format = ForeignFormat::Assimp;
  else if (name == "ctm") *format = ForeignFormat::Ctm;
  else if (name == "vtk") *format = ForeignFormat::Vtk;
  else if (name == "dicom") *format = ForeignFormat::Dicom;
  else return false;
  return true;
}

namespace {

long long TrianglesOfMesh(const aiMesh* mesh) {
  long long n = 0;
  for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
    const unsigned k = mesh->mFaces[f].mNumIndices;
    n += k == 3 ? 1 : k == 4 ? 2 : 0;
  }
  return n;
}

// Only meshes with triangles count: point and line meshes would leave stray
// vertices at the origin.
bool UsableMesh(const aiMesh* mesh) {
  return mesh && mesh->mVertices && mesh->mNumVertices > 0 && mesh->mFaces && TrianglesOfMesh(mesh) > 0;
}

// A vertex's position, normal, first texture coordinates and first colour (absent ones, and
// normals the file does not hold, 0).
struct VertexKey {
  std::array<float, 13> values{};
  bool operator==(const VertexKey& other) const { return values == other.values; }
};

struct VertexKeyHash {
  size_t operator()(const VertexKey& key) const {
    size_t h = 1469598103934665603ull;
    for (float v : key.values) {
      uint32_t bits;
      std::memcpy(&bits, &v, sizeof bits);
      h = (h ^ bits) * 1099511628211ull;
    }
    return h;
  }
};

VertexKey KeyOf(const aiMesh* mesh, unsigned i, bool withNormals) {
  VertexKey key;
  size_t at = 0;
  auto put = [&](float v) { key.values[at++] = v + 0.0f; };  // -0 joins 0
  auto put3 = [&](const aiVector3D& v) { put(v.x), put(v.y), put(v.z); };
  put3(mesh->mVertices[i]);
  at = 3;
  if (mesh->mNormals && withNormals) put3(mesh->mNormals[i]);
  at = 6;
  if (mesh->mTextureCoords[0]) put3(mesh->mTextureCoords[0][i]);
  at = 9;
  if (mesh->mColors[0]) {
    const aiColor4D& c = mesh->mColors[0][i];
    put(c.r), put(c.g), put(c.b), put(c.a);
  }
  return key;
}

bool HasExtension(const char* path, const char* extension) {
  const size_t n = std::strlen(path), e = std::strlen(extension);
  return n >= e && strcasecmp(path + n - e, extension) == 0;
}

// A LightWave object is points and polygons: Assimp makes normals for it from each
// surface's smoothing, flat by default, and gives every polygon corner a vertex of its
// own. The file's points are the vertices there, so those normals do not part them.
bool NormalsComeFromTheFile(const char* path) { return !HasExtension(path, ".lwo"); }

bool ReadWholeFile(const char* path, std::string* text) {
  std::FILE* file = std::fopen(path, "rb");
  if (!file) return false;
  char buffer[1 << 16];
  size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text->append(buffer, got);
  const bool read = std::ferror(file) == 0;
  std::fclose(file);
  return read;
}

// A COLLADA document's transforms, checked before Assimp places the shapes by them: it
// reads a word or a missing number as 0, passes extra numbers over, and scales a shape
// by a rotate's axis. False, with the refusal, for a transform no model holds as written;
// *text holds the document to read when its rotate axes were made unit axes (else empty).
bool CheckColladaDocument(const char* path, std::string* text, std::string* reason) {
  text->clear();
  if (!ReadWholeFile(path, text)) {
    std::string().swap(*text);
    return true;  // the library says why it cannot read it
  }
  bool rewritten = false;
  if (!CheckColladaTransforms(text, reason, &rewritten)) return false;
  if (!rewritten) std::string().swap(*text);  // the library reads the file itself, in the room this held
  return true;
}

// *refused: what the file holds is what was refused (not a fault of the library's scene).
bool MeshFromAssimp(const aiScene* scene, const aiMesh* mesh, bool withNormals, ForeignMesh* out,
                    std::string* reason, bool* refused) {
  if (mesh->mNumVertices > 2147483647u || TrianglesOfMesh(mesh) > 2147483647LL) {
    *reason = "Assimp: a mesh is larger than the program can hold";
    *refused = true;
    return false;
  }
  for (unsigned i = 0; i < mesh->mNumVertices; ++i) {
    const aiVector3D& v = mesh->mVertices[i];
    if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) {
      *reason = "Assimp: vertex " + std::to_string(i) + " of a mesh holds a value that is not a finite number";
      *refused = true;
      return false;
    }
  }
  // Vertices equal in every attribute become one (the first keeps its place).
  std::vector<unsigned> joined(mesh->mNumVertices);
  std::unordered_map<VertexKey, unsigned, VertexKeyHash> firstOf;
  firstOf.reserve(mesh->mNumVertices);
  for (unsigned i = 0; i < mesh->mNumVertices; ++i) {
    const auto found = firstOf.emplace(KeyOf(mesh, i, withNormals), static_cast<unsigned>(out->vertices.size()));
    joined[i] = found.first->second;
    if (!found.second) continue;
    out->vertices.push_back(Float3{mesh->mVertices[i].x, mesh->mVertices[i].y, mesh->mVertices[i].z});
    // Texture coordinates always travel (zero when the file has none): the model keeps one per vertex.
    out->texCoords.push_back(mesh->mTextureCoords[0]
                                 ? Float2{mesh->mTextureCoords[0][i].x, mesh->mTextureCoords[0][i].y}
                                 : Float2{});
  }
  out->triangles.reserve(static_cast<size_t>(TrianglesOfMesh(mesh)));
  for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
    const aiFace& face = mesh->mFaces[f];
    const unsigned* x = face.mIndices;
    if (face.mNumIndices > 0 && !x) {
      *reason = "Assimp: a face without indices";
      return false;
    }
    for (unsigned k = 0; k < face.mNumIndices; ++k)
      if (x[k] >= mesh->mNumVertices) {
        *reason = "Assimp: a face names a vertex outside its mesh";
        return false;
      }
    auto at = [&](int k) { return static_cast<int>(joined[x[k]]); };
    if (face.mNumIndices == 3 || face.mNumIndices == 4) out->triangles.push_back(Int3{at(0), at(1), at(2)});
    if (face.mNumIndices == 4) out->triangles.push_back(Int3{at(0), at(2), at(3)});
  }
  if (scene->mMaterials && mesh->mMaterialIndex < scene->mNumMaterials && scene->mMaterials[mesh->mMaterialIndex]) {
    aiColor4D colour(0, 0, 0, 0);
    if (aiGetMaterialColor(scene->mMaterials[mesh->mMaterialIndex], "$clr.diffuse", 0, 0, &colour) == AI_SUCCESS) {
      out->red = colour.r;
      out->green = colour.g;
      out->blue = colour.b;
    } else {
      out->red = out->green = out->blue = 0.6f;
    }
  }
  return true;
}

}  // namespace

bool ParseWithAssimp(const char* path, ForeignScene* out, std::string* reason) {
  out->meshes.clear();
  out->refused = false;
  std::string document;
  if (HasExtension(path, ".dae") && !CheckColladaDocument(path, &document, reason)) {
    out->refused = true;
    return false;
  }
  const aiScene* scene = document.empty() || document.size() > 0xFFFFFFFFu
                             ? aiImportFile(path, kAssimpParseFlags)
                             : aiImportFileFromMemory(document.data(), static_cast<unsigned>(document.size()),
                                                      kAssimpParseFlags, "dae");
  if (!scene) {
    // Assimp catches its own allocation failures: one is the memory limit reached (a scene of
    // nested instances grows past any), not a fault of the file.
    if (std::strcmp(aiGetErrorString(), std::bad_alloc().what()) == 0) throw std::bad_alloc();
    *reason = std::string("Assimp: ") + aiGetErrorString();
    return false;
  }
  bool ok = true;
  if (scene->mFlags & AI_SCENE_FLAGS_INCOMPLETE) {
    *reason = "Assimp: the scene is incomplete";
    ok = false;
  }
  for (unsigned m = 0; ok && m < scene->mNumMeshes; ++m) {
    const aiMesh* mesh = scene->mMeshes ? scene->mMeshes[m] : nullptr;
    if (!UsableMesh(mesh)) continue;
    out->meshes.emplace_back();
    ok = MeshFromAssimp(scene, mesh, NormalsComeFromTheFile(path), &out->meshes.back(), reason, &out->refused);
  }
  aiReleaseImport(scene);
  if (!ok) out->meshes.clear();
  return ok;
}

bool ParseCtm(const char* path, ForeignScene* out, std::string* reason) {
  out->meshes.clear();
  CTMcontext context = ctmNewContext(CTM_IMPORT);
  if (!context) {
    *reason = "OpenCTM: no context";
    return false;
  }
  auto failWith = [&](const std::string& text) {
    *reason = "OpenCTM: " + text;
    ctmFreeContext(context);
    return false;
  };
  ctmLoad(context, path);
  const CTMenum error = ctmGetError(context);
  if (error != CTM_NONE) return failWith(ctmErrorString(error));
  const CTMuint vertexCount = ctmGetInteger(context, CTM_VERTEX_COUNT);
  const CTMfloat* vertices = ctmGetFloatArray(context, CTM_VERTICES);
  const CTMuint triangleCount = ctmGetInteger(context, CTM_TRIANGLE_COUNT);
  const CTMuint* indices = ctmGetIntegerArray(context, CTM_INDICES);
  if (!vertices || !indices || vertexCount == 0 || triangleCount == 0) return failWith("the file holds no mesh");
  if (vertexCount > 2147483647u || triangleCount > 2147483647u) return failWith("the mesh is too large");
  for (CTMuint i = 0; i < 3 * static_cast<unsigned long long>(triangleCount); ++i)
    if (indices[i] >= vertexCount) return failWith("a triangle names a vertex outside the mesh");
  for (unsigned long long i = 0; i < 3ULL * vertexCount; ++i)
    if (!std::isfinite(vertices[i]))
      return failWith("vertex " + std::to_string(i / 3) + " holds a value that is not a finite number");
  ForeignMesh mesh;
  mesh.vertices.resize(vertexCount);
  for (CTMuint i = 0; i < vertexCount; ++i)
    mesh.vertices[i] = Float3{vertices[3 * i], vertices[3 * i + 1], vertices[3 * i + 2]};
  mesh.triangles.resize(triangleCount);
  for (CTMuint i = 0; i < triangleCount; ++i)
    mesh.triangles[i] = Int3{static_cast<int>(indices[3 * i]), static_cast<int>(indices[3 * i + 1]),
                             static_cast<int>(indices[3 * i + 2])};
  ctmFreeContext(context);
  out->meshes.push_back(std::move(mesh));
  return true;
}

bool ParseForeign(ForeignFormat format, const char* path, ForeignScene* scene, std::string* reason) {
  if (format == ForeignFormat::Ctm) return ParseCtm(path, scene, reason);
  if (format == ForeignFormat::Assimp) return ParseWithAssimp(path, scene, reason);
  *reason = "this format is read by the helper's VTK readers";
  return false;
}
