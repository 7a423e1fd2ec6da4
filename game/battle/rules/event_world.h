#pragma once
// What the event conditions read outside the rules: the characters and AI
// commands of spawned troops, the battle world, the stage object, the
// objective table, the scenario event system and the stage result. An
// answer of "not there" (false) makes the condition that asks false; the
// composition root installs one implementation as
// `g_BattleRulesServices.eventWorld`.
#include "platform/types.h"

struct COfficer;
class CTroop;

class IEventWorld {
 public:
  virtual ~IEventWorld() = default;

  // ---- characters and AI commands of a spawned troop's leader
  // The character's life in percent of its maximum.
  virtual bool GetTroopCharacterLife(const CTroop*, u32* /*percent*/) = 0;
  virtual bool TestTroopCharacterState(const CTroop*, u32 /*bit*/, bool* /*set*/) = 0;
  virtual bool TestTroopCharacterStats(const CTroop*, u32 /*bit*/, bool* /*set*/) = 0;
  // The position that counts (the logical one while the state bits say so).
  virtual bool GetTroopCharacterPosition(const CTroop*, f32* /*x*/, f32* /*z*/) = 0;
  // Force leader tests through the leader's command and character: 0 and 1
  // rides a unit of group A / B, 3 a special action of the command, 5 one
  // bar of special gauge, 6 the AI state's special action, 7 state word 4
  // bit 32, 8 the two values after the special gauge equal, 9 command flag
  // bit 0 or 1. False (not answered) without a command or character.
  virtual bool TestLeaderState(const COfficer*, u32 /*test*/, bool* /*set*/) = 0;

  // ---- battle world and stage
  virtual bool GetComboCount(u32* /*count*/) = 0;
  virtual bool IsPointCellBlocked(u32 /*point*/, bool* /*blocked*/) = 0;
  virtual bool IsStageObjectGroupDown(u32 /*group*/, bool* /*down*/) = 0;

  // ---- objective table (set 0), while the event system has one
  virtual bool GetObjectiveState(u32 /*objective*/, u32* /*state*/) = 0;
  // Its kind and progress value.
  virtual bool GetObjectiveProgress(u32 /*objective*/, u32* /*kind*/, u32* /*progress*/) = 0;
  virtual u32 GetObjectiveCount() = 0;

  // ---- scenario event system: the state word of event `index` of set `set`
  virtual bool GetScenarioEventState(u32 /*set*/, u32 /*index*/, u32* /*state*/) = 0;
  // ---- results the rules do not own
  // The war of the stage result being built.
  virtual bool GetStageResultWar(u32* /*war*/) = 0;
};
