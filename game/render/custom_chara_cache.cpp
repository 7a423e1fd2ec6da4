/*
 * Loads texture sets from the archives and shares them through two fixed tables, one of counted
 * texture slots and one of kind slots. A request just records its key; the reading happens when
 * IsCustomCharaCacheReady runs KindStep and then TextureStep, or in LoadSharedCustomTextures. The
 * tables meet in LoadKindSlot, where a kind slot gets its design through an owner-less texture
 * slot. A load that is given up marks its slot settled, so the next poll can move on. The single
 * instance stays in g_pCustomCharaResourceCache until DestroyCustomCharaResourceCache.
 */
#include "game/render/custom_chara_cache.h"

#include "engine/core/stream.h"
#include "engine/gfx/device.h"
#include "engine/gfx/texture_set.h"
#include "game/data/game_data_files.h"

CCustomCharaResourceCache* g_pCustomCharaResourceCache = nullptr;

namespace {

using Cache = CCustomCharaResourceCache;
using orgl::CDX11TexContext;

constexpr u32 kNoKind = kCustomKinds;
constexpr u32 kNoDesign = kCustomDesignIds;
constexpr u32 kKindDesignSlot = 4;  // the kind set's texture that shows its design

enum class ELoad { Loaded, Unreadable, Refused };

void Drop(CDX11TexContext*& set) {
  if (set) orgl::ReleaseResourceRef(set);
  set = nullptr;
}

// Kind 0 is a real kind, so a zeroed slot would read as a request for it; an empty slot has to
// carry kNoKind (12).
void EmptyKindSlot(Cache::SKindSlot& k) { k = {kNoKind, kNoDesign, 0, nullptr, nullptr, false}; }

// Archive file `id` as a texture set: Unreadable when the file cannot be
// had, Refused when it does not become a set.
ELoad LoadSetFile(u32 id, bool kindFile, CDX11TexContext** out) {
  *out = nullptr;
  IGameDataFileSource* source = GetGameDataFileSource();
  if (!source) return ELoad::Unreadable;
  u32 size = 0;
  void* bytes = source->LoadLinkDataFile(id, nullptr, &size, kindFile);
  if (!bytes) return ELoad::Unreadable;
  // Without a device both branches leave *out null, and the result is Refused, not Unreadable.
  orgl::CDX11GraphicsDevice* device = orgl::GetGraphicsDevice();
  if (kindFile) {
    orgl::CByteArrayInputStream stream;
    if (device && stream.Open(bytes, 0, size)) *out = device->CreateTextureFromStream(&stream);
  } else if (device) {
    *out = orgl::LoadTextureSetFromMemory(device, bytes, size, 0);
  }
  source->GetFileHeap()->Free(bytes);
  return *out ? ELoad::Loaded : ELoad::Refused;
}

// Ids 93 to 112 are valid keys that never load: CustomDesignFile would turn design 100, variant 0
// into 2093, the file of design 113.
bool IsLoadableDesign(u32 design) { return design <= 92 || design == kLastLoadableSpecialDesign; }

// One texture slot's load. False (the step fails) for a design that can never
// load or a file that does not decode; either settles the slot as missing,
// so the next poll passes over it. An unreadable file is no failure.
bool LoadTextureSlot(Cache::STextureSlot& slot) {
  if (!IsLoadableDesign(slot.design)) {
    slot.settled = true;
    return false;
  }
  const ELoad result = LoadSetFile(CustomDesignFile(slot.design, slot.variant), false, &slot.set);
  if (result == ELoad::Refused) {
    slot.settled = true;
    return false;
  }
  return true;
}

bool NeedsLoad(const Cache::STextureSlot& slot) { return slot.count != 0 && !slot.set && !slot.settled; }

// A free slot is all zero and looks like design 0, variant 0 without an owner; the count test
// keeps it from matching that key.
Cache::STextureSlot* FindSlot(Cache* cache, u32 design, u32 variant, const SCustomChara* owner) {
  for (Cache::STextureSlot& slot : cache->slots)
    if (slot.count && slot.design == design && slot.variant == variant && slot.owner == owner) return &slot;
  return nullptr;
}

void ReleaseSlot(Cache::STextureSlot& slot) {
  Drop(slot.set);
  if (slot.second) orgl::ReleaseResourceRef(slot.second);
  // This clears settled too, so a later request for the same key is tried afresh.
  slot = {};
}

// Stops at the first failure and leaves the slots after it to a later poll, which gets past the
// failed one because it is settled by then.
bool TextureStep(Cache* cache) {
  for (Cache::STextureSlot& slot : cache->slots)
    if (NeedsLoad(slot) && !LoadTextureSlot(slot)) return false;
  return true;
}

bool LoadKindSlot(Cache* cache, Cache::SKindSlot& k) {
  // 1. An owner-less texture slot of the design that holds a set, or one made now.
  Cache::STextureSlot* design = FindSlot(cache, k.design, k.variant, nullptr);
  if (!design || !design->set) {
    // Where the slot exists but holds no set yet, this raises its count instead of making a second
    // slot.
    design = AddTextureRef(cache, static_cast<i32>(k.design), k.variant, nullptr);
    if (!design) return false;
    if (NeedsLoad(*design) && !LoadTextureSlot(*design)) {
      k.settled = true;
      return false;
    }
  }
  // 2. The kind file itself.
  const ELoad result = LoadSetFile(CustomKindFile(k.kind), true, &k.set);
  // Unlike a design file, an unreadable kind file counts as a failure and is not tried again.
  if (result != ELoad::Loaded) {
    k.settled = true;
    return false;
  }
  // 3. The kind set shows the design's first texture in its slot 4.
  if (design->set) {
    // The kind set shows a texture that belongs to the design set, so the kind slot takes its own
    // reference to keep that set alive.
    orgl::AddResourceRef(design->set);
    k.designSet = design->set;
    (void)k.set->SetSlot(kKindDesignSlot, design->set->GetSlot(0));
  }
  orgl::ApplyTexFilterSetting(k.set);
  return true;
}

bool KindStep(Cache* cache) {
  for (Cache::SKindSlot& k : cache->kinds)
    if (k.kind != kNoKind && !k.set && !k.settled && !LoadKindSlot(cache, k)) return false;
  return true;
}

}  // namespace

