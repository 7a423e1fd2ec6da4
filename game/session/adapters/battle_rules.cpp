// The battle rules' calls (g_BattleRulesServices).
#include "game/session/adapters/battle_rules.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <span>

#include "game/session/adapters/battle_hud.h"
#include "game/session/adapters/battle_names.h"
#include "game/session/adapters/battle_rules_frame.h"
#include "game/session/adapters/battle_rules_roles.h"
#include "game/session/adapters/ai.h"
#include "game/session/adapters/event_stage.h"
#include "game/session/adapters/field_warp.h"
#include "game/session/battle_session.h"
#include "game/session/adapters/in_battle.h"
#include "game/session/flow_state_manager.h"
#include "game/session/shell_data.h"
#include "game/session/sequence_queue.h"
#include "game/session/adapters/online_reports.h"
#include "engine/core/not_built.h"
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

// The officer table for the campaign rules.
class CCampaignOfficers final : public IOfficerTable {
 public:
  u32 GetOfficerCount() override { return g_pOfficerTable ? g_pOfficerTable->GetCount() : 0; }
  S_OFFICER_VIEW GetOfficer(u32 n) override {
    const COfficer* o = g_pOfficerTable ? g_pOfficerTable->Get(n) : nullptr;
    return o ? adapters::OfficerView(*o) : S_OFFICER_VIEW{};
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
// records' rank, special character and group bytes (24-26) and the groups'
// relation bytes. Not given: a character's own scenario in its parameter
// record, and which characters allow the KO milestone sound.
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
  // The person record's group byte (26; groups above 111 read as 111).
  u32 PersonGroup(u32 person) override {
    const S_PERSON_RECORD* p = g_PersonTable.GetRecord(person);
    return p ? std::min<u32>(reinterpret_cast<const u8*>(p)[26], kPersonGroupMax) : kPersonGroupMax;
  }
  u32 CharaOwnScenario(u32) override {
    NotBuilt(EStandIn::kBattleRulesCharaOwnScenario);
    return kBattleScenarioNone;
  }
  bool CharaAllowsKoSound(u32) override {
    NotBuilt(EStandIn::kBattleRulesCharaAllowsKoSound);
    return false;
  }
};

CBattleRulesPersons g_battleRulesPersons;

}  // namespace

namespace adapters {

// The state word's first four bytes (state, eliminated and withdrawn,
// hidden, the group flag byte), the first troop's flags, person, side,
// force, the low word of the extra bits, the person-index record and the
// voice kind.
S_OFFICER_VIEW OfficerView(const COfficer& o) {
  S_OFFICER_VIEW v{};
  v.state = static_cast<u8>(o.state);
  v.flags2 = static_cast<u8>(o.state >> 8);
  v.flags3 = static_cast<u8>(o.state >> 16);
  v.groupFlags = static_cast<u8>(o.state >> 24);
  v.troopFlags = o.firstTroop ? o.firstTroop->flags : 0;
  v.person = o.person;
  v.side = o.side;
  v.forceIndex = o.forceIndex;
  v.status = static_cast<u32>(o.extraBits);
  v.personIndex = static_cast<u32>(o.personIndexRecord);
  v.kind = o.voiceKind;
  return v;
}

IOfficerTable* CampaignOfficers() { return &g_campaignOfficers; }
IBattleHost* BattleHost() { return &g_battleHost; }
IBattleEvents* BattleEvents() { return &g_battleEvents; }

// The battle rules' roles, each implemented by the session's adapter of
// its provider. What no provider gives is a stand-in of its role
// (app/stand_ins.md).
SBattleRulesServices BattleRulesServices() {
  SBattleRulesServices r{};
  r.sound = &g_battleRulesSound;
  r.persons = &g_battleRulesPersons;
  // The session's values and what the rules tell the other member.
  r.online = BattleRulesOnline();
  // A goal exploration's warp points are its area map's doors.
  r.fieldWarp = FieldWarp();
  FillBattleHudRules(r);
  FillBattleRulesFrameRoles(r);
  FillBattleRulesUnitRoles(r);
  r.names = BattleRulesNames();
  r.loadHost = &CBattleSession::Program();
  r.eventStage = BattleRulesEventStage();
  FillBattleRulesRoles(r);
  return r;
}

}  // namespace adapters
