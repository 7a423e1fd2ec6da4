#pragma once
// The flow states' draw set-ups of the renderer's views: what the battle,
// the event scene, other scenes and the model preview register into the
// views' draw-callback lists. The draw functions belong to the model
// draw-list set, the stage, the effect manager and the scene views; their
// owners fill SViewDrawSeams when they exist (a null entry is skipped).
#include "game/render/draw_callback_list.h"

class CRenderer;

struct SViewDrawSeams {
  // Model draw-list set (null when the scene render object does not exist).
  void (*registerViewLists)(CRenderer* renderer, u32 view) = nullptr;
  void (*registerPlayerViewList)(CRenderer* renderer, u32 player) = nullptr;
  // The battle's stage object.
  void (*registerStageDraws)(CRenderer* renderer, u32 view) = nullptr;
  // Effect manager: present, its three draw lists (0 none) and callbacks.
  bool effectManager = false;
  u64 effectLists[3] = {};
  SceneDrawFunction callDrawListDraw = nullptr;
  SceneDrawFunction callDrawListDrawOpaqueAlternate = nullptr;
  // The effect lists are the effect manager's coordinators: their hooks 1
  // and 4 (null: the model lists' callbacks above).
  SceneDrawFunction effectListDraw = nullptr;
  SceneDrawFunction effectListDrawAlternate = nullptr;
  SceneDrawFunction effectGeometry = nullptr;
  ClusterDrawFunction effectCluster = nullptr;
  // Local lights of a scene view into the cluster list, and the views.
  ClusterDrawFunction submitLocalLights = nullptr;
  u64 battleSceneView = 0, eventSceneView = 0, otherSceneView = 0;
  ClusterDrawFunction eventSceneLights = nullptr;
  // Whether the figure-plane set exists, and its extra static draw list
  // object with the draw that runs it.
  bool (*figurePlaneManager)() = nullptr;
  u64 extraStaticList = 0;
  SceneDrawFunction extraStaticDraw = nullptr;
  u32 (*currentFlowState)() = nullptr;
  // Scene render object: draw parameter (null = its default) and selection.
  void (*setSceneDrawParameter)(const void* parameter) = nullptr;
  void (*setSceneSelection)(u32 selection) = nullptr;
};

void SetViewDrawSeams(const SViewDrawSeams& seams);
const SViewDrawSeams& GetViewDrawSeams();

// Each acts on g_pRenderer (nothing without one) and returns 1.
u32 ResetAllViewDrawLists();
u32 SetupModelViewDraws();
u32 SetupBattleViewDraws();
u32 SetupEventViewDraws();
u32 SetupSceneViewDraws();
u32 SetDefaultPassFlags();
// record: {draw parameter pointer, u32 selection}.
struct SSceneDrawParam {
  const void* parameter;
  u32 selection;
};
u32 SetSceneDrawParam(const SSceneDrawParam& record);
u32 ResetSceneDrawParam();
