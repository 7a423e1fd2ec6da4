// The battle rules' calls (g_BattleRulesServices).
#include "game/session/adapters/battle_rules.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <span>

#include "game/session/adapters/battle_hud.h"
#include "game/session/adapters/battle_names.h"
#include "game/session/adapters/battle_rules_roles.h"
#include "game/session/adapters/ai.h"
#include "game/session/adapters/event_stage.h"
#include "game/session/adapters/field_warp.h"
#include "game/session/adapters/battle_load.h"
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

// Game mode 3's hold of the clock and the leader switch: the field event
// manager holds an event or the director's talk box is below its phase 3.
bool FieldEventHolds() {
  const CFieldEventManagerState* manager = g_pFieldEventManager;
  return manager && (manager->HoldsEvent() || CEventDirectorState::IsPhaseBelowThree());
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

IOfficerTable* CampaignOfficers() { return &g_campaignOfficers; }
IBattleHost* BattleHost() { return &g_battleHost; }
IBattleEvents* BattleEvents() { return &g_battleEvents; }

// The battle rules' calls: the roles the session's adapters implement and
// the entries not yet in a role. What no provider gives is a stand-in of
// its role or an empty entry (app/stand_ins.md).
SBattleRulesServices BattleRulesServices() {
  SBattleRulesServices r{};
  r.sound = &g_battleRulesSound;
  r.persons = &g_battleRulesPersons;
  // The session's values and what the rules tell the other member.
  r.online = BattleRulesOnline();
  r.fieldEventHolds = &FieldEventHolds;
  r.hudLayoutBusy = &IsHudLayoutBusy;
  // A goal exploration's warp points are its area map's doors.
  r.fieldWarp = FieldWarp();
  r.padPressed = [](u32 bits) { return (g_PadInput[0].pressed & bits) != 0; };
  // Online the local player plays on pad 0.
  r.playerButtonPressed = [](u32 player, u32 bits) {
    const u32 pad = (g_BattleGlobals.flags & eBF_ONLINE) ? (player == g_BattleGlobals.localPlayer ? 0u : 2u) : player;
    return pad < 2 && (g_PadInput[pad].pressed & bits) != 0;
  };
  r.updateAiCommands = [](f32 step) {
    if (g_pAiCommandTable) UpdateAiCommands(g_pAiCommandTable, step);
  };
  // The frame's reads of the characters, the flow and the chapter: a
  // character is ready once its model is loaded; state bits are those of
  // state word A; a player's leader cannot hand over control while it holds
  // the battle timer, is unbound or in a duel, or runs actions 1010-1012.
  r.flowStateId = [] { return g_FlowStateManager.GetCurrentId(); };
  r.characterReady = [](const CCharacter* c) { return c->IsModelReady(); };
  r.characterStateBit = [](const CCharacter* c, u32 bit) { return bit < 64 && (c->m_stateA >> bit & 1) != 0; };
  r.characterBlocksSwitch = [](const CCharacter* c) {
    constexpr u64 kBlocking = kCharaStatsHoldBattleTimer | kCharaStatsUnbound | kCharaStatsDuel;
    const u32 action = GetCurrentActionIdOrNone(*c);
    return (c->m_stats.flags & kBlocking) != 0 || (action >= 1010 && action <= 1012);
  };
  r.commandCharacter = [](const CAiCommand* command) { return command ? command->character : nullptr; };
  r.troopCharacterReady = [](const CTroop* troop) {
    const CAiCommand* command = troop->firstCommand;
    return command && command->character && command->character->IsModelReady();
  };
  // A troop catches up with its leader: it is warped to where the leader
  // character stands, facing its way.
  r.replaceTroopAtLeader = [](CTroop* troop) {
    const CAiCommand* leader = troop->firstCommand;
    if (!leader) return;
    const orgl::S_FLOAT_VECTOR4 at = leader->GetPosition();
    const orgl::S_FLOAT_VECTOR4 facing = leader->GetFacing();
    WarpTroop(troop, at.x, at.z, std::atan2(facing.x, facing.z));
  };
  r.leaderGauges = [](const CForce* force, f32* gaugeA, f32* gaugeB) {
    const SCharaStats* stats = force->leaderCommand ? force->leaderCommand->GetCharacterStats() : nullptr;
    if (!stats) return false;
    *gaugeA = stats->gauge1.value;
    *gaugeB = stats->gauge2.value;
    return true;
  };
  r.chapterTimeByte = [] { return static_cast<u32>(g_ProgressData.GetChapterByte(0)); };
  // The clock holds while a player's force leader runs a special action or
  // its character holds the battle timer, and in game mode 3 while the
  // field events hold it or the HUD layout is busy.
  r.clockHeld = [] {
    if (g_BattleGlobals.gameMode == 3 && (FieldEventHolds() || IsHudLayoutBusy())) return true;
    if (!g_pForceTable) return false;
    for (const CForce& f : g_pForceTable->forces) {
      if (!f.IsActive() || !f.leader || !f.leader->Has(eOS_PLAYER1 | eOS_PLAYER2)) continue;
      const CAiCommand* command = f.leaderCommand;
      if (command && command->state && command->state->IsInSpecialAction()) return true;
      if (command && command->character && (command->character->m_stateA & kCharaStateAHoldTimer)) return true;
    }
    return false;
  };
  r.dispatchBattleEvent = [](u32 kind, const i32 record[7]) {
    DispatchBattleEvent(GetBattleEventSystem(), kind, record, false);
  };
  r.runTimeUpEventPass = [](f32 step) -> u32 {
    CBattleEventSystem* s = GetBattleEventSystem();
    if (!s) return 0;
    s->Update(step);
    return s->GetPendingOutcome();
  };
  r.goalSlot = [](u32 slot) -> SBattleGoalSlot* {
    CBattleEventSystem* s = GetBattleEventSystem();
    return s ? s->GetGoalSlot(slot) : nullptr;
  };
  // The situation checks' objective slots are the goal slots: in use while
  // the value is set, queued at the message kind, slot 0 naming an area (its
  // argument), the others an officer.
  r.objectiveSlot = [](u32 slot, SBattleObjectiveSlot* out) {
    CBattleEventSystem* s = GetBattleEventSystem();
    const SBattleGoalSlot* g = s ? s->GetGoalSlot(slot) : nullptr;
    if (!g || g->value == 0) return false;
    out->queue = g->messageKind & 0xFFFF;
    out->id = slot == 0 ? g->argument : g->officer;
    return true;
  };
  r.eventHudStateBit = [] {
    CBattleEventSystem* s = GetBattleEventSystem();
    return s && s->TestHudStateBit();
  };
  r.eventHudFlags = [] { return g_pBattleEventHudState ? g_pBattleEventHudState->Data().hudFlags : 0u; };
  r.advanceEventHudTimers = [](f32 step) { AdvanceEventTimers(step); };
  r.ambushTimer = [] { return g_pBattleEventHudState ? &g_pBattleEventHudState->Data().countdownB : nullptr; };
  r.currentChapter = [] { return g_ProgressData.m_chapter; };
  r.chapterFlagWord = [] { return u32{g_ProgressData.GetChapterFlagWord()}; };
  // The reinforcement searches: the leader command's target, the AI's cell
  // entry test on the battle's route grid.
  r.commandTargetsPlayer = [](const CTroop* troop) {
    const CAiCommand* c = troop ? troop->firstCommand : nullptr;
    const CAiCommand* target = c ? c->work.target : nullptr;
    return target && target->Has(eACF_PLAYER1 | eACF_PLAYER2);
  };
  r.canEnterCell = [](u32 x, u32 z, u32 side) {
    const CRouteGrid* grid = GetBattleRouteGrid();
    const RouteCell* cell = grid ? grid->GetCell(static_cast<i32>(x), static_cast<i32>(z)) : nullptr;
    return cell && CanEnterCell(cell, side);
  };
  // The reinforcements' route query: a random open fine cell of the coarse
  // cell (its first fine cell when none is open or without a grid).
  r.routeTargetCell = [](u32 x, u32 z, u32 out[2]) {
    i32 fineX = static_cast<i32>(5 * x), fineZ = static_cast<i32>(5 * z);
    if (const CRouteGrid* grid = GetBattleRouteGrid())
      (void)grid->PickRandomOpenSubCell(static_cast<i32>(x), static_cast<i32>(z), &fineX, &fineZ);
    out[0] = static_cast<u32>(fineX);
    out[1] = static_cast<u32>(fineZ);
  };
  // The situation checks measure route distances on the battle's route grid (layer 0).
  r.routeCellDistance = [](u32 ax, u32 az, u32 bx, u32 bz) -> u32 {
    const CRouteGrid* grid = GetBattleRouteGrid();
    if (!grid) return kRouteUnreachable;
    return grid->GetCellDistance(static_cast<i32>(ax), static_cast<i32>(az), static_cast<i32>(bx),
                                 static_cast<i32>(bz), 0);
  };
  // The officers' marks reach their spawned characters through the AI.
  r.flushOfficerDirty = &FlushOfficerDirty;
  // A leader troop's warp takes its character along.
  r.warpLeaderCharacter = &WarpForceLeaderCharacter;
  // The force order of a player (held button 6): its force is the one whose
  // character it plays; the character's place as its command reads it.
  r.unitPlayerOf = [](const CCharacter* c) -> u32 {
    for (u32 p = 0; g_pForceTable && p < 2; ++p)
      if (const CForce* force = g_pForceTable->playerForces[p]; force && force->character == c) return p;
    return 2;
  };
  r.characterPlayerNumber = [](const CCharacter* c) -> u32 {
    return c->m_playerSlot < 0 ? 2u : std::min<u32>(static_cast<u32>(c->m_playerSlot), 2u);
  };
  r.characterHasPartner = [](const CCharacter* c) { return c->m_partner != nullptr; };
  r.setCharacterStateBit = [](CCharacter* c, u32 bit) {
    if (bit < 64) c->m_stateA |= u64{1} << bit;
  };
  r.relocationPosition = [](const CCharacter* c, f32 out[4]) {
    constexpr u64 kPlaced = kCharaStateAVisible | kCharaStateAActive;
    const bool placed = (c->m_stateA & kPlaced) == kPlaced && !(c->m_stateA & kCharaStateANotSorted);
    const orgl::S_FLOAT_VECTOR4 at = placed ? c->m_groundPosition : c->m_position;
    out[0] = at.x, out[1] = at.y, out[2] = at.z, out[3] = at.w;
  };
  r.snapToGround = [](f32 position[4]) {
    const CStage* stage = g_pBattleMain ? g_pBattleMain->m_stage : nullptr;
    position[1] = GetGroundHeight(stage, orgl::S_FLOAT_VECTOR4{position[0], position[1], position[2], 1.0f}, 0.0f,
                                  nullptr, 1);
  };
  // A commanded carrier a player's character mounts: its life filled (the
  // rules skip a defeated one) and, for a player's rider on a kind-A
  // troop's carrier, its group kept as the mount the rider's force rides.
  r.bothHaveCommands = [](const CCharacter* a, const CCharacter* b) {
    return a->m_stats.aiCommand != nullptr && b->m_stats.aiCommand != nullptr;
  };
  r.refillRestoredLife = [](CCharacter* unit) {
    SCharaStats& s = unit->m_stats;
    const i64 max = s.maxLife;
    s.life = static_cast<i32>(std::min(std::max(max + s.life, i64{0}), max));
    s.shownLife = s.life;
  };
  r.rideRestoredUnit = [](CCharacter* restorer, CCharacter* unit) {
    CAiCommand* rider = restorer->m_stats.aiCommand;
    const CAiCommand* carrier = unit->m_stats.aiCommand;
    if (rider->Has(kAiPlayerFlags) && carrier->Has(eACF_KIND_A)) EnterRiddenMount(rider, carrier);
  };
  // A relocated player rides a companion group, or plans its route again.
  r.joinSpawnGroup = &JoinSpawnGroup;
  r.replanLeaderRoute = &ReplanForceLeaderRoute;
  // The stage map's per-kind cell values are its cell markers (0 off the map).
  r.stageCellValue = [](u32 kind, u32 x, u32 z) -> u32 {
    const CStageMap* map = GetBattleStageMap();
    u32 flag = 0;
    return map ? map->GetMapCellMarker(kind, x, z, &flag) : 0u;
  };
  r.showAmbushNotice = &ShowAmbushNotice;
  // A stage area is a point of the stage map with its list of coarse cells
  // (event condition 35, the officer situation's area slot, the event moves'
  // nearest area cell).
  r.areaHoldsCell = [](u32 area, u32 x, u32 z) {
    const CStageMap* map = GetBattleStageMap();
    return map && map->PointHasCell(area, x, z);
  };
  // The stage's areas are its points; the default area, where a move to an
  // area the stage lacks goes, is the first point in use (0 without one).
  r.stageAreaCount = [](u32* defaultArea) {
    const CStageMap* map = GetBattleStageMap();
    *defaultArea = 0;
    if (!map) return 0u;
    const u32 count = map->GetPointCount();
    for (u32 p = 0; p < count; ++p) {
      if (map->IsPointValid(p)) {
        *defaultArea = p;
        break;
      }
    }
    return count;
  };
  // The field's goal row is the goal row selected for it.
  r.currentFieldGoalRow = [] { return g_BattleGlobals.gameMode == 3 ? GetCurrentFieldGoalRow() : -1; };
  r.setEventHudFlags = [](u32 bits) {
    if (g_pBattleEventHudState) g_pBattleEventHudState->Data().hudFlags |= bits;
  };
  // Spawned troops and force leaders: the AI folds a spawned troop back into
  // its record, and the leader commands' characters give the leaders' life,
  // gauges and skills.
  r.despawnTroop = &DespawnTroop;
  r.updateForce = &UpdateForce;
  // The world's count the force table keeps the highest of is its hit
  // combo (with the partner's online): the battle's best combo.
  r.worldCount = []() -> u32 { return g_pBattleWorld ? static_cast<u32>(std::max(g_pBattleWorld->GetComboCount(), 0)) : 0u; };
  r.changeSpawnedTroopLife = &ChangeSpawnedTroopLife;
  r.applyTroopStance = &ApplyTroopStance;
  // A side's new gauge level: its troops read their ground again, and the
  // strength classes of a commander's troops follow the level.
  r.troopsOnSideGauge = [](u32 side) {
    if (g_pTroopTable) RefreshTroopGround(g_pTroopTable, side);
  };
  // The stage map's point reports of the frame: bit s a point of side s
  // changed its present officers, bit 4 + s one of them fell. The fall's
  // announcement names the fallen points (message class 12's notice reads
  // its value as the stage points' bits).
  r.stageReportFlags = [] {
    const CStageMap* map = GetBattleStageMap();
    return map ? map->GetPointEvents() : 0u;
  };
  r.stageAnnounceValue = [] {
    const CStageMap* map = GetBattleStageMap();
    return map ? map->GetFallenPoints() : 0u;
  };
  r.clearStageFrameReports = [] {
    if (CStageMap* map = GetBattleStageMap()) map->ClearPointEvents();
  };
  // A switch refreshes the status panels for the new force's tallies.
  r.switchPlayerForce = [](u32 player, u32 force, bool retake) {
    if (!g_pForceTable) return false;
    const bool switched =
        retake ? RetakePlayerForce(g_pForceTable, player, force) : SwitchPlayerForce(g_pForceTable, player, force);
    if (switched) ResetHudPanelTallies();
    return switched;
  };
  r.leaderCommandLife = [](const CTroop* troop, f32* life, f32* maxLife) {
    const CAiCommand* leader = troop && troop->IsSpawned() ? troop->firstCommand : nullptr;
    const SCharaStats* stats = leader ? leader->GetCharacterStats() : nullptr;
    if (!stats) return false;
    *life = static_cast<f32>(stats->life);
    *maxLife = static_cast<f32>(stats->maxLife);
    return true;
  };
  r.forceLife = [](const CForce* force, u32* life, u32* maxLife) {
    GetForceLife(force, life, maxLife);
    return force && force->leaderTroop;
  };
  r.getLeaderVitals = [](const CForce* force, SLeaderVitals* out) {
    const SCharaStats* stats = force->leaderCommand ? force->leaderCommand->GetCharacterStats() : nullptr;
    if (!stats) return false;
    *out = SLeaderVitals{static_cast<f32>(stats->life), static_cast<f32>(stats->maxLife), stats->gauge1.value,
                         stats->gauge1.max};
    return true;
  };
  r.setLeaderVitals = [](CForce* force, const SLeaderVitals& vitals) {
    SCharaStats* stats = force->leaderCommand ? force->leaderCommand->GetCharacterStats() : nullptr;
    if (!stats) return;
    stats->life = stats->shownLife = SaturateToInt<i32>(vitals.life);
    stats->gauge1.value = vitals.gaugeA;
  };
  // Game mode 0's box: the field event manager's box-opened word, and the
  // bit of the box in the current field's opened boxes (the field is the
  // story sequence's unlock category; none outside a story sequence).
  r.noteBoxOpened = [] {
    if (g_pFieldEventManager) g_pFieldEventManager->m_boxOpenedWord = 1;
  };
  r.setFieldBoxBit = [](u32 box) {
    const i32 field = GetCurrentSequenceRecord();
    if (field >= 0) g_ProgressData.SetFieldBoxOpened(static_cast<u32>(field), box);
  };
  r.leaderSkillValue = [](const CForce* force, u32 skill) -> u32 {
    const CCharacter* c = force->leaderCommand ? force->leaderCommand->character : nullptr;
    return c && c->m_hits.abilities.Has(skill) ? c->m_hits.abilities.Level(skill) : 0u;
  };
  FillBattleHudRules(r);
  r.names = BattleRulesNames();
  r.loadHost = BattleLoadHost();
  r.eventStage = BattleRulesEventStage();
  FillBattleRulesRoles(r);
  return r;
}

}  // namespace adapters
