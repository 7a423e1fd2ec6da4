// The battle world's frame: which character steps run on the three
// deferred-command workers and which on the main thread, and the world's
// timers. No lock guards the world or the characters: the order below
// keeps the workers off what the main thread writes (a character's jobs
// all go to one worker, in posting order).
#include <algorithm>
#include <cassert>
#include <chrono>
#include <cstring>
#include <utility>

#include "engine/core/deferred_command_worker.h"
#include "game/battle/attack_volume_pass.h"
#include "game/battle/battle_param_tables.h"
#include "game/battle/battle_world.h"
#include "game/battle/chara_status.h"
#include "game/battle/character.h"
#include "game/battle/character_action_choice.h"
#include "game/battle/character_behaviour.h"
#include "game/battle/character_collision_proxy.h"
#include "game/battle/character_frame_steps.h"
#include "game/battle/character_neighbours.h"
#include "game/battle/character_spatial_index.h"
#include "game/battle/character_tables.h"
#include "game/battle/event_characters.h"
#include "game/battle/frame_context_flags.h"
#include "game/battle/set_pieces.h"
#include "game/battle/unit_manager.h"
#include "game/battle/state/officer_record.h"
#include "game/battle/model/chara_model_set.h"
#include "game/effect/figure_beam.h"
#include "game/data/sequence_flags.h"

CharaStepFn g_charaSteps[kCharaStepCount] = {};

namespace {

constexpr u32 kWorldFlagPrePassClear = (1u << 0) | (1u << 7);
constexpr u32 kDeferredKinds = kCharaKindPlayer | kCharaKindLinked4 | kCharaKindSpecial | kCharaKindSpecial23 |
                               kCharaKindMimic | kCharaKindSpecial28 | kCharaKindEvent;
constexpr u32 kModelDisplayStepFlag = 0x80;
constexpr u32 kModelDisplaySkippedFlag = 0x400;
constexpr u32 kModelDisplayStateC30Flag = 0x1000;

// The inline payload of a character's step job: its steps (a bit per
// ECharaStep), and the movement step's spatial half and flag.
struct SStepPayload {
  u32 steps;
  u32 spatialHalf;
  u32 movementFlag;
  u32 spare[5];
};
static_assert(sizeof(SStepPayload) == 32);

// The order a job runs its steps in: the order the main thread would.
// The placement comes before the pose: the skeleton matrices root at its
// world matrix.
constexpr ECharaStep kJobStepOrder[] = {kCharaStepActions,   kCharaStepReactions,  kCharaStepMotion,
                                        kCharaStepMovement,  kCharaStepMotionHeight, kCharaStepGround,
                                        kCharaStepPostMove,  kCharaStepPlacement,  kCharaStepPose,
                                        kCharaStepBodyCentre, kCharaStepMatrices};
static_assert(kCharaStepCount <= 32);

constexpr u32 StepBit(ECharaStep step) { return 1u << step; }

// In play: shown and active, with a model set the current view shows.
bool IsWorldInPlay(const CCharacter* c) { return c->IsInPlay() != 0; }

// Active, with display flag bit 0 in its model's current half: the
// neighbour pass releases it.
bool IsFlaggedForRelease(const CCharacter* c) { return c->IsReleaseRequestedShown(); }

bool IsWorldMovementGateOpen(const CCharacter* c) {
  return (c->m_stateA & kCharaStateAMovementGate) == 0 || (c->m_kindFlags & kCharaKindPlayer) != 0 ||
         (c->m_stateA & kCharaStateAMoveWhileHeld) != 0 || (c->m_stats.flags & kCharaStatsHeld) == 0;
}

u32 StepMovementFlag(const CCharacter* c) {
  return ((c->m_figureBuff.figureWord & kFigureWordInert) != 0 || (c->m_kindFlags & kCharaKindNoGroundStep) != 0)
             ? 1u
             : 0u;
}

void RunCharaStep(ECharaStep step, CCharacter* c, const SCharaStepContext& context) {
  if (CharaStepFn fn = g_charaSteps[step]) fn(c, context);
}

// A character's step job, on a copy of the frame context (the movement
// step with the pass's spatial half).
void RunStepJob(CCharacter* c, const SWorldFrameContext* frame, const CBattleWorld::SCharaStepJob& job) {
  SCharaStepContext context;
  context.frame = frame;
  for (ECharaStep step : kJobStepOrder) {
    if (!(job.steps & StepBit(step))) continue;
    const bool movement = step == kCharaStepMovement;
    context.spatialHalf = movement ? job.spatialHalf : 0;
    context.movementFlag = movement ? job.movementFlag : 0;
    RunCharaStep(step, c, context);
  }
}

// What a worker runs for a character: its step job, on the worker's copy
// of the frame context.
void CharaStepJob(void* frameCopy, void* argument, void* inlinePayload) {
  SStepPayload p;
  std::memcpy(&p, inlinePayload, sizeof(p));
  RunStepJob(static_cast<CCharacter*>(argument), static_cast<const SWorldFrameContext*>(frameCopy),
             CBattleWorld::SCharaStepJob{p.steps, p.spatialHalf, p.movementFlag});
}

void PostCharaSteps(CDeferredCommandWorker* w, CCharacter* c, const CBattleWorld::SCharaStepJob& job) {
  const SStepPayload p{job.steps, job.spatialHalf, job.movementFlag, {}};
  w->Post(&CharaStepJob, 0, c, &p);
}

// The pre-pass job of a character: on its carrier's worker when it rides
// one, so rider and carrier are never stepped at once.
void CarrierJob(void* /*frameCopy*/, void* argument, void* /*inlinePayload*/) {
  CCharacter* c = static_cast<CCharacter*>(argument);
  FollowCarrier(c);
  c->UpdateAttachments(c->m_ownStep);
  c->UpdateVisualState(c->m_ownStep);
}

// The rig itself touches only its character, but the pre-pass steps a
// deferred character between the behaviours of those before it in the list
// and those after it, and the game's results follow that order: every
// behaviour takes two draws of the one shared generator and a swaying
// character's action start one more, so a step moved elsewhere draws other
// numbers (on the workers, in the threads' order); a victim's hit results
// write its attacker's hit stop, requests and stats, which the attacker's
// steps read; a look reads its target's head matrix.
bool IsDeferredStep(const CCharacter* c) {
  const CCharaModelSet* model = c->GetModel();
  if (model && model->rig && model->rigParams) return true;
  return (c->m_kindFlags & kDeferredKinds) != 0 || c->m_carrier != nullptr;
}

}  // namespace

