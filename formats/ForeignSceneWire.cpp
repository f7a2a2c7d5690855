// The helper's answer: "OVH1", status (0 failed, 1 parsed, 2 refused by the bridge), reason,
// meshes (counts, colour, the change of the coordinates held as floats, arrays), "END!".
// Native byte order: both ends are the same build on the same machine.
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "formats/ForeignScene.h"

namespace {

constexpr char kMagic[4] = {'O', 'V', 'H', '1'};
constexpr char kEnd[4] = {'E', 'N', 'D', '!'};

void Put(std::string* out, const void* data, size_t size) { out->append(static_cast<const char*>(data), size); }
void PutU32(std::string* out, uint32_t v) { Put(out, &v, 4); }

struct Cursor {
  const char* bytes;
  size_t size;
  size_t at = 0;
  bool Take(void* data, size_t count) {
    if (count > size - at) return false;
    if (count) std::memcpy(data, bytes + at, count);
    at += count;
    return true;
  }
  bool U32(uint32_t* v) { return Take(v, 4); }
  size_t Left() const { return size - at; }
};

template <class T>
bool TakeArray(Cursor* c, std::vector<T>* v, uint32_t count) {
  // The count must fit the bytes that came before anything is sized by it.
  if (static_cast<unsigned long long>(count) * sizeof(T) > c->Left()) return false;
  v->resize(count);
  return c->Take(v->data(), sizeof(T) * count);
}

}  // namespace

namespace {

// The answer's bytes in order, handed to put(data, size) piece by piece: the arrays as they lie in
// the scene, so that no copy of tens of megabytes is made to send them.
template <class Put>
void ForEachAnswerPiece(bool parsed, const ForeignScene& scene, const std::string& reason, Put put) {
  const auto u32 = [&put](uint32_t v) { put(&v, 4); };
  put(kMagic, 4);
  u32(parsed ? 1 : scene.refused ? 2 : 0);
  u32(static_cast<uint32_t>(reason.size()));
  put(reason.data(), reason.size());
  u32(parsed ? static_cast<uint32_t>(scene.meshes.size()) : 0);
  for (size_t m = 0; parsed && m < scene.meshes.size(); ++m) {
    const ForeignMesh& mesh = scene.meshes[m];
    u32(static_cast<uint32_t>(mesh.vertices.size()));
    u32(static_cast<uint32_t>(mesh.texCoords.size()));
    u32(static_cast<uint32_t>(mesh.triangles.size()));
    u32(static_cast<uint32_t>(mesh.colors.size()));
    u32(static_cast<uint32_t>(mesh.polygons.size()));
    const float colour[3] = {mesh.red, mesh.green, mesh.blue};
    put(colour, sizeof colour);
    put(&mesh.moved, sizeof mesh.moved);
    put(mesh.vertices.data(), sizeof(Float3) * mesh.vertices.size());
    put(mesh.texCoords.data(), sizeof(Float2) * mesh.texCoords.size());
    put(mesh.triangles.data(), sizeof(Int3) * mesh.triangles.size());
    put(mesh.colors.data(), sizeof(ColorRGBA) * mesh.colors.size());
    put(mesh.polygons.data(), sizeof(int) * mesh.polygons.size());
  }
  put(kEnd, 4);
}

}  // namespace

std::string EncodeForeignAnswer(bool parsed, const ForeignScene& scene, const std::string& reason) {
  // Sized once: a million triangles make tens of megabytes, copied on every growth otherwise.
  size_t size = 0;
  ForEachAnswerPiece(parsed, scene, reason, [&size](const void*, size_t n) { size += n; });
  std::string out;
  out.reserve(size);
  ForEachAnswerPiece(parsed, scene, reason, [&out](const void* data, size_t n) { Put(&out, data, n); });
  return out;
}

bool WriteForeignAnswer(int fd, bool parsed, const ForeignScene& scene, const std::string& reason) {
  // Small pieces are gathered, the arrays written from where they lie.
  std::string small;
  bool written = true;
  const auto flush = [&](const void* data, size_t size) {
    const char* at = static_cast<const char*>(data);
    while (written && size > 0) {
      const ssize_t n = write(fd, at, size);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) written = false;
      else at += n, size -= static_cast<size_t>(n);
    }
  };
  ForEachAnswerPiece(parsed, scene, reason, [&](const void* data, size_t size) {
    if (size < 4096) {
      Put(&small, data, size);
      return;
    }
    flush(small.data(), small.size());
    small.clear();
    flush(data, size);
  });
  flush(small.data(), small.size());
  return written;
}

bool DecodeForeignAnswer(const std::vector<char>& bytes, bool* parsed, ForeignScene* scene, std::string* reason) {
  return DecodeForeignAnswer(bytes.data(), bytes.size(), parsed, scene, reason);
}

bool DecodeForeignAnswer(const char* bytes, size_t size, bool* parsed, ForeignScene* scene, std::string* reason) {
  Cursor c{bytes, size};
  char magic[4];
  uint32_t status = 0, reasonLength = 0, meshCount = 0;
  if (!c.Take(magic, 4) || std::memcmp(magic, kMagic, 4) != 0 || !c.U32(&status) || !c.U32(&reasonLength) ||
      reasonLength > c.Left())
    return false;
  reason->assign(bytes + c.at, reasonLength);
  c.at += reasonLength;
  if (!c.U32(&meshCount) || meshCount > c.Left()) return false;
  scene->meshes.clear();
  scene->meshes.resize(meshCount);
  for (ForeignMesh& mesh : scene->meshes) {
    uint32_t vertices = 0, texCoords = 0, triangles = 0, colours = 0, polygonInts = 0;
    float colour[3];
    if (!c.U32(&vertices) || !c.U32(&texCoords) || !c.U32(&triangles) || !c.U32(&colours) || !c.U32(&polygonInts) ||
        !c.Take(colour, sizeof colour) || !c.Take(&mesh.moved, sizeof mesh.moved))
      return false;
    if (vertices > 2147483647u || triangles > 2147483647u || (texCoords != 0 && texCoords != vertices) ||
        (colours != 0 && colours != vertices))
      return false;
    mesh.red = colour[0];
    mesh.green = colour[1];
    mesh.blue = colour[2];
    if (!TakeArray(&c, &mesh.vertices, vertices) || !TakeArray(&c, &mesh.texCoords, texCoords) ||
        !TakeArray(&c, &mesh.triangles, triangles) || !TakeArray(&c, &mesh.colors, colours) ||
        !TakeArray(&c, &mesh.polygons, polygonInts))
      return false;
    // The helper checked the indices; a damaged answer must not reach the model anyway.
    for (const Int3& t : mesh.triangles)
      if (t.v0 < 0 || t.v1 < 0 || t.v2 < 0 || t.v0 >= static_cast<int>(vertices) ||
          t.v1 >= static_cast<int>(vertices) || t.v2 >= static_cast<int>(vertices))
        return false;
    // Each cell: a corner count that fits what follows, every corner one of the vertices.
    for (size_t at = 0; at < mesh.polygons.size();) {
      const int corners = mesh.polygons[at++];
      if (corners < 0 || static_cast<size_t>(corners) > mesh.polygons.size() - at) return false;
      for (int k = 0; k < corners; ++k, ++at)
        if (mesh.polygons[at] < 0 || mesh.polygons[at] >= static_cast<int>(vertices)) return false;
    }
  }
  char end[4];
  if (!c.Take(end, 4) || std::memcmp(end, kEnd, 4) != 0 || c.Left() != 0) return false;
  *parsed = status == 1;
  if (!*parsed) scene->meshes.clear();
  scene->refused = status == 2;
  return true;
}
