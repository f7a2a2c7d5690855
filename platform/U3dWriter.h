// A small U3D (ECMA-363) writer: the scene the U3D export builds (a camera, a light, one
// CLOD mesh with its shader and material, an idle motion) turned into a .u3d file of
// declaration blocks followed by the mesh's base-mesh continuation. Operations return
// result codes, negative on failure, like the U3D runtime this stands in for.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int kU3dOk = 0;
constexpr int kU3dInvalidParameter = -1;
constexpr int kU3dOutOfMemory = -2;
constexpr int kU3dBadIndex = -3;
constexpr int kU3dCannotWrite = -4;

// ---- the bit encoder of the standard ----------------------------------------

constexpr uint32_t kU3dStaticFull = 0x400;  // contexts 0x401.. are uniform over (context - 0x400) values
constexpr uint32_t kU3dMaxRange = 0x43FF;   // contexts from here on write values uncompressed

// One block's data: uncompressed values and arithmetic-coded compressed values sharing
// one coder and one set of adaptive histograms. Fresh for every block.
class U3dBitWriter {
 public:
  void WriteU8(uint32_t value);
  void WriteU16(uint32_t value);
  void WriteU32(uint32_t value);
  void WriteU64(uint64_t value);
  void WriteI16(int value) { WriteU16(static_cast<uint16_t>(value)); }
  void WriteF32(float value);
  void WriteF64(double value);
  void WriteString(const std::string& text);  // U16 length + bytes
  void WriteCompressedU32(uint32_t context, uint32_t value);
  void WriteCompressedU8(uint32_t context, uint32_t value);
  // Flushes the coder when anything was compressed; the bytes of the block's data.
  std::vector<uint8_t> Finish();

 private:
  struct Histogram {
    std::vector<uint32_t> counts{1};
    uint32_t total = 1;
    uint32_t CumLow(uint32_t symbol) const;
    uint32_t Count(uint32_t symbol) const { return symbol < counts.size() ? counts[symbol] : 0; }
    void Add(uint32_t symbol);
  };
  void Encode(uint32_t cumLow, uint32_t freq, uint32_t total);
  void EmitBit(uint32_t bit);
  void WriteCompressed(uint32_t context, uint32_t value, int width);
  void WriteUnsigned(uint32_t value, int width);

  std::vector<uint8_t> bytes_;
  uint64_t bitCount_ = 0;
  uint32_t low_ = 0, high_ = 0xFFFF, underflow_ = 0;
  bool compressed_ = false;
  std::vector<Histogram> histograms_ = std::vector<Histogram>(kU3dStaticFull);
};

// A whole block: type, data size, no metadata, zero padding to 4 bytes.
void AppendU3dBlock(std::vector<uint8_t>* out, uint32_t type, const std::vector<uint8_t>& data);

// ---- the author mesh --------------------------------------------------------

struct U3dMeshDescription {
  int faceCount = 0;
  int positionCount = 0;
  int normalCount = 0;  // 0: normals are made from the positions by the writer
  int diffuseColorCount = 0;
  int specularColorCount = 0;
  int texCoordCount = 0;
  int materialCount = 1;
};

struct U3dMeshMaterial {
  bool diffuseColors = false;
  bool specularColors = false;
  bool normals = true;
  int textureLayers = 0;
};

// A triangle mesh as the exporter fills it; colours are (r, g, b, a), 0 to 1.
struct U3dAuthorMesh {
  U3dMeshDescription description;
  std::vector<float> positions;       // 3 per position
  std::vector<uint32_t> positionFaces;  // 3 per face
  std::vector<float> diffuseColors;   // 4 per colour
  std::vector<uint32_t> diffuseFaces;   // 3 per face
  std::vector<U3dMeshMaterial> materials;
  std::vector<uint32_t> faceMaterials;
  int shadingMode = 2;  // 1 flat (face normals), 2 smooth (vertex normals)

  int Allocate(const U3dMeshDescription& d);
  int SetPosition(int index, float x, float y, float z);
  int SetPositionFace(int face, uint32_t a, uint32_t b, uint32_t c);
  int SetDiffuseColor(int index, float r, float g, float b, float a);
  int SetDiffuseFace(int face, uint32_t a, uint32_t b, uint32_t c);
  int SetMaterial(int index, const U3dMeshMaterial& material);
  int SetFaceMaterial(int face, uint32_t material);
};

