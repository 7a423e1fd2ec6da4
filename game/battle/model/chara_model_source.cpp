/*
 * Hands the battle's character model sets to the model update system. GetModelCount walks the
 * pools and lists the sets in m_sets; the state and recording calls then pick them by index, so a
 * count has to come first and an index holds until the next one.
 */
#include "game/battle/model/chara_model_source.h"

#include <algorithm>
#include <cassert>

#include "engine/cloth/cloth_simulation.h"
#include "engine/scene/model_object_operations.h"
#include "game/battle/battle_services.h"
#include "game/battle/model/model_recording.h"

u32 CCharaModelSource::GetModelCount() {
  m_count = 0;
  if (!g_pModelPoolSet) return 0;
  // A set past the 768 places of m_sets is left out, so it is neither recorded nor given buffers
  // through this source.
  ForEachUpdatableModelSet(*g_pModelPoolSet, ~0u, false, [&](CCharaModelSet& set) {
    if (m_count < std::size(m_sets)) m_sets[m_count++] = &set;
  });
  return m_count;
}

orgl::S_CHARACTER_MODEL_STATE CCharaModelSource::GetModelState(u32 model) {
  assert(model < m_count);
  // No matrices of the system's own: the set binds its buffers while it records.
  return {0, m_sets[model]->layerMask, 0, 1};
}

void CCharaModelSource::RecordModelMotionUpdate(u32 model, orgl::CModelObjectChannel* channel,
                                                orgl::S_FRAME_BUFFER* work, f32 step) {
  assert(model < m_count);
  CCharaModelSet* set = m_sets[model];
  orgl::S_FRAME_BUFFER* arena =
      orgl::g_pModelUpdateSystem ? orgl::CurrentFrameBuffer(orgl::g_pModelUpdateSystem->GetBuffers()) : work;
  IBattleWorldPads* pads = g_BattleWorldServices.pads;
  const bool thirtyFps = pads && pads->FrameMode() == 2;
  CChannelBlockSink sink(channel);
  // A set without joint matrices records nothing, yet its buffers are still bound below. Without
  // pads thirtyFps is false.
  if (set->poseView.jointMatrices) RecordModelSetUpdate(set, &sink, arena, step, thirtyFps);
  BindModelSetFrameBuffers(set, arena);
}

bool CCharaModelSource::Initialize(orgl::IMemoryAllocator* allocator) { return CreateModelPoolSet(allocator, m_sizes); }

CCharaModelSource* GetCharaModelSource() {
  static CCharaModelSource source;
  return &source;
}

const orgl::S_MODEL_UPDATE_SERVICES* GetCharaModelUpdateServices() {
  static const orgl::S_MODEL_UPDATE_SERVICES services = {GetCharaModelSource(), nullptr, orgl::GetClothSimulation(),
                                                         orgl::GetModelObjectOperations()};
  return &services;
}
