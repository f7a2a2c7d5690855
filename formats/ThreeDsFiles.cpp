/*
 * Reads and writes 3D Studio mesh files. Reading walks the chunk tree three times, each over a
 * fresh copy of the file. Pass 1 counts meshes; pass 2 records each mesh's list sizes into records
 * the caller made; pass 3 fills the arrays allocated from those sizes. Every pass checks that the
 * counts still agree. Colours come separately from lib3ds, which is fed from memory a rebuilt copy
 * of checked chunks, and are matched back to records by name. Import3DSFile joins the records into
 * one model, and Chunk3DSWriter writes chunks whose zero lengths are patched by seeking back.
 */
#include "formats/ThreeDsFiles.h"

#include <lib3ds/file.h>
#include <lib3ds/io.h>
#include <lib3ds/material.h>
#include <lib3ds/mesh.h>

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>

#include "app/seam/UserInterface.h"
#include "formats/BinaryIo.h"
#include "formats/FiniteValues.h"
#include "formats/LoadedModel.h"
#include "formats/Readers.h"
#include "formats/TextIo.h"

const char* const kNoObjectText = "File does not have any object. Please try again with different file.";

// ---- the chunk walk -------------------------------------------------------------

namespace {

// These are the chunk ids the walk enters or reads; every other id is skipped whole.
enum : unsigned {
  kMainChunk = 0x4D4D,
  kEditorChunk = 0x3D3D,
  kNamedObject = 0x4000,
  kTriangleMesh = 0x4100,
  kVertexList = 0x4110,
  kFaceList = 0x4120,
  kMappingList = 0x4140,
};

// One bit per list kind is kept for each object in pass 2, so a repeated list is caught.
enum ListBits : unsigned char { kHasVertices = 1, kHasFaces = 2, kHasMapping = 4 };

// Carries one pass's state between WalkChunks and TakeList. records and recordCount are set only
// for passes 2 and 3, and RunPass sizes lists and mappingCounts for pass 2.
struct WalkState {
  int pass = 1;
  std::string why;                       // what is malformed, for the user; empty when not told
  ImportedObject* records = nullptr;
  int recordCount = 0;
  int objects = 0;                       // triangle-mesh chunks met so far
  std::vector<unsigned char> lists;      // pass 2: which lists each object has had
  std::vector<int> mappingCounts;        // pass 2: mapping pairs per object
};

// "0x4110": a chunk's id as 3D Studio's documents write it.
std::string HexId(unsigned id) {
  char text[8];
  // Masking keeps the text within its eight bytes: "0x", at most four hex digits and the
  // terminator.
  std::snprintf(text, sizeof text, "0x%04X", id & 0xFFFFu);
  return text;
}

// "object 2 ("Box02")": objects are counted by their meshes, as every refusal counts them.
std::string ObjectName(int number, const std::string& name) {
  return "object " + std::to_string(number) + " (" + QuotedWord(name) + ")";
}

// One list chunk's data into the current record; false, with *why, when it cannot be taken.
bool TakeList(WalkState* s, unsigned id, int current, const unsigned char* data, unsigned n, const std::string& mesh,
              size_t at, std::string* why) {
  // current comes from this pass's mesh count, which may exceed the records made from an earlier
  // pass.
  if (current < 0 || current >= s->recordCount) {
    *why = "it changed while it was read";
    return false;
  }
  ImportedObject& o = s->records[current];
  const char* list = id == kVertexList ? "vertex list" : id == kFaceList ? "face list" : "list of texture coordinates";
  // Pass 2 only records the count n; the list's data is not read.
  if (s->pass == 2) {
    const unsigned char bit = id == kVertexList ? kHasVertices : id == kFaceList ? kHasFaces : kHasMapping;
    // A second list would write over the first one's room.
    if (s->lists[current] & bit) {
      *why = mesh + " holds a second " + list + " (at byte " + std::to_string(at) + "), where a mesh has one";
      return false;
    }
    s->lists[current] |= bit;
    if (id == kVertexList) o.vertexCount = static_cast<int>(n);
    if (id == kFaceList) o.faceCount = static_cast<int>(n);
    if (id == kMappingList) s->mappingCounts[current] = static_cast<int>(n);
    return true;
  }
  // Pass 3: the counts are those of pass 2 unless the file changed in between.
  *why = "it changed while it was read";
  if (id == kVertexList) {
    // Each vertex is 12 bytes: three little-endian floats. WalkChunks has already checked that the
    // chunk holds 2 + 12n bytes.
    if (static_cast<int>(n) != o.vertexCount || (n && !o.vertices)) return false;
    for (unsigned i = 0; i < n; ++i, data += 12)
      o.vertices[i] = Float3{FloatFromBits(LittleU32(data)), FloatFromBits(LittleU32(data + 4)),
                             FloatFromBits(LittleU32(data + 8))};
  } else if (id == kFaceList) {
    // A face is 8 bytes: three 16-bit vertex numbers, then a 16-bit field skipped here. Indices
    // are checked against the vertex count after the walk.
    if (static_cast<int>(n) != o.faceCount || (n && !o.faces)) return false;
    for (unsigned i = 0; i < n; ++i, data += 8)
      o.faces[i] = Int3{LittleU16(data), LittleU16(data + 2), LittleU16(data + 4)};
  } else {
    // There may be fewer texture coordinates than vertices, but not more, because texCoords is
    // sized by vertexCount.
    if (static_cast<int>(n) > o.vertexCount || (n && !o.texCoords)) return false;
    for (unsigned i = 0; i < n; ++i, data += 8)
      o.texCoords[i] = Float2{FloatFromBits(LittleU32(data)), FloatFromBits(LittleU32(data + 4))};
  }
  why->clear();
  return true;
}

// The flat walk of one pass. Every chunk must lie inside the chunk that holds it (and the
// file) and be at least a header long, so the read position always moves forward and never
// leaves the bytes. False, with s->why saying what is wrong and where, for a malformed file.
bool WalkChunks(const std::vector<unsigned char>& bytes, WalkState* s) {
  const size_t size = bytes.size();
  const unsigned char* b = bytes.data();
  size_t pos = 0;
  int current = -1;
  std::string lastName;
  // The chunks that hold the read position, innermost last: where each ends, and its name.
  struct Holder {
    size_t end;
    std::string name;
  };
  // Holders are popped as pos reaches their end, so the innermost one bounds the next chunk. A
  // chunk that overruns it is refused rather than read past.
  std::vector<Holder> holders;
  auto fail = [s](const std::string& why) {
    s->why = why;
    return false;
  };
  while (pos < size) {
    while (!holders.empty() && pos >= holders.back().end) holders.pop_back();
    // After the pops, pos lies before limit, so limit - pos is positive.
    const size_t limit = holders.empty() ? size : holders.back().end;
    const std::string holder = holders.empty() ? "the file" : holders.back().name;
    if (limit - pos < 6)
      return fail("a chunk's header (at byte " + std::to_string(pos) + ") runs past the end of " + holder +
                  ", which ends at byte " + std::to_string(limit));
    const unsigned id = LittleU16(b + pos);
    const uint32_t length = LittleU32(b + pos + 2);
    const size_t body = pos + 6, end = pos + length;
    // object names the mesh last counted, which is the mesh that list chunks belong to; name
    // labels this chunk in any refusal.
    const std::string object = ObjectName(s->objects, lastName);
    const std::string name = id == kMainChunk ? "the main chunk"
                             : id == kEditorChunk ? "the editor chunk"
                             : id == kNamedObject ? "object " + std::to_string(s->objects + 1)
                             : id == kTriangleMesh ? "the mesh of " + ObjectName(s->objects + 1, lastName)
                             : current >= 0 && id == kVertexList ? "the vertex list of " + object
                             : current >= 0 && id == kFaceList ? "the face list of " + object
                             : current >= 0 && id == kMappingList ? "the texture coordinates of " + object
                                                                  : "chunk " + HexId(id);
    // Lengths below 6 are refused so that each step moves pos forward; a zero length would
    // otherwise loop forever.
    if (length < 6)
      return fail(name + " at byte " + std::to_string(pos) + " counts " + std::to_string(length) +
                  " bytes, fewer than its own header's 6");
    if (length > limit - pos)
      return fail(name + " runs past the end of " + holder + ": it counts " + std::to_string(length) +
                  " bytes from byte " + std::to_string(pos) + ", and " + holder + " ends at byte " +
                  std::to_string(limit));
    switch (id) {
      case kMainChunk:
      case kEditorChunk:
        // Containers are entered: their end joins the holders, and reading continues at their
        // first sub-chunk.
        holders.push_back({end, name});
        pos = body;
        break;
      case kNamedObject: {
        // The object's name runs to the first zero within the chunk, and its sub-chunks start
        // right after that zero.
        const void* zero = std::memchr(b + body, 0, end - body);
        if (!zero)
          return fail("the name of " + name + " (at byte " + std::to_string(body) +
                      ") has no end: no zero byte stands within its chunk");
        const size_t nameEnd = static_cast<const unsigned char*>(zero) - b;
        lastName.assign(reinterpret_cast<const char*>(b + body), nameEnd - body);
        holders.push_back({end, ObjectName(s->objects + 1, lastName)});
        pos = nameEnd + 1;
        break;
      }
      case kTriangleMesh:
        // Meshes, not named objects, are numbered. Each mesh chunk takes the next record, so an
        // object with two meshes fills two records of the same name.
        current = s->objects++;
        if (s->pass > 1) {
          if (current >= s->recordCount) return fail("it changed while it was read");
          ImportedObject& o = s->records[current];
          // The record's name is zero-filled, then copied and cut to the array's size. A name that
          // fills the array keeps no terminator, hence strnlen wherever names are read back.
          std::memset(o.name, 0, sizeof o.name);
          std::memcpy(o.name, lastName.data(), std::min(lastName.size(), sizeof o.name));
        }
        holders.push_back({end, name});
        pos = body;
        break;
      case kVertexList:
      case kFaceList:
      case kMappingList: {
        const char* list = id == kVertexList ? "a vertex list" : id == kFaceList ? "a face list"
                                                                                 : "a list of texture coordinates";
        // A list belongs only directly inside a mesh: the innermost holder's name must start with
        // "the mesh of ". So a list outside any mesh, or inside a face list's sub-chunks, is
        // refused.
        if (current < 0 || holders.empty() || holders.back().name.rfind("the mesh of ", 0) != 0)
          return fail(std::string(list) + " (at byte " + std::to_string(pos) + ") stands outside any object's mesh");
        if (end - body < 2) return fail(name + " (at byte " + std::to_string(pos) + ") holds no count");
        const unsigned n = LittleU16(b + body);
        const size_t each = id == kVertexList ? 12 : 8;
        // n is at most 65535, so n * each cannot overflow. For example, 10 vertices need 2 + 120
        // bytes of body.
        if (2 + n * each > end - body)
          return fail(name + " counts " + std::to_string(n) +
                      (id == kVertexList ? " vertices" : id == kFaceList ? " faces" : " texture coordinates") +
                      ", more than its " + std::to_string(length) + " bytes hold");
        if (s->pass > 1 && !TakeList(s, id, current, b + body + 2, n, holders.back().name, pos, &s->why)) return false;
        // The face list's own sub-chunks (materials, smoothing) follow its data.
        if (id == kFaceList) holders.push_back({end, name});
        // A face list is entered right after its faces so its sub-chunks are walked in turn; other
        // lists are skipped to their end.
        pos = id == kFaceList ? body + 2 + n * each : end;
        break;
      }
      default:
        pos = end;
    }
  }
  // Passes 2 and 3 must meet exactly the meshes pass 1 counted; otherwise the records do not fit
  // this file.
  if (s->pass > 1 && s->objects != s->recordCount) return fail("it changed while it was read");
  if (s->pass == 2)
    for (int i = 0; i < s->recordCount; ++i)
      if (s->mappingCounts[i] > s->records[i].vertexCount)
        return fail(ObjectName(i + 1, std::string(s->records[i].name, strnlen(s->records[i].name, sizeof s->records[i].name))) +
                    " has " + std::to_string(s->mappingCounts[i]) + " texture coordinates, more than its " +
                    std::to_string(s->records[i].vertexCount) + " vertices");
  // Face numbers come from unsigned 16-bit fields, so only the upper bound needs checking, and by
  // pass 3 the faces are filled.
  if (s->pass == 3)
    for (int i = 0; i < s->recordCount; ++i) {
      const ImportedObject& o = s->records[i];
      for (int f = 0; f < o.faceCount; ++f)
        for (int v : {o.faces[f].v0, o.faces[f].v1, o.faces[f].v2})
          if (v >= o.vertexCount) {
            s->why = "face " + std::to_string(f) + " of object " + std::to_string(i + 1) + " names vertex " +
                     std::to_string(v) + ", but the object has " +
                     (o.vertexCount == 1 ? std::string("1 vertex") : std::to_string(o.vertexCount) + " vertices");
            return false;
          }
    }
  return true;
}

// Where a file whose main chunk runs past its end is cut: "it ends after 1350 of its 1500
// bytes, within the vertex list of object 2 ("Box02")". Empty for any other file.
std::string WhereCut(const std::vector<unsigned char>& bytes) {
  const size_t size = bytes.size();
  const unsigned char* b = bytes.data();
  // Only a file whose main chunk claims more bytes than the file has is described. If the main
  // chunk fits, the result is empty and RunPass keeps the walk's own reason.
  if (size < 6 || LittleU16(b) != kMainChunk || LittleU32(b + 2) <= size) return std::string();
  std::string within = "the main chunk", objectName;
  int meshes = 0;
  // Down through the chunks that hold others, to the innermost one the end falls in.
  size_t pos = 6;
  // Whole chunks are stepped over. A container that holds the end is entered past its 6-byte
  // header (a named object past its name), and the first leaf that holds the end stops the
  // descent.
  while (pos < size) {
    if (size - pos < 6) {
      within = "a chunk's header in " + within;
      break;
    }
    const unsigned id = LittleU16(b + pos);
    const uint32_t length = LittleU32(b + pos + 2);
    if (length < 6) break;  // malformed as well as cut: the end is told as it is
    const bool holdsTheEnd = length > size - pos;
    // A mesh is counted as soon as its header is met, whole or cut, so object numbers agree with
    // the walk's.
    if (id == kTriangleMesh) ++meshes;
    if (!holdsTheEnd) {
      // A whole object before the end: its meshes count.
      const void* zero = id == kNamedObject ? std::memchr(b + pos + 6, 0, length - 6) : nullptr;
      // A complete named object's sub-chunks after its name are scanned one level down for meshes,
      // stopping at the first that does not fit.
      if (zero) {
        const size_t end = pos + length;
        for (size_t at = static_cast<size_t>(static_cast<const unsigned char*>(zero) - b) + 1; end - at >= 6;) {
          const uint32_t part = LittleU32(b + at + 2);
          if (part < 6 || part > end - at) break;
          if (LittleU16(b + at) == kTriangleMesh) ++meshes;
          at += part;
        }
      }
      pos += length;
      continue;
    }
    // Objects are counted by their meshes, as the other refusals count them.
    const std::string object = "object " + std::to_string(meshes) +
                               (objectName.empty() ? "" : " (" + QuotedWord(objectName) + ")");
    // The editor chunk, named objects and meshes are entered, so the end can be placed as deep as
    // one of a mesh's lists.
    if (id == kEditorChunk) {
      within = "the editor chunk";
    } else if (id == kNamedObject) {
      // The name may itself be cut, so memchr is bounded by the file's end rather than the chunk's
      // claimed length.
      const void* zero = pos + 6 < size ? std::memchr(b + pos + 6, 0, size - pos - 6) : nullptr;
      if (!zero) {
        within = "the name of an object";
        break;
      }
      objectName.assign(reinterpret_cast<const char*>(b + pos + 6), static_cast<const unsigned char*>(zero) - (b + pos + 6));
      within = "object " + std::to_string(meshes + 1) + " (" + QuotedWord(objectName) + ")";
      pos = static_cast<size_t>(static_cast<const unsigned char*>(zero) - b) + 1;
      continue;
    } else if (id == kTriangleMesh) {
      within = "the mesh of " + object;
    } else {
      // Any other chunk that holds the end is a leaf here. Chunks other than lists are placed
      // within their holder, unless that holder is the editor chunk.
      within = id == kVertexList ? "the vertex list of " + object
               : id == kFaceList ? "the face list of " + object
               : id == kMappingList ? "the texture coordinates of " + object
                                    : "chunk " + HexId(id) + (within == "the editor chunk" ? "" : " of " + within);
      break;
    }
    pos += 6;
  }
  return "it ends after " + std::to_string(size) + " of its " + std::to_string(LittleU32(b + 2)) +
         " bytes (as its main chunk counts them), within " + within;
}

// Each pass reads the file afresh, which is why the later passes check that the counts still
// match.
ThreeDsWalk RunPass(const char* path, WalkState* s) {
  std::vector<unsigned char> bytes;
  if (!ReadWholeFile(path, &bytes)) return ThreeDsWalk::CannotOpen;
  if (s->pass == 2) {
    // Pass 2's per-object tables are sized to the records before the walk indexes them.
    s->lists.assign(s->recordCount, 0);
    s->mappingCounts.assign(s->recordCount, 0);
  }
  if (WalkChunks(bytes, s)) return ThreeDsWalk::Read;
  // A file cut short is told where, whatever the walk stumbled on first.
  const std::string cut = WhereCut(bytes);
  if (!cut.empty()) s->why = cut;
  return ThreeDsWalk::Malformed;
}

// Tells the user why a malformed file is refused (the generic words without a reason).
ThreeDsWalk TellMalformed(const std::string& why) {
  if (why.empty()) ReportFileDataMismatch();
  else RefuseFile(why);
  return ThreeDsWalk::Refused;
}

}  // namespace

