#pragma once
// The one object all shaders share: the six built-in constant tables
// (transform, material, lighting, eye, scene, light arrays) with the storage
// behind them, the stage bindings bound last to each pipeline stage, the
// environment (lights, ambient, fog, camera, shadow provider) turned into
// constants, and the flushes that record every dirty, bound constant before
// a draw. One global instance, created on first use under the engine lock.
//
// The constant names below are what the shader bytecode of the shader-set
// files looks for; they must not change.
#include "engine/core/resource.h"
#include "engine/shader/scene_environment.h"
#include "engine/shader/shader_blocks.h"
#include "engine/shader/shader_stage_binding.h"

namespace orgl {

class CDX11SynergisticGraphicsContext;
class CShader;

// Table indices of SetShaderTable.
enum E_STATE_TABLE : u32 {
  eST_TRANSFORM,
  eST_MATERIAL,
  eST_LIGHTING,
  eST_EYE,
  eST_SCENE,
  eST_LIGHT_ARRAYS,
  eST_OWN,     // the current shader's own table
  eST_EXTRA0,  // its four extra tables
  eST_COUNT = eST_EXTRA0 + 4
};
constexpr u32 kStateFixedTables = 6;
constexpr u32 kStateShaderTables = 5;  // own + four extra

// Slots of the built-in tables.
enum E_TRANSFORM_SLOT : u32 { eTS_L2W, eTS_W2P, eTS_W2S, eTS_P2S, eTS_L2W_PREV, eTS_COUNT };
enum E_MATERIAL_SLOT : u32 { eMS_DIFF, eMS_AMB, eMS_SPEC, eMS_EMIS, eMS_DIFF_SRC, eMS_MAT_SRC, eMS_SPEC_ON, eMS_COUNT };
enum E_LIGHTING_SLOT : u32 {
  eLS_AMBIENT,
  eLS_FOG,
  eLS_FOG_COLOUR,
  eLS_DIR,
  eLS_POS,
  eLS_COL,
  eLS_AMB,
  eLS_ATT,
  eLS_COS,
  eLS_OCC,
  eLS_COUNT
};
enum E_EYE_SLOT : u32 { eES_EYE, eES_CAMERA_DEPTH, eES_COUNT };
enum E_SCENE_SLOT : u32 {
  eSS_L2P,
  eSS_L2WT,
  eSS_SKIN,
  eSS_BONE_LOOP,
  eSS_WEIGHT_MASK,
  eSS_STAGE_COUNT,
  eSS_TEX_INDEX,
  eSS_TEX_BLEND,
  eSS_SPMAP,
  eSS_SAMAP,
  eSS_SAMPLE_MODE,
  eSS_MATRIX_INDEX,
  eSS_NN,
  eSS_CTRL,
  eSS_TRS01,
  eSS_TRS23,
  eSS_TRS45,
  eSS_TRS67,
  eSS_DITHER_ALPHA,
  eSS_DIR_COUNT,
  eSS_POINT_COUNT,
  eSS_SPOT_COUNT,
  eSS_HEMI_COUNT,
  eSS_SOFT_SHADOW_LOOP,
  eSS_JITTER,
  eSS_SCATTERING,
  eSS_DEPTH_PLANE,
  eSS_SM,
  eSS_SM2,
  eSS_LIGHT_PLANE,
  eSS_TIMER,
  eSS_S2VZ,
  eSS_SMDF,
  eSS_SMOF,
  eSS_CB_W2S,
  eSS_VIEW,
  eSS_ALPHA_TEST,
  eSS_S2LZ,
  eSS_LIGHT_SIZE,
  eSS_SMD,
  eSS_SM2D,
  eSS_SHADOW_FILTER,
  eSS_FOG_3PL_1,
  eSS_FOG_3PL_2,
  eSS_COUNT
};
enum E_LIGHT_ARRAY_SLOT : u32 { eLA_DIR, eLA_POINT, eLA_SPOT, eLA_HEMI, eLA_MAIN, eLA_COUNT };

// A lit constant's value state: packed and recorded by PackLights itself.
constexpr u16 kValuePackedLights = 5;

// Transform: mL2W holds 3 registers a bone for up to 128 bones.
constexpr u32 kMaxBones = 128;
constexpr u32 kBoneRegisters = 3 * kMaxBones;
// Skinning techniques: rows of the bSkin and wmask tables.
constexpr u32 kSkinningTechniques = 8;

// Value storage of the array constants, and the colours of SetVertexSources.
struct alignas(16) S_STATE_STORAGE {
  S_FLOAT_VECTOR4 l2w[kBoneRegisters];
  S_FLOAT_MATRIX44 w2p;
  S_FLOAT_MATRIX44 w2s[4];
  S_FLOAT_MATRIX44 p2s[4];
  S_FLOAT_MATRIX44 l2p;
  S_FLOAT_VECTOR4 l2wt[4];
  S_FLOAT_VECTOR4 view[4];
  f32 texIndex[8];
  S_FLOAT_VECTOR4 texBlend[21];
  S_FLOAT_VECTOR4 scattering[4];
  S_FLOAT_VECTOR4 weightMask[2];
  S_FLOAT_VECTOR4 tint;
  S_FLOAT_VECTOR4 diffuse;
  S_FLOAT_VECTOR4 ambient;
};

class CShaderStateManager : public CSafeResource {
 public:
  // The global instance with one more reference, created on first use; a
  // null allocator is the system object's. Null when allocation fails.
  static CShaderStateManager* GetInstance(CDX11SynergisticGraphicsContext* context, IMemoryAllocator* allocator);
  // The global instance without a reference (null when none).
  static CShaderStateManager* Peek();
  void Destroy() override;

