#pragma once
// The custom characters' resource cache: shares the design texture sets that
// custom characters and a few special characters wear, keyed by design id,
// colour variant and owner record, up to two kind texture sets (each carrying
// a design) and two shared texture sets. The game resource manager fills its
// requests and polls IsCustomCharaCacheReady until everything is loaded; all
// loading is synchronous, inside the poll, through the game-data file source
// (the archives) onto the engine's graphics device.
#include "engine/gfx/tex_context.h"
#include "game/render/custom_chara.h"

constexpr u32 kCustomDesignIds = 114;  // 0-113; -1 is taken as 113
constexpr u32 kCustomTextureSlots = kCustomDesignIds * kColourVariants;
constexpr u32 kCustomKinds = 12;
constexpr u32 kCustomKindSlots = 2;
constexpr u32 kLastLoadableSpecialDesign = 113;
constexpr u32 kSharedCustomTextureFiles[2] = {2096, 2097};

// Archive files: design d (variant v) and kind k.
constexpr u32 CustomDesignFile(u32 design, u32 variant) {
  return design <= 92 ? 1814 + 3 * design + variant : 2093 + variant;
}
constexpr u32 CustomKindFile(u32 kind) { return 11789 + kind; }

class CCustomCharaResourceCache {
 public:
  struct STextureSlot {
    orgl::CDX11TexContext* set;
    orgl::CResource* second;  // released with the slot; not set here
    const SCustomChara* owner;  // null: requested for a kind slot
    u32 design;
    u32 variant;
    u32 count;  // 0: free
    bool settled;  // its load failed for good: no texture set, no further tries
  };
  struct SKindSlot {
    u32 kind;  // kCustomKinds: empty
    u32 design;
    u32 variant;
    orgl::CDX11TexContext* set;
    orgl::CDX11TexContext* designSet;  // the reference the kind set's slot 4 stands on
    bool settled;
  };

  orgl::IMemoryAllocator* allocator = nullptr;
  orgl::CDX11TexContext* shared[2] = {};
  u32 kindRequests = 0;
  STextureSlot slots[kCustomTextureSlots] = {};
  SKindSlot kinds[kCustomKindSlots] = {};
};

extern CCustomCharaResourceCache* g_pCustomCharaResourceCache;

// The instance, made on first use from the allocator (the game's main heap
// when null); null when the allocation fails.
CCustomCharaResourceCache* GetCustomCharaResourceCache(orgl::IMemoryAllocator* allocator);
// Releases everything the cache holds and frees it.
void DestroyCustomCharaResourceCache();

// Archive files 2096 and 2097 into the shared sets, each while missing; false
// when a loaded file does not become a texture set (an unreadable one is
// left missing without failing).
[[nodiscard]] bool LoadSharedCustomTextures(CCustomCharaResourceCache* cache);
// The set of file 2096 for a non-zero `which`, else that of 2097.
orgl::CDX11TexContext* GetSharedCustomTexture(CCustomCharaResourceCache* cache, u32 which);

// Design ids -1..113 (-1 becomes 113); false for any other.
[[nodiscard]] bool NormaliseCustomDesign(i32 design, u32* out);

// The slot of the key (count raised) or a new one (count 1); null for a
// refused id or when all slots are in use.
CCustomCharaResourceCache::STextureSlot* AddTextureRef(CCustomCharaResourceCache* cache, i32 design, u32 variant,
                                                       const SCustomChara* owner);
// The record's kind 16 part and its variant, read unsigned.
[[nodiscard]] bool AddTextureRefForRecord(CCustomCharaResourceCache* cache, const SCustomChara* record);
orgl::CDX11TexContext* FindTextureSet(CCustomCharaResourceCache* cache, i32 design, u32 variant,
                                      const SCustomChara* owner);
void ReleaseTextureRefForRecord(CCustomCharaResourceCache* cache, const SCustomChara* record);
// False once two keys are requested (for any key), for a kind past 11 or a
// refused design.
[[nodiscard]] bool RequestKindTexture(CCustomCharaResourceCache* cache, u32 kind, i32 design, u32 variant);
// Loads what is missing, kind slots first; true when both steps succeed.
[[nodiscard]] bool IsCustomCharaCacheReady(CCustomCharaResourceCache* cache);
orgl::CDX11TexContext* GetFirstKindTexture(CCustomCharaResourceCache* cache);
void ReleaseAllCustomResources(CCustomCharaResourceCache* cache);
