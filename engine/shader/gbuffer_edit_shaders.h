#pragma once
// Effects that change the deferred renderer's G-buffer after the geometry
// pass instead of drawing lit geometry: snow on upward-facing surfaces,
// rain ripples on wet ground and deferred decals. The common base binds
// the screen texture and the G-buffer textures and uploads the camera
// matrices the effects reconstruct positions with.
//
// Snow and ripple override the height map's sampler from CommitChanges to
// End: End is mandatory after drawing with them.
#include "engine/shader/shader.h"

namespace orgl {

class CDX11TexContext;
class CDX11Texture;

class CPhysicallyBasedGBufferEditShader : public CShader {
 public:
  enum : u32 { eGB_P2W, eGB_V2W, eGB_W2V, eGB_L2V, eGB_V2P, eGB_CAMERA_NEAR, eGB_UV_OFFSET, eGB_COUNT };
  static constexpr u32 kScreenId = 8;
  static constexpr u32 kGBufferId = 128;  // 128-135: G-buffer textures 0-7
  static constexpr u32 kGBufferTextures = 8;

  ~CPhysicallyBasedGBufferEditShader() override;
  static const S_SHADER_PARAM_LIST* OwnParameters();

  void CommitChanges() override;
  // Id 8 the screen texture, 128-135 G-buffer texture id - 128; others
  // are ignored.
  bool SetTextureParameter(u32 id, const S_TEXTURE_BINDING* value, CResource* texture) override;
  [[nodiscard]] bool InitParameters() override;
  bool IsTechniqueCompatible(const void* candidate, const void* request) override;

  // G-buffer textures 0 to 7 - reserved count from the objects (nulls
  // beyond count).
  void SetGBufferTextures(CDX11Texture* const* objects, u32 count);

  u32 m_reservedCount = 0;  // G-buffer textures, from the end, the class uses for its own
  CResource* m_screenHolder = nullptr;
  CResource* m_gbufferHolders[kGBufferTextures] = {};
  const S_TEXTURE_BINDING* m_screen = nullptr;
  const S_TEXTURE_BINDING* m_gbuffer[kGBufferTextures] = {};

 protected:
  // Technique words compared by the effects (the first 28 bytes).
  static constexpr u32 kEffectTechniqueBytes = 28;

  // The height map's sampler words while an effect draws: clamped
  // addressing kept, linear filters, the comparison flag and compare code
  // 6; End writes the texture's own bits back.
  struct S_HEIGHT_MAP_OVERRIDE {
    S_TEXTURE_BINDING* texture = nullptr;  // overridden, not yet restored
    u32 first = 0;                         // bits 10-15 of the first word
    u32 second = 0;                        // bits 3-6 of the second word
    void Apply(const S_TEXTURE_BINDING* heightMap);
    void Restore();
  };

  // The texture in the pixel slot the parameter's sampler names, when the
  // pass has one.
  void BindToParameter(u32 id, const S_TEXTURE_BINDING* texture);

 private:
  S_FLOAT_MATRIX44 m_p2w{};
  S_FLOAT_MATRIX44 m_v2w{};
  S_FLOAT_MATRIX44 m_w2v{};
  S_FLOAT_MATRIX44 m_l2v{};
  S_FLOAT_MATRIX44 m_v2p{};
};

// ---- snow cover --------------------------------------------------------------------------------------

struct S_SNOW_PARAMETERS {
  f32 direction[4];  // x, y, z read
  f32 albedo[4];     // x, y, z read
  f32 reflectanceGloss[2];
  f32 directionFade[2];  // cosines
  f32 heightFade[2];
  f32 rateScale;
  f32 occlusionRate;
  f32 worldToNormalised[4];
  f32 worldToHeight[4];
  f32 heightTolerance;
  i32 mapWidth;
  i32 mapHeight;
  f32 mapDepth;
  const S_TEXTURE_BINDING* snowTexture;  // texture parameter 134
  CResource* snowHolder;
  const S_TEXTURE_BINDING* heightMap;  // texture parameter 135
  CResource* heightHolder;
};

class CPhysicallyBasedSnowCoverShader : public CPhysicallyBasedGBufferEditShader {
 public:
  enum : u32 {
    eSNOW_DIR = eGB_COUNT,
    eSNOW_ALBEDO,
    eSNOW_RLF_GLS,
    eSNOW_DIR_FADE,
    eSNOW_HEIGHT_FADE,
    eSNOW_RATE_SCALE,
    eSNOW_OCC_RATE,
    eSNOW_W2N,
    eSNOW_W2H,
    eSNOW_HM_TOLERANCE,
    eSNOW_RECIP_SIZE,
    eSNOW_P2V,
    eSNOW_END
  };
  static constexpr u32 kSnowId = 134, kHeightMapId = 135;

  CPhysicallyBasedSnowCoverShader() { m_reservedCount = 2; }
  ~CPhysicallyBasedSnowCoverShader() override;
  static const S_SHADER_PARAM_LIST* OwnParameters();

