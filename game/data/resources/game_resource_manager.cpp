/*
 * Turns units, looks, costumes and battles into cache ids and queues, tests or releases those ids
 * in the model, texture, part, motion pack, battle layout and rig set caches. A request normally
 * only queues, and the loading happens when ProcessRequests runs; rig sets are loaded at once.
 * Asking for a thing, testing it and releasing it must give the same ids, so the three share
 * helpers such as GetPartKeys and GetUnitParts. Registrations, unit slots and the list of loaded
 * units are records kept beside the caches and hold no resource themselves.
 */
#include "game/data/resources/game_resource_manager.h"

#include <algorithm>
#include <cassert>
#include <iterator>

#include "game/data/campaign_services.h"
#include "game/data/costume.h"
#include "game/data/war_records.h"
#include "game/data/item_data.h"
#include "game/data/names.h"
#include "game/data/person_data.h"
#include "game/data/resources/resource_lookups.h"

CGameResourceManager* g_pGameResourceManager = nullptr;
RigSystem* g_pRigSystem = nullptr;

namespace {

// Ids computed from appearance records come from save files: an id past the
// cache is never queued.
template <class TCache>
void RmQueue(TCache* cache, u64 id, u32 argumentA, bool loaderB, u32 argumentB) {
  // The id comes in 64 bits so that a sum of table value, base and variant can't wrap to a small
  // valid id before this check. A cache that was not made is skipped in silence.
  if (cache && id < TCache::kCapacity) cache->Request(static_cast<u32>(id), argumentA, loaderB, argumentB);
}
template <class TCache>
void RmRelease(TCache* cache, u64 id) {
  // Refuses the same ids as RmQueue, so an id that was never queued is never released.
  if (cache && id < TCache::kCapacity) cache->Release(static_cast<u32>(id), false);
}
template <class TCache>
bool RmLoaded(const TCache* cache, u64 id) {
  // An id past the cache counts as not loaded, so a caller that waits for it gets false each time.
  return cache && id < TCache::kCapacity && cache->IsLoaded(static_cast<u32>(id));
}

template <class TCache>
[[nodiscard]] bool RmCreate(TCache** slot, orgl::IMemoryAllocator* heap, bool merge, orgl::IMemoryAllocator* loads) {
  *slot = CreateResourceCache<TCache>(heap, merge, loads);
  return *slot != nullptr;
}
template <class TCache>
void RmDestroy(TCache** slot, orgl::IMemoryAllocator* heap) {
  if (!*slot) return;
  (*slot)->DestroyAll();
  // The entries are unloaded before the cache's own memory goes back, and that must be the heap
  // the cache was made on. The slot is then cleared, so a second call does nothing.
  DestroyResourceCache(heap, *slot);
  *slot = nullptr;
}

// Types of parameter entries that carry no part model.
bool RmTypeHasPartModel(u32 type) { return type != 1 && type != 3 && type != 6 && type != 15; }
// For other kinds the second look value is dropped by GetPartKeys, since it would shift the
// texture id.
bool RmKindHasVariant(u32 kind) { return kind == 1 || kind == 6 || kind == 15 || (kind >= 8 && kind <= 12); }

constexpr u32 kModelInfoClassDefault = 2;
constexpr u32 kCharaModelMapBase = 628;
constexpr i32 kLastCharaIndex = 70;
constexpr u32 kUnitRowOffset = 286;  // unit model m's part row is model entry m + 286 (+ sub-variant)
constexpr u32 kUnitRowFlags = 0x1C2000, kUnitSingleRowFlag = 0x200000, kUnitAltPartFlag = 0x2000;
constexpr u32 kUnitPartsAbsentFlags = 0x20000 | 0x200000;
constexpr u32 kUnitFromPartsFlag = 0x10000, kUnitLayoutFlag = 0x8000;
constexpr u32 kModelSetLayoutFlag = 0x8000, kModelSetKeepFlag = 0x2000;
constexpr u32 kUnitBodyModel = 829, kUnitWideBodyModel = 830, kUnitSharedModel = 831;
constexpr u32 kSpecialSetModel = 828, kSpecialSetCount = 16, kSpecialSetHighBase = 1564;
static_assert(kSpecialSetCount == kMountRowCount, "sets below 16 are the mount rows");
constexpr u32 kSpecialModelCount = 18, kSpecialModelBase = 358;
constexpr u32 kSpecialModelTextures[kSpecialModelCount] = {358, 358, 358, 358, 358, 358, 358, 358, 358,
                                                           358, 358, 369, 370, 370, 372, 373, 374, 375};
constexpr u32 kCommonLayoutBase = 115, kCommonPackBase = 108;
constexpr u32 kLayoutCacheCapacity = CBattleLayoutCache::kCapacity;
constexpr u32 kBattleRowPackOffset = 20;
constexpr u32 kPersonExtraBattle = 93;

// These sets need battle layout 99 and its motion pack besides their models.
bool RmSpecialSetUsesLayout99(u32 n) { return n == 14 || n == 15 || n == 22 || n == 23; }

// The model of special set n and whether its texture set goes with it.
u32 RmSpecialSetModel(u32 n, bool* withTexture) {
  *withTexture = n == 14 || n == 15 || n >= kSpecialSetCount;
  if (n == 14) return 839;
  if (n == 15) return 842;
  // From 16 up each set has its own model: set 20 is 20 + 1564 = 1584. Sets 0 to 13 share one
  // model and take their looks from part models and a part texture.
  return n >= kSpecialSetCount ? n + kSpecialSetHighBase : kSpecialSetModel;
}

// The part-model cache ids of special set n (below 16) from its row; the count.
u32 RmSpecialSetParts(u32 n, u32 (&out)[kMountPartSlots]) { return n < kSpecialSetCount ? GetMountPartIds(n, out) : 0; }

// The motion pack named by battle `battle`'s row; -1 without a row.
i32 RmBattlePack(u32 battle) {
  IBattleLayoutWorld* world = g_ResourceServices.battleWorld;
  const u8* row = world ? world->GetBattleRow(battle) : nullptr;
  // The number is 16 bits with the low byte first: bytes 0x2C, 0x01 mean pack 300. A real pack is
  // never negative, which leaves -1 free for a missing row.
  return row ? static_cast<i32>(row[kBattleRowPackOffset] | u32{row[kBattleRowPackOffset + 1]} << 8) : -1;
}

u32 RmModelSetFlags(u32 id) {
  IResourceWorldTables* tables = g_ResourceServices.worldTables;
  return tables ? tables->GetModelSetFlags(id) : 0;
}

// Ids 862 to 1587 count as textured without a look at the file table; the others need a texture
// file id.
bool RmHasTexture(u32 id) { return (id >= 862 && id <= 1587) || GetModelFileIds(id).texture != kNoFileId; }

}  // namespace

