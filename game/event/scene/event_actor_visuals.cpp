#include "game/event/scene/event_actor_visuals.h"

#include <cassert>

#include "game/battle/model/model_pools.h"
#include "game/battle/model/scene_chara_visual.h"
#include "game/data/resources/game_resource_manager.h"
#include "game/data/resources/resource_loaders.h"
#include "game/event/scene/scene_chara_id.h"

namespace {

// The visual's own bone matrices: the root's, then one per bone.
constexpr u32 kMatrixBlockPointer = 0;

orgl::S_FLOAT_MATRIX44*& MatrixBlockOf(CSceneCharaVisual* visual) {
  return reinterpret_cast<orgl::S_FLOAT_MATRIX44*&>(visual->scenePointers[kMatrixBlockPointer]);
}

}  // namespace

orgl::CModelData* CModelCacheSource::FindModel(u32 modelId) {
  CModelCache* cache = g_pGameResourceManager ? g_pGameResourceManager->GetModelCache() : nullptr;
  if (!cache || !cache->IsLoaded(modelId)) return nullptr;
  const auto& entry = cache->Get(modelId);
  if (entry.payload.modelCount == 0) return nullptr;
  return static_cast<orgl::CModelData**>(entry.handle)[0];
}

CModelPoolSet* CEventActorVisuals::Pools() const { return m_pools ? m_pools : g_pModelPoolSet; }
IEventModelSource* CEventActorVisuals::Source() { return m_source ? m_source : &m_cacheSource; }

CSceneCharaVisual* CEventActorVisuals::CreateFromSpec(u32 kind, u32 model, u32 variant, u8) {
  CSceneCharaVisual* visual = Make(model);
  if (visual) {
    visual->modelIdentity[0] = kind;
    visual->modelIdentity[1] = model;
    visual->modelIdentity[2] = variant;
  }
  return visual;
}

CSceneCharaVisual* CEventActorVisuals::CreateFromChara(u32 charaId) {
  CSceneCharaVisual* visual = Make(charaId);
  // Followers that cannot be made leave the actor without them.
  if (visual && g_pSceneCharaTables && HasSceneCharaBoneFollowers(charaId, *g_pSceneCharaTables))
    (void)visual->AttachBoneFollowers(m_heap);
  return visual;
}

CSceneCharaVisual* CEventActorVisuals::Make(u32 modelId) {
  CModelPoolSet* pools = Pools();
  orgl::CModelData* data = Source()->FindModel(modelId);
  if (!pools || !m_heap || !data) return nullptr;
  CSceneCharaVisual* visual = CreateSceneCharaVisual(m_heap);
  if (!visual) return nullptr;
  visual->charaId = modelId;
  visual->modelId = static_cast<i16>(modelId);
  visual->modelInfo = Source()->FindModelInfo(modelId);
  CCharaModelSet* set = pools->AcquireModelSet();
  CGameCharaModel* body = set ? pools->AcquireModel(data, nullptr, nullptr) : nullptr;
  const orgl::S_MODEL_SKELETON* skeleton = body ? orgl::GetObjectSkeleton(*body) : nullptr;
  const u32 bones = skeleton ? skeleton->localBoneCount : 0;
  SPoseBuffer* pose = bones ? pools->AcquirePoseBuffer(bones) : nullptr;
  const orgl::S_ALLOCATION_INFO info = orgl::AllocInfo(orgl::kAllocTagGame);
  void* block = pose ? m_heap->AllocAligned(sizeof(orgl::S_FLOAT_MATRIX44) * (bones + 1), 16, &info) : nullptr;
  if (!block) {
    // A model without bones, or pools run dry: no actor.
    if (pose) pools->ReleasePoseBuffer(&pose);
    if (body) pools->ReleaseModel(&body);
    if (set) pools->ReleaseModelSet(&set);
    DestroySceneCharaVisual(visual, m_heap);
    return nullptr;
  }
  auto* matrices = static_cast<orgl::S_FLOAT_MATRIX44*>(block);
  for (u32 i = 0; i <= bones; ++i) matrices[i] = orgl::kIdentityMatrix;
  MatrixBlockOf(visual) = matrices;
  // The pose's parent table is the skeleton's.
  i16* parents = const_cast<i16*>(pose->parents);
  for (u32 i = 0; i < bones; ++i) {
    const i32 p = skeleton->bones[i].parent;
    parents[i] = static_cast<i16>(p >= 0 && static_cast<u32>(p) < i ? p : -1);
  }
  body->boneMatrices = matrices + 1;
  body->jointMatrices = matrices + 1;
  set->parts[0] = body;
  set->partCount = 1;
  set->poseRecord = pose;
  set->BindBodyModel();
  visual->modelSet = set;
  return visual;
}

void CEventActorVisuals::Release(CSceneCharaVisual* visual) {
  if (!visual) return;
  visual->ReleaseBoneFollowers();
  CModelPoolSet* pools = Pools();
  if (CCharaModelSet* set = visual->modelSet; set && pools) {
    if (set->poseRecord) pools->ReleasePoseBuffer(&set->poseRecord);
    if (set->partCount > 0 && set->parts[0]) pools->ReleaseModel(&set->parts[0]);
    set->partCount = 0;
    pools->ReleaseModelSet(&visual->modelSet);
  }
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
