// The battle rules' roles over the campaign's progress and save rows, the
// story sequence, the field events, the AI's units and the event HUD.
#include "game/session/adapters/battle_rules_roles.h"

#include <algorithm>
#include <iterator>

#include "engine/core/not_built.h"
#include "game/ai/ai_command.h"
#include "game/ai/ai_command_update.h"
#include "game/ai/ai_force.h"
#include "game/ai/ai_officer.h"
#include "game/ai/ai_spawn_groups.h"
#include "game/ai/ai_system.h"
#include "game/ai/ai_troop.h"
#include "game/ai/ai_troop_cells.h"
#include "game/ai/ai_troop_spawn.h"
#include "game/battle/chara_status.h"
#include "game/battle/character.h"
#include "game/battle/rules/battle_event_system.h"
#include "game/battle/rules/battle_managers.h"
#include "game/battle/rules/battle_section.h"
#include "game/battle/rules/event_restrictions.h"
#include "game/battle/rules/event_support.h"
#include "game/battle/rules/force_table.h"
#include "game/battle/rules/officer_table.h"
#include "game/battle/rules/scenario_event_system.h"
#include "game/battle/rules/stage_result.h"
#include "game/battle/rules/troop_table.h"
#include "game/data/campaign_data.h"
#include "game/data/campaign_services.h"
#include "game/data/costume.h"
#include "game/data/game_flags.h"
#include "game/data/progress_data.h"
#include "game/data/roster_data.h"
#include "game/data/sequence_flags.h"
#include "game/data/suspend_data.h"
#include "game/data/war_records.h"
#include "game/data/world_state.h"
#include "game/event/field/field_event_kinds.h"
#include "game/event/field/field_event_manager.h"
#include "game/event/field/field_points.h"
#include "game/hud/fieldmenu/field_menu.h"
#include "game/hud/map/battle_sub_hud.h"
#include "game/session/adapters/in_battle.h"
#include "game/session/flow_state_manager.h"
#include "game/session/sequence_queue.h"
#include "game/ui/menu/popup_panel.h"

