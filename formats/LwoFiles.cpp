#include "formats/LwoFiles.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/model/PolygonCut.h"
#include "app/seam/UserInterface.h"
#include "formats/BinaryIo.h"
#include "formats/FiniteValues.h"
#include "formats/LoadedModel.h"
#include "formats/ModelFiles.h"
#include "formats/Readers.h"
#include "formats/TextIo.h"

bool ReadVec3BE(LwoCursor* in, Float3* value) {
  if (!in->Has(12)) return false;
  const unsigned char* b = in->bytes + in->pos;
  // The file is left-handed with y up: its (X, Y, Z) is the model's (x, y, -z).
  *value = Float3{FloatFromBits(BigU32(b)), FloatFromBits(BigU32(b + 4)), -FloatFromBits(BigU32(b + 8))};
  in->pos += 12;
  return true;
}

bool ReadChunkID(LwoCursor* in, std::string* id) {
  if (!in->Has(4)) return false;
  id->assign(reinterpret_cast<const char*>(in->bytes + in->pos), 4);
  in->pos += 4;
  return true;
}

bool ReadPaddedString(LwoCursor* in, std::string* text) {
  if (in->pos >= in->size) return false;
  const void* zero = std::memchr(in->bytes + in->pos, 0, in->size - in->pos);
  if (!zero) return false;
  const size_t end = static_cast<const unsigned char*>(zero) - in->bytes;
  text->assign(reinterpret_cast<const char*>(in->bytes + in->pos), end - in->pos);
  in->pos = end + 1;
  if (text->size() % 2 == 0) ++in->pos;  // the pad byte that makes the total even
  return in->pos <= in->size;
}

bool ReadVX(LwoCursor* in, unsigned* index) {
  if (!in->Has(2)) return false;
  const unsigned char* b = in->bytes + in->pos;
  if (b[0] != 0xFF) {
    *index = BigU16(b);
    in->pos += 2;
    return true;
  }
  if (!in->Has(4)) return false;
  *index = BigU32(b) & 0xFFFFFFu;
  in->pos += 4;
  return true;
}

void WriteVec3BE(std::string* out, const Float3& value) {
  PutBigU32(out, BitsOfFloat(value.x));
  PutBigU32(out, BitsOfFloat(value.y));
  PutBigU32(out, BitsOfFloat(-value.z));
}

void WriteVX(std::string* out, unsigned index) {
  if (index < 0xFF00u) {
    PutBigU16(out, index);
  } else {
    PutBigU32(out, 0xFF000000u | (index & 0xFFFFFFu));
  }
}

// ---- reading ------------------------------------------------------------------------

namespace {

void RefuseLwo() {
  ReportFileDataMismatch();
  EndProgressBar();
}

// The polygons of one FACE or PTCH list, cut into triangles (CutPolygon); every index must
// name a point read so far. *polygon numbers them through the file; those of fewer than 3
// corners go to shortFaces, and *crossing gains the polygons that cross themselves.
bool ReadPolygons(LwoCursor in, size_t indexOffset, const std::vector<Float3>& points, std::vector<Int3>* triangles,
                  long long* polygon, ShortFaces* shortFaces, long long* crossing) {
  std::vector<unsigned> corners;
  std::vector<double> p;
  std::vector<int> cut;
  while (in.pos < in.size) {
    if (!in.Has(2)) return false;
    const unsigned n = BigU16(in.bytes + in.pos) & 0x3FFu;
    in.pos += 2;
    if (n < 3) shortFaces->Add(*polygon);
    ++*polygon;
    corners.clear();
    for (unsigned k = 0; k < n; ++k) {
      unsigned index = 0;
      if (!ReadVX(&in, &index)) return false;  // the polygon runs past its chunk
      if (indexOffset + index >= points.size()) return false;
      corners.push_back(static_cast<unsigned>(indexOffset + index));
    }
    if (n < 3) continue;
    p.resize(3 * static_cast<size_t>(n));
    for (unsigned k = 0; k < n; ++k) {
      const Float3& v = points[corners[k]];
      p[3 * k] = v.x, p[3 * k + 1] = v.y, p[3 * k + 2] = v.z;
    }
    if (CutPolygon(p.data(), static_cast<int>(n), &cut) == PolygonCut::Crossing) ++*crossing;
    // Clockwise seen from the front in the file's left-handed frame: counter-clockwise here.
    for (size_t k = 0; k + 2 < cut.size(); k += 3)
      triangles->push_back(Int3{static_cast<int>(corners[cut[k]]), static_cast<int>(corners[cut[k + 2]]),
                                static_cast<int>(corners[cut[k + 1]])});
  }
  return true;
}

}  // namespace

