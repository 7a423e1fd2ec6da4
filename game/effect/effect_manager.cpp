/*
 * Owns the single effect manager and turns the game's effect calls into work on its controller.
 * Startup builds a private heap, then the controller, frame target, shaders, coordinators, record
 * tables and worker thread; Terminate takes them down and also copes with a half-built manager.
 * Play goes from a record to a controller instance, then sets its flags, parameters and display
 * list. Later calls find the instance by handle and do nothing when the handle no longer resolves.
 * The worker runs the controller's Update between the go and idle events, so layer switches wait
 * for idle and some state changes take the instance lock.
 */
#include "game/effect/effect_manager.h"

#include <cmath>
#include <new>

#include "engine/core/thread.h"
#include "engine/effect/effect_object.h"
#include "engine/gfx/device.h"
#include "game/effect/effect_draw_passes.h"
#include "game/effect/effect_frame_target.h"
#include "game/effect/effect_services.h"
#include "game/effect/game_effect_shader.h"
#include "game/effect/post_effect_services.h"
#include "platform/sync.h"

namespace {

// Set before Initialize runs, so code called during startup can already use Get, and cleared last
// in Destroy.
CEffectManager* g_EffectManager = nullptr;

// Sends one parameter to every container of the instance's object. Valid numbers are 0 to 11
// without 6; others are ignored.
void PostParam(EffectInstance* instance, u32 n, f32 value) {
  orgl::CEffectObject* object = instance->Object();
  if (!object || n >= 12 || n == 6) return;
  // Only numbers 8 to 11 treat -1 as no change; for 0 to 7 it is an ordinary value and is passed
  // on.
  if (n >= 8 && std::fabs(value + 1.0f) <= orgl::kMathsEpsilon) return;  // -1 leaves it
  // The container turns n into the effects' parameter code.
  for (u32 c = 0; c < object->GetContainerCount(); ++c) object->GetContainer(c)->SetParameter(n, value);
}

void SetFlag(u32* word, u32 flag, bool on) { *word = on ? (*word | flag) : (*word & ~flag); }

// Copies the bank's info flags into play flags. Each mapped flag is set or cleared, so without a
// bank all six end up cleared.
void ApplyEffectInfoFlags(EffectInstance* instance, const CEffectBank* bank, u32 e) {
  static constexpr u32 kMap[][2] = {{kEffectInfoScreen, kEffectPlayScreen},   {kEffectInfoFollowCamera, kEffectPlayFollowCamera},
                                    {kEffectInfoQuality, kEffectPlayQuality}, {kEffectInfoStep1, kEffectPlayStep1},
                                    {kEffectInfoList4, kEffectPlayList4},     {kEffectInfoList8, kEffectPlayList8}};
  for (const auto& [info, play] : kMap) SetFlag(&instance->playFlags, play, bank && bank->GetInfoFlag(e, info));
}

// Must follow ApplyEffectInfoFlags, which clears the step flag when the bank lacks it and would
// wipe out the one a record sets here.
void ApplyEffectRecord(EffectInstance* instance, const EffectRecord* record) {
  if (record->flags & kEffectRecordGround) instance->AddCallback(0, FollowGroundCallback);
  if (record->flags & kEffectRecordStep1) instance->playFlags |= kEffectPlayStep1;
  // Only the pointer is kept, and SetEffectPose reads it later, so the record table has to stay
  // loaded while the instance is in use.
  instance->record = record;
  // The three record parameters become numbers 8, 9 and 10, so -1 in a record leaves that
  // parameter as the effect file has it.
  for (u32 i = 0; i < 3; ++i) PostParam(instance, 8 + i, record->params[i]);
}

EffectInstance* Valid(CEffectManager* m, EffectHandle h) {
  return m && m->Controller() ? m->Controller()->GetValidInstance(h) : nullptr;
}

// An instance's state changed on the main thread, which the effect worker
// may be reading (an effect ended or hidden after the frame's main pass).
class CInstanceLock {
 public:
  // A null manager or controller takes no lock, so callers can create the lock before they check
  // the handle.
  explicit CInstanceLock(CEffectManager* m) : m_controller(m ? m->Controller() : nullptr) {
    if (m_controller) m_controller->LockInstances();
  }
  ~CInstanceLock() {
    if (m_controller) m_controller->UnlockInstances();
  }
  CInstanceLock(const CInstanceLock&) = delete;
  CInstanceLock& operator=(const CInstanceLock&) = delete;