// ---- worker channel

namespace {

void BeginWorkerBatch(CDeferredCommandWorker* const* workers, const SWorldFrameContext& context) {
  for (u32 i = 0; i < CBattleWorld::kWorkerCount; ++i) {
    // A worker whose payload cannot hold the context would step on a stale copy.
    const bool copied = !workers[i] || workers[i]->CopyPayload(&context, sizeof(context));
    assert(copied);
    static_cast<void>(copied);
  }
}
void KickWorkerBatch(CDeferredCommandWorker* const* workers) {
  for (u32 i = 0; i < CBattleWorld::kWorkerCount; ++i) {
    if (workers[i]) workers[i]->Flip();
  }
}
void WaitWorkerBatch(CDeferredCommandWorker* const* workers) {
  for (u32 i = 0; i < CBattleWorld::kWorkerCount; ++i) {
    if (workers[i]) workers[i]->WaitIdle();
  }
}

// A frame's batch: on the workers (on their threads or, when kicked, on
// the main thread), or in the chosen form's main-thread batches, where a
// job is a character kept in the world's list and run at the kick, in
// posting order. A character's jobs keep their order either way, and a
// batch runs at the same point of the frame as on the workers.
void BeginBatch(CBattleWorld& w) {
  w.m_callerJobs.clear();
  if (!w.m_batchesOnCaller) BeginWorkerBatch(w.m_workers, w.m_frameContext);
}
// The worker of the character at `ordinal`; none in the main-thread batches.
CDeferredCommandWorker* BatchWorker(const CBattleWorld& w, u32 ordinal) {
  return w.m_batchesOnCaller ? nullptr : w.m_workers[ordinal % CBattleWorld::kWorkerCount];
}
void KeepCallerJob(CBattleWorld& w, CCharacter* c, const CBattleWorld::SCharaStepJob& job = {}) {
  assert(w.m_batchesOnCaller);
  w.m_callerJobs.push_back({c, job});
}
void PostVolumeJob(CBattleWorld& w, u32 ordinal, CCharacter* c, const SAttackVolumeJob& job) {
  if (w.m_batchesOnCaller) {
    KeepCallerJob(w, c);
  } else {
    PostAttackVolumeJob(BatchWorker(w, ordinal), c, job);
  }
}
template <class Run>
void KickBatch(CBattleWorld& w, Run run) {
  if (!w.m_batchesOnCaller) {
    KickWorkerBatch(w.m_workers);
    return;
  }
  for (const CBattleWorld::SCallerJob& job : w.m_callerJobs) run(job);
  w.m_callerJobs.clear();
}
void WaitBatch(CBattleWorld& w) {
  if (!w.m_batchesOnCaller) WaitWorkerBatch(w.m_workers);
}

// Adds the main thread's time in a pass (or a wait) to the frame's cost.
class CWorldPassClock {
 public:
  explicit CWorldPassClock(u64* total) : m_total(total), m_start(std::chrono::steady_clock::now()) {}
  ~CWorldPassClock() {
    const auto elapsed = std::chrono::steady_clock::now() - m_start;
    *m_total += static_cast<u64>(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count());
  }
  CWorldPassClock(const CWorldPassClock&) = delete;
  CWorldPassClock& operator=(const CWorldPassClock&) = delete;

