#include "game/stage/stage_scene_builder.h"

#include <cassert>
#include <new>

#include "engine/core/resource.h"

namespace {

constexpr u64 kBuilderStack = 1024;
constexpr u32 kBuilderPriorityIndex = 3;

}  // namespace

CStageSceneBuilder* CStageSceneBuilder::Create(orgl::IMemoryAllocator* allocator, orgl::CDX11System* system,
                                               const StageSceneBuilderSetup& setup) {
  void* memory = allocator->Alloc(sizeof(CStageSceneBuilder), &orgl::kAllocInfoGame);
  if (!memory) return nullptr;
  auto* builder = new (memory) CStageSceneBuilder();
  builder->m_allocator = allocator;
  builder->m_setup = setup;
  bool ok = builder->m_changed.Init(false, false);
  ok = ok && builder->m_progress.Init(false, false);
  ok = ok && builder->m_idle.Init(true, true);
  if (ok) {
    builder->m_thread = system->CreateThread(ThreadMain, builder, kBuilderStack, kBuilderPriorityIndex, 0,
                                             "CStageSceneBuilder");
    ok = builder->m_thread != nullptr;
  }
  if (!ok) {
    builder->Destroy();
    return nullptr;
  }
  return builder;
}

void CStageSceneBuilder::Destroy() {
  orgl::IMemoryAllocator* allocator = m_allocator;
  this->~CStageSceneBuilder();
  allocator->Free(this);
}

CStageSceneBuilder::~CStageSceneBuilder() {
  if (m_thread) {
    __atomic_store_n(&m_stop, 1u, __ATOMIC_SEQ_CST);
    m_thread->Start();
    m_thread->Join();
    orgl::ReleaseResourceRef(m_thread);
    m_thread = nullptr;
  }
  m_idle.Destroy();
  m_progress.Destroy();
  m_changed.Destroy();
}

// ---- main-thread side -------------------------------------------------------------

void CStageSceneBuilder::SetView(u32 slot, const StageViewRecord& view) {
  assert(slot < 2);
  CBroadcastEventLock hold(m_changed);
  m_view[slot] = view;
  m_viewGiven[slot] = 1;
  m_changed.Signal();
}

void CStageSceneBuilder::SetLightRequest(u32 slot, const StageLightRequest& light) {
  assert(slot < 2);
  CBroadcastEventLock hold(m_changed);
  StageLightRequest& kept = m_light[slot];
  kept.cascadeCount = light.cascadeCount;
  if (light.cascadeCount != 0) {
    kept.direction = light.direction;
    for (u32 i = 0; i < 4; ++i) kept.splitDistance[i] = light.splitDistance[i];
    kept.doubledFieldOfView = light.doubledFieldOfView;
  }
  m_lightGiven[slot] = 1;
  m_changed.Signal();
}

void CStageSceneBuilder::SetSecondView(u32 slot, const StageSecondViewRecord& second) {
  assert(slot < 2);
  CBroadcastEventLock hold(m_changed);
  m_secondView[slot] = second;
  m_secondViewGiven[slot] = 1;
  m_changed.Signal();
}

void CStageSceneBuilder::SetInputsComplete() {
  CBroadcastEventLock hold(m_changed);
  m_inputsComplete = 1;
  m_changed.Signal();
}

bool CStageSceneBuilder::BeginCycle(u32 slotMask) {
  CBroadcastEventLock idle(m_idle);
  if (!m_idle.IsSet()) return false;
  {
    CBroadcastEventLock changed(m_changed);
    m_activeSlots = slotMask & 3u;
    m_inputsComplete = 0;
    for (u32 slot = 0; slot < 2; ++slot) {
      if (!(m_activeSlots & (1u << slot))) continue;
      m_viewGiven[slot] = m_lightGiven[slot] = m_secondViewGiven[slot] = 0;
      m_requested[slot] = kStepsRequested;
      m_running[slot] = kStepsRunning;
    }
  }
  {
    CBroadcastEventLock progress(m_progress);
    for (u32 slot = 0; slot < 2; ++slot) {
      if (!(m_activeSlots & (1u << slot))) continue;
      m_finished[slot] = 0;
      m_objectsGathered[slot] = 0;
      m_instancesCulled[slot] = 0;
    }
  }
  m_idle.Reset();
  m_thread->Start();
  return true;
}

void CStageSceneBuilder::WaitForFlag(const u32 (&flags)[2]) {
  for (u32 slot = 0; slot < 2; ++slot) {
    if (!(m_activeSlots & (1u << slot))) continue;
    for (;;) {
      {
        CBroadcastEventLock idle(m_idle);
        if (m_idle.IsSet()) break;
      }
      CBroadcastEventLock progress(m_progress);
      if (flags[slot]) break;
      m_progress.Wait(plat::INFINITE);
      if (flags[slot]) break;
    }
  }
}