namespace {

// True when a PNTS chunk follows pos before the next LAYR (or the end).
bool PointsFollowInLayer(const unsigned char* bytes, size_t pos, size_t limit) {
  while (pos + 8 <= limit) {
    const uint32_t chunkSize = BigU32(bytes + pos + 4);
    if (std::memcmp(bytes + pos, "LAYR", 4) == 0) return false;
    if (std::memcmp(bytes + pos, "PNTS", 4) == 0) return true;
    if (chunkSize > limit - pos - 8) return false;
    pos += 8 + chunkSize + (chunkSize & 1u);
  }
  return false;
}

}  // namespace

namespace {

const char* const kZerosLoseText =
    ": part of the file may have been lost there (a crash or a copy that did not finish leaves zeros in place of "
    "what was written)";

bool AllZero(const unsigned char* bytes, size_t from, size_t to) {
  for (size_t i = from; i < to; ++i)
    if (bytes[i] != 0) return false;
  return true;
}

// The bytes from..to as hex pairs, the first few of them.
std::string HexBytes(const unsigned char* bytes, size_t from, size_t to) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  for (size_t i = from; i < to && i < from + 8; ++i) {
    if (!hex.empty()) hex += ' ';
    hex += kDigits[bytes[i] >> 4];
    hex += kDigits[bytes[i] & 15];
  }
  return to - from > 8 ? hex + " ..." : hex;
}

// The chunks of a form that ends at limit: each begins with a name and ends inside the form. Empty
// when they hold; else what does not.
std::string ChunkDamage(const unsigned char* bytes, size_t limit) {
  size_t pos = 12;
  while (pos < limit) {
    if (limit - pos < 8) {
      if (AllZero(bytes, pos, limit)) return "from byte " + std::to_string(pos) + " on its form holds only zeros" + kZerosLoseText;
      return "its form ends inside the header of a chunk at byte " + std::to_string(pos);
    }
    const unsigned char* id = bytes + pos;
    bool named = true;
    for (int k = 0; k < 4; ++k) named = named && id[k] >= 0x20 && id[k] <= 0x7E;
    if (!named) {
      if (AllZero(bytes, pos, pos + 4))
        return "from byte " + std::to_string(pos) + " it holds zeros where a chunk should begin" + kZerosLoseText;
      return "at byte " + std::to_string(pos) + " stands no chunk (its name would be \"" +
             PrintableText(std::string_view(reinterpret_cast<const char*>(id), 4), 4) + "\")";
    }
    const uint32_t chunkSize = BigU32(bytes + pos + 4);
    if (chunkSize > limit - pos - 8)
      return "the " + std::string(reinterpret_cast<const char*>(id), 4) + " chunk at byte " + std::to_string(pos) +
             " counts " + std::to_string(chunkSize) + " bytes, which run past the end of its form (byte " +
             std::to_string(limit) + ")";
    pos += 8 + chunkSize + (chunkSize & 1u);
  }
  return std::string();
}