namespace adapters {
namespace {

constexpr u32 kMaxOptionDifficulty = 3;
constexpr u32 kNoSequenceTimeByte = 12;  // a period no clock starts in

// The current sequence's story category record; null outside the records.
S_WORLD_RECORD* SequenceWorldRecord() {
  const i32 n = GetCurrentSequenceRecord();
  return n >= 0 && static_cast<u32>(n) < CWorldStateData::kRecordCount ? &g_WorldStateData.m_records[n] : nullptr;
}

// The progress data, the roster, the war records and the achievements.
class CBattleRulesProgress final : public IBattleRulesProgress {
 public:
  // The options' difficulty is the progress data's battle option byte (the
  // game options page's row 0, 0-3); a save's byte above 3 reads as 3.
  u32 OptionDifficulty() override { return std::min<u32>(g_ProgressData.m_settingByte, kMaxOptionDifficulty); }
  void SetOptionDifficulty(u32 difficulty) override {
    g_ProgressData.m_settingByte = static_cast<u8>(std::min<u32>(difficulty, kMaxOptionDifficulty));
  }
  // The chapter's time byte is a period 0-11; a byte past them names no night.
  bool IsChapterNight() override {
    const u32 period = g_ProgressData.GetChapterByte(0);
    return period < 12 && IsNightHour(period);
  }
  // No save field holds the exploration slot's hour and minutes: game mode
  // 3 outside scenarios 225-252 starts from the chapter alone and runs
  // without a time limit.
  u32 ExplorationHour() override {
    NotBuilt(EStandIn::kBattleRulesExplorationHour);
    return 0;
  }
  u32 ExplorationMinutes() override {
    NotBuilt(EStandIn::kBattleRulesExplorationMinutes);
    return 0;
  }
  // A chosen battle's player characters are those of its war record's list.
  bool IsExplorationChara(u32 chara) override {
    const S_WAR_RECORD* war = GetCurrentWarRecord();
    return war && chara < kBattleCharaNone &&
           std::find(std::begin(war->charas), std::end(war->charas), chara) != std::end(war->charas);
  }
  bool AchievementsLocked() override { return g_ProgressData.IsAchievementLockedChapter(); }
  void RequestAchievement(u32 id) override {
    if (g_CampaignServices.achievements) ::RequestAchievement(id);
  }
  // The roster's saved KO total: the KO achievements add it to an officer's
  // count, and a battle's commit raises it by each player force's KOs.
  u32 RosterKoTotal() override { return g_RosterData.m_koTotal; }
  void AddRosterKoTotal(u32 n) override { g_RosterData.AddKoTotal(n); }
  bool ProgressBit(u32 n) override { return g_ProgressData.IsBitSet(n); }
  void SetProgressBit(u32 n, bool on) override { g_ProgressData.SetBit(n, on); }
  void CountUpProgressEvent() override { g_ProgressData.CountUpEvent(); }
  // The stage menus' battle entry goes to the progress data's last-entry fields.
  void StoreStageEntry(i32 chapter, u32 mode, i32 war, bool clearEntryBits) override {
    g_ProgressData.StoreLastEntry(chapter, mode, war, clearEntryBits);
  }
  // The stage reward points are the war records' reward total, which the
  // result pages' rewards raise (at most 6,000).
  u32 StageRewardPoints() override { return g_WarRecordData.m_warCounter; }
  void SetStageRewardPoints(u32 points) override {
    g_WarRecordData.m_warCounter = std::min(points, kStageRewardPointsCap);
  }
};

// The message actions' rows: the game flags and the costumes are built; the
// tip, caption and string tables and the result data's stage index are not.
class CBattleRulesMessageData final : public IBattleRulesMessageData {
 public:
  u32 CurrentStageIndex() override {
    NotBuilt(EStandIn::kBattleRulesCurrentStageIndex);
    return 0;
  }
  bool TipFlag(u32, u32) override {
    NotBuilt(EStandIn::kBattleRulesTipFlag);
    return false;
  }
  void SetTipFlag(u32, u32) override { NotBuilt(EStandIn::kBattleRulesSetTipFlag); }
  i32 TipTextId(u32) override {
    NotBuilt(EStandIn::kBattleRulesTipTextId);
    return -1;
  }
  i32 CaptionId(u32) override {
    NotBuilt(EStandIn::kBattleRulesCaptionId);
    return -1;
  }
  u32 CaptionThreshold() override {
    NotBuilt(EStandIn::kBattleRulesCaptionThreshold);
    return 0;
  }
  const char* StringById(i32) override {
    NotBuilt(EStandIn::kBattleRulesStringById);
    return nullptr;
  }
  // Game flags: the help pop-ups' seen flags (8047 + n).
  i32 GameFlag(u32 n) override { return n < CGameFlags::kFlagCount ? (IsGameFlagSet(n) ? 1 : 0) : -1; }
  void SetGameFlag(u32 n) override { ::SetGameFlag(n); }
  // A player force's talk window variant: its character's current costume
  // (0 for the default look or a character outside the roster).
  u32 PlayerCostumeVariant(u32 force) override {
    if (force >= kBattlePlayerSlots) return 0;
    return static_cast<u32>(std::max(GetCurrentCostume(g_BattleGlobals.playerCharacterIds[force]), 0));
  }
  i32 ModelVariant(u32) override {
    NotBuilt(EStandIn::kBattleRulesModelVariant);
    return -1;
  }
};

// The sequence state, the world state's story records and the flow stack.
class CBattleRulesStory final : public IBattleRulesStory {
 public:
  u32 SequenceChara(u32 slot) override { return slot < 4 ? g_SequenceState.params[slot] : kDefaultSequenceParam; }
  void SetSequenceChara(u32 slot, u32 chara) override {
    if (slot < 4) g_SequenceState.params[slot] = chara;
  }
  bool TakeContinueFlag() override {
    const bool set = (g_SequenceState.flags & kSequenceFlagChapterFlagsChanged) != 0;
    g_SequenceState.flags &= ~kSequenceFlagChapterFlagsChanged;
    return set;
  }
  void ClearSequenceRestoreFlag() override { g_SequenceState.flags &= ~kSequenceFlagStoryStep; }
  // The chapter time byte a story battle set its clock from, kept in the
  // current sequence's world-state record (none outside the records: the
  // resume takes the chapter's clock).
  u32 SequenceTimeByte() override {
    const S_WORLD_RECORD* record = SequenceWorldRecord();
    return record ? record->battleTimeByte : kNoSequenceTimeByte;
  }
  void StoreSequenceTimeByte(u32 timeByte) override {
    if (S_WORLD_RECORD* record = SequenceWorldRecord()) record->battleTimeByte = static_cast<u8>(timeByte);
  }
  // The event HUD state's pausable update waits while the story sequence
  // holds it (sequence flag 20).
  bool SequenceHoldsEvents() override { return (g_SequenceState.flags & kSequenceFlagEventTalk) != 0; }
  u32 CurrentSequenceId() override { return g_SequenceState.currentId; }
  void PushFlowState(u32 id, u32 a, u32 b, u32 c, u32 d) override { ::PushFlowState(id, a, b, c, d); }
  // A person-index row's bond is its world-state friendship (at most 1,000,
  // with the friend flags it brings).
  void AddBond(u32 personIndexRecord, u32 amount) override { AddFriendship(personIndexRecord, amount); }
  // The story category records are the world state's eight 68-byte records:
  // word 1 the option bits (of record 0), byte 4 the pin flag of the current
  // sequence's record.
  void SetStoryOptionBits(u32 mask, bool on) override {
    S_WORLD_RECORD& record = g_WorldStateData.m_records[0];
    const u32 bits = record.flags;
    record.flags = static_cast<u16>(on ? bits | mask : bits & ~mask);
  }
  void SetStoryPinFlag(u32 flag) override {
    S_WORLD_RECORD* record = SequenceWorldRecord();
    if (!record) return;
    const u32 word = record->word4;
    record->word4 = static_cast<u16>((word & 0xFF00u) | (flag & 0xFFu));
  }
  // A field place's progress record is its world-state site record: bit 0 of
  // byte 0 the enabled flag (as the field points keep it).
  void SetFieldPlaceProgress(u32 place, bool enabled) override {
    if (S_WORLD_SITE* site = g_WorldStateData.GetSite(place))
      site->byte0 = static_cast<u8>(enabled ? site->byte0 | 1u : site->byte0 & ~1u);
  }
  // The resume reads the battle section of the container the game mode
  // resumes from.
  bool SnapshotHoldsSuspend() override { return CurrentSnapshotHoldsBattle(); }
  bool RestoreFromSuspend() override { return ReadBattleGlobals(); }
};

// The battle's field event manager and field point list.
class CBattleRulesFieldEvents final : public IBattleRulesFieldEvents {
 public:
  bool FieldEventActive() override {
    const CFieldEventManager* manager = FieldEvents();
    return manager && manager->HasActiveEntry();
  }
  bool FieldEventsBusy() override { return IsFieldEventManagerBusy(); }
  void PushFieldEvent(u32 kind, const u32 values[9]) override { PushRulesFieldEvent(FieldEvents(), kind, values); }
  // A field event with its two commands and position: the same queue entry
  // with the record's values as its first nine words (a full queue drops it).
  void PushFieldEventRecord(const SFieldEventRecord& record) override {
    CFieldEventManager* manager = FieldEvents();
    if (!manager) return;
    FieldEventEntry e;
    e.kind = record.kind;
    e.first = record.commandA;
    e.second = record.commandB;
    std::copy(std::begin(record.position), std::end(record.position), e.position);
    std::copy(std::begin(record.values), std::end(record.values), e.args);
    (void)manager->GetQueue().PushEntry(e);
  }
  // An item given: the manager's item-get entry and, for an item not known
  // before, its notice (nothing past item 285 or without a manager).
  void PushItemGet(u32 item, u32 count) override {
    if (CFieldEventManager* manager = FieldEvents()) field_kinds::PushItemObtained(manager->GetQueue(), item, count);
  }
  // A talk: the officer the player last began to talk to, the escort the
  // manager holds (the talk's target, whose leave the talk asks for) and
  // the pending talk itself.
  u32 TalkPartnerChara() override {
    const CFieldEventManager* manager = FieldEvents();
    return manager ? manager->GetTalkPartnerChara() : CFieldEventManager::kNoEscortChara;
  }
  CAiCommand* FieldEventHeldCommand() override {
    const CFieldEventManager* manager = FieldEvents();
    return manager ? manager->GetEscortCommand() : nullptr;
  }
  void PushTalkEntry(CAiCommand* leader, CAiCommand* target) override {
    if (CFieldEventManager* manager = FieldEvents()) (void)manager->PushTalkEntry(leader, target);
  }
  bool SetFieldPointEnabled(u32 place, bool enable) override {
    FieldPoint* point = g_pFieldPointList ? g_pFieldPointList->Find(static_cast<i32>(place)) : nullptr;
    if (!point) return false;
    enable ? g_pFieldPointList->Enable(point) : g_pFieldPointList->Disable(point);
    return true;
  }
  // The field places are the field point list; no second list of them is given.
  u32* LastFieldPlace(u32) override {
    NotBuilt(EStandIn::kBattleRulesLastFieldPlace);
    return nullptr;
  }
};

// The AI's commands, troops and spawn groups, and the force table.
class CBattleRulesEventUnits final : public IBattleRulesEventUnits {
 public:
  bool SweepSpawnedTroop(CTroop* troop, bool allHit) override {
    return KillTroopMembersIn(troop, allHit, &IsPositionRestricted);
  }
  void WipeOutTroop(CTroop* troop) override { ::WipeOutTroop(STroopContext::Of(troop), troop); }
  // The spawn groups' place and warp (the restricted-cell sweep, the cell
  // relocation).
  bool SpawnGroupPosition(const SSpawnGroup* group, f32 out[2]) override { return GetSpawnGroupPosition(group, out); }
  void WarpSpawnGroup(SSpawnGroup* group, f32 x, f32 z, f32 heading) override {
    ::WarpSpawnGroup(group, x, z, heading);
  }
  bool CommandCarriesRider(const CAiCommand* command) override { return IsCommandCarryingRider(command); }
  void FlagMountedTroopCharacter(CTroop* troop) override {
    CAiCommand* command = troop->firstCommand;
    if (command && command->IsMounted()) command->character->m_stateB |= kCharaStateBPartnerFell;
  }
  void SetCommandGaugePercent(CAiCommand* command, u32 percent) override {
    SCharaStats* stats = command->GetCharacterStats();
    if (!stats) return;
    AddGaugeValue(stats, -stats->gauge1.value);
    AddGaugeValue(stats, static_cast<f32>(percent) * stats->gauge1.max / 100.0f);
  }
  // The position of a command's character (x, y, z, w).
  bool CommandPosition(const CAiCommand* command, f32 out[4]) override {
    const CCharacter* chara = command ? command->character : nullptr;
    if (!chara) return false;
    out[0] = chara->m_position.x;
    out[1] = chara->m_position.y;
    out[2] = chara->m_position.z;
    out[3] = chara->m_position.w;
    return true;
  }
  // The item queue's uses act on the command through the AI's item effects.
  void ApplyItemEffect(CAiCommand* command, u32 item, i32 duration, bool deferred) override {
    ::ApplyItemEffect(command, item, duration, deferred);
  }
  // The guidance asks the officer AI's target choice of a force leader.
  u32 FindOfficerTarget(const COfficer* leader) override {
    const COfficer* target = leader ? ::FindOfficerTarget(leader, false) : nullptr;
    return target && g_pOfficerTable ? g_pOfficerTable->IndexOf(target) : 255u;
  }
  // The progress counters' force figures: the first tally is the special
  // KOs, the second the total special KOs, the third tally C; force 4 sums
  // the active forces. Figure 3 is the force table's counter word.
  u32 ForceTallyFigure(u32 figure, u32 force) override {
    const CForceTable* table = g_pForceTable;
    if (!table || figure > 3) return 0;
    if (figure == 3) return table->counterWord;
    const auto tally = [figure](const CForce& f) {
      return figure == 0 ? f.specialKos : figure == 1 ? f.totalSpecialKos : f.tallyC;
    };
    if (force < kForceCount) return tally(table->forces[force]);
    if (force != kForceCount) return 0;
    u64 sum = 0;
    for (const CForce& f : table->forces)
      if (f.IsActive()) sum += tally(f);
    return static_cast<u32>(std::min<u64>(sum, 0xFFFFFFFFu));
  }
  // The event system's directives steer the forces no player drives.
  void RefreshForceOrders() override { ::RefreshForceOrders(g_pForceTable); }
  // The suspend record: the AI writes and reads its spawn groups.
  void ResetAiCommands() override {
    if (g_pAiCommandTable) ResetAiCommandTable(g_pAiCommandTable);
  }
  void ResetSpawnGroups() override { ::ResetSpawnGroups(g_pSpawnGroups); }
  u8* WriteSpawnGroups(u8* out, u64 size) override { return SaveSpawnGroups(g_pSpawnGroups, out, size); }
  const u8* ReadSpawnGroups(const u8* in, u64 size) override { return LoadSpawnGroups(g_pSpawnGroups, in, size); }
};

// The second HUD object is the battle map; the field menu holds the story
// battle's screen fade.
class CBattleRulesEventHud final : public IBattleRulesEventHud {
 public:
  bool HasMinimap() override { return GetBattleSubHud() != nullptr; }
  // The minimap list takes the alerts as the menus' markers do (icons 9 and
  // 10 grow, 103 shrinks, the others are markers with the side flag as style).
  void AddMinimapEntry(u32, u32 icon, f32 x, f32 z, i32 sideFlag) override {
    const f32 p[2] = {x, z};
    AddMenuMapMarker(p, icon, static_cast<u32>(sideFlag));
  }
  void ClearMinimapRefresh() override {
    if (CBattleSubHud* map = GetBattleSubHud()) map->ResetPages();
  }
  // The HUD page the event actions chose is laid out.
  void ShowHudPage(u32) override {
    if (CBattleSubHud* map = GetBattleSubHud()) map->Layout();
  }
  // The scenario event system's pins mark the battle map's page.
  void AddHudPageEntry(f32 x, f32 z, u32 icon) override {
    const f32 p[2] = {x, z};
    ::AddHudPageEntry(p, icon, 0);
  }
  // The story battle's black-out runs on the field menu's own screen fade;
  // without a field menu (or its overlay page) there is no fade to run.
  u32 ScreenFadeState() override {
    const CScreenFade* fade = OverlayFade();
    return fade ? fade->GetState() : kScenarioFadeNone;
  }
  void ScreenFade(bool fadeIn, f32 seconds) override {
    CScreenFade* fade = OverlayFade();
    if (!fade) return;
    if (fadeIn) fade->FadeIn(seconds);
    else fade->FadeOut(seconds);
  }
  void ShowFieldMenuDisplay() override { NotBuilt(EStandIn::kBattleRulesShowFieldMenuDisplay); }
  void ShowPopupPanel(u32 pad, u32 entry, u32 view, u32 once, u32 raise, u32 seen) override {
    if (g_pPopupPanel) g_pPopupPanel->Show(pad, static_cast<i32>(entry), view, once, raise, seen);
  }
  bool StartPortraitCutIn(u32, const char*, i32, u32) override {
    NotBuilt(EStandIn::kBattleRulesStartPortraitCutIn);
    return false;
  }
  void CloseCutInAfter() override { NotBuilt(EStandIn::kBattleRulesCloseCutInAfter); }
  void ShowRewardList(u32) override { NotBuilt(EStandIn::kBattleRulesShowRewardList); }

