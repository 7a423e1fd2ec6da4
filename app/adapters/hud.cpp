// The battle HUD's calls (g_HudServices).
#include "app/adapters/hud.h"

#include <cstring>

#include "app/pad_input.h"
#include "game/audio/battle_sound_director.h"
#include "game/audio/sound_system.h"
#include "game/audio/voice_player.h"
#include "game/battle/rules/battle_event_system.h"
#include "game/battle/rules/battle_frame.h"
#include "game/battle/rules/battle_managers.h"
#include "game/battle/rules/event_conditions.h"
#include "game/data/names.h"
#include "game/ui/ui_services.h"

namespace adapters {

// The HUD panels' calls. The voice's fade-in and streaming busy test, the
// person icons, the online status, the battle messages, the battle map, the
// mission target display, the effect timers, the player panels' readout and
// the scenario's battle length wait for their providers. The object entries (units, battle map, battle, effects,
// speakers) are put in by their owners while a battle runs.
SHudServices HudServices() {
  SHudServices h{};
  h.requestVoice = [](u32 channel, i32 id) { return g_pVoicePlayer && g_pVoicePlayer->RequestVoice(channel, id); };
  h.stopVoice = [](u32 channel, u32 fadeMs, bool cancel) {
    if (g_pVoicePlayer) g_pVoicePlayer->Stop(channel, fadeMs, cancel);
  };
  h.isVoiceBusy = [](u32) { return g_pVoicePlayer && g_pVoicePlayer->IsBusy(); };
  h.isVoicePlaying = [](u32) { return g_pVoicePlayer && g_pVoicePlayer->IsPlaying(); };
  h.pauseAllSound = [](bool withVoice) { PauseAllSound(withVoice); };
  h.resumeAllSound = [] { ResumeAllSound(false); };
  h.personDisplayName = [](u32 person, char* out, u32 size) { GetPersonDisplayName(person, out, size, true, 0); };
  h.decideButtonMask = [] { return DecideButtonMask; };
  h.scenarioEntryByte = [](u32 n) { return static_cast<u8>(GetScenarioEntryByte(n)); };
  h.scenarioGaugeThresholds = &GetScenarioGaugeThresholds;
  // The HUD's parameter block (u64 0, u64 what, u32 value, then -1 words) as
  // the rules' event record.
  h.postBattleEvent = [](u32 kind, const u8* block, u32 size) {
    if (size < 20) return;
    u64 first = 0, what = 0;
    u32 value = 0;
    std::memcpy(&first, block, 8);
    std::memcpy(&what, block + 8, 8);
    std::memcpy(&value, block + 16, 4);
    DispatchBattleEvent(kind, {static_cast<i32>(first), static_cast<i32>(what), static_cast<i32>(value), -1, -1});
  };
  return h;
}

}  // namespace adapters