// objectCount is set even when the walk fails, to the number of meshes met before it stopped.
ThreeDsWalk Count3DSObjects(const char* path, int* objectCount, std::string* why) {
  WalkState s;
  const ThreeDsWalk result = RunPass(path, &s);
  *objectCount = s.objects;
  if (why) *why = s.why;
  return result;
}

// records must have recordCount entries, as counted by pass 1. This pass writes only names,
// vertexCount and faceCount.
ThreeDsWalk Count3DSObjectElements(const char* path, ImportedObject* records, int recordCount, std::string* why) {
  WalkState s;
  s.pass = 2;
  s.records = records;
  s.recordCount = recordCount;
  const ThreeDsWalk result = RunPass(path, &s);
  if (why) *why = s.why;
  return result;
}

// records must hold arrays sized by pass 2: vertices and texCoords by vertexCount, faces by
// faceCount.
ThreeDsWalk Read3DSObjects(const char* path, ImportedObject* records, int recordCount, std::string* why) {
  WalkState s;
  s.pass = 3;
  s.records = records;
  s.recordCount = recordCount;
  const ThreeDsWalk result = RunPass(path, &s);
  if (why) *why = s.why;
  return result;
}

// Runs the three passes, allocating between them; records is set only after all of them succeed. A
// Malformed result is told to the user here and returned as Refused, while CannotOpen passes
// through untold.
ThreeDsWalk Read3DSObjectRecords(const char* path, std::unique_ptr<ImportedObject[]>* records, int* recordCount) {
  records->reset();
  *recordCount = 0;
  int count = 0;
  std::string why;
  ThreeDsWalk result = Count3DSObjects(path, &count, &why);
  if (result == ThreeDsWalk::Malformed) return TellMalformed(why);
  // When there are no objects, this returns Read with no records; Import3DSFile then refuses on
  // its zero sums.
  if (result != ThreeDsWalk::Read || count == 0) return result;
  // The objects are read beside the model: short of memory, the open refuses and the model stays.
  std::unique_ptr<ImportedObject[]> made(NewModelArray<ImportedObject>(count));
  if (!made) ThrowAllocationFailure(0);
  result = Count3DSObjectElements(path, made.get(), count, &why);
  if (result == ThreeDsWalk::Malformed) return TellMalformed(why);
  if (result != ThreeDsWalk::Read) return result;
  for (int i = 0; i < count; ++i) {
    ImportedObject& o = made[i];
    // texCoords are sized by vertexCount, since pass 2 allowed up to one pair per vertex.
    o.vertices = NewModelArray<Float3>(o.vertexCount);
    if (!o.vertices) ThrowAllocationFailure(0);
    o.texCoords = NewModelArray<Float2>(o.vertexCount);
    if (!o.texCoords) ThrowAllocationFailure(4);
    o.faces = NewModelArray<Int3>(o.faceCount);
    if (!o.faces) ThrowAllocationFailure(1);
  }
  result = Read3DSObjects(path, made.get(), count, &why);
  if (result == ThreeDsWalk::Malformed) return TellMalformed(why);
  if (result != ThreeDsWalk::Read) return result;
  // Only vertex positions are checked for finite values, and the first non-finite one is reported
  // with its object and vertex number.
  for (int i = 0; i < count; ++i)
    for (int v = 0; v < made[i].vertexCount; ++v)
      for (float value : {made[i].vertices[v].x, made[i].vertices[v].y, made[i].vertices[v].z})
        if (!std::isfinite(value)) {
          RefuseNonFiniteFileValue(value, "vertex " + std::to_string(v) + " of object " + std::to_string(i + 1));
          return ThreeDsWalk::Refused;
        }
  *records = std::move(made);
  *recordCount = count;
  return result;
}