// The allocator matters on the call that makes the instance; later calls return the existing one
// whatever they pass.
CCustomCharaResourceCache* GetCustomCharaResourceCache(orgl::IMemoryAllocator* allocator) {
  if (g_pCustomCharaResourceCache) return g_pCustomCharaResourceCache;
  orgl::IMemoryAllocator* heap = allocator ? allocator : GetGameDataMainHeap();
  if (!heap) return nullptr;
  Cache* cache = orgl::NewObject<Cache>(heap, orgl::kAllocTagGame);
  if (!cache) return nullptr;
  cache->allocator = heap;
  for (Cache::SKindSlot& k : cache->kinds) EmptyKindSlot(k);
  g_pCustomCharaResourceCache = cache;
  return cache;
}

void DestroyCustomCharaResourceCache() {
  Cache* cache = g_pCustomCharaResourceCache;
  if (!cache) return;
  ReleaseAllCustomResources(cache);
  orgl::DeleteObject(cache->allocator, cache);
  g_pCustomCharaResourceCache = nullptr;
}

bool LoadSharedCustomTextures(Cache* cache) {
  for (u32 i = 0; i < 2; ++i) {
    if (cache->shared[i]) continue;
    // Nothing is settled here: a refused file is read again on the next call, and a refused 2096
    // ends the call before 2097 is tried.
    if (LoadSetFile(kSharedCustomTextureFiles[i], false, &cache->shared[i]) == ELoad::Refused) return false;
  }
  return true;
}

CDX11TexContext* GetSharedCustomTexture(Cache* cache, u32 which) { return cache->shared[which ? 0 : 1]; }

