// The battle rules' calls (g_BattleRulesServices).
#include "game/session/adapters/battle_rules.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <span>

#include "game/session/adapters/battle_hud.h"
#include "game/session/adapters/battle_names.h"
#include "game/session/adapters/battle_rules_frame.h"
#include "game/session/adapters/ai.h"
#include "game/session/adapters/event_stage.h"
#include "game/session/adapters/field_warp.h"
#include "game/session/adapters/battle_load.h"
#include "game/session/adapters/in_battle.h"
#include "game/session/flow_state_manager.h"
#include "game/session/shell_data.h"
#include "game/session/sequence_queue.h"
#include "game/session/adapters/online_reports.h"
#include "game/ai/ai_command.h"
#include "game/battle/character_state_bits.h"
#include "game/stage/stage_ground.h"
#include "game/ai/ai_command_update.h"
#include "game/ai/ai_spawn_groups.h"
#include "game/ai/ai_state.h"
#include "game/ai/ai_force.h"
#include "game/ai/ai_officer.h"
#include "game/ai/ai_system.h"
#include "game/ai/ai_troop.h"
#include "game/ai/ai_troop_cells.h"
#include "game/ai/ai_troop_spawn.h"
#include "game/battle/chara_effect.h"
#include "game/battle/chara_status.h"
#include "game/battle/rules/battle_message.h"
#include "game/battle/rules/event_restrictions.h"
#include "game/battle/battle_world.h"
#include "game/battle/character.h"
#include "game/audio/battle_sound_director.h"
#include "game/audio/bgm_player.h"
#include "game/audio/se_manager.h"
#include "game/audio/sound_system.h"
#include "game/battle/rules/battle_event_system.h"
#include "game/battle/rules/battle_load.h"
#include "game/battle/rules/battle_managers.h"
#include "game/battle/rules/battle_section.h"
#include "game/battle/rules/battle_text.h"
#include "game/battle/rules/troop_table.h"
#include "game/event/event_director_state.h"
#include "game/event/field/field_event_kinds.h"
#include "game/event/field/field_event_manager.h"
#include "game/event/field/field_points.h"
#include "game/hud/fieldmenu/field_menu.h"
#include "game/hud/hud_layout.h"
#include "game/battle/rules/event_conditions.h"
#include "game/battle/rules/event_snapshot.h"
#include "game/battle/rules/event_support.h"
#include "game/battle/rules/force_control.h"
#include "game/battle/rules/force_table.h"
#include "game/battle/rules/officer_table.h"
#include "game/battle/rules/scenario_event_system.h"
#include "game/battle/rules/stage_result.h"
#include "game/battle/rules/troop_cells.h"
#include "game/battle/state/force_record.h"
#include "game/battle/state/troop_record.h"
#include "game/data/battle_clock.h"
#include "game/data/costume.h"
#include "game/data/war_records.h"
#include "game/data/world_state.h"
#include "game/data/campaign_data.h"
#include "game/data/campaign_services.h"
#include "game/data/person_data.h"
#include "game/data/game_flags.h"
#include "game/data/progress_data.h"
#include "game/data/roster_data.h"
#include "game/data/suspend_data.h"
#include "game/hud/map/battle_sub_hud.h"
#include "game/online/net_shared_state.h"
#include "game/stage/area_map.h"
#include "game/stage/route_grid.h"
#include "game/stage/stage_map.h"
#include "game/stage/stage.h"
#include "game/ui/menu/popup_panel.h"
#include "platform/saturate.h"
#include "game/data/sequence_flags.h"