 private:
  u64* m_total;
  std::chrono::steady_clock::time_point m_start;
};

}  // namespace

// ---- frame

void CBattleWorld::CountDownTimeScale(f32 seconds) {
  if (m_timeScaleTimer >= 0.0f) {
    m_timeScaleTimer -= seconds;
    if (m_timeScaleTimer < 0.0f) {
      m_timeScaleTimer = -1.0f;
      m_slowMotionFactor = 1.0f;
    }
  }
}

void CBattleWorld::WaitStepJobs() {
  const CWorldPassClock clock(&m_frameNs);
  WaitBatch(*this);
}

void CBattleWorld::ChooseWorkerForm() {
  const bool any = std::any_of(std::begin(m_workers), std::end(m_workers), [](auto* w) { return w != nullptr; });
  // Only a frame whose form was chosen tells the chooser what it cost.
  if (any && m_frameChosen && m_frameWork) m_formChooser.Report(m_batchesOnWorkers, m_frameNs, m_frameWork);
  m_frameNs = 0;
  m_frameWork = 0;
  m_frameChosen = any && m_workerForm == EWorkerForm::kChosen;
  m_batchesOnCaller = false;
  if (!any) return;
  // On one processor a hand-off can only add its own cost: no try.
  const bool onWorkers = m_workerForm == EWorkerForm::kWorkers ||
                         (m_frameChosen && orgl::UsableProcessors() > 1 && m_formChooser.Parallel());
  if (onWorkers != m_batchesOnWorkers) {
    for (CDeferredCommandWorker* w : m_workers)
      if (w) w->SetRunsOnCaller(!onWorkers);
  }
  m_batchesOnWorkers = onWorkers;
  // The chosen main-thread form costs what inline does: no job posted.
  m_batchesOnCaller = m_frameChosen && !onWorkers;
}

void CBattleWorld::PreUpdate() {
  CountDownTimeScale(m_stepSeconds);
  WaitStepJobs();  // the step batch of the last frame ends here
  ChooseWorkerForm();
  const CWorldPassClock clock(&m_frameNs);
  // No worker steps a character now: the releases the AI queued go.
  if (m_unitManager) m_unitManager->FlushQueuedReleases();
  // No step job reads the shared tables now: they follow the loads.
  if (g_BattleWorldServices.characterTables) m_frameContext.actionTables = &RefreshSharedActionTables();
  PrePass();

  UpdateSpecialFinish(*this, m_scaledStep, m_stepSeconds);

  // Neighbour pass: the characters their models flag for release dismiss
  // their figures and leave the pool; the others' projectiles pre-step on
  // the main thread. A batch is begun even with nothing to post, or the
  // kick would run the pre-pass batch again.
  // Each owner's attack volumes then search the half the last ordered
  // update filled.
  if (m_unitManager) {
    for (CCharacter* c = m_unitManager->GetActiveHead(); c; c = c->m_poolNext) {
      if (IsFlaggedForRelease(c)) c->ReleaseFigures(0, true);
    }
  }
  BeginBatch(*this);
  SAttackVolumeJob volumeJob;
  volumeJob.grid = m_spatialIndex ? m_spatialIndex->GetHalf(m_spatialHalf).quadTree : nullptr;
  volumeJob.stepA = m_stepSeconds;
  volumeJob.stepB = m_scaledStep;
  volumeJob.frameSerial = m_frameContext.frameCounter;
  u32 volumeOrdinal = 0;
  if (m_unitManager) {
    for (CCharacter* c = m_unitManager->GetActiveHead(); c;) {
      CCharacter* next = c->m_poolNext;  // a release unlinks it
      if (c->m_stateA & kCharaStateAActive) {
        if (IsFlaggedForRelease(c)) {
          m_unitManager->ReleaseCharacter(c);
        } else if (IsWorldInPlay(c)) {
          c->m_projectiles.position = c->m_bodyCentre;
          c->PreStepProjectiles(m_stepSeconds, m_scaledStep);
          PostVolumeJob(*this, volumeOrdinal, c, volumeJob);
        }
        ++volumeOrdinal;
      }
      c = next;
    }
  }
  if (m_worldCharacter) {
    m_worldCharacter->PreStepProjectiles(m_stepSeconds, m_scaledStep);
    PostVolumeJob(*this, volumeOrdinal, m_worldCharacter, volumeJob);
  }
  KickBatch(*this, [&](const SCallerJob& job) { PostAttackVolumeJob(nullptr, job.character, volumeJob); });

  OrderedUpdate(false, true, m_scaledStep);

  UpdatePlayerInput();
  if (m_setPieces && m_setPieces->eventSpawnPending) SpawnEventCharacters(*this);
}

