#pragma once
// The ocean and river shaders: turn a water object's state (level, colours,
// optical constants, seven textures) and the camera into constants and
// texture bindings. Three auxiliary cameras (mirrored reflection, bent
// refraction, effect) give the world-to-texture rows of the targets the
// water samples. Rivers add a scrolling surface texture and tiling.
//
// Per frame the water object calls ApplyWaterShader, then the shader's
// Begin / BeginPass / CommitChanges / End.
#include <cassert>

#include "engine/environment/ocean.h"
#include "engine/shader/pb_shader.h"
#include "engine/shader/shader.h"

namespace orgl {

class CDX11TexContext;
class CDX11Texture;
class CRiver;

// Slots of the ocean's constants and, after them, the river's.
enum E_OCEAN_SHADER_SLOT : u32 {
  eOS_CAMERA_POS,
  eOS_COLOR_V,
  eOS_COLOR_H,
  eOS_DIFFUSE,
  eOS_NORMAL_PARAM,
  eOS_RL_W2T,
  eOS_RL_PARAM,
  eOS_RR_W2T,
  eOS_RR_PARAM,
  eOS_D2Z,
  eOS_EFFECT_W2T,
  eOS_RR_CAMERA_POS,
  eOS_RR_CAMERA_DIR,
  eOS_HEIGHT_MASK_UV,
  eOS_WATER_LEVEL,
  eOS_ALBEDO,
  eOS_REFLECTANCE,
  eOS_REFRACTIVE_INDEX,
  eOS_TRANSPARENCY,
  eOS_SLOTS,
  eRS_CAMERA_DIR_XZ = eOS_SLOTS,
  eRS_SURFACE_UV_SCALE,
  eRS_SURFACE_UV_OFFSET,
  eRS_SURFACE_NORMAL_UV_OFFSET,
  eRS_SURFACE_NORMAL_UV_SCALE,
  eRS_SURFACE_COLOR_SCALE,
  eRS_WAVE_PARAM,
  eRS_TILE_SIZE_XZ,
  eRS_END
};

// Texture id of the height mask the vertex stage samples when shoaling.
constexpr u32 kOceanHeightMaskTextureId = 134;
// The vertex-source word of the water draw: the blend colour as cSpec.
constexpr u32 kWaterBlendSourceWord = 0x100;

// Any of the engine formats 5, 19-21, 31, 32, 47, 48, 74, 75, 78, 79, 108-110.
bool IsOceanFourthTargetFormat(u32 format);

class COceanShader : public CShader {
 public:
  // Entries after the first texture-parameter index b.
  enum : u32 {
    eOT_NORMAL_MAP,
    eOT_REFLECTION,
    eOT_REFRACTION,
    eOT_FOURTH,
    eOT_FIFTH,
    eOT_EFFECT,
    eOT_HEIGHT_MASK,
    eOT_SURFACE,  // rivers
  };

  static const S_SHADER_PARAM_LIST* OwnParameters();

  COceanShader();
  ~COceanShader() override;
  // The base Begin; on success every texture slot waits for CommitChanges.
  [[nodiscard]] bool Begin() override;
  void CommitChanges() override;
  [[nodiscard]] bool InitParameters() override;

  // ---- the water operations (each returns true)
  virtual bool SetViewCamera(COcean* water, const S_CAMERA* camera);
  virtual bool SetWaterParameters(COcean* water, const S_CAMERA* camera);
  virtual bool SetWaterTextures(COcean* water);
  virtual bool ApplyBlendColor(COcean* water);

  // The texture-parameter index b of the entries above.
  u32 GetTextureBase() const { return m_samplerCounts[eSC_TOTAL]; }
  bool HasEnvironmentMap() const { return m_environmentMap; }
  bool IsShoaling() const { return m_shoaling; }
  bool IsFourthTargetFormat() const { return m_fourthTargetFormat; }
  // Rows of the reflection (0), refraction (1) and effect (2) projections.
  const S_FLOAT_VECTOR4* GetTextureRows(u32 which) const {
    assert(which < 3);
    return m_rows[which];
  }
  const S_FLOAT_VECTOR4& GetBlendColor() const { return m_blendRecord[2]; }
  f32 GetAnimationTime() const { return m_time; }

  f32 m_normalMapRate = 1.0f;  // frames per second
  // Field-of-view scales of the reflection, refraction and effect cameras.
  f32 m_reflectionFieldOfViewScale = 1.0f, m_refractionFieldOfViewScale = 1.0f, m_effectFieldOfViewScale = 1.0f;

 protected:
  void SetSlot(u32 offset, const S_TEXTURE_BINDING* texture);
  // Whether a pass's texture list or the extra list names the texture.
  bool FindListSlotByName(const char* name) const;
  void WriteRows(u32 which, u32 slot, const S_FLOAT_MATRIX44& viewProjection);

  // Reflection, refraction and effect rows (the constants' storage).
  S_FLOAT_VECTOR4 m_rows[3][3] = {};
  S_FLOAT_VECTOR4 m_blendRecord[4] = {};
  CDX11TexContext* m_normalMaps = nullptr;
  // Reflection, refraction, fourth, fifth and effect targets.
  static constexpr u32 kTargets = 5;
  CDX11Texture* m_targets[kTargets] = {};
  CDX11TexContext* m_heightMasks = nullptr;
  i32 m_heightMaskIndex = -1;
  bool m_environmentMap = false;
  bool m_fourthTargetFormat = false;
  bool m_shoaling = false;
  f32 m_time = 0.0f;
};

class CRiverShaderCommon : public COceanShader {
 public:
  static const S_SHADER_PARAM_LIST* OwnParameters();

  ~CRiverShaderCommon() override;
  void CommitChanges() override;
  bool SetWaterParameters(COcean* water, const S_CAMERA* camera) override;
  bool SetWaterTextures(COcean* water) override;

  // The shader-set file's option groups (null outside them).
  virtual const S_SHADER_ACCESSORY_DESC* GetOptionGroup(i8 index, S_SHADER_ACCESSORY_DESC* out) const;
  virtual u32 GetOptionGroupCount() const;

 protected:
  CDX11TexContext* m_surface = nullptr;
  i32 m_surfaceIndex = -1;
};

class CDX11RiverShader : public CRiverShaderCommon {};

class CPhysicallyBasedRiverShader : public CPhysicallyBasedShaderBase<CDX11RiverShader> {};

// The state manager's transform storage (6,144 bytes, 128 bones) bound to
// mL2W with `rows` (three rows of a transposed world matrix) as its first
// bone, rows 0-2 flagged. False without a state manager.
bool SetFirstShaderTransform(CShader* shader, const S_FLOAT_VECTOR4 rows[3]);

// The transform storage (6,144 bytes, 128 bones) bound to mL2W with its first
// bone the identity and rows 0-2 flagged: water grids are already in world
// space. False without a state manager.
bool BindWaterTransformStorage(CShader* shader);

// SetWaterTextures, SetViewCamera, SetWaterParameters, ApplyBlendColor;
// false at the first that fails.
bool ApplyWaterShader(COceanShader* shader, COcean* water, const S_CAMERA* camera);

}  // namespace orgl