// ---- colours through lib3ds --------------------------------------------------------

namespace {

// lib3ds trusts every length and index of a file (a face-material list naming a face
// the mesh does not have writes past its faces), so it is given a copy rebuilt from
// checked chunks: the materials' names and diffuse colours, and per mesh its name and
// its first face's material. Everything else of the file is left out.
struct ChunkSpan {
  unsigned id;
  size_t body, end;
};

// The sub-chunks of [begin, end); stops at the first that does not fit.
std::vector<ChunkSpan> SubChunks(const std::vector<unsigned char>& b, size_t begin, size_t end) {
  std::vector<ChunkSpan> spans;
  // A chunk shorter than its header, or longer than what remains, ends the list, so later
  // sub-chunks are not looked at.
  while (begin < end && end - begin >= 6) {
    const uint32_t length = LittleU32(&b[begin + 2]);
    if (length < 6 || length > end - begin) break;
    spans.push_back(ChunkSpan{LittleU16(&b[begin]), begin + 6, begin + length});
    begin += length;
  }
  return spans;
}

// A zero-terminated name of at most 63 characters at [at, end); false otherwise.
bool TakeName(const std::vector<unsigned char>& b, size_t at, size_t end, std::string* name, size_t* after) {
  // The search covers at most 64 bytes, so a name with no zero in that room is refused. On
  // success, after points just past the zero.
  const size_t room = std::min<size_t>(end - at, 64);
  const void* zero = std::memchr(&b[at], 0, room);
  if (!zero) return false;
  const size_t stop = static_cast<const unsigned char*>(zero) - b.data();
  name->assign(reinterpret_cast<const char*>(&b[at]), stop - at);
  *after = stop + 1;
  return true;
}

bool TakeDiffuse(const std::vector<unsigned char>& b, const ChunkSpan& diffuse, float rgb[3]) {
  for (const ChunkSpan& c : SubChunks(b, diffuse.body, diffuse.end)) {
    // The first colour sub-chunk decides. The float form needs 12 bytes and finite values; the
    // byte form needs 3 bytes, each divided by 255. For example, bytes 255, 128, 0 give 1, 0.502,
    // 0.
    if ((c.id == 0x0010 || c.id == 0x0013) && c.end - c.body >= 12) {
      for (int k = 0; k < 3; ++k) rgb[k] = FloatFromBits(LittleU32(&b[c.body + 4 * k]));
      return std::isfinite(rgb[0]) && std::isfinite(rgb[1]) && std::isfinite(rgb[2]);
    }
    if ((c.id == 0x0011 || c.id == 0x0012) && c.end - c.body >= 3) {
      for (int k = 0; k < 3; ++k) rgb[k] = b[c.body + k] / 255.0f;
      return true;
    }
  }
  return false;
}

// The material of face 0 from a face list's material groups (the last group naming it wins).
std::string FirstFaceMaterial(const std::vector<unsigned char>& b, const ChunkSpan& faces) {
  // The group sub-chunks follow the 2 + 8n bytes of faces. A list with no faces has no face 0 to
  // colour.
  if (faces.end - faces.body < 2) return std::string();
  const size_t n = LittleU16(&b[faces.body]);
  if (2 + 8 * n > faces.end - faces.body || n == 0) return std::string();
  std::string material;
  for (const ChunkSpan& g : SubChunks(b, faces.body + 2 + 8 * n, faces.end)) {
    std::string name;
    size_t at = 0;
    // Each 0x4130 group holds a name, a count m and m face numbers. A group that does not fit is
    // skipped rather than refused.
    if (g.id != 0x4130 || !TakeName(b, g.body, g.end, &name, &at) || g.end - at < 2) continue;
    const size_t m = LittleU16(&b[at]);
    if (2 + 2 * m > g.end - at) continue;
    for (size_t k = 0; k < m; ++k)
      if (LittleU16(&b[at + 2 + 2 * k]) == 0) material = name;
  }
  return material;
}

// The length counts the 6-byte header plus the body; the id is written as 16 bits.
void PutChunk(std::string* out, unsigned id, const std::string& body) {
  PutLittleU16(out, id);
  PutLittleU32(out, static_cast<uint32_t>(6 + body.size()));
  out->append(body);
}

// The checked copy; meshCount tells how many meshes it holds.
std::string CopyForLib3ds(const std::vector<unsigned char>& b, int* meshCount) {
  *meshCount = 0;
  std::string editor;
  // Only the path main, editor, then a material or a named object, then its mesh is followed.
  // Every other chunk is left out of the copy.
  for (const ChunkSpan& main : SubChunks(b, 0, b.size())) {
    if (main.id != kMainChunk) continue;
    for (const ChunkSpan& ed : SubChunks(b, main.body, main.end)) {
      if (ed.id != kEditorChunk) continue;
      for (const ChunkSpan& c : SubChunks(b, ed.body, ed.end)) {
        if (c.id == 0xAFFF) {
          std::string name;
          float rgb[3];
          bool named = false, coloured = false;
          for (const ChunkSpan& m : SubChunks(b, c.body, c.end)) {
            size_t after = 0;
            if (m.id == 0xA000) named = TakeName(b, m.body, m.end, &name, &after);
            if (m.id == 0xA020) coloured = TakeDiffuse(b, m, rgb);
          }
          // A material is copied only with a nonempty name and a usable diffuse colour, and its
          // colour is always written in float form.
          if (!named || !coloured || name.empty()) continue;
          std::string colour;
          for (float v : rgb) PutLittleU32(&colour, BitsOfFloat(v));
          std::string diffuse, entry;
          PutChunk(&diffuse, 0x0010, colour);
          PutChunk(&entry, 0xA000, name + '\0');
          PutChunk(&entry, 0xA020, diffuse);
          PutChunk(&editor, 0xAFFF, entry);
        } else if (c.id == kNamedObject) {
          std::string name;
          size_t after = 0;
          // An object whose name is not a zero-terminated string within 64 bytes is dropped with
          // its meshes, so those meshes are not counted.
          if (!TakeName(b, c.body, c.end, &name, &after)) continue;
          // Each mesh becomes a named object of its own under the same name, one per mesh, just as
          // the walk makes one record per mesh.
          for (const ChunkSpan& mesh : SubChunks(b, after, c.end)) {
            if (mesh.id != kTriangleMesh) continue;
            std::string material;
            for (const ChunkSpan& part : SubChunks(b, mesh.body, mesh.end))
              if (part.id == kFaceList) material = FirstFaceMaterial(b, part);
            std::string meshBody;
            // A mesh with a first-face material gets one face over three zero vertices (36 bytes,
            // three of 12), and a group naming face 0 with that material. A mesh without one is
            // copied empty.
            if (!material.empty()) {
              // One face that carries the material of the mesh's first face.
              std::string points, faces, group;
              PutLittleU16(&points, 3);
              points.append(36, '\0');
              PutLittleU16(&faces, 1);
              // Face 0 uses vertices 0, 1 and 2; the fourth value fills the face's flags field.
              for (unsigned v : {0u, 1u, 2u, 0u}) PutLittleU16(&faces, v);
              group = material + '\0';
              PutLittleU16(&group, 1);
              PutLittleU16(&group, 0);
              PutChunk(&faces, 0x4130, group);
              PutChunk(&meshBody, kVertexList, points);
              PutChunk(&meshBody, kFaceList, faces);
            }
            std::string object = name + '\0';
            PutChunk(&object, kTriangleMesh, meshBody);
            PutChunk(&editor, kNamedObject, object);
            ++*meshCount;
          }
        }
      }
    }
  }
  std::string inner, file;
  PutChunk(&inner, kEditorChunk, editor);
  PutChunk(&file, kMainChunk, inner);
  return file;
}

// lib3ds reading from memory.
struct MemoryIo {
  const std::string* bytes;
  long pos;
};
// Always reports no error; failures show up instead as short reads or as seeks refused by IoSeek.
Lib3dsBool IoError(void*) { return LIB3DS_FALSE; }
long IoSeek(void* self, long offset, Lib3dsIoSeek origin) {
  MemoryIo* io = static_cast<MemoryIo*>(self);
  const long size = static_cast<long>(io->bytes->size());
  long to = origin == LIB3DS_SEEK_SET ? offset : origin == LIB3DS_SEEK_CUR ? io->pos + offset : size + offset;
  // A seek outside [0, size] returns -1 and leaves pos unchanged, so IoRead always starts within
  // the copy.
  if (to < 0 || to > size) return -1;
  io->pos = to;
  return 0;
}
long IoTell(void* self) { return static_cast<MemoryIo*>(self)->pos; }
size_t IoRead(void* self, void* buffer, size_t size) {
  MemoryIo* io = static_cast<MemoryIo*>(self);
  // A read at the end gives 0 bytes rather than running past the copy.
  const size_t left = io->bytes->size() - static_cast<size_t>(io->pos);
  const size_t n = std::min(size, left);
  std::memcpy(buffer, io->bytes->data() + io->pos, n);
  io->pos += static_cast<long>(n);
  return n;
}
// Nothing is ever written; the call reports 0 bytes.
size_t IoWrite(void*, const void*, size_t) { return 0; }

}  // namespace

