/*
 * Implements the AI's six service interfaces so that a test can decide what each call answers.
 * Every interface gets a struct of plain function pointers, and its overrides pass their arguments
 * on to them. One shared set, g_aiRoleFakes, holds the structs; asking for a role's fake also
 * points g_AiServices at it, and the test assigns entries through the reference it gets.
 * ResetAiFakes has to follow, because entries and installed roles last beyond the test.
 */
#pragma once
// The AI's roles as tests, fuzz targets and benches fill them: each call
// goes to the entry of its name, and a null entry gives what the AI does
// without the role.
#include "game/ai/ai_command_update.h"
#include "game/ai/ai_services.h"
#include "game/ai/ai_troop.h"

namespace test {

// The entries are plain function pointers, so a lambda assigned to one cannot capture; results
// have to leave through a global, as the online test does with g_reports.
struct AiTroopsFake final : IAiTroops {
  // argumentB comes before argumentA and both are u32, so a swap would compile unnoticed. Keep the
  // order the same as in the override.
  CCharacter* (*spawnCharacter)(CAiCommand* command, u32 argumentB, u32 argumentA) = nullptr;
  void (*removeCharacter)(CCharacter* character, u32 keepState) = nullptr;
  bool (*spawnTroop)(CTroop* troop, bool appear) = nullptr;
  bool (*spawnForceTroop)(u32 force) = nullptr;
  void (*despawnTroop)(CTroop* troop) = nullptr;
  void (*onTroopMemberLost)(CTroop* troop, CAiCommand* command, CAiCommand* killer, u32 argument) = nullptr;
  void (*thinkTroop)(CTroop* troop) = nullptr;
  void (*startTroopMove)(CTroop* troop) = nullptr;
  CAiCommand* (*riddenUnitCommand)() = nullptr;
  bool (*rollForceChance)(u32 force, f32 chance) = nullptr;
  void (*spawnForceProjectileSet)(u32 force, i32 set) = nullptr;
  bool (*queueItemDrop)(const SAiDropRequest& request) = nullptr;
  bool (*isEventSystemHeld)() = nullptr;

  CCharacter* SpawnCharacter(CAiCommand* command, u32 argumentB, u32 argumentA) override {
    return spawnCharacter ? spawnCharacter(command, argumentB, argumentA) : nullptr;
  }
  void RemoveCharacter(CCharacter* character, u32 keepState) override {
    if (removeCharacter) removeCharacter(character, keepState);
  }
  bool SpawnTroop(CTroop* troop, bool appear) override { return spawnTroop && spawnTroop(troop, appear); }
  bool SpawnForceTroop(u32 force) override { return spawnForceTroop && spawnForceTroop(force); }
  void DespawnTroop(CTroop* troop) override {
    if (despawnTroop) despawnTroop(troop);
  }
  void OnTroopMemberLost(CTroop* troop, CAiCommand* command, CAiCommand* killer, u32 argument) override {
    // An entry replaces the fallback and does not add to it: a test that sets one and still needs
    // the defeating player recorded has to call RecordDefeatingPlayer itself.
    if (onTroopMemberLost)
      onTroopMemberLost(troop, command, killer, argument);
    else
      RecordDefeatingPlayer(command, killer);
  }
  void ThinkTroop(CTroop* troop) override {
    if (thinkTroop) thinkTroop(troop);
  }
  void StartTroopMove(CTroop* troop) override {
    if (startTroopMove) startTroopMove(troop);
  }
  CAiCommand* RiddenUnitCommand() override { return riddenUnitCommand ? riddenUnitCommand() : nullptr; }
  bool RollForceChance(u32 force, f32 chance) override {
    // The fallback hands the chance alone to TroopPercentRoll and leaves the force out. A test
    // that needs a fixed outcome has to set the entry.
    return rollForceChance ? rollForceChance(force, chance) : TroopPercentRoll(chance);
  }
  void SpawnForceProjectileSet(u32 force, i32 set) override {
    if (spawnForceProjectileSet) spawnForceProjectileSet(force, set);
  }
  bool QueueItemDrop(const SAiDropRequest& request) override { return queueItemDrop && queueItemDrop(request); }
  bool IsEventSystemHeld() override { return isEventSystemHeld && isEventSystemHeld(); }
};

// Entries are independent of each other: a test that sets dropRows still gets a DropCount of 0
// until it sets dropCount as well.
struct AiGameDataFake final : IAiGameData {
  bool (*itemEffect)(u32 id, SAiItemEffect* out) = nullptr;
  const u8* (*dropRows)(u32 rank, bool field) = nullptr;
  u32 (*dropCount)(u32 level) = nullptr;
  const u8* (*idleActionSet)(u32 set) = nullptr;
  bool (*progressEntryFlag)(u32 entry) = nullptr;
  bool (*progressBit)(u32 n) = nullptr;
  bool (*fieldItemTaken)() = nullptr;
  i32 (*leaderStoryClass)() = nullptr;