 private:
  CEffectController* m_controller;
};

// Drops both things an instance can follow. Callers that place an effect by hand use it first, so
// an old source does not stay in charge.
void ClearFollow(EffectInstance* i) {
  i->matrixSource = nullptr;
  i->attachPoint = nullptr;
}

// Stores the handle through the optional pointer on success and failure alike, so the caller's
// variable does not keep an old handle.
EffectHandle Write(EffectHandle* out, EffectHandle h) {
  if (out) *out = h;
  return h;
}

}  // namespace

// ---- rate limiter

EffectRateLimiter::EffectRateLimiter() {
  // Any value of zero or less marks a free timer for TryStart, so all of them start free.
  for (f32& t : m_timers) t = -1.0f;
}

void EffectRateLimiter::Configure(u32 timerCount, f32 period, f32 distance) {
  // Too large a count leaves the previous settings as they were; the timers are a fixed array.
  if (timerCount > kEffectLimiterTimers) return;
  m_timerCount = timerCount;
  m_period = period;
  m_distance = distance;
}

// Decides but takes no timer; TryStart does that. The shared random sequence advances only when
// the limit and distance checks pass.
bool EffectRateLimiter::ShouldPlay(const orgl::S_FLOAT_VECTOR4& position) const {
  if (m_active >= m_timerCount) return false;
  if (NearestPlayerDistance(position) > m_distance) return false;
  // The remainder is at most 65534, so r stays below 1 and a probability of 1 accepts every draw.
  const f32 r = static_cast<f32>((StepSharedRandom() >> 16) % 65535u) / 65536.0f;
  const i32 over = static_cast<i32>(m_active) - 10;
  // Up to 10 active effects p is 1, then it drops by 1/70 for each further one: 45 active gives
  // (70 - 35) / 70 = 0.5. With limiter 1's 20 timers the lowest is 61/70, at 19 active.
  f32 p = static_cast<f32>(70 - (over > 0 ? over : 0)) / 70.0f;
  if (p > 1.0f) p = 1.0f;
  return r <= p;
}

bool EffectRateLimiter::TryStart() {
  for (u32 i = 0; i < m_timerCount; ++i) {
    if (m_timers[i] <= 0.0f) {
      m_timers[i] = m_period;
      // Counted at once and not at the next Tick, so several plays within one frame see each
      // other.
      ++m_active;
      return true;
    }
  }
  return false;
}

// Recounts the active timers from scratch. A timer of 0.8 with steps of 0.5 goes to 0.3, still
// active, then to -0.2, which is free.
void EffectRateLimiter::Tick(f32 step) {
  u32 active = 0;
  for (u32 i = 0; i < m_timerCount; ++i) {
    if (m_timers[i] > 0.0f) m_timers[i] -= step;
    if (m_timers[i] > 0.0f) ++active;
  }
  m_active = active;
}

// Without players, or when neither has a position, the result is the largest float, so ShouldPlay
// refuses for any normal distance limit.
f32 NearestPlayerDistance(const orgl::S_FLOAT_VECTOR4& position) {
  f32 best = 3.4028235e38f;
  IEffectPlayerInputs* players = g_EffectServices.players;
  if (!players) return best;
  for (u32 p = 0; p < 2; ++p) {
    orgl::S_FLOAT_VECTOR4 at;
    if (!players->GetPlayerPosition(p, &at)) continue;
    const f32 dx = at.x - position.x, dy = at.y - position.y, dz = at.z - position.z;
    const f32 d = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (d < best) best = d;
  }
  return best;
}

// ---- manager

CEffectManager::~CEffectManager() = default;

CEffectManager* CEffectManager::Get() { return g_EffectManager; }

CEffectManager* CEffectManager::Create(const EffectManagerParams& params) {
  // A second Create while a manager exists returns null and leaves the first one alone.
  if (g_EffectManager || !params.allocator) return nullptr;
  void* memory = params.allocator->AllocAligned(sizeof(CEffectManager), 16, nullptr);
  if (!memory) return nullptr;
  g_EffectManager = new (memory) CEffectManager();
  g_EffectManager->m_allocator = params.allocator;
  if (!g_EffectManager->Initialize(params)) {
    // Destroy runs the full Terminate, which checks what exists, so a failure at any step of
    // Initialize is cleaned up the same way.
    Destroy();
    return nullptr;
  }
  return g_EffectManager;
}

