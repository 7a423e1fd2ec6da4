/*
 * Keeps one process-wide pointer to the battle's services and answers the stage's questions
 * through it. A helper loads the pointer once and tests that copy, so an uninstall on another
 * thread cannot turn it null before the call; the services object itself must outlive the call.
 */
#include "game/stage/stage_kind_services.h"

#include <atomic>

namespace {
std::atomic<IStageBattleServices*> g_services{nullptr};
}  // namespace

void SetStageBattleServices(IStageBattleServices* services) { g_services.store(services); }
IStageBattleServices* GetStageBattleServices() { return g_services.load(); }

bool StagePlayerPosition(u32 player, bool requireActive, orgl::S_FLOAT_VECTOR4* out) {
  IStageBattleServices* s = GetStageBattleServices();
  return s && s->GetPlayerPosition(player, requireActive, out);
}

bool StageCurrentPlayerPosition(orgl::S_FLOAT_VECTOR4* out) {
  IStageBattleServices* s = GetStageBattleServices();
  return s && s->GetPlayerPosition(s->GetCurrentPlayerIndex(), false, out);
}

bool StageFocusPosition(orgl::S_FLOAT_VECTOR4* out) {
  IStageBattleServices* s = GetStageBattleServices();
  return s && s->GetFocusPosition(out);
}

u8 StageScenarioFlags() {
  IStageBattleServices* s = GetStageBattleServices();
  return s ? s->GetScenarioFlags() : 0;
}