 private:
  static CScreenFade* OverlayFade() {
    CFieldMenu* menu = g_pBattleMain ? g_pBattleMain->m_fieldMenu : nullptr;
    return menu ? menu->GetOverlayFade() : nullptr;
  }
};

// The battle event system of game modes 1-3 and its notice history.
class CBattleRulesEventPosts final : public IBattleRulesEventPosts {
 public:
  void PostBattleEvent(u32 kind, u32 queue, u32 a, u32 b, u32 c, u32 d) override {
    CBattleEventSystem* s = GetBattleEventSystem();
    if (s && s->GetMessageManager()) (void)s->GetMessageManager()->Post(*s, queue, {kind, a, b, c, d, ~0u, ~0u});
  }
  void AppendNotice(const SBattleNotice& notice) override { ::AppendNotice(notice); }
};

CBattleRulesProgress g_rulesProgress;
CBattleRulesMessageData g_rulesMessageData;
CBattleRulesStory g_rulesStory;
CBattleRulesFieldEvents g_rulesFieldEvents;
CBattleRulesEventUnits g_rulesEventUnits;
CBattleRulesEventHud g_rulesEventHud;
CBattleRulesEventPosts g_rulesEventPosts;

}  // namespace

void FillBattleRulesRoles(SBattleRulesServices& r) {
  r.progress = &g_rulesProgress;
  r.messageData = &g_rulesMessageData;
  r.story = &g_rulesStory;
  r.fieldEvents = &g_rulesFieldEvents;
  r.eventUnits = &g_rulesEventUnits;
  r.eventHud = &g_rulesEventHud;
  r.eventPosts = &g_rulesEventPosts;
}

}  // namespace adapters