void CEffectManager::Destroy() {
  CEffectManager* m = g_EffectManager;
  if (!m) return;
  m->Terminate();
  // Read before the destructor runs, because the allocator pointer lives in the object that is
  // about to be freed.
  orgl::IMemoryAllocator* allocator = m->m_allocator;
  m->~CEffectManager();
  allocator->Free(m);
  g_EffectManager = nullptr;
}

bool CEffectManager::Initialize(const EffectManagerParams& params) {
  m_allocator = params.allocator;
  m_fileAllocator = params.fileAllocator;
  m_heapSize = params.heapSize;
  m_heapBlock = m_allocator->AllocAligned(m_heapSize, 16, nullptr);
  if (!m_heapBlock) return false;
  if (!m_heap.Initialize(m_heapBlock, m_heapSize, 4, 4, 16)) return false;
  m_heapReady = true;
  // Made before the frame target, which takes the controller as the source of its list bindings.
  m_controller = CEffectController::Create(&m_heap, m_fileAllocator);
  if (!m_controller) return false;
  // Without a device the frame target stays null; effects can still be played and updated but
  // nothing is drawn.
  if (params.device) {
    m_frameTarget = CEffectFrameTarget::Create(params.device, &m_heap, orgl::kBattleEffectSystemParam, m_controller);
    if (!m_frameTarget) return false;
  }
  // Needs the frame target's effect system, so it comes after the target is made, and before the
  // common effects are loaded.
  if (!m_controller->Initialize(m_frameTarget ? m_frameTarget->System() : nullptr)) return false;
  m_controller->SetFrameTarget(m_frameTarget);
  if (!LoadCommonEffects()) return false;
  EffectDrawState& draw = m_controller->DrawState();
  draw.device = params.device;
  if (m_frameTarget) {
    draw.system = m_frameTarget->System();
    for (u32 n = 0; n < kEffectDisplayListCount; ++n) draw.lists[n] = m_frameTarget->List(n);
    // The shaders draw the lists: without a device (tools, tests) there is nothing to draw.
    if (!LoadGameEffectShaders(this)) return false;
  }
  // The ratio is 1920 / 1080, the same screen that SetEffectScreenPosition maps pixels from.
  m_screenView.SetupDefault({0.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, -1000.0f, 1.0f}, 1.7777778f);
  m_screenCamera.eye = m_screenView.eye;
  // The controller is handed the address of a member, which lives as long as the manager.
  m_controller->SetCamera(1, &m_screenCamera);
  if (m_frameTarget) m_frameTarget->SetCamera(1, m_screenView);
  m_coordinators = CreateEffectCoordinators(this, &m_heap);
  if (!m_coordinators) return false;
  for (u32 t = 0; t < kEffectRecordTableCount; ++t)
    if (!m_controller->GetRecordTable(t)->Load(kEffectRecordTableFile)) return false;
  // Odd lists are drawn through the screen camera.
  static constexpr u32 kShadow[kEffectDisplayListCount] = {0, 0, 1, 1, 2, 2, 0, 0, 3};
  // The camera is 1 for odd lists and also for list 8, which n & 1 alone would give to the scene
  // camera.
  for (u32 n = 0; n < kEffectDisplayListCount; ++n) m_controller->SetDisplayListBinding(n, n == 8 ? 1 : n & 1, 0, kShadow[n]);
  m_worker.manager = this;
  m_worker.idle = plat::CreateEvent(true, false);
  m_worker.go = plat::CreateEvent(false, false);
  if (!m_worker.idle || !m_worker.go) return false;
  m_thread = CThread::Create(&m_heap, &m_worker, &CEffectManager::ThreadMain, 3, false, 32768, 0,
                             "EffectManager::Update");
  if (!m_thread) return false;
  m_worker.thread = m_thread;
  // Cleared before the thread runs, so WaitForWorkerIdle blocks until the worker has reached its
  // loop and signalled.
  plat::ResetEvent(m_worker.idle);
  m_thread->Resume();
  // Limiter 0 allows 70 effects at a time, each holding its timer for 0.8; limiter 1 allows 20 for
  // 3.2. Both refuse beyond 2000 from the nearest player.
  m_limiters[0].Configure(70, 0.8f, 2000.0f);
  m_limiters[1].Configure(20, 3.2f, 2000.0f);
  return true;
}

