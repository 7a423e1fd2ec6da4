/*
 * Lets a CGameResourceManager run against data that a test sets by hand. CRequestTestEnvironment
 * points the global service pointers at its doubles when it is constructed; Start then loads the
 * tables and creates the manager's caches, and must succeed before requests are made.
 * CRequestGameData edits raw file bytes through typed views, and its Load passes them to the fake
 * file source before the global tables read them. Afterwards a test inspects the public vectors of
 * the doubles, or copies a cache's pending list with PendingOf.
 */
#pragma once
// Doubles for the resource requests' tests and fuzzer: the world tables,
// unit manager, parts model cache and custom-character resources that
// record what they are asked, a loader that loads any id, the model-info,
// parameter-entry and chara-byte files in memory, and a manager with its
// caches over the game data's test heaps.
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "game/data/campaign_fakes.h"
#include "game/data/fake_file_source.h"
#include "game/data/item_data.h"
#include "game/data/names.h"
#include "game/data/person_data.h"
#include "game/data/resources/game_resource_manager.h"
#include "game/data/resources/resource_test_support.h"

namespace test {

// Answers from maps that the test fills. An id without a row gives 0 entries or flags of 0, and
// the lookups use find so that asking adds no row.
class CFakeWorldTables final : public IResourceWorldTables {
 public:
  u32 GetModelTableEntries(u32 entryId, u32, S_MODEL_TABLE_ENTRY* out) override {
    auto it = modelTable.find(entryId);
    if (it == modelTable.end()) return 0;
    // A longer row is cut, so `out` is never written past kModelTableEntriesPerId entries.
    const u32 count = static_cast<u32>(std::min<std::size_t>(it->second.size(), kModelTableEntriesPerId));
    for (u32 i = 0; i < count; ++i) out[i] = it->second[i];
    return count;
  }
  u32 GetModelSetFlags(u32 id) override {
    auto it = modelSetFlags.find(id);
    return it == modelSetFlags.end() ? 0 : it->second;
  }
  bool BuildUnitRequest(const void*, S_UNIT_REQUEST* out) override {
    if (!built) return false;
    *out = *built;
    return true;
  }
  // Slot and source are ignored: every slot gets the same answer as BuildUnitRequest.
  bool FillUnitSlot(u32, const void*, S_UNIT_REQUEST* out) override { return BuildUnitRequest(nullptr, out); }

  std::map<u32, std::vector<S_MODEL_TABLE_ENTRY>> modelTable;
  std::map<u32, u32> modelSetFlags;
  // Not owned, so it must outlive the calls. While it is null both build methods fail and leave
  // their output untouched.
  const S_UNIT_REQUEST* built = nullptr;
};

class CFakeUnits final : public IResourceUnits {
 public:
  // Only records the call; the units in `live` do not change.
  void SetSlotVariant(u32 slot, u32 variant) override { slotVariants.push_back({slot, variant}); }
  u32 GetLiveUnitCount() override { return static_cast<u32>(live.size()); }
  bool GetLiveUnit(u32 n, S_LIVE_UNIT* out) override {
    // Past the end the output stays untouched.
    if (n >= live.size()) return false;
    *out = live[n];
    return true;
  }
  u32 GetUnitSlotCount() override { return slotCount; }

  std::vector<S_LIVE_UNIT> live;
  std::vector<std::pair<u32, u32>> slotVariants;
  // Set apart from `live`: adding live units does not change the slot count.
  u32 slotCount = 4;
};

class CFakePartsModels final : public IPartsModelRequests {
 public:
  struct SRequest {
    u32 type, id;
    i32 variant;
    u8 subKind;
  };
  bool AddRequest(u32 type, u32 id, i32 variant, u8 subKind) override {
    // Keeps duplicates and call order, unlike a cache's pending list, so repeated requests can be
    // counted.
    requests.push_back({type, id, variant, subKind});
    return true;
  }
  std::vector<SRequest> requests;
};

// Keeps the record pointers, not copies. Tests can compare addresses at any time, but may read
// through a pointer only while that record is alive.
class CFakeCustomChara final : public ICustomCharaResources {
 public:
  void RequestAppearance(const CCharaLookRecord* record) override { requested.push_back(record); }
  // One answer for all appearances, taken from `loaded`; the design and variant asked for are
  // noted first.
  bool IsAppearanceLoaded(u8 design, u8 variant, const CCharaLookRecord*) override {
    tested.push_back({design, variant});
    return loaded;
  }
  void ReleaseAppearance(const CCharaLookRecord* record) override { released.push_back(record); }
  void RequestPersonExtra(i32 kind, u8 design, u32 variant) override { extras.push_back({kind, design, variant}); }
  bool ProcessPending() override { return true; }
  void ReleaseComposed(const CCharaLookRecord* record) override { composedReleased.push_back(record); }

