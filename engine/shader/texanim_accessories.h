#pragma once
// Texture-coordinate animation: each animated texture of a material has a
// scroll setting and a flipbook setting; before each draw the accessory
// turns them, with the scene timer, into the offset of the UV set that
// texture uses ("txTrs01" .. "txTrs67" of the scene table). "TexAnimationAll"
// animates the thirteen texture kinds at once; the thirteen single names
// one kind each. Every shader animating one UV set with equal settings
// writes the same offset: the timer, not the accessory, holds the time.
#include "engine/shader/shader_accessory.h"

namespace orgl {

class CTexAnimationAccessoryBase : public CShaderAccessory {
 public:
  static constexpr u32 kKinds = 13;
  static constexpr i32 kUnused = -1;
  // The texture kind (sampler code) of each index; the occlusion map (5)
  // also answers to 11.
  static constexpr u32 kKindOfIndex[kKinds] = {0, 1, 2, 3, 3, 128, 129, 130, 131, 19, 25, 5, 47};

  // The UV offset (u, v) of a scroll setting p and flipbook setting q at
  // scene time T (three values).
  static void ComputeOffset(const f32* p, const f32* q, const f32* timer, f32* uv);
  // Writes the offset of the parameter pair at `firstSlot` of the shader's
  // own table into the "txTrs" half of UV set s. False, writing nothing,
  // when s is outside 0-7 or the current pass does not read that "txTrs".
  static bool AnimateTexCoord(CShader* shader, u32 firstSlot, i32 s);

 protected:
  S_SHADER_PARAM_LIST m_node{};
};

// Colour texture N: always UV set N.
template <u32 N>
class CColorTexAnimationAccTemplate final : public CTexAnimationAccessoryBase {
 public:
  static_assert(N < 4);
  const S_SHADER_PARAM_LIST* ResolveConstants(const S_SHADER_PARAM_LIST* previous) override;
  bool InitParameters(CShader* shader) override;
  void Commit(CShader* shader) override;
};

// A texture of kind K: the UV set the current pass gives it.
template <u32 K>
class CShaderTexAnimationAccTemplate final : public CTexAnimationAccessoryBase {
 public:
  const S_SHADER_PARAM_LIST* ResolveConstants(const S_SHADER_PARAM_LIST* previous) override;
  bool InitParameters(CShader* shader) override;
  void Commit(CShader* shader) override;
  bool BindTextures(CShader* shader) override;
  i32 GetUvSet() const { return m_uvSet; }

 private:
  i32 m_uvSet = 0;  // until the first BindTextures
};

// All thirteen kinds; an index whose texture the pass does not use is -1.
class CGeneralTexAnimationAccessory final : public CTexAnimationAccessoryBase {
 public:
  const S_SHADER_PARAM_LIST* ResolveConstants(const S_SHADER_PARAM_LIST* previous) override;
  bool InitParameters(CShader* shader) override;
  void Commit(CShader* shader) override;
  bool BindTextures(CShader* shader) override;
  const i32* GetUvSets() const { return m_uvSets; }

 private:
  i32 m_uvSets[kKinds] = {kUnused, kUnused, kUnused, kUnused, kUnused, kUnused, kUnused,
                          kUnused, kUnused, kUnused, kUnused, kUnused, kUnused};
};

// One creator per single-texture name, by index 0-12.
class CTextureAnimationAccessoryCreator final : public CShaderAccessoryCreator {
 public:
  // The thirteen single-texture names.
  static void Register();
  u32 GetConstantCount(const S_SHADER_ACCESSORY_DESC&) const override { return 2; }
  u32 GetAccessorySize(const S_SHADER_ACCESSORY_DESC&) const override;
  // Null for an index above 12.
  CShaderAccessory* Create(void* memory, const S_SHADER_ACCESSORY_DESC& desc) const override;
  u32 GetIndex() const { return m_index; }

 private:
  CTextureAnimationAccessoryCreator(const char* name, u32 index) : CShaderAccessoryCreator(name), m_index(index) {}
  u32 m_index;
};

class CGeneralTextureAnimationAccessoryCreator final : public CShaderAccessoryCreator {
 public:
  static void Register();
  u32 GetConstantCount(const S_SHADER_ACCESSORY_DESC&) const override { return 2 * CTexAnimationAccessoryBase::kKinds; }
  u32 GetAccessorySize(const S_SHADER_ACCESSORY_DESC&) const override { return sizeof(CGeneralTexAnimationAccessory); }
  CShaderAccessory* Create(void* memory, const S_SHADER_ACCESSORY_DESC& desc) const override;

 private:
  CGeneralTextureAnimationAccessoryCreator() : CShaderAccessoryCreator("TexAnimationAll") {}
};

}  // namespace orgl
