/*
 * Builds 3DS byte streams for the format tests by nesting chunks, each a 6-byte header of id and
 * total length in front of its body, and derives malformed copies of a file. ThreeDsFile wraps a
 * version chunk and an editor chunk (materials first, then one object chunk per ThreeDsObject from
 * MeshChunk) in a main chunk, with an optional keyframer chunk after the editor.
 * HostileThreeDsFiles pairs each damaged byte string with the refusal words the reader is expected
 * to give. Some damaged copies are cut from the good file; the rest are rebuilt with ThreeDsFile
 * or ThreeDsChunk.
 */
#include "tests/formats/ThreeDsFixtures.h"

#include "tests/formats/FormatFixtures.h"

// The length counts the 6 header bytes as well as the body, so an empty body gives a chunk whose
// length reads 6, and a 4-byte body one whose length reads 10.
std::string ThreeDsChunk(unsigned id, const std::string& body) {
  std::string c;
  AppendUint16(&c, id);
  AppendInt32(&c, static_cast<int>(6 + body.size()));
  return c + body;
}

namespace {

// The mesh chunk always holds the vertex list; it holds the face list only when there are faces
// and the mapping list only when mapping is not empty. The object chunk puts the zero-terminated
// name before the mesh chunk.
std::string MeshChunk(const ThreeDsObject& o) {
  std::string points;
  // The count comes first, then three floats per vertex, so a vertex list of n vertices is a 6 + 2
  // + 12n byte chunk: 44 bytes for three.
  AppendUint16(&points, static_cast<unsigned>(o.vertices.size()));
  for (const Float3& v : o.vertices) {
    AppendFloat(&points, v.x);
    AppendFloat(&points, v.y);
    AppendFloat(&points, v.z);
  }
  std::string faces;
  AppendUint16(&faces, static_cast<unsigned>(o.faces.size()));
  for (const Int3& f : o.faces) {
    AppendUint16(&faces, f.v0);
    AppendUint16(&faces, f.v1);
    AppendUint16(&faces, f.v2);
    // Each face record ends with a fixed fourth 16-bit value after its three indices, so a face
    // takes 8 bytes.
    AppendUint16(&faces, 7);
  }
  // The material group sits inside the face list after the face records: the name and its zero
  // byte, a count, then every face index 0..n-1, so the one material covers all faces.
  if (!o.material.empty()) {
    std::string group = o.material + '\0';
    AppendUint16(&group, static_cast<unsigned>(o.faces.size()));
    for (size_t i = 0; i < o.faces.size(); ++i) AppendUint16(&group, static_cast<unsigned>(i));
    faces += ThreeDsChunk(0x4130, group);
  }
  std::string mesh = ThreeDsChunk(0x4110, points);
  if (!o.faces.empty()) mesh += ThreeDsChunk(0x4120, faces);
  if (!o.mapping.empty()) {
    std::string uv;
    AppendUint16(&uv, static_cast<unsigned>(o.mapping.size()));
    for (const Float2& t : o.mapping) {
      AppendFloat(&uv, t.u);
      AppendFloat(&uv, t.v);
    }
    mesh += ThreeDsChunk(0x4140, uv);
  }
  return ThreeDsChunk(0x4000, o.name + '\0' + ThreeDsChunk(0x4100, mesh));
}

// A material chunk holds a name chunk and a colour chunk whose body is one inner chunk of r, g, b
// floats.
std::string MaterialChunk(const ThreeDsMaterial& m) {
  std::string colour;
  AppendFloat(&colour, m.r);
  AppendFloat(&colour, m.g);
  AppendFloat(&colour, m.b);
  return ThreeDsChunk(0xAFFF, ThreeDsChunk(0xA000, m.name + '\0') + ThreeDsChunk(0xA020, ThreeDsChunk(0x0010, colour)));
}

}  // namespace

std::string ThreeDsFile(const std::vector<ThreeDsObject>& objects, const std::vector<ThreeDsMaterial>& materials,
                        bool withKeyframer) {
  std::string version;
  AppendInt32(&version, 3);
  std::string editor;
  for (const ThreeDsMaterial& m : materials) editor += MaterialChunk(m);
  for (const ThreeDsObject& o : objects) editor += MeshChunk(o);
  std::string body = ThreeDsChunk(0x0002, version) + ThreeDsChunk(0x3D3D, editor);
  // The keyframer follows the editor, so with withKeyframer the editor chunk no longer reaches the
  // main chunk's end.
  if (withKeyframer) body += ThreeDsChunk(0xB000, ThreeDsChunk(0xB00A, std::string(12, '\x01')));
  return ThreeDsChunk(0x4D4D, body);
}