  // With a null entry `out` keeps what the caller had in it, so the result has to be tested before
  // `out` is read.
  bool ItemEffect(u32 id, SAiItemEffect* out) override { return itemEffect && itemEffect(id, out); }
  const u8* DropRows(u32 rank, bool field) override { return dropRows ? dropRows(rank, field) : nullptr; }
  u32 DropCount(u32 level) override { return dropCount ? dropCount(level) : 0; }
  const u8* IdleActionSet(u32 set) override { return idleActionSet ? idleActionSet(set) : nullptr; }
  bool ProgressEntryFlag(u32 entry) override { return progressEntryFlag && progressEntryFlag(entry); }
  bool ProgressBit(u32 n) override { return progressBit && progressBit(n); }
  // True here, unlike the other flags of this role: with no entry the field item counts as taken.
  bool FieldItemTaken() override { return fieldItemTaken ? fieldItemTaken() : true; }
  i32 LeaderStoryClass() override { return leaderStoryClass ? leaderStoryClass() : -1; }
};

// The fallbacks make open ground: no cell closed or blocked, no wall, the way free. They also put
// no point inside the stage region and give no cell an area, so code that depends on those needs
// entries.
struct AiStageFake final : IAiStage {
  bool (*isCellClosedForSide)(u32 x, u32 y, u32 side) = nullptr;
  bool (*cellHasArea)(f32 x, f32 z) = nullptr;
  bool (*isWallBetween)(const orgl::S_FLOAT_VECTOR4& a, const orgl::S_FLOAT_VECTOR4& b) = nullptr;
  bool (*isWayFree)(const orgl::S_FLOAT_VECTOR4& a, const orgl::S_FLOAT_VECTOR4& b, f32 clearance) = nullptr;
  bool (*isInStageRegion)(f32 x, f32 z) = nullptr;
  bool (*stageEntryRect)(u32 entry, SEntryRect* rect) = nullptr;
  bool (*isFineCellBlocked)(f32 x, f32 z) = nullptr;
  bool (*propStandPoint)(const orgl::S_FLOAT_VECTOR4& from, u32 category, f32 radius, u32 pose,
                         orgl::S_FLOAT_VECTOR4* point, orgl::S_FLOAT_VECTOR4* facing) = nullptr;
  void (*hitStageObject)(u32 entry) = nullptr;
  bool (*fieldExitPoint)(f32 x, f32 z, f32* exitX, f32* exitZ) = nullptr;
  u32 (*fieldAreaAt)(f32 x, f32 z) = nullptr;

