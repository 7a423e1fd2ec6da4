// The battle rules' calls (g_BattleRulesServices).
#include "app/adapters/battle_rules.h"

#include "app/pad_input.h"
#include "game/ai/ai_command_update.h"
#include "game/ai/ai_system.h"
#include "game/audio/bgm_player.h"
#include "game/audio/se_manager.h"
#include "game/audio/sound_system.h"
#include "game/battle/rules/battle_event_system.h"
#include "game/battle/rules/event_conditions.h"
#include "game/data/campaign_data.h"
#include "game/data/campaign_services.h"
#include "game/data/progress_data.h"

namespace adapters {

// The battle rules' calls. Without a provider yet (null): the online
// session's status and values, the options' difficulty, the sequence state's
// characters, the snapshot and suspend restore, the clock's start from the
// chapter and the exploration slot and the roster's KO total; for the battle
// texts, the general text list, the force-group, side and stage-point names
// and the person group (names of persons, players and characters default to
// the game data); for the event HUD state and messages, the HUD's minimap,
// announcement, talk window, message component and gauge display, the
// characters' KO sound check, the stage points' positions and the sequence
// hold; the frame rules' HUD, the officers' dirty flush, stage map and route
// grid calls and the event system's objective slots and HUD holds (the HUD
// composite and the objective table are not built), the battle-end music
// (its request's variant word is the music's own).
SBattleRulesServices BattleRulesServices() {
  SBattleRulesServices r{};
  r.stopMusic = [](u32 frames) { StopBgm(frames); };
  r.achievementsLocked = [] { return g_ProgressData.IsAchievementLockedChapter(); };
  r.progressBit = [](u32 n) { return g_ProgressData.IsBitSet(n); };
  r.setProgressBit = [](u32 n, bool on) { g_ProgressData.SetBit(n, on); };
  r.playSoundEffect = [](u32 id, i32 pitch) { PlaySe(id, static_cast<f32>(pitch)); };
  r.padPressed = [](u32 bits) { return (g_PadInput[0].pressed & bits) != 0; };
  r.updateAiCommands = [](f32 step) {
    if (g_pAiCommandTable) UpdateAiCommands(g_pAiCommandTable, step);
  };
  r.requestAchievement = [](u32 id) {
    if (g_CampaignServices.achievements) RequestAchievement(id);
  };
  // The battle event system of game modes 1-3 and its event HUD state.
  r.postBattleEvent = [](u32 kind, u32 queue, u32 a, u32 b, u32 c, u32 d) {
    CBattleEventSystem* s = GetBattleEventSystem();
    if (s && s->GetMessageManager()) (void)s->GetMessageManager()->Post(*s, queue, {kind, a, b, c, d, ~0u, ~0u});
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
  r.eventHudStateBit = [] {
    CBattleEventSystem* s = GetBattleEventSystem();
    return s && s->TestHudStateBit();
  };
  r.eventHudFlags = [] { return g_pBattleEventHudState ? g_pBattleEventHudState->Data().hudFlags : 0u; };
  r.advanceEventHudTimers = [](f32 step) { AdvanceEventTimers(step); };
  r.ambushTimer = [] { return g_pBattleEventHudState ? &g_pBattleEventHudState->Data().countdownB : nullptr; };
  r.appendNotice = [](const SBattleNotice& notice) { AppendNotice(notice); };
  r.playingMusicTrack = [] { return g_pBgmPlayer ? g_pBgmPlayer->GetPlayingTrack() : -1; };
  // The item queue's uses act on the command through the AI's item effects.
  r.applyItemEffect = &ApplyItemEffect;
  return r;
}

}  // namespace adapters
