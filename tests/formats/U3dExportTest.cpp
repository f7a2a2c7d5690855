/*
 * Checks the U3D bit writer and exporter against a decoder written apart from them. U3dReader
 * replays the arithmetic-coded bitstream (uniform bytes, static contexts and adaptive histogram
 * contexts), which only works when values are read in the order they were written. WalkBlocks and
 * ReadChain split a file into padded blocks and modifier chains, and DecodeBaseMesh reads a base
 * mesh block. The export tests load a mesh into the global model, answer the shading question
 * through the Ui() recorder, export, and decode the file. Other tests cover the writer alone,
 * refused exports and the IDTF text layout.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "app/model/Model.h"
#include "formats/U3dFiles.h"
#include "platform/U3dWriter.h"
#include "tests/formats/FormatFixtures.h"
#include "tests/support/MeshFixtures.h"
#include "tests/support/TestPaths.h"
#include "tests/support/UiRecorder.h"

namespace {

// ---- an independent decoder of the standard's bitstream -------------------------

class U3dReader {
 public:
  // Primes code_ with the first 16 bits, the same width as the low_/high_ interval, before any
  // symbol is decoded.
  U3dReader(const uint8_t* data, size_t size) : data_(data), size_(size) {
    for (int i = 0; i < 16; ++i) code_ = (code_ << 1) | NextBit();
  }
  uint32_t U8() {
    // A byte is one of 256 equally likely symbols whose bits come out in reverse order, so the
    // loop mirrors them: symbol 0x01 gives 0x80 and 0x03 gives 0xC0.
    const uint32_t s = Decode(256, [](uint32_t f, uint32_t* cum, uint32_t* freq) {
      *cum = f, *freq = 1;
      return f;
    });
    uint32_t r = 0;
    for (int i = 0; i < 8; ++i) r |= ((s >> i) & 1u) << (7 - i);
    return r;
  }
  // Wider values are built from two narrower reads, one of them shifted up by half the width.
  uint32_t U16() { return U8() | (U8() << 8); }
  uint32_t U32() { return U16() | (U16() << 16); }
  uint64_t U64() { return U32() | (static_cast<uint64_t>(U32()) << 32); }
  float F32() {
    const uint32_t bits = U32();
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
  }
  std::string String() {
    // A string is a 16-bit length followed by that many byte reads; a length of 0 gives "" and
    // reads nothing more.
    std::string s(U16(), '\0');
    for (char& c : s) c = static_cast<char>(U8());
    return s;
  }
  uint32_t Compressed(uint32_t context, int width) {
    // Context 0 and contexts from 0x43FF up read a plain value of the given width. Contexts
    // 0x401..0x43FE are static and uniform over context - 0x400 symbols, so 0x403 yields 0, 1 or
    // 2.
    if (context == 0 || context >= 0x43FF) return width == 8 ? U8() : width == 16 ? U16() : U32();
    if (context > 0x400) return Decode(context - 0x400, [](uint32_t f, uint32_t* cum, uint32_t* freq) {
        *cum = f, *freq = 1;
        return f;
      });
    // Every other context, 0x400 included, keeps an adaptive histogram created on first use. It
    // must change exactly as the writer's did, which is why reads have to follow the write order.
    Histogram& h = histograms_[context];
    const uint32_t sym = Decode(h.total, [&h](uint32_t f, uint32_t* cum, uint32_t* freq) {
      uint32_t c = 0;
      for (uint32_t s = 0;; ++s) {
        const uint32_t n = s < h.counts.size() ? h.counts[s] : 0;
        if (f < c + n) {
          *cum = c, *freq = n;
          return s;
        }
        c += n;
      }
    });
    h.Add(sym);
    // Symbol 0 is the escape; any other symbol s stands for the value s - 1.
    if (sym != 0) return sym - 1;
    const uint32_t v = width == 8 ? U8() : width == 16 ? U16() : U32();
    // After an escape, the raw value is read and v + 1 is counted, so the next v comes straight
    // from the histogram. Add ignores symbols above 0xFFFF, so values from 0xFFFF up escape every
    // time.
    h.Add(v + 1);
    return v;
  }

 private:
  struct Histogram {
    // counts[s] is the frequency of symbol s. It starts with the escape alone at 1, and total is
    // always the sum of counts.
    std::vector<uint32_t> counts{1};
    uint32_t total = 1;
    void Add(uint32_t s) {
      if (s > 0xFFFF) return;
      // Once total reaches 0x1FFF (8191), every count is halved, the escape gets 1 more so it
      // never reaches zero, and total is recomputed. For example, {1, 8190} becomes {1, 4095} with
      // total 4096, and then the new symbol is added.
      if (total >= 0x1FFF) {
        total = 0;
        for (uint32_t& c : counts) c >>= 1;
        counts[0] += 1;
        for (uint32_t c : counts) total += c;
      }
      if (s >= counts.size()) counts.resize(s + 1, 0);
      ++counts[s];
      ++total;
    }
  };
  uint32_t NextBit() {
    const uint64_t byte = bit_ >> 3;
    // Bits past the end read as 0, which lets renormalisation keep shifting after the last data
    // byte.
    const uint32_t b = byte < size_ ? (data_[byte] >> (bit_ & 7)) & 1u : 0u;
    ++bit_;
    return b;
  }
  template <class Lookup>
  uint32_t Decode(uint32_t total, Lookup lookup) {
    const uint32_t range = high_ + 1 - low_;
    // For code_ within [low_, high_], f places the code on a cumulative count in [0, total). The
    // lookup turns f into a symbol along with that symbol's cumulative start and frequency.
    const uint32_t f = ((code_ - low_ + 1) * total - 1) / range;
    uint32_t cum = 0, freq = 0;
    const uint32_t sym = lookup(f, &cum, &freq);
    high_ = low_ - 1 + (range * (cum + freq)) / total;
    low_ = low_ + (range * cum) / total;
    for (;;) {
      // When both ends agree in the top bit, that bit is settled and shifted out (the empty branch
      // falls through to the shift). When low_ is 01… and high_ is 10…, the interval straddles the
      // middle, so 0x4000 is taken from all three before shifting. Otherwise decoding needs more
      // symbols first.
      if ((high_ & 0x8000) == (low_ & 0x8000)) {
      } else if ((low_ & 0x4000) && !(high_ & 0x4000)) {
        low_ -= 0x4000, high_ -= 0x4000, code_ -= 0x4000;
      } else {
        break;
      }
      // Shifting stays within 16 bits; high_ takes in 1s and code_ takes the next stream bit.
      low_ = (low_ << 1) & 0xFFFF;
      high_ = ((high_ << 1) | 1) & 0xFFFF;
      code_ = ((code_ << 1) | NextBit()) & 0xFFFF;
    }
    return sym;
  }
  const uint8_t* data_;
  size_t size_;
  uint64_t bit_ = 0;
  uint32_t low_ = 0, high_ = 0xFFFF, code_ = 0;
  // One histogram per adaptive context, kept across reads for the reader's lifetime.
  std::map<uint32_t, Histogram> histograms_;
};

// One block: its type, its data without padding, and where its header starts in the walked bytes.
struct Block {
  uint32_t type = 0;
  std::vector<uint8_t> data;
  size_t offset = 0;
};

// Assembles a little-endian 32-bit word from four bytes.
uint32_t Le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }

// Walks blocks of [data, data + size); false when they do not end exactly at the end,
// metadata is present or a pad byte is not zero.
bool WalkBlocks(const uint8_t* data, size_t size, std::vector<Block>* blocks) {
  size_t at = 0;
  while (at < size) {
    if (size - at < 12) return false;
    Block b;
    b.offset = at;
    b.type = Le32(data + at);
    const uint32_t d = Le32(data + at + 4);
    // The third header word, the metadata size, must be zero.
    if (Le32(data + at + 8) != 0) return false;
    // Data is padded to a multiple of 4: d = 5 gives 8, so the next block starts 12 + 8 = 20 bytes
    // on.
    const size_t padded = (d + 3u) & ~3u;
    // The check above guarantees 12 bytes remain, so this subtraction cannot wrap.
    if (size - at - 12 < padded) return false;
    b.data.assign(data + at + 12, data + at + 12 + d);
    for (size_t i = d; i < padded; ++i)
      if (data[at + 12 + i] != 0) return false;
    blocks->push_back(b);
    at += 12 + padded;
  }
  return at == size;
}

struct Chain {
  std::string name;
  uint32_t type = 0;
  std::vector<Block> elements;
};

Chain ReadChain(const Block& block) {
  Chain chain;
  U3dReader r(block.data.data(), block.data.size());
  chain.name = r.String();
  chain.type = r.U32();
  // The third chain field must be zero.
  EXPECT_EQ(r.U32(), 0u);
  // Le32 reads the count straight from bytes, past the 2 + name length + 8 bytes of name, type and
  // zero, rounded up to 4. For "Camera1" that is 17 bytes, rounded to 20, so elements start at 24.
  const size_t countAt = (2 + chain.name.size() + 8 + 3) & ~size_t{3};
  const uint32_t count = Le32(block.data.data() + countAt);
  EXPECT_TRUE(WalkBlocks(block.data.data() + countAt + 4, block.data.size() - countAt - 4, &chain.elements))
      << chain.name;
  // The count the chain declares must match the blocks actually walked.
  EXPECT_EQ(chain.elements.size(), count) << chain.name;
  return chain;
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
  const std::string text = ReadTestFile(path);
  return std::vector<uint8_t>(text.begin(), text.end());
}

void LoadTwoTriangles(bool colours) {
  MeshData mesh;
  mesh.vertices = {{0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 2.0f, 0.0f}, {1.5f, 2.0f, -0.25f}};
  mesh.triangles = {{0, 1, 2}, {2, 1, 3}};
  LoadIntoModel(mesh);
  // Dropping any earlier colour array means the uncoloured case really exports without colours.
  DeleteModelArray(gVertexColors);
  if (colours) {
    AllocateColorArray();
    // Vertex i gets {0.1i, 0.5, 0.2, 0.3}, then vertex 0 becomes opaque red, which the flat test
    // looks for first among the diffuse values.
    for (int i = 0; i < gVertexCount; ++i) gVertexColors[i] = {0.1f * i, 0.5f, 0.2f, 0.3f};
    gVertexColors[0] = {1.0f, 0.0f, 0.0f, 1.0f};
  }
}

struct DecodedMesh {
  // Counts as declared in the block, the flat value arrays, and one index per face corner for each
  // attribute.
  uint32_t faces = 0, positions = 0, normals = 0, diffuse = 0;
  std::vector<float> positionValues, normalValues, diffuseValues;
  std::vector<uint32_t> positionFaces, normalFaces, diffuseFaces;
};

DecodedMesh DecodeBaseMesh(const Block& block, bool withDiffuse) {
  DecodedMesh m;
  U3dReader r(block.data.data(), block.data.size());
  EXPECT_EQ(r.String(), "ModelResource1");
  EXPECT_EQ(r.U32(), 0u);
  m.faces = r.U32();
  m.positions = r.U32();
  m.normals = r.U32();
  m.diffuse = r.U32();
  // Two more header words, both expected to be zero, come before the value arrays.
  EXPECT_EQ(r.U32(), 0u);
  EXPECT_EQ(r.U32(), 0u);
  // Positions and normals take three floats each and diffuse colours take four.
  for (uint32_t i = 0; i < 3 * m.positions; ++i) m.positionValues.push_back(r.F32());
  for (uint32_t i = 0; i < 3 * m.normals; ++i) m.normalValues.push_back(r.F32());
  for (uint32_t i = 0; i < 4 * m.diffuse; ++i) m.diffuseValues.push_back(r.F32());
  for (uint32_t t = 0; t < m.faces; ++t) {
    // Each face begins with a shading index in adaptive context 1, expected to be 0.
    EXPECT_EQ(r.Compressed(1, 32), 0u);
    for (int corner = 0; corner < 3; ++corner) {
      // The index context depends on the count. 16380 positions give 0x400 + 16380 = 0x43FC, a
      // static context, while 16383 positions give 0x43FF, so indices are read as plain 32-bit
      // numbers.
      m.positionFaces.push_back(r.Compressed(0x400 + m.positions, 32));
      m.normalFaces.push_back(r.Compressed(0x400 + m.normals, 32));
      // withDiffuse must match what the export wrote; one read too many or too few throws the
      // decoder out of step for the rest of the block.
      if (withDiffuse) m.diffuseFaces.push_back(r.Compressed(0x400 + m.diffuse, 32));
    }
  }
  // Two trailing words, both expected to be zero, end the block.
  EXPECT_EQ(r.U32(), 0u);
  EXPECT_EQ(r.U32(), 0u);
  return m;
}

}  // namespace

// The writer must reproduce the expected bytes exactly for this sequence: a name, a zero, counts 1
// and 3 and four zeros, three positions, a shading index in context 1, and indices 0..2 in static
// context 0x403, which fits three positions.
TEST(U3dBitWriter, MatchesTheKnownBaseMeshVector) {
  U3dBitWriter w;
  w.WriteString("ModelResource1");
  w.WriteU32(0);
  for (uint32_t v : {1u, 3u, 0u, 0u, 0u, 0u}) w.WriteU32(v);
  for (float v : {0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 0.f}) w.WriteF32(v);
  w.WriteCompressedU32(1, 0);
  for (uint32_t i : {0u, 1u, 2u}) w.WriteCompressedU32(0x403, i);
  w.WriteU32(0);
  const std::vector<uint8_t> data = w.Finish();
  const uint8_t expected[] = {
      0x0e, 0x00, 0x4d, 0x6f, 0x64, 0x65, 0x6c, 0x52, 0x65, 0x73, 0x6f, 0x75, 0x72, 0x63, 0x65, 0x31, 0x00, 0x00, 0x00,
      0x00, 0x01, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x80, 0x3f, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x3f,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xf4, 0xe6, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
  EXPECT_EQ(data, std::vector<uint8_t>(expected, expected + sizeof expected));
}

TEST(U3dBitWriter, RandomMixesDecodeBack) {
  // Seed 7 makes every run the same 20 rounds of 3000 random operations.
  std::mt19937 random(7);
  for (int round = 0; round < 20; ++round) {
    struct Op {
      int kind;  // 0 U8, 1 U32, 2 dynamic, 3 static
      uint32_t context, value;
    };
    std::vector<Op> ops;
    U3dBitWriter w;
    for (int i = 0; i < 3000; ++i) {
      Op op{static_cast<int>(random() % 4), 0, 0};
      if (op.kind == 0) op.value = random() % 256, w.WriteU8(op.value);
      if (op.kind == 1) op.value = random(), w.WriteU32(op.value);
      if (op.kind == 2) {
        op.context = 1 + random() % 3;
        // About one value in five is a full 32-bit number that nearly always escapes; the rest are
        // 0..5 and soon come from the histogram.
        op.value = random() % 5 == 0 ? random() : random() % 6;  // mostly repeats, some escapes
        w.WriteCompressedU32(op.context, op.value);
      }
      if (op.kind == 3) {
        const uint32_t n = 1 + random() % 40;
        op.context = 0x400 + n;
        op.value = random() % n;
        w.WriteCompressedU32(op.context, op.value);
      }
      ops.push_back(op);
    }
    // Enough values in one adaptive context to halve its histogram several times.
    for (int i = 0; round < 4 && i < 20000; ++i) {
      // In rounds 0..3, 20000 values in context 7 push its total past 8191 again and again, so
      // halving is checked mid-stream.
      Op op{2, 7, static_cast<uint32_t>(random() % 12)};
      w.WriteCompressedU32(op.context, op.value);
      ops.push_back(op);
    }
    const std::vector<uint8_t> data = w.Finish();
    U3dReader r(data.data(), data.size());
    for (size_t i = 0; i < ops.size(); ++i) {
      const Op& op = ops[i];
      // Reads go in write order with width 32, matching WriteCompressedU32, because the adaptive
      // contexts share state across operations.
      const uint32_t got = op.kind == 0 ? r.U8() : op.kind == 1 ? r.U32() : r.Compressed(op.context, 32);
      ASSERT_EQ(got, op.value) << "round " << round << " op " << i;
    }
  }
}

TEST(U3dExport, FileStructureNamesAndMeshDecodeBack) {
  LoadTwoTriangles(true);
  Ui().Clear();
  Ui().yesNoAnswers = {true};  // flat
  const std::string path = TestTempFile("scene.u3d");
  // The yes answer queued above picks flat shading when the export asks its one question.
  ASSERT_TRUE(ExportU3D(path.c_str()));
  ASSERT_EQ(Ui().questions.size(), 1u);
  EXPECT_EQ(Ui().questions[0], "Flat = Yes   -   Smooth = No");
  const std::vector<uint8_t> file = ReadBytes(path);
  std::vector<Block> blocks;
  ASSERT_TRUE(WalkBlocks(file.data(), file.size(), &blocks));
  // The exact order of the eleven blocks; the clod base mesh comes last.
  const std::vector<uint32_t> types = {kU3dHeaderBlock,       kU3dModifierChainBlock, kU3dModifierChainBlock,
                                       kU3dModifierChainBlock, kU3dModifierChainBlock, kU3dMotionBlock,
                                       kU3dLitTextureShaderBlock, kU3dMaterialBlock,   kU3dLightResourceBlock,
                                       kU3dViewResourceBlock,  kU3dClodBaseMeshBlock};
  ASSERT_EQ(blocks.size(), types.size());
  for (size_t i = 0; i < types.size(); ++i) EXPECT_EQ(blocks[i].type, types[i]) << i;

  // Header: version 0, profile 0, declarations end where the continuation starts, real size, UTF-8.
  ASSERT_EQ(blocks[0].data.size(), 24u);
  U3dReader header(blocks[0].data.data(), 24);
  EXPECT_EQ(header.U32(), 0u);
  EXPECT_EQ(header.U32(), 0u);
  EXPECT_EQ(header.U32(), blocks.back().offset);
  EXPECT_EQ(header.U64(), file.size());
  EXPECT_EQ(header.U32(), 106u);

  // ReadChain also checks each chain's padding and element count.
  const Chain camera = ReadChain(blocks[1]), light = ReadChain(blocks[2]), node = ReadChain(blocks[3]),
              resource = ReadChain(blocks[4]);
  EXPECT_EQ(camera.name, "Camera1");
  EXPECT_EQ(light.name, "PointLight1");
  EXPECT_EQ(node.name, "ORVScanner_Mesh_1");
  EXPECT_EQ(resource.name, "ModelResource1");
  EXPECT_EQ(resource.type, 1u);
  ASSERT_EQ(camera.elements.size(), 1u);
  EXPECT_EQ(camera.elements[0].type, kU3dViewNodeBlock);
  ASSERT_EQ(node.elements.size(), 4u);
  EXPECT_EQ(node.elements[0].type, kU3dModelNodeBlock);
  EXPECT_EQ(node.elements[1].type, kU3dShadingModifierBlock);
  EXPECT_EQ(node.elements[2].type, kU3dAnimationModifierBlock);
  EXPECT_EQ(node.elements[3].type, kU3dClodModifierBlock);
  ASSERT_EQ(resource.elements.size(), 1u);
  EXPECT_EQ(resource.elements[0].type, kU3dClodDeclarationBlock);

  {  // the camera: world parent, identity, its resource, 500 x 500, the field of view
    U3dReader r(camera.elements[0].data.data(), camera.elements[0].data.size());
    EXPECT_EQ(r.String(), "Camera1");
    EXPECT_EQ(r.U32(), 1u);
    EXPECT_EQ(r.String(), "");
    // i % 5 == 0 picks entries 0, 5, 10 and 15, the diagonal of a 4 × 4 matrix.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(r.F32(), i % 5 == 0 ? 1.0f : 0.0f);
    EXPECT_EQ(r.String(), "CameraResource1");
    EXPECT_EQ(r.U32(), 0u);
    // Two floats are read past without being checked.
    r.F32(), r.F32();
    EXPECT_FLOAT_EQ(r.F32(), 34.515877f);
    EXPECT_EQ(r.F32(), 500.0f);
    EXPECT_EQ(r.F32(), 500.0f);
  }
  {  // the light hangs 100 above the origin
    U3dReader r(light.elements[0].data.data(), light.elements[0].data.size());
    EXPECT_EQ(r.String(), "PointLight1");
    // A word and a string are read past before the matrix.
    r.U32(), r.String();
    float m[16];
    for (float& v : m) v = r.F32();
    EXPECT_EQ(m[14], 100.0f);
    EXPECT_EQ(r.String(), "LightResource1");
  }
  {
    U3dReader r(node.elements[0].data.data(), node.elements[0].data.size());
    r.String(), r.U32(), r.String();
    // The 16 matrix floats are read past to reach the resource name.
    for (int i = 0; i < 16; ++i) r.F32();
    EXPECT_EQ(r.String(), "ModelResource1");
    U3dReader s(node.elements[1].data.data(), node.elements[1].data.size());
    EXPECT_EQ(s.String(), "ORVScanner_Mesh_1");
    EXPECT_EQ(s.U32(), 1u);
    s.U32();
    EXPECT_EQ(s.U32(), 1u);
    EXPECT_EQ(s.U32(), 1u);
    EXPECT_EQ(s.String(), "ShaderLitTexture1");
    U3dReader a(node.elements[2].data.data(), node.elements[2].data.size());
    a.String();
    EXPECT_EQ(a.U32(), 2u);
    EXPECT_EQ(a.U32() & 1u, 1u);  // playing
    EXPECT_EQ(a.F32(), 1.0f);
    EXPECT_EQ(a.U32(), 1u);
    EXPECT_EQ(a.String(), "BoxMotion1");
    EXPECT_EQ(a.U32(), 3u);  // loop and sync
  }
  {  // the motion is plain bytes: two key frames, no compressed field
    // The motion block's size is fixed at 135 bytes.
    EXPECT_EQ(blocks[5].data.size(), 135u);
    U3dReader r(blocks[5].data.data(), blocks[5].data.size());
    EXPECT_EQ(r.String(), "BoxMotion1");
    r.U32(), r.F32(), r.F32();
    EXPECT_EQ(r.String(), "BoxTrack1");
    EXPECT_EQ(r.U32(), 2u);
  }
  {
    U3dReader r(blocks[6].data.data(), blocks[6].data.size());
    EXPECT_EQ(r.String(), "ShaderLitTexture1");
    // Seven words are read past before the material name.
    for (int i = 0; i < 7; ++i) r.U32();
    EXPECT_EQ(r.String(), "Material1");
    U3dReader m(blocks[7].data.data(), blocks[7].data.size());
    EXPECT_EQ(m.String(), "Material1");
    EXPECT_EQ(m.U32(), 0x3Fu);
    float v[14];
    // Only four of the fourteen floats are checked, at fixed positions.
    for (float& x : v) x = m.F32();
    EXPECT_FLOAT_EQ(v[3], 0.7f);
    EXPECT_FLOAT_EQ(v[6], 0.3f);
    EXPECT_FLOAT_EQ(v[12], 0.1f);
    EXPECT_FLOAT_EQ(v[13], 1.0f);
    U3dReader l(blocks[8].data.data(), blocks[8].data.size());
    EXPECT_EQ(l.String(), "LightResource1");
    U3dReader c(blocks[9].data.data(), blocks[9].data.size());
    EXPECT_EQ(c.String(), "CameraResource1");
    EXPECT_EQ(c.U32(), 1u);
    EXPECT_EQ(c.String(), "");  // rooted at the world node
  }

  // The mesh: counts, positions, faces, one flat normal per face, colours red first.
  const DecodedMesh mesh = DecodeBaseMesh(blocks.back(), true);
  EXPECT_EQ(mesh.faces, 2u);
  EXPECT_EQ(mesh.positions, 4u);
  // Flat shading sends one normal per face, hence 2, while diffuse has one colour per vertex,
  // hence 4.
  EXPECT_EQ(mesh.normals, 2u);
  EXPECT_EQ(mesh.diffuse, 4u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(mesh.positionValues[3 * i], gVertices[i].x);
    EXPECT_EQ(mesh.positionValues[3 * i + 1], gVertices[i].y);
    EXPECT_EQ(mesh.positionValues[3 * i + 2], gVertices[i].z);
  }
  EXPECT_EQ(mesh.positionFaces, (std::vector<uint32_t>{0, 1, 2, 2, 1, 3}));
  // With flat shading, all three corners of face t use normal t.
  EXPECT_EQ(mesh.normalFaces, (std::vector<uint32_t>{0, 0, 0, 1, 1, 1}));
  // Colour indices follow the position indices corner for corner.
  EXPECT_EQ(mesh.diffuseFaces, mesh.positionFaces);
  EXPECT_EQ(std::vector<float>(mesh.diffuseValues.begin(), mesh.diffuseValues.begin() + 4),
            (std::vector<float>{1.0f, 0.0f, 0.0f, 1.0f}));
  // Face 0 runs (0,0,0), (1,0,0), (0,2,0); the cross product of its edges (1,0,0) × (0,2,0) is
  // (0,0,2), so the unit normal's z is 1.
  EXPECT_EQ(mesh.normalValues[2], 1.0f);  // the first face faces +z
}

TEST(U3dExport, SmoothLargeAndRefusedMeshes) {
  // Smooth shading sends one normal per position; no colours, no diffuse indices.
  LoadTwoTriangles(false);
  Ui().Clear();
  // No selects smooth shading.
  Ui().yesNoAnswers = {false};
  const std::string path = TestTempFile("smooth.u3d");
  ASSERT_TRUE(ExportU3D(path.c_str()));
  EXPECT_EQ(Ui().questions.size(), 1u);
  std::vector<uint8_t> file = ReadBytes(path);
  std::vector<Block> blocks;
  ASSERT_TRUE(WalkBlocks(file.data(), file.size(), &blocks));
  DecodedMesh mesh = DecodeBaseMesh(blocks.back(), false);
  EXPECT_EQ(mesh.normals, 4u);
  EXPECT_EQ(mesh.diffuse, 0u);
  // Each corner's normal index equals its position index, since each position has its own normal.
  EXPECT_EQ(mesh.normalFaces, mesh.positionFaces);

  // Past 16382 positions the indices are plain numbers; the mesh still decodes back.
  for (int columns : {126, 127}) {
    LoadIntoModel(MakeGrid(columns, 256 - columns, 0.5f));  // 16380 and 16383 positions
    // 0x3FFF is 16383, so only 127 columns reaches the plain-index contexts.
    EXPECT_EQ(gVertexCount >= 0x3FFF, columns == 127);
    Ui().yesNoAnswers = {true};
    ASSERT_TRUE(ExportU3D(path.c_str()));
    file = ReadBytes(path);
    blocks.clear();
    ASSERT_TRUE(WalkBlocks(file.data(), file.size(), &blocks));
    mesh = DecodeBaseMesh(blocks.back(), false);
    ASSERT_EQ(mesh.positionFaces.size(), 3u * gTriangleCount);
    // Every 97th triangle is sampled, and the last corner is checked below.
    for (int t = 0; t < gTriangleCount; t += 97) {
      EXPECT_EQ(mesh.positionFaces[3 * t], static_cast<uint32_t>(gTriangles[t].v0));
      EXPECT_EQ(mesh.positionFaces[3 * t + 2], static_cast<uint32_t>(gTriangles[t].v2));
    }
    EXPECT_EQ(mesh.positionFaces.back(), static_cast<uint32_t>(gTriangles[gTriangleCount - 1].v2));
  }

  // A point cloud, a bad index and an unwritable place: false and no file.
  LoadTwoTriangles(false);
  const std::string refused = TestTempFile("refused.u3d");
  // Zero triangles make the model a point cloud, which both writers refuse.
  gTriangleCount = 0;
  EXPECT_FALSE(ExportU3D(refused.c_str()));
  EXPECT_FALSE(WriteIDTF(refused.c_str()));
  gTriangleCount = 2;
  // Index 4 points past the four vertices 0..3.
  gTriangles[1].v2 = 4;
  EXPECT_FALSE(ExportU3D(refused.c_str()));
  // The refused exports must not leave a file behind.
  EXPECT_EQ(std::fopen(refused.c_str(), "rb"), nullptr);
  gTriangles[1].v2 = 3;
  EXPECT_FALSE(ExportU3D(TestTempFile("no/folder/a.u3d").c_str()));
  // /dev/full opens but fails every write, so the export must report the failed write as false.
  EXPECT_FALSE(ExportU3D("/dev/full"));
}

TEST(Idtf, SingleTriangleLayout) {
  MeshData one;
  one.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  one.triangles = {{0, 1, 2}};
  LoadIntoModel(one);
  const std::string path = TestTempFile("one.idtf");
  ASSERT_TRUE(WriteIDTF(path.c_str()));
  const std::string text = ReadTestFile(path);
  // rfind with position 0 only matches at the start, so the text must begin with this header.
  EXPECT_EQ(text.rfind("FILE_FORMAT \"IDTF\"\nFORMAT_VERSION 100\n\nNODE \"MODEL\" {\n\tNODE_NAME \"ORVScanner01\"\n", 0), 0u);
  // These fragments may appear anywhere. Each of the three corners gets the normal 0 0 1, since
  // the triangle lies in the xy plane and turns counterclockwise.
  for (const char* part :
       {"\t\t\tFACE_COUNT  1\n\t\t\tMODEL_POSITION_COUNT  3\n\t\t\tMODEL_NORMAL_COUNT  3\n",
        "\t\t\t\tMODEL_SHADING_DESCRIPTION_LIST  0  {\n\t\t\t\t\tSHADING_DESCRIPTION  0  {\n"
        "\t\t\t\t\t\tTEXTURE_LAYER_COUNT  0\n\t\t\t\t\t\tSHADER_ID  0\n",
        "\t\t\t\tMESH_FACE_POSITION_LIST {\n\t\t\t\t\t0 1 2\n\t\t\t\t}\n",
        "\t\t\t\tMESH_FACE_NORMAL_LIST {\n\t\t\t\t\t0 1 2\n\t\t\t\t}\n",
        "\t\t\t\tMESH_FACE_SHADING_LIST {\n\t\t\t\t\t0\n\t\t\t\t}\n",
        "\t\t\t\tMODEL_NORMAL_LIST {\n\t\t\t\t\t0 0 1\n\t\t\t\t\t0 0 1\n"
        "\t\t\t\t\t0 0 1\n\t\t\t\t}\n\t\t\t}\n\t\t}\n\t}\n"})
    EXPECT_NE(text.find(part), std::string::npos) << part;
}
