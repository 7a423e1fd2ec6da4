#pragma once
// The blend-map terrain shader: the engine shader through which a terrain
// (engine/scene/terrain.h) is drawn. Around the ordinary shader cycle it
// picks, per draw record, the technique and up to three blend layers with
// their textures and constants, switches blend and depth states for the
// layered drawing, writes chunk transforms into bone 0, keeps a
// depth-offset view-projection for the opaque base layer, and binds one
// precomputed register layout shared by all techniques of a pass mode.
//
// Calling order within a terrain draw: the Set*Context/SetExtraTextures
// references, SetDepthOffsetMatrices; Begin; ResolvePassCount; per pass
// BeginPass, BeginTerrainPass, ApplyTerrainDescription, SetLayerTextures,
// per chunk SetChunkTransform and SetLevel, per record SetRecordBlendState,
// SetupDrawRecord, CommitChanges, draw; ResetPass; EndPass; End.
#include "engine/shader/pb_shader.h"
#include "engine/shader/shader.h"
#include "engine/shader/terrain_records.h"

namespace orgl {

class CDX11Texture;

// Tags the terrain shaders.
class ITerrainRenderer {};

// Technique keys of the terrain's shader sets.
constexpr u32 kTerrainDefaultTechnique = 0x10000000u;
constexpr u32 kTerrainSecondTechnique = 0x30000000u;
constexpr u32 kTerrainKindMask = 0x7000u;
constexpr u32 kTerrainKindLayered = 0x1000u;  // three layer textures
constexpr u32 kTerrainKindExtra = 0x2000u;    // the extra textures
constexpr u32 kTerrainKindExtraDetail = 0x3000u;
constexpr u32 kTerrainKindDetail = 0x4000u;
constexpr u32 kTerrainKeySecondA = 0x100u;
constexpr u32 kTerrainKeySecondB = 0x10u;

// Pass modes: 0 textured groups with extra textures, 1 layered blend map,
// 2 generic (second pass), 3-8 as the terrain's draw-range table.
constexpr i32 kTerrainNoPass = 0x7FFFFFFF;

// Texture ids under which the terrain shader sets name their samplers.
enum E_TERRAIN_TEXTURE_ID : u32 {
  eTT_SECOND_A = 3,
  eTT_DETAIL = 24,
  eTT_CHUNK = 128,
  eTT_LAYER0 = 129,
  eTT_LAYER1 = 130,
  eTT_EXTRA1 = 131,
  eTT_LAYER2 = 132,
  eTT_SECOND_B = 133,
  eTT_EXTRA2 = 134,
  eTT_EXTRA3 = 135,
  eTT_PARAMETER = 17,  // handed on through SetTextureParameter
};

// Rows of the own table.
enum E_TERRAIN_SLOT : u32 {
  eTRS_SCALE,
  eTRS_MORPH_RANGE,
  eTRS_TEXSIZE0,
  eTRS_TEXSIZE1,
  eTRS_BMSIZE,
  eTRS_CLIP_TO_RTT,
  eTRS_SPEC0,
  eTRS_SPEC1,
  eTRS_TEXSIZE_FAR,
  eTRS_NORMAL_L2V,
  eTRS_HEIGHTMAP_SCALE,
  eTRS_VIEW_Z,
  eTRS_TESS_MAX_DIST,
  eTRS_TESS_FRUSTUM_EPSILON,
  eTRS_TESS_BACK_FACE_CULL,
  eTRS_TESS_FACTOR,
  eTRS_TESS_DISTANCE_ADAPT,
  eTRS_TESS_RECIP_SCREEN_EDGE,
  eTRS_COUNT
};

// The shader's sources and their constant counts per stage.
void BuildRegisterSources(const CShader* shader, S_REGISTER_SOURCES* out);
// Bone 0 of mL2W from the world matrix (with the chunk's height folded in
// for shader sets before "1000") and `scale` = (value, height scale,
// value, height offset): the chunk transform every terrain shader takes.
void WriteTerrainChunkBone(CShader* shader, const S_TERRAIN_CHUNK_INFO& info, const S_FLOAT_MATRIX44& world,
                           f32 value);

class CBlendMapTerrainShader : public CShader, public ITerrainRenderer {
 public:
  // Per-draw texture picks.
  enum E_PICK : u32 {
    ePICK_LAYER0,
    ePICK_LAYER1,
    ePICK_LAYER2,
    ePICK_SECOND_A,
    ePICK_SECOND_B,
    ePICK_CHUNK,
    ePICK_EXTRA1,
    ePICK_EXTRA2,
    ePICK_EXTRA3,
    ePICK_DETAIL,
    ePICK_PARAMETER,
    ePICK_COUNT
  };
  // Tessellation parameters in SetTssParameters order.
  struct S_TESSELLATION {
    f32 factor, maxDistance, frustumEpsilon, screenEdgeX, screenEdgeY, backFaceCullAngle, distanceAdapt;
  };

