#include "game/event/scene/event_actor_visuals.h"

#include <cassert>

#include "game/battle/battle_services.h"
#include "game/battle/model/model_pools.h"
#include "game/battle/model/model_recording.h"
#include "game/battle/model/scene_chara_visual.h"
#include "game/event/scene/scene_chara_id.h"

namespace {

// The visual's own bone matrices: the root's, then one per bone.
constexpr u32 kMatrixBlockPointer = 0;

orgl::S_FLOAT_MATRIX44*& MatrixBlockOf(CSceneCharaVisual* visual) {
  return reinterpret_cast<orgl::S_FLOAT_MATRIX44*&>(visual->scenePointers[kMatrixBlockPointer]);
}

}  // namespace

bool CEventActorVisuals::IsReady() { return g_pModelPoolSet && g_BattleWorldServices.modelResources; }

CSceneCharaVisual* CEventActorVisuals::CreateFromSpec(u32 kind, u32 model, u32 variant, u8 specByte) {
  // Kinds come from event files: past the last one there is no route.
  if (kind >= kSpecKinds) return nullptr;
  CSceneCharaVisual* visual = Make({ERoute::eModelInfo, kind, model, variant, specByte});
  if (visual) {
    visual->modelIdentity[0] = kind;
    visual->modelIdentity[1] = model;
    visual->modelIdentity[2] = variant;
  }
  return visual;
}

CSceneCharaVisual* CEventActorVisuals::CreateFromChara(u32 modelId) {
  CSceneCharaVisual* visual = Make({ERoute::eModelId, 0, modelId});
  // Followers that cannot be made leave the actor without them.
  if (visual && g_pSceneCharaTables && HasSceneCharaBoneFollowers(modelId, *g_pSceneCharaTables))
    (void)visual->AttachBoneFollowers(m_heap);
  return visual;
}

CSceneCharaVisual* CEventActorVisuals::CreateFromCharaWithOption(u32 modelId) {
  CSceneCharaVisual* visual = Make({ERoute::eModelIdOption, 0, modelId});
  if (visual && g_pSceneCharaTables && HasSceneCharaBoneFollowers(modelId, *g_pSceneCharaTables))
    (void)visual->AttachBoneFollowers(m_heap);
  return visual;
}

CSceneCharaVisual* CEventActorVisuals::CreateFromRecord(const CCharaLookRecord* record) {
  if (!record) return nullptr;
  SRequest request{ERoute::eRecord};
  request.record = record;
  return Make(request);
}

CSceneCharaVisual* CEventActorVisuals::Make(const SRequest& request) {
  if (!m_heap || !IsReady()) return nullptr;
  CSceneCharaVisual* visual = CreateSceneCharaVisual(m_heap);
  if (!visual) return nullptr;
  bool built = false;
  switch (request.route) {
    case ERoute::eModelInfo:
      built = visual->CreateFromModelInfo(static_cast<u8>(request.kind), request.model,
                                          static_cast<u8>(request.variant), request.specByte, false, 0);
      break;
    case ERoute::eModelId:
    case ERoute::eModelIdOption:
      built = visual->CreateFromModelId(request.model, true, request.route == ERoute::eModelIdOption, 0);
      break;
    case ERoute::eRecord:
      built = visual->CreateFromCustomRecord(request.record, true, 0);
      break;
  }
  CCharaModelSet* set = built ? visual->modelSet : nullptr;
  CGameCharaModel* body = set && set->partCount > 0 ? set->parts[0] : nullptr;
  const orgl::S_MODEL_SKELETON* skeleton = body ? orgl::GetObjectSkeleton(*body) : nullptr;
  const u32 bones = skeleton ? skeleton->localBoneCount : 0;
  const orgl::S_ALLOCATION_INFO info = orgl::AllocInfo(orgl::kAllocTagGame);
  // The bone matrices are the visual's for its whole life: a posing takes nothing.
  void* block = bones ? m_heap->AllocAligned(sizeof(orgl::S_FLOAT_MATRIX44) * (bones + 1), 16, &info) : nullptr;
  if (!block) {
    // A model without bones, or the models not loaded: no actor.
    visual->Release();
    DestroySceneCharaVisual(visual, m_heap);
    return nullptr;
  }
  auto* matrices = static_cast<orgl::S_FLOAT_MATRIX44*>(block);
  for (u32 i = 0; i <= bones; ++i) matrices[i] = orgl::kIdentityMatrix;
  MatrixBlockOf(visual) = matrices;
  body->boneMatrices = matrices + 1;
  body->jointMatrices = matrices + 1;
  set->BindBodyModel();
  // The attachments hang on the body's matrices.
  ShareJointMatrices(set);
  // The scene's id of the character: its model (the record's body model for a special person).
  visual->charaId = request.route == ERoute::eRecord ? static_cast<u32>(visual->modelId) : request.model;
  visual->modelInfo = Source()->FindModelInfo(request.model);
  return visual;
}

void CEventActorVisuals::Release(CSceneCharaVisual* visual) {
  if (!visual) return;
  visual->ReleaseBoneFollowers();
  // Back to the pools: parts, attachments, rig and pose buffer.
  visual->Release();
  if (orgl::S_FLOAT_MATRIX44* matrices = MatrixBlockOf(visual)) m_heap->Free(matrices);
  DestroySceneCharaVisual(visual, m_heap);
}

bool CEventActorVisuals::GetBoneMatrix(CSceneCharaVisual* visual, u32 bone, orgl::S_FLOAT_MATRIX44* out) {
  const orgl::S_FLOAT_MATRIX44* m = visual ? visual->GetBoneMatrix(bone) : nullptr;
  if (!m) return false;
  *out = *m;
  return true;
}

void CEventActorVisuals::SetShown(CSceneCharaVisual* visual, bool shown) {
  constexpr u32 kPair = kSceneVisualHighlight | kSceneVisualHighlightPair;
  visual->stateWord = shown ? visual->stateWord | kPair : visual->stateWord & ~kPair;
  visual->shown = shown ? 1 : 0;
  if (visual->modelSet) {
    visual->modelSet->flags = shown ? visual->modelSet->flags | kModelSetDrawn : visual->modelSet->flags & ~kModelSetDrawn;
  }
}

void CEventActorVisuals::Pose(CSceneCharaVisual* visual, const EventActorPose& actor) {
  SSceneVisualPose pose;
  pose.motion = actor.motion ? actor.motion->motion : nullptr;
  pose.time = actor.time;
  pose.world = actor.world;
  pose.rootFlag = actor.rootFlag;
  pose.partMask = actor.partMask;
  pose.clothVector = actor.clothVector;
  pose.clothReset = actor.clothReset;
  pose.step = visual->frameStep;
  if (actor.motion) {
    // A blend record without motion B: its time samples the face.
    pose.blend = true;
    pose.timeB = actor.faceTime;
  }
  (void)visual->UpdatePose(pose);
}