// Signals idle, sleeps until go, then updates once with the steps in the block. The loop does not
// clear idle itself: whoever signals go has to reset idle first, or a wait would return while the
// update is running.
u32 CEffectManager::ThreadMain(CThread* thread, void* argument) {
  WorkerBlock* block = static_cast<WorkerBlock*>(argument);
  while (block->idle) {
    plat::SetEvent(block->idle);
    if (!block->go) break;
    plat::WaitForSingleObject(block->go, 0xFFFFFFFFu);
    // Tested between waking and updating, so the go sent by Terminate ends the thread without one
    // more frame.
    if (thread->IsStopRequested()) break;
    block->manager->m_controller->Update(block->step0, block->step1);
  }
  return 0;
}

void CEffectManager::Terminate() {
  if (m_thread) {
    // The stop request is raised before go. The other way round the worker could wake, see no
    // request, run a frame and then sleep on go while Destroy waits for it.
    plat::SetEvent(m_thread->GetStopEvent());
    plat::ResetEvent(m_worker.idle);
    plat::SetEvent(m_worker.go);
    CThread::Destroy(&m_heap, m_thread);  // joins
    m_thread = nullptr;
  }
  // Closed only after the join, since the worker waits on and signals these events. Null handles
  // then make WaitForWorkerIdle return at once.
  if (m_worker.idle) plat::CloseHandle(m_worker.idle);
  if (m_worker.go) plat::CloseHandle(m_worker.go);
  m_worker.idle = m_worker.go = nullptr;
  DestroyEffectCoordinators(m_coordinators, &m_heap);
  m_coordinators = nullptr;
  if (m_controller) {
    ReleaseShaders();
    m_sets.Release();
    if (CEffectBankLoader* loader = m_controller->GetLoader(0)) loader->Unload();
    m_controller->FreeAllInstances();
    // The channels' workers stop before the queue's objects go: drain them
    // all (no posts).
    m_controller->SetFrameTarget(nullptr);
    CEffectFrameTarget::Destroy(m_frameTarget);
    m_frameTarget = nullptr;
    // Runs one update more than the release delay with steps of zero, so objects waiting in the
    // release queue are freed without advancing anything.
    for (u32 i = 0; i <= kEffectReleaseFrames; ++i) m_controller->Update(0.0f, 0.0f);
  }
  CEffectController::Destroy();
  m_controller = nullptr;
  CEffectFrameTarget::Destroy(m_frameTarget);  // when the controller was never made
  m_frameTarget = nullptr;
  // The heap goes after everything allocated from it, and its block after the heap.
  if (m_heapReady) m_heap.Terminate();
  m_heapReady = false;
  if (m_heapBlock) m_allocator->Free(m_heapBlock);
  m_heapBlock = nullptr;
}

CEffectSceneCoordinator* CEffectManager::Coordinator(u32 n) const { return GetCoordinatorOf(m_coordinators, n); }

void CEffectManager::ReleaseShaders() { ReleaseGameEffectShaders(this); }

// Returns at once when the event does not exist, as before the worker is set up or after
// Terminate.
void CEffectManager::WaitForWorkerIdle() {
  if (m_worker.idle) plat::WaitForSingleObject(m_worker.idle, 0xFFFFFFFFu);
}

void GetEffectVariants(u32 e, u32* texture, u32* mesh) {
  *texture = 0;
  *mesh = 0;
  // Effect numbers with fixed variants: 157 gives texture 3 and mesh 2, 1370 gives texture 1 and
  // mesh 0. A number not listed keeps 0 and 0.
  if (e == 151) {
    *texture = 2;
    *mesh = 1;
  } else if (e == 156 || e == 158 || e == 168 || e == 814) {
    *texture = 4;
    *mesh = 1;
  } else if (e == 157 || e == 169) {
    *texture = 3;
    *mesh = 2;
  } else if (e >= 1366 && e <= 1378) {
    *texture = 1;
  }
}

