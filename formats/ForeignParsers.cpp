#include <assimp/DefaultLogger.hpp>
#include <assimp/LogStream.hpp>
#include <assimp/cimport.h>
#include <assimp/material.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <openctm.h>

#include <algorithm>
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

#include "app/model/PolygonCut.h"
#include "formats/AssimpFileChecks.h"
#include "formats/ColladaTransforms.h"
#include "formats/ForeignScene.h"
#include "formats/LibraryText.h"
#include "formats/TextIo.h"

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
// the text is changed where its rotate axes were made unit axes.
bool CheckColladaDocument(LibraryText* text, std::string* reason) {
  if (!text->held) return true;  // the library says why it cannot read it
  bool rewritten = false;
  if (!CheckColladaTransforms(&text->bytes, reason, &rewritten)) return false;
  text->changed = text->changed || rewritten;
  return true;
}

// The most text held for the checks that is handed to the library as it is (it reads its own copy
// of a larger file, rather than holding two).
constexpr size_t kMostTextHandedOver = 256u << 20;

// The text formats whose missing numbers, or words where numbers belong, the library reads as 0
// without a word, and those it reads cut short as if they were all: checked before it reads them.
bool ChecksReadWhole(const char* path) {
  static const char* const kWholeChecked[] = {".ifc", ".md5mesh", ".md5anim", ".md5camera", ".md5", ".smd", ".uc",
                                              ".lws", ".mot",     ".ase",     ".cob",        ".nff", ".mesh.xml",
                                              ".meshxml", ".dae"};
  for (const char* extension : kWholeChecked)
    if (HasExtension(path, extension)) return true;
  return false;
}

// False with the refusal.
bool CheckTextTheLibraryWouldMisread(const char* path, const LibraryText& file, std::string* reason) {
  const bool nff = HasExtension(path, ".nff");
  const bool ogre = HasExtension(path, ".mesh.xml") || HasExtension(path, ".meshxml");
  std::string text, refusal;
  // An Unreal mesh (.3d) is placed by the class beside it, which the library reads too.
  if (HasExtension(path, ".3d")) {
    std::string classPath(path, std::strlen(path) - 3);
    if (classPath.size() > 2 && (HasExtension(classPath.c_str(), "_d") || HasExtension(classPath.c_str(), "_a")))
      classPath.resize(classPath.size() - 2);
    classPath += ".uc";
    if (!ReadWholeFile(classPath.c_str(), &text)) return true;
    const std::string name = classPath.substr(classPath.rfind('/') + 1);
    if (const char* wide = UnitsName(TextUnitsOfBeginning(reinterpret_cast<const unsigned char*>(text.data()), text.size()))) {
      *reason = "The file cannot be used: the Unreal class beside it (" + name + ") is " + wide +
                " text, which the library does not read (it would place the mesh without the class's scale).";
      return false;
    }
    if (CheckTextIsWhole(classPath.c_str(), text, &refusal)) return true;
    *reason = "The file cannot be used: the Unreal class beside it (" + name + ") " + refusal.substr(3) + ".";
    return false;
  }
  if (!ChecksReadWhole(path) || HasExtension(path, ".dae") || !file.held) return true;  // binary, or the library's
  const std::string& whole = file.bytes;
  if (nff && !CheckNffRecords(whole, &refusal)) {
  } else if (ogre && !CheckOgreXmlVertices(whole, &refusal)) {
  } else if (!CheckTextIsWhole(path, whole, &refusal)) {
  } else {
    return true;
  }
  *reason = "The file cannot be used: " + refusal + ".";
  return false;
}

