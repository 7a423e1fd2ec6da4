/*
 * Carries a character through a linked door behind a screen fade, and answers the area map's
 * questions about terrain, side scenarios, gate notices and effects from the running battle.
 * BeginWarp starts the fade out, WarpTarget gives the far door's point once the screen is black,
 * and FinishWarp starts the fade in. AreaChanging is polled meanwhile: it drops a warp whose map
 * was replaced, rescues one whose door has closed, and returns to idle when the screen is clear.
 * One shared object holds that progress, so a single warp is tracked at a time.
 */
#include "game/session/adapters/field_warp.h"

#include <cmath>

#include "game/session/adapters/hud.h"
#include "game/session/frame_services.h"
#include "engine/core/not_built.h"
#include "game/battle/character.h"
#include "game/battle/player/player_data.h"
#include "game/battle/rules/battle_event_system.h"
#include "game/battle/rules/battle_hud_state.h"
#include "game/battle/rules/event_hud_flags.h"
#include "game/battle/state/force_record.h"
#include "game/battle/state/battle_flags.h"
#include "game/battle/state/battle_state.h"
#include "game/data/game_data_table.h"
#include "game/data/progress_queries.h"
#include "game/event/event_director_state.h"
#include "game/event/field/field_event_manager.h"
#include "game/stage/area_map.h"
#include "game/stage/stage.h"
#include "game/data/flow_state_ids.h"

namespace adapters {
namespace {


// Without UI hooks the screen counts as clear: WarpTarget then refuses, and a warp already fading
// in ends at the next AreaChanging.
u32 FwFadeState() {
  IFlowUiHooks* ui = g_FrameServices.ui;
  return ui ? ui->GetFadeState() : IFlowUiHooks::kFadeClear;
}

// The door exit of a position: 1 with the linked door's point and facing.
u32 FwDoorExit(const f32 position[4], orgl::S_FLOAT_VECTOR4* point, orgl::S_FLOAT_VECTOR4* normal) {
  if (!g_pAreaMap) return IFieldWarp::kNone;
  return g_pAreaMap->FindGateExit({position[0], position[1], position[2], 1.0f}, point, normal);
}

}  // namespace

// The start position is left alone, since AreaChanging reads it only while fading out.
void CFieldWarp::Reset() {
  m_stage = EStage::kIdle;
  m_map = nullptr;
}

// A pop-up menu, a scene request, a field event or talk, or a decided
// battle holds the warp points. So does the in-battle state, which a game
// mode 3 battle may run in: it never steps an area change, so an armed warp
// would leave its screen black.
bool CFieldWarp::Blocked() {
  IBattleRulesFrame* frame = g_BattleRulesServices.frame;
  if (frame && frame->FlowStateId() == eSTATE_IN_BATTLE) return true;
  if (g_BattleGlobals.flags & (eBF_PAUSED | eBF_REQUEST)) return true;
  const CBattleEventSystem* events = GetBattleEventSystem();
  if (events && events->IsPhaseActive()) return true;
  const CFieldEventManagerState* manager = g_pFieldEventManager;
  if (manager && (manager->HasActiveEntry() || manager->IsWindowOpen() || manager->HoldsEvent())) return true;
  return CEventDirectorState::IsPhaseBelowThree();
}

// Only asks whether the character stands at a usable door; the exit's point and normal are dropped
// and no warp is started.
u32 CFieldWarp::Test(CCharacter* character) {
  if (!character) return kNone;
  const orgl::S_FLOAT_VECTOR4& p = character->m_groundPosition;
  const f32 position[4] = {p.x, p.y, p.z, 1.0f};
  orgl::S_FLOAT_VECTOR4 point{}, normal{};
  return FwDoorExit(position, &point, &normal);
}

// True only while a fade is moving: a fully black screen answers false, just as a clear one does.
bool CFieldWarp::ScreenFading() {
  const u32 fade = FwFadeState();
  return fade == IFlowUiHooks::kFadeOut || fade == IFlowUiHooks::kFadeIn;
}

f32 CFieldWarp::BeginWarp(CCharacter* character, f32 fadeSeconds) {
  if (IFlowUiHooks* ui = g_FrameServices.ui) ui->FadeOut(fadeSeconds);
  m_stage = EStage::kFadingOut;
  // Remembered so that AreaChanging can tell when another map has taken its place.
  m_map = g_pAreaMap;
  if (character) {
    const orgl::S_FLOAT_VECTOR4& p = character->m_groundPosition;
    m_from[0] = p.x, m_from[1] = p.y, m_from[2] = p.z, m_from[3] = 1.0f;
  }
  // The parameter is stored in hundredths: a word of 250 answers 2.5.
  return static_cast<f32>(g_BattleParamTable.GetWord(kCoolDownParameter)) / 100.0f;
}

void CFieldWarp::QueueLeftEvent() {
  const u32 values[9] = {};
  if (g_BattleRulesServices.fieldEvents) g_BattleRulesServices.fieldEvents->PushFieldEvent(kLeftEvent, values);
}

// The linked door's effect point, facing along its normal (into its room);
// only once the screen is black and while the stage exists.
bool CFieldWarp::WarpTarget(const f32 from[4], f32 target[4], f32* direction) {
  if (FwFadeState() != IFlowUiHooks::kFadeBlack || !g_pBattleMain || !g_pBattleMain->m_stage) return false;
  orgl::S_FLOAT_VECTOR4 point{}, normal{};
  // The door is looked up again here, so one that closed during the fade fails and leaves the
  // outputs untouched.
  if (FwDoorExit(from, &point, &normal) != kEntered) return false;
  // The angle is measured from +z towards +x: a normal of (0, 0, 1) gives 0, and (1, 0, 0) gives a
  // quarter turn.
  target[0] = point.x, target[1] = point.y, target[2] = point.z, target[3] = 1.0f;
  *direction = std::atan2(normal.x, normal.z);
  return true;
}

void CFieldWarp::FinishWarp(CCharacter* character, const f32*, bool playerCamera, f32 fadeSeconds) {
  EndActionCameras();
  // The player's camera follows its leader to the other room.
  for (u32 p = 0; playerCamera && g_pForceTable && g_pPlayerDataManager && p < 2; ++p) {
    const CForce* force = g_pForceTable->playerForces[p];
    // Only a player whose force is led by the warped character has the camera anchor reset; the
    // other player's camera stays as it was.
    if (!force || force->character != character) continue;
    if (SPlayerRecord* record = g_pPlayerDataManager->GetPlayerRecord(p)) record->followCamera.ResetFollowAnchor();
  }
  if (IFlowUiHooks* ui = g_FrameServices.ui) ui->FadeIn(fadeSeconds);
  m_stage = EStage::kFadingIn;
}

bool CFieldWarp::AreaChanging() {
  if (m_stage == EStage::kIdle) return false;
  // The old map is compared by address and never dereferenced, so it may already be destroyed.
  if (!g_pAreaMap || g_pAreaMap != m_map) {
    Reset();
    return false;
  }
  const u32 fade = FwFadeState();
  if (m_stage == EStage::kFadingOut && fade == IFlowUiHooks::kFadeBlack) {
    // A door that closed while the screen went black has no way through:
    // fade back in where the player stands rather than stay black.
    orgl::S_FLOAT_VECTOR4 point{}, normal{};
    // While the door stays open nothing changes here: the stage remains fading out until
    // FinishWarp moves it on.
    if (FwDoorExit(m_from, &point, &normal) != kEntered) {
      if (IFlowUiHooks* ui = g_FrameServices.ui) ui->FadeIn(kRescueFadeIn);
      // Leaving the fading-out stage keeps the next poll from starting the rescue fade again.
      m_stage = EStage::kFadingIn;
    }
  } else if (m_stage == EStage::kFadingIn && fade == IFlowUiHooks::kFadeClear) {
    // Clear ends the warp only after the fade in began, as the screen may still read clear just
    // after BeginWarp.
    Reset();
    return false;
  }
  return true;
}

namespace {

class CAreaMapBattleServices final : public IAreaMapServices {
 public:
  f32 GetTerrainHeight(f32 x, f32 z) override {
    const CStage* stage = g_pBattleMain ? g_pBattleMain->m_stage : nullptr;
    // Without a stage the ground is taken as height 0.
    return stage ? stage->GetTerrainHeight(x, z) : 0.0f;
  }
  bool IsSideScenarioLocked() override {
    // Locked needs all three: a scenario in the side range, an existing HUD state, and its open
    // bit unset.
    return IsScenarioInSideRange(g_BattleGlobals.scenarioId) && g_pBattleEventHudState &&
           !(g_pBattleEventHudState->Data().hudFlags & kEventHudSideScenarioOpen);
  }
  // The list lives in this object rather than in the battle, so the pointer stays valid from one
  // battle to the next.
  GateNoticeList* GetGateNotices() override { return &m_doors; }
  const char* GetAreaNameText(u32) override { NotBuilt(EStandIn::kGetAreaNameText); return nullptr; }