void CBattleWorld::PreviewUpdate(f32 step, bool extraUpdates) {
  CountDownTimeScale(step);
  WaitWorkerBatch(m_workers);
  // The preview's frames keep the form they find; none is measured.
  m_frameNs = 0;
  m_frameWork = 0;
  m_frameChosen = false;
  if (g_BattleWorldServices.characterTables) m_frameContext.actionTables = &RefreshSharedActionTables();
  PrePass();
  OrderedUpdate(true, extraUpdates, step);
}

void CBattleWorld::PrePass() {
  // The characters the step pass deferred step here.
  BeginBatch(*this);
  IBattleWorldHolds* holds = g_BattleWorldServices.holds;
  const u32 eventHide = holds ? holds->EventHideConditions() : 0;
  if (m_unitManager) {
    for (CCharacter* c = m_unitManager->GetActiveHead(); c; c = c->m_poolNext) {
      if (!(c->m_stateA & kCharaStateAActive)) continue;
      if (c->m_stateB & kCharaStateBDeferredStep) {
        c->m_stateB &= ~kCharaStateBDeferredStep;
        StepDeferredCharacter(c);
      }
      UpdateEventHidden(c, eventHide);
      CCharaModelSet* model = c->GetModel();
      if (m_impulsePending) ApplyImpulse(c, m_impulseStrength, m_impulsePoint);
      if (c->m_stateA & kCharaStateASkipSteps) {
        c->m_stateA &= ~kCharaStateASkipSteps;
        if (model) {
          model->flags &= ~kModelDisplaySkippedFlag;
          c->TakeBoneBuffer(model);
        }
      } else {
        UpdateBehaviour(c, m_stepSeconds);
      }
      if (IsWorldInPlay(c) && !IsFlaggedForRelease(c)) PostCarrierJob(c);
      if (model) {
        if (c->m_stateC & kCharaStateCModel1000) {
          model->flags |= kModelDisplayStateC30Flag;
        } else {
          model->flags &= ~kModelDisplayStateC30Flag;
        }
      }
    }
  }
  m_impulsePending = 0;
  // The weapon planes the deferred steps placed take their new corners.
  if (CFigurePool* pool = CFigurePool::Get(); pool && pool->HasBeams()) pool->RefreshVertices();
  if (m_worldCharacter) UpdateAttackState(m_worldCharacter);
  m_flags &= ~kWorldFlagPrePassClear;
  KickBatch(*this, [](const SCallerJob& job) { CarrierJob(nullptr, job.character, nullptr); });
  WaitBatch(*this);
}

void CBattleWorld::OrderedUpdate(bool preview, bool extraUpdates, f32 step) {
  // A new spatial half, then the characters by key.
  m_spatialHalf ^= 1u;
  if (m_spatialIndex) {
    m_spatialIndex->SetCurrentHalf(m_spatialHalf);
    // Centred on what the player views follow: their characters; the
    // preview has no centre.
    const CCharacter* p0 = preview ? nullptr : m_playerCharacters[0];
    const CCharacter* p1 = preview ? nullptr : m_playerCharacters[1];
    if (!p0) std::swap(p0, p1);
    m_spatialIndex->ResetHalf(m_spatialHalf, p0 ? &p0->m_position : nullptr, p1 ? &p1->m_position : nullptr);
  }
  m_orderedCount = 0;
  if (m_unitManager) {
    for (CCharacter* c = m_unitManager->GetActiveHead(); c; c = c->m_poolNext) {
      if (!IsWorldInPlay(c)) continue;
      if (c->m_stateB & kCharaStateBSkipOrdered) {
        c->m_stateB &= ~kCharaStateBSkipOrdered;
        continue;
      }
      UpdateView(c, c->m_ownStep);
      InsertOrdered(c);
      if (m_spatialIndex && (preview || IsSpatiallyIndexed(*c))) {
        SSpatialCharacterView view = MakeSpatialCharacterView(*c);
        AddNeighbourFacts(*c, &view);
        // A large model of a force other than the players' is gone round, not pushed.
        const ModelSetParams* params =
            g_pBattleParamTables ? g_pBattleParamTables->GetModelSetParams(c->m_spawnParams.model.modelId) : nullptr;
        const bool blocking = params && (params->flags & ModelSetParams::kFlagLargeModel) && c->m_stats.forceIndex != 0;
        m_spatialIndex->InsertCharacter(m_spatialHalf, view, blocking);
      }
    }
  }
  for (u64 i = 0; i < m_orderedCount; ++i) {
    CCharacter* c = m_ordered[i];
    if (!IsWorldInPlay(c)) continue;
    if (extraUpdates) {
      // The preview's run on each character's own step.
      c->UpdateEffectsAndSounds(preview ? c->m_ownStep : step);
      c->UpdateBookkeeping();
    }
    UpdateLate(c, step, 0);
  }
  m_orderedCount = 0;
}

