#pragma once
// What the game's selected post-effect setup holds after its techniques
// ran, for the roads that look at what a pass did: container records and
// shader-table values by name, the container's texture slots.
#include <cstring>
#include <vector>

#include "engine/gfx/texture.h"
#include "engine/posteffect/post_effect.h"
#include "engine/posteffect/post_effect_common.h"
#include "engine/posteffect/post_effect_param_container.h"
#include "engine/posteffect/post_effect_shader.h"
#include "game/effect/post_effect_controller.h"

namespace talv::testing {

// The setup the last submission ran; null without the controller.
inline const PostEffectSetup* SelectedPostEffectSetup() {
  const CPostEffectController* c = CPostEffectController::Get();
  return c ? &c->GetSetup(c->GetSelectedSetup()) : nullptr;
}

inline std::vector<f32> FloatsOf(const void* value, u32 size) {
  std::vector<f32> out(value ? size / 4 : 0);
  if (value) std::memcpy(out.data(), value, out.size() * 4);
  return out;
}

// The container's record of that name; empty without one.
inline std::vector<f32> PostEffectContainerFloats(const char* name) {
  const PostEffectSetup* setup = SelectedPostEffectSetup();
  u32 size = 0;
  const void* value =
      setup && setup->container ? setup->container->FindValueByName(name, &size, nullptr, nullptr) : nullptr;
  return FloatsOf(value, size);
}

// The value the shader's table holds for the parameter of that name (what
// the next pass sends); empty without one.
inline std::vector<f32> PostEffectShaderFloats(const char* name) {
  const PostEffectSetup* setup = SelectedPostEffectSetup();
  const orgl::CPostEffectShader* shader = setup && setup->effect ? setup->effect->GetShader() : nullptr;
  // By hash: the parameters the container does not expose have no info.
  const u32 hash = orgl::PostEffectNameHash(name);
  for (u32 i = 0; shader && i < shader->GetParamCount(); ++i) {
    if (shader->GetParamNameHash(i) != hash) continue;
    u32 size = 0;
    const u8* value = shader->GetParamValue(i, &size);
    return FloatsOf(value, size);
  }
  return {};
}

// The texture the setup's texture list holds under that sampler name; null
// without one.
inline orgl::CDX11Texture* PostEffectListTexture(const char* name) {
  const PostEffectSetup* setup = SelectedPostEffectSetup();
  const orgl::CPostEffectTextureList* list = setup && setup->effect ? setup->effect->GetTextureList() : nullptr;
  for (u32 i = 0; list && i < list->GetCount(); ++i)
    if (list->GetEntry(i).name && std::strcmp(list->GetEntry(i).name, name) == 0) return list->GetEntry(i).texture;
  return nullptr;
}

// The first row's bytes of mip level 0, as the texture holds them now;
// empty when it cannot be read.
inline std::vector<u8> PostEffectTextureRow(orgl::CDX11Texture* texture, u32 bytes) {
  orgl::S_LOCKED_TEXTURE locked;
  if (!texture || !texture->LockLevel(0, orgl::kLockRead, &locked)) return {};
  std::vector<u8> row;
  const u8* data = static_cast<const u8*>(locked.data);
  if (data && locked.rowPitch >= bytes) row.assign(data, data + bytes);
  (void)texture->UnlockLevel(0);
  return row;
}

// The texture in the container's slot of that name; null without one.
inline orgl::CDX11Texture* PostEffectSlotTexture(const char* name) {
  const PostEffectSetup* setup = SelectedPostEffectSetup();
  const orgl::CPostEffectParamContainer* c = setup ? setup->container : nullptr;
  for (u32 i = 0; c && i < c->GetTextureSlotCount(); ++i)
    if (c->GetTextureSlots()[i].name && std::strcmp(c->GetTextureSlots()[i].name, name) == 0)
      return c->GetTextureSlots()[i].texture;
  return nullptr;
}

// The sampler index the container's slot of that name stands at now (the
// texture-list id its texture is entered under); ~0 without one.
inline u32 PostEffectSlotSampler(const char* name) {
  const PostEffectSetup* setup = SelectedPostEffectSetup();
  const orgl::CPostEffectParamContainer* c = setup ? setup->container : nullptr;
  for (u32 i = 0; c && i < c->GetTextureSlotCount(); ++i)
    if (c->GetTextureSlots()[i].name && std::strcmp(c->GetTextureSlots()[i].name, name) == 0)
      return c->GetTextureSlots()[i].sampler;
  return ~0u;
}

}  // namespace talv::testing