// All the checks come before CreateInstance, so a refused request leaves no instance behind. The
// record supplies the effect number; the request supplies bank and layer.
EffectHandle CEffectManager::Play(const EffectPlayRequest& request) {
  CEffectController* c = m_controller;
  if (!c || !c->IsLayerEnabled(request.layer)) return kInvalidEffectHandle;
  const CEffectRecordTable* table = c->GetRecordTable(request.recordTable);
  if (!table || !table->HasData()) return kInvalidEffectHandle;
  const EffectRecord* record = table->Get(request.recordId);
  if (!record) return kInvalidEffectHandle;
  const u32 e = record->effectNumber;
  const CEffectBank* bank = c->GetBank(request.bank);
  // A missing bank passes this test and is left to CreateInstance; an existing bank must have the
  // slot.
  if (bank && !bank->HasSlot(e)) return kInvalidEffectHandle;
  u32 texture, mesh;
  GetEffectVariants(e, &texture, &mesh);
  const EffectHandle h = c->CreateInstance({e, request.bank, request.layer, texture, mesh});
  EffectInstance* instance = c->GetValidInstance(h);
  if (!instance) return kInvalidEffectHandle;
  ApplyEffectInfoFlags(instance, bank, e);
  ApplyEffectRecord(instance, record);
  // Comes last because the choice reads the play flags that the two calls before it set.
  ChooseEffectDisplayList(instance);
  return h;
}

// Works out the list from the object's header flags, the play flags and the particle quality
// setting. The result is stored, so a changed setting or flag counts only when this runs again.
void ChooseEffectDisplayList(EffectInstance* instance) {
  const orgl::CEffectObject* object = instance->Object();
  if (!object) return;
  // Added to an even list number, this gives the odd screen-camera list next to it.
  const u32 s = (instance->playFlags & kEffectPlayScreen) ? 1 : 0;
  const u32 kind = object->GetFlags() & orgl::kEffectObjectHeaderFlags;
  u32 list = 0;
  if (kind == 0) {
    list = s;
    const u32 quality = PostEffectConfigValue(kSettingParticlesQuality);
    const bool qualityEffect = (instance->playFlags & kEffectPlayQuality) != 0;
    // Quality 1 moves only effects marked for it to lists 6 and 7. Quality 2 moves the rest as
    // well, except those with the override flag and no quality mark. A screen effect at quality 2
    // without the override goes to list 7.
    if (quality == 1 && qualityEffect) list = 6 + s;
    if (quality == 2 && (!(instance->playFlags & kEffectPlayQualityOverride) || qualityEffect)) list = 6 + s;
  } else if (kind == 3) {
    list = 2 + s;
  }
  // Tested last so that these flags beat the choice above; list 8 wins over 4 and 5 and has no
  // screen twin.
  if (instance->playFlags & kEffectPlayList8)
    list = 8;
  else if (instance->playFlags & kEffectPlayList4)
    list = 4 + s;
  instance->displayList = list;
}

// ---- presets

namespace {
// The four values stand for layers 0 to 3 in order.
void SetLayers(CEffectManager* m, u32 a, u32 b, u32 c, u32 d) {
  if (!m || !m->Controller()) return;
  // The worker's frame reads the switches: they change between its frames.
  m->WaitForWorkerIdle();
  const u32 on[4] = {a, b, c, d};
  for (u32 l = 0; l < 4; ++l) m->Controller()->SetLayerEnabled(l, on[l] != 0);
}
}  // namespace

// Each preset writes all four switches, so presets replace one another and do not add up. The
// default leaves out layer 2, where the event bank's effects play.
void SetDefaultEffectLayers(CEffectManager* m) { SetLayers(m, 1, 1, 0, 1); }
void SetEffectLayersNoLayer1(CEffectManager* m) { SetLayers(m, 1, 0, 0, 1); }
void SetEffectLayersOnly2(CEffectManager* m) { SetLayers(m, 0, 0, 1, 0); }
void SetEffectLayers12(CEffectManager* m) { SetLayers(m, 0, 1, 1, 0); }
void SetEffectLayers01(CEffectManager* m) { SetLayers(m, 1, 1, 0, 0); }

// ---- playing

EffectHandle PlayEffect(CEffectManager* m, EffectHandle* out, i32 record) {
  return Write(out, m ? m->Play({record, 0, 0, 0}) : kInvalidEffectHandle);
}
// The last request value is the layer; the four functions differ only in it.
EffectHandle PlayEffectLayer1(CEffectManager* m, EffectHandle* out, i32 record) {
  return Write(out, m ? m->Play({record, 0, 0, 1}) : kInvalidEffectHandle);
}
EffectHandle PlayEffectLayer2(CEffectManager* m, EffectHandle* out, i32 record) {
  return Write(out, m ? m->Play({record, 0, 0, 2}) : kInvalidEffectHandle);
}
EffectHandle PlayEffectLayer3(CEffectManager* m, EffectHandle* out, i32 record) {
  return Write(out, m ? m->Play({record, 0, 0, 3}) : kInvalidEffectHandle);
}