S_UNIT_REQUEST MakeEmptyUnitRequest() {
  // Zero is a usable id, sub-number and index, so the fields where it would name something are set
  // to their empty marks after the clearing.
  S_UNIT_REQUEST r{};
  r.valid = 1;
  r.id = r.battleId = r.variant = S_UNIT_REQUEST::kNone;
  r.kind = eUNIT_NONE;
  r.firstSub = r.secondSub = -1;
  r.appearanceIndex = 0xFF;
  r.valid2 = 1;
  return r;
}

// Characters 0 to 70 and models 628 to 698 map onto each other; a number outside the range gives
// -1 in both directions. Character 5 is model 633, and the reverse of 699 is -1.
i32 CharacterModelIdMap(i32 x, bool reverse) {
  if (!reverse) return x >= 0 && x <= kLastCharaIndex ? static_cast<i32>(kCharaModelMapBase) + x : -1;
  const i32 index = x - static_cast<i32>(kCharaModelMapBase);
  return index >= 0 && index <= kLastCharaIndex ? index : -1;
}

u32 GetModelInfoClass(u32 id) {
  // Two id ranges have a record: 0 to 58 use their own number, and 862 to 1216 use the id less
  // 804, so 1216 reads record 412. All other ids, and records without a class, get the default
  // class.
  i32 record = -1;
  if (id <= 58) record = static_cast<i32>(id);
  else if (id >= 862 && id <= 1216) record = static_cast<i32>(id - 804);
  const i32 cls = record < 0 ? -1 : g_ModelInfoTable.GetModelClass(static_cast<u32>(record));
  return cls < 0 ? kModelInfoClassDefault : static_cast<u32>(cls);
}

// Models 0 to 61 use sets 2 to 63 and models 64 to 70 use the set of their own number, so no two
// models share a set. Models 62, 63 and those above 70 have none.
i32 GetRigSetOfModel(u32 id) {
  if (id <= 61) return static_cast<i32>(id + 2);
  if (id >= 64 && id <= 70) return static_cast<i32>(id);
  return -1;
}

// ---- life of the caches

CGameResourceManager::CGameResourceManager() {
  for (S_UNIT_REQUEST& slot : m_unitSlots) slot = MakeEmptyUnitRequest();
}

// The heap given to CreateCaches must still exist here unless DestroyCaches was called earlier.
CGameResourceManager::~CGameResourceManager() { DestroyCaches(); }

bool CGameResourceManager::CreateCaches(orgl::IMemoryAllocator* heap, orgl::IMemoryAllocator* allocator) {
  assert(!m_cacheHeap && "caches made twice");
  // Stored before the first cache is made, because DestroyCaches does nothing without it and could
  // not clear up after a failure halfway.
  m_cacheHeap = heap;
  m_allocator = allocator;
  S_GAME_RESOURCE_CACHES& c = m_caches;
  // The chain stops at the first cache that can't be made; DestroyCaches then removes those before
  // it and passes over the empty slots.
  const bool made = RmCreate(&c.model, heap, true, allocator) && RmCreate(&c.modelTexture, heap, true, allocator) &&
                    RmCreate(&c.partModel, heap, true, allocator) && RmCreate(&c.partTexture, heap, true, allocator) &&
                    RmCreate(&c.motionPack[0], heap, true, allocator) &&
                    RmCreate(&c.motionPack[1], heap, true, allocator) &&
                    RmCreate(&c.battleLayout[0], heap, false, allocator) &&
                    RmCreate(&c.battleLayout[1], heap, false, allocator) && RmCreate(&c.rigSet, heap, false, allocator);
  if (!made) DestroyCaches();
  return made;
}

void CGameResourceManager::DestroyCaches() {
  // No heap means there are no caches, so an explicit call followed by the destructor is fine.
  if (!m_cacheHeap) return;
  S_GAME_RESOURCE_CACHES& c = m_caches;
  RmDestroy(&c.model, m_cacheHeap);
  RmDestroy(&c.modelTexture, m_cacheHeap);
  RmDestroy(&c.partModel, m_cacheHeap);
  RmDestroy(&c.partTexture, m_cacheHeap);
  for (CMotionPackCache*& cache : c.motionPack) RmDestroy(&cache, m_cacheHeap);
  for (CBattleLayoutCache*& cache : c.battleLayout) RmDestroy(&cache, m_cacheHeap);
  RmDestroy(&c.rigSet, m_cacheHeap);
  // Clearing the heap also allows CreateCaches to be called again.
  m_cacheHeap = nullptr;
}

// ---- requests

void CGameResourceManager::RequestModel(u32 id, u32 argumentA, u32 argumentB, bool withRigSet) {
  RmQueue(m_caches.model, id, argumentA, false, argumentB);
  const i32 rigSet = withRigSet ? GetRigSetOfModel(id) : -1;
  if (rigSet >= 0 && m_caches.rigSet) {
    // Rig sets are wanted before the models that use them: load at once.
    // A failure leaves the request pending for the next batch.
    CRigSetCache& rigs = *m_caches.rigSet;
    // The request below asks for loader B, so that loader needs its allocator before Process runs.
    rigs.GetLoaderB().SetAllocator(m_allocator);
    rigs.Reset(nullptr);
    rigs.Request(static_cast<u32>(rigSet), 0, true, 0);
    [[maybe_unused]] const u32 loaded = rigs.Process();
  }
  // A model without a texture is queued alone, so no load is started for a file that does not
  // exist.
  if (RmHasTexture(id)) RmQueue(m_caches.modelTexture, id, argumentA, false, argumentB);
}