namespace {

constexpr u32 kMaxDifficulty = 3;
constexpr u32 kNoSequenceTimeByte = 12;  // a period no clock starts in

// The current sequence's story category record; null outside the records.
S_WORLD_RECORD* CurrentSequenceRecord() {
  const i32 n = GetCurrentSequenceRecord();
  return n >= 0 && static_cast<u32>(n) < CWorldStateData::kRecordCount ? &g_WorldStateData.m_records[n] : nullptr;
}

// The officer table for the campaign rules: the state word's first four
// bytes (state, eliminated and withdrawn, hidden, the group flag byte), the
// first troop's flags, person, side, force, the low word of the extra bits,
// the person-index record and the voice kind.
class CCampaignOfficers final : public IOfficerTable {
 public:
  u32 GetOfficerCount() override { return g_pOfficerTable ? g_pOfficerTable->GetCount() : 0; }
  S_OFFICER_VIEW GetOfficer(u32 n) override {
    const COfficer* o = g_pOfficerTable ? g_pOfficerTable->Get(n) : nullptr;
    if (!o) return {};
    S_OFFICER_VIEW v{};
    v.state = static_cast<u8>(o->state);
    v.flags2 = static_cast<u8>(o->state >> 8);
    v.flags3 = static_cast<u8>(o->state >> 16);
    v.groupFlags = static_cast<u8>(o->state >> 24);
    v.troopFlags = o->firstTroop ? o->firstTroop->flags : 0;
    v.person = o->person;
    v.side = o->side;
    v.forceIndex = o->forceIndex;
    v.status = static_cast<u32>(o->extraBits);
    v.personIndex = static_cast<u32>(o->personIndexRecord);
    v.kind = o->voiceKind;
    return v;
  }
  void WriteGroupFlags(u32 n, u8 groupFlags) override {
    COfficer* o = g_pOfficerTable ? g_pOfficerTable->Get(n) : nullptr;
    if (!o) return;
    o->state = (o->state & ~(u64{0xFF} << 24)) | (u64{groupFlags} << 24);
    o->dirty = 1;
  }
};

CCampaignOfficers g_campaignOfficers;

// The running battle for the save data. Its sections: the event part (the
// battle event system's for the suspend record, the scenario event
// system's for a story snapshot), the battle section (the rules' state and
// tables), the stage's part (its own state, its map's snapshot and its
// objects' states) and the world's counters.
class CBattleHost final : public IBattleHost {
 public:
  S_BATTLE_SUMMARY GetSummary() override {
    const SBattleGlobals& g = g_BattleGlobals;
    S_BATTLE_SUMMARY s{};
    s.firstChara = g.playerCharacterIds[0];
    s.secondChara = g.playerCharacterIds[1];
    s.scenario = g.scenarioId;
    s.clockNow = g.clock;
    s.clockStart = g.clockStart;
    s.gameMode = g.gameMode;
    s.twoPlayer = g.playerCount == 2 ? 1 : 0;
    s.setting = g.difficulty;
    return s;
  }
  u32 GetGameMode() override { return g_BattleGlobals.gameMode; }
  bool IsTwoPlayer() override { return g_BattleGlobals.playerCount == 2; }
  u8* CaptureBattleState(u8* at, u8* end, bool suspend) override {
    return suspend ? WriteBattleEventPart(at, end) : WriteScenarioEventPart(at, end);
  }
  u8* CaptureBattleWideState(u8* at, u8* end) override {
    // A spawn group given up is gone before its officer and troop are written.
    ReleasePendingSpawnGroups(g_pSpawnGroups);
    return at && end > at ? WriteBattleSection(at, static_cast<u64>(end - at)) : nullptr;
  }
  // Without a stage the part stays empty; a stage part that does not fit
  // fails the write.
  u8* CaptureStageState(u8* at, u8* end, bool) override {
    const CStage* stage = g_pBattleMain ? g_pBattleMain->m_stage : nullptr;
    if (!stage || !at || end < at) return at;
    if (static_cast<u64>(end - at) < stage->GetSuspendPartBytes()) return nullptr;
    return stage->SaveStageState(at);
  }
  u8* CaptureBattleWorld(u8* at, u8* end) override {
    if (!g_pBattleWorld || !at || end < at) return at;
    const size_t written = g_pBattleWorld->SaveBattleCounters(std::span<u8>(at, static_cast<size_t>(end - at)));
    return written ? at + written : nullptr;
  }
  // The setting byte is the difficulty the battle starts with; the mode,
  // weather and start period come as the last three words.
  bool SetupBattle(u32 scenario, u32 players, u8* setting, u32 firstChara, u32 secondChara, u32 mode, u32 weather,
                   u32 startPeriod) override {
    const i32 difficulty = setting ? *setting : -1;
    if (!PrepareBattle(scenario, players, difficulty, static_cast<i32>(firstChara), static_cast<i32>(secondChara), mode,
                       weather, startPeriod))
      return false;
    if (setting) *setting = static_cast<u8>(g_BattleGlobals.difficulty);
    return true;
  }
  void RefreshOfficerData() override {
    if (g_pOfficerTable && g_pTroopTable) RefreshOfficersOfPerson(g_pOfficerTable, g_pTroopTable);
  }
};

CBattleHost g_battleHost;

// The battle's events for the campaign rules: the officer groups of the
// battle event system's first layout, and a person's voice line from the
// scenario event system's line blocks.
class CBattleEvents final : public IBattleEvents {
 public:
  bool HasGroupTable() override { return GetBattleFirstEventData() != nullptr; }
  u32 GetGroupCount() override { return GetOfficerGroupCount(GetBattleFirstEventData()); }
  // A group past the table lists nobody.
  S_OFFICER_GROUP GetGroup(u32 group) override {
    S_OFFICER_GROUP out{};
    std::fill(std::begin(out.officers), std::end(out.officers), kOfficerGroupEnd);
    out.kind = 1;
    (void)GetOfficerGroup(GetBattleFirstEventData(), group, &out);
    return out;
  }
  bool RunPersonKindEventEntry(u32 table, u32 kind, u32 person, i32* result) override {
    CScenarioEventSystem* system = GetScenarioEventSystem();
    if (!system || !result) return false;
    char line[512];
    SPersonLineRequest request;
    request.block = table;
    request.line = kind;
    request.personRow = person;
    request.buffer = line;
    request.bufferSize = sizeof line;
    const bool found = FetchPersonKindLine(system->Texts(), request);
    *result = request.voice == kScenarioVoiceNone ? -1 : static_cast<i32>(request.voice);
    return found;
  }
};

CBattleEvents g_battleEvents;

// The battle rules' sound: the sound effect manager, the music player with
// the battle's sound director, and the characters' sound banks.
class CBattleRulesSound final : public IBattleRulesSound {
 public:
  void PlaySoundEffect(u32 id, i32 pitch) override { PlaySe(id, static_cast<f32>(pitch)); }
  void PlayMusic(u32 track, u32 variant, bool fromStart) override { PlayBgm(track, variant, fromStart); }
  bool MusicRequestWaiting() override { return g_pBgmPlayer && g_pBgmPlayer->HasWaitingRequest(); }
  void StopMusic(u32 fadeFrames) override { StopBgm(fadeFrames); }
  i32 PlayingMusicTrack() override { return g_pBgmPlayer ? g_pBgmPlayer->GetPlayingTrack() : -1; }
  // The suspend section remembers a track still waiting to play.
  i32 PendingMusicTrack() override {
    return static_cast<i32>(g_pBgmPlayer ? g_pBgmPlayer->GetPendingTrack() : kBgmNoTrack);
  }
  // While the special track waits to play, the section keeps the key the
  // sound director returns to after it.
  i32 SpecialMusicTrack() override { return BattleSoundDirector().GetResumeKey(); }
  void LoadSoundBank(u32 bank) override {
    if (g_pSeManager) (void)g_pSeManager->RequestAndLoadCharacterBank(bank);
  }
  void UnloadSoundBank(u32 bank) override {
    if (g_pSeManager) (void)g_pSeManager->ReleaseCharacterBank(bank);
  }
};

CBattleRulesSound g_battleRulesSound;

// The person and character records: the officers' remarks read the person
// records' rank and special character bytes (24-25) and the groups'
// relation bytes.
class CBattleRulesPersons final : public IBattleRulesPersons {
 public:
  u8 RelationByte(u32 group, u32 n) override { return GetCharaTableByte(group, n); }
  u32 PersonSpecialChara(u32 person) override {
    const S_PERSON_RECORD* p = g_PersonTable.GetRecord(person);
    return p ? reinterpret_cast<const u8*>(p)[25] : 0xFFu;
  }
  u32 PersonRank(u32 person) override {
    const S_PERSON_RECORD* p = g_PersonTable.GetRecord(person);
    return p ? reinterpret_cast<const u8*>(p)[24] : 0u;
  }
  // The proxy officer leaves at its character's joining chapter: byte 38 of
  // the character's parameter record (the record's last chapter of choice).
  u32 CharaJoinChapter(u32 chara) override {
    const S_CHARA_RECORD* c = g_CharaParamTable.GetRecord(chara);
    return c ? c->lastChapter : 255u;
  }
  // The story class of a character (6 for any other, none included).
  u32 CharaStoryClass(u32 chara) override { return GetCharaStoryClass(chara); }
};

CBattleRulesPersons g_battleRulesPersons;

}  // namespace

