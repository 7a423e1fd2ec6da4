/*
 * Answers the flow states' questions about a character switch from the game's global managers,
 * keeping no state of its own. The leader calls look their force up afresh through ForceAt, so a
 * battle that has gone away reads as no leader. SpawnForceLeader reports nothing back: its outcome
 * shows in ForceHasCharacter and later in IsForceLeaderReady.
 */
#include "app/adapters/battle_switch.h"

#include "game/ai/ai_troop_spawn.h"
#include "game/battle/character.h"
#include "game/battle/rules/battle_frame.h"
#include "game/battle/state/force_record.h"
#include "game/data/resources/game_resource_manager.h"
#include "game/data/resources/resource_load_queue.h"

namespace adapters {
namespace {

// Null stands for a missing table as well as a number from kForceCount up, so callers test one
// pointer.
CForce* ForceAt(u32 force) { return g_pForceTable && force < kForceCount ? g_pForceTable->Get(force) : nullptr; }

class CBattleSwitchHost final : public IBattleSwitchHost {
 public:
  void KickLoads() override {
    if (g_pGameResourceManager) (void)g_pGameResourceManager->KickLoad();
  }
  bool HasLoadCommand() override {
    const CResourceLoadQueue* queue = g_pGameResourceManager ? g_pGameResourceManager->GetLoadQueue() : nullptr;
    return queue && queue->HasCommand();
  }
  u32 SwitchTargetForce() override {
    return g_pForceTable && g_pForceTable->switchTarget < kForceCount ? g_pForceTable->switchTarget : kNoForce;
  }
  void DespawnInactiveTroops() override {}
  bool ForceHasCharacter(u32 force) override {
    const CForce* f = ForceAt(force);
    return f && f->character;
  }
  void SpawnForceLeader(u32 force) override {
    // The leading :: picks the free function; without it the name would find this method.
    if (CForce* f = ForceAt(force)) (void)::SpawnForceLeader(f, false, false, true);
  }
  u32 ChangePlayerCharacter(u32, bool) override { return kNoForce; }
  bool IsForceLeaderReady(u32 force) override {
    const CForce* f = ForceAt(force);
    // A spawned leader is not ready until its model is.
    return f && f->character && f->character->IsModelReady();
  }
  bool BeginOfficerChange(u32) override { return false; }
  bool SpawnOfficerTroop() override { return false; }
  bool IsOfficerTroopReady() override { return false; }
  void BindEscortToOfficer() override {}
  // Time code c is c x 7200 s of the clock's day.
  void SetBattleClock(u32 code) override { SetClockToPeriod(code); }
};

}  // namespace

IBattleSwitchHost* BattleSwitchHost() {
  static CBattleSwitchHost host;
  return &host;
}

}  // namespace adapters