std::vector<HostileThreeDs> HostileThreeDsFiles(const std::string& good) {
  // Each malformed file was refused with the generic words alone ("File data doesn't match
  // or incompatible."): the refusal says what is wrong, and where.
  std::vector<HostileThreeDs> cases;
  // Gives the start of the expected message for a cut copy; the reader's words go on after "within
  // ".
  auto cutTo = [&](size_t size) {
    return "it ends after " + std::to_string(size) + " of its " + std::to_string(good.size()) +
           " bytes (as its main chunk counts them), within ";
  };
  cases.push_back({"truncated in the first vertex list", good.substr(0, good.size() / 2), cutTo(good.size() / 2)});
  cases.push_back({"truncated in a header", good.substr(0, good.size() - 3 - 70), cutTo(good.size() - 3 - 70)});
  {
    // The main chunk claims only what is left, so the cut falls inside an inner chunk.
    std::string cut = good.substr(0, good.size() - 20);
    const unsigned size = static_cast<unsigned>(cut.size());
    // Bytes 2..5 hold the main chunk's length, written low byte first. The editor chunk starts at
    // byte 16 (the 6-byte main header plus the 10-byte version chunk), and without a keyframer its
    // length is good.size() - 16.
    for (int k = 0; k < 4; ++k) cut[2 + k] = static_cast<char>((size >> (8 * k)) & 0xFF);
    cases.push_back({"truncated with a main chunk that fits", cut,
                     "the editor chunk runs past the end of the main chunk: it counts " +
                         std::to_string(good.size() - 16) + " bytes from byte 16, and the main chunk ends at byte " +
                         std::to_string(size)});
  }
  const std::vector<Float3> corners = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  // Wraps a single object in a file with no materials.
  auto one = [&](const ThreeDsObject& o) { return ThreeDsFile({o}, {}); };
  // Vertex indices count from 0, so with three corners index 3 is the first out of range; messages
  // number objects from 1.
  cases.push_back({"face index beyond the vertices", one({"x", corners, {{0, 1, 3}}, {}, ""}),
                   "face 0 of object 1 names vertex 3, but the object has 3 vertices"});
  cases.push_back({"more mapping pairs than vertices",
                   one({"x", corners, {{0, 1, 2}}, {{0, 0}, {0, 0}, {0, 0}, {1, 1}}, ""}),
                   "object 1 (\"x\") has 4 texture coordinates, more than its 3 vertices"});
  {
    std::string file = one({"x", corners, {{0, 1, 2}}, {}, ""});
    // A length of 0 in the version chunk would stall a walk that trusts it.
    std::string stalled = file;
    // The version chunk starts at byte 6, right after the main header, so bytes 8..11 are its
    // length.
    stalled[8] = stalled[9] = stalled[10] = stalled[11] = 0;
    cases.push_back({"chunk length 0", stalled, "chunk 0x0002 at byte 6 counts 0 bytes, fewer than its own header's 6"});
    std::string past = file;
    // Byte 10 is the third byte of that little-endian length, so 10 becomes 0x7F000A, which is
    // 8323082.
    past[10] = '\x7F';
    cases.push_back({"chunk length past the end", past,
                     "chunk 0x0002 runs past the end of the main chunk: it counts 8323082 bytes from byte 6"});
  }
  {
    // Two vertex lists in one mesh: the second, larger one would overrun the first's room.
    std::string points1, points2;
    AppendUint16(&points1, 3);
    AppendUint16(&points2, 200);
    for (int i = 0; i < 9; ++i) AppendFloat(&points1, 0.5f);
    for (int i = 0; i < 600; ++i) AppendFloat(&points2, 0.5f);
    std::string faces;
    AppendUint16(&faces, 1);
    for (unsigned v : {0u, 1u, 2u, 0u}) AppendUint16(&faces, v);
    // Offsets: 6 (main header) + 6 (editor) + 6 (object) + 2 (name) + 6 (mesh header) = 26, then
    // the 44-byte first list and the 16-byte face list put the second list at byte 86.
    const std::string mesh = ThreeDsChunk(0x4100, ThreeDsChunk(0x4110, points1) + ThreeDsChunk(0x4120, faces) +
                                                      ThreeDsChunk(0x4110, points2));
    cases.push_back({"two vertex lists",
                     ThreeDsChunk(0x4D4D, ThreeDsChunk(0x3D3D, ThreeDsChunk(0x4000, std::string("x\0", 2) + mesh))),
                     "the mesh of object 1 (\"x\") holds a second vertex list (at byte 86), where a mesh has one"});
    // The stray vertex list comes first in the editor body, at 6 + 6 = 12.
    cases.push_back({"vertex list outside a mesh",
                     ThreeDsChunk(0x4D4D, ThreeDsChunk(0x3D3D, ThreeDsChunk(0x4110, points1) +
                                                                   ThreeDsChunk(0x4000, std::string("x\0", 2) + mesh))),
                     "a vertex list (at byte 12) stands outside any object's mesh"});
    // Only the low byte of the little-endian count changes, so the chunk keeps its 44 bytes while
    // claiming far more vertices.
    std::string counted = points1;
    counted[0] = '\xFF';  // 255 vertices announced, 3 present
    cases.push_back({"vertex count beyond its chunk",
                     ThreeDsChunk(0x4D4D, ThreeDsChunk(0x3D3D, ThreeDsChunk(0x4000, std::string("x\0", 2) +
                                                                   ThreeDsChunk(0x4100, ThreeDsChunk(0x4110, counted) +
                                                                                            ThreeDsChunk(0x4120, faces))))),
                     "the vertex list of object 1 (\"x\") counts 255 vertices, more than its 44 bytes hold"});
    // Thirty name bytes fill the object chunk, which starts at 6 + 6 + 6 = 18, with no zero among
    // them.
    cases.push_back({"object name without its zero byte",
                     ThreeDsChunk(0x4D4D, ThreeDsChunk(0x3D3D, ThreeDsChunk(0x4000, std::string(30, 'n')))),
                     "the name of object 1 (at byte 18) has no end: no zero byte stands within its chunk"});
  }
  return cases;
}