void CGameResourceManager::RequestModelList(u32 entryId, u32 variant) {
  IResourceWorldTables* tables = g_ResourceServices.worldTables;
  if (!tables) return;
  S_MODEL_TABLE_ENTRY entries[kModelTableEntriesPerId];
  // The array has a fixed size, so a larger count from the tables must not drive the loop past its
  // end.
  const u32 count = std::min(tables->GetModelTableEntries(entryId, variant, entries), kModelTableEntriesPerId);
  // A negative model id marks an unused entry; it must be skipped before the cast makes a huge
  // number of it.
  for (u32 i = 0; i < count; ++i)
    if (entries[i].modelId >= 0) RequestModel(static_cast<u32>(entries[i].modelId), 0, 0, true);
}

// Gives one or two parts for a look's kind; the count depends on the kind alone, and
// ReleaseAppearanceChanges relies on that when it compares two looks.
u32 CGameResourceManager::GetPartKeys(const CCharaLookRecord& record, u32 kind, SPartKey (&out)[2]) {
  u32 second = 0;
  const u32 result = GetLookPart(record, kind, &second, 2);
  // Kind 3 packs two keys into the second value, and both share the first value as variant. With
  // second 0x0705 and result 2 the parts are key 5 and key 7, each with variant 2.
  if (kind == 3) {
    out[0] = {kind, second & 0xFF, result & 0xFF};
    out[1] = {kind, second >> 8 & 0xFF, result & 0xFF};
    return 2;
  }
  out[0] = {kind, result, RmKindHasVariant(kind) ? second : 0};
  return 1;
}

void CGameResourceManager::RequestAppearancePart(const SPartKey& part, u32 argumentA) {
  const S_PARAM_ENTRY* entry = g_ParamEntryTable.Find(part.kind, part.key);
  // A part missing from the table is skipped, and the rest of the look is still requested.
  if (!entry) return;
  // Model and texture are decided apart: an entry whose type has no part model can still bring a
  // texture.
  if (RmTypeHasPartModel(entry->kind) && entry->partModel != S_PARAM_ENTRY::kNoResource)
    RmQueue(m_caches.partModel, u64{entry->partModel} + kPartModelCacheBase, argumentA, false, 0);
  if (entry->partTexture != S_PARAM_ENTRY::kNoResource)
    RmQueue(m_caches.partTexture, u64{entry->partTexture} + kPartTextureCacheBase + part.variant, argumentA, false, 0);
}

void CGameResourceManager::RequestAppearance(const CCharaLookRecord& record, u32 argumentA) {
  // The look's first byte picks the body model, and its texture has the same number, so both
  // caches get the same id.
  const u32 chara = record.bytes[0] + kCharaModelBase;
  RmQueue(m_caches.model, chara, argumentA, false, 0);
  RmQueue(m_caches.modelTexture, chara, argumentA, false, 0);
  for (u8 kind : kAppearancePartOrder) {
    SPartKey parts[2];
    const u32 count = GetPartKeys(record, kind, parts);
    for (u32 i = 0; i < count; ++i) RequestAppearancePart(parts[i], argumentA);
  }
  // The custom character service receives the whole record, because what it loads is not covered
  // by the part table.
  if (ICustomCharaResources* custom = g_ResourceServices.customChara) custom->RequestAppearance(&record);
}

// On false, row may be unset, so callers must leave before they read it.
bool CGameResourceManager::GetUnitPartRow(u32 id, u32 subVariant, const S_MODEL_ENTRY** row, u32* flags) {
  if (!g_ModelInfoTable.GetFlags(id, flags)) return false;
  u64 n;
  // With only the single-row flag the sub-variant is ignored. Unit 10 with sub-variant 2 then
  // reads entry 296, but with one of the row flags it reads entry 298. The sum is made in 64 bits,
  // so a large id fails the range check and does not wrap.
  if (!(*flags & kUnitRowFlags) && (*flags & kUnitSingleRowFlag)) n = u64{id} + kUnitRowOffset;
  else if (*flags & kUnitRowFlags) n = u64{id} + subVariant + kUnitRowOffset;
  else return false;
  *row = n < kModelEntryCount ? g_ModelInfoTable.GetEntry(static_cast<u32>(n)) : nullptr;
  return *row != nullptr;
}

// Fills out without gaps from the row's slots. The part numbers depend on the game mode at the
// time of the call, so a request and its release must run in the same mode to reach the same cache
// ids.
u32 CGameResourceManager::GetUnitParts(u32 id, u32 variant, const S_MODEL_ENTRY& row, u32 flags,
                                       SUnitPart (&out)[7]) {
  const bool campaign = GetGameMode() == 0;
  u32 count = 0;
  for (u16 slot : row.parts) {
    if (slot == S_MODEL_ENTRY::kNoPart) continue;
    u32 part = slot;
    bool remapped = false;
    if (campaign) {
      // Only game mode 0 exchanges parts. A slot without a mapping keeps its own number and does
      // not count as remapped.
      const i32 mapped = CModelInfoTable::MapFixedId(slot);
      if (mapped >= 0 && mapped != CModelInfoTable::kNoKey) {
        part = static_cast<u32>(mapped);
        remapped = true;
      }
    }
    const bool alternative = (flags & kUnitAltPartFlag) || (remapped && id >= 362 && id <= 401);
    const S_MODEL_PART_RECORD* record = g_ModelInfoTable.GetPartRecord(part);
    SUnitPart& out1 = out[count++];
    // Part 30 is model 48 in the usual case and 47 for the alternative. Units 362 to 401 use the
    // alternative only for parts that were exchanged above.
    out1.model = part + (alternative ? 17 : 18);
    // The variant moves the texture only if the part has variants: with base 100 and variant 2
    // that is 118, otherwise 116. Without a record the texture is -1, and callers skip it.
    out1.texture = record ? record->textureBase + 16 + (record->variants > 0 ? static_cast<i32>(variant) : 0) : -1;
  }
  return count;
}