// Any failure to read, rebuild or match leaves the records' colours as they were. The copy's mesh
// count must equal recordCount, so the k-th lib3ds mesh of a name can be paired with the k-th
// record of that name.
void Apply3DSMaterialColors(const char* path, ImportedObject* records, int recordCount) {
  std::vector<unsigned char> bytes;
  if (!ReadWholeFile(path, &bytes)) return;
  int copiedMeshes = 0;
  const std::string copy = CopyForLib3ds(bytes, &copiedMeshes);
  if (copiedMeshes != recordCount || recordCount <= 0) return;
  MemoryIo memory{&copy, 0};
  Lib3dsIo* io = lib3ds_io_new(&memory, IoError, IoSeek, IoTell, IoRead, IoWrite);
  Lib3dsFile* file = io ? lib3ds_file_new() : nullptr;
  const bool read = file && lib3ds_file_read(file, io);
  // io is freed right after the read; from here on only file holds what was read.
  if (io) lib3ds_io_free(io);
  if (!read) {
    if (file) lib3ds_file_free(file);
    return;
  }
  // The n-th record of a name takes the n-th lib3ds mesh of that name; names are
  // compared on the 20 bytes a record keeps.
  auto key = [](const char* name, size_t room) { return std::string(name, strnlen(name, std::min(room, size_t{20}))); };
  std::map<std::string, std::vector<Lib3dsMesh*>> meshesByName;
  int meshCount = 0;
  // Meshes are grouped by their name key and counted, and that count must still equal recordCount
  // before any colour is taken.
  for (Lib3dsMesh* m = file->meshes; m; m = m->next, ++meshCount) meshesByName[key(m->name, sizeof m->name)].push_back(m);
  if (meshCount == recordCount && recordCount > 0) {
    std::map<std::string, size_t> used;
    for (int i = 0; i < recordCount; ++i) {
      const std::string name = key(records[i].name, sizeof records[i].name);
      auto found = meshesByName.find(name);
      if (found == meshesByName.end()) continue;
      std::vector<Lib3dsMesh*>* same = &found->second;
      // used counts the records of this name served so far, which picks the next mesh of the name;
      // for example, the third "Box" record takes the third "Box" mesh.
      const size_t k = used[name]++;
      if (k >= same->size()) continue;
      const Lib3dsMesh* mesh = (*same)[k];
      // Meshes copied without a material have no faces, so they are skipped and the record's
      // colour is left as it was.
      if (mesh->faces == 0 || !mesh->faceL || mesh->faceL[0].material[0] == '\0') continue;
      char material[65] = {};
      // The material field is copied into a zero-filled 65-byte buffer, so the name passed on is
      // terminated even when all 64 bytes are used.
      std::memcpy(material, mesh->faceL[0].material, 64);
      const Lib3dsMaterial* entry = lib3ds_file_material_by_name(file, material);
      if (!entry) continue;
      records[i].red = entry->diffuse[0];
      records[i].green = entry->diffuse[1];
      records[i].blue = entry->diffuse[2];
      records[i].alpha = 1.0f;
    }
  }
  lib3ds_file_free(file);
}

