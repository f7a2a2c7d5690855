// The U3D writer: the standard's bit encoder (16-bit arithmetic coder with adaptive and
// uniform contexts), the block layouts the export's scene needs, and the file assembly
// (header, declarations, then the base-mesh continuation).
#include "platform/U3dWriter.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>

#include "app/model/TriangleCross.h"
#include "platform/FileReplacement.h"

// ---- bit encoder ------------------------------------------------------------

namespace {

// kHalf and kQuarter test the top and second bits of the 16-bit coder range.
constexpr uint32_t kHalf = 0x8000;
constexpr uint32_t kQuarter = 0x4000;
// Once a histogram's total reaches this value, Add halves all counts before recording the next
// symbol.
constexpr uint32_t kElephant = 0x1FFF;
// Add ignores symbols above this value.
constexpr uint32_t kMaxSymbol = 0xFFFF;

// Mirrors the low 8 bits. If low_ is 0 and high_ is 0xFFFF, WriteU8(1) codes cumLow Reverse8(1) =
// 128 over 256. Encode then emits bit 1 followed by seven 0 bits, which EmitBit packs into byte
// 0x01, so a raw byte comes out as itself.
uint32_t Reverse8(uint32_t v) {
  uint32_t r = 0;
  for (int i = 0; i < 8; ++i) r |= ((v >> i) & 1u) << (7 - i);
  return r;
}

}  // namespace

uint32_t U3dBitWriter::Histogram::CumLow(uint32_t symbol) const {
  uint32_t sum = 0;
  // Sums the counts of all symbols below symbol. Symbols past the end of the vector count as 0.
  for (uint32_t t = 0; t < symbol && t < counts.size(); ++t) sum += counts[t];
  return sum;
}

void U3dBitWriter::Histogram::Add(uint32_t symbol) {
  if (symbol > kMaxSymbol) return;
  // Halving with >>= can drop a count of 1 to 0, so that symbol goes back through the escape.
  // counts[0] is bumped afterwards so the escape always keeps a nonzero share.
  if (total >= kElephant) {  // halve before adding; the escape stays possible
    total = 0;
    for (uint32_t& c : counts) {
      c >>= 1;
    }
    counts[0] += 1;
    for (uint32_t c : counts) total += c;
  }
  // The table grows on demand, and newly added symbols start at 0.
  if (symbol >= counts.size()) counts.resize(symbol + 1, 0);
  counts[symbol] += 1;
  total += 1;
}

void U3dBitWriter::EmitBit(uint32_t bit) {
  // Bits fill each byte from bit 0 upward. A new zero byte is appended whenever bitCount_ crosses
  // into it.
  if ((bitCount_ >> 3) >= bytes_.size()) bytes_.push_back(0);
  if (bit) bytes_[bitCount_ >> 3] |= static_cast<uint8_t>(1u << (bitCount_ & 7));
  ++bitCount_;
}

void U3dBitWriter::Encode(uint32_t cumLow, uint32_t freq, uint32_t total) {
  const uint32_t range = high_ + 1 - low_;
  // high_ must be computed before low_ changes, because both new bounds are derived from the old
  // low_. Reversing the two lines would shift the interval.
  high_ = low_ - 1 + (range * (cumLow + freq)) / total;  // from the old low
  low_ = low_ + (range * cumLow) / total;
  // While the top bits of low_ and high_ agree, that bit is final. It is emitted first, then any
  // pending underflow bits, which are its opposite, and both bounds are shifted left.
  while ((high_ & kHalf) == (low_ & kHalf)) {
    const uint32_t bit = low_ >> 15;
    EmitBit(bit);
    for (; underflow_ > 0; --underflow_) EmitBit(1 - bit);
    low_ = (low_ << 1) & 0xFFFF;
    high_ = ((high_ << 1) | 1) & 0xFFFF;
  }
  // When low_ is 01xxxxxx... and high_ is 10xxxxxx..., the interval straddles the middle. The
  // second bit is removed and underflow_ counts a bit that will be settled by the next emitted
  // bit.
  while ((low_ & kQuarter) != 0 && (high_ & kQuarter) == 0) {
    low_ = (low_ & 0x3FFF) << 1;
    high_ = ((high_ & 0x3FFF) << 1) | 0x8001;
    ++underflow_;
  }
}