void CStageSceneBuilder::WaitObjectsGathered() { WaitForFlag(m_objectsGathered); }
void CStageSceneBuilder::WaitInstancesCulled() { WaitForFlag(m_instancesCulled); }

void CStageSceneBuilder::EndCycle() {
  SignalChanged();
  CBroadcastEventLock idle(m_idle);
  m_idle.Wait(plat::INFINITE);
}

void CStageSceneBuilder::OnJobDone(StageJobRecord* /*record*/) { SignalChanged(); }

void CStageSceneBuilder::SignalChanged() {
  CBroadcastEventLock hold(m_changed);
  m_changed.Signal();
}

void CStageSceneBuilder::SignalProgress() {
  CBroadcastEventLock hold(m_progress);
  m_progress.Signal();
}

// ---- builder thread ------------------------------------------------------------------

u32 CStageSceneBuilder::ThreadMain(orgl::CDX11SimpleThread* thread, void* argument) {
  auto* builder = static_cast<CStageSceneBuilder*>(argument);
  while (!__atomic_load_n(&builder->m_stop, __ATOMIC_SEQ_CST)) {
    builder->RunCycle();
    plat::WaitForSingleObject(thread->GetStartEvent(), plat::INFINITE);
  }
  return 0;
}

void CStageSceneBuilder::RunCycle() {
  for (;;) {
    {
      CBroadcastEventLock hold(m_changed);
      m_changed.Wait(plat::INFINITE);
    }
    u32 idleSlots = 0;
    for (u32 slot = 0; slot < 2; ++slot) {
      if (!(m_activeSlots & (1u << slot)) || (m_requested[slot] == 0 && m_running[slot] == 0)) {
        ++idleSlots;
        continue;
      }
      for (u32 step = 0; step < 8; ++step) {
        const u32 bit = 1u << step;
        if (m_running[slot] & bit) {
          if (!IsStepFinished(slot, step)) continue;
          {
            CBroadcastEventLock hold(m_progress);
            m_finished[slot] |= bit;
          }
          m_running[slot] &= ~bit;
          SignalChanged();
          SignalProgress();
        } else if ((m_requested[slot] & bit) && (m_finished[slot] & kPrerequisites[step]) == kPrerequisites[step]) {
          StartStep(slot, step);
          m_running[slot] |= bit;
          m_requested[slot] &= ~bit;
          SignalChanged();
        }
      }
    }
    if (idleSlots == 2) break;
  }
  ++m_cyclesRun;
  SignalProgress();
  CBroadcastEventLock hold(m_idle);
  m_idle.Signal();
}

bool CStageSceneBuilder::StartStep(u32 slot, u32 step) {
  StageJobHolder* holder = &m_holders[slot][step - 4];
  *holder = StageJobHolder{};
  StageViewRecord view;
  {
    CBroadcastEventLock hold(m_changed);
    view = m_view[slot];
    if (step == 4) {
      const StageSecondViewRecord& second = m_secondView[slot];
      BuildCullingPlanes(view.viewProjection, m_light[slot], second.present ? &second.view.viewProjection : nullptr,
                         &m_planes[slot]);
    }
  }
  IStageJobPosts* posts = m_setup.posts;
  // A job that cannot be started leaves the holder empty: the step then
  // finishes with nothing posted.
  switch (step) {
    case 4:
      if (!m_setup.manager || !m_setup.results[slot]) return false;
      return StartCellSpanJob(holder, m_setup.manager, m_planes[slot], m_setup.grid, m_setup.results[slot], this);
    case 5:
      return posts && posts->StartObjectGatheringJob(holder, slot, view, m_planes[slot], this);
    case 6:
      return posts && posts->StartInstanceCullingJob(holder, slot, view, m_planes[slot], this);
    case 7:
      return posts && posts->StartDrawItemJob(holder, slot, this);
    default:
      assert(!"steps 0-3 have no start");
      return false;
  }
}

bool CStageSceneBuilder::FinishJob(StageJobHolder* holder) {
  if (!holder->slot) return true;
  if (!IsJobDone(*holder->slot, false)) return false;
  holder->manager->ReleaseJob(holder->slot);
  *holder = StageJobHolder{};
  return true;
}

bool CStageSceneBuilder::IsStepFinished(u32 slot, u32 step) {
  switch (step) {
    case 0:
    case 1:
    case 2:
    case 3: {
      CBroadcastEventLock hold(m_changed);
      const u32 given[4] = {m_viewGiven[slot], m_lightGiven[slot], m_secondViewGiven[slot], m_inputsComplete};
      return given[step] != 0;
    }
    default:
      break;
  }
  if (!FinishJob(&m_holders[slot][step - 4])) return false;
  if (step == 5 || step == 6) {
    CBroadcastEventLock hold(m_progress);
    (step == 5 ? m_objectsGathered : m_instancesCulled)[slot] = 1;
  }
  return true;
}