// The form's frame as the IFF chunk sizes give it: the file ends where its FORM says, or in zeros
// after it (a padding), or in a few bytes after a whole form, too few for a chunk, which every
// reader passes over; and its chunks hold. Empty when it holds; else the refusal. *note tells what
// after the form was passed over.
std::string FormDamage(const unsigned char* bytes, size_t size, std::string* note) {
  const unsigned long long formEnd = 8ull + BigU32(bytes + 4);
  if (formEnd > size)
    return "it is cut short: its FORM header counts " + std::to_string(formEnd) + " bytes, but the file holds " +
           std::to_string(size);
  const size_t limit = static_cast<size_t>(formEnd), after = size - limit;
  const bool zerosAfter = AllZero(bytes, limit, size);
  const std::string chunks = ChunkDamage(bytes, limit);
  const std::string bytesAfter = std::to_string(after) + (after == 1 ? " byte" : " bytes");
  if (!zerosAfter && !chunks.empty())
    return "it goes on for " + bytesAfter + " past the end of its form (byte " + std::to_string(limit) +
           "), which its FORM header does not count, and its chunks do not hold: part of it was written twice or "
           "over other data, so its chunks cannot be told apart";
  if (!chunks.empty()) return chunks;
  if (after == 0) return std::string();
  if (zerosAfter) {
    *note = "The file ends in " + std::to_string(after) + " zero bytes after its form (from byte " +
            std::to_string(limit) + "), as a file padded to a block does: they were passed over.";
    return std::string();
  }
  if (after < 8) {
    *note = "The file goes on for " + bytesAfter + " (" + HexBytes(bytes, limit, size) +
            ") after the end of its whole form (byte " + std::to_string(limit) +
            "), too few for a chunk, which its FORM header does not count: " +
            (after == 1 ? "it was passed over." : "they were passed over.");
    return std::string();
  }
  // Enough for a chunk: part of the object that its header leaves out, or other data after it.
  return "it goes on for " + bytesAfter + " past the end of its whole form (byte " + std::to_string(limit) +
         "), which its FORM header does not count (they begin " + HexBytes(bytes, limit, size) +
         "): the program cannot tell whether they are part of the object";
}

}  // namespace

LwoLayerCheck CheckLwoLayers(const unsigned char* bytes, size_t size) {
  LwoLayerCheck check;
  // Objects of LightWave 5 (LWOB, and LWLO with layers): neither our reader nor Assimp builds them.
  if (size >= 12 && std::memcmp(bytes, "FORM", 4) == 0 &&
      (std::memcmp(bytes + 8, "LWOB", 4) == 0 || std::memcmp(bytes + 8, "LWLO", 4) == 0)) {
    RefuseFile("it is a LightWave 5 object (" + std::string(reinterpret_cast<const char*>(bytes + 8), 4) +
               "), which the program does not read: it reads the LWO2 objects of LightWave 6 and later");
    check.sound = false;
    return check;
  }
  if (size < 12 || std::memcmp(bytes, "FORM", 4) != 0 || std::memcmp(bytes + 8, "LWO2", 4) != 0) return check;
  // The library reads a form whose sizes do not hold, or that holds zeros, as far as they lead it.
  std::string note;
  const std::string damage = FormDamage(bytes, size, &note);
  if (!damage.empty()) {
    RefuseFile(damage);
    check.sound = false;
    return check;
  }
  WarnOnceOpened(note);
  const size_t limit = std::min<size_t>(size, static_cast<size_t>(BigU32(bytes + 4)) + 8);
  size_t pos = 12, points = 0;
  int layer = 1, layers = 0, lists = 0;  // lists: the point lists of the layer so far
  while (pos + 8 <= limit) {
    const std::string id(reinterpret_cast<const char*>(bytes + pos), 4);
    const uint32_t chunkSize = BigU32(bytes + pos + 4);
    pos += 8;
    if (chunkSize > limit - pos) return check;
    LwoCursor in{bytes, pos + chunkSize, pos + 4};
    if (id == "LAYR") {
      // Each layer's polygons name its own points: a layer without them has none to name.
      layer = ++layers;
      points = 0;
      lists = 0;
    } else if (id == "PNTS") {
      if (chunkSize % 12 != 0) return check;  // damaged: the readers say so
      points = chunkSize / 12;  // polygons count from the latest point list
      if (++lists > 1) check.severalPointLists = true;
    } else if (id == "POLS") {
      // Every polygon type names points: Assimp reads them all as faces.
      for (long long polygon = 0; in.Has(2); ++polygon) {
        if (BigU16(bytes + in.pos) == 0) {
          // No polygon is written without corners and flags: zeros stand where the list was.
          RefuseFile("the polygons of the POLS chunk at byte " + std::to_string(pos - 8) + " hold zeros from byte " +
                     std::to_string(in.pos) + " on, where polygon " + std::to_string(polygon) +
                     " should give its corners" + kZerosLoseText);
          check.sound = false;
          return check;
        }
        const unsigned n = BigU16(bytes + in.pos) & 0x3FFu;
        in.pos += 2;
        for (unsigned k = 0; k < n; ++k) {
          unsigned index = 0;
          if (!ReadVX(&in, &index)) return check;  // damaged: the readers say so
          if (index < points) continue;
          const std::string held =
              points > 0 ? "the layer's points are numbered 0 to " + std::to_string(points - 1)
              : lists == 0 && PointsFollowInLayer(bytes, pos + chunkSize + (chunkSize & 1u), limit)
                  ? std::string("the layer's points come after its polygons")
                  : std::string("the layer's points are none");
          RefuseFile("polygon " + std::to_string(polygon) + " of layer " + std::to_string(layer) + " names point " +
                     std::to_string(index) + ", but " + held);
          check.sound = false;
          return check;
        }
      }
    }
    pos += chunkSize + (chunkSize & 1u);
  }
  return check;
}