// Every byte value gets an equal 1/256 share, so a raw byte costs exactly 8 bits.
void U3dBitWriter::WriteU8(uint32_t value) { Encode(Reverse8(value & 0xFF), 1, 256); }
// Multi-byte values go out low byte first, so WriteU32 sends four bytes in little-endian order.
void U3dBitWriter::WriteU16(uint32_t value) {
  WriteU8(value & 0xFF);
  WriteU8((value >> 8) & 0xFF);
}
void U3dBitWriter::WriteU32(uint32_t value) {
  WriteU16(value & 0xFFFF);
  WriteU16(value >> 16);
}
void U3dBitWriter::WriteU64(uint64_t value) {
  WriteU32(static_cast<uint32_t>(value));
  WriteU32(static_cast<uint32_t>(value >> 32));
}
void U3dBitWriter::WriteF32(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  WriteU32(bits);
}
void U3dBitWriter::WriteF64(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, 8);
  WriteU64(bits);
}
// The string is a 16-bit length followed by one raw byte per char.
void U3dBitWriter::WriteString(const std::string& text) {
  WriteU16(static_cast<uint32_t>(text.size()));
  for (unsigned char c : text) WriteU8(c);
}

// Any width other than 8 or 16 is written as 32 bits.
void U3dBitWriter::WriteUnsigned(uint32_t value, int width) {
  if (width == 8) WriteU8(value);
  else if (width == 16) WriteU16(value);
  else WriteU32(value);
}

void U3dBitWriter::WriteCompressed(uint32_t context, uint32_t value, int width) {
  // Marks the stream so Finish appends the 32-bit flush.
  compressed_ = true;
  // Context 0 and contexts at or above kU3dMaxRange bypass modelling and write value raw at the
  // given width.
  if (context == 0 || context >= kU3dMaxRange) {
    WriteUnsigned(value, width);
    return;
  }
  // A context above kU3dStaticFull is uniform over (context - kU3dStaticFull) values.
  // StaticContext(100) codes 0..99 with equal weight.
  if (context > kU3dStaticFull) {
    Encode(value, 1, context - kU3dStaticFull);  // the caller keeps value below the count
    return;
  }
  Histogram& h = histograms_[context];
  uint32_t symbol = value + 1;
  // A value never seen in this context has count 0 and is sent as symbol 0, the escape.
  if (h.Count(symbol) == 0) symbol = 0;  // escape
  Encode(h.CumLow(symbol), h.Count(symbol), h.total);
  h.Add(symbol);
  // After an escape, the value follows raw and value + 1 is registered. A repeat of the same value
  // is then coded through the histogram.
  if (symbol == 0) {
    WriteUnsigned(value, width);
    h.Add(value + 1);
  }
}

void U3dBitWriter::WriteCompressedU32(uint32_t context, uint32_t value) { WriteCompressed(context, value, 32); }
void U3dBitWriter::WriteCompressedU8(uint32_t context, uint32_t value) { WriteCompressed(context, value, 8); }

std::vector<uint8_t> U3dBitWriter::Finish() {
  // The trailing zero word flushes the coder's pending state. Writers that never used a compressed
  // context get no flush.
  if (compressed_) WriteU32(0);
  return bytes_;  // the last partial byte is already zero-padded
}