  bool IsCellClosedForSide(u32 x, u32 y, u32 side) override {
    return isCellClosedForSide && isCellClosedForSide(x, y, side);
  }
  bool CellHasArea(f32 x, f32 z) override { return cellHasArea && cellHasArea(x, z); }
  bool IsWallBetween(const orgl::S_FLOAT_VECTOR4& a, const orgl::S_FLOAT_VECTOR4& b) override {
    return isWallBetween && isWallBetween(a, b);
  }
  // Answers in the opposite sense to IsWallBetween, hence true as its fallback. Neither looks at
  // the other, so a test that wants a wall seen both ways sets both entries.
  bool IsWayFree(const orgl::S_FLOAT_VECTOR4& a, const orgl::S_FLOAT_VECTOR4& b, f32 clearance) override {
    return isWayFree ? isWayFree(a, b, clearance) : true;
  }
  bool IsInStageRegion(f32 x, f32 z) override { return isInStageRegion && isInStageRegion(x, z); }
  bool StageEntryRect(u32 entry, SEntryRect* rect) override { return stageEntryRect && stageEntryRect(entry, rect); }
  bool IsFineCellBlocked(f32 x, f32 z) override { return isFineCellBlocked && isFineCellBlocked(x, z); }
  bool PropStandPoint(const orgl::S_FLOAT_VECTOR4& from, u32 category, f32 radius, u32 pose,
                      orgl::S_FLOAT_VECTOR4* point, orgl::S_FLOAT_VECTOR4* facing) override {
    // As with StageEntryRect and FieldExitPoint, a null entry leaves the outputs unwritten, so
    // `point` and `facing` may be read only after true.
    return propStandPoint && propStandPoint(from, category, radius, pose, point, facing);
  }
  void HitStageObject(u32 entry) override {
    if (hitStageObject) hitStageObject(entry);
  }
  bool FieldExitPoint(f32 x, f32 z, f32* exitX, f32* exitZ) override {
    return fieldExitPoint && fieldExitPoint(x, z, exitX, exitZ);
  }
  // All bits set, not 0, is the answer without an entry, so an entry can still give 0 as an area.
  u32 FieldAreaAt(f32 x, f32 z) override { return fieldAreaAt ? fieldAreaAt(x, z) : 0xFFFFFFFFu; }
};

// The fake holds no state: an id given to SetAttachment does not come back from HeldAttachment
// unless the test's entries keep it somewhere.
struct AiCharactersFake final : IAiCharacters {
  bool (*isInSpecialStance)(const CCharacter* character) = nullptr;
  i32 (*heldAttachment)(const CCharacter* character) = nullptr;
  void (*setAttachment)(CCharacter* character, u16 id) = nullptr;
  CCharacter* (*fieldSpeaker)() = nullptr;
  CCharacter* (*fieldPlayerCharacter)() = nullptr;
  void (*playGreeting)(CCharacter* character, u32 personRow, u32 line) = nullptr;
  void (*playSoundEffect)(u32 id) = nullptr;
  void (*handToPlayer)(CCharacter* character, u32 player) = nullptr;

  bool IsInSpecialStance(const CCharacter* character) override {
    return isInSpecialStance && isInSpecialStance(character);
  }
  // Ids are set as u16 but read as i32, so the fallback of -1 cannot equal one of them.
  i32 HeldAttachment(const CCharacter* character) override { return heldAttachment ? heldAttachment(character) : -1; }
  void SetAttachment(CCharacter* character, u16 id) override {
    if (setAttachment) setAttachment(character, id);
  }
  CCharacter* FieldSpeaker() override { return fieldSpeaker ? fieldSpeaker() : nullptr; }
  CCharacter* FieldPlayerCharacter() override { return fieldPlayerCharacter ? fieldPlayerCharacter() : nullptr; }
  void PlayGreeting(CCharacter* character, u32 personRow, u32 line) override {
    if (playGreeting) playGreeting(character, personRow, line);
  }
  void PlaySoundEffect(u32 id) override {
    if (playSoundEffect) playSoundEffect(id);
  }
  void HandToPlayer(CCharacter* character, u32 player) override {
    if (handToPlayer) handToPlayer(character, player);
  }
};

// Notices vanish without an entry and both busy queries answer false. The two queries are
// separate, so making the panel busy leaves the layout free.
struct AiHudFake final : IAiHud {
  void (*showPickupNotice)(CAiCommand* command, u32 kind, i32 amount) = nullptr;
  void (*showEnemyLife)(CAiCommand* command) = nullptr;
  bool (*isHudPanelBusy)() = nullptr;
  bool (*isHudLayoutBusy)() = nullptr;

