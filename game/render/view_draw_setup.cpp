/*
 * Registers the draw callbacks of view 0 for the battle, event and other scenes, and a smaller set
 * for the model preview. Owners store their callbacks and list handles in one shared record
 * through SetViewDrawSeams, and the set-ups read it when they are called. The full set-ups share
 * SetupView0, which resets the view blocks before it adds anything; the kind passed in decides the
 * scene view, the event lights and the player lists.
 */
#include "game/render/view_draw_setup.h"

#include "game/render/renderer.h"
#include "game/data/flow_state_ids.h"

namespace {

SViewDrawSeams g_viewDrawSeams;

enum ESetupKind { eSETUP_BATTLE, eSETUP_EVENT, eSETUP_SCENE };

// The effect manager's, the local lights' and the figure plane's draws of view 0.
void RegisterSharedDraws(CRenderer* r, ESetupKind kind) {
  const SViewDrawSeams& s = g_viewDrawSeams;
  if (s.effectManager) {
    const u64 l1 = s.effectLists[0], l2 = s.effectLists[1], l3 = s.effectLists[2];
    // The effect manager's own callbacks win; each falls back separately to the model lists'
    // callback when null.
    const SceneDrawFunction draw = s.effectListDraw ? s.effectListDraw : s.callDrawListDraw;
    const SceneDrawFunction alternate =
        s.effectListDrawAlternate ? s.effectListDrawAlternate : s.callDrawListDrawOpaqueAlternate;
    r->AddMainDraw(0, 5, 2, l2, draw);
    r->AddMainDraw(0, 0, 2, l1, draw);
    r->AddGeometryDraw(0, 5, 0, 2, l1, s.effectGeometry);
    r->AddFinalDraw(0, 5, 2, l2, alternate);
    r->AddFinalDraw(0, 0, 2, l1, alternate);
    if (l3) r->AddParticleDraw(0, 0, l3, draw);
    r->AddClusterDraw(0, s.effectCluster, 0);
  }
  if (kind == eSETUP_EVENT && s.eventSceneLights) r->AddClusterDraw(0, s.eventSceneLights, 0);
  const u64 view = kind == eSETUP_BATTLE ? s.battleSceneView : kind == eSETUP_EVENT ? s.eventSceneView
                                                                                    : s.otherSceneView;
  r->SetClusterPrepareCallback(0, s.submitLocalLights, view);
  const bool eventState = s.currentFlowState && s.currentFlowState() == eSTATE_BATTLE_CUTSCENE;
  // Only a battle set-up during the battle cutscene state leaves the figure plane's list out;
  // event and scene set-ups add it in that state too. Without a currentFlowState callback the
  // state counts as not the cutscene.
  if (s.figurePlaneManager && s.figurePlaneManager() && (kind != eSETUP_BATTLE || !eventState)) {
    r->AddMainDraw(0, 3, 0, s.extraStaticList, s.extraStaticDraw);
    r->AddFinalDraw(0, 3, 0, s.extraStaticList, s.extraStaticDraw);
  }
}

u32 SetupView0(ESetupKind kind) {
  CRenderer* r = g_pRenderer;
  if (!r) return 1;
  const SViewDrawSeams& s = g_viewDrawSeams;
  // Must come before the registrations below, or it would drop what they add.
  r->ResetViewBlocks();
  if (s.registerViewLists) s.registerViewLists(r, 0);
  if (s.registerStageDraws) s.registerStageDraws(r, 0);
  RegisterSharedDraws(r, kind);
  if (kind == eSETUP_BATTLE && s.registerPlayerViewList) {
    for (u32 p = 0; p < 2; ++p) s.registerPlayerViewList(r, p);
  }
  return 1;
}

}  // namespace

// Replaces the whole record, so entries left null in the argument also clear earlier ones. An
// owner that fills only its own part should start from a copy of GetViewDrawSeams.
void SetViewDrawSeams(const SViewDrawSeams& seams) { g_viewDrawSeams = seams; }
const SViewDrawSeams& GetViewDrawSeams() { return g_viewDrawSeams; }

u32 ResetAllViewDrawLists() {
  if (g_pRenderer) g_pRenderer->ResetViewBlocks();
  return 1;
}

// Takes only the model lists of view 0: no stage, effect, light or figure-plane draws.
u32 SetupModelViewDraws() {
  ResetAllViewDrawLists();
  if (g_pRenderer && g_viewDrawSeams.registerViewLists) g_viewDrawSeams.registerViewLists(g_pRenderer, 0);
  return 1;
}

u32 SetupBattleViewDraws() { return SetupView0(eSETUP_BATTLE); }
u32 SetupEventViewDraws() { return SetupView0(eSETUP_EVENT); }
u32 SetupSceneViewDraws() { return SetupView0(eSETUP_SCENE); }

u32 SetDefaultPassFlags() {
  if (g_pRenderer) g_pRenderer->SetPassFlags(1, 1);
  return 1;
}

// Needs no renderer: both values go straight to the scene render object's callbacks.
u32 SetSceneDrawParam(const SSceneDrawParam& record) {
  if (g_viewDrawSeams.setSceneDrawParameter) g_viewDrawSeams.setSceneDrawParameter(record.parameter);
  if (g_viewDrawSeams.setSceneSelection) g_viewDrawSeams.setSceneSelection(record.selection);
  return 1;
}

u32 ResetSceneDrawParam() {
  if (g_viewDrawSeams.setSceneDrawParameter) g_viewDrawSeams.setSceneDrawParameter(nullptr);
  if (g_viewDrawSeams.setSceneSelection) g_viewDrawSeams.setSceneSelection(0xFFFFFFFFu);
  return 1;
}