 private:
  GateNoticeList m_doors{};
};

class CAreaMapBattleEffects final : public IAreaMapEffects {
 public:
  EffectHandle PlayEffectOnLayer1(u32 effectId) override {
    IStageEffects* fx = GetStageEffects();
    // With no stage effects the caller gets the invalid handle, and the notify and transform calls
    // below do nothing.
    return fx ? fx->PlayEffectOnLayer1(effectId) : kInvalidEffectHandle;
  }
  bool IsEffectAlive(EffectHandle handle) override { return IsStageEffectAlive(handle); }
  void NotifyEffectEmitters(EffectHandle handle) override {
    if (IStageEffects* fx = GetStageEffects()) fx->NotifyEffectEmitters(handle);
  }
  void SetEffectTransform(EffectHandle handle, const orgl::S_FLOAT_MATRIX44& transform) override {
    if (IStageEffects* fx = GetStageEffects()) fx->SetEffectTransform(handle, transform);
  }
};

}  // namespace

IAreaMapServices* AreaMapBattleServices() {
  static CAreaMapBattleServices services;
  return &services;
}

IAreaMapEffects* AreaMapBattleEffects() {
  static CAreaMapBattleEffects effects;
  return &effects;
}

// Every caller shares this one warp, created on the first call and not owned by the caller.
IFieldWarp* FieldWarp() {
  static CFieldWarp warp;
  return &warp;
}

}  // namespace adapters
