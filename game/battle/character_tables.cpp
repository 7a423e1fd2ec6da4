// A character's action records, motion entries and action effect tables
// from the loaded data sets and motion packs, and the world's shared ones.
#include "game/battle/character_tables.h"

#include "engine/core/byte_order.h"
#include "game/battle/action_record_info.h"
#include "game/battle/battle_services.h"
#include "game/battle/character.h"
#include "game/battle/effect_param_table.h"

namespace {

ActionContext g_sharedActionTables;

SCharaActionRecords ActionRecordsOf(u32 cache, u32 set) {
  ICharacterDataTables* tables = g_BattleWorldServices.characterTables;
  if (!tables || set >= kActionSetCount) return {};
  const SCharaActionRecords r = tables->GetActionRecords(cache, set);
  return r.records && r.count ? r : SCharaActionRecords{nullptr, 0, r.effects, {}};
}

// The data set's records as a character or the shared tables bind them:
// each record's hit timing, sound slots and effect range read once.
SCharaActionRecords BoundActionRecordsOf(u32 cache, u32 set) {
  const SCharaActionRecords r = ActionRecordsOf(cache, set);
  const u32 effects = r.effects ? ActionEffectTableOf(*r.effects).recordCount : 0;
  (void)BindActionRecordInfos({r.records, r.count, r.soundSlots, effects});
  return r;
}

SCharaMotionEntries MotionEntriesOf(i64 pack, u32 cache = 0) {
  ICharacterDataTables* tables = g_BattleWorldServices.characterTables;
  if (!tables || pack < 0 || pack >= kCharacterFileTableEntries) return {};
  const SCharaMotionEntries m = tables->GetMotionEntries(static_cast<u32>(pack), cache);
  return m.entries && m.count ? m : SCharaMotionEntries{};
}

i64 TypeMotionPack(u32 type) {
  ICharacterDataTables* tables = g_BattleWorldServices.characterTables;
  return tables ? tables->GetTypeMotionPack(type) : -1;
}

}  // namespace

SCharaTypeRecord ReadCharaTypeRecord(u32 type) {
  SCharaTypeRecord r;
  ICharacterDataTables* tables = g_BattleWorldServices.characterTables;
  const u8* bytes = tables ? tables->GetTypeRecord(type) : nullptr;
  if (bytes) {
    r.bytes = bytes;
    r.flags = orgl::LoadLe32(bytes);
    r.typeIndex = orgl::LoadLe16(bytes + 4);
    r.word2 = orgl::LoadLe16(bytes + 8);
    r.word3 = orgl::LoadLe16(bytes + 12);
    r.word20 = orgl::LoadLe32(bytes + 80);
  }
  if (type == kSharedTypeIndexType) r.typeIndex = kSharedMotionPack;
  return r;
}

SCharaMotionEntries ClassMotionEntries(u32 classId, bool secondCache) {
  const i64 word = TypeMotionPack(classId);
  if (word < 0) return {};
  const i16 id = static_cast<i16>(static_cast<u16>(word));
  if (id < 0) return {};
  const bool managers = id >= kClassMotionTablesFirst && id <= kClassMotionTablesLast;
  return MotionEntriesOf(id, managers && secondCache ? 1 : 0);
}

bool IsActionSetLoaded(u32 set) { return ActionRecordsOf(0, set).records != nullptr; }

const ActionContext& SharedActionTables() { return g_sharedActionTables; }