bool CBattleWorld::IsPlayerInputHeld() const {
  IBattleWorldHolds* holds = g_BattleWorldServices.holds;
  const bool fieldEvent = holds && (holds->FieldEventActiveEntry() || holds->FieldEventWindowOpen());
  const bool fieldMenu = holds && holds->FieldMenuShowing();
  // The flow state's own hold (an event director plays) counts as a field event.
  return fieldEvent || fieldMenu || !m_playerControl;
}

void CBattleWorld::UpdatePlayerInput() {
  const SBattleWorldServices& services = g_BattleWorldServices;
  // A field event's entry answers player 0's pad (its prompts), whatever holds the rest.
  IBattleWorldHolds* holds = services.holds;
  if (holds && holds->FieldEventActiveEntry() && m_playerCharacters[0] && m_padIndex[0] < 2)
    UpdatePlayerPad(m_playerCharacters[0], m_padIndex[0]);
  const u64 sequence = holds ? holds->StorySequenceFlags() : 0;
  if ((g_BattleGlobals.flags & kBattleFlagsInputHeld) || (sequence & kSequenceFlagsInputHeld) ||
      IsPlayerInputHeld()) {
    m_inputLock = kPlayerInputLockFrames;
    // The commands read before the hold would keep a held player walking.
    for (u32 j = 0; j < PlayerCount() && j < 2; ++j)
      if (m_playerCharacters[j] && m_padIndex[j] < 2) m_playerCharacters[j]->ClearControlBlock();
    return;
  }
  if (m_inputLock > 0) --m_inputLock;
  for (u32 j = 0; j < PlayerCount() && j < 2; ++j) {
    CCharacter* c = m_playerCharacters[j];
    if (!c || m_padIndex[j] >= 2) continue;
    const bool defeated = (c->m_stateA & kCharaStateADefeated) != 0;
    const bool noInput = (c->m_stats.flags & kCharaStatsHeld) != 0;
    if (m_inputLock == 0) {
      SCharaPadSample pad;
      orgl::S_FLOAT_MATRIX44 camera;
      if (defeated || noInput) {
        c->m_input = CCharacter::SInput{};
      } else if (services.pads && services.players && services.pads->Read(m_padIndex[j], &pad) &&
                 services.players->Camera(j, &camera)) {
        ReadPlayerCommands(c, j, pad, camera);
      }
    }
    SelectPlayerAutoTarget(j);
    if (!defeated && !noInput && m_inputLock == 0) UpdatePlayerPad(c, m_padIndex[j]);
  }
}

void CBattleWorld::SelectPlayerAutoTarget(u32 slot) {
  const u32 s = slot >= 2 ? 0 : slot;
  const CCharacter* p = m_playerCharacters[s];
  if (!p || !m_unitManager) return;
  IAiCommandTargets* targets = g_BattleWorldServices.aiTargets;
  CCharacter* found = nullptr;
  f32 best = 900000000.0f;
  for (CCharacter* c = m_unitManager->GetActiveHead(); c; c = c->m_poolNext) {
    if (!IsWorldInPlay(c) || c->m_stats.forceIndex == p->m_stats.forceIndex || c->m_stats.rankClass >= 4) continue;
    const COfficer* officer = targets && c->m_stats.aiCommand ? targets->Officer(c->m_stats.aiCommand) : nullptr;
    if (!TestFlagBitOrAny(officer, 22)) continue;
    const f32 dx = c->m_position.x - p->m_position.x;
    const f32 dz = c->m_position.z - p->m_position.z;
    f32 d2 = dx * dx + dz * dz;
    if (c == m_autoTargets[s]) d2 -= 2500.0f;  // the current target is favoured
    if (d2 < best) {
      best = d2;
      found = c;
    }
  }
  m_autoTargets[s] = found;
}

void CBattleWorld::PostCarrierJob(CCharacter* c) {
  if (m_batchesOnCaller) {
    KeepCallerJob(*this, c);
    return;
  }
  const u32 ordinal = c->m_carrier ? c->m_carrier->m_ordinal : c->m_ordinal;
  CDeferredCommandWorker* worker = m_workers[ordinal % kWorkerCount];
  if (worker) {
    worker->Post(&CarrierJob, 0, c, nullptr);
  } else {
    CarrierJob(nullptr, c, nullptr);
  }
}

