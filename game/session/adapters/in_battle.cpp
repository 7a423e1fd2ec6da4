// What the in-battle states' calls share with the rest of the battle: the
// effect services' battle objects (installed from the state's Enter to its
// Leave), the session's field event manager, the story step as the states
// read it, the events that hide the field's characters and the sky handed
// to the world. The calls themselves are the battle session's
// (battle_session_host.cpp).
#include "game/session/adapters/in_battle.h"

#include "game/battle/battle_services.h"
#include "game/battle/battle_world.h"
#include "game/battle/character.h"
#include "game/battle/rules/battle_sky.h"
#include "game/battle/state/battle_state.h"
#include "game/data/campaign_services.h"
#include "game/data/person_data.h"
#include "game/data/progress_data.h"
#include "game/effect/effect_services.h"
#include "game/event/field/field_event_manager.h"
#include "game/session/adapters/battle.h"
#include "game/session/adapters/battle_views.h"
#include "game/session/battle_session.h"
#include "game/session/shell_services.h"
#include "game/stage/stage.h"
#include "game/stage/stage_ground.h"

namespace adapters {
namespace {

CStage* Stage() { return g_pBattleMain ? g_pBattleMain->m_stage : nullptr; }

// ---- the effect services' battle objects, installed from Enter to Leave

class CEffectStage final : public IEffectStageInputs {
 public:
  u32 GetStageNumber() override { return g_BattleGlobals.stageId; }
  u32 GetStageVariant() override { return BattleStageVariant(); }
  f32 GetGroundHeight(const orgl::S_FLOAT_VECTOR4& point) override {
    CStage* stage = Stage();
    return stage ? ::GetGroundHeight(stage, point, 0.0f, nullptr, 1) : 0.0f;
  }
};

class CEffectPlayers final : public IEffectPlayerInputs {
 public:
  bool GetPlayerPosition(u32 player, orgl::S_FLOAT_VECTOR4* out) override {
    if (!g_pBattleWorld || player >= 2) return false;
    const CCharacter* c = g_pBattleWorld->m_playerCharacters[player];
    if (!c) return false;
    *out = c->m_position;
    return true;
  }
};

class CEffectBattle final : public IEffectBattleInputs {
 public:
  u32 GetPlayerCount() override { return BattlePlayerCount(); }
  u32 GetPersonId(u32 slot) override {
    return slot < kBattlePlayerSlots ? g_BattleGlobals.playerCharacterIds[slot] : kBattleCharaNone;
  }
  u32 GetLightSetting() override { return g_BattleGlobals.weather; }
};

CEffectStage g_effectStage;
CEffectPlayers g_effectPlayers;
CEffectBattle g_effectBattle;

}  // namespace

IEffectStageInputs* BattleEffectStage() { return &g_effectStage; }

void InstallBattleEffectInputs() {
  g_EffectServices.stage = &g_effectStage;
  g_EffectServices.players = &g_effectPlayers;
  g_EffectServices.battle = &g_effectBattle;
  g_EffectServices.scene = BattleSceneEffectInputs();
}

void ClearBattleEffectInputs() {
  g_EffectServices.stage = nullptr;
  g_EffectServices.players = nullptr;
  g_EffectServices.battle = nullptr;
  g_EffectServices.scene = g_ShellServices.viewSceneEffectInputs;
}

void HandSkyToWorld(const SBattleSky& sky) {
  if (!g_pBattleWorld) return;
  orgl::S_FLOAT_VECTOR4 vector;
  f32 scalar = 0.0f;
  GetBattleSkyParams(sky, &vector, &scalar);
  g_pBattleWorld->SetSkyParams(vector, scalar);
}

CFieldEventManager* FieldEvents() {
  const CBattleSession* session = CBattleSession::Current();
  return session ? session->FieldEvents() : nullptr;
}

SBattleStoryStep ReadBattleStoryStep() {
  SBattleStoryStep out;
  S_STORY_STEP step;
  // A step the person table does not hold names no scene and no category.
  out.firstScene = kStorySceneNone;
  out.value = 0xFFFF;
  if (GetStoryStepRecord(g_ProgressData.m_chapter, &step)) {
    out.kind = step.kind;
    out.value = step.value;
    out.firstScene = step.scenes[0];
  }
  out.flags2 = g_ProgressData.GetChapterByte(3);
  out.flags = g_ProgressData.GetChapterByte(4);
  return out;
}

u32 EventHideConditions() {
  const bool window = GetGameMode() == 3 && g_pFieldEventManager && g_pFieldEventManager->IsWindowOpen();
  return window ? kEventHideWindow : 0;
}

}  // namespace adapters