void CGameResourceManager::RequestUnitModels(u32 id, u32 variant, u32 subVariant, u32 argumentA, bool wide) {
  // The body model is queued without a texture, the shared model with one. Both are requested even
  // if the unit has no part row.
  RmQueue(m_caches.model, wide ? kUnitWideBodyModel : kUnitBodyModel, argumentA, false, 0);
  RmQueue(m_caches.model, kUnitSharedModel, argumentA, false, 0);
  RmQueue(m_caches.modelTexture, kUnitSharedModel, argumentA, false, 0);
  const S_MODEL_ENTRY* row;
  u32 flags;
  if (!GetUnitPartRow(id, subVariant, &row, &flags)) return;
  SUnitPart parts[S_MODEL_ENTRY::kPartSlots];
  const u32 count = GetUnitParts(id, variant, *row, flags, parts);
  for (u32 i = 0; i < count; ++i) {
    RmQueue(m_caches.partModel, parts[i].model, argumentA, false, 0);
    if (parts[i].texture >= 0) RmQueue(m_caches.partTexture, static_cast<u32>(parts[i].texture), argumentA, false, 0);
  }
}

// Writes the part models of a costume and returns how many; the entries of out behind that count
// are not touched. A costume whose entry is not built from parts gives 0.
u32 CGameResourceManager::GetCostumePartModels(u32 chara, i32 costume, u16* out, u32 capacity) {
  if (costume < 0 || !out) return 0;
  const i32 index = GetCostumeModelInfoIndex(chara, static_cast<u32>(costume));
  const S_MODEL_ENTRY* entry = index < 0 ? nullptr : g_ModelInfoTable.GetEntry(static_cast<u32>(index));
  if (!entry || !(entry->flags & kUnitFromPartsFlag)) return 0;
  SUnitPart parts[S_MODEL_ENTRY::kPartSlots];
  // The variant is 0 because it affects only textures, and those are not used here.
  const u32 found = GetUnitParts(kCostumeModelIdBase + MakeIndex10(chara, static_cast<u32>(costume)), 0, *entry,
                                 entry->flags, parts);
  u32 count = 0;
  // Stops at the caller's room. Ids past the cache are left out without using a place, so each id
  // written can be given to LoadPartModel.
  for (u32 i = 0; i < found && count < capacity; ++i)
    if (parts[i].model < CPartModelCache::kCapacity) out[count++] = static_cast<u16>(parts[i].model);
  return count;
}

bool CGameResourceManager::LoadPartModel(u32 id) {
  if (id >= CPartModelCache::kCapacity) return false;
  // The queues are reset first, so call this only when no other requests are waiting to be
  // processed.
  ResetPendingRequests();
  RmQueue(m_caches.partModel, id, 0, false, 0);
  static_cast<void>(ProcessRequests());
  // The batch's own result is ignored; what counts is whether this one part is in the cache.
  return IsPartModelLoaded(id);
}

bool CGameResourceManager::IsPartModelLoaded(u32 id) const { return RmLoaded(m_caches.partModel, id); }

void CGameResourceManager::ReleasePartModel(u32 id) { RmRelease(m_caches.partModel, id); }

void CGameResourceManager::RequestSpecialModelSet(u32 n, u32 argumentA, u32 argumentB, bool wide) {
  bool withTexture;
  const u32 model = RmSpecialSetModel(n, &withTexture);
  RmQueue(m_caches.model, model, argumentA, false, argumentB);
  if (withTexture) RmQueue(m_caches.modelTexture, model, argumentA, false, argumentB);
  u32 parts[kMountPartSlots];
  const u32 count = RmSpecialSetParts(n, parts);
  for (u32 i = 0; i < count; ++i) RmQueue(m_caches.partModel, parts[i], argumentA, false, argumentB);
  // Only sets below 16 have a part texture, and its id is the set number. The wide choice goes
  // into the texture options and not into the id, so a release needs no knowledge of it.
  if (n < kSpecialSetCount) RmQueue(m_caches.partTexture, n, MakeTextureOptions(0, wide, n), false, argumentB);
  if (RmSpecialSetUsesLayout99(n)) {
    RequestBattleLayout(99, 0, false, 0);
    RequestBattleMotionPack(99, 4, 0, false);
  }
}

void CGameResourceManager::RequestSpecialModel(u32 n) {
  if (n >= kSpecialModelCount) return;
  // Once there is a battle heap these models go through loader B, whichever caller asks.
  const bool loaderB = m_battleHeap != nullptr;
  RmQueue(m_caches.model, kSpecialModelBase + n, 0, loaderB, 0);
  // Several models share a texture: number 13 queues model 371 with texture 370, so the texture id
  // can't be worked out from n.
  RmQueue(m_caches.modelTexture, kSpecialModelTextures[n], 0, loaderB, 0);
}

// Mind the order of the arguments: argumentA stands last here but second in RequestMotionPack, and
// the compiler accepts them when swapped.
void CGameResourceManager::RequestBattleLayout(u32 id, u32 which, bool loaderB, u32 argumentA) {
  RmQueue(GetBattleLayoutCache(which), id, argumentA, loaderB, 0);
}

void CGameResourceManager::RequestMotionPack(u32 id, u32 argumentA, u32 which, bool loaderB) {
  RmQueue(GetMotionPackCache(which), id, argumentA, loaderB, 0);
}

void CGameResourceManager::RequestBattleMotionPack(u32 battle, u32 argumentA, u32 which, bool loaderB) {
  const i32 pack = RmBattlePack(battle);
  // A battle without a row has no pack, and nothing is queued for it.
  if (pack >= 0) RequestMotionPack(static_cast<u32>(pack), argumentA, which, loaderB);
}

void CGameResourceManager::RequestBattleCommon(bool withBattle) {
  // Loader B is used only if a battle is wanted and its heap exists; otherwise the same requests
  // go through the usual loader.
  const bool loaderB = withBattle && m_battleHeap;
  RequestBattleLayout(113, 0, loaderB, 0);
  for (u32 pack : {106u, 107u, 105u}) RequestMotionPack(pack, 0, 0, loaderB);
  const u32 mode = GetGameMode(), scenario = GetCurrentScenarioId();
  const bool commonScenario = scenario == 4 || scenario == 17 || scenario == 21 || scenario == 39;
  // Game modes 0 and 3 need this second group in each scenario, other modes only in the four
  // listed.
  if (mode == 0 || mode == 3 || commonScenario) {
    RequestBattleLayout(127, 0, loaderB, 0);
    RequestBattleLayout(128, 0, loaderB, 0);
    RequestMotionPack(120, 0, 0, loaderB);
    RequestMotionPack(121, 0, 0, loaderB);
  }
  static constexpr u32 kResidentBattles[] = {75, 76, 77, 79, 80, 81};
  // The resident battles are left out without a battle heap, so they never fill the memory of the
  // usual loader.
  if (loaderB) {
    // Each pack is requested twice, with argument 4 and then 2, and the layouts follow after all
    // packs.
    for (u32 battle : kResidentBattles) RequestBattleMotionPack(battle, 4, 0, true);
    for (u32 battle : kResidentBattles) RequestBattleMotionPack(battle, 2, 0, true);
    for (u32 battle : kResidentBattles) RequestBattleLayout(battle, 0, true, 0);
    for (u32 model : {289u, 296u}) {
      RmQueue(m_caches.model, model, 0, true, 0);
      RmQueue(m_caches.modelTexture, model, 0, true, 0);
    }
  }
  if (withBattle) {
    RequestBattleMotionPack(97, 4, 0, loaderB);
    RequestBattleMotionPack(97, 2, 0, loaderB);
    RequestBattleLayout(97, 0, loaderB, 0);
    if (mode != 0)
      for (u32 n = 0; n < kSpecialModelCount; ++n) RequestSpecialModel(n);
  }
}

