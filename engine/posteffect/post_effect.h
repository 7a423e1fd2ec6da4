#pragma once
// A post effect: its shader file, its techniques of pass functors and the
// texture list through which passes find what they read and write. One
// block holds the post effect, its technique pointers, the texture list
// with its entries, and the techniques with their functors.
#include "engine/core/resource.h"
#include "engine/posteffect/post_effect_common.h"

namespace orgl {

// The semantic under which the scene picture enters.
constexpr const char* kInputSceneSemantic = "INPUT_SCENE";

struct S_POST_EFFECT_TEXTURE_ENTRY {
  u32 id;  // the sampler index; kPostEffectUnset when free
  const char* name;
  const char* semantic;
  u32 nameHash;
  u32 semanticHash;
  CDX11Texture* texture;  // one reference
};

// Entries are filled from the front and never removed.
class CPostEffectTextureList final : public CResource {
 public:
  CPostEffectTextureList(S_POST_EFFECT_TEXTURE_ENTRY* entries, u32 capacity);
  ~CPostEffectTextureList() override;
  // Lives inside the post effect's block.
  void Destroy() override { this->~CPostEffectTextureList(); }

  // Updates the entry with the id in place, else takes the next free one;
  // false when the list is full.
  bool SetEntry(u32 id, CDX11Texture* texture, const char* name, const char* semantic);
  // Replaces the texture of the first "INPUT_SCENE" entry; false without one.
  bool SetInputScene(CDX11Texture* texture);
  const S_POST_EFFECT_TEXTURE_ENTRY* FindById(u32 id) const;
  const S_POST_EFFECT_TEXTURE_ENTRY* FindBySemanticHash(u32 hash) const;
  CDX11Texture* GetTexture(u32 id) const {
    const S_POST_EFFECT_TEXTURE_ENTRY* e = FindById(id);
    return e ? e->texture : nullptr;
  }
  // Puts a texture into the entry with the id (no entry: nothing) and
  // returns the one it held, with the reference the entry had.
  CDX11Texture* Exchange(u32 id, CDX11Texture* texture);
  u32 GetCapacity() const { return m_capacity; }
  u32 GetCount() const { return m_count; }
  const S_POST_EFFECT_TEXTURE_ENTRY& GetEntry(u32 i) const { return m_entries[i]; }

 private:
  S_POST_EFFECT_TEXTURE_ENTRY* m_entries;
  u32 m_capacity;
  u32 m_count = 0;
};

class CPostEffectTechnique final : public CResource {
 public:
  CPostEffectTechnique(u32 index, u32 passCount, CPostEffectFunctor** functors);
  ~CPostEffectTechnique() override;
  void Destroy() override { this->~CPostEffectTechnique(); }

  // Runs every pass functor in order (their answers ignored) between a
  // snapshot of the context's render state and its restoration; true.
  bool Run(CPostEffectParamContainer* container, CPostEffectContext* context, CPostEffectShader* shader);
  // Puts the functor into the first empty pass slot; false when none is.
  bool AddFunctor(CPostEffectFunctor* functor);
  u32 GetIndex() const { return m_index; }
  u32 GetPassCount() const { return m_passCount; }
  CPostEffectFunctor* GetFunctor(u32 pass) const { return pass < m_passCount ? m_functors[pass] : nullptr; }

 private:
  u32 m_index;
  u32 m_passCount;
  CPostEffectFunctor** m_functors;
};

class CPostEffect final : public CResource {
 public:
  void Destroy() override;

  // A container with the room this post effect needs plus `extra` bytes.
  [[nodiscard]] CPostEffectParamContainer* CreateParamContainer(u32 extra);
  u32 GetParamContainerSize() const;
  // Runs technique `technique` over the scene texture (null: the one the
  // texture list holds already); 1 on success, 0 on failure.
  u32 Run(CDX11Texture* scene, u32 technique, CPostEffectParamContainer* container);

  CPostEffectShader* GetShader() const { return m_shader; }
  CPostEffectTextureList* GetTextureList() const { return m_textureList; }
  IMemoryAllocator* GetAllocator() const { return m_allocator; }
  CPostEffectContext* GetContext() const { return m_context; }
  u32 GetTechniqueCount() const { return m_techniqueCount; }
  CPostEffectTechnique* GetTechnique(u32 i) const { return i < m_techniqueCount ? m_techniques[i] : nullptr; }
  u32 GetCurrentTechnique() const { return m_currentTechnique; }

 private:
  friend class CPostEffectSystem;
  CPostEffect(IMemoryAllocator* allocator, CPostEffectContext* context, CPostEffectShader* shader, u32 techniqueCount,
              CPostEffectTechnique** techniques, CPostEffectTextureList* list);
  ~CPostEffect() override;

  IMemoryAllocator* m_allocator;
  CPostEffectContext* m_context;
  CPostEffectShader* m_shader;
  u32 m_techniqueCount;
  u32 m_currentTechnique = kPostEffectUnset;
  CPostEffectTechnique** m_techniques;
  CPostEffectTextureList* m_textureList;
};

}  // namespace orgl