  struct SExtra {
    i32 kind;
    u8 design;
    u32 variant;
  };
  std::vector<const CCharaLookRecord*> requested, released, composedReleased;
  std::vector<std::pair<u8, u8>> tested;
  std::vector<SExtra> extras;
  bool loaded = true;
};

// Loads every id; the handle points at a mark of its own.
template <class TPayload>
class CAnyIdLoader final : public TResourceLoader<TPayload> {
 public:
  using Entry = typename TResourceLoader<TPayload>::Entry;
  // Sets the handle alone, so the payload stays as the cache initialised it. A failing id returns
  // 0, at which the cache's Process stops its batch.
  u32 Load(u32 id, Entry* out, orgl::CScene*, u32, u32) override {
    if (failing.count(id)) return 0;
    out->handle = &m_mark;
    return 1;
  }
  void Unload(u32 id, Entry* entry) override {
    unloads.push_back(id);
    entry->handle = nullptr;
  }
  std::vector<u32> unloads;
  std::set<u32> failing;  // loads that fail

 private:
  // All entries of one loader share this address. That is enough because the cache only tests a
  // handle for null.
  u32 m_mark = 0;
};

// Argument B is not captured, so comparing these values does not notice a difference in it.
struct SPendingRequest {
  u32 id, a;
  u8 flags;
  bool operator==(const SPendingRequest&) const = default;
};

template <class TCache>
std::vector<SPendingRequest> PendingOf(const TCache* cache) {
  // The order is that of the pending list: request order until SortPending has run.
  std::vector<SPendingRequest> out;
  for (u32 i = 0; i < cache->GetPendingCount(); ++i)
    out.push_back({cache->GetPendingId(i), cache->GetPendingArgumentA(i), cache->GetPendingFlags(i)});
  return out;
}
template <class TCache>
std::vector<u32> PendingIdsOf(const TCache* cache) {
  std::vector<u32> out;
  for (u32 i = 0; i < cache->GetPendingCount(); ++i) out.push_back(cache->GetPendingId(i));
  return out;
}

// The three game-data files the requests read, in memory.
class CRequestGameData {
 public:
  CRequestGameData()
      : modelInfo(CModelInfoTable::kThirdKeyOffset + CModelInfoTable::kThirdKeyCount * sizeof(S_MODEL_KEY_PAIR), 0),
        paramEntries(kParamEntryCount * sizeof(S_PARAM_ENTRY), 0),
        charaBytes(kCharaRecordCount * CCharaByteTable::kRecordSize, 0) {
    for (u32 n = 0; n < kParamEntryCount; ++n) {
      S_PARAM_ENTRY& e = ParamEntry(n);
      // A zeroed entry would otherwise read as kind 0, value 0 with part model 0.
      e.kind = 0xFF;  // matches no part kind until set
      e.partModel = e.partTexture = S_PARAM_ENTRY::kNoResource;
    }
    for (u32 n = 0; n < kModelEntryCount; ++n) {
      S_MODEL_ENTRY& e = ModelEntry(n);
      // Gives each entry its own key, such as 60586 for entry 586. The sum fits 16 bits up to n =
      // 5535; one more would wrap to 0, the value that unset id keys hold.
      e.key = static_cast<u16>(60000 + n);
      for (u16& part : e.parts) part = S_MODEL_ENTRY::kNoPart;
    }
  }
  // This and the accessors below return views into the byte vectors without a range check. A
  // reference is lost when its vector reallocates.
  S_PARAM_ENTRY& ParamEntry(u32 n) { return reinterpret_cast<S_PARAM_ENTRY*>(paramEntries.data())[n]; }
  S_MODEL_ENTRY& ModelEntry(u32 n) {
    return reinterpret_cast<S_MODEL_ENTRY*>(modelInfo.data() + CModelInfoTable::kEntryOffset)[n];
  }
  // The part records start at offset 0 of the model info, so no offset is added as for the other
  // tables.
  S_MODEL_PART_RECORD& PartRecord(u32 n) { return reinterpret_cast<S_MODEL_PART_RECORD*>(modelInfo.data())[n]; }
  S_MODEL_KEY_PAIR& IdKey(u32 id) {
    return reinterpret_cast<S_MODEL_KEY_PAIR*>(modelInfo.data() + CModelInfoTable::kIdKeyOffset)[id];
  }
  S_MODEL_KEY_PAIR& ModelRecord(u32 n) {
    return reinterpret_cast<S_MODEL_KEY_PAIR*>(modelInfo.data() + CModelInfoTable::kSecondKeyOffset)[n];
  }
  // Entry n (kind, value) with its part model and texture.
  void SetPart(u32 n, u8 kind, u16 value, u16 partModel, u16 partTexture) {
    S_PARAM_ENTRY& e = ParamEntry(n);
    e.kind = kind;
    e.value = value;
    e.partModel = partModel;
    e.partTexture = partTexture;
  }
  // Model `id` finds model entry `entry` with these flags.
  void SetModelFlags(u32 id, u32 entry, u32 flags) {
    // The id is linked by copying the entry's key. Several ids may share an entry, and then the
    // flags set last hold for all of them.
    IdKey(id).key = ModelEntry(entry).key;
    ModelEntry(entry).flags = flags;
  }
  u8* CharaRow(u32 n) { return charaBytes.data() + n * CCharaByteTable::kRecordSize; }