bool NormaliseCustomDesign(i32 design, u32* out) {
  if (design == -1) design = kCustomDesignIds - 1;
  if (design < 0 || design >= static_cast<i32>(kCustomDesignIds)) return false;
  *out = static_cast<u32>(design);
  return true;
}

Cache::STextureSlot* AddTextureRef(Cache* cache, i32 design, u32 variant, const SCustomChara* owner) {
  u32 id = 0;
  if (!NormaliseCustomDesign(design, &id)) return nullptr;
  // Clamping comes before the lookup, so an out-of-range variant shares the slot of the variant it
  // is clamped to.
  variant = ClampColourVariant(variant);
  if (Cache::STextureSlot* slot = FindSlot(cache, id, variant, owner)) {
    ++slot->count;
    return slot;
  }
  for (Cache::STextureSlot& slot : cache->slots) {
    if (slot.count) continue;
    slot = {};
    slot.owner = owner;
    slot.design = id;
    slot.variant = variant;
    slot.count = 1;
    return &slot;
  }
  return nullptr;
}

bool AddTextureRefForRecord(Cache* cache, const SCustomChara* record) {
  return AddTextureRef(cache, record->part16, record->part16Variant, record) != nullptr;
}

// Null means either no such slot or one with no set loaded. The result carries no added reference.
CDX11TexContext* FindTextureSet(Cache* cache, i32 design, u32 variant, const SCustomChara* owner) {
  u32 id = 0;
  if (!NormaliseCustomDesign(design, &id)) return nullptr;
  const Cache::STextureSlot* slot = FindSlot(cache, id, ClampColourVariant(variant), owner);
  return slot ? slot->set : nullptr;
}

// The key is built again from the record's fields, so part16 and part16Variant must still hold the
// values they had when the reference was added; otherwise no slot matches and nothing is released.
void ReleaseTextureRefForRecord(Cache* cache, const SCustomChara* record) {
  u32 id = 0;
  if (!NormaliseCustomDesign(record->part16, &id)) return;
  Cache::STextureSlot* slot = FindSlot(cache, id, ClampColourVariant(record->part16Variant), record);
  if (slot && --slot->count == 0) ReleaseSlot(*slot);
}

bool RequestKindTexture(Cache* cache, u32 kind, i32 design, u32 variant) {
  // This test precedes the search for an equal key, so a full table refuses even a key it already
  // holds. The number falls back to 0 in ReleaseAllCustomResources alone.
  if (cache->kindRequests >= kCustomKindSlots) return false;
  u32 id = 0;
  if (kind >= kCustomKinds || !NormaliseCustomDesign(design, &id)) return false;
  variant = ClampColourVariant(variant);
  for (const Cache::SKindSlot& k : cache->kinds)
    if (k.kind == kind && k.design == id && k.variant == variant) return true;
  for (Cache::SKindSlot& k : cache->kinds) {
    if (k.kind != kNoKind) continue;
    EmptyKindSlot(k);
    k.kind = kind;
    k.design = id;
    k.variant = variant;
    ++cache->kindRequests;
    return true;
  }
  return false;
}

// Both results are stored before they are combined, so a failed kind does not keep the texture
// slots from loading in the same poll.
bool IsCustomCharaCacheReady(Cache* cache) {
  const bool kinds = KindStep(cache);
  const bool textures = TextureStep(cache);
  return kinds && textures;
}

CDX11TexContext* GetFirstKindTexture(Cache* cache) {
  for (const Cache::SKindSlot& k : cache->kinds)
    if (k.kind != kNoKind && k.set) return k.set;
  return nullptr;
}

void ReleaseAllCustomResources(Cache* cache) {
  for (Cache::SKindSlot& k : cache->kinds) {
    // The kind set goes before designSet, the reference its slot 4 stands on.
    Drop(k.set);
    Drop(k.designSet);
    EmptyKindSlot(k);
  }
  cache->kindRequests = 0;
  for (Cache::STextureSlot& slot : cache->slots)
    if (slot.count || slot.set) ReleaseSlot(slot);
  Drop(cache->shared[0]);
  Drop(cache->shared[1]);
}