void CBattleWorld::InsertOrdered(CCharacter* c) {
  if (m_orderedCount == m_orderedCapacity) {
    const u64 capacity = m_orderedCapacity + kOrderedGrowth;
    auto* grown = new CCharacter*[capacity];
    if (m_orderedCount) std::memcpy(grown, m_ordered, m_orderedCount * sizeof(CCharacter*));
    delete[] m_ordered;
    m_ordered = grown;
    m_orderedCapacity = capacity;
  }
  u64 at = 0;
  if (!(c->m_kindFlags & kCharaKindPlayer)) {
    // Before the first greater key; equal keys keep their order.
    at = m_orderedCount;
    for (u64 i = 0; i < m_orderedCount; ++i) {
      if (m_ordered[i]->m_frameRandom > c->m_frameRandom) {
        at = i;
        break;
      }
    }
  }
  for (u64 i = m_orderedCount; i > at; --i) m_ordered[i] = m_ordered[i - 1];
  m_ordered[at] = c;
  ++m_orderedCount;
}

void CBattleWorld::UpdateTimers(f32 stepSeconds, f32 scaledStep, bool cameraInput, bool playerViews) {
  const CWorldPassClock clock(&m_frameNs);
  if (IBattleWorldPlayers* players = g_BattleWorldServices.players; players && (cameraInput || playerViews))
    players->UpdateCameras(scaledStep, stepSeconds, cameraInput, playerViews);
  bool comboHold = false;
  for (u32 j = 0; j < PlayerCount() && j < 2; ++j) {
    const CCharacter* p = m_playerCharacters[j];
    if (p && ((p->m_stats.flags & kCharaStatsLevelled) || (p->m_stateC & kCharaStateCHoldCombo))) comboHold = true;
  }
  if (m_comboTimer < 0.0f) {
    m_comboCount = 0;
  } else if (!comboHold && !(m_flags & kWorldFlagEvent)) {
    m_comboTimer -= scaledStep;
  }
  UpdateDuel(*this, scaledStep);

  const CCharacter* p0 = m_playerCharacters[0];
  IBattleWorldHolds* holds = g_BattleWorldServices.holds;
  const bool hudPanelsBusy = !holds || (!holds->HudPanelIdle(0) && !holds->HudPanelIdle(1));
  if (m_battleTimer > 0.0f && !(m_flags & kWorldFlagEvent) && !(g_BattleGlobals.flags & kBattleFlagsHalted) &&
      !(holds && holds->PlayerResourceSetFlagged()) && !(m_frameContext.flags & kFrameContextsGauge2Frozen) &&
      hudPanelsBusy && p0 && !(p0->m_stats.flags & kCharaStatsHoldBattleTimer) &&
      !(p0->m_stateA & kCharaStateAHoldTimer)) {
    m_battleTimer -= scaledStep;
  }
  WaitBatch(*this);  // the neighbour jobs end here
  if (!(g_BattleGlobals.flags & kBattleFlagsNoPendingSpawn)) UpdatePendingSpawns();
}

void CBattleWorld::UpdatePendingSpawns() {
  if (!m_unitManager) return;
  for (CCharacter* c = m_unitManager->GetActiveHead(); c;) {
    CCharacter* next = c->m_poolNext;  // a finished despawn may unlink it
    c->UpdatePendingSpawn();
    c = next;
  }
}

void CBattleWorld::SyncCollisionBodies() {
  if (!m_unitManager) return;
  for (CCharacter* c = m_unitManager->GetActiveHead(); c; c = c->m_poolNext) {
    if (c->GetModel()) UpdateCollisionProxy(c);
  }
}

void CBattleWorld::DropCollisionBodies() {
  if (!m_unitManager) return;
  for (CCharacter* c = m_unitManager->GetActiveHead(); c; c = c->m_poolNext) ResetCollisionProxy(c);
}

