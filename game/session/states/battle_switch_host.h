#pragma once
// What the states that swap characters or change the clock over a running
// battle (flow states 19, 20 and 21) call in the battle rules and world. The
// battle session implements it (game/session/battle_session.h); the
// composition root hands the program's session in g_FlowServices.battleSwitch.
// With no host the states only wait for their minimum time and pop. The
// battle's flag word is read and written by the states themselves.
#include "platform/types.h"

class IBattleSwitchHost {
 public:
  // A force index that names no force: nothing to wait for.
  static constexpr u32 kNoForce = 4;

  virtual ~IBattleSwitchHost() = default;

  // The game resource manager's load queue and the characters' pending
  // loads kicked.
  virtual void KickLoads() = 0;
  // Whether the load queue holds a current command.
  virtual bool HasLoadCommand() = 0;

  // ---- the leader switch (19)
  // The player's spawned troops re-placed at their leaders; with `check`
  // (the partner swap) also the other forces' priority troops while the
  // switch's target has no live leader.
  virtual void ReplaceTroops(bool check) = 0;
  // Mode 0: the force the switch moves player 1 to (the force table's
  // active member); kNoForce when none is chosen.
  virtual u32 SwitchTargetForce() = 0;
  // The other members' loaded troops despawned.
  virtual void DespawnInactiveTroops() = 0;
  // Whether force `force` has a leader character spawned.
  virtual bool ForceHasCharacter(u32 force) = 0;
  // The force's leader spawned in place of player 1's character; false
  // when the force or its leader's troop cannot be spawned.
  [[nodiscard]] virtual bool SpawnForceLeader(u32 force) = 0;
  // Modes 1 (battle) and 2 (field): player 1 plays character `chara`
  // (below 70); the force to wait for, kNoForce when the change cannot be
  // made.
  virtual u32 ChangePlayerCharacter(u32 chara, bool field) = 0;
  // Whether the force's leader character exists and its model is ready.
  virtual bool IsForceLeaderReady(u32 force) = 0;

  // ---- the officer character change (20)
  // The player's officer takes character `chara` (its ready troop
  // despawned first); false when the battle has no player officer.
  virtual bool BeginOfficerChange(u32 chara) = 0;
  // The officer's troop spawned when it has no character; true once a spawn
  // was started or was not needed.
  virtual bool SpawnOfficerTroop() = 0;
  // Whether the officer troop's character exists with a ready model.
  virtual bool IsOfficerTroopReady() = 0;
  // The field events' escort character becomes the officer troop's
  // character (the battle's resume binds the escort to it).
  virtual void BindEscortToOfficer() = 0;

  // ---- the time of day (21)
  // The battle clock to time code `code` (7: 14:00, 10: 20:00).
  virtual void SetBattleClock(u32 code) = 0;
};