// A record in the request wins over the built-in table. The index is checked before the
// subtraction, so a low one gives null and does not wrap to a huge table index.
const CCharaLookRecord* CGameResourceManager::GetAppearanceOf(const S_UNIT_REQUEST& request) const {
  if (request.record) return request.record;
  if (request.kind != eUNIT_BUILT_IN_APPEARANCE || request.appearanceIndex < kFirstBuiltInAppearance) return nullptr;
  return GetGenericLookRecord(request.appearanceIndex - kFirstBuiltInAppearance);
}

// Handles the unit's models by kind first, then its battle layout and motion pack, then its model
// list. With withModels false the model requests of the switch are skipped, but the layout flag is
// still worked out because the layout request needs it.
void CGameResourceManager::RequestUnit(const S_UNIT_REQUEST& request, bool withModels, u32 argumentA,
                                       bool forceCommon) {
  u32 layoutFlag = 0;
  switch (request.kind) {
    case eUNIT_CHARACTER:
      // The signed sub-number is widened, so -1 arrives as 0xFFFFFFFF.
      if (withModels) RequestModel(request.id, 0, static_cast<u32>(request.secondSub), true);
      layoutFlag = (RmModelSetFlags(request.id) & kModelSetLayoutFlag) ? 1 : 0;
      break;
    case eUNIT_MODEL_INFO: {
      if (withModels) {
        IPartsModelRequests* parts = g_ResourceServices.partsModels;
        // A unit built from parts is handed to the parts service, which gets the sub-numbers as
        // well. Without that service it is loaded part by part like other units.
        if (g_ModelInfoTable.TestFlags(request.id, kUnitFromPartsFlag) && parts) {
          parts->AddRequest(static_cast<u32>(static_cast<i32>(request.firstSub)), request.id, request.secondSub,
                            request.appearanceIndex);
          // The shared model is needed by the parts path too, but it is queued only if its model
          // or texture is not there yet.
          if (!IsModelLoaded(kUnitSharedModel)) {
            RmQueue(m_caches.model, kUnitSharedModel, 0, false, 0);
            RmQueue(m_caches.modelTexture, kUnitSharedModel, 0, false, 0);
          }
        } else {
          // The cast through u8 makes -1 into variant 255. ReleaseUnit uses the same cast, so both
          // reach the same texture ids.
          RequestUnitModels(request.id, static_cast<u32>(static_cast<u8>(request.secondSub)), request.appearanceIndex,
                            argumentA, false);
        }
      }
      layoutFlag = g_ModelInfoTable.TestFlags(request.id, kUnitLayoutFlag) ? 1 : 0;
      if (request.battleId == kPersonExtraBattle)
        if (ICustomCharaResources* custom = g_ResourceServices.customChara)
          custom->RequestPersonExtra(request.secondSub, static_cast<u8>(request.variant), 0);
      // Entered at the time of the request, so a place in this list does not prove that the models
      // have arrived.
      AddLoadedUnit(request);
      break;
    }
    case eUNIT_APPEARANCE:
    case eUNIT_BUILT_IN_APPEARANCE: {
      const CCharaLookRecord* record = request.kind == eUNIT_APPEARANCE ? request.record : GetAppearanceOf(request);
      if (!record) break;  // an index past the built-in table requests nothing
      if (withModels) RequestAppearance(*record, argumentA);
      layoutFlag = record->bytes[CCharaLookRecord::kBodyType] == 1 ? 1 : 0;
      break;
    }
    case eUNIT_SPECIAL_MODEL_SET:
      if (withModels) RequestSpecialModelSet(request.id, argumentA, 0, false);
      break;
    case eUNIT_PLAIN_MODEL:
      if (withModels) RequestModel(request.id, 0, 0, true);
      break;
    default:
      break;
  }
  // An id past the layout cache, such as the empty mark, means the unit brings no battle of its
  // own.
  if (request.battleId < kLayoutCacheCapacity) {
    const u32 b = request.battleId;
    // In game mode 0 units share common layouts, except for battles 92 and 100 to 102.
    const bool common = (GetGameMode() == 0 && b != 92 && !(b >= 100 && b <= 102)) || forceCommon;
    if (common) {
      // The offset picks the shared pair: offset 3 means layout 118 and pack 111. ReleaseUnit
      // releases by battleId, so it does not let go of this pair.
      RequestBattleLayout(request.packOffset + kCommonLayoutBase, 0, false, layoutFlag);
      RequestMotionPack(request.packOffset + kCommonPackBase, argumentA, 0, false);
    } else {
      RequestBattleLayout(b, 0, false, layoutFlag);
      RequestBattleMotionPack(b, argumentA, 0, false);
    }
  }
  RequestModelList(request.battleId, request.variant);
}

bool CGameResourceManager::RequestUnitFromRecord(const void* unitRecord, u32 argumentA) {
  IResourceWorldTables* tables = g_ResourceServices.worldTables;
  S_UNIT_REQUEST request = MakeEmptyUnitRequest();
  // Nothing is queued when the record can't be read. The request lives only for this call and no
  // slot keeps it.
  if (!tables || !tables->BuildUnitRequest(unitRecord, &request)) return false;
  RequestUnit(request, true, argumentA, false);
  return true;
}