LwoLayerCheck CheckLwoLayers(const char* path) {
  std::vector<unsigned char> bytes;
  if (!ReadWholeFile(path, &bytes)) return LwoLayerCheck();  // the readers say it cannot be opened
  return CheckLwoLayers(bytes.data(), bytes.size());
}

namespace {

// What a file holds that our reader does not take, found on its walk.
struct LwoNotRead {
  long long surfaces = 0, layers = 0;
  bool textures = false, colours = false;
};

// "a, b and c"
std::string Listed(const std::vector<std::string>& parts) {
  std::string text;
  for (size_t k = 0; k < parts.size(); ++k)
    text += (k == 0 ? "" : k + 1 == parts.size() ? " and " : ", ") + parts[k];
  return text;
}

std::string NotReadText(const LwoNotRead& n) {
  std::vector<std::string> parts;
  if (n.surfaces == 1) parts.push_back("its surface's colour");
  if (n.surfaces > 1) parts.push_back("the colours of its " + std::to_string(n.surfaces) + " surfaces");
  if (n.textures) parts.push_back("its texture coordinates");
  if (n.colours) parts.push_back("its vertex colours");
  std::string text = parts.empty() ? std::string() : "it left out " + Listed(parts);
  if (n.layers > 1)
    text += (text.empty() ? "its " : ", and its ") + std::to_string(n.layers) + " layers make one object";
  return text;
}

}  // namespace

std::string OwnLwoReaderWarning(const std::string& libraryReason, const std::string& notRead) {
  return "The library could not read this LightWave object" +
         (libraryReason.empty() ? std::string() : " (" + libraryReason + ")") +
         ". The program's own LightWave reader read it, which takes points and polygons alone" +
         (notRead.empty() ? std::string(".") : ": " + notRead + ".");
}