  // ---- shaders and tables
  void SetCurrentShader(CShader* shader);
  CShader* GetCurrentShader() const { return m_currentShader; }
  void SetShaderTable(u32 index, CShaderParameterTable* table);
  CShaderParameterTable* GetTable(u32 index) const { return index < eST_COUNT ? m_tables[index] : nullptr; }
  // The stage setters record 13, 14, 16, 17, 15 and 18.
  void SetVertexShader(S_SHADER_STAGE_BINDING* binding) { SetStage(eSPS_VERTEX, binding, true); }
  void SetPixelShader(S_SHADER_STAGE_BINDING* binding) { SetStage(eSPS_PIXEL, binding, true); }
  void SetHullShader(S_SHADER_STAGE_BINDING* binding) { SetStage(eSPS_HULL, binding, true); }
  void SetDomainShader(S_SHADER_STAGE_BINDING* binding) { SetStage(eSPS_DOMAIN, binding, true); }
  void SetGeometryShader(S_SHADER_STAGE_BINDING* binding) { SetStage(eSPS_GEOMETRY, binding, true); }
  void SetComputeShader(S_SHADER_STAGE_BINDING* binding) { SetStage(eSPS_COMPUTE, binding, true); }
  // The compute setter without a command.
  void PrepareComputeShader(void* target, S_SHADER_STAGE_BINDING* binding);
  S_SHADER_STAGE_BINDING* GetStageBinding(u32 stage) const { return stage < eSPS_COUNT ? m_bindings[stage] : nullptr; }
  // False for a binding of another slot layout or scene mask (the previous
  // one stays).
  [[nodiscard]] bool SetProgramBinding(CShaderRegisterTable* program);
  // Slots of the fixed tables in the stage for a shader with this file mask.
  u32 GetStageSlotBase(u32 stage, const CShader* shader) const;
  // Resolves the fixed tables into a new stage binding; false when it is
  // too small.
  [[nodiscard]] bool BindBlocksToStage(u32 stage, S_SHADER_STAGE_BINDING* binding, const CShader* shader) const;
  void RequestRebind(u32 stage) { m_rebind[stage] = 1; }
  // A binding about to be freed: every stage holding it holds none and is
  // re-applied at its next setter.
  void ForgetStageBinding(const S_SHADER_STAGE_BINDING* binding);