bool CGameResourceManager::RequestUnitSlot(u32 n, const void* unitRecord) {
  if (n >= kUnitSlotCount) return false;
  S_UNIT_REQUEST& slot = m_unitSlots[n];
  IResourceWorldTables* tables = g_ResourceServices.worldTables;
  if (!tables || !tables->FillUnitSlot(n, unitRecord, &slot)) {
    // The failed slot must not pass for a unit, so its kind is cleared before the return.
    slot.kind = eUNIT_NONE;
    return false;
  }
  RequestUnit(slot, true, 8, false);
  return true;
}

void CGameResourceManager::SetUnitSlotVariant(u32 n, u32 entryId, u32 variant) {
  if (n >= kUnitSlotCount) return;
  m_unitSlots[n].variant = static_cast<u16>(variant);
  // Only the list of the new variant is queued; the models of the previous variant are not
  // released here.
  RequestModelList(entryId, variant);
  if (IResourceUnits* units = g_ResourceServices.units) units->SetSlotVariant(n, variant);
}

const S_UNIT_REQUEST& CGameResourceManager::GetUnitSlot(u32 n) const {
  // The assert is the only check, so in a release build n must already be below kUnitSlotCount.
  assert(n < kUnitSlotCount);
  return m_unitSlots[n];
}
S_UNIT_REQUEST& CGameResourceManager::GetUnitSlot(u32 n) {
  assert(n < kUnitSlotCount);
  return m_unitSlots[n];
}

// ---- loaded tests

bool CGameResourceManager::IsModelLoaded(u32 id) const {
  // Both halves must be there, so ask this only for models that have a texture; RequestModel
  // queues none for the others and the answer would stay false.
  return RmLoaded(m_caches.model, id) && RmLoaded(m_caches.modelTexture, id);
}

// Walks the same parts with the same id sums as RequestAppearance. If one of the two changes, the
// other must follow, or a look would be waited for under ids that nobody queued.
bool CGameResourceManager::IsAppearanceLoaded(const CCharaLookRecord& record) const {
  if (!IsModelLoaded(record.bytes[0] + kCharaModelBase)) return false;
  for (u8 kind : kAppearancePartOrder) {
    // Kind 16 is not waited for, so a look can count as loaded while that part is still missing.
    if (kind == 16) continue;
    SPartKey parts[2];
    const u32 count = GetPartKeys(record, kind, parts);
    for (u32 i = 0; i < count; ++i) {
      const S_PARAM_ENTRY* entry = g_ParamEntryTable.Find(parts[i].kind, parts[i].key);
      // A part without a table entry makes the whole look count as not loaded, while
      // RequestAppearancePart just skips it.
      if (!entry) return false;
      if (RmTypeHasPartModel(entry->kind) && entry->partModel != S_PARAM_ENTRY::kNoResource &&
          !RmLoaded(m_caches.partModel, u64{entry->partModel} + kPartModelCacheBase))
        return false;
      if (entry->partTexture != S_PARAM_ENTRY::kNoResource &&
          !RmLoaded(m_caches.partTexture, u64{entry->partTexture} + kPartTextureCacheBase + parts[i].variant))
        return false;
    }
  }
  ICustomCharaResources* custom = g_ResourceServices.customChara;
  return !custom || custom->IsAppearanceLoaded(record.bytes[66], record.bytes[70], &record);
}

// True means the look is ready now. False means it has only been queued, so the caller must
// process the requests and ask again.
bool CGameResourceManager::RequestCharacter(const CCharaLookRecord& record) {
  if (IsAppearanceLoaded(record)) return true;
  RequestAppearance(record, 0);
  return false;
}

bool CGameResourceManager::RegisterCharacter(u32 slot, u32 modelId, u32 variant, bool withRigSet) {
  (void)variant;  // the default look: no costume table selects another
  if (slot >= kRegisteredPlayerSlots || modelId >= CModelCache::kCapacity) return false;
  m_registeredCharas[slot] = static_cast<i32>(modelId);
  // Looks at the model alone, so a model without a texture is not queued again each time it is
  // registered.
  if (!RmLoaded(m_caches.model, modelId)) RequestModel(modelId, 0, 0, withRigSet);
  // True says that the character is registered; its model may still be waiting in the queue.
  return true;
}

bool CGameResourceManager::RegisterUnitModel(u32 modelId, u32 weaponClass) {
  if (modelId >= CModelCache::kCapacity) return false;
  if (!RmLoaded(m_caches.model, modelId)) RequestModel(modelId, 0, 0, true);
  // The weapon class serves as the entry id of a model list, always with variant 0.
  RequestModelList(weaponClass, 0);
  return true;
}

void CGameResourceManager::RegisterMount(u32 kind) {
  // kNoMountKind and the numbers above it mean there is no mount, and nothing is queued.
  if (kind < kNoMountKind) RequestSpecialModelSet(kind, 0, 0, false);
}

bool CGameResourceManager::RegisterPlayerSlot(u32 player, u32 modelId, u32 weaponClass) {
  // The player number is tested first, so a bad one queues no model, and the slot changes only
  // after the model was accepted.
  if (player >= kRegisteredPlayerSlots || !RegisterUnitModel(modelId, weaponClass)) return false;
  m_playerSlots[player] = {static_cast<i32>(modelId), weaponClass};
  return true;
}

const CGameResourceManager::SPlayerSlot& CGameResourceManager::GetPlayerSlot(u32 player) const {
  // The result is a reference, so a bad player number needs a lasting empty slot to refer to.
  static const SPlayerSlot kNone{};
  return player < kRegisteredPlayerSlots ? m_playerSlots[player] : kNone;
}

i32 CGameResourceManager::GetRegisteredCharacter(u32 slot) const {
  return slot < kRegisteredPlayerSlots ? m_registeredCharas[slot] : -1;
}

bool CGameResourceManager::LoadRequestedResources() { return ProcessRequests() != 0; }

void CGameResourceManager::ClearRegistrations() {
  // Model 0 is a valid id, so -1 marks a free place. Only the records are cleared; the models stay
  // in the caches until they are released.
  std::fill(std::begin(m_registeredCharas), std::end(m_registeredCharas), -1);
  std::fill(std::begin(m_playerSlots), std::end(m_playerSlots), SPlayerSlot{});
}