namespace adapters {

IOfficerTable* CampaignOfficers() { return &g_campaignOfficers; }
IBattleHost* BattleHost() { return &g_battleHost; }
IBattleEvents* BattleEvents() { return &g_battleEvents; }

// The battle rules' calls. Without a provider yet (null): the online
// session's values, the exploration slot's hour and minutes (no save field
// holds them: game mode 3 outside scenarios 225-252 starts from the chapter
// alone and runs without a time limit); for the battle texts, the general text list, the force-group, side and stage-point names
// and the person group (names of persons, players and characters default to
// the game data); for the event HUD state and messages, the HUD's
// announcement, talk window, message component and gauge display (the
// battle map's half waits for the stage map's large points), the
// characters' KO sound check, the stage points' positions and the sequence
// hold; the frame rules' HUD calls and the event
// system's objective slots and HUD holds (the HUD composite and the
// objective table are not built) and the event actions' calls on spawned
// troops; the sound role (effects, music, character banks).
SBattleRulesServices BattleRulesServices() {
  SBattleRulesServices r{};
  r.sound = &g_battleRulesSound;
  r.persons = &g_battleRulesPersons;
  r.setFieldPointEnabled = [](u32 place, bool enable) {
    FieldPoint* point = g_pFieldPointList ? g_pFieldPointList->Find(static_cast<i32>(place)) : nullptr;
    if (!point) return false;
    enable ? g_pFieldPointList->Enable(point) : g_pFieldPointList->Disable(point);
    return true;
  };
  r.markFieldPointsUsed = [](u32 kind) {
    if (g_pFieldPointList) g_pFieldPointList->MarkUsed(kind);
  };
  r.isFieldPointUsed = [](u32 place) { return g_pFieldPointList && g_pFieldPointList->IsUsed(static_cast<i32>(place)); };
  r.fieldEventsBusy = [] { return IsFieldEventManagerBusy(); };
  // The session's values and what the rules tell the other member.
  r.online = BattleRulesOnline();
  r.pushFieldEvent = [](u32 kind, const u32 values[9]) { PushRulesFieldEvent(adapters::FieldEvents(), kind, values); };
  // A goal exploration's warp points are its area map's doors.
  r.fieldWarp = FieldWarp();
  // A field event with its two commands and position: the same queue entry
  // with the record's values as its first nine words (a full queue drops it).
  r.pushFieldEventRecord = [](const SFieldEventRecord& record) {
    CFieldEventManager* manager = adapters::FieldEvents();
    if (!manager) return;
    FieldEventEntry e;
    e.kind = record.kind;
    e.first = record.commandA;
    e.second = record.commandB;
    std::copy(std::begin(record.position), std::end(record.position), e.position);
    std::copy(std::begin(record.values), std::end(record.values), e.args);
    (void)manager->GetQueue().PushEntry(e);
  };
  // The position of a command's character (x, y, z, w).
  r.commandPosition = [](const CAiCommand* command, f32 out[4]) {
    const CCharacter* chara = command ? command->character : nullptr;
    if (!chara) return false;
    out[0] = chara->m_position.x;
    out[1] = chara->m_position.y;
    out[2] = chara->m_position.z;
    out[3] = chara->m_position.w;
    return true;
  };
  // An item given: the manager's item-get entry and, for an item not known
  // before, its notice (nothing past item 285 or without a manager).
  r.pushItemGet = [](u32 item, u32 count) {
    if (CFieldEventManager* manager = adapters::FieldEvents())
      field_kinds::PushItemObtained(manager->GetQueue(), item, count);
  };
  // A talk: the officer the player last began to talk to, the escort the
  // manager holds (the talk's target, whose leave the talk asks for) and
  // the pending talk itself.
  r.talkPartnerChara = [] {
    const CFieldEventManager* manager = adapters::FieldEvents();
    return manager ? manager->GetTalkPartnerChara() : CFieldEventManager::kNoEscortChara;
  };
  r.fieldEventHeldCommand = []() -> CAiCommand* {
    const CFieldEventManager* manager = adapters::FieldEvents();
    return manager ? manager->GetEscortCommand() : nullptr;
  };
  r.pushTalkEntry = [](CAiCommand* leader, CAiCommand* target) {
    if (CFieldEventManager* manager = adapters::FieldEvents()) (void)manager->PushTalkEntry(leader, target);
  };
  r.achievementsLocked = [] { return g_ProgressData.IsAchievementLockedChapter(); };
  // The roster's saved KO total: the KO achievements add it to an officer's
  // count, and a battle's commit raises it by each player force's KOs.
  r.rosterKoTotal = [] { return g_RosterData.m_koTotal; };
  r.addRosterKoTotal = [](u32 n) { g_RosterData.AddKoTotal(n); };
  r.progressBit = [](u32 n) { return g_ProgressData.IsBitSet(n); };
  r.setProgressBit = [](u32 n, bool on) { g_ProgressData.SetBit(n, on); };
  r.countUpProgressEventByte = [] { g_ProgressData.CountUpEvent(); };
  // A chosen battle's player characters are those of its war record's list.
  r.isExplorationChara = [](u32 chara) {
    const S_WAR_RECORD* war = GetCurrentWarRecord();
    return war && chara < kBattleCharaNone &&
           std::find(std::begin(war->charas), std::end(war->charas), chara) != std::end(war->charas);
  };
  // The chapter's time byte is a period 0-11; a byte past them names no night.
  r.isChapterNight = [] {
    const u32 period = g_ProgressData.GetChapterByte(0);
    return period < 12 && IsNightHour(period);
  };
  // The options' difficulty is the progress data's battle option byte (the
  // game options page's row 0, 0-3); a save's byte above 3 reads as 3.
  r.getOptionDifficulty = [] { return std::min<u32>(g_ProgressData.m_settingByte, kMaxDifficulty); };
  r.setOptionDifficulty = [](u32 difficulty) {
    g_ProgressData.m_settingByte = static_cast<u8>(std::min<u32>(difficulty, kMaxDifficulty));
  };
  r.requestAchievement = [](u32 id) {
    if (g_CampaignServices.achievements) RequestAchievement(id);
  };
  // The battle event system of game modes 1-3 and its event HUD state.
  r.postBattleEvent = [](u32 kind, u32 queue, u32 a, u32 b, u32 c, u32 d) {
    CBattleEventSystem* s = GetBattleEventSystem();
    if (s && s->GetMessageManager()) (void)s->GetMessageManager()->Post(*s, queue, {kind, a, b, c, d, ~0u, ~0u});
  };
  // The guidance asks the officer AI's target choice of a force leader.
  r.findOfficerTarget = [](const COfficer* leader) -> u32 {
    const COfficer* target = leader ? FindOfficerTarget(leader, false) : nullptr;
    return target && g_pOfficerTable ? g_pOfficerTable->IndexOf(target) : 255u;
  };
  // The progress counters' force figures: the first tally is the special
  // KOs, the second the total special KOs, the third tally C; force 4 sums
  // the active forces. Figure 3 is the force table's counter word.
  r.forceTallyFigure = [](u32 figure, u32 force) -> u32 {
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
  };
  // A player force's talk window variant: its character's current costume
  // (0 for the default look or a character outside the roster).
  r.playerCostumeVariant = [](u32 force) -> u32 {
    if (force >= kBattlePlayerSlots) return 0;
    return static_cast<u32>(std::max(GetCurrentCostume(g_BattleGlobals.playerCharacterIds[force]), 0));
  };
  // ---- the story actions' save rows. A person-index row's bond is its
  // world-state friendship (at most 1,000, with the friend flags it brings).
  r.addBond = [](u32 personIndexRecord, u32 amount) { AddFriendship(personIndexRecord, amount); };
  // The stage reward points are the war records' reward total, which the
  // result pages' rewards raise (at most 6,000).
  r.stageRewardPoints = [] { return g_WarRecordData.m_warCounter; };
  r.setStageRewardPoints = [](u32 points) { g_WarRecordData.m_warCounter = std::min(points, kStageRewardPointsCap); };
  // The story category records are the world state's eight 68-byte records:
  // word 1 the option bits (of record 0), byte 4 the pin flag of the current
  // sequence's record.
  r.setStoryOptionBits = [](u32 mask, bool on) {
    S_WORLD_RECORD& record = g_WorldStateData.m_records[0];
    const u32 bits = record.flags;
    record.flags = static_cast<u16>(on ? bits | mask : bits & ~mask);
  };
  r.setStoryPinFlag = [](u32 flag) {
    S_WORLD_RECORD* record = CurrentSequenceRecord();
    if (!record) return;
    const u32 word = record->word4;
    record->word4 = static_cast<u16>((word & 0xFF00u) | (flag & 0xFFu));
  };
  // A field place's progress record is its world-state site record: bit 0 of
  // byte 0 the enabled flag (as the field points keep it).
  r.setFieldPlaceProgress = [](u32 place, bool enabled) {
    if (S_WORLD_SITE* site = g_WorldStateData.GetSite(place))
      site->byte0 = static_cast<u8>(enabled ? site->byte0 | 1u : site->byte0 & ~1u);
  };
  // Game flags: the help pop-ups' seen flags (8047 + n).
  r.gameFlag = [](u32 n) -> i32 { return n < CGameFlags::kFlagCount ? (IsGameFlagSet(n) ? 1 : 0) : -1; };
  r.setGameFlag = [](u32 n) { SetGameFlag(n); };
  r.appendNotice = [](const SBattleNotice& notice) { AppendNotice(notice); };
  // The officers' remarks read the person record's group byte (26; groups
  // above 111 read as 111) with the persons role.
  r.personGroup = [](u32 person) -> u32 {
    const S_PERSON_RECORD* p = g_PersonTable.GetRecord(person);
    return p ? std::min<u32>(reinterpret_cast<const u8*>(p)[26], kPersonGroupMax) : kPersonGroupMax;
  };
  // The restricted-cell sweep and the event actions on spawned troops: the
  // AI's commands and their characters.
  r.sweepSpawnedTroop = [](CTroop* troop, bool allHit) {
    return KillTroopMembersIn(troop, allHit, &IsPositionRestricted);
  };
  r.wipeOutTroop = [](CTroop* troop) { WipeOutTroop(STroopContext::Of(troop), troop); };
  r.commandCarriesRider = &IsCommandCarryingRider;
  // The spawn groups' place and warp (the restricted-cell sweep, the cell
  // relocation).
  r.spawnGroupPosition = &GetSpawnGroupPosition;
  r.warpSpawnGroup = &WarpSpawnGroup;
  r.largePointExists = [](u32 point) {
    const CStageMap* map = GetBattleStageMap();
    return map && map->IsPointValid(point);
  };
  // A large point owns the cells of its list while it is in use and flagged active.
  r.largePointOwnedCount = [](u32 point) -> u32 {
    const CStageMap* map = GetBattleStageMap();
    if (!map || !map->IsPointValid(point) || !map->GetPoint(point)->active) return 0;
    u32 n = 0;
    for (u32 z = 0; z < kStageMapGrid; ++z)
      for (u32 x = 0; x < kStageMapGrid; ++x) n += map->PointHasCell(point, x, z);
    return n;
  };
  r.flagMountedTroopCharacter = [](CTroop* troop) {
    CAiCommand* command = troop->firstCommand;
    if (command && command->IsMounted()) command->character->m_stateB |= u64{1} << 50;
  };
  r.setCommandGaugePercent = [](CAiCommand* command, u32 percent) {
    SCharaStats* stats = command->GetCharacterStats();
    if (!stats) return;
    AddGaugeValue(stats, -stats->gauge1.value);
    AddGaugeValue(stats, static_cast<f32>(percent) * stats->gauge1.max / 100.0f);
  };
  // The item queue's uses act on the command through the AI's item effects.
  r.applyItemEffect = &ApplyItemEffect;
  // The second HUD object is the battle map: its minimap list takes the
  // alerts as the menus' markers do (icons 9 and 10 grow, 103 shrinks, the
  // others are markers with the side flag as style), and the HUD page the
  // event actions chose is laid out.
  r.hasMinimap = [] { return GetBattleSubHud() != nullptr; };
  r.addMinimapEntry = [](u32, u32 icon, f32 x, f32 z, i32 sideFlag) {
    const f32 p[2] = {x, z};
    AddMenuMapMarker(p, icon, static_cast<u32>(sideFlag));
  };
  // Stage point positions for the alerts and the event marker sets: a small
  // point is a gate (its stage object, else the middle of its block's edge);
  // a large point (a stronghold) stands at its recorded centre, which game
  // mode 3 keeps in area-map units.
  r.smallPointPosition = [](u32 point, f32* x, f32* z) {
    const CStageMap* map = g_pBattleMain ? g_pBattleMain->m_stageMap : nullptr;
    return map && map->GetGatePlace(point, x, z);
  };
  r.largePointPosition = [](u32 point, f32* x, f32* z) {
    const CStageMap* map = g_pBattleMain ? g_pBattleMain->m_stageMap : nullptr;
    if (!map || !map->IsPointValid(point)) return false;
    const StagePoint& p = *map->GetPoint(point);
    if (g_BattleGlobals.gameMode == 3) return ConvertAreaMapToWorld(p.centreX, p.centreZ, x, z) >= 0;
    *x = p.centreX;
    *z = p.centreZ;
    return true;
  };
  r.clearMinimapRefresh = [] {
    if (CBattleSubHud* map = GetBattleSubHud()) map->ResetPages();
  };
  r.showHudPage = [](u32) {
    if (CBattleSubHud* map = GetBattleSubHud()) map->Layout();
  };
  // The suspend record: the resume reads the battle section of the container
  // the game mode resumes from; the AI writes and reads its spawn groups.
  r.restoreFromSuspend = [] { return ReadBattleGlobals(); };
  r.snapshotHoldsSuspend = &CurrentSnapshotHoldsBattle;
  r.resetAiCommands = [] {
    if (g_pAiCommandTable) ResetAiCommandTable(g_pAiCommandTable);
  };
  r.resetSpawnGroups = [] { ResetSpawnGroups(g_pSpawnGroups); };
  r.writeSpawnGroups = [](u8* out, u64 size) { return SaveSpawnGroups(g_pSpawnGroups, out, size); };
  r.readSpawnGroups = [](const u8* in, u64 size) { return LoadSpawnGroups(g_pSpawnGroups, in, size); };
  r.sequenceChara = [](u32 slot) { return slot < 4 ? g_SequenceState.params[slot] : kDefaultSequenceParam; };
  r.takeContinueFlag = [] {
    const bool set = (g_SequenceState.flags & kSequenceFlagChapterFlagsChanged) != 0;
    g_SequenceState.flags &= ~kSequenceFlagChapterFlagsChanged;
    return set;
  };
  r.clearSequenceRestoreFlag = [] { g_SequenceState.flags &= ~kSequenceFlagStoryStep; };
  // The chapter time byte a story battle set its clock from, kept in the
  // current sequence's world-state record (none outside the records: the
  // resume takes the chapter's clock).
  r.sequenceTimeByte = []() -> u32 {
    const S_WORLD_RECORD* record = CurrentSequenceRecord();
    return record ? record->battleTimeByte : kNoSequenceTimeByte;
  };
  r.storeSequenceTimeByte = [](u32 timeByte) {
    if (S_WORLD_RECORD* record = CurrentSequenceRecord()) record->battleTimeByte = static_cast<u8>(timeByte);
  };
  // The scenario event system's pins mark the battle map's page; the story
  // actions switch the character's sound bank and push the switch state.
  // The story battle's black-out runs on the field menu's own screen fade;
  // without a field menu (or its overlay page) there is no fade to run.
  r.screenFadeState = [] {
    CFieldMenu* menu = g_pBattleMain ? g_pBattleMain->m_fieldMenu : nullptr;
    const CScreenFade* fade = menu ? menu->GetOverlayFade() : nullptr;
    return fade ? fade->GetState() : kScenarioFadeNone;
  };
  r.screenFade = [](bool fadeIn, f32 seconds) {
    CFieldMenu* menu = g_pBattleMain ? g_pBattleMain->m_fieldMenu : nullptr;
    CScreenFade* fade = menu ? menu->GetOverlayFade() : nullptr;
    if (!fade) return;
    if (fadeIn) fade->FadeIn(seconds);
    else fade->FadeOut(seconds);
  };
  r.fieldEventActive = [] {
    const CFieldEventManager* manager = adapters::FieldEvents();
    return manager && manager->HasActiveEntry();
  };
  r.addHudPageEntry = [](f32 x, f32 z, u32 icon) {
    const f32 p[2] = {x, z};
    AddHudPageEntry(p, icon, 0);
  };
  r.setSequenceChara = [](u32 slot, u32 chara) {
    if (slot < 4) g_SequenceState.params[slot] = chara;
  };
  r.currentSequenceId = [] { return g_SequenceState.currentId; };
  r.pushFlowState = [](u32 id, u32 a, u32 b, u32 c, u32 d) { PushFlowState(id, a, b, c, d); };
  r.showPopupPanel = [](u32 pad, u32 entry, u32 view, u32 once, u32 raise, u32 seen) {
    if (g_pPopupPanel) g_pPopupPanel->Show(pad, static_cast<i32>(entry), view, once, raise, seen);
  };
  // The event system's directives steer the forces no player drives.
  r.refreshForceOrders = [] { RefreshForceOrders(g_pForceTable); };
  // The stage menus' battle entry goes to the progress data's last-entry fields.
  r.storeStageEntry = [](i32 chapter, u32 mode, i32 war, bool clearEntryBits) {
    g_ProgressData.StoreLastEntry(chapter, mode, war, clearEntryBits);
  };
  // The event system waits while the world plays an event scene (its flag
  // 0x400) and, for the event HUD state's pausable update, while the story
  // sequence holds it (sequence flag 20).
  r.worldHoldsEvents = [] { return g_pBattleWorld && (g_pBattleWorld->m_flags & kWorldFlagEvent) != 0; };
  r.sequenceHoldsEvents = [] { return (g_SequenceState.flags & kSequenceFlagEventTalk) != 0; };
  FillBattleHudRules(r);
  FillBattleRulesFrameRoles(r);
  FillBattleRulesUnitRoles(r);
  r.names = BattleRulesNames();
  r.loadHost = BattleLoadHost();
  r.eventStage = BattleRulesEventStage();
  return r;
}

}  // namespace adapters