// Each block is type, data size and a zero metadata size, all 32-bit little-endian, followed by
// the data padded to 4 bytes. A 5-byte payload takes 12 + 5 + 3 = 20 bytes.
void AppendU3dBlock(std::vector<uint8_t>* out, uint32_t type, const std::vector<uint8_t>& data) {
  auto put32 = [out](uint32_t v) {
    for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  put32(type);
  put32(static_cast<uint32_t>(data.size()));
  put32(0);  // no metadata
  out->insert(out->end(), data.begin(), data.end());
  out->resize(out->size() + (4 - data.size() % 4) % 4, 0);
}

// ---- author mesh ------------------------------------------------------------

int U3dAuthorMesh::Allocate(const U3dMeshDescription& d) {
  // Specular colours and texture coordinates are rejected, and at least one material is required.
  // All other counts must be non-negative.
  if (d.faceCount < 0 || d.positionCount < 0 || d.normalCount < 0 || d.diffuseColorCount < 0 ||
      d.materialCount < 1 || d.specularColorCount != 0 || d.texCoordCount != 0)
    return kU3dInvalidParameter;
  try {
    // description is replaced before the vectors are sized. The setters below check their indices
    // against it.
    description = d;
    positions.assign(static_cast<size_t>(d.positionCount) * 3, 0.0f);
    positionFaces.assign(static_cast<size_t>(d.faceCount) * 3, 0);
    diffuseColors.assign(static_cast<size_t>(d.diffuseColorCount) * 4, 0.0f);
    // diffuseFaces stays empty when the mesh has no diffuse colours. CheckMesh relies on this when
    // no material uses colours.
    diffuseFaces.assign(d.diffuseColorCount ? static_cast<size_t>(d.faceCount) * 3 : 0, 0);
    materials.assign(static_cast<size_t>(d.materialCount), U3dMeshMaterial{});
    faceMaterials.assign(static_cast<size_t>(d.faceCount), 0);
  } catch (const std::bad_alloc&) {
    return kU3dOutOfMemory;
  }
  return kU3dOk;
}

int U3dAuthorMesh::SetPosition(int index, float x, float y, float z) {
  if (index < 0 || index >= description.positionCount) return kU3dInvalidParameter;
  float* p = &positions[static_cast<size_t>(index) * 3];
  p[0] = x, p[1] = y, p[2] = z;
  return kU3dOk;
}

// A face slot out of range is kU3dInvalidParameter, while a corner naming a missing position is
// kU3dBadIndex.
int U3dAuthorMesh::SetPositionFace(int face, uint32_t a, uint32_t b, uint32_t c) {
  if (face < 0 || face >= description.faceCount) return kU3dInvalidParameter;
  const uint32_t n = static_cast<uint32_t>(description.positionCount);
  if (a >= n || b >= n || c >= n) return kU3dBadIndex;
  uint32_t* f = &positionFaces[static_cast<size_t>(face) * 3];
  f[0] = a, f[1] = b, f[2] = c;
  return kU3dOk;
}

int U3dAuthorMesh::SetDiffuseColor(int index, float r, float g, float b, float a) {
  if (index < 0 || index >= description.diffuseColorCount) return kU3dInvalidParameter;
  float* p = &diffuseColors[static_cast<size_t>(index) * 4];
  p[0] = r, p[1] = g, p[2] = b, p[3] = a;
  return kU3dOk;
}

int U3dAuthorMesh::SetDiffuseFace(int face, uint32_t a, uint32_t b, uint32_t c) {
  if (face < 0 || face >= description.faceCount || description.diffuseColorCount == 0) return kU3dInvalidParameter;
  const uint32_t n = static_cast<uint32_t>(description.diffuseColorCount);
  if (a >= n || b >= n || c >= n) return kU3dBadIndex;
  uint32_t* f = &diffuseFaces[static_cast<size_t>(face) * 3];
  f[0] = a, f[1] = b, f[2] = c;
  return kU3dOk;
}

int U3dAuthorMesh::SetMaterial(int index, const U3dMeshMaterial& material) {
  if (index < 0 || index >= description.materialCount) return kU3dInvalidParameter;
  // Materials may only use diffuse colours, and only when the mesh was allocated with some.
  if (material.specularColors || material.textureLayers != 0) return kU3dInvalidParameter;
  if (material.diffuseColors && description.diffuseColorCount == 0) return kU3dInvalidParameter;
  materials[static_cast<size_t>(index)] = material;
  return kU3dOk;
}

int U3dAuthorMesh::SetFaceMaterial(int face, uint32_t material) {
  if (face < 0 || face >= description.faceCount) return kU3dInvalidParameter;
  if (material >= static_cast<uint32_t>(description.materialCount)) return kU3dBadIndex;
  faceMaterials[static_cast<size_t>(face)] = material;
  return kU3dOk;
}

// ---- blocks -----------------------------------------------------------------

namespace {

void WriteMatrix(U3dBitWriter* w, const U3dMatrix& m) {
  // The matrix floats are written in the order they are stored in m.m.
  for (float v : m.m) w->WriteF32(v);
}

// Name, one parent (the world node) with the node's transform.
void WriteNodePrefix(U3dBitWriter* w, const std::string& name, const U3dMatrix& transform) {
  w->WriteString(name);
  // One parent, named by an empty string and carrying the node's transform.
  w->WriteU32(1);
  w->WriteString("");
  WriteMatrix(w, transform);
}

// A modifier chain holding complete nested blocks; the count starts on a 4-byte boundary.
void AppendChain(std::vector<uint8_t>* out, const std::string& name, uint32_t chainType,
                 const std::vector<std::pair<uint32_t, std::vector<uint8_t>>>& elements) {
  std::vector<uint8_t> data;
  U3dBitWriter head;
  head.WriteString(name);
  head.WriteU32(chainType);
  head.WriteU32(0);  // no bounds
  // The head uses no compressed context, so Finish adds no flush word. The padding puts the
  // element count on a 4-byte boundary.
  data = head.Finish();
  data.resize(data.size() + (4 - data.size() % 4) % 4, 0);
  const uint32_t count = static_cast<uint32_t>(elements.size());
  for (int i = 0; i < 4; ++i) data.push_back(static_cast<uint8_t>(count >> (8 * i)));
  // Every nested block is padded by AppendU3dBlock, so each following block starts aligned too.
  for (const auto& e : elements) AppendU3dBlock(&data, e.first, e.second);
  AppendU3dBlock(out, kU3dModifierChainBlock, data);
}

std::vector<uint8_t> ViewNodeData(const U3dViewNode& v) {
  U3dBitWriter w;
  WriteNodePrefix(&w, v.name, v.transform);
  w.WriteString(v.resource);
  w.WriteU32(v.attributes);
  w.WriteF32(1.0f);                 // near clip
  // sqrt(FLT_MAX), about 1.8e19, leaves room to square the far distance without overflowing a
  // float.
  w.WriteF32(std::sqrt(FLT_MAX));   // far clip
  w.WriteF32(v.fieldOfView);
  w.WriteF32(v.viewportWidth);
  w.WriteF32(v.viewportHeight);
  w.WriteF32(v.viewportX);
  w.WriteF32(v.viewportY);
  w.WriteU32(0);  // backdrops
  w.WriteU32(0);  // overlays
  return w.Finish();
}

std::vector<uint8_t> LightNodeData(const U3dLightNode& l) {
  U3dBitWriter w;
  WriteNodePrefix(&w, l.name, l.transform);
  w.WriteString(l.resource);
  return w.Finish();
}

std::vector<uint8_t> ModelNodeData(const U3dModelNode& m) {
  U3dBitWriter w;
  WriteNodePrefix(&w, m.name, m.transform);
  w.WriteString(m.resource);
  w.WriteU32(1);  // front faces visible
  return w.Finish();
}

std::vector<uint8_t> ModifierData(const std::string& chain, uint32_t index, const U3dModifier& m) {
  U3dBitWriter w;
  w.WriteString(chain);
  // index is the modifier's place in the node's chain. BuildU3dFile passes i + 1 because the model
  // node block is element 0.
  w.WriteU32(index);
  switch (m.kind) {
    case U3dModifier::Shading:
      w.WriteU32(0xF);  // mesh, line, point and glyph elements
      w.WriteU32(1);    // one shader list: element 0
      w.WriteU32(static_cast<uint32_t>(m.shaders.size()));
      for (const std::string& s : m.shaders) w.WriteString(s);
      break;
    case U3dModifier::Animation:
      // Single track: the key frames move the node itself (there are no bones); auto-blend on.
      w.WriteU32((m.playing ? 0x1u : 0u) | 0x4u | 0x8u);
      w.WriteF32(m.speed);
      w.WriteU32(1);
      w.WriteString(m.motion);
      w.WriteU32((m.loop ? 0x1u : 0u) | (m.sync ? 0x2u : 0u));
      w.WriteF32(0.0f);  // time offset
      w.WriteF32(1.0f);  // time scale
      w.WriteF32(0.5f);  // blend time
      break;
    case U3dModifier::LevelOfDetail:
      w.WriteU32(m.screenSpace ? 1u : 0u);
      w.WriteF32(m.bias);
      w.WriteF32(1.0f);  // full resolution
      break;
  }
  return w.Finish();
}

// A count of 0 gives kU3dStaticFull itself, which is not above kU3dStaticFull and would select a
// histogram. A count at least kU3dMaxRange - kU3dStaticFull falls into the raw 32-bit path
// instead.
uint32_t StaticContext(int count) { return kU3dStaticFull + static_cast<uint32_t>(count); }

// Normals the writer sends: one per face (flat) or one per position (smooth, area-weighted).
std::vector<float> MeshNormals(const U3dAuthorMesh& mesh) {
  const int nT = mesh.description.faceCount;
  // shadingMode 1 gives one normal per face. Any other value gives one normal per position.
  const bool flat = mesh.shadingMode == 1;
  std::vector<float> normals(static_cast<size_t>(flat ? nT : mesh.description.positionCount) * 3, 0.0f);
  for (int t = 0; t < nT; ++t) {
    const uint32_t* f = &mesh.positionFaces[static_cast<size_t>(t) * 3];
    const auto at = [&mesh](uint32_t p) {
      return Float3{mesh.positions[p * 3], mesh.positions[p * 3 + 1], mesh.positions[p * 3 + 2]};
    };
    const Float3 cross = TriangleCross(at(f[0]), at(f[1]), at(f[2]));
    const float n[3] = {cross.x, cross.y, cross.z};
    if (flat) {
      for (int k = 0; k < 3; ++k) normals[static_cast<size_t>(t) * 3 + k] = n[k];
    } else {
      // The cross product is not normalised first. Its length is twice the triangle area, so
      // larger faces weigh more in the smooth normal.
      for (int corner = 0; corner < 3; ++corner)
        for (int k = 0; k < 3; ++k) normals[f[corner] * 3 + k] += n[k];
    }
  }
  for (size_t i = 0; i < normals.size(); i += 3) {
    const float len = std::sqrt(normals[i] * normals[i] + normals[i + 1] * normals[i + 1] + normals[i + 2] * normals[i + 2]);
    if (len > 0) {
      for (int k = 0; k < 3; ++k) normals[i + k] /= len;
    } else {
      // A zero-length sum keeps its zero x and y and becomes (0, 0, 1).
      normals[i + 2] = 1.0f;  // a degenerate face still gets a unit normal
    }
  }
  return normals;
}

// Finds the bounding-box centre and the largest distance from it, then divides by 262144. A radius
// of 2 gives about 7.63e-6. Empty or all-coincident positions give 1.
float PositionInverseQuantizer(const U3dAuthorMesh& mesh) {
  const std::vector<float>& p = mesh.positions;
  if (p.empty()) return 1.0f;
  float lo[3] = {p[0], p[1], p[2]}, hi[3] = {p[0], p[1], p[2]};
  for (size_t i = 0; i < p.size(); i += 3)
    for (int k = 0; k < 3; ++k) lo[k] = std::fmin(lo[k], p[i + k]), hi[k] = std::fmax(hi[k], p[i + k]);
  double radius = 0;
  for (size_t i = 0; i < p.size(); i += 3) {
    double d = 0;
    for (int k = 0; k < 3; ++k) {
      const double e = p[i + k] - 0.5 * (lo[k] + hi[k]);
      d += e * e;
    }
    radius = std::fmax(radius, d);
  }
  radius = std::sqrt(radius);
  return radius > 0 ? static_cast<float>(radius / 262144.0) : 1.0f;
}

std::vector<uint8_t> ClodDeclarationData(const std::string& name, const U3dAuthorMesh& mesh, int normalCount,
                                         int quality) {
  const U3dMeshDescription& d = mesh.description;
  U3dBitWriter w;
  w.WriteString(name);
  w.WriteU32(0);  // chain index
  w.WriteU32(0);  // normals are sent
  w.WriteU32(static_cast<uint32_t>(d.faceCount));
  w.WriteU32(static_cast<uint32_t>(d.positionCount));
  // normalCount must equal what MeshNormals produced: faceCount when flat, positionCount when
  // smooth.
  w.WriteU32(static_cast<uint32_t>(normalCount));
  w.WriteU32(static_cast<uint32_t>(d.diffuseColorCount));
  w.WriteU32(0);  // specular colours
  w.WriteU32(0);  // texture coordinates
  w.WriteU32(static_cast<uint32_t>(mesh.materials.size()));
  // Each material writes its attribute bits and no texture layers, then its own index.
  for (size_t i = 0; i < mesh.materials.size(); ++i) {
    w.WriteU32((mesh.materials[i].diffuseColors ? 0x1u : 0u) | (mesh.materials[i].specularColors ? 0x2u : 0u));
    w.WriteU32(0);  // texture layers
    w.WriteU32(static_cast<uint32_t>(i));
  }
  // The whole mesh travels in the base mesh: minimum resolution = maximum resolution.
  w.WriteU32(static_cast<uint32_t>(d.positionCount));
  w.WriteU32(static_cast<uint32_t>(d.positionCount));
  // quality is written three times.
  for (int i = 0; i < 3; ++i) w.WriteU32(static_cast<uint32_t>(quality));
  w.WriteF32(PositionInverseQuantizer(mesh));
  for (int i = 0; i < 4; ++i) w.WriteF32(1.0f / 16384.0f);
  w.WriteF32(0.9f);    // normal crease
  w.WriteF32(-0.5f);   // normal update
  w.WriteF32(0.985f);  // normal tolerance
  w.WriteU32(0);       // bones
  return w.Finish();
}

std::vector<uint8_t> BaseMeshData(const std::string& name, const U3dAuthorMesh& mesh,
                                  const std::vector<float>& normals) {
  const U3dMeshDescription& d = mesh.description;
  const int normalCount = static_cast<int>(normals.size() / 3);
  const bool flat = mesh.shadingMode == 1;
  U3dBitWriter w;
  w.WriteString(name);
  // Chain index 0, then counts that must repeat those of the declaration.
  w.WriteU32(0);
  w.WriteU32(static_cast<uint32_t>(d.faceCount));
  w.WriteU32(static_cast<uint32_t>(d.positionCount));
  w.WriteU32(static_cast<uint32_t>(normalCount));
  w.WriteU32(static_cast<uint32_t>(d.diffuseColorCount));
  w.WriteU32(0);
  w.WriteU32(0);
  // Positions, normals and colours go out as raw floats. Only the per-face indices below are coded
  // against contexts.
  for (float v : mesh.positions) w.WriteF32(v);
  for (float v : normals) w.WriteF32(v);
  for (float v : mesh.diffuseColors) w.WriteF32(v);  // r, g, b, a: the file's order
  const uint32_t positionContext = StaticContext(d.positionCount);
  const uint32_t normalContext = StaticContext(normalCount);
  const uint32_t diffuseContext = StaticContext(d.diffuseColorCount);
  for (int t = 0; t < d.faceCount; ++t) {
    const uint32_t shading = mesh.faceMaterials[static_cast<size_t>(t)];
    // Context 1 is adaptive, so faces that repeat a material cost little after the first use.
    w.WriteCompressedU32(1, shading);
    for (int corner = 0; corner < 3; ++corner) {
      const uint32_t position = mesh.positionFaces[static_cast<size_t>(t) * 3 + corner];
      w.WriteCompressedU32(positionContext, position);
      // Flat meshes index one normal per face by t. Smooth meshes reuse the position index, since
      // normals are per position.
      w.WriteCompressedU32(normalContext, flat ? static_cast<uint32_t>(t) : position);
      // Diffuse indices are sent only for faces whose material uses colours. CheckMesh guarantees
      // that diffuseColorCount is above zero and that diffuseFaces is filled whenever this runs.
      if (mesh.materials[shading].diffuseColors)
        w.WriteCompressedU32(diffuseContext, mesh.diffuseFaces[static_cast<size_t>(t) * 3 + corner]);
    }
  }
  w.WriteU32(0);  // as the reference encoder does before the flush
  return w.Finish();
}

std::vector<uint8_t> MotionData(const U3dMotion& m) {
  U3dBitWriter w;
  w.WriteString(m.name);
  w.WriteU32(1);
  w.WriteF32(1.0f / 333.3f);    // time
  w.WriteF32(1.0f / 65536.0f);  // rotation
  w.WriteString(m.trackName);
  w.WriteU32(static_cast<uint32_t>(m.keyFrames.size()));
  w.WriteF32(1.0f / 32768.0f);  // displacement
  w.WriteF32(1.0f / 32768.0f);  // scale
  // Locations, times and scales are written as differences from the previous frame. The first
  // frame is measured against a default-constructed U3dKeyFrame.
  U3dKeyFrame previous;         // the prediction of frame 0: the identity frame
  for (const U3dKeyFrame& k : m.keyFrames) {
    w.WriteF32(k.time - previous.time);
    for (int i = 0; i < 3; ++i) w.WriteF32(k.location[i] - previous.location[i]);
    // Rotation components are written as they are, not as differences.
    for (int i = 0; i < 4; ++i) w.WriteF32(k.rotation[i]);
    for (int i = 0; i < 3; ++i) w.WriteF32(k.scale[i] - previous.scale[i]);
    previous = k;
  }
  return w.Finish();
}

std::vector<uint8_t> ShaderData(const U3dShader& s) {
  U3dBitWriter w;
  w.WriteString(s.name);
  // Bit 0x4 is set only when the shader uses vertex colours.
  w.WriteU32(0x1u | (s.useVertexColors ? 0x4u : 0u));  // lighting on
  w.WriteF32(0.0f);     // alpha test reference
  w.WriteU32(0x617);    // alpha test: always
  w.WriteU32(0x606);    // blend: alpha blend
  w.WriteU32(1);        // render pass 0
  w.WriteU32(0);        // no texture layers
  w.WriteU32(0);
  w.WriteString(s.material);
  return w.Finish();
}

std::vector<uint8_t> MaterialData(const U3dMaterial& m) {
  U3dBitWriter w;
  w.WriteString(m.name);
  w.WriteU32(0x3F);
  for (const float* c : {m.ambient, m.diffuse, m.specular, m.emissive})
    for (int i = 0; i < 3; ++i) w.WriteF32(c[i]);
  w.WriteF32(m.reflectivity);
  w.WriteF32(m.opacity);
  return w.Finish();
}

std::vector<uint8_t> LightResourceData(const U3dLightResource& l) {
  U3dBitWriter w;
  w.WriteString(l.name);
  w.WriteU32(0x1);  // enabled
  // The light type takes one byte, unlike the 32-bit fields around it.
  w.WriteU8(static_cast<uint32_t>(l.type));
  for (int i = 0; i < 3; ++i) w.WriteF32(l.color[i]);
  w.WriteF32(1.0f);  // reserved
  for (int i = 0; i < 3; ++i) w.WriteF32(l.attenuation[i]);
  w.WriteF32(l.spotAngle);
  w.WriteF32(l.intensity);
  return w.Finish();
}

std::vector<uint8_t> ViewResourceData(const U3dViewResource& v) {
  U3dBitWriter w;
  w.WriteString(v.name);
  w.WriteU32(1);
  w.WriteString(v.rootNode);
  w.WriteU32(0);  // no fog
  w.WriteU32(0);  // linear fog mode
  // Four zero floats, then 0 and 1000.
  for (int i = 0; i < 4; ++i) w.WriteF32(0.0f);
  w.WriteF32(0.0f);
  w.WriteF32(1000.0f);
  return w.Finish();
}

// Checks everything BaseMeshData and MeshNormals index into, so neither needs its own bounds
// checks.
int CheckMesh(const U3dAuthorMesh* mesh) {
  if (!mesh) return kU3dInvalidParameter;
  const U3dMeshDescription& d = mesh->description;
  if (d.faceCount <= 0 || d.positionCount <= 0) return kU3dInvalidParameter;
  if (mesh->positions.size() != static_cast<size_t>(d.positionCount) * 3 ||
      mesh->positionFaces.size() != static_cast<size_t>(d.faceCount) * 3 ||
      mesh->faceMaterials.size() != static_cast<size_t>(d.faceCount) || mesh->materials.empty())
    return kU3dInvalidParameter;
  for (uint32_t i : mesh->positionFaces)
    if (i >= static_cast<uint32_t>(d.positionCount)) return kU3dBadIndex;
  for (uint32_t m : mesh->faceMaterials)
    if (m >= mesh->materials.size()) return kU3dBadIndex;
  // A material using colours requires a diffuse index for every position index.
  for (const U3dMeshMaterial& m : mesh->materials)
    if (m.diffuseColors && (d.diffuseColorCount == 0 || mesh->diffuseFaces.size() != mesh->positionFaces.size()))
      return kU3dInvalidParameter;
  for (uint32_t i : mesh->diffuseFaces)
    if (i >= static_cast<uint32_t>(d.diffuseColorCount)) return kU3dBadIndex;
  return kU3dOk;
}

}  // namespace

// ---- file -------------------------------------------------------------------

int BuildU3dFile(const U3dScene& scene, std::vector<uint8_t>* file) {
  const int meshCheck = CheckMesh(scene.mesh);
  if (meshCheck != kU3dOk) return meshCheck;
  // At most two key frames are accepted, since MotionData codes each frame only against the
  // previous one.
  if (scene.motion.keyFrames.size() > 2) return kU3dInvalidParameter;  // middle frames are not coded here
  try {
    const U3dAuthorMesh& mesh = *scene.mesh;
    const std::vector<float> normals = MeshNormals(mesh);
    std::vector<uint8_t> declarations;
    // The declaration section starts with the view, light and model chains, then the resource
    // chain, then standalone resource blocks. The base mesh is held back for the continuation
    // section.
    AppendChain(&declarations, scene.view.name, 0, {{kU3dViewNodeBlock, ViewNodeData(scene.view)}});
    AppendChain(&declarations, scene.light.name, 0, {{kU3dLightNodeBlock, LightNodeData(scene.light)}});
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> nodeChain = {
        {kU3dModelNodeBlock, ModelNodeData(scene.model)}};
    for (size_t i = 0; i < scene.model.modifiers.size(); ++i) {
      const U3dModifier& m = scene.model.modifiers[i];
      const uint32_t type = m.kind == U3dModifier::Shading     ? kU3dShadingModifierBlock
                            : m.kind == U3dModifier::Animation ? kU3dAnimationModifierBlock
                                                               : kU3dClodModifierBlock;
      // Each modifier takes the model node's name, so the chain is bound to that node.
      nodeChain.emplace_back(type, ModifierData(scene.model.name, static_cast<uint32_t>(i + 1), m));
    }
    AppendChain(&declarations, scene.model.name, 0, nodeChain);
    // Chain type 1 carries the mesh declaration. Its normal count is taken from the same normals
    // that BaseMeshData sends.
    AppendChain(&declarations, scene.modelResource, 1,
                {{kU3dClodDeclarationBlock,
                  ClodDeclarationData(scene.modelResource, mesh, static_cast<int>(normals.size() / 3), scene.quality)}});
    AppendU3dBlock(&declarations, kU3dMotionBlock, MotionData(scene.motion));
    AppendU3dBlock(&declarations, kU3dLitTextureShaderBlock, ShaderData(scene.shader));
    AppendU3dBlock(&declarations, kU3dMaterialBlock, MaterialData(scene.material));
    AppendU3dBlock(&declarations, kU3dLightResourceBlock, LightResourceData(scene.lightResource));
    AppendU3dBlock(&declarations, kU3dViewResourceBlock, ViewResourceData(scene.viewResource));
    std::vector<uint8_t> continuations;
    AppendU3dBlock(&continuations, kU3dClodBaseMeshBlock, BaseMeshData(scene.modelResource, mesh, normals));

    // kHeaderBytes must equal the size of the header block appended below. The declaration-size
    // field counts header plus declarations, and the file-size field adds the continuations.
    constexpr uint32_t kHeaderBytes = 36;
    U3dBitWriter header;
    header.WriteI16(0);  // major version
    header.WriteI16(0);  // minor version
    header.WriteU32(0);  // profile: base, compressed
    header.WriteU32(kHeaderBytes + static_cast<uint32_t>(declarations.size()));
    header.WriteU64(kHeaderBytes + declarations.size() + continuations.size());
    header.WriteU32(106);  // UTF-8 names
    // file is cleared only after every section has been built. A validation failure or an
    // allocation failure while building leaves the previous contents untouched.
    file->clear();
    AppendU3dBlock(file, kU3dHeaderBlock, header.Finish());
    file->insert(file->end(), declarations.begin(), declarations.end());
    file->insert(file->end(), continuations.begin(), continuations.end());
  } catch (const std::bad_alloc&) {
    return kU3dOutOfMemory;
  }
  return kU3dOk;
}

int WriteU3dFile(const U3dScene& scene, const std::string& path) {
  std::vector<uint8_t> bytes;
  const int built = BuildU3dFile(scene, &bytes);
  if (built != kU3dOk) return built;
  // The whole file is built in memory before anything touches the disk.
  if (WriteFileBytes(path.c_str(), bytes.data(), bytes.size())) return kU3dOk;
  std::error_code error;
  // After a failed write, a regular file left at path is removed. The error_code overloads report
  // problems without throwing.
  if (std::filesystem::is_regular_file(path, error)) std::filesystem::remove(path, error);
  return kU3dCannotWrite;
}
