#pragma once
// The parts model cache: unit models the model-info table marks as built
// from parts (up to seven model files, each with its texture file) are
// assembled on request. A request is keyed by (type, id, variant, sub-kind);
// ProcessRequests loads the part files of every waiting request, joins them
// with the engine's model combiner into one model and one texture set, and
// characters read the results by key. At most 64 requests at a time.
//
// Order: Create, AddRequest..., ProcessRequests, IsReady / GetModel /
// GetTextures, RemoveRequest or Clear, Destroy (after Clear).
#include "engine/core/memory.h"
#include "game/data/resources/resource_services.h"

namespace orgl {
class CDX11GraphicsDevice;
class CDX11TexContext;
class CModelData;
class CScene;
}  // namespace orgl

struct SPartsModelKey {
  u32 type = 0xFFFFFFFFu;
  u32 id = 0xFFFFFFFFu;
  i32 variant = -1;
  u8 subKind = 0xFF;

  bool IsFree() const { return type == 0xFFFFFFFFu && id == 0xFFFFFFFFu && variant == -1 && subKind == 0xFF; }
  friend bool operator==(const SPartsModelKey&, const SPartsModelKey&) = default;
};

// What the cache reads of the rest of the game: the device textures are
// made with (the engine's when empty), the scene that resolves a model's
// shader slots (the render setup's when empty), and whether an event scene
// runs (its assembled textures get sharper sampling; none: never).
struct SPartsModelCacheSeams {
  orgl::CDX11GraphicsDevice* (*device)() = nullptr;
  orgl::CScene* (*rootScene)() = nullptr;
  bool (*eventSceneActive)() = nullptr;
};
extern SPartsModelCacheSeams g_PartsModelCacheSeams;

class CPartsModelCache {
 public:
  static constexpr u32 kEntries = 64;
  static constexpr u32 kPartSlots = 8;
  // Model-info bits: assembled from parts; part models of the alternative row.
  static constexpr u32 kFromPartsFlag = 0x10000;
  static constexpr u32 kAltPartsFlag = 8192;
  static constexpr u32 kModelEntryBase = 286;
  // Sampler word of assembled textures while an event scene runs.
  static constexpr u32 kEventSamplerBits = 0xA800;
  static constexpr f32 kEventLodBias = -1.0f;

  struct SPart {
    void* model = nullptr;
    u32 modelSize = 0;
    void* texture = nullptr;
    u32 textureSize = 0;
    i32 modelPart = -1;
    i32 texturePart = -1;
  };
  struct SEntry {
    orgl::IMemoryAllocator* fileAllocator = nullptr;
    SPart parts[kPartSlots];
    u8 partCount = 0;
    SPartsModelKey key;
    orgl::CModelData* model = nullptr;
    orgl::CDX11TexContext* textures = nullptr;
  };

  // The existing cache, or a new one (null allocators: the main heap and
  // the file heap); null when memory is short.
  [[nodiscard]] static CPartsModelCache* Create(orgl::IMemoryAllocator* allocator,
                                                orgl::IMemoryAllocator* fileAllocator);
  // Entries must have been cleared.
  static void Destroy();
  static CPartsModelCache* Get();

  // True when the request is present afterwards. False without a battle
  // mode, for an id the table does not mark as built from parts, a model
  // row or part record outside the table, or when all 64 are in use.
  bool AddRequest(u32 type, u32 id, i32 variant, u8 subKind);
  // Loads and assembles every request not ready; false at the first failure.
  [[nodiscard]] bool ProcessRequests();
  bool IsReady(const SPartsModelKey& key) const;
  orgl::CDX11TexContext* GetTextures(const SPartsModelKey& key) const;
  // The model, its shader slots resolved in the root scene when there is one.
  orgl::CModelData* GetModel(const SPartsModelKey& key) const;
  // Also without a battle mode, so that requests never outlive a battle.
  void RemoveRequest(const SPartsModelKey& key);
  void Clear();

  [[nodiscard]] bool LoadParts(SEntry* entry);
  [[nodiscard]] bool Combine(SEntry* entry);

  u32 RequestCount() const { return m_requests; }
  const SEntry* Find(const SPartsModelKey& key) const;

 private:
  CPartsModelCache() = default;
  static bool KeyedCallsAllowed();
  static void FreeFiles(SEntry* entry);
  static void ReleaseResults(SEntry* entry);
  static void ResetEntry(SEntry* entry, orgl::IMemoryAllocator* fileAllocator);

  orgl::IMemoryAllocator* m_allocator = nullptr;
  orgl::IMemoryAllocator* m_fileAllocator = nullptr;
  u32 m_requests = 0;
  SEntry m_entries[kEntries];
};

// The resource manager's view of the cache (its parts-model slot).
class CPartsModelRequests final : public IPartsModelRequests {
 public:
  bool AddRequest(u32 type, u32 id, i32 variant, u8 subKind) override;
};

// The resource manager's figure-manager slot: makes the cache, processes
// its requests while a battle loads, clears and destroys it.
class CPartsModelCacheLoads final : public IResourcePendingLoads {
 public:
  void Create() override;
  [[nodiscard]] bool ProcessPending() override;
  void Stop() override;
};