// ---- the scene --------------------------------------------------------------

struct U3dMatrix {
  float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};  // column-major
};

struct U3dViewNode {
  std::string name, resource;
  U3dMatrix transform;
  uint32_t attributes = 0;
  float fieldOfView = 30.0f;
  float viewportWidth = 1, viewportHeight = 1, viewportX = 0, viewportY = 0;
};
struct U3dViewResource {
  std::string name, rootNode;  // "" is the world node
};
struct U3dLightNode {
  std::string name, resource;
  U3dMatrix transform;
};
struct U3dLightResource {
  std::string name;
  int type = 0;  // 0 ambient, 1 directional, 2 point, 3 spot
  float color[4] = {1, 1, 1, 1};
  float attenuation[3] = {1, 0, 0};
  float spotAngle = 180.0f;
  float intensity = 1.0f;
};
struct U3dKeyFrame {
  float time = 0;
  float location[3] = {0, 0, 0};
  float rotation[4] = {1, 0, 0, 0};  // w, x, y, z
  float scale[3] = {1, 1, 1};
};
struct U3dMotion {
  std::string name, trackName;
  std::vector<U3dKeyFrame> keyFrames;  // first and last frame only: at most two
};
struct U3dMaterial {
  std::string name;
  float ambient[4] = {0, 0, 0, 1}, diffuse[4] = {0, 0, 0, 1}, specular[4] = {0, 0, 0, 1},
        emissive[4] = {0, 0, 0, 1};
  float opacity = 1.0f, reflectivity = 0.0f;
};
struct U3dShader {
  std::string name, material;
  bool useVertexColors = false;
};
struct U3dModifier {
  enum Kind { Shading, Animation, LevelOfDetail };
  Kind kind = Shading;
  std::vector<std::string> shaders;  // Shading: the list of element 0
  std::string motion;                // Animation: the queued motion (mixer)
  bool playing = true, loop = true, sync = true;
  float speed = 1.0f;
  float bias = 1.0f;                 // LevelOfDetail
  bool screenSpace = false;
};
struct U3dModelNode {
  std::string name, resource;
  U3dMatrix transform;
  std::vector<U3dModifier> modifiers;  // in chain order
};

struct U3dScene {
  U3dViewNode view;
  U3dViewResource viewResource;
  U3dLightNode light;
  U3dLightResource lightResource;
  U3dModelNode model;
  std::string modelResource;
  const U3dAuthorMesh* mesh = nullptr;
  int quality = 1000;
  U3dShader shader;
  U3dMaterial material;
  U3dMotion motion;
};

// The file's bytes for a scene; kU3dOk or a failure code.
int BuildU3dFile(const U3dScene& scene, std::vector<uint8_t>* file);
// Builds and writes the file; a failed write removes what was written.
int WriteU3dFile(const U3dScene& scene, const std::string& path);

// Block types.
constexpr uint32_t kU3dHeaderBlock = 0x00443355;
constexpr uint32_t kU3dModifierChainBlock = 0xFFFFFF14;
constexpr uint32_t kU3dModelNodeBlock = 0xFFFFFF22;
constexpr uint32_t kU3dLightNodeBlock = 0xFFFFFF23;
constexpr uint32_t kU3dViewNodeBlock = 0xFFFFFF24;
constexpr uint32_t kU3dClodDeclarationBlock = 0xFFFFFF31;
constexpr uint32_t kU3dClodBaseMeshBlock = 0xFFFFFF3B;
constexpr uint32_t kU3dAnimationModifierBlock = 0xFFFFFF43;
constexpr uint32_t kU3dShadingModifierBlock = 0xFFFFFF45;
constexpr uint32_t kU3dClodModifierBlock = 0xFFFFFF46;
constexpr uint32_t kU3dLightResourceBlock = 0xFFFFFF51;
constexpr uint32_t kU3dViewResourceBlock = 0xFFFFFF52;
constexpr uint32_t kU3dLitTextureShaderBlock = 0xFFFFFF53;
constexpr uint32_t kU3dMaterialBlock = 0xFFFFFF54;
constexpr uint32_t kU3dMotionBlock = 0xFFFFFF56;
