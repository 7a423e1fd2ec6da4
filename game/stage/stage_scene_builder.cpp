/*
 * Runs one visibility cycle per frame on a builder thread while the main thread feeds it.
 * BeginCycle resets the slot state and starts the thread, the setters deliver the inputs, and
 * RunCycle moves each step from requested to running to finished as its prerequisites are met.
 * Three events carry control: m_changed wakes the builder for new inputs and finished jobs,
 * m_progress wakes the main thread's waits, and m_idle marks the end of the cycle. Inputs have to
 * come after BeginCycle, which clears the record of what was given.
 */
#include "game/stage/stage_scene_builder.h"

#include <cassert>
#include <cmath>
#include <new>

#include "engine/core/resource.h"
#include "engine/scene/camera.h"
#include "engine/scene/occluder_volume.h"
#include "game/stage/stage_flow.h"
#include "game/data/flow_state_ids.h"

namespace {

constexpr u64 kBuilderStack = 1024;
constexpr u32 kBuilderPriorityIndex = 3;
// Compared with each axis on its own, not with the distance: an offset of (9999, 9999, 0) still
// moves the camera.
constexpr f32 kPullBackReach = 10000.0f;

}  // namespace

void PullBackEventSceneCamera(StageViewRecord* view) {
  orgl::S_FLOAT_VECTOR4& eye = view->eye;
  orgl::S_FLOAT_VECTOR4& target = view->target;
  // The offset is taken once, before either point moves, so both shift equally and the view
  // direction is kept. With eye.x 100 and target.x 130, d[0] is 30 and at scale 3 eye.x becomes 10
  // and target.x 40.
  const f32 d[3] = {target.x - eye.x, target.y - eye.y, target.z - eye.z};
  if (std::fabs(d[0]) < kPullBackReach && std::fabs(d[1]) < kPullBackReach && std::fabs(d[2]) < kPullBackReach) {
    const bool negative = eye.x < 0.0f || eye.y < 0.0f || eye.z < 0.0f || target.x < 0.0f || target.y < 0.0f ||
                          target.z < 0.0f;
    const f32 scale = negative ? 1.0f : 3.0f;
    eye.x -= d[0] * scale, eye.y -= d[1] * scale, eye.z -= d[2] * scale;
    target.x -= d[0] * scale, target.y -= d[1] * scale, target.z -= d[2] * scale;
  }
  // The engine camera under the game's: the game camera's extras (its basis)
  // are not read here, its view-projection is the engine camera's.
  orgl::CCamera camera(*view);
  camera.Update(true, true);
  view->viewProjection = camera.viewProjection;
}

CStageSceneBuilder* CStageSceneBuilder::Create(orgl::IMemoryAllocator* allocator, orgl::CDX11System* system,
                                               const StageSceneBuilderSetup& setup) {
  void* memory = allocator->Alloc(sizeof(CStageSceneBuilder), &orgl::kAllocInfoGame);
  if (!memory) return nullptr;
  auto* builder = new (memory) CStageSceneBuilder();
  builder->m_allocator = allocator;
  builder->m_setup = setup;
  // The thread comes last because it waits on these events as soon as it runs a cycle. After a
  // failure the remaining steps are skipped and m_thread stays null, which tells the destructor
  // there is nothing to join.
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
  // Copied out first: the member is gone once the destructor has run.
  orgl::IMemoryAllocator* allocator = m_allocator;
  this->~CStageSceneBuilder();
  allocator->Free(this);
}