  // ---- environment
  void SetEnvironment(S_SCENE_ENVIRONMENT* environment);
  void SetEnvironmentBlocks(S_SCENE_ENVIRONMENT* environment);
  void RefreshEnvironment();
  S_SCENE_ENVIRONMENT* GetEnvironment() const { return m_environment; }
  void SetMainLightKind(u32 kind);
  u32 GetMainLightKind() const { return m_mainLightKind; }
  // The environment's lights [first, first + count) changed.
  void SetDirLights(u32 first, u32 count) { SetEnvironmentLights(eLIGHT_DIRECTIONAL, first, count); }
  void SetPointLights(u32 first, u32 count) { SetEnvironmentLights(eLIGHT_POINT, first, count); }
  void SetSpotLights(u32 first, u32 count) { SetEnvironmentLights(eLIGHT_SPOT, first, count); }
  void SetHemiLights(u32 first, u32 count) { SetEnvironmentLights(eLIGHT_HEMISPHERE, first, count); }
  // Lights that are not part of the environment (a light set).
  void SetLocalDirLights(u32 count, S_FLOAT_VECTOR4* records) { SetLocalLights(eLIGHT_DIRECTIONAL, count, records); }
  void SetLocalPointLights(u32 count, S_FLOAT_VECTOR4* records) { SetLocalLights(eLIGHT_POINT, count, records); }
  void SetLocalSpotLights(u32 count, S_FLOAT_VECTOR4* records) { SetLocalLights(eLIGHT_SPOT, count, records); }
  void SetLocalHemiLights(u32 count, S_FLOAT_VECTOR4* records) { SetLocalLights(eLIGHT_HEMISPHERE, count, records); }
  void SetFog(const S_FOG_BLOCK* block);
  // The draw context's fog switch: off, the fog constants give no fog
  // whatever the block says. A change re-applies the last fog block; true
  // when the switch changed.
  bool SetFogEnable(bool on);
  bool IsFogEnabled() const { return m_fogEnable != 0; }
  void SetSampleMode();
  void SetViewMatrix(const S_FLOAT_MATRIX44* view);
  void ComputeDepthPlane();
  // Skinning technique k (0-7; others are ignored): `nBLoop` = k, `bSkin` =
  // (bit 1, bit 0, bit 2) of k, `wmask` = k ones then zeros. Nothing when k
  // is current. `Scat`'s first two registers are resent with it.
  void SetSkinInfluences(u32 technique);
  // The live bone matrices of `mL2W` (3 registers each; above kMaxBones
  // clamps); a pending range beyond them is cut, an emptied one undirtied.
  void SetPaletteMatrixCount(u32 matrices);
  // Render-record state: the word's four 4-bit groups drive cDiff, cAmb,
  // cSpec and cEmis (the group's bit 0 takes the record's colour, bit 1 the
  // vertex colour through vDiffSrc / vMatSrc; bSpec = bits 8-11); colours
  // (diffuse, ambient, specular, emissive) are read only for the groups
  // whose bit 0 is set.
  void SetVertexSources(u32 word, const S_FLOAT_VECTOR4* colours);
  // The colour factors the material colour is multiplied by: cDiff (0) and
  // cAmb (1). A new factor always rewrites its constant; the stored factor
  // writes nothing.
  void SetColorFactor0(const S_FLOAT_VECTOR4& factor);
  void SetColorFactor1(const S_FLOAT_VECTOR4& factor);
  // The material colour: cDiff and cAmb become it times their stored
  // colour factors. Nothing when it is the stored colour.
  void SetMaterialColor(const S_FLOAT_VECTOR4& colour);
  const S_FLOAT_VECTOR4& GetMaterialColor() const { return m_storage->tint; }
  // Game code marks the kept fog block pending (m_fogPending) to have the
  // next draw that asks for it commit the block through SetFog.
  void CommitPendingFog();

  // ---- flushes
  void CommitConstants();
  void CommitVertexConstants();
  void CommitPixelConstants();
  void DiscardDirtyConstants();

