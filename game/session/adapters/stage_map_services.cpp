/*
 * Answers the stage map's questions from the running battle through one static object, and
 * flattens the event system's layout tables into the byte block the map reads. Its methods look up
 * the battle's globals when called, so nothing has to be installed again when a table comes or
 * goes; a missing table, stage or manager gives null or does nothing. Two things outlive a call:
 * the buffer behind the battle data, and the anchor that attached effects hang on.
 */
#include "game/session/adapters/stage_map_services.h"

#include <cstring>

#include "game/session/adapters/battle.h"
#include "game/battle/rules/battle_event_system.h"
#include "game/battle/rules/battle_load.h"
#include "game/battle/rules/battle_managers.h"
#include "game/battle/rules/officer_table.h"
#include "game/battle/rules/troop_table.h"
#include "game/battle/state/battle_state.h"
#include "game/data/world_sites.h"
#include "game/effect/effect_controller.h"
#include "game/effect/effect_manager.h"
#include "game/stage/stage.h"

namespace {

// The officer record as the map reads its bytes: byte 0 bit 0 able, byte 1
// bits 0x08 and 0x20 down and 0x10 absent, byte 2 bit 1 down, u32 side at 80.
static_assert(offsetof(COfficer, side) == 80);

// The old size is kept as an offset because resize may move the buffer; a pointer taken before it
// would dangle. Fourteen words append 56 bytes, ten words 40.
template <size_t N>
void AppendWords(std::vector<u8>* out, const std::array<i32, N>& words) {
  const size_t at = out->size();
  out->resize(at + sizeof words);
  std::memcpy(out->data() + at, words.data(), sizeof words);
}

void AppendU32(std::vector<u8>* out, u32 value) {
  const size_t at = out->size();
  out->resize(at + sizeof value);
  std::memcpy(out->data() + at, &value, sizeof value);
}

class CStageMapBattleServices final : public IStageMapServices {
 public:
  const u8* GetBattleData(u64* size) override {
    // The block is rebuilt in the same buffer on each call, so a pointer from an earlier call must
    // not be used after the next one. A layout with empty tables still gives twelve bytes of zero
    // counts; only no layout gives null.
    adapters::WriteStageMapBattleData(GetBattleFirstEventData(), &m_data);
    *size = m_data.size();
    return m_data.empty() ? nullptr : m_data.data();
  }
  u32 GetStageNumber() override { return g_BattleGlobals.stageId; }
  const u8* GetOfficer(u32 index) override {
    const COfficer* officer = g_pOfficerTable ? g_pOfficerTable->Get(index) : nullptr;
    return officer ? reinterpret_cast<const u8*>(officer) : nullptr;
  }
  u32 GetSideStrengthClass(u32 side) override { return GetSideGaugeLevel(side); }
  void RefreshSideTroops(u32 side) override {
    if (g_pTroopTable) RefreshTroopGround(g_pTroopTable, side);
  }
  bool IsNightClockTime() override { return ::IsNightClockTime(g_BattleGlobals.clock); }
  CStageObject* FindBucketObject(u32 column, u32 row, u32 classKind) override {
    const CStage* stage = g_pBattleMain ? g_pBattleMain->m_stage : nullptr;
    return stage ? FindStageObjectInBucket(stage->GetActiveObjectSet(), column, row, classKind) : nullptr;
  }
  // The battle's flags are 64 bits wide; the map sees only bits 0 to 31.
  u32 GetBattleFlags() override { return static_cast<u32>(g_BattleGlobals.flags); }
  void SetEnvironmentFlag(u32 value) override {
    if (g_pBattleMain) g_pBattleMain->m_environmentFlag = value;
  }
  u32 GetCurrentPlayerIndex() override { return adapters::LocalPlayerIndex(); }
  void AttachEffectToAnchor(EffectHandle handle, const orgl::S_FLOAT_MATRIX44* matrix, u32 index) override {
    CEffectManager* effects = CEffectManager::Get();
    // One anchor serves all calls, so a new matrix is linked to the same anchor that earlier
    // effects were given.
    if (!effects || !matrix) return;
    (void)m_anchor.SetLinkedObject(matrix);
    (void)::AttachEffect(effects, handle, index, &m_anchor);
  }
  void DetachAnchorEffects() {
    if (CEffectManager* effects = CEffectManager::Get()) DetachEffectsFrom(effects, &m_anchor);
  }

 private:
  std::vector<u8> m_data;
  CMatrixAttachment m_anchor;
};

CStageMapBattleServices g_stageMapServices;

}  // namespace

namespace adapters {

IStageMapServices* StageMapBattleServices() { return &g_stageMapServices; }

void DetachStageMapAnchorEffects() { g_stageMapServices.DetachAnchorEffects(); }

void WriteStageMapBattleData(const SEventLayout* layout, std::vector<u8>* out) {
  out->clear();
  if (!layout) return;
  // The three counts come first because the record offsets follow from them: two areas and two
  // gates put the cell sets at 12 + 2 * 56 + 2 * 40 = 204.
  AppendU32(out, static_cast<u32>(layout->a.size()));
  AppendU32(out, static_cast<u32>(layout->b.size()));
  AppendU32(out, static_cast<u32>(layout->c.size()));
  for (const auto& area : layout->b) AppendWords(out, area);
  for (const auto& gate : layout->c) AppendWords(out, gate);
  // Areas past the limit keep their record but get no cell set, so a reader must cap the number of
  // sets the same way.
  const size_t sets = std::min<size_t>(layout->b.size(), kStageMapPoints);
  for (size_t p = 0; p < sets; ++p) {
    // Rows past the layout's 32 never exist (sets stop at kStageMapPoints).
    static_assert(kStageMapPoints <= kEventAreaRows && sizeof layout->areaBits[0] == kStagePointCellBytes);
    const size_t at = out->size();
    out->resize(at + kStagePointCellBytes);
    std::memcpy(out->data() + at, layout->areaBits[p], kStagePointCellBytes);
  }
}

}  // namespace adapters
