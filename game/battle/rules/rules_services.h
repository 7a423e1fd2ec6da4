#pragma once
// What the battle rules call in other subsystems, one entry a call. The
// composition root fills the entries whose provider is in the build; a null
// entry is skipped and the stated default used. Tests install fakes.
#include "platform/types.h"

struct SBattleNotice;  // battle_hud_state.h

struct SBattleRulesServices {
  // ---- online layer: the status word (bit 1 host, bit 4 session, bit 8 local
  // side) and the session's values; 0 without a session layer.
  u32 (*onlineStatus)();
  u32 (*sessionDifficulty)();
  u32 (*sessionLocalPlayer)();
  void (*sendSessionNotice)(u32 kind);
  // ---- options and progress
  u32 (*getOptionDifficulty)();  // default 1
  void (*setOptionDifficulty)(u32 difficulty);
  // The sequence state's character parameter `slot` (0 or 1), game mode 0.
  void (*setSequenceChara)(u32 slot, u32 chara);
  // Game mode 0: whether the current snapshot slot holds a suspended battle.
  bool (*snapshotHoldsSuspend)();
  // Restores the battle-wide state from the suspend record; false when refused.
  bool (*restoreFromSuspend)();
  // The clock rules' start from the current chapter (game mode 0).
  void (*setClockFromProgress)();
  bool (*isChapterNight)();         // the chapter time byte names a night period
  u32 (*explorationHour)();         // the current exploration slot's hour byte
  u32 (*explorationMinutes)();      // its time in minutes
  bool (*isExplorationChara)(u32 chara);  // one of the slot list's 14 characters (game mode 2)
  // ---- battle messages: a battle event record handed to the event system
  // (kind = message class, queue = its level, four parameters).
  void (*postBattleEvent)(u32 kind, u32 queue, u32 a, u32 b, u32 c, u32 d);
  // ---- achievements: whether the current chapter locks them, and the roster's
  // saved KO total.
  bool (*achievementsLocked)();
  u32 (*rosterKoTotal)();
  void (*requestAchievement)(u32 id);
  // ---- progress: bit n of the progress bit array (false without progress data).
  bool (*progressBit)(u32 n);
  // ---- battle texts (the text manager's name sources). Name parts: 0 full,
  // 1 given, 2 family.
  const char* (*generalText)(u32 entry);     // the general text list; default ""
  const char* (*forceGroupName)(u32 entry);  // the force-group name list; default ""
  bool (*scenarioFlag2)();                   // the current scenario's flag 2; default false
  // Which of the current scenario's two group lists holds the force group
  // (the second wins): 0, 1, or -1 for neither (the default).
  i32 (*scenarioGroupListOf)(u32 group);
  const char* (*sideName)(u32 side, bool scenarioTable);  // side 0 or 1; default ""
  // Stage point names; false without a stage map (nothing written).
  bool (*largePointName)(u32 point, u32 form, char* out, u32 outSize);
  bool (*smallPointName)(u32 point, u32 form, char* out, u32 outSize);
  u32 (*personGroup)(u32 person);  // the person record's group byte; default 0
  // Default: the person names of the game data.
  void (*personName)(u32 person, u32 part, char* out, u32 outSize);
  // The name record of a force's player (0-3); default: the custom person names.
  void (*playerName)(u32 force, u32 part, char* out, u32 outSize);
  // A playable character's name; default: the game data's character names.
  void (*charaName)(u32 chara, char* out, u32 outSize);
  // ---- battle event HUD state. The second HUD object's minimap list: whether
  // the battle has one, one entry (kind 0 officer-style with its icon, 1
  // point, 2 cell) and the clearing of its refresh word.
  bool (*hasMinimap)();
  void (*addMinimapEntry)(u32 kind, u32 icon, f32 x, f32 z, i32 sideFlag);
  void (*clearMinimapRefresh)();
  // The story sequence holds the battle's events (sequence flag bit 20).
  bool (*sequenceHoldsEvents)();
  // Stage point positions in the world; false without a stage map.
  bool (*smallPointPosition)(u32 point, f32* x, f32* z);
  bool (*largePointPosition)(u32 point, f32* x, f32* z);
  // Appends a notice to the event system's notice history (which stamps the clock).
  void (*appendNotice)(const SBattleNotice& notice);
  // ---- battle messages: the HUD's announcement, talk window and message
  // component, and sound effects.
  void (*showAnnouncement)(const char* text, i32 style, i32 extra);
  void (*openTalk)(u32 speakerPerson, u32 ownPerson, const char* text, i32 voice, u32 portrait, bool side1);
  void (*showHudMessage)(const char* text, u32 style);
  void (*playSoundEffect)(u32 id, i32 pitch);
  // Raises the HUD's gauge display for a side (and the second HUD object's
  // when a large stage point is flagged).
  void (*showGaugeDisplay)(u32 side);
  // Whether the officer's character may play the KO milestone sound; default false.
  bool (*charaAllowsKoSound)(u32 officer);
};

extern SBattleRulesServices g_BattleRulesServices;
