#pragma once
// A post effect's parameter container: what the application sets between
// frames. Every exposed shader parameter is a named record with a dirty
// flag, every application-bound sampler a texture record (type 85), and
// the container owns the textures of the shader's per-container samplers
// (kind 4). Passes upload dirty records when they run.
#include "engine/core/resource.h"
#include "engine/posteffect/post_effect_common.h"

namespace orgl {

struct S_TEXTURE_BINDING;

// A record in the arena; its value follows the 36 bytes.
struct S_POST_EFFECT_RECORD {
  u32 nameHash;
  u32 semanticHash;
  u32 index;  // parameter index, or sampler index of a texture record
  u32 type;
  u32 count;
  u32 valueSize;
  u32 next;  // arena offset of the next record, kNoRecord at the tail
  u8 dirty;
  u8 padding[7];

  u8* Value() { return reinterpret_cast<u8*>(this) + sizeof(S_POST_EFFECT_RECORD); }
};
static_assert(sizeof(S_POST_EFFECT_RECORD) == 36);

// A texture the container owns for a kind-4 sampler.
struct S_POST_EFFECT_TEXTURE_SLOT {
  u32 sampler;
  CDX11Texture* texture;
  const char* name;
  const char* semantic;
};

class CPostEffectParamContainer : public CResource {
 public:
  static constexpr u32 kNoRecord = 0xFFFFFFFF;
  // Arena bytes a record takes besides its value, and a texture slot.
  static constexpr u32 kRecordBytes = 36;
  static constexpr u32 kSlotBytes = 32;

  // Null allocator: the engine's. One reference, or null when the records
  // do not fit the capacity or a kind-4 texture cannot be made.
  [[nodiscard]] static CPostEffectParamContainer* Create(IMemoryAllocator* allocator, CPostEffect* postEffect, u32 capacity);
  void Destroy() override;

  // The value is copied when the record exists and the size is the
  // parameter's; its dirty flag is set.
  bool SetValueBySemantic(const char* semantic, const void* data, u32 size);
  bool SetValueByName(const char* name, const void* data, u32 size);
  // A type-85 record of a sampler the shader has; null clears it.
  bool SetTextureByName(const char* name, S_TEXTURE_BINDING* texture);
  // The first record's value; out-arguments may be null (0, 0x7fffffff, 0
  // when there is none).
  const void* FindValueByName(const char* name, u32* size, u32* type, u32* count) const;
  const void* FindValueBySemantic(const char* semantic, u32* size, u32* type, u32* count) const;

  // ---- what passes and the post effect read
  // The first record of a parameter (type not 85) or of a sampler (type 85).
  S_POST_EFFECT_RECORD* GetParamRecord(u32 param) const;
  S_POST_EFFECT_RECORD* GetTextureRecord(u32 sampler) const;
  u32 GetRecordCount() const { return m_recordCount; }
  u32 GetUsedBytes() const { return m_used; }
  u32 GetArenaBytes() const { return m_arenaBytes; }
  S_POST_EFFECT_TEXTURE_SLOT* GetTextureSlots() const { return m_slots; }
  u32 GetTextureSlotCount() const { return m_slotCount; }
  CPostEffect* GetPostEffect() const { return m_postEffect; }

 private:
  CPostEffectParamContainer(IMemoryAllocator* allocator, CPostEffect* postEffect);
  ~CPostEffectParamContainer() override;
  S_POST_EFFECT_RECORD* Record(u32 offset) const {
    return offset == kNoRecord ? nullptr : reinterpret_cast<S_POST_EFFECT_RECORD*>(m_arena + offset);
  }
  S_POST_EFFECT_RECORD* AddRecord(u32 valueSize, u32 nameHash, u32 semanticHash, u32 index, u32 type, u32 count);
  S_POST_EFFECT_RECORD* FindByName(u32 hash) const;
  S_POST_EFFECT_RECORD* FindBySemantic(u32 hash) const;
  bool SetValue(S_POST_EFFECT_RECORD* record, const void* data, u32 size);
  static const void* Report(const S_POST_EFFECT_RECORD* record, u32* size, u32* type, u32* count);
  [[nodiscard]] bool CreateRecords(CPostEffectShader* shader);
  [[nodiscard]] bool CreateTextureSlots(CPostEffectShader* shader);

  IMemoryAllocator* m_allocator;
  CPostEffect* m_postEffect;
  u8* m_arena = nullptr;
  u32 m_arenaBytes = 0;  // capacity of the records
  u32 m_used = 0;        // as the records count it
  u32 m_end = 0;         // where the next record goes (values padded to 4 bytes)
  u32 m_recordCount = 0;
  u32 m_head = kNoRecord, m_tail = kNoRecord;
  // First record of each parameter and of each sampler.
  u32* m_paramFirst = nullptr;
  u32* m_samplerFirst = nullptr;
  u32 m_paramCount = 0, m_samplerCount = 0;
  S_POST_EFFECT_TEXTURE_SLOT* m_slots = nullptr;
  u32 m_slotCount = 0;
};

}  // namespace orgl