// Every face of more than three corners cut into triangles as the program's own readers cut theirs
// (their fans recut by CutFannedFaces), before the library's cut runs: the library cuts a face that
// touches itself (two outlines joined by a bridge of no width, a spike) with triangles outside it or
// facing the other way, and one that crosses itself into a shape of its own, told nowhere. A face
// that crosses itself stays the fan from its first corner and is counted: returns how many.
long long CutFacesOfMoreThanThreeCorners(aiMesh* mesh) {
  if (!mesh->mFaces || !mesh->mVertices) return 0;
  // A face of three corners or more that names only vertices of the mesh; the others (points, lines,
  // a face the bridge refuses) stay as they are.
  const auto cut = [mesh](const aiFace& face) {
    if (face.mNumIndices < 3 || !face.mIndices) return false;
    for (unsigned k = 0; k < face.mNumIndices; ++k)
      if (face.mIndices[k] >= mesh->mNumVertices) return false;
    return true;
  };
  size_t bound = 0;
  bool larger = false;
  for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
    const aiFace& face = mesh->mFaces[f];
    const bool cutHere = cut(face);
    bound += cutHere ? face.mNumIndices - 2 : 1;
    larger = larger || (cutHere && face.mNumIndices > 3);
  }
  if (!larger || bound > 0xFFFFFFFFu) return 0;
  aiFace* made = new aiFace[bound];
  size_t at = 0;
  long long crossing = 0;
  // A few thousand faces at a time, each corner a place of its own (the cut goes by positions), so
  // that what the cut reads stays small and in cache; a face's own index list holds a triangle again.
  constexpr size_t kChunkCorners = 1 << 15;
  std::vector<Float3> places;
  std::vector<unsigned> names;
  std::vector<Int3> triangles;
  std::vector<unsigned*> lists;
  FannedFaces fanned;
  for (unsigned f = 0; f < mesh->mNumFaces;) {
    places.clear(), names.clear(), triangles.clear(), lists.clear(), fanned.Clear();
    for (; f < mesh->mNumFaces && places.size() < kChunkCorners; ++f) {
      aiFace& face = mesh->mFaces[f];
      if (!cut(face)) {
        std::swap(made[at].mNumIndices, face.mNumIndices);
        std::swap(made[at++].mIndices, face.mIndices);
        continue;
      }
      const unsigned n = face.mNumIndices;
      const int first = static_cast<int>(places.size());
      fanned.Add(static_cast<long long>(triangles.size()), n);
      for (unsigned k = 0; k < n; ++k) {
        const aiVector3D& v = mesh->mVertices[face.mIndices[k]];
        places.push_back(Float3{v.x, v.y, v.z});
        names.push_back(face.mIndices[k]);
      }
      for (unsigned k = 1; k + 1 < n; ++k)
        triangles.push_back(Int3{first, first + static_cast<int>(k), first + static_cast<int>(k) + 1});
      lists.push_back(face.mIndices);
      face.mIndices = nullptr;
      face.mNumIndices = 0;
    }
    const int count = CutFannedFaces(places.data(), triangles.data(), static_cast<int>(triangles.size()), fanned,
                                     &crossing);
    for (int t = 0; t < count; ++t, ++at) {
      unsigned* list = lists.empty() ? new unsigned[3] : lists.back();
      if (!lists.empty()) lists.pop_back();
      const Int3& c = triangles[static_cast<size_t>(t)];
      list[0] = names[static_cast<size_t>(c.v0)], list[1] = names[static_cast<size_t>(c.v1)],
      list[2] = names[static_cast<size_t>(c.v2)];
      made[at].mNumIndices = 3;
      made[at].mIndices = list;
    }
    for (unsigned* list : lists) delete[] list;
  }
  delete[] mesh->mFaces;
  mesh->mFaces = made;
  mesh->mNumFaces = static_cast<unsigned>(at);
  // The kinds of face the mesh holds now: the library's cut asserts that it has a polygon to cut.
  mesh->mPrimitiveTypes = 0;
  for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
    const unsigned n = mesh->mFaces[f].mNumIndices;
    mesh->mPrimitiveTypes |= n == 1   ? aiPrimitiveType_POINT
                             : n == 2 ? aiPrimitiveType_LINE
                             : n == 3 ? aiPrimitiveType_TRIANGLE
                                      : aiPrimitiveType_POLYGON;
  }
  return crossing;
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
    // The texture coordinates travel with the model and part the joined vertices: a NaN, equal to
    // nothing, would part every vertex that holds it.
    const aiVector3D* t = mesh->mTextureCoords[0];
    if (t && (!std::isfinite(t[i].x) || !std::isfinite(t[i].y) || !std::isfinite(t[i].z))) {
      *reason = "Assimp: vertex " + std::to_string(i) +
                " of a mesh holds a texture coordinate that is not a finite number";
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

// ---- what the library says of the file while it reads it ---------------------------------

// Messages of the library's log that say it left part of the file's data out (or made it up).
// Only these count, not a severity: the library logs errors of intact files too (an SMD file's
// "Bone index overflow", a material it cannot find).
enum class Loss { CutShort, DxfCut, AcVertices, SmdVertex, RawLine, Kinds };
struct LoggedLoss {
  const char* logged;  // a piece of the message
  Loss loss;
};
const LoggedLoss kLoggedLosses[] = {
    {"DXF: EOF reached, but did not encounter DXF EOF marker", Loss::DxfCut},
    {"AC3D: Unexpected EOF: ", Loss::CutShort},
    {"NFF: Unexpected EOF was encountered", Loss::CutShort},
    {"NFF: Unexpected end of file (cone definition not complete)", Loss::CutShort},
    {"AC3D: Unexpected token: not all vertices have been parsed yet", Loss::AcVertices},
    {"Unexpected EOF/EOL while parsing vertex.", Loss::SmdVertex},
    {"Unexpected EOF/EOL while parsing a triangle", Loss::SmdVertex},
    {"A line may have either 9 or 12 floats", Loss::RawLine},
};

// Attached to the library's log for one import: it counts the losses and keeps the first
// message of each kind. The logger itself stays for the process's later imports: one made and
// deleted around each import left the next one's allocations twice as slow.
class LibraryLog : public Assimp::LogStream {
 public:
  LibraryLog() {
    if (Assimp::DefaultLogger::isNullLogger()) Assimp::DefaultLogger::create(nullptr, Assimp::Logger::NORMAL, 0);
    Assimp::DefaultLogger::get()->attachStream(this, Assimp::Logger::Err | Assimp::Logger::Warn);
  }
  ~LibraryLog() override {
    Assimp::DefaultLogger::get()->detachStream(this, Assimp::Logger::Err | Assimp::Logger::Warn);
  }
  LibraryLog(const LibraryLog&) = delete;
  LibraryLog& operator=(const LibraryLog&) = delete;

  void write(const char* message) override {
    for (const LoggedLoss& entry : kLoggedLosses) {
      if (!std::strstr(message, entry.logged)) continue;
      const int k = static_cast<int>(entry.loss);
      if (count_[k]++ == 0) first_[k] = WithoutPrefix(message);
      return;
    }
  }
  int Count(Loss loss) const { return count_[static_cast<int>(loss)]; }
  const std::string& First(Loss loss) const { return first_[static_cast<int>(loss)]; }

 private:
  // "Error, T0: text\n" -> "text"
  static std::string WithoutPrefix(const char* message) {
    const char* text = std::strstr(message, ": ");
    std::string kept = text ? text + 2 : message;
    while (!kept.empty() && (kept.back() == '\n' || kept.back() == '\r')) kept.pop_back();
    return PrintableText(kept, 200);
  }
  int count_[static_cast<int>(Loss::Kinds)] = {};
  std::string first_[static_cast<int>(Loss::Kinds)];
};

// The file's last line that is not blank, its blanks around it left out.
std::string LastLine(const char* path) {
  std::FILE* file = std::fopen(path, "rb");
  if (!file) return std::string();
  char tail[256];
  size_t got = 0;
  if (std::fseek(file, 0, SEEK_END) == 0) {
    const long size = std::ftell(file);
    const long from = size > static_cast<long>(sizeof tail) ? size - static_cast<long>(sizeof tail) : 0;
    if (size >= 0 && std::fseek(file, from, SEEK_SET) == 0) got = std::fread(tail, 1, sizeof tail, file);
  }
  std::fclose(file);
  std::string text(tail, got);
  while (!text.empty() && std::strchr(" \t\r\n", text.back())) text.pop_back();
  const size_t lineStart = text.find_last_of("\r\n");
  std::string last = text.substr(lineStart == std::string::npos ? 0 : lineStart + 1);
  while (!last.empty() && (last[0] == ' ' || last[0] == '\t')) last.erase(0, 1);
  return last;
}

// The refusal of a file the library read only in part, or empty when what it left out is told
// with the model it read (*told).
std::string LossRefusal(const LibraryLog& log, const char* path, std::string* told) {
  const std::string quoted = " (Assimp: \"";
  // A DXF file whose last section is whole lacks no more than the end marker.
  const bool dxfCut = log.Count(Loss::DxfCut) > 0 && strcasecmp(LastLine(path).c_str(), "ENDSEC") != 0;
  if (log.Count(Loss::CutShort) > 0 || dxfCut)
    return "The file cannot be used: it is cut short, so the library read only what comes before the cut" + quoted +
           log.First(log.Count(Loss::CutShort) > 0 ? Loss::CutShort : Loss::DxfCut) + "\").";
  if (log.Count(Loss::AcVertices) > 0)
    return "The file cannot be used: an object's vertex list holds a line that is no vertex (a word where a number "
           "belongs) before as many vertices as its numvert line counts, so its vertices were not all read" +
           quoted + log.First(Loss::AcVertices) + "\").";
  // The library's line numbers are not the file's: the message names none.
  if (log.Count(Loss::SmdVertex) > 0)
    return strcasecmp(LastLine(path).c_str(), "end") == 0
               ? "The file cannot be used: a vertex line holds fewer numbers than a vertex has (its bone, x y z, "
                 "a normal, u v), so that vertex was not read whole."
               : "The file cannot be used: it is cut short inside a triangle, so its last vertex was not read whole.";
  const int lines = log.Count(Loss::RawLine);
  if (lines > 0)
    *told = (lines == 1 ? std::string("1 line of the file was left out: it holds")
                        : std::to_string(lines) + " lines of the file were left out: they hold") +
            " fewer numbers than a triangle's 9 or 12, or a word where a number belongs (a line of this file is "
            "one triangle). The model holds the triangles of the other lines.";
  return std::string();
}

// The library's reason for a file it could not read, the file's text it quotes cut short: a
// number it could not parse is quoted with the rest of the file after it.
std::string ShortLibraryReason(const std::string& reason) {
  const size_t quote = reason.find('"');
  const size_t close = quote == std::string::npos ? std::string::npos : reason.find("\" as ", quote + 1);
  std::string text = reason;
  if (close != std::string::npos) {
    std::string quoted = reason.substr(quote + 1, close - quote - 1);
    // The library shows each line end as '?': the excerpt is the first line, 40 characters at most.
    const size_t lineEnd = quoted.find('?');
    const bool cut = lineEnd != std::string::npos || quoted.size() > 40;
    if (cut) quoted = quoted.substr(0, std::min<size_t>(lineEnd, 40)) + "...";
    text = reason.substr(0, quote + 1) + quoted + reason.substr(close);
  }
  return PrintableText(text, 400);
}

}  // namespace

