#pragma once
// The per-frame shadow fit of the views' two mappers: Begin resets the
// mapper's bounds, registers the receiver volume, closes the bounds and
// fetches the caster functions; End computes the light projection. Owns the
// shadow-map texture (its size follows the Shadows setting) and the word
// stack the requests' records and receiver volumes live in.
#include "engine/core/maths.h"
#include "engine/core/memory.h"

namespace orgl {
class CCascadeShadowMapper;
class CDX11GraphicsDevice;
class CDX11Texture;
class CShadowMapper;
struct S_CAMERA;
}  // namespace orgl

class CViewPassBlock;

// Side of the square shadow map for Shadows setting 0-3 (others as 1).
u32 GetShadowMapSize(u32 shadowsSetting);

// The cascade ends as a running maximum of the splits (n above 4 reads 4).
void SetCascadeEnds(orgl::CCascadeShadowMapper* mapper, u32 n, const f32* splits);
// The mapper's bias constant from its bias scale and bias (negated when it flips).
void ApplyShadowBiasConstants(orgl::CShadowMapper* mapper);
// Bias, cascades and masks of the block's shadow settings.
void AttachCascadeDefaults(CViewPassBlock* block, orgl::CCascadeShadowMapper* mapper);

struct SReceiverBox {
  f32 min[3], max[3];  // view space
};
// The receiver box of a perspective view up to `distance`, one unit wider
// in x and y.
SReceiverBox ComputeReceiverBox(f32 fieldOfView, f32 aspect, f32 nearZ, f32 distance);
// The box as a receiver volume (half-axis rows and centre) in world space.
orgl::S_FLOAT_MATRIX44 MakeReceiverVolume(const SReceiverBox& box, const orgl::S_FLOAT_MATRIX44& view);

class CShadowSlotManager {
 public:
  static constexpr u32 kStackWords = 820;
  static constexpr u32 kMaxRegistered = 3;

  // Null when the texture or the stack cannot be had.
  [[nodiscard]] static CShadowSlotManager* Create(orgl::IMemoryAllocator* allocator, u32 cascadedSize, u32 singleSize,
                                                  orgl::CDX11GraphicsDevice* device, u32 shadowsSetting);
  static void Destroy(CShadowSlotManager* manager);

  [[nodiscard]] bool RecreateTexture(orgl::CDX11GraphicsDevice* device, u32 shadowsSetting);
  void AttachTexture(orgl::CShadowMapper* mapper);

  // The mapper when the fit started; null leaves the block not started.
  orgl::CCascadeShadowMapper* BeginCascaded(CViewPassBlock* block, const orgl::S_CAMERA& camera, const u32* fit);
  orgl::CShadowMapper* BeginSingle(CViewPassBlock* block, const orgl::S_CAMERA& lightCamera, const u32* fit);
  void EndCascaded(CViewPassBlock* block);
  void EndSingle(CViewPassBlock* block);

  // The cascaded mappers that get the texture again after RecreateTexture.
  void ClearRegistrations() { m_registeredCount = 0; }
  bool Register(orgl::CCascadeShadowMapper* mapper);
  u32 GetRegisteredCount() const { return m_registeredCount; }

  // Word stack: `words` words (the first on a multiple of `align` words),
  // null when they do not fit; Rewind pops back to a mark.
  [[nodiscard]] u32* Push(u32 words, u32 align = 1);
  void Rewind(u32 mark);
  u32 GetUsed() const { return m_used; }

  orgl::CDX11Texture* GetTexture() const { return m_texture; }
  u32 GetTextureSize() const { return m_textureSize; }
  const orgl::S_FLOAT_MATRIX44& GetReceiverMatrix() const { return m_matrix; }

 private:
  CShadowSlotManager() = default;
  ~CShadowSlotManager();
  [[nodiscard]] bool Init(u32 cascadedSize, u32 singleSize, orgl::CDX11GraphicsDevice* device, u32 setting);
  // Receiver registration and fit start into the stack; false rewinds.
  [[nodiscard]] bool AddReceiver(orgl::CShadowMapper* mapper, u32 mode, const orgl::S_CAMERA& camera, f32 distance,
                                 const u32* fit);
  [[nodiscard]] bool FetchFitFunctions(orgl::CShadowMapper* mapper);

  orgl::IMemoryAllocator* m_allocator = nullptr;
  u32 m_cascadedSize = 0, m_singleSize = 0;
  orgl::CDX11Texture* m_texture = nullptr;
  orgl::CDX11Texture* m_secondTexture = nullptr;
  u32 m_textureSize = 0;
  orgl::S_FLOAT_MATRIX44 m_matrix = orgl::kIdentityMatrix;
  u32* m_stack = nullptr;
  u32 m_used = 0;
  orgl::CCascadeShadowMapper* m_registered[kMaxRegistered] = {};
  u32 m_registeredCount = 0;
};