  [[nodiscard]] bool Load(CFakeFileSource& source) {
    // The files must be in place before the tables load. The chain below stops at the first
    // failure, leaving the later tables unloaded.
    source.Set(7498, modelInfo);
    source.Set(7499, paramEntries);
    source.Set(7494, charaBytes);
    return g_ModelInfoTable.Load() && g_ParamEntryTable.Load() && g_CharaByteTable.Load();
  }

  std::vector<u8> modelInfo, paramEntries, charaBytes;
};

// Inline, so all files that include this header share one value. Each new environment sets it back
// to 365, so a change made by one test does not reach the next.
inline u32 s_testScenario = 365;
inline u32 TestScenarioId() { return s_testScenario; }

// Services, game data and a manager with its caches; everything goes when it ends.
struct CRequestTestEnvironment {
  CGameDataTestEnvironment env;
  CResourceServicesScope services;
  CFakeBattleLayoutWorld battleWorld;
  CFakeWorldTables worldTables;
  CFakeUnits units;
  CFakePartsModels partsModels;
  CFakeCustomChara customChara;
  CFakeBattleHost battle;
  CRequestGameData data;
  // Constructed before the constructor body runs, so the doubles are not yet in the global service
  // pointers at that moment. The caches come later, in Start.
  std::unique_ptr<CGameResourceManager> manager = std::make_unique<CGameResourceManager>();

  CRequestTestEnvironment() {
    g_ResourceServices.battleWorld = &battleWorld;
    g_ResourceServices.worldTables = &worldTables;
    g_ResourceServices.units = &units;
    g_ResourceServices.partsModels = &partsModels;
    g_ResourceServices.customChara = &customChara;
    g_CampaignServices.battle = &battle;
    s_testScenario = 365;
    SetScenarioIdQuery(&TestScenarioId);
  }
  ~CRequestTestEnvironment() {
    // The manager goes first, while the scenario query and the battle host are still set. Left to
    // the member's own destruction, it would go after both had been cleared.
    manager.reset();
    SetScenarioIdQuery(nullptr);
    g_CampaignServices.battle = nullptr;
  }
  // Not copyable because the global service pointers hold the addresses of this object's members.
  CRequestTestEnvironment(const CRequestTestEnvironment&) = delete;
  CRequestTestEnvironment& operator=(const CRequestTestEnvironment&) = delete;

  // The caches are not created if the data fails to load. Both heap arguments are the same main
  // heap.
  [[nodiscard]] bool Start() { return data.Load(env.source) && manager->CreateCaches(&env.mainHeap, &env.mainHeap); }
  void SetGameMode(u32 mode) { battle.summary.gameMode = mode; }
  // Battle n's row names motion pack `pack`.
  void SetBattlePack(u32 n, u16 pack) {
    std::vector<u8>& row = battleWorld.battleRows[n];
    // Clears the whole row, so a second call for the same battle also wipes any other bytes a test
    // had put there.
    row.assign(144, 0);
    // The pack number sits at byte 20 of the row.
    std::memcpy(row.data() + 20, &pack, 2);
  }
};

}  // namespace test