  static const S_SHADER_PARAM_LIST* OwnParameters();

  ~CBlendMapTerrainShader() override;
  [[nodiscard]] bool Begin() override;
  void End() override;
  void CommitChanges() override;
  [[nodiscard]] bool InitParameters() override;
  // Word 0 of the technique records agrees.
  bool IsTechniqueCompatible(const void* candidate, const void* request) override;

  // ---- references the terrain sets for one draw
  void SetChunkTextureContext(CDX11TexContext* context);
  void SetDetailTextureContext(CDX11TexContext* context);
  void SetParameterTextureContext(CDX11TexContext* context);
  void SetExtraTexture(u32 i, CDX11TexContext* textures);
  // Drops every reference a draw set (the layer context included).
  void ReleaseDrawReferences();

  // ---- the terrain's drive
  void SetDepthOffsetMatrices(f32 depthOffset);
  void BeginTerrainPass(CDX11SynergisticGraphicsContext* context, i32 mode, u32 pass);
  void ApplyTerrainDescription(const S_TERRAIN_DESC& desc);
  // layerCount bounds the layer indices the records name.
  void SetLayerTextures(CDX11TexContext* context, const S_TERRAIN_LAYER* layers, const S_TERRAIN_LAYER_EXT* extensions,
                        u32 layerCount);
  void SetChunkTransform(const S_TERRAIN_CHUNK_INFO& info, const S_FLOAT_MATRIX44& world, f32 value);
  void SetLevel(i32 level) { m_level = level; }
  // Mode 1 only: the opaque base (position 0) or a blended layer.
  bool SetRecordBlendState(CDX11SynergisticGraphicsContext* context, const S_TERRAIN_DRAW& record, u32 position);
  void SetupDrawRecord(const S_TERRAIN_DRAW& record, const S_TERRAIN_CHUNK_INFO& info);
  void SetTssParameters(const S_TESSELLATION& p);
  // -1: each record chooses.
  void SetForcedTechnique(i32 index) { m_forcedTechnique = index; }
  // Clears the picks and the per-pass matrices before a terrain draw.
  void ResetDrawCaches();

  // ---- reads
  u32 GetTechniqueCount() const;
  // Word 0 of technique record `index` (0xFFFFFFFF without one).
  u32 GetTechniqueKey(u32 index) const;
  // The first technique with the key, -1 none.
  i32 FindTechnique(u32 key) const;
  CShaderRegisterTable* GetRegisterTable(u32 mode) const { return mode < 2 ? m_registerTables[mode] : nullptr; }
  const S_TEXTURE_BINDING* GetPick(u32 pick) const { return pick < ePICK_COUNT ? m_picks[pick] : nullptr; }
  const S_FLOAT_VECTOR4& GetLayerConstants(u32 k) const { return m_layerConstants[k < 3 ? k : 0]; }
  i32 GetMode() const { return m_mode; }
  bool IsRtt2() const { return m_rtt2; }
  bool IsTss() const { return m_tss; }
  bool IsL2w() const { return m_l2w; }
  bool IsPhysicallyBasedTerrain() const { return m_physicallyBased; }
  bool HoldsDepthOffsetMatrix() const { return m_w2pHoldsDepthOffset; }
  const S_FLOAT_MATRIX44& GetDepthOffsetMatrix() const { return m_depthOffsetViewProjection; }
  const S_FLOAT_MATRIX44& GetPlainMatrix() const { return m_plainViewProjection; }

