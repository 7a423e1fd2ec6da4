#pragma once
// Effect shaders: the interface the effect draw context drives
// (IEffectShader), and the engine's effect shaders built on the shader
// system's CShader: the common base, the standard effect shader with its
// soft-particle depth decoding, source-texture mapping, light upload and 98
// techniques, its physically based variant and the effect depth shader.
//
// Calling order on the render thread: Begin, then per technique
// BeginTechnique, DrawBatch per batch, EndTechnique; End.
#include "engine/core/maths.h"
#include "engine/gfx/context.h"
#include "engine/shader/pb_shader.h"
#include "engine/shader/scene_environment.h"
#include "engine/shader/shader.h"

namespace orgl {

class CDX11IndexStream;
class CDX11Texture;
class CDX11VertexDeclaration;
class CDX11VertexStream;
class CEffectDrawContext;
struct S_EFFECT_BATCH;

constexpr u32 kEffectTechniqueCount = 98;

// A light set: its records and two packed words P (layout) and C (counts
// used), each with four counts in bits 0-3, 4-7, 8-11 and 12-14 and a flag
// in bit 15 (a 16-byte ambient row follows the records).
struct S_EFFECT_LIGHT_SET {
  const S_FLOAT_VECTOR4* records;
  u16 layout;
  u16 counts;
};
class CSceneContext;
// A scene's light set as the effect shaders take it: its records as laid
// out, its capacity word as the layout and its active counts; all zero
// without one.
S_EFFECT_LIGHT_SET EffectLightSetOf(const CSceneContext* lights);

// The frame's light-parameter block (fog settings of the default shader).
struct S_EFFECT_LIGHT_BLOCK {
  f32 values[24];
};
static_assert(sizeof(S_EFFECT_LIGHT_BLOCK) == 96);

// The mesh an instance batch draws: what its resource points at.
struct S_EFFECT_MESH {
  CDX11VertexDeclaration* declaration;
  CDX11IndexStream* indices;
  CDX11VertexStream* vertices;
  u32 stride;
  u32 vertexOffset;
  u32 indexOffset;
  u32 indexCount;  // the file's count for the mesh
};
struct S_EFFECT_MESH_PART {
  const S_EFFECT_MESH* mesh;
  u32 primitive;
  u32 firstIndex;
  u32 indexCount;
  u16 valueA, valueB;  // read with the part, not used by drawing
};
static_assert(sizeof(S_EFFECT_MESH_PART) == 24);

// The textures of a batch: what its user value points at.
struct S_EFFECT_TEXTURE_LIST {
  u32 count;
  CDX11Texture* const* textures;
};

// Techniques sampling the depth texture (mask A) and the source texture
// with texture parameter 6 (mask B), 128 bits each.
struct S_EFFECT_TECHNIQUE_MASKS {
  u64 depth[2];
  u64 source[2];
};
constexpr void InitEffectTechniqueMasks(S_EFFECT_TECHNIQUE_MASKS* masks) {
  constexpr u8 kDepthRanges[][2] = {{17, 28}, {35, 42}, {44, 45}, {48, 51}, {54, 57}, {80, 83}, {86, 87}, {91, 95}, {97, 97}};
  constexpr u8 kSourceRanges[][2] = {{29, 32}, {34, 45}, {76, 79}, {88, 97}};
  masks->depth[0] = masks->depth[1] = masks->source[0] = masks->source[1] = 0;
  for (const auto& r : kDepthRanges)
    for (u32 t = r[0]; t <= r[1]; ++t) masks->depth[t >> 6] |= u64{1} << (t & 63);
  for (const auto& r : kSourceRanges)
    for (u32 t = r[0]; t <= r[1]; ++t) masks->source[t >> 6] |= u64{1} << (t & 63);
}
bool TechniqueSamplesDepth(u32 technique);
bool TechniqueSamplesSource(u32 technique);

// The draw functions of the effect shader by technique (A-O, H, the
// default effect shader's, none).
enum class E_EFFECT_DRAW : u8 { None, A, B, C, D, E, F, G, H, Default, I, J, K, L, M, N, O };
E_EFFECT_DRAW EffectDrawOf(u32 technique, u32 beginFlags);
// The depth shader's pass of techniques 0-92; -1 past them.
i32 EffectDepthPassOf(u32 technique);

// The depth decode vector (slot 1) of a camera: zero when decoding cannot
// work (no depth format, n <= 0, f <= n, an empty depth range).
S_FLOAT_VECTOR4 EffectDepthDecode(f32 nearZ, f32 farZ, bool swapped, u32 format, bool fromViewport, f32 zmin,
                                  f32 zmax);
// A texture mapping (sx, ox, sy, oy) from the viewport on a w x h target
// (or the fixed one), refined by the texture rectangle in a tw x th texture.
S_FLOAT_VECTOR4 EffectTextureMapping(bool fixed, const S_VIEWPORT& viewport, u32 targetWidth, u32 targetHeight,
                                     const u32 rect[4], u32 textureWidth, u32 textureHeight);

class IEffectShader {
 public:
  using DrawFunction = void (*)(IEffectShader* shader, CEffectDrawContext* context, const S_EFFECT_BATCH* batch);