void CBattleWorld::UpdateCharacters(f32 stepSeconds, f32 scaledStep) {
  const CWorldPassClock clock(&m_frameNs);
  m_stepSeconds = stepSeconds;
  m_scaledStep = scaledStep;
  PrepareFrameContext(stepSeconds, scaledStep);
  UpdateFieldObjects(scaledStep);

  // Step pass: every character of the active list counts for the worker
  // choice, active or not. The step jobs run on the context as it is now,
  // as on a worker's copy.
  BeginBatch(*this);
  const SWorldFrameContext frameCopy = m_frameContext;
  u32 ordinal = 0;
  if (m_unitManager) {
    for (CCharacter* c = m_unitManager->GetActiveHead(); c; c = c->m_poolNext, ++ordinal) {
      CDeferredCommandWorker* worker = BatchWorker(*this, ordinal);
      const bool batched = worker || m_batchesOnCaller;
      CCharaModelSet* model = c->GetModel();
      // A motion that started without a blend plays in `motion`, one that
      // blends in in `motionIn`. A set with its base model is stepped even
      // with neither: an action whose follow-up has no record resets to idle
      // and empties channel 0, and only its execution step starts the idle
      // record's motion again.
      if (!(c->m_stateA & kCharaStateAActive) || !model) continue;
      if (!model->channels[0].motionIn && !model->channels[0].motion && !model->parts[0]) continue;
      if (c->m_stateA & kCharaStateANoLockOnMark) {
        model->flags |= kModelDisplayStepFlag;
      } else {
        model->flags &= ~kModelDisplayStepFlag;
      }
      PrepareWorkerStep(c);
      for (MotionChannel& channel : model->channels) channel.stepSeconds = scaledStep;
      if (IsDeferredStep(c)) {
        c->m_stateB |= kCharaStateBDeferredStep;  // the next pre-pass steps it on the main thread
        continue;
      }
      // In a batch, one job runs the character's steps in order.
      SCharaStepJob job;
      SCharaStepJob* const steps = batched ? &job : nullptr;
      UpdateCharacterSteps(c, steps);
      if (batched) {
        job.steps |= StepBit(kCharaStepPostMove);
      } else {
        RunCharaStep(kCharaStepPostMove, c, SCharaStepContext{&m_frameContext, m_spatialHalf, 0});
      }
      UpdateCharacterLateSteps(c, steps);
      if (worker) {
        PostCharaSteps(worker, c, job);
      } else if (batched) {
        KeepCallerJob(*this, c, job);
      }
    }
  }
  m_frameWork = std::max(ordinal, 1u);
  WaitBatch(*this);
  m_flags |= kWorldFlagCharacterPassDone;
  if (m_unitManager) {
    for (CCharacter* c = m_unitManager->GetActiveHead(); c; c = c->m_poolNext) {
      if (IsWorldInPlay(c)) FinishFrame(c, scaledStep);
    }
  }
  if (m_worldCharacter) m_worldCharacter->UpdateProjectiles(scaledStep);
  // The step jobs run until the next PreUpdate waits for them.
  KickBatch(*this, [&](const SCallerJob& job) { RunStepJob(job.character, &frameCopy, job.steps); });
}

namespace {

// The context bits the world decides each frame; the others (duel, prompt,
// event, gauge 2, landing) stay until their owners clear them.
constexpr u32 kFrameContextWorldBits = kFrameContextSplitView | kFrameContextHalted |
                                       kFrameContextPlayerHoldsBattleTimer | kFrameContextPlayer0Special |
                                       kFrameContextStockScaledHits | kFrameContextGameMode3 | kFrameContextGameMode0;
constexpr u16 kFirstSpecialAction = 160, kLastSpecialAction = 162;
constexpr u32 kWorldFrameMode30 = 2;  // the flow's 30-frames-a-second mode

// The context flags of this frame: the bits the world decides from the
// battle's state, the others as `kept` has them.
u32 BuildFrameContextFlags(const CBattleWorld& w, u32 kept) {
  const u64 battle = g_BattleGlobals.flags;
  const u32 mode = g_BattleGlobals.gameMode;
  u32 flags = kept & ~kFrameContextWorldBits;
  if (w.m_flags & kWorldFlagSplitView) flags |= kFrameContextSplitView;
  if (battle & kBattleFlagsContextHalted) flags |= kFrameContextHalted;
  for (u32 j = 0; j < w.PlayerCount() && j < 2; ++j) {
    const CCharacter* p = w.m_playerCharacters[j];
    if (p && (p->m_stats.flags & kCharaStatsHoldBattleTimer)) flags |= kFrameContextPlayerHoldsBattleTimer;
  }
  if (!(battle & eBF_TWO_PLAYERS) && !(kept & kFrameContextLandingA) && w.m_playerCharacters[0]) {
    const ActionRecord* action = w.m_playerCharacters[0]->m_action.CurrentAction();
    if (action && action->id >= kFirstSpecialAction && action->id <= kLastSpecialAction)
      flags |= kFrameContextPlayer0Special;
  }
  if (battle & eBF_STOCK_SCALED_HITS) flags |= kFrameContextStockScaledHits;
  if (mode == 3) flags |= kFrameContextGameMode3;
  if (mode == 0) flags |= kFrameContextGameMode0;
  return flags;
}

}  // namespace