  // Fills the table for mode 0 (every technique but the layered kind) or
  // mode 1 (the layered kind): each constant of each stage at one register
  // in all techniques. False when a stage conflicts (its count keeps bit 15).
  [[nodiscard]] bool BuildRegisterTable(CShaderRegisterTable* table, u32 mode);

 protected:
  void SelectDefaultTechnique(u32 mode);
  void BindPick(u32 id, u32 pick);
  void BindDomainPick(u32 id, u32 pick);
  // vEye: the camera's eye, in terrain space or as it is.
  void WriteEye(bool local);
  // mW2P: the depth-offset or the plain view-projection, when it changes.
  void WriteViewProjection(bool depthOffset);
  const S_TEXTURE_BINDING* LayerTexture(u32 layer, bool second) const;
  void SetBlendTargets(CDX11SynergisticGraphicsContext* context, bool on);
  bool CheckTechniqueStages(CShaderRegisterTable* table, const S_REGISTER_SOURCES& sources);

  const S_TERRAIN_LAYER* m_layers = nullptr;
  const S_TERRAIN_LAYER_EXT* m_layerExtensions = nullptr;
  u32 m_layerCount = 0;
  u8 m_inverseWorldValid = 0;
  S_FLOAT_MATRIX44 m_inverseWorld = kIdentityMatrix;
  S_FLOAT_MATRIX44 m_depthOffsetViewProjection = kIdentityMatrix;
  S_FLOAT_MATRIX44 m_plainViewProjection = kIdentityMatrix;
  u8 m_viewToLocalValid = 0;
  S_FLOAT_MATRIX44 m_viewToLocal = kIdentityMatrix;
  const S_TEXTURE_BINDING* m_picks[ePICK_COUNT] = {};
  CDX11TexContext* m_layerTextures = nullptr;
  CDX11TexContext* m_chunkTextures = nullptr;
  CDX11TexContext* m_detailTextures = nullptr;
  // Texture sets; a draw binds the first texture of each.
  CDX11TexContext* m_extraTextures[3] = {};
  CDX11TexContext* m_parameterTextures = nullptr;
  CShaderRegisterTable* m_registerTables[2] = {};
  S_FLOAT_VECTOR4 m_layerConstants[3] = {};
  i32 m_mode = kTerrainNoPass;
  i32 m_level = kTerrainNoPass;
  i32 m_forcedTechnique = -1;
  bool m_physicallyBased = false;
  bool m_rtt2 = false;
  bool m_tss = false;
  bool m_l2w = false;
  u32 m_savedAlphaFunc = 0;
  u32 m_savedAlphaRef = 0;
  u32 m_savedBlendWord = 0;
  bool m_savedAlphaTest = false;
  bool m_savedBlend[3] = {};
  bool m_savedDepthWrite = false;
  bool m_w2pHoldsDepthOffset = false;
};

// The physically based form: the template's ambient maps and constants
// over the terrain shader, which keeps its own Begin and End.
class CPhysicallyBasedBlendMapTerrainShader : public CPhysicallyBasedShaderBase<CBlendMapTerrainShader> {
 public:
  // The entry's map "Count" as it stands (0: no map), at most the eight maps.
  [[nodiscard]] bool InitParameters() override;
};

}  // namespace orgl