  // camera, the frame's light block, a light set or null, the sampler
  // value, the begin flags. False: nothing may be drawn.
  [[nodiscard]] virtual bool Begin(CEffectDrawContext* context, const S_CAMERA* camera,
                                   const S_EFFECT_LIGHT_BLOCK* lights, const S_EFFECT_LIGHT_SET* lightSet, u32 sampler,
                                   u32 beginFlags) = 0;
  virtual void End(CEffectDrawContext* context) = 0;
  // Also chooses the draw function.
  virtual void BeginTechnique(CEffectDrawContext* context, u32 technique) = 0;
  virtual void EndTechnique(CEffectDrawContext* context) = 0;
  virtual void AddRef() = 0;
  virtual void Release() = 0;
  virtual ~IEffectShader() = default;
  virtual void OnBatchFlag() {}

  void DrawBatch(CEffectDrawContext* context, const S_EFFECT_BATCH* batch) { m_draw(this, context, batch); }
  static void DrawNothing(IEffectShader*, CEffectDrawContext*, const S_EFFECT_BATCH*) {}

 protected:
  DrawFunction m_draw = &DrawNothing;
};

// CShader comes first: the shader system lays the object out from its
// CShader part's address and frees through it.
class CORGLEffectShaderBase : public CShader, public IEffectShader {
 public:
  // Shader flags.
  static constexpr u32 kSourcePending = 1u << 0;  // the source texture holds this frame's picture
  static constexpr u32 kDepthMappingFixed = 1u << 1;
  static constexpr u32 kDepthRangeFromViewport = 1u << 2;
  static constexpr u32 kSourceMappingFixed = 1u << 3;
  static constexpr u32 kDirectStageMode = 1u << 4;
  static constexpr u32 kNoLightData = 1u << 16;
  // Texture parameter ids of the depth and source textures.
  static constexpr u32 kDepthTextureId = 3, kSourceTextureId = 1;

  CORGLEffectShaderBase() = default;
  ~CORGLEffectShaderBase() override;

  bool Begin(CEffectDrawContext* context, const S_CAMERA* camera, const S_EFFECT_LIGHT_BLOCK* lights,
             const S_EFFECT_LIGHT_SET* lightSet, u32 sampler, u32 beginFlags) override;
  void End(CEffectDrawContext* context) override;
  void AddRef() override { AddResourceRef(this); }
  void Release() override { ReleaseResourceRef(this); }
  using CShader::Begin;
  using CShader::End;

  [[nodiscard]] bool InitParameters() override;

  // A null rectangle takes the whole texture.
  void SetDepthTexture(CDX11Texture* texture, u32 format, const S_SURFACE_RECT* rect, bool fixedMapping,
                       bool rangeFromViewport);
  void SetDirectStageMode(bool on);
  void RefreshDirectStages();
  bool IsDirectVertexStage(u32 technique) const { return technique < 128 && (m_directVertex[technique >> 6] >> (technique & 63) & 1); }
  bool IsDirectPixelStage(u32 technique) const { return technique < 128 && (m_directPixel[technique >> 6] >> (technique & 63) & 1); }

  // The texture bound for a texture of the shader (the default one for null).
  const S_TEXTURE_BINDING* BindingOf(const CDX11Texture* texture) const;
  void BindTexture(u32 slot, const CDX11Texture* texture);
  // Ends the pass when one is current.
  void EndCurrentPass();
  // Takes the light set's lights back from the state manager.
  void HandLightsBack();

