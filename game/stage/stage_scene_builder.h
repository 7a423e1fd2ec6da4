#pragma once
// The stage's per-frame visibility cycle on its "CStageSceneBuilder" thread.
// A cycle covers player slots 0 and 1; each active slot runs eight steps:
// 0-3 wait for the frame's inputs (view, light request, second view, inputs
// complete), 4 builds the culling planes and starts the cell-span job, 5-7
// start the gathering, instance-culling and draw-item jobs. Once the
// gathering job is done the gathered objects meet the player's occluder;
// once the instance-culling job is done the player's instance fades are set.
//
// Main thread, every frame: WaitObjectsGathered, WaitInstancesCulled,
// EndCycle, BeginCycle; then the inputs; then the waits and EndCycle again.
#include "engine/core/system.h"
#include "engine/shader/scene_environment.h"
#include "game/stage/broadcast_event.h"
#include "game/stage/stage_culling.h"
#include "game/stage/stage_jobs.h"
#include "game/stage/stage_visibility_lists.h"

// The player's camera for this frame, as the stage hands it over.
using StageViewRecord = orgl::S_CAMERA;

// The event scene's culling camera: eye and target moved back along the
// view by three times eye-to-target (once when any coordinate of either is
// negative; not at all when the two lie 10,000 or more apart on an axis),
// and the view-projection of a camera rebuilt from the moved record.
void PullBackEventSceneCamera(StageViewRecord* view);

struct StageSecondViewRecord {
  StageViewRecord view;
  u32 present;
};

// Starts of the jobs of kinds 1-3 (steps 5-7), filled by the stage drawing.
// Each takes a record into the holder, names the list the job fills in the
// holder's output (list A, B and the draw items) and posts the job with the
// listener; false (holder left empty) when no job could be started.
class IStageJobPosts {
 public:
  virtual ~IStageJobPosts() = default;
  virtual bool StartObjectGatheringJob(StageJobHolder* holder, u32 slot, const StageViewRecord& view,
                                       const StageCullingPlanes& planes, IStageJobListener* listener) = 0;
  virtual bool StartInstanceCullingJob(StageJobHolder* holder, u32 slot, const StageViewRecord& view,
                                       const StageCullingPlanes& planes, IStageJobListener* listener) = 0;
  virtual bool StartDrawItemJob(StageJobHolder* holder, u32 slot, IStageJobListener* listener) = 0;
};

// What the builder's steps work on, fixed for the life of a stage.
struct StageSceneBuilderSetup {
  CStageJobManager* manager;
  StageGridDesc grid;
  CStageCullingResult* results[2];
  IStageJobPosts* posts;
  IStageVisibilityData* data;  // null: no occluder test and no instance fades
};

class CStageSceneBuilder : public IStageJobListener {
 public:
  static constexpr u32 kStepsRequested = 0xF0;
  static constexpr u32 kStepsRunning = 0x0F;
  static constexpr u32 kPrerequisites[8] = {0, 0, 0, 0, 0x07, 0x18, 0x20, 0x40};

  // Null when memory, a signal or the thread cannot be had.
  [[nodiscard]] static CStageSceneBuilder* Create(orgl::IMemoryAllocator* allocator, orgl::CDX11System* system,
                                                  const StageSceneBuilderSetup& setup);
  // The builder must be idle (EndCycle returned).
  void Destroy();

  // In the event scene the record's camera is pulled back first.
  void SetView(u32 slot, const StageViewRecord& view);
  void SetLightRequest(u32 slot, const StageLightRequest& light);
  void SetSecondView(u32 slot, const StageSecondViewRecord& second);
  void SetInputsComplete();

  // The two view slots; bit n of a slot mask is slot n.
  static constexpr u32 kSlotCount = 2, kEverySlot = (1u << kSlotCount) - 1;

  // False while a cycle is open. Reads the flow state the cycle runs in.
  [[nodiscard]] bool BeginCycle(u32 slotMask);
  void WaitObjectsGathered();
  void WaitInstancesCulled();
  void EndCycle();
  // Ends an open cycle whose frame may never give the rest of its inputs:
  // what was not given is given empty, then the waits and EndCycle. Nothing
  // when idle. For an owner about to free what the cycle's jobs read.
  void RunOutCycle();

  void OnJobDone(StageJobRecord* record) override;

  // The slot's finished steps (bit n: step n); also while a cycle runs.
  u32 GetFinishedSteps(u32 slot) {
    CBroadcastEventLock hold(m_progress);
    return m_finished[slot];
  }
  // Builder-thread state for tests, read once the cycle has ended.
  const StageCullingPlanes& GetPlanes(u32 slot) const { return m_planes[slot]; }
  const StageViewRecord& GetView(u32 slot) const { return m_view[slot]; }
  u32 GetHiddenObjects(u32 slot) const { return m_hiddenObjects[slot]; }
  u32 GetCyclesRun() const { return m_cyclesRun; }
  IStageVisibilityData* GetVisibilityData() const { return m_setup.data; }

 private:
  CStageSceneBuilder() = default;
  ~CStageSceneBuilder() override;
  static u32 ThreadMain(orgl::CDX11SimpleThread* thread, void* argument);
  void RunCycle();
  bool StartStep(u32 slot, u32 step);
  bool IsStepFinished(u32 slot, u32 step);
  bool FinishJob(StageJobHolder* holder);
  void SignalChanged();
  void SignalProgress();
  void WaitForFlag(const u32 (&flags)[2]);
  void FinishGathering(u32 slot, const StageJobOutput& output);
  void FinishInstanceCulling(u32 slot, const StageJobOutput& output);

  orgl::IMemoryAllocator* m_allocator = nullptr;
  orgl::CDX11SimpleThread* m_thread = nullptr;
  u32 m_stop = 0;
  CBroadcastEvent m_changed;
  CBroadcastEvent m_progress;
  CBroadcastEvent m_idle;
  StageViewRecord m_view[2] = {};
  StageLightRequest m_light[2] = {};
  StageSecondViewRecord m_secondView[2] = {};
  StageCullingPlanes m_planes[2] = {};
  u32 m_viewGiven[2] = {};
  u32 m_lightGiven[2] = {};
  u32 m_secondViewGiven[2] = {};
  u32 m_inputsComplete = 0;
  u32 m_flowState = ~0u;  // of the open cycle
  u32 m_objectsGathered[2] = {};
  u32 m_instancesCulled[2] = {};
  u32 m_activeSlots = 0;
  u32 m_requested[2] = {};
  u32 m_running[2] = {};
  u32 m_finished[2] = {};
  StageJobHolder m_holders[2][4] = {};  // steps 4-7
  StageSceneBuilderSetup m_setup{};
  u32 m_cyclesRun = 0;
  u32 m_hiddenObjects[2] = {};
};