bool CGameResourceManager::RequestCharacter(u32 builtInRecord) {
  const CCharaLookRecord* record = GetGenericLookRecord(builtInRecord);
  // A number without a record gives false, the same answer as for a look that is still loading.
  return record && RequestCharacter(*record);
}

bool CGameResourceManager::AreModelPartsLoaded(u32 id, u32 variant, u32 subVariant) const {
  // Only the wide body counts here; RequestUnitModels queues it when called with wide set.
  if (!RmLoaded(m_caches.model, kUnitWideBodyModel)) return false;
  u32 flags;
  // One of these flags is the single-row flag, so a unit that gets past this line can only have a
  // row picked by its sub-variant.
  if (!g_ModelInfoTable.GetFlags(id, &flags) || (flags & kUnitPartsAbsentFlags)) return false;
  const S_MODEL_ENTRY* row;
  // Without a part row there is nothing more to wait for, so the body alone is enough.
  if (!GetUnitPartRow(id, subVariant, &row, &flags)) return true;
  SUnitPart parts[S_MODEL_ENTRY::kPartSlots];
  const u32 count = GetUnitParts(id, variant, *row, flags, parts);
  for (u32 i = 0; i < count; ++i) {
    if (!RmLoaded(m_caches.partModel, parts[i].model)) return false;
    if (parts[i].texture >= 0 && !RmLoaded(m_caches.partTexture, static_cast<u32>(parts[i].texture))) return false;
  }
  return true;
}

bool CGameResourceManager::IsUnitSlotFree(const S_UNIT_REQUEST& request) const {
  if (request.kind != eUNIT_CHARACTER) return false;
  IResourceUnits* units = g_ResourceServices.units;
  // Without a unit service no slot is in use and a character is free. The count is cut to the
  // array's size so the loop stays inside it.
  const u32 used = std::min(units ? units->GetUnitSlotCount() : 0, kUnitSlotCount);
  for (u32 n = 0; n < used; ++n) {
    const S_UNIT_REQUEST& slot = m_unitSlots[n];
    if (slot.kind == eUNIT_CHARACTER && slot.id == request.id) return false;
    // The battle is compared whatever the slot's kind, so a used slot with the same battle blocks
    // a different character too.
    if (slot.battleId == request.battleId) return false;
  }
  return true;
}

// ---- releases

void CGameResourceManager::ReleaseModel(u32 id) {
  RmRelease(m_caches.model, id);
  RmRelease(m_caches.modelTexture, id);
}

void CGameResourceManager::ReleaseAppearancePart(const SPartKey& part, bool textureOnly) {
  const S_PARAM_ENTRY* entry = g_ParamEntryTable.Find(part.kind, part.key);
  if (!entry) return;
  // With textureOnly the part model stays, because another look with the same key but a different
  // variant still uses it.
  if (!textureOnly && RmTypeHasPartModel(entry->kind) && entry->partModel != S_PARAM_ENTRY::kNoResource)
    RmRelease(m_caches.partModel, u64{entry->partModel} + kPartModelCacheBase);
  if (entry->partTexture != S_PARAM_ENTRY::kNoResource)
    RmRelease(m_caches.partTexture, u64{entry->partTexture} + kPartTextureCacheBase + part.variant);
}

void CGameResourceManager::ReleaseAppearance(const CCharaLookRecord& record) {
  ReleaseModel(record.bytes[0] + kCharaModelBase);
  for (u8 kind : kAppearancePartOrder) {
    SPartKey parts[2];
    const u32 count = GetPartKeys(record, kind, parts);
    for (u32 i = 0; i < count; ++i) ReleaseAppearancePart(parts[i], false);
  }
  if (ICustomCharaResources* custom = g_ResourceServices.customChara) {
    // The custom service is told twice: once for the look's own resources and once for what was
    // composed from them.
    custom->ReleaseAppearance(&record);
    custom->ReleaseComposed(&record);
  }
}

// Releases what the dropped look has and the kept one does not, so parts used by both are not
// loaded again.
void CGameResourceManager::ReleaseAppearanceChanges(const CCharaLookRecord& kept, const CCharaLookRecord& dropped) {
  if (kept.bytes[0] != dropped.bytes[0]) ReleaseModel(dropped.bytes[0] + kCharaModelBase);
  for (u8 kind : kAppearancePartOrder) {
    SPartKey keptParts[2], droppedParts[2];
    const u32 count = GetPartKeys(dropped, kind, droppedParts);
    GetPartKeys(kept, kind, keptParts);
    for (u32 i = 0; i < count; ++i) {
      // Parts are compared place by place. A different key releases model and texture. With the
      // same key and another variant, say 5 with 1 against 5 with 2, only the texture goes.
      if (keptParts[i].key != droppedParts[i].key) ReleaseAppearancePart(droppedParts[i], false);
      else if (keptParts[i].variant != droppedParts[i].variant) ReleaseAppearancePart(droppedParts[i], true);
    }
  }
  // These are the two bytes that IsAppearanceLoaded also passes to the service.
  if (kept.bytes[66] != dropped.bytes[66] || kept.bytes[70] != dropped.bytes[70])
    if (ICustomCharaResources* custom = g_ResourceServices.customChara) custom->ReleaseAppearance(&dropped);
}

void CGameResourceManager::ReleaseSpecialModelSet(u32 n) {
  bool withTexture;
  const u32 model = RmSpecialSetModel(n, &withTexture);
  RmRelease(m_caches.model, model);
  if (withTexture) RmRelease(m_caches.modelTexture, model);
  u32 parts[kMountPartSlots];
  // Uses the helpers of RequestSpecialModelSet, so the ids match; from set 16 up the count is 0
  // and parts is not read.
  const u32 count = RmSpecialSetParts(n, parts);
  for (u32 i = 0; i < count; ++i) RmRelease(m_caches.partModel, parts[i]);
  if (n < kSpecialSetCount) RmRelease(m_caches.partTexture, n);
}

