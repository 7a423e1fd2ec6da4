#pragma once
// What the battle HUD reads from subsystems it does not link: the AI
// commands and officers its gauges show, the battle event system, the
// battle map and the game effect manager. Each owner puts its object into
// g_HudServices while a battle runs; an empty entry reads as "nothing
// there" (no target qualifies, no event system, no map, no effect).
#include "platform/types.h"

class CAiCommand;
class CCharacter;
struct SUiSpriteRecord;

// A unit's life as the target gauge shows it (the stats block's values).
struct SHudUnitLife {
  i32 maxLife = 0;
  i32 life = 0;
  i32 lifeTrail = 0;
  u8 guard = 0;
};

// The AI commands (units) and officers, as far as the HUD reads them.
class IHudUnits {
 public:
  virtual ~IHudUnits() = default;
  // A player's hit on this unit shows its gauge: command flag bit 20 clear
  // and bit 3 set; its troop a leader troop of level word 3 or less, or
  // flag bit 14 set; the troop's flag bit 20 clear and active word not 0.
  virtual bool IsGaugeTarget(const CAiCommand* command) = 0;
  // Command flag bit 20 (the record no longer stands for a live unit).
  virtual bool IsRemoved(const CAiCommand* command) = 0;
  // False when the command has no character.
  virtual bool ReadLife(const CAiCommand* command, SHudUnitLife* out) = 0;
  // The command's identity word.
  virtual u64 GetSerial(const CAiCommand* command) = 0;
  // Empty when unknown; never null.
  virtual const char* GetDisplayName(const CAiCommand* command) = 0;
  // Officer `officer`'s first troop, for the notice strip: its person's
  // icon (null when none), the officer's side and the troop's place (its
  // alternative position when flag bit 21 is set). False without a troop.
  virtual bool GetOfficerTroop(u32 officer, const SUiSpriteRecord** icon, u32* side, f32* x, f32* z) = 0;
};

// The battle map (the HUD's second object), null when it does not exist.
class IHudBattleMap {
 public:
  virtual ~IHudBattleMap() = default;
  virtual bool IsVisible() = 0;
  virtual bool IsNormalMode() = 0;
  // World x, z to a point on the 1920x1080 screen inside the map square.
  virtual void ProjectToMap(f32 x, f32 z, f32 out[2]) = 0;
  virtual void AddPointFlash(u32 point) = 0;
  // Stage point `point`'s world x, z; false without the stage point table.
  virtual bool GetStagePoint(u32 point, f32* x, f32* z) = 0;
};

// The battle event system and the battle-wide tests the HUD's draws make.
class IHudBattle {
 public:
  virtual ~IHudBattle() = default;
  virtual bool HasEventSystem() = 0;
  // The event phase below 2: the battle has ended.
  virtual bool IsPhaseActive() = 0;
  virtual bool TestHudStateBit() = 0;
  // The first timer entry of the HUD state object: its timer and the value
  // after it; false without the object.
  virtual bool GetFirstTimer(f32* timer, f32* limit) = 0;
  // Seconds since the result was set.
  virtual f32 GetResultClock() = 0;
  virtual bool IsPlayerResourceSetFlagged() = 0;
  // The battle world's HUD-suppression bit.
  virtual bool IsHudSuppressed() = 0;
  // Game mode 3: a field event manager runs and is busy or its director is
  // in a phase below 3.
  virtual bool IsFieldEventBusy() = 0;
};

// The game effect manager's handles, as the HUD's result effect uses them.
struct SHudEffect {
  u32 id = 0;
  u32 serial = 0xFFFFFFFF;  // {0, 0xFFFFFFFF}: no effect
  u64 extra = 0;
};

class IHudEffects {
 public:
  virtual ~IHudEffects() = default;
  // Plays `effect` at the world origin; the handle stays invalid on failure.
  virtual void PlayAtOrigin(u32 effect, SHudEffect* out) = 0;
  virtual bool IsAlive(const SHudEffect& effect) = 0;
  virtual void Release(const SHudEffect& effect) = 0;
};

// A speaking character as the speech balloon reads it.
struct SHudSpeaker {
  f32 position[3] = {};
  f32 modelHeight = 0.0f;  // the model's height value
  f32 scale = 1.0f;
  bool hasModel = false;
  bool modelHidden = false;  // bit 2 of the model object's current state word
  u32 speechState = 0;       // 1 speaking
};

// The characters that speak, the players' cameras and the speech timings of
// the game parameters.
class IHudSpeakers {
 public:
  virtual ~IHudSpeakers() = default;
  // False for a character the world no longer knows.
  virtual bool GetSpeaker(const CCharacter* character, SHudSpeaker* out) = 0;
  virtual void SetSpeechTimer(CCharacter* character, f32 seconds) = 0;
  // Speech over: timer 0, the cooldown, speaking flag 0, the AI's speech
  // vector zeroed, speech state 2.
  virtual void EndSpeech(CCharacter* character, f32 cooldown) = 0;
  // Player `player`'s view-projection matrix (row vectors); false without
  // its camera.
  virtual bool GetViewProjection(u32 player, f32 out[16]) = 0;
  // The general block's speech cooldown (word 5), seconds.
  virtual f32 GetSpeechCooldown() = 0;
};

struct S_HUD_SERVICES {
  IHudUnits* units;
  IHudBattleMap* battleMap;
  IHudBattle* battle;
  IHudEffects* effects;
  IHudSpeakers* speakers;
};
extern S_HUD_SERVICES g_HudServices;

// Sprite n of the HUD sheet (17218) in the HUD group, of the common sheet
// (17217) in the common group, or of another HUD-group sheet; null when the
// group does not hold it.
const SUiSpriteRecord* HudSprite(u32 n);
const SUiSpriteRecord* HudSheetSprite(u32 sheet, u32 n);
const SUiSpriteRecord* CommonSprite(u32 n);
// UI colour n as R, G, B, A.
void HudColour(u32 index, u8 out[4]);

// p (x, y, z, 1) through a row-vector matrix: x, y, z, w.
void HudTransformPoint(const f32 m[16], const f32 p[3], f32 out[4]);

// Battle-wide reads with their fallbacks.
bool HudIsHudSuppressed();
bool HudIsPlayerResourceSetFlagged();
bool HudIsBattleEnded();