// ---- the reader --------------------------------------------------------------------

bool Import3DSFile(const char* path) {
  std::unique_ptr<ImportedObject[]> records;
  int count = 0;
  const ThreeDsWalk walk = Read3DSObjectRecords(path, &records, &count);
  // CannotOpen returns without ending the progress bar; every other failure ends it.
  if (walk == ThreeDsWalk::CannotOpen) return false;
  if (walk != ThreeDsWalk::Read) {
    EndProgressBar();
    return false;
  }
  std::printf("Number of Total Objects = %d\n", count);
  long long vertexSum = 0, triangleSum = 0;
  for (int i = 0; i < count; ++i) {
    vertexSum += records[i].vertexCount;
    triangleSum += records[i].faceCount;
  }
  // Sums are taken in long long and bounded to int, because the model's counts are int. Zero
  // vertices or zero faces refuses the file as having no object.
  if (vertexSum == 0 || triangleSum == 0 || vertexSum > 2147483647LL || triangleSum > 2147483647LL) {
    ShowMessageBox(kNoObjectText, "Error", MessageIcon::Error);
    EndProgressBar();
    return false;
  }
  // Colours are applied to the records before the records are copied into the model.
  Apply3DSMaterialColors(path, records.get(), count);

  LoadedModel model;
  AllocateLoadedModel(&model, vertexSum, triangleSum, false, true);
  // at is the number of vertices placed so far. It is passed to the texture and triangle calls
  // before AppendFloat3Array returns the next offset, so all three calls use this object's
  // starting vertex.
  int at = 0, t = 0;
  for (int i = 0; i < count; ++i) {
    const ImportedObject& o = records[i];
    AppendFloat2Array(model.texCoords.get(), at, o.texCoords, o.vertexCount);
    t = AppendOffsetTriangles(model.triangles.get(), t, o.faces, o.faceCount, at);
    at = AppendFloat3Array(model.vertices.get(), at, o.vertices, o.vertexCount);
  }
  model.vertexCount = static_cast<int>(vertexSum);
  model.triangleCount = static_cast<int>(triangleSum);
  InstallLoadedModel(&model);
  // The previous imported objects are freed before the new records are handed over; from here on
  // the globals own them.
  FreeImportedObjects();
  gImportedObjects = records.release();
  gImportedObjectRecordCount = count;
  gImportedObjectCount = count;
  ApplyObjectColors(true, count);
  // Once colours are applied, each record's arrays are released.
  for (int i = 0; i < count; ++i) gImportedObjects[i].ReleaseArrays();
  return true;
}