EffectHandle PlayEffectLimited(CEffectManager* m, EffectHandle* out, i32 record, u32 limiter,
                               const orgl::S_FLOAT_MATRIX44& matrix) {
  if (!m || limiter > 1) return Write(out, kInvalidEffectHandle);
  // The position is the matrix's fourth row, where the other functions here also put the
  // translation.
  const orgl::S_FLOAT_VECTOR4 position{matrix.m[3][0], matrix.m[3][1], matrix.m[3][2], matrix.m[3][3]};
  EffectRateLimiter& l = m->Limiter(limiter);
  // ShouldPlay comes first, so an effect refused by distance or chance takes no timer.
  if (!l.ShouldPlay(position) || !l.TryStart()) return Write(out, kInvalidEffectHandle);
  return Write(out, m->Play({record, 0, 0, 0}));
}

namespace {

// An effect of the event bank (bank 3, layer 2) with a texture variant.
EffectHandle PlayEventBankEffect(CEffectManager* m, EffectHandle* out, const EventSceneEffect& effect,
                                 u32 textureVariant) {
  if (!m || !m->Controller()) return Write(out, kInvalidEffectHandle);
  CEffectController* c = m->Controller();
  // No record is involved, so SetEffectPose later takes its matrix without an offset. Unlike Play,
  // this makes no layer check of its own.
  const EffectHandle h = c->CreateInstance({effect.effectNumber, 3, 2, textureVariant, 0});
  EffectInstance* instance = c->GetValidInstance(h);
  if (!instance) return Write(out, kInvalidEffectHandle);
  ApplyEffectInfoFlags(instance, c->GetBank(3), effect.effectNumber);
  // Overrides the screen flag just copied from the bank, in both directions, so it has to come
  // after that copy and before the list is chosen.
  SetFlag(&instance->playFlags, kEffectPlayScreen, effect.screen != 0);
  ChooseEffectDisplayList(instance);
  return Write(out, h);
}

}  // namespace

EffectHandle PlayEventSceneEffect(CEffectManager* m, EffectHandle* out, const EventSceneEffect& effect) {
  return PlayEventBankEffect(m, out, effect, 0);
}

EffectHandle CreateEffect(CEffectManager* m, EffectHandle* out, const EventEffectRequest& request) {
  // The variant is the bank's texture variant (1: the event scenes' extra
  // texture); one past the variants plays plain.
  const u32 texture = request.variant <= kEventEffectLastTextureVariant ? request.variant : 0;
  // The 0 is the screen value, so effects made this way go through the scene camera unless a list
  // flag says otherwise.
  return PlayEventBankEffect(m, out, {request.effectId, 0}, texture);
}

void SetEffectFlag(CEffectManager* m, EffectHandle h, u32 on) {
  SetEffectQualityFlag(m, h, on != 0);
}

// Loader 2 fills bank 3, the bank PlayEventBankEffect creates from. Without a manager, controller
// or loader the result is false.
bool LoadEventEffectBank(CEffectManager* m, u32 event) {
  CEffectBankLoader* loader = m && m->Controller() ? m->Controller()->GetLoader(2) : nullptr;
  return loader && loader->Load(event, false);
}

void UnloadEventEffectBank(CEffectManager* m) {
  if (CEffectBankLoader* loader = m && m->Controller() ? m->Controller()->GetLoader(2) : nullptr) loader->Unload();
}

// ---- handle operations

u32 IsEffectAlive(CEffectManager* m, EffectHandle h) { return Valid(m, h) ? 1 : 0; }

// Only marks the instance as ended; the object is not freed here. Following stops at once, so the
// source may go away after the call.
u32 ReleaseEffect(CEffectManager* m, EffectHandle h) {
  // Taken before the handle is looked up, so the check and the change happen under the same lock.
  CInstanceLock lock(m);
  EffectInstance* i = Valid(m, h);
  if (!i) return 0;
  ClearFollow(i);
  i->stateFlags |= kEffectStateEnd;
  return 1;
}

// Asks every container to fade out its effects but leaves the instance alive; the handle stays
// valid after this call.
u32 NotifyEffectEmitters(CEffectManager* m, EffectHandle h) {
  EffectInstance* i = Valid(m, h);
  orgl::CEffectObject* object = i ? i->Object() : nullptr;
  if (!object) return 0;
  for (u32 c = 0; c < object->GetContainerCount(); ++c) object->GetContainer(c)->FadeOutEffects();
  return 1;
}