// The body and shared models stay loaded, since RequestUnitModels queues the same ones for all
// units; only this unit's parts go.
void CGameResourceManager::ReleaseUnitModels(u32 id, u32 variant, u32 subVariant) {
  const S_MODEL_ENTRY* row;
  u32 flags;
  if (!GetUnitPartRow(id, subVariant, &row, &flags)) return;
  SUnitPart parts[S_MODEL_ENTRY::kPartSlots];
  const u32 count = GetUnitParts(id, variant, *row, flags, parts);
  for (u32 i = 0; i < count; ++i) {
    RmRelease(m_caches.partModel, parts[i].model);
    if (parts[i].texture >= 0) RmRelease(m_caches.partTexture, static_cast<u32>(parts[i].texture));
  }
}

void CGameResourceManager::ReleaseModelList(u32 battleId) {
  IResourceWorldTables* tables = g_ResourceServices.worldTables;
  if (!tables) return;
  S_MODEL_TABLE_ENTRY entries[kModelTableEntriesPerId];
  // Reads the list of variant 0, whatever variant the unit was requested with.
  const u32 count = std::min(tables->GetModelTableEntries(battleId, 0, entries), kModelTableEntriesPerId);
  // Entries flagged as kept remain loaded, though the request queued them like the rest.
  for (u32 i = 0; i < count; ++i)
    if (entries[i].modelId >= 0 && !(entries[i].flags & kModelTableEntryKept)) ReleaseModel(static_cast<u32>(entries[i].modelId));
}

// The three flags are independent, so a caller can drop a unit's models and still keep the layout
// that another unit fights with.
void CGameResourceManager::ReleaseUnit(const S_UNIT_REQUEST& request, bool models, bool layout, bool modelList) {
  if (models) {
    switch (request.kind) {
      case eUNIT_CHARACTER:
      case eUNIT_PLAIN_MODEL:
        ReleaseModel(request.id);
        break;
      case eUNIT_MODEL_INFO:
        ReleaseUnitModels(request.id, static_cast<u32>(static_cast<u8>(request.secondSub)), request.appearanceIndex);
        break;
      case eUNIT_BUILT_IN_APPEARANCE:
        if (const CCharaLookRecord* record = GetAppearanceOf(request)) ReleaseAppearance(*record);
        break;
      case eUNIT_SPECIAL_MODEL_SET:
        ReleaseSpecialModelSet(request.id);
        break;
      // A request of kind eUNIT_APPEARANCE ends here, so its models are not released by this call.
      default:
        break;
    }
  }
  if (layout) {
    RmRelease(m_caches.battleLayout[0], request.battleId);
    // The pack is looked up in the battle's row as for the request, so the row must still be
    // readable at this time.
    const i32 pack = RmBattlePack(request.battleId);
    if (pack >= 0) RmRelease(m_caches.motionPack[0], static_cast<u32>(pack));
  }
  if (modelList) ReleaseModelList(request.battleId);
}

void CGameResourceManager::ReleaseUnitChecked(const S_UNIT_REQUEST& request) {
  bool keepModels = false, battleLive = false;
  // Without a unit service no live unit can hold anything back, and only the two rules further
  // down keep the layout.
  if (IResourceUnits* units = g_ResourceServices.units) {
    const u32 count = units->GetLiveUnitCount();
    for (u32 n = 0; n < count; ++n) {
      S_LIVE_UNIT unit;
      if (!units->GetLiveUnit(n, &unit)) continue;
      if (request.kind == eUNIT_CHARACTER && unit.id == request.id && !unit.keep) keepModels = true;
      // One live unit in the same battle is enough to keep the layout, the pack and the model
      // list, whatever its kind.
      if (unit.battleId == request.battleId) battleLive = true;
    }
  }
  // Characters 59 to 63 always keep their layout here.
  const bool sharedCharacter = request.kind == eUNIT_CHARACTER && request.id >= 59 && request.id <= 63;
  // The keep flag of a model set counts only outside game mode 0.
  const bool keptSet = GetGameMode() != 0 && (RmModelSetFlags(request.id) & kModelSetKeepFlag);
  const bool keepLayout = battleLive || sharedCharacter || keptSet;
  ReleaseUnit(request, !keepModels, !keepLayout, !keepLayout);
}

// ---- loaded units

bool CGameResourceManager::IsSameLoadedUnit(const S_UNIT_REQUEST& a, const S_UNIT_REQUEST& b) {
  // Kind, variant and appearance index are not compared, so two requests that differ only there
  // count as the same unit.
  return a.id == b.id && a.firstSub == b.firstSub && a.secondSub == b.secondSub && a.battleId == b.battleId;
}

void CGameResourceManager::AddLoadedUnit(const S_UNIT_REQUEST& request) {
  // Only units of this kind are listed, each once, so asking again for the same unit uses no
  // further place.
  if (request.kind != eUNIT_MODEL_INFO || IsUnitLoaded(request)) return;
  // When the list is full the unit is left out in silence; its resources are still requested.
  if (m_loadedUnitCount >= kLoadedUnitCapacity) return;
  m_loadedUnits[m_loadedUnitCount++] = request;
}

void CGameResourceManager::FindLoadedUnit(S_UNIT_REQUEST* request, i8 secondSub) const {
  // With an empty list the request stays as the caller filled it.
  if (m_loadedUnitCount == 0) return;
  const S_UNIT_REQUEST* found = nullptr;
  // Looks for the battle and sub-number together first, then for the battle alone, and at last
  // takes the first entry. The test on found ends each loop at its first hit, so the earliest unit
  // wins.
  for (u32 i = 0; i < m_loadedUnitCount && !found; ++i)
    if (m_loadedUnits[i].battleId == request->battleId && m_loadedUnits[i].secondSub == secondSub)
      found = &m_loadedUnits[i];
  for (u32 i = 0; i < m_loadedUnitCount && !found; ++i)
    if (m_loadedUnits[i].battleId == request->battleId) found = &m_loadedUnits[i];
  if (!found) found = &m_loadedUnits[0];
  // Only these fields are copied; the record pointer and the pack offset remain the caller's.
  request->kind = found->kind;
  request->firstSub = found->firstSub;
  request->secondSub = found->secondSub;
  request->appearanceIndex = found->appearanceIndex;
  request->id = found->id;
  request->battleId = found->battleId;
  request->variant = found->variant;
}

bool CGameResourceManager::IsUnitLoaded(const S_UNIT_REQUEST& request) const {
  for (u32 i = 0; i < m_loadedUnitCount; ++i)
    if (IsSameLoadedUnit(m_loadedUnits[i], request)) return true;
  return false;
}