bool ParseWithAssimp(const char* path, ForeignScene* out, std::string* reason) {
  out->meshes.clear();
  out->refused = false;
  reason->clear();
  // The library reads text only up to a zero, or passes over it: the file is refused before it.
  // What it would refuse or misread of a whole text (a byte-order mark, zeros that end it, XML in
  // UTF-16) is undone in the text it is handed.
  LibraryText text;
  std::string refusal;
  if (!PrepareLibraryText(path, ChecksReadWhole(path), &text, &refusal)) {
    *reason = "The file cannot be used: " + refusal + ".";
    out->refused = true;
    return false;
  }
  if ((HasExtension(path, ".dae") && !CheckColladaDocument(&text, reason)) ||
      !CheckTextTheLibraryWouldMisread(path, text, reason)) {
    out->refused = true;
    return false;
  }
  // Text held for the checks is handed over as it is: the library need not read the file again. A
  // large one is let go of, and the library reads the file itself in the room it held.
  if (!text.changed && text.bytes.size() > kMostTextHandedOver) std::string().swap(text.bytes);
  const bool handed = text.changed || text.held;
  const std::string& zerosNote = text.zerosNote;
  const aiScene* scene = nullptr;
  std::string told;
  long long crossing = 0;
  {
    LibraryLog log;
    // Read before the faces are cut (and sorted by kind), so that the program's cut takes every
    // face of more than three corners; then sorted as the whole flags ask (those steps come last).
    const unsigned cut = aiProcess_Triangulate | aiProcess_SortByPType, read = kAssimpParseFlags & ~cut;
    scene = handed && !text.bytes.empty() ? ImportLibraryText(path, text.bytes, read) : aiImportFile(path, read);
    if (scene) {
      for (unsigned m = 0; scene->mMeshes && m < scene->mNumMeshes; ++m)
        if (scene->mMeshes[m]) crossing += CutFacesOfMoreThanThreeCorners(scene->mMeshes[m]);
      scene = aiApplyPostProcessing(scene, kAssimpParseFlags & cut);
    }
    // Assimp catches its own allocation failures: one is the memory limit reached (a scene of
    // nested instances grows past any), not a fault of the file.
    if (!scene && std::strcmp(aiGetErrorString(), std::bad_alloc().what()) == 0) throw std::bad_alloc();
    const std::string refusal = LossRefusal(log, path, &told);
    if (!refusal.empty()) {
      if (scene) aiReleaseImport(scene);
      *reason = refusal;
      out->refused = true;
      return false;
    }
  }
  if (!scene) {
    *reason = ShortLibraryReason(std::string("Assimp: ") + aiGetErrorString());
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
  // What the library left out, the faces fanned and zeros that end the file, told with the model it read.
  if (ok) {
    std::string words = told;
    for (const std::string& more : {CrossingFacesWarning(crossing), zerosNote})
      if (!more.empty()) words += (words.empty() ? "" : "\n\n") + more;
    *reason = words;
  }
  return ok;
}

// Whether OpenCTM's failed allocation was the memory limit reached for a mesh the file declares
// soundly: a whole header whose comment fits the file and whose counts its data could hold (raw data
// a word an element, compressed at most a few thousand elements a byte). Otherwise the file's counts
// asked for what it cannot hold: its fault.
bool CtmCountsFitFile(const char* path) {
  std::FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  unsigned char head[36];
  const bool whole = std::fread(head, 1, sizeof head, f) == sizeof head && std::fseek(f, 0, SEEK_END) == 0;
  const long size = whole ? std::ftell(f) : -1;
  std::fclose(f);
  if (!whole || size < static_cast<long>(sizeof head) || std::memcmp(head, "OCTM", 4) != 0) return false;
  auto word = [&](int at) {
    return static_cast<unsigned long long>(head[at]) | static_cast<unsigned long long>(head[at + 1]) << 8 |
           static_cast<unsigned long long>(head[at + 2]) << 16 | static_cast<unsigned long long>(head[at + 3]) << 24;
  };
  const unsigned long long vertices = word(12), triangles = word(16), comment = word(32);
  const unsigned long long data = static_cast<unsigned long long>(size) - sizeof head;
  if (vertices == 0 || triangles == 0 || comment > data) return false;
  const bool raw = std::memcmp(head + 8, "RAW\0", 4) == 0;
  const unsigned long long elements = 3 * (vertices + triangles);
  return raw ? elements * 4 <= data - comment : elements <= 4096 * (data - comment + 1);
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
  if (error == CTM_OUT_OF_MEMORY && CtmCountsFitFile(path)) {
    ctmFreeContext(context);
    throw std::bad_alloc();
  }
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