  void End() override;
  void CommitChanges() override;
  bool SetTextureParameter(u32 id, const S_TEXTURE_BINDING* value, CResource* texture) override;
  [[nodiscard]] bool InitParameters() override;
  bool IsTechniqueCompatible(const void* candidate, const void* request) override;

  void SetSnowParameters(const S_SNOW_PARAMETERS& parameters);
  void SetSnowOption2(bool on);
  void SetSnowOption4(bool on);

  CResource* m_snowHolder = nullptr;
  CResource* m_heightHolder = nullptr;
  const S_TEXTURE_BINDING* m_snow = nullptr;
  const S_TEXTURE_BINDING* m_heightMap = nullptr;

 private:
  S_HEIGHT_MAP_OVERRIDE m_override;
  S_FLOAT_MATRIX44 m_p2v{};
};

// ---- ripple ------------------------------------------------------------------------------------------

struct S_RIPPLE_PARAMETERS {
  f32 fallOutA;
  f32 fallOutB;
  f32 fallOutAngle;  // degrees
  f32 controlY;
  u32 phaseMode;
  f32 phaseSpeedX;
  f32 phaseSpeedZ;
  f32 frameRate;  // frames of the animation a second
  f32 materialScale[3];
  f32 areaWidth;
  f32 areaDepth;
  f32 areaCentreX;
  f32 areaCentreZ;
  f32 heightTolerance;
  const S_TEXTURE_BINDING* heightMap;  // texture parameter 135
  CResource* heightHolder;
};

class CPhysicallyBasedRippleShader : public CPhysicallyBasedGBufferEditShader {
 public:
  enum : u32 {
    eRIPPLE_CTRL = eGB_COUNT,
    eRIPPLE_MATERIAL_SCALE,
    eRIPPLE_FALL_OUT,
    eRIPPLE_W2H,
    eRIPPLE_HM_TOLERANCE,
    eRIPPLE_END
  };
  static constexpr u32 kFrameId = 134, kHeightMapId = 135;

  CPhysicallyBasedRippleShader() { m_reservedCount = 2; }
  ~CPhysicallyBasedRippleShader() override;
  static const S_SHADER_PARAM_LIST* OwnParameters();

  void End() override;
  void CommitChanges() override;
  bool SetTextureParameter(u32 id, const S_TEXTURE_BINDING* value, CResource* texture) override;
  bool IsTechniqueCompatible(const void* candidate, const void* request) override;

  // The frame rate has no default: until the first call no frame shows.
  void SetRippleParameters(const S_RIPPLE_PARAMETERS& parameters);
  void SetRippleOption(bool on);
  // The animation's frames (one reference held; null none).
  void SetRippleAnimation(CDX11TexContext* animation);
  // The frame the last commit bound (null none).
  const S_TEXTURE_BINDING* GetCurrentFrame() const { return m_frame; }

  CDX11TexContext* m_animation = nullptr;
  CResource* m_frameHolder = nullptr;
  CResource* m_heightHolder = nullptr;
  const S_TEXTURE_BINDING* m_frame = nullptr;
  const S_TEXTURE_BINDING* m_heightMap = nullptr;
  f32 m_controlY = 1.0f;
  f32 m_frameRate = 0.0f;
  u32 m_phaseMode = 0;
  f32 m_phaseSpeedX = 0.0f;
  f32 m_phaseSpeedZ = 0.0f;
  f32 m_phaseX = 0.0f;
  f32 m_phaseZ = 0.0f;

 private:
  const S_TEXTURE_BINDING* CurrentFrame() const;
  S_HEIGHT_MAP_OVERRIDE m_override;
};

// ---- deferred decal ----------------------------------------------------------------------------------

struct S_DECAL_TEXTURES {
  f32 fade;
  f32 emissiveScale;
  struct {
    const S_TEXTURE_BINDING* texture;
    CResource* holder;
  } pairs[8];  // 0-3 group 0, 4-7 group 1
};

class CPhysicallyBasedDeferredDecalShader : public CPhysicallyBasedGBufferEditShader {
 public:
  enum : u32 { eDECAL_FADE = eGB_COUNT, eDECAL_EMISSIVE_SCALE, eDECAL_RCP_SCREEN_SIZE, eDECAL_END };
  static constexpr u32 kGroupId = 134;  // 134, 135: the first samplers of groups 0 and 1
  static constexpr u32 kDecalTextures = 8;

  CPhysicallyBasedDeferredDecalShader() { m_reservedCount = 2; }
  ~CPhysicallyBasedDeferredDecalShader() override;
  static const S_SHADER_PARAM_LIST* OwnParameters();

  void CommitChanges() override;
  // Ids 134 and 135 are the groups' (SetDecalTextures); others the base's.
  bool SetTextureParameter(u32 id, const S_TEXTURE_BINDING* value, CResource* texture) override;
  bool IsTechniqueCompatible(const void* candidate, const void* request) override;

  void SetDecalTextures(const S_DECAL_TEXTURES& textures);
  void SetDecalMode(u32 mode);
  void SetDecalOption(bool on);

  CResource* m_holders[kDecalTextures] = {};
  const S_TEXTURE_BINDING* m_textures[kDecalTextures] = {};
};

}  // namespace orgl