  u32 m_shaderFlags = 0;
  u64 m_directVertex[2] = {};
  u64 m_directPixel[2] = {};
  CDX11Texture* m_depthTexture = nullptr;
  u32 m_depthFormat = 3;
  u32 m_projectionForm = 2;
  u32 m_depthRect[4] = {0, 0, 1, 1};
  CDX11Texture* m_defaultTexture = nullptr;
  const S_EFFECT_MESH* m_currentMesh = nullptr;
  u32 m_lightCounts[4] = {};
  const S_FLOAT_VECTOR4* m_lightGroups[4] = {};
  u32 m_lightLayout[4] = {};  // lights the records hold per group (bounds the counts)
  S_FLOAT_VECTOR4 m_ambientRow{0, 0, 0, 1};
  S_EFFECT_LIGHT_BLOCK m_lightBlock{};
  S_CAMERA m_camera{};
  const S_CAMERA* m_cameraPointer = nullptr;
  u32 m_sampler = 0;
  bool m_begun = false;
  bool m_lightsHanded = false;  // the light set went to the state manager as local lights
  // The state manager's local lights while the light set stands in for them.
  u32 m_savedLocalCounts[4] = {};
  const S_FLOAT_VECTOR4* m_savedLocalLights[4] = {};
};

class CORGLEffectShader : public CORGLEffectShaderBase {
 public:
  // Own constants.
  enum : u32 {
    eES_CAMERA_WORLD,
    eES_DEPTH_DECODE,
    eES_PROJECTION_RATIO,
    eES_CAMERA_FLAG,
    eES_DEPTH_MAPPING,
    eES_SOURCE_MAPPING,
    eES_EFFECT_VALUE,
    eES_COLOUR,
    eES_FOG,
    eES_TEXTURE6_SCALE,
    eES_LIGHT_ARRAY0,  // six light arrays (pixel stage), in float4 registers
    eES_COUNT = eES_LIGHT_ARRAY0 + 6
  };
  static constexpr u32 kLightArrays = 6;
  // Declared lengths of the light arrays, in registers.
  static constexpr u32 kLightArrayLengths[kLightArrays] = {24, 16, 32, 24, 16, 8};
  static constexpr u32 kLightArrayRegisters = 24 + 16 + 32 + 24 + 16 + 8;
  static constexpr u32 kTexture6Id = 6;
  static constexpr u32 kMinVersion = 5300;

  ~CORGLEffectShader() override;
  static const S_SHADER_PARAM_LIST* OwnParameters();

  bool Begin(CEffectDrawContext* context, const S_CAMERA* camera, const S_EFFECT_LIGHT_BLOCK* lights,
             const S_EFFECT_LIGHT_SET* lightSet, u32 sampler, u32 beginFlags) override;
  void End(CEffectDrawContext* context) override;
  void BeginTechnique(CEffectDrawContext* context, u32 technique) override;
  void EndTechnique(CEffectDrawContext* context) override;
  void OnBatchFlag() override;
  using CORGLEffectShaderBase::Begin;
  using CORGLEffectShaderBase::End;

  void CommitChanges() override;
  bool SetTextureParameter(u32 id, const S_TEXTURE_BINDING* value, CResource* texture) override;
  [[nodiscard]] bool InitParameters() override;

  void SetEffectTexture(CDX11Texture* texture, u32 mode, const S_SURFACE_RECT* rect, bool fixedMapping);
  void SetEffectColor(f32 r, f32 g, f32 b, f32 a);

  u32 m_beginFlags = 0;
  u32 m_runStarts = 0;
  u32 m_sourceMode = 0;
  CDX11Texture* m_sourceTexture = nullptr;
  u32 m_sourceRect[4] = {0, 0, 1, 1};
  CResource* m_texture6Holder = nullptr;
  const S_TEXTURE_BINDING* m_texture6 = nullptr;
  CDX11Texture* m_furtherTexture = nullptr;
  S_FLOAT_VECTOR4 m_colour{1, 1, 1, 1};
  u32 m_effectValue = 0;
  S_FLOAT_MATRIX44 m_cameraWorld = kIdentityMatrix;
  u32 m_technique = ~0u;
  // Storage of the light arrays, back to back in declaration order.
  S_FLOAT_VECTOR4 m_lightArrays[kLightArrayRegisters] = {};
  u32 m_lightArraysUnsent = 0;  // arrays whose storage was dropped unsent (bit per array)

 private:
  // Copies the captured lights into the light arrays and sets each array's
  // length to the registers they fill.
  void UploadLights();
  // Sets a light array's length (0: nothing to upload).
  void SetLightArrayLength(u32 array, u32 registers);
};

class CORGLPhysicallyBasedEffectShader : public CPhysicallyBasedShaderBase<CORGLEffectShader> {};

class CORGLEffectDepthShader : public CORGLEffectShaderBase {
 public:
  void BeginTechnique(CEffectDrawContext* context, u32 technique) override;
  void EndTechnique(CEffectDrawContext* context) override;
  void CommitChanges() override;

  i32 m_pass = -1;
};

}  // namespace orgl