// ---- the writer --------------------------------------------------------------------

namespace {

enum : unsigned {
  kVersion = 0x0002,
  kMasterScale = 0x0100,
  kMeshVersion = 0x3D3E,
  kMaterialEntry = 0xAFFF,
  kMaterialName = 0xA000,
  kAmbient = 0xA010,
  kDiffuse = 0xA020,
  kSpecular = 0xA030,
  kShininess = 0xA040,
  kShininessStrength = 0xA041,
  kTransparency = 0xA050,
  kTransparencyFalloff = 0xA052,
  kReflectionBlur = 0xA053,
  kSelfIllumination = 0xA084,
  kShading = 0xA100,
  kColor24 = 0x0011,
  kPercent = 0x0030,
  kSmoothing = 0x4150,
  kLocalAxes = 0x4160,
  kMapFileName = 0xA300,
  kMapUScale = 0xA354,
  kMapVScale = 0xA356,
  kMapUOffset = 0xA358,
  kMapVOffset = 0xA35A,
  kMapRotation = 0xA35C,
};

// Texture, specular, opacity, bump, shininess, self-illumination, reflection, second texture.
const unsigned short kMapIds[8] = {0xA200, 0xA204, 0xA210, 0xA230, 0xA33C, 0xA33D, 0xA220, 0xA33A};

}  // namespace