u32 SetEffectFloat(CEffectManager* m, EffectHandle h, f32 seconds) {
  CInstanceLock lock(m);
  EffectInstance* i = Valid(m, h);
  if (!i || !i->Object()) return 0;
  // Both start at the full length: one keeps the total, the other is what remains.
  i->fadeTime = i->fadeLeft = seconds;
  i->stateFlags |= kEffectStateFading;
  return 1;
}

u32 GetEffectIndex(CEffectManager* m, EffectHandle h) {
  EffectInstance* i = Valid(m, h);
  return i ? i->effectIndex : kNoEffectIndex;
}

void SetEffectTransform(CEffectManager* m, EffectHandle h, const orgl::S_FLOAT_MATRIX44& matrix) {
  EffectInstance* i = Valid(m, h);
  if (!i) return;
  ClearFollow(i);
  i->world = matrix;
}

void SetEffectPosition(CEffectManager* m, EffectHandle h, f32 x, f32 y, f32 z) {
  EffectInstance* i = Valid(m, h);
  if (!i) return;
  ClearFollow(i);
  // Starts from identity, so any earlier rotation and scale in the world matrix are lost along
  // with the old position.
  i->world = orgl::kIdentityMatrix;
  i->world.m[3][0] = x;
  i->world.m[3][1] = y;
  i->world.m[3][2] = z;
}

// Places the effect so that it appears at pixel (x, y) of a 1920 by 1080 screen at the given
// depth. The scale is world units per pixel there: at depth 1000 it is tan(15 degrees) * 2000 /
// 1080, about 0.496, so pixel (1920, 0) becomes about (476, 268, -1000).
void SetEffectScreenPosition(CEffectManager* m, EffectHandle h, f32 x, f32 y, f32 depth) {
  EffectInstance* i = Valid(m, h);
  if (!i) return;
  ClearFollow(i);
  constexpr f32 kScreenFov = 0.5235988f;
  const f32 scale = std::tan(kScreenFov / 2.0f) * depth * 2.0f / 1080.0f;
  i->world = orgl::kIdentityMatrix;
  i->world.m[3][0] = (x - 960.0f) * scale;
  // Negated because pixels count downwards while y points up.
  i->world.m[3][1] = -(y - 540.0f) * scale;
  i->world.m[3][2] = -depth;
}

void SetEffectPose(CEffectManager* m, EffectHandle h, const orgl::S_FLOAT_MATRIX44& matrix) {
  EffectInstance* i = Valid(m, h);
  if (!i) return;
  // Without a record there is no offset to add, so the matrix is taken as it is.
  if (!i->record) {
    i->local = matrix;
    return;
  }
  const EffectRecord* r = i->record;
  orgl::S_FLOAT_MATRIX44 l = orgl::kIdentityMatrix, t;
  // The offset is built as scale, then rotation about X, Y and Z; l and t take turns as input and
  // output, and the result ends in t.
  for (u32 a = 0; a < 3; ++a) l.m[a][a] = r->offsetScale[a];
  Mat44RotateX(&t, &l, r->offsetRotation[0]);
  Mat44RotateY(&l, &t, r->offsetRotation[1]);
  Mat44RotateZ(&t, &l, r->offsetRotation[2]);
  // Written after the rotations, so the record's position is neither scaled nor rotated by its own
  // offset; only the caller's matrix acts on it.
  t.m[3][0] = r->offsetPosition[0];
  t.m[3][1] = r->offsetPosition[1];
  t.m[3][2] = r->offsetPosition[2];
  t.m[3][3] = 1.0f;
  Mat44Multiply(&i->local, &t, &matrix);
}

// Keeps the pointer and not a copy, so the matrix must live until the effect is detached or given
// another source. Null stops the following.
void SetEffectMatrixSource(CEffectManager* m, EffectHandle h, const orgl::S_FLOAT_MATRIX44* matrix) {
  if (EffectInstance* i = Valid(m, h)) i->matrixSource = matrix;
}

EffectInstance* AttachEffect(CEffectManager* m, EffectHandle h, u32 point, orgl::IModelAttachment* source) {
  EffectInstance* i = Valid(m, h);
  if (!i) return nullptr;
  // The source is held by pointer; before it is destroyed, DetachEffectsFrom has to clear it from
  // the instances.
  i->attachPoint = source;
  i->attachIndex = point;
  return i;
}