bool ReadLWOFile(const char* path, LoadedModel* model, std::string* leftOut, std::string* notRead) {
  leftOut->clear();
  if (notRead) notRead->clear();
  std::vector<unsigned char> bytes;
  if (!ReadWholeFile(path, &bytes)) {
    ShowMessageBox("Could not open the file.", "Error", MessageIcon::Error);
    EndProgressBar();
    return false;
  }
  if (!CheckLwoLayers(bytes.data(), bytes.size()).sound) {
    EndProgressBar();
    return false;
  }
  LwoCursor in{bytes.data(), bytes.size(), 0};
  std::string id;
  if (!ReadChunkID(&in, &id) || id != "FORM" || !in.Has(4)) {
    RefuseLwo();
    return false;
  }
  const uint32_t formSize = BigU32(bytes.data() + 4);
  in.pos = 8;
  if (!ReadChunkID(&in, &id) || id != "LWO2") {
    RefuseLwo();
    return false;
  }
  // The walk stays inside both the form and the file.
  const size_t limit = std::min<size_t>(bytes.size(), static_cast<size_t>(formSize) + 8);
  std::vector<Float3> points;
  std::vector<Int3> triangles;
  long long crossing = 0;
  LwoNotRead passedOver;
  size_t indexOffset = 0;
  bool pointsSeen = false;
  long long polygons = 0;
  ShortFaces shortFaces;
  while (in.pos + 8 <= limit) {
    ReadChunkID(&in, &id);
    const uint32_t size = BigU32(bytes.data() + in.pos);
    in.pos += 4;
    if (size > limit - in.pos) {  // the chunk runs past the end of the file or form
      RefuseLwo();
      return false;
    }
    const size_t body = in.pos, end = body + size;
    const size_t next = std::min(limit, end + (size & 1u));
    LwoCursor chunk{bytes.data(), end, body};
    if (id == "LAYR") {
      // Its number, flags and pivot. The pivot is where the layer turns in an animation: its
      // points stand where the file gives them, as the library places them.
      if (!chunk.Has(16)) {
        RefuseLwo();
        return false;
      }
      ++passedOver.layers;
    } else if (id == "SURF") {
      ++passedOver.surfaces;
    } else if ((id == "VMAP" || id == "VMAD") && chunk.Has(4)) {
      const std::string type(reinterpret_cast<const char*>(bytes.data() + body), 4);
      passedOver.textures = passedOver.textures || type == "TXUV";
      passedOver.colours = passedOver.colours || type == "RGB " || type == "RGBA";
    } else if (id == "PNTS") {
      if ((size + (size & 1u)) % 12 != 0) {
        RefuseLwo();
        return false;
      }
      if (points.size() + size / 12 > 2147483647u) {
        RefuseLwo();
        return false;
      }
      indexOffset = points.size();
      pointsSeen = true;
      for (uint32_t i = 0; i < size / 12; ++i) {
        Float3 placed;
        ReadVec3BE(&chunk, &placed);
        for (float value : {placed.x, placed.y, placed.z})
          if (!std::isfinite(value)) {
            // Named by its place among the file's points, from 0.
            RefuseNonFiniteFileValue(value, "point " + std::to_string(points.size()));
            EndProgressBar();
            return false;
          }
        points.push_back(placed);
      }
    } else if (id == "POLS") {
      std::string type;
      if (!pointsSeen || !ReadChunkID(&chunk, &type)) {
        RefuseLwo();
        return false;
      }
      if ((type == "FACE" || type == "PTCH") &&
          !ReadPolygons(chunk, indexOffset, points, &triangles, &polygons, &shortFaces, &crossing)) {
        RefuseLwo();
        return false;
      }
      if (triangles.size() > 2147483647u) {
        RefuseLwo();
        return false;
      }
    }
    in.pos = next;
  }
  if (points.size() < 2 || triangles.empty()) {
    RefuseLwo();
    return false;
  }
  AllocateLoadedModel(model, static_cast<long long>(points.size()), static_cast<long long>(triangles.size()), false);
  std::copy(points.begin(), points.end(), model->vertices.get());
  std::copy(triangles.begin(), triangles.end(), model->triangles.get());
  model->vertexCount = static_cast<int>(points.size());
  model->triangleCount = static_cast<int>(triangles.size());
  *leftOut = shortFaces.Sentence();
  if (notRead) *notRead = NotReadText(passedOver);
  WarnOfCrossingFaces(crossing);
  return true;
}

