// The characters' action and motion tables over the game resource manager's
// battle-layout and motion-pack caches. A loaded layout is a data set of
// action records: its officer records with their four pointers are the
// 304-byte action records, its troops (with their link and next pointers)
// the transitions and its links the conditional id lists; its effect
// parameter table is the data set's action effect table. A motion pack's
// records become motion entries once, when first asked for.
#include <cstddef>
#include <vector>

#include "game/session/adapters/battle.h"
#include "engine/scene/motion_data.h"
#include "game/battle/action_record_info.h"
#include "game/battle/character_tables.h"
#include "game/battle/effect_param_table.h"
#include "game/data/resources/battle_layout.h"
#include "game/data/resources/game_resource_manager.h"
#include "game/data/resources/resource_loaders.h"

// The layout records are the action tables' records as stored.
static_assert(sizeof(S_LAYOUT_OFFICER) == sizeof(ActionRecord));
static_assert(offsetof(S_OFFICER_RECORD, officerId) == offsetof(ActionRecord, id));
static_assert(offsetof(S_LAYOUT_OFFICER, secondLink) == offsetof(ActionRecord, nextActionList));
static_assert(offsetof(S_LAYOUT_OFFICER, firstTroop) == offsetof(ActionRecord, transitions));
static_assert(offsetof(S_LAYOUT_OFFICER, link) == offsetof(ActionRecord, startRedirectList));
static_assert(offsetof(S_LAYOUT_OFFICER, firstAction) == offsetof(ActionRecord, soundEvents));
static_assert(offsetof(S_OFFICER_RECORD, frames16) == offsetof(ActionRecord, windowStart));
static_assert(offsetof(S_OFFICER_RECORD, frames20) == offsetof(ActionRecord, windowEnd));
static_assert(offsetof(S_OFFICER_RECORD, frames24) == offsetof(ActionRecord, retryTime));
static_assert(offsetof(S_OFFICER_RECORD, actionCount) == offsetof(ActionRecord, soundEventCount));
static_assert(offsetof(S_OFFICER_RECORD, effectParamCount) == offsetof(ActionRecord, effectCount));
static_assert(offsetof(S_OFFICER_RECORD, firstEffectParam) == offsetof(ActionRecord, firstEffect));
static_assert(offsetof(S_OFFICER_RECORD, flags) == offsetof(ActionRecord, flags2));
static_assert(sizeof(S_ACTION_SLOT) == kActionSoundSlotBytes && kLayoutActionSlots == kActionSoundBufferSlots);
static_assert(sizeof(S_LAYOUT_TROOP) == sizeof(ActionTransition));
static_assert(offsetof(S_LAYOUT_TROOP, link) == offsetof(ActionTransition, redirectList));
static_assert(offsetof(S_LAYOUT_TROOP, next) == offsetof(ActionTransition, next));
static_assert(sizeof(S_LAYOUT_LINK) == sizeof(ConditionalIdEntry));
static_assert(offsetof(S_LAYOUT_LINK, next) == offsetof(ConditionalIdEntry, next));

namespace adapters {

namespace {

// The pose step samples "_A2G" motions whose work buffer fits the small
// limit; other motions stay in the table as entries it treats as empty.
constexpr u16 kUnusableMotionFormat = 0xFFFF;

// The type row's motion pack word.
constexpr u32 kTypeRowPackOffset = 20;

// While a queued load command runs its job writes the caches: nothing is
// read from them then.
bool TablesBusy() { return g_pGameResourceManager && g_pGameResourceManager->IsLoadCommandRunning(); }

MotionEntry ToMotionEntry(const S_MOTION_RECORD& r) {
  MotionEntry e{};
  e.length = r.rate;
  if (r.motion && r.format == kMotionFormatA2G) {
    e.motion.data = static_cast<const orgl::CMotionData2*>(r.motion);
    e.motion.format = r.bufferSize;
  } else {
    e.motion.format = kUnusableMotionFormat;
  }
  return e;
}

class CCharacterDataTables final : public ICharacterDataTables {
 public:
  SCharaActionRecords GetActionRecords(u32 cache, u32 set) override {
    CGameResourceManager* rm = g_pGameResourceManager;
    const CBattleLayoutCache* layouts = rm && !TablesBusy() ? rm->GetBattleLayoutCache(cache) : nullptr;
    if (!layouts || !layouts->IsLoaded(set)) return {};
    const S_BATTLE_LAYOUT_HEADER& h = layouts->Get(set).payload;
    const S_OFFICER_TABLE* officers = h.valid ? GetLayoutOfficers(h) : nullptr;
    SCharaActionRecords out;
    out.effects = static_cast<const CEffectParamTable*>(h.effectParams);
    if (officers && officers->count) {
      out.records = reinterpret_cast<const ActionRecord*>(officers->Records());
      out.count = officers->count;
    }
    if (const S_ACTION_SLOT* slots = GetLayoutActions(h))
      out.soundSlots = {reinterpret_cast<const u8*>(slots), size_t{kLayoutActionSlots} * sizeof(S_ACTION_SLOT)};
    return out;
  }

  SCharaMotionEntries GetMotionEntries(u32 pack, u32 cache) override {
    CGameResourceManager* rm = g_pGameResourceManager;
    const CMotionPackCache* packs = rm && !TablesBusy() && cache < kCaches ? rm->GetMotionPackCache(cache) : nullptr;
    if (!packs || pack >= kCharacterFileTableEntries || !packs->IsLoaded(pack)) return {};
    const auto& entry = packs->Get(pack);
    const auto* records = static_cast<const S_MOTION_RECORD*>(entry.handle);
    const u32 count = entry.payload.motionCount;
    SPack& slot = m_packs[cache][pack];
    if (slot.source != records || slot.entries.size() != count) {
      // A pack loaded again: characters may still hold the old entries
      // until the world goes, so they are kept till then.
      if (!slot.entries.empty()) m_retired.push_back(std::move(slot.entries));
      slot.entries.clear();
      slot.entries.reserve(count);
      for (u32 i = 0; i < count; ++i) slot.entries.push_back(ToMotionEntry(records[i]));
      slot.source = records;
    }
    return {slot.entries.data(), count};
  }

  i32 GetTypeMotionPack(u32 type) override {
    IBattleLayoutWorld* world = BattleLayoutWorld();
    const u8* row = world ? world->GetBattleRow(type) : nullptr;
    return row ? static_cast<i32>(row[kTypeRowPackOffset] | u32{row[kTypeRowPackOffset + 1]} << 8) : -1;
  }

  // The world sub-manager's battle row of the type's number is its type record.
  const u8* GetTypeRecord(u32 type) override {
    static_assert(kWorldBattleRowSize == SCharaTypeRecord::kSize);
    IBattleLayoutWorld* world = BattleLayoutWorld();
    return world ? world->GetBattleRow(type) : nullptr;
  }

  void Release() {
    for (auto& packs : m_packs)
      for (SPack& p : packs) p = SPack{};
    m_retired.clear();
  }

 private:
  struct SPack {
    const S_MOTION_RECORD* source = nullptr;
    std::vector<MotionEntry> entries;
  };
  static constexpr u32 kCaches = 2;
  SPack m_packs[kCaches][kCharacterFileTableEntries];
  std::vector<std::vector<MotionEntry>> m_retired;
};

CCharacterDataTables g_characterDataTables;

}  // namespace

ICharacterDataTables* CharacterDataTables() { return &g_characterDataTables; }
void ReleaseCharacterMotionEntries() { g_characterDataTables.Release(); }

}  // namespace adapters