void CBattleWorld::PrepareFrameContext(f32 stepSeconds, f32 scaledStep) {
  UpdateCounterPrompt(*this, scaledStep);
  SWorldFrameContext& f = m_frameContext;
  f.flags = BuildFrameContextFlags(*this, f.flags);
  IBattleWorldPads* pads = g_BattleWorldServices.pads;
  f.framesPerSecond = pads && pads->FrameMode() == kWorldFrameMode30 ? 30.0f : 60.0f;
  f.scaledStep = scaledStep;
  f.stepSeconds = stepSeconds;
  ++f.frameCounter;
  IBattleWorldHolds* holds = g_BattleWorldServices.holds;
  const bool flagged = holds && holds->PlayerResourceSetFlagged();
  const bool duel = m_setPieces && m_setPieces->duelTimer >= 0.0f;
  f.sceneFreeze = flagged ? 1 : 0;
  f.sceneFreeze2 = flagged || duel ? 1 : 0;
  const u64 battle = g_BattleGlobals.flags;
  f.battleFlagBit5 = (battle & eBF_KEEP_A) ? 1 : 0;
  f.battleDecided = (battle & eBF_DECIDED) ? 1 : 0;
  f.slowLevel = static_cast<i8>(std::min(SetPieceHost().GetLevelSetting(), 3u));
  for (u32 p = 0; p < 3; ++p) f.grabButtonMasks[p] = GrabButtonMask(m_buttonCodes[p]);
  if (!(g_BattleGlobals.flags & eBF_SPLIT_VIEW)) UpdateEventVisibility(*this);
  // Each player view's parameters, as its battle view has them this frame.
  if (IBattleWorldGraphics* graphics = g_BattleWorldServices.graphics) {
    const u32 views = (f.flags & kFrameContextSplitView) ? 2 : 1;
    for (u32 v = 0; v < views; ++v) graphics->ExportViewParams(m_viewParams, v);
  }
}

void CBattleWorld::UpdateCharacterSteps(CCharacter* c, SCharaStepJob* job) {
  if (!job) {
    const SCharaStepContext context{&m_frameContext, m_spatialHalf, StepMovementFlag(c)};
    RunCharaStep(kCharaStepActions, c, context);
    RunCharaStep(kCharaStepReactions, c, context);
    RunCharaStep(kCharaStepMotion, c, context);
    if (IsWorldMovementGateOpen(c)) RunCharaStep(kCharaStepMovement, c, context);
    RunCharaStep(kCharaStepMotionHeight, c, context);
    if (!c->SkipsGroundStep()) RunCharaStep(kCharaStepGround, c, context);
    return;
  }
  job->steps |= StepBit(kCharaStepActions);
  const bool skip = (c->m_stateA & kCharaStateASkipSteps) != 0;
  if (skip) {
    c->m_stateB |= kCharaStateBSkipOrdered;
  } else {
    job->steps |= StepBit(kCharaStepReactions) | StepBit(kCharaStepMotion) | StepBit(kCharaStepMotionHeight);
    if (IsWorldMovementGateOpen(c)) {
      job->steps |= StepBit(kCharaStepMovement);
      job->spatialHalf = m_spatialHalf;
      job->movementFlag = StepMovementFlag(c);
    }
  }
  if (!IsWorldMovementGateOpen(c)) return;
  // A position that left the stage grid goes back to the last frame's
  // before it is swept; players and special kinds keep theirs.
  if (!c->m_carrier && !(c->m_kindFlags & (kCharaKindPlayer | kCharaKindSpecial)) &&
      IsOutsideStageGrid(c->m_position)) {
    c->m_position = c->m_previousPosition;
    c->m_groundPosition = c->m_previousGroundPosition;
  }
  job->steps |= StepBit(kCharaStepGround);
}

void CBattleWorld::UpdateCharacterLateSteps(CCharacter* c, SCharaStepJob* job) {
  // The placement comes first: the skeleton matrices root at its world matrix.
  if (!job) {
    const SCharaStepContext context{&m_frameContext, m_spatialHalf, 0};
    RunCharaStep(kCharaStepPlacement, c, context);
    RunCharaStep(kCharaStepPose, c, context);
    // A companion shows only its owner's likeness: its figure bones shrink away.
    if (c->m_kindFlags & kCharaKindMimic) HideCompanionBones(c);
    RunCharaStep(kCharaStepBodyCentre, c, context);
    RunCharaStep(kCharaStepMatrices, c, context);
    return;
  }
  job->steps |= StepBit(kCharaStepPlacement) | StepBit(kCharaStepPose) | StepBit(kCharaStepBodyCentre) |
                StepBit(kCharaStepMatrices);
}

void CBattleWorld::StepDeferredCharacter(CCharacter* c) {
  const bool copyMotion = RequestOwnerAction(c);
  UpdateCharacterSteps(c, nullptr);
  if (copyMotion) CopyOwnerMotion(c);
  // Only a pooled pose buffer keeps the joints' own parents.
  if (c->m_bodyVisual.ownsModelSet) c->m_bodyVisual.RestoreJointParents();
  UpdateCharacterLegIk(c, true, m_frameContext.scaledStep);
  RunCharacterSupportRig(c);
  RunCharaStep(kCharaStepPostMove, c, SCharaStepContext{&m_frameContext, m_spatialHalf, 0});
  UpdateCharacterLateSteps(c, nullptr);
  CCharaVisual& body = c->m_bodyVisual;
  if (body.springs[0] && body.springs[1]) body.UpdateSpringJoints(59, 60, m_frameContext.scaledStep);
  UpdateWeaponPlanes(c);
}