void DetachEffect(CEffectManager* m, EffectHandle h) {
  if (EffectInstance* i = Valid(m, h)) ClearFollow(i);
}

// Walks all slots by number and not by handle, under the lock, to find every instance that still
// points to the source.
void DetachEffectsFrom(CEffectManager* m, const orgl::IModelAttachment* source) {
  if (!m || !m->Controller() || !source) return;
  CInstanceLock lock(m);
  for (u32 s = 0; s < kEffectInstanceCount; ++s) {
    EffectInstance* i = m->Controller()->GetSlot(s);
    if (!i || i->attachPoint != source) continue;
    ClearFollow(i);
    // A slot no longer in use loses only its pointer; marking it as ended would leave a stray flag
    // on a free slot.
    if (i->inUse) i->stateFlags |= kEffectStateEnd;
  }
}

void KeepEffectOnGround(CEffectManager* m, EffectHandle h) {
  if (EffectInstance* i = Valid(m, h)) i->AddCallback(0, FollowGroundCallback);
}

void SetEffectInstanceValue(CEffectManager* m, EffectHandle h, f32 seconds) {
  if (EffectInstance* i = Valid(m, h)) i->preroll = seconds;
}

void SetEffectHidden(CEffectManager* m, EffectHandle h, bool hidden) {
  CInstanceLock lock(m);
  if (EffectInstance* i = Valid(m, h)) SetFlag(&i->stateFlags, kEffectStateHidden, hidden);
}

void SetEffectQualityFlag(CEffectManager* m, EffectHandle h, bool on) {
  EffectInstance* i = Valid(m, h);
  if (!i) return;
  SetFlag(&i->playFlags, kEffectPlayQuality, on);
  // The quality flag is one of the inputs of the list choice, so the stored list would be out of
  // date without this.
  ChooseEffectDisplayList(i);
}

void SetEffectParam(CEffectManager* m, EffectHandle h, u32 n, f32 value) {
  if (EffectInstance* i = Valid(m, h)) PostParam(i, n, value);
}

void ScaleEffectEmitters(CEffectManager* m, EffectHandle h, f32 value) { SetEffectParam(m, h, 1, value); }

// Builds a matrix at the position that faces along the direction, which need not be normalized.
// Returns 1 when the direction was usable and 0 when the plain fallback was written.
u32 MakeLookRotationMatrix(orgl::S_FLOAT_MATRIX44* out, const orgl::S_FLOAT_VECTOR4& position,
                           const orgl::S_FLOAT_VECTOR4& direction) {
  const f32 d[3] = {direction.x, direction.y, direction.z};
  bool finite = true, zero = true;
  for (f32 v : d) {
    finite = finite && std::isfinite(v);
    zero = zero && std::fabs(v) <= orgl::kMathsEpsilon;
  }
  // Catches NaN, infinity and near-zero vectors before the division by length; the output is still
  // a valid matrix, unrotated at the position.
  if (!finite || zero) {
    *out = orgl::kIdentityMatrix;
    out->m[3][0] = position.x;
    out->m[3][1] = position.y;
    out->m[3][2] = position.z;
    return 0;
  }
  const f32 len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  const orgl::S_FLOAT_VECTOR4 forward{d[0] / len, d[1] / len, d[2] / len, 0.0f};
  // A forward along Y would be parallel to the usual up vector and leave no side axis. For (0, -5,
  // 0) forward.y is -1, so X serves as up.
  const bool vertical = std::fabs(std::fabs(forward.y) - 1.0f) <= orgl::kMathsEpsilon;
  const orgl::S_FLOAT_VECTOR4 up = vertical ? orgl::S_FLOAT_VECTOR4{1, 0, 0, 0} : orgl::S_FLOAT_VECTOR4{0, 1, 0, 0};
  const orgl::S_FLOAT_VECTOR4 at{position.x, position.y, position.z, 1.0f};
  MatrixLookAt(out, &forward, &up, &at);
  return 1;
}

// False when a manager already exists, the main heap is null or startup fails. A null graphics
// device gives a manager that does not draw.
bool CreateEffectManager(orgl::IMemoryAllocator* mainHeap, orgl::IMemoryAllocator* fileHeap) {
  return CEffectManager::Create({mainHeap, fileHeap, kEffectManagerHeapSize, orgl::GetGraphicsDevice()}) != nullptr;
}

void DestroyEffectManager() { CEffectManager::Destroy(); }