  // ---- packers
  // limits: the most directional, point, spot and hemisphere lights the
  // variant takes (clamped to 8).
  void PackLights(const u32* limits);
  void PackLightsTransformed(const u32* limits, const S_FLOAT_MATRIX44* matrix, bool normalise);
  // True when a lit constant or a light array waits for packing.
  bool LightsDirty() const;
  // Clears the dirty bits of the lit constants and the light arrays.
  void ClearLightsDirty();
  void ComputeDerivedMatrices();
  void ComputeScattering();
  void ComputeThreePointFog(const S_FOG_BLOCK* block, CShaderParameterTable* scene);
  void ComputeTextureBlend(const S_TEXTURE_STAGE_LIST* list);
  // The inline upload of `registers` float4 of an array constant.
  static void UploadConstantArray(const CShaderParameterTable* table, CDX11SynergisticGraphicsContext* context,
                                  u32 index, u32 registers, const void* data);

  // ---- fields game code and the shadow mappers read and write directly
  CDX11SynergisticGraphicsContext* m_context = nullptr;
  IMemoryAllocator* m_allocator = nullptr;
  CShader* m_currentShader = nullptr;
  S_SHADER_STAGE_BINDING* m_bindings[eSPS_COUNT] = {};
  S_SCENE_ENVIRONMENT* m_environment = nullptr;
  S_SCENE_ENVIRONMENT* m_occlusionEnvironment = nullptr;
  CShaderParameterTable* m_tables[eST_COUNT] = {};
  S_STATE_STORAGE* m_storage = nullptr;
  CShaderRegisterTable* m_program = nullptr;
  u32 m_mainLightKind = 0;
  u32 m_sampleMode = 0;
  u32 m_softShadowLoop = 32;
  f32 m_depthStart = 0.0f;
  f32 m_depthEnd = 0.0f;
  u32 m_ownCounts[eLIGHT_KINDS] = {};
  S_FLOAT_VECTOR4* m_ownLights[eLIGHT_KINDS] = {};
  u8 m_fogEnable = 1;
  u8 m_fogPending = 0;
  u8 m_scatteringDirty = 0;
  u8 m_hemisphereSky = 1;
  u8 m_rebind[eSPS_COUNT] = {1, 1, 1, 1, 1, 1};
  u32 m_fogMode = 0;
  u32 m_fogStyle = 1;
  S_FOG_BLOCK m_fog{};
  u32 m_lastSourceWord = 0;
  u8 m_usedLights[eLIGHT_KINDS] = {};
  u16 m_stageOperations[8][2] = {};
  S_CAMERA m_defaultCamera{};
  S_SCENE_ENVIRONMENT m_defaultEnvironment{};

 private:
  CShaderStateManager() = default;
  ~CShaderStateManager() override = default;
  void Build();
  void SetStage(u32 stage, S_SHADER_STAGE_BINDING* binding, bool record);
  // Changed state of a stage: its rebind flag (cleared) or a context shader
  // other than the current binding's.
  bool StageChanged(u32 stage);
  void ApplyTables(u32 stage, const S_SHADER_STAGE_BINDING* binding, bool force, bool extraOnly);
  void SetEnvironmentLights(u32 kind, u32 first, u32 count);
  void SetLocalLights(u32 kind, u32 count, S_FLOAT_VECTOR4* records);
  void WriteLightCount(u32 kind);
  u32 EnvironmentCount(u32 kind) const { return m_environment ? m_environment->counts[kind] : 0; }
  template <class Upload>
  void Flush(bool derived, Upload upload);
  template <class Uploads>
  void FlushWith(bool derived, const Uploads& uploads);

  // The tables and their slots, embedded.
  struct S_TABLES;
  S_TABLES* m_embedded = nullptr;
};

// The projection of the cameras: y = 1/(tan(fov/2)·scale); style bit 1 maps
// depth to [0, 1] (the engine passes 2); (z1, z2) is (near, far), or (far,
// near) for reversed depth.
void BuildPerspective(S_FLOAT_MATRIX44* out, f32 fieldOfView, f32 aspect, f32 z1, f32 z2, u32 style, f32 scale);

}  // namespace orgl