// fwrite's result is not checked here; Close returns what FinishWriting reports.
void Chunk3DSWriter::Put(const void* data, size_t size) { std::fwrite(data, 1, size, file_); }

void Chunk3DSWriter::PutU16(unsigned value) {
  std::string b;
  PutLittleU16(&b, value);
  Put(b.data(), b.size());
}

void Chunk3DSWriter::PutU32(uint32_t value) {
  std::string b;
  PutLittleU32(&b, value);
  Put(b.data(), b.size());
}

void Chunk3DSWriter::PutFloat(float value) { PutU32(BitsOfFloat(value)); }

// Writes the id and a zero length, and returns the length field's file offset so PatchLength can
// fill it in once the chunk's size is known.
long Chunk3DSWriter::BeginChunk(unsigned short id) {
  PutU16(id);
  const long at = std::ftell(file_);
  PutU32(0);
  return at;
}

// Seeks back to overwrite the 4-byte length, then returns to where writing left off, so chunks can
// be patched in any order.
void Chunk3DSWriter::PatchLength(long at, uint32_t length) {
  const long here = std::ftell(file_);
  std::fseek(file_, at, SEEK_SET);
  PutU32(length);
  std::fseek(file_, here, SEEK_SET);
}

// The terminating zero is written and counted in the length returned.
long Chunk3DSWriter::WriteString(const char* text) {
  const size_t n = std::strlen(text) + 1;
  Put(text, n);
  return static_cast<long>(n);
}

// Writes a 9-byte chunk: 6 bytes of header and one byte per channel, rounded to the nearest value.
// 0.9 gives 230 and 0.2 gives 51.
void Chunk3DSWriter::WriteColor24(const float color[3]) {
  PutU16(kColor24);
  PutU32(9);
  for (int i = 0; i < 3; ++i) {
    const unsigned char byte = static_cast<unsigned char>(static_cast<int>(static_cast<double>(color[i]) * 255.0 + 0.5));
    Put(&byte, 1);
  }
}

// Writes a 14-byte chunk wrapping an 8-byte percentage chunk. Its 16-bit value is value times 100,
// cut toward zero, so 0.5 gives 50.
long Chunk3DSWriter::WritePercent(unsigned short id, float value) {
  PutU16(id);
  PutU32(14);
  PutU16(kPercent);
  PutU32(8);
  PutU16(static_cast<unsigned>(static_cast<int16_t>(static_cast<int>(static_cast<double>(value) * 100.0))));
  return 14;
}

// An empty file name writes nothing. Otherwise the length is measured from the chunk's start with
// ftell and patched in; it covers the name chunk and five 10-byte float chunks.
long Chunk3DSWriter::WriteMap(unsigned short id, const Material3DS::Map& map) {
  if (map.fileName.empty()) return 0;
  const long start = std::ftell(file_);
  const long at = BeginChunk(id);
  PutU16(kMapFileName);
  PutU32(static_cast<uint32_t>(6 + map.fileName.size() + 1));
  WriteString(map.fileName.c_str());
  const std::pair<unsigned, float> values[] = {{kMapUScale, map.uScale}, {kMapVScale, map.vScale},
                                               {kMapUOffset, map.uOffset}, {kMapVOffset, map.vOffset},
                                               {kMapRotation, map.rotation}};
  for (const auto& v : values) {
    PutU16(v.first);
    PutU32(10);
    PutFloat(v.second);
  }
  const long length = std::ftell(file_) - start;
  PatchLength(at, static_cast<uint32_t>(length));
  return length;
}

long Chunk3DSWriter::WriteMaterials(const std::vector<Material3DS>& materials) {
  long total = 0;
  for (const Material3DS& m : materials) {
    const long start = std::ftell(file_);
    const long at = BeginChunk(kMaterialEntry);
    PutU16(kMaterialName);
    // The length is 6 bytes of header, the name and its zero: name.size() + 7.
    PutU32(static_cast<uint32_t>(m.name.size() + 7));
    WriteString(m.name.c_str());
    const std::pair<unsigned, const float*> colors[] = {{kAmbient, m.ambient}, {kDiffuse, m.diffuse},
                                                         {kSpecular, m.specular}};
    for (const auto& c : colors) {
      PutU16(c.first);
      // Each colour chunk is 15 bytes: its own 6-byte header and the 9-byte 24-bit colour inside
      // it.
      PutU32(15);
      WriteColor24(c.second);
    }
    WritePercent(kShininess, m.shininess);
    WritePercent(kShininessStrength, m.shininessStrength);
    WritePercent(kTransparency, m.transparency);
    WritePercent(kTransparencyFalloff, m.transparencyFalloff);
    WritePercent(kReflectionBlur, m.reflectionBlur);
    WritePercent(kSelfIllumination, m.selfIllumination);
    PutU16(kShading);
    PutU32(8);
    PutU16(m.shading);
    // Maps with no file name add nothing, so the entry's length is measured rather than summed.
    for (int k = 0; k < 8; ++k) WriteMap(kMapIds[k], m.maps[k]);
    const long length = std::ftell(file_) - start;
    PatchLength(at, static_cast<uint32_t>(length));
    total += length;
  }
  return total;
}

// mainLength_ starts at 26: the main chunk's 6-byte header plus the 10-byte version and
// master-scale chunks. editorLength_ starts at 16, its header plus the 10-byte mesh-version chunk,
// and then adds the materials. Both are patched only in Close, after the objects have added
// theirs.
void Chunk3DSWriter::WriteHeader(float masterScale, const std::vector<Material3DS>& materials) {
  mainLengthAt_ = BeginChunk(kMainChunk);
  PutU16(kVersion);
  PutU32(10);
  PutU32(4);
  PutU16(kMasterScale);
  PutU32(10);
  PutFloat(masterScale);
  mainLength_ = 26;
  editorLengthAt_ = BeginChunk(kEditorChunk);
  PutU16(kMeshVersion);
  PutU32(10);
  PutU32(2);
  editorLength_ = 16 + static_cast<uint32_t>(WriteMaterials(materials));
}

// 12 bytes per point plus 6 of header and 2 of count; the length and the return value both say so.
long Chunk3DSWriter::WritePointArray(const float* points, unsigned short pointCount) {
  PutU16(kVertexList);
  PutU32(12u * pointCount + 8);
  PutU16(pointCount);
  for (int i = 0; i < 3 * pointCount; ++i) PutFloat(points[i]);
  return 12L * pointCount + 8;
}