CStageSceneBuilder::~CStageSceneBuilder() {
  if (m_thread) {
    // The stop flag is set before Start, so the woken thread sees it at the top of ThreadMain's
    // loop and leaves without running another cycle. The join has to precede the destruction of
    // the events, which the thread uses.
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
  // Works on the stored copy and relies on the flow state BeginCycle read, so the whole cycle
  // follows one state even if the game's changes meanwhile.
  if (m_flowState == eSTATE_EVENT_SCENE) PullBackEventSceneCamera(&m_view[slot]);
  m_viewGiven[slot] = 1;
  m_changed.Signal();
}

void CStageSceneBuilder::SetLightRequest(u32 slot, const StageLightRequest& light) {
  assert(slot < 2);
  CBroadcastEventLock hold(m_changed);
  StageLightRequest& kept = m_light[slot];
  kept.cascadeCount = light.cascadeCount;
  // With no cascades only the count is taken over; the other fields keep their earlier values.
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
  // One flag serves both slots, so it is set after the inputs of every active slot.
  m_inputsComplete = 1;
  m_changed.Signal();
}

bool CStageSceneBuilder::BeginCycle(u32 slotMask) {
  CBroadcastEventLock idle(m_idle);
  if (!m_idle.IsSet()) return false;
  {
    CBroadcastEventLock changed(m_changed);
    m_activeSlots = slotMask & kEverySlot;
    m_inputsComplete = 0;
    m_flowState = GetStageFlowState();
    for (u32 slot = 0; slot < kSlotCount; ++slot) {
      if (!(m_activeSlots & (1u << slot))) continue;
      // Only active slots are reset. An inactive slot keeps the finished steps and results of its
      // last cycle.
      m_viewGiven[slot] = m_lightGiven[slot] = m_secondViewGiven[slot] = 0;
      // Steps 4-7 (0xF0) begin as requested. Steps 0-3 (0x0F) begin as running, since they have
      // nothing to start and only wait for input.
      m_requested[slot] = kStepsRequested;
      m_running[slot] = kStepsRunning;
    }
  }
  {
    CBroadcastEventLock progress(m_progress);
    for (u32 slot = 0; slot < kSlotCount; ++slot) {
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

// Returns when the flag is up in every active slot, or at once when no cycle is open. The flag is
// tested under the lock it is set under before the wait begins, so one raised earlier is not
// missed.
void CStageSceneBuilder::WaitForFlag(const u32 (&flags)[2]) {
  for (u32 slot = 0; slot < kSlotCount; ++slot) {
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
  // The extra signal gives the builder a pass even when no input will cause one, as in a cycle
  // begun with an empty mask. The wait below has no timeout: it ends only if every active slot
  // gets all its inputs.
  SignalChanged();
  CBroadcastEventLock idle(m_idle);
  m_idle.Wait(plat::INFINITE);
}

void CStageSceneBuilder::RunOutCycle() {
  {
    // Cycles begin on this thread only: an idle builder stays idle.
    CBroadcastEventLock idle(m_idle);
    if (m_idle.IsSet()) return;
  }
  {
    CBroadcastEventLock hold(m_changed);
    for (u32 slot = 0; slot < kSlotCount; ++slot) {
      if (!m_viewGiven[slot]) m_view[slot] = StageViewRecord{};
      if (!m_lightGiven[slot]) m_light[slot] = StageLightRequest{};
      // An empty record has present 0, so step 4 builds the planes without a second view.
      if (!m_secondViewGiven[slot]) m_secondView[slot] = StageSecondViewRecord{};
      m_viewGiven[slot] = m_lightGiven[slot] = m_secondViewGiven[slot] = 1;
    }
    m_inputsComplete = 1;
    m_changed.Signal();
  }
  WaitObjectsGathered();
  WaitInstancesCulled();
  EndCycle();
}

// Only wakes the builder; the next pass of RunCycle finds the finished job by polling the holders.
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
    for (u32 slot = 0; slot < kSlotCount; ++slot) {
      if (!(m_activeSlots & (1u << slot)) || (m_requested[slot] == 0 && m_running[slot] == 0)) {
        ++idleSlots;
        continue;
      }
      // Prerequisites are always lower-numbered steps, so one ascending pass can finish steps 0-2
      // and start step 4 right after, once m_finished contains 0x07.
      for (u32 step = 0; step < 8; ++step) {
        const u32 bit = 1u << step;
        if (m_running[slot] & bit) {
          if (!IsStepFinished(slot, step)) continue;
          {
            CBroadcastEventLock hold(m_progress);
            m_finished[slot] |= bit;
          }
          m_running[slot] &= ~bit;
          // Asks for another pass. After step 7 the slot counts as idle only when the next pass
          // looks at it, and without this signal the loop would wait forever.
          SignalChanged();
          SignalProgress();
        } else if ((m_requested[slot] & bit) && (m_finished[slot] & kPrerequisites[step]) == kPrerequisites[step]) {
          // The result is ignored on purpose of the flow: a step that could not start still
          // becomes running and finishes on a later pass through its empty holder. The signal
          // below brings that pass, as no job would.
          StartStep(slot, step);
          m_running[slot] |= bit;
          m_requested[slot] &= ~bit;
          SignalChanged();
        }
      }
    }
    if (idleSlots == 2) break;
  }
  // Counted before m_idle is signalled, so a reader returning from EndCycle sees the new value.
  ++m_cyclesRun;
  SignalProgress();
  CBroadcastEventLock hold(m_idle);
  m_idle.Signal();
}

bool CStageSceneBuilder::StartStep(u32 slot, u32 step) {
  // Holders exist for steps 4-7 only, hence the offset; steps 0-3 are never requested and do not
  // get here.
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
  bool started = false;
  switch (step) {
    case 4:
      started = m_setup.manager && m_setup.results[slot] &&
                StartCellSpanJob(holder, m_setup.manager, m_planes[slot], m_setup.grid, m_setup.results[slot], this);
      break;
    case 5:
      // Step 4's job is done: its row spans are final here.
      if (m_flowState == eSTATE_EVENT_SCENE && m_setup.results[slot]) {
        CStageCullingResult* result = m_setup.results[slot];
        // The smaller row count keeps the edit within the result's row spans: 6 grid rows against
        // 4 result rows gives 4.
        const u32 rows = m_setup.grid.rowCount < result->GetRowCount() ? m_setup.grid.rowCount : result->GetRowCount();
        KeepOneVisibleCell(result->GetRowSpans(), rows);
      }
      started = posts && posts->StartObjectGatheringJob(holder, slot, view, m_planes[slot], this);
      break;
    case 6:
      started = posts && posts->StartInstanceCullingJob(holder, slot, view, m_planes[slot], this);
      break;
    case 7:
      started = posts && posts->StartDrawItemJob(holder, slot, this);
      break;
    default:
      assert(!"steps 0-3 have no start");
      break;
  }
  // A job that cannot be started leaves the holder without a record (the
  // step then finishes with nothing posted) or with a record whose refused
  // post set it done; either way there is no list to finish.
  if (!started) holder->output = StageJobOutput{};
  return started;
}

// False while the job runs. Otherwise it clamps the list's count, gives the record back and
// empties the holder, so a repeated call returns true without releasing twice.
bool CStageSceneBuilder::FinishJob(StageJobHolder* holder) {
  if (!holder->slot) return true;
  if (!IsJobDone(*holder->slot, false)) return false;
  StageJobOutput& output = holder->output;
  // Jobs may count past the end of their list: a count of 7 with capacity 4 becomes 4, so readers
  // stay inside it.
  if (output.count && *output.count > output.capacity) *output.count = output.capacity;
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
  StageJobHolder& holder = m_holders[slot][step - 4];
  // Copied before FinishJob empties the holder; the count pointer still leads to the clamped
  // count.
  const StageJobOutput output = holder.output;
  if (!FinishJob(&holder)) return false;
  // The flags go up only after the lists are final: the main thread may read
  // them as soon as it sees a flag.
  if (step == 5) {
    FinishGathering(slot, output);
    CBroadcastEventLock hold(m_progress);
    m_objectsGathered[slot] = 1;
  } else if (step == 6) {
    FinishInstanceCulling(slot, output);
    CBroadcastEventLock hold(m_progress);
    m_instancesCulled[slot] = 1;
  }
  return true;
}

void CStageSceneBuilder::FinishGathering(u32 slot, const StageJobOutput& output) {
  // Cleared first so that every early return reports no hidden objects.
  m_hiddenObjects[slot] = 0;
  IStageVisibilityData* data = m_setup.data;
  if (!data || !output.items || !output.count || m_flowState == eSTATE_BATTLE_CUTSCENE) return;
  const orgl::COccluder* occluder = data->GetOccluder(slot);
  if (!occluder) return;
  m_hiddenObjects[slot] =
      HideOccludedObjects(*occluder, data, static_cast<StageGatheredObject*>(output.items), *output.count);
}

void CStageSceneBuilder::FinishInstanceCulling(u32 slot, const StageJobOutput& output) {
  IStageVisibilityData* data = m_setup.data;
  if (!data) return;
  const u32 count = output.count ? *output.count : 0;
  // Called for an empty list too; a missing item or count pointer gives a count of 0.
  ApplyPlayerInstanceFades(data, slot, static_cast<StageCulledInstance*>(output.items), output.items ? count : 0);
}