namespace {

bool InstallLwoFile(const char* path, const std::string* libraryReason) {
  LoadedModel model;
  std::string leftOut, notRead;
  if (!ReadLWOFile(path, &model, &leftOut, &notRead)) return false;
  InstallLoadedModel(&model);
  if (libraryReason) WarnOnceOpened(OwnLwoReaderWarning(*libraryReason, notRead));
  if (!leftOut.empty()) WarnOnceOpened(leftOut);
  return true;
}

}  // namespace

bool ImportLWOFile(const char* path) { return InstallLwoFile(path, nullptr); }

bool ImportLWOFileAfterLibrary(const char* path, const std::string& libraryReason) {
  return InstallLwoFile(path, &libraryReason);
}

// ---- writing ------------------------------------------------------------------------

bool WriteLWO(const char* path) {
  if (!gVertices || !gTriangles || gTriangleCount <= 0 || gVertexCount <= 0) return false;
  if (gVertexCount > 0xFFFFFF) {
    ShowMessageBox("File data is too large or incompatible file.", "Error", MessageIcon::Error);
    return false;
  }
  const char* const text = "Created by ORVScanner v1.4.0";
  const uint32_t textSize = static_cast<uint32_t>((std::strlen(text) + 2) & ~size_t{1});
  unsigned long long polsSize = 4 + 2ULL * gTriangleCount;
  for (int i = 0; i < gTriangleCount; ++i) {
    const Int3& t = gTriangles[i];
    for (int v : {t.v0, t.v1, t.v2}) {
      if (v < 0 || v >= gVertexCount) return false;
      polsSize += v < 0xFF00 ? 2 : 4;
    }
  }
  const unsigned long long formSize = 12ULL * gVertexCount + polsSize + textSize + 76;
  // Sizes are 32-bit: a larger form cannot be described.
  if (formSize > 0xFFFFFFFFULL) {
    ShowMessageBox("File data is too large or incompatible file.", "Error", MessageIcon::Error);
    return false;
  }
  if (RefuseNonFiniteValues(NonFiniteValues(gVertices, gVertexCount))) return false;
  // A file that cannot be made is said by the command, with the system's reason.
  std::FILE* file = OpenForWriting(path, "wb");
  if (!file) return false;
  std::string out;
  auto flush = [&](bool always) {
    if (always || out.size() > (1u << 16)) {
      std::fwrite(out.data(), 1, out.size(), file);
      out.clear();
    }
  };
  out += "FORM";
  PutBigU32(&out, static_cast<uint32_t>(formSize));
  out += "LWO2TEXT";
  PutBigU32(&out, textSize);
  out.append(text, std::strlen(text));
  out.append(textSize - std::strlen(text), '\0');
  out += "TAGS";
  PutBigU32(&out, 8);
  out.append("Default", 8);
  out += "LAYR";
  PutBigU32(&out, 24);
  PutBigU16(&out, 0);
  PutBigU16(&out, 0);
  WriteVec3BE(&out, Float3{});
  out.append("Layer 1", 8);
  out += "PNTS";
  PutBigU32(&out, static_cast<uint32_t>(12ULL * gVertexCount));
  for (int i = 0; i < gVertexCount; ++i) {
    WriteVec3BE(&out, gVertices[i]);
    flush(false);
  }
  out += "POLS";
  PutBigU32(&out, static_cast<uint32_t>(polsSize));
  out += "FACE";
  for (int i = 0; i < gTriangleCount; ++i) {
    PutBigU16(&out, 3);
    WriteVX(&out, static_cast<unsigned>(gTriangles[i].v0));  // clockwise, as the format lists corners
    WriteVX(&out, static_cast<unsigned>(gTriangles[i].v2));
    WriteVX(&out, static_cast<unsigned>(gTriangles[i].v1));
    flush(false);
  }
  flush(true);
  return FinishWriting(file);
}
