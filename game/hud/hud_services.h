#pragma once
// What the HUD panels call in other subsystems, one entry a call. The
// composition root fills the entries whose provider is in the build; a null
// entry is skipped and the stated default used. Tests install fakes.
#include "platform/types.h"

struct SUiSpriteRecord;
struct SHudPlayerReadout;  // hud_player_panel.h

struct SHudServices {
  // ---- voice lines (channel 0 for the HUD)
  bool (*requestVoice)(u32 channel, i32 id);                // false when refused
  void (*stopVoice)(u32 channel, u32 fadeMs, bool cancel);  // cancel drops a pending load
  bool (*isVoiceBusy)(u32 channel);                         // playing or loading; default false
  bool (*isVoiceStreamBusy)();                              // the streaming side's busy test; default false
  bool (*isVoicePlaying)(u32 channel);                      // default false
  void (*fadeInVoice)(u32 channel, f32 seconds);            // level 1.0 from 0.0 over the time
  // ---- all sound
  void (*pauseAllSound)(bool withVoice);
  void (*resumeAllSound)();
  // ---- people and scenario
  // Writes the person's display name (empty by default).
  void (*personDisplayName)(u32 person, char* out, u32 outSize);
  // The person's icon image; null when none.
  const SUiSpriteRecord* (*personIconImage)(u32 person, u32 variant);
  // The body index of a custom character (persons 1929-1932); 0 otherwise.
  u32 (*customBodyIndex)(u32 person);
  // Byte n of the current scenario's progress entry; default 0.
  u8 (*scenarioEntryByte)(u32 n);
  // The current scenario's two gauge thresholds; default 0 and 0.
  void (*scenarioGaugeThresholds)(u32* first, u32* second);
  // ---- the online layer's status word; default 0
  u32 (*onlineStatus)();
  // ---- battle messages: the message windows' idle timers run out
  void (*expireIdleWindowTimers)();
  // ---- the battle map: large mode and its rectangle (x, y, w, h)
  void (*enterMapLargeMode)();
  bool (*isMapLargeMode)();  // default false
  void (*leaveMapLargeMode)();
  void (*setMapRect)(f32 x, f32 y, f32 w, f32 h);
  // ---- markers on the battle map (world x, z; colour index; style) and the
  // positions they come from
  void (*addMapMarker)(f32 x, f32 z, u32 colour, u32 style);
  void (*addMapGrowingPing)(f32 x, f32 z, u32 style);
  void (*addMapShrinkingPing)(f32 x, f32 z, u32 style);
  // An officer in battle and not hidden, beaten, leaving or excluded: its
  // character's position and its force; false otherwise.
  bool (*officerMapPosition)(u32 officer, f32* x, f32* z, u32* force);
  // A troop's position by the event system's first (0) or second (1) lookup.
  bool (*troopMapPosition)(u32 troop, u32 lookup, f32* x, f32* z);
  // The position of a force's leader (0-3); false without one.
  bool (*forceLeaderPosition)(u32 force, f32* x, f32* z);
  // A force's route arrow on the battle map, from its leader to its goal.
  void (*setForceRoute)(u32 force, f32 fromX, f32 fromZ, f32 toX, f32 toZ);
  // The battle's world markers: list 0 officers, 1 troops, 2 troop ids, 3
  // cells (x, z pairs), each with its marker kind.
  void (*setWorldMarkers)(u32 list, u32 kind, const i32* values, u32 count);
  // Event marker set n of the battle globals; null when there is none.
  const struct SHudEventMarkerSet* (*eventMarkerSet)(u32 n);
  // ---- the mission panel: its target display fades in; whether the mission
  // on show asks to end the announcement's briefing layout (default false)
  void (*startTargetFade)();
  bool (*missionEndsBriefingLayout)();
  // ---- timed battle effects: remaining and total seconds of timer k (0-13);
  // false without one
  bool (*effectTimer)(u32 k, f32* remaining, f32* total);
  // ---- the pad bit of decide; 0 means 4 (cancel is then 8, else 4)
  u32 (*decideButtonMask)();
  // ---- the player status panels: what player n's force and character show
  // this frame; false without a battle (the panel then keeps what it shows)
  bool (*playerReadout)(u32 player, SHudPlayerReadout* out);
  // ---- the battle clock gauge: the scenario's battle length value (its
  // override where the scenario has one; default 0), and a battle event with
  // its parameter block for the event system
  u32 (*scenarioBattleLength)(u32 scenarioId);
  void (*postBattleEvent)(u32 kind, const u8* block, u32 size);
};

// An event marker set as the battle globals hold it: kinds 255-terminated
// (0 officer, 1 troop, 2 troop by the second lookup, 3 grid cell); for kinds
// 0-2 value i is the id, for kind 3 the values are 16 i16 x then 16 i16 z.
struct SHudEventMarkerSet {
  u32 word;
  u8 kinds[16];
  u32 values[16];
};
static_assert(sizeof(SHudEventMarkerSet) == 84);

extern SHudServices g_HudServices;

// The entries with their defaults.
namespace hud {
bool RequestVoice(u32 channel, i32 id);
void StopVoice(u32 channel, u32 fadeMs, bool cancel);
bool IsVoiceBusy(u32 channel);
bool IsVoiceStreamBusy();
bool IsVoicePlaying(u32 channel);
void FadeInVoice(u32 channel, f32 seconds);
void PauseAllSound(bool withVoice);
void ResumeAllSound();
void PersonDisplayName(u32 person, char* out, u32 outSize);
const SUiSpriteRecord* PersonIconImage(u32 person, u32 variant);
u32 CustomBodyIndex(u32 person);
u8 ScenarioEntryByte(u32 n);
void ScenarioGaugeThresholds(u32* first, u32* second);
u32 OnlineStatus();
void ExpireIdleWindowTimers();
void EnterMapLargeMode();
bool IsMapLargeMode();
void LeaveMapLargeMode();
void SetMapRect(f32 x, f32 y, f32 w, f32 h);
void AddMapMarker(f32 x, f32 z, u32 colour, u32 style);
void AddMapGrowingPing(f32 x, f32 z, u32 style);
void AddMapShrinkingPing(f32 x, f32 z, u32 style);
bool OfficerMapPosition(u32 officer, f32* x, f32* z, u32* force);
bool TroopMapPosition(u32 troop, u32 lookup, f32* x, f32* z);
const SHudEventMarkerSet* EventMarkerSet(u32 n);
bool ForceLeaderPosition(u32 force, f32* x, f32* z);
void SetForceRoute(u32 force, f32 fromX, f32 fromZ, f32 toX, f32 toZ);
void SetWorldMarkers(u32 list, u32 kind, const i32* values, u32 count);
// The centre of grid cell (x, z): 1000-unit cells.
inline f32 CellCentre(i32 c) { return static_cast<f32>(c) * 1000.0f + 500.0f; }
void StartTargetFade();
bool MissionEndsBriefingLayout();
bool EffectTimer(u32 k, f32* remaining, f32* total);
u32 DecideButtonMask();
u32 CancelButtonMask();
bool PlayerReadout(u32 player, SHudPlayerReadout* out);
u32 ScenarioBattleLength(u32 scenarioId);
void PostBattleEvent(u32 kind, const u8* block, u32 size);
}  // namespace hud