// The face list counts 6 bytes of header, 2 of count, 8 per face and the nested smoothing chunk of
// 6 + 4 per face, which makes 12n + 14 in all. Each face carries flags 7 and smoothing group 1.
long Chunk3DSWriter::WriteFaceArray(const unsigned short* faces, unsigned short faceCount) {
  PutU16(kFaceList);
  PutU32(12u * faceCount + 14);
  PutU16(faceCount);
  for (int i = 0; i < faceCount; ++i) {
    PutU16(faces[3 * i]);
    PutU16(faces[3 * i + 1]);
    PutU16(faces[3 * i + 2]);
    PutU16(7);
  }
  PutU16(kSmoothing);
  PutU32(4u * faceCount + 6);
  for (int i = 0; i < faceCount; ++i) PutU32(1);
  return 12L * faceCount + 14;
}

long Chunk3DSWriter::WriteTriMesh(const float* points, unsigned short pointCount, const unsigned short* faces,
                                  unsigned short faceCount) {
  const long at = BeginChunk(kTriangleMesh);
  // The mesh's length is summed from what each part returns, plus the 54-byte local-axes chunk: 6
  // bytes of header and twelve floats.
  long length = 6 + WritePointArray(points, pointCount) + WriteFaceArray(faces, faceCount);
  PutU16(kLocalAxes);
  PutU32(54);
  // An identity rotation followed by a zero origin.
  const float axes[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  for (float a : axes) PutFloat(a);
  length += 54;
  PatchLength(at, static_cast<uint32_t>(length));
  return length;
}

void Chunk3DSWriter::WriteNamedObject(const char* name, const float* points, unsigned short pointCount,
                                      const unsigned short* faces, unsigned short faceCount) {
  const long at = BeginChunk(kNamedObject);
  // The object is 6 bytes of header, the name with its zero, and the mesh; the editor's running
  // length grows by the whole object.
  const long length = 6 + WriteString(name) + WriteTriMesh(points, pointCount, faces, faceCount);
  PatchLength(at, static_cast<uint32_t>(length));
  editorLength_ += static_cast<uint32_t>(length);
}

// Patches the editor and main lengths only now, because objects add to them. A second Close
// returns the first result, and negative offsets are not patched.
bool Chunk3DSWriter::Close() {
  if (!file_) return closedOk_;
  if (editorLengthAt_ >= 0) PatchLength(editorLengthAt_, editorLength_);
  if (mainLengthAt_ >= 0) PatchLength(mainLengthAt_, mainLength_ + editorLength_);
  closedOk_ = FinishWriting(file_);
  file_ = nullptr;
  return closedOk_;
}

// Every export carries one material, named Default.
Scene3DSExporter::Scene3DSExporter() {
  Material3DS m;
  m.name = "Default";
  for (int i = 0; i < 3; ++i) {
    m.ambient[i] = 0.2f;
    m.diffuse[i] = 0.9f;
    m.specular[i] = 1.0f;
  }
  materials.push_back(m);
}

// Returns 1 on success and 0 on any refusal or failure. Every check runs before the file is
// opened, so a refused mesh never opens the path. Counts above 65535 are refused because the point
// and face counts are written as 16 bits.
int Scene3DSExporter::Save(const char* path, const Float3* vertices) {
  if (!gTriangles || gTriangleCount <= 0 || !vertices || gVertexCount <= 0) return 0;
  if (gTriangleCount > 65535) {
    ShowMessageBox("This mesh is not supported for 3DS file format.Maximum Maximum number of faces for 3DS file is "
                   "65535.",
                   "Warning", MessageIcon::Information);
    return 0;
  }
  // Vertex numbers are 16-bit as well: a larger mesh would be written with wrapped indices.
  if (gVertexCount > 65535) {
    ShowMessageBox("This mesh is not supported for 3DS file format.Maximum number of vertices for 3DS file is 65535.",
                   "Warning", MessageIcon::Information);
    return 0;
  }
  const char* dot = path ? std::strrchr(path, '.') : nullptr;
  // Only a path ending in .3ds, in any letter case, is written.
  if (!dot || strcasecmp(dot + 1, "3ds") != 0) return 0;
  // Face vertex numbers must lie within the vertex count, which the casts to unsigned short below
  // rely on.
  for (int i = 0; i < gTriangleCount; ++i) {
    const Int3& t = gTriangles[i];
    if (t.v0 < 0 || t.v1 < 0 || t.v2 < 0 || t.v0 >= gVertexCount || t.v1 >= gVertexCount || t.v2 >= gVertexCount)
      return 0;
  }
  if (RefuseNonFiniteValues(NonFiniteValues(vertices, gVertexCount))) return 0;
  std::FILE* file = OpenForWriting(path, "wb");
  if (!file) return 0;
  // Vertices and faces are flattened into the layouts that WritePointArray and WriteFaceArray
  // take: three floats, or three numbers, per entry.
  std::vector<float> points(3 * static_cast<size_t>(gVertexCount));
  for (int i = 0; i < gVertexCount; ++i) {
    points[3 * i] = vertices[i].x;
    points[3 * i + 1] = vertices[i].y;
    points[3 * i + 2] = vertices[i].z;
  }
  std::vector<unsigned short> faces(3 * static_cast<size_t>(gTriangleCount));
  for (int i = 0; i < gTriangleCount; ++i) {
    faces[3 * i] = static_cast<unsigned short>(gTriangles[i].v0);
    faces[3 * i + 1] = static_cast<unsigned short>(gTriangles[i].v1);
    faces[3 * i + 2] = static_cast<unsigned short>(gTriangles[i].v2);
  }
  Chunk3DSWriter writer(file);
  // The header goes first, so the writer records where the main and editor lengths sit; the whole
  // mesh is then written as one named object.
  writer.WriteHeader(1.0f, materials);
  writer.WriteNamedObject("ORVScanner", points.data(), static_cast<unsigned short>(gVertexCount), faces.data(),
                          static_cast<unsigned short>(gTriangleCount));
  return writer.Close() ? 1 : 0;
}

bool Export3ds(const char* path) {
  if (!gVertices) return false;
  Scene3DSExporter exporter;
  return exporter.Save(path, gVertices) != 0;
}