const ActionContext& RefreshSharedActionTables() {
  ActionContext& ctx = g_sharedActionTables;
  // A table is read again only when another one took its place.
  auto refreshed = [](u32 set, const ActionRecord* records, u32 count) {
    const SCharaActionRecords r = ActionRecordsOf(0, set);
    return r.records == records && r.count == count ? r : BoundActionRecordsOf(0, set);
  };
  const SCharaActionRecords shared = refreshed(kSharedActionSet, ctx.sharedActionRecords, ctx.sharedActionCount);
  const SCharaActionRecords a1600 = refreshed(kActionSet1600A, ctx.actionRecords1600A, ctx.actionCount1600A);
  const SCharaActionRecords b1600 = refreshed(kActionSet1600B, ctx.actionRecords1600B, ctx.actionCount1600B);
  const SCharaMotionEntries sharedMotions = MotionEntriesOf(kSharedMotionPack);
  const SCharaMotionEntries a1600Motions = MotionEntriesOf(kMotionPack1600A);
  const SCharaMotionEntries b1600Motions = MotionEntriesOf(kMotionPack1600B);
  ctx.sharedActionRecords = shared.records;
  ctx.sharedActionCount = shared.count;
  ctx.sharedMotionEntries = sharedMotions.entries;
  ctx.sharedMotionCount = sharedMotions.count;
  ctx.actionRecords1600A = a1600.records;
  ctx.actionCount1600A = a1600.count;
  ctx.actionRecords1600B = b1600.records;
  ctx.actionCount1600B = b1600.count;
  ctx.motionEntries1600A = a1600Motions.entries;
  ctx.motionCount1600A = a1600Motions.count;
  ctx.motionEntries1600B = b1600Motions.entries;
  ctx.motionCount1600B = b1600Motions.count;
  return ctx;
}

bool CCharacter::BindActionRecords(bool startInSecond, bool withSecond) {
  const SCharaModelDescriptor& d = m_spawnParams.model;
  CCharaAction& a = m_action;
  // The type's own actions and motions (ids 0-899), or the body class's
  // second table (ids 900-999) with its motions; the motion entries of the
  // character file table are bound whichever table runs.
  const SCharaActionRecords own = startInSecond ? SCharaActionRecords{} : BoundActionRecordsOf(0, d.modelClass);
  withSecond = withSecond || startInSecond;
  const SCharaActionRecords second =
      withSecond ? BoundActionRecordsOf(0, u32{d.bodyClass} + kBodyClassActionSetBase) : SCharaActionRecords{};
  const SCharaMotionEntries ownMotions = MotionEntriesOf(TypeMotionPack(d.modelClass));
  const SCharaMotionEntries secondMotions =
      withSecond ? MotionEntriesOf(i64{d.bodyClass} + kBodyClassMotionPackBase) : SCharaMotionEntries{};
  a.actionTable = own.records;
  a.actionCount = own.count;
  a.actionTable900 = second.records;
  a.actionCount900 = second.count;
  a.motionTable = ownMotions.entries;
  a.motionCount = ownMotions.count;
  a.motionTable900 = secondMotions.entries;
  a.motionCount900 = secondMotions.count;
  const ActionRecord* first = startInSecond ? second.records : own.records;
  a.actionSlots[0] = ActionSlot{};
  a.actionSlots[1] = ActionSlot{};
  a.actionSlots[0].record = first;
  a.actionSlots[1].record = first;
  a.currentActionSlot = 0;
  a.nextAction = nullptr;
  a.nextTransition = nullptr;
  if (!first) return false;
  // The first record's motion plays from its start, so that the model has a
  // pose and the world steps the character.
  CCharaModelSet* model = GetModel();
  const ActionContext& shared = g_sharedActionTables;
  const MotionEntry* entry = FindMotionEntry(*this, shared, first, first->motionIndex);
  if (model && entry) {
    MotionChannel& channel = model->channels[0];
    channel.motionIn = nullptr;
    channel.motion = nullptr;
    SetupMotionChannel(*this, shared, channel, entry, 0.0f, 0.0f);
  }
  return true;
}

void CCharacter::BindMotionCache(u32 cache) {
  // The character's action effects: its type's data set in `cache`, the
  // shared actions' in cache 0.
  const SCharaActionRecords own = ActionRecordsOf(cache, m_spawnParams.model.modelClass);
  const SCharaActionRecords shared = ActionRecordsOf(0, kSharedActionSet);
  m_actionEffects.ClearSlots();
  m_effectTables[0] = own.effects ? ActionEffectTableOf(*own.effects) : ActionEffectTable{};
  m_effectTables[1] = shared.effects ? ActionEffectTableOf(*shared.effects) : ActionEffectTable{};
  m_actionEffects.Bind(own.effects ? &m_effectTables[0] : nullptr, shared.effects ? &m_effectTables[1] : nullptr);
}