  void ShowPickupNotice(CAiCommand* command, u32 kind, i32 amount) override {
    if (showPickupNotice) showPickupNotice(command, kind, amount);
  }
  void ShowEnemyLife(CAiCommand* command) override {
    if (showEnemyLife) showEnemyLife(command);
  }
  bool IsHudPanelBusy() override { return isHudPanelBusy && isHudPanelBusy(); }
  bool IsHudLayoutBusy() override { return isHudLayoutBusy && isHudLayoutBusy(); }
};

// Reports are swallowed unless a test sets an entry to record them, so the AI's online paths can
// run with nothing on the other end.
struct AiOnlineFake final : IAiOnline {
  void (*sendStageObjectHit)(u32 entry) = nullptr;
  void (*reportCommandDefeat)(const CAiCommand* command, const CAiCommand* killer) = nullptr;
  void (*reportLifeLoss)(const CAiCommand* command, const CAiCommand* hitter, f32 loss) = nullptr;
  bool (*reportItemDrop)(const CTroop* troop, u32 kind, u32 amount, const orgl::S_FLOAT_VECTOR4& position) = nullptr;
  void (*reportItemEffect)(u32 kind, i32 value) = nullptr;

  void SendStageObjectHit(u32 entry) override {
    if (sendStageObjectHit) sendStageObjectHit(entry);
  }
  void ReportCommandDefeat(const CAiCommand* command, const CAiCommand* killer) override {
    if (reportCommandDefeat) reportCommandDefeat(command, killer);
  }
  void ReportLifeLoss(const CAiCommand* command, const CAiCommand* hitter, f32 loss) override {
    if (reportLifeLoss) reportLifeLoss(command, hitter, loss);
  }
  bool ReportItemDrop(const CTroop* troop, u32 kind, u32 amount, const orgl::S_FLOAT_VECTOR4& position) override {
    // Falls back to true, where QueueItemDrop of the troops role falls back to false; to see the
    // other branch a test needs an entry that returns false.
    return reportItemDrop ? reportItemDrop(troop, kind, amount, position) : true;
  }
  void ReportItemEffect(u32 kind, i32 value) override {
    if (reportItemEffect) reportItemEffect(kind, value);
  }
};

// One fake of each role; Install() sets them all, Uninstall() none.
struct AiRoleFakes {
  AiTroopsFake troops;
  AiGameDataFake gameData;
  AiStageFake stage;
  AiCharactersFake characters;
  AiHudFake hud;
  AiOnlineFake online;

  void Install() { g_AiServices = {&troops, &gameData, &stage, &characters, &hud, &online}; }
  // Static because it clears the global whichever set was installed. The entries are kept and work
  // again after the next Install.
  static void Uninstall() { g_AiServices = {}; }
};

// The fakes the tests share: FakeAiStage() and the rest install their role
// (only that one) and answer its fake; ResetAiFakes() empties every entry
// and takes the roles away again.
inline AiRoleFakes g_aiRoleFakes;
// Returns a reference because the caller assigns to its entries; a copy would leave the installed
// fake unchanged. Asking again keeps the entries set so far.
inline AiTroopsFake& FakeAiTroops() {
  g_AiServices.troops = &g_aiRoleFakes.troops;
  return g_aiRoleFakes.troops;
}
inline AiGameDataFake& FakeAiGameData() {
  g_AiServices.gameData = &g_aiRoleFakes.gameData;
  return g_aiRoleFakes.gameData;
}
inline AiStageFake& FakeAiStage() {
  g_AiServices.stage = &g_aiRoleFakes.stage;
  return g_aiRoleFakes.stage;
}
inline AiCharactersFake& FakeAiCharacters() {
  g_AiServices.characters = &g_aiRoleFakes.characters;
  return g_aiRoleFakes.characters;
}
inline AiHudFake& FakeAiHud() {
  g_AiServices.hud = &g_aiRoleFakes.hud;
  return g_aiRoleFakes.hud;
}
inline AiOnlineFake& FakeAiOnline() {
  g_AiServices.online = &g_aiRoleFakes.online;
  return g_aiRoleFakes.online;
}
inline void ResetAiFakes() {
  // Empties the entries in place. The roles have to be taken away as well, or the AI would go on
  // meeting installed fakes with their fallbacks instead of no role at all.
  g_aiRoleFakes = {};
  AiRoleFakes::Uninstall();
}

}  // namespace test
