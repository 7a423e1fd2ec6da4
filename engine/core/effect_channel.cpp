/*
 * Carries effect commands from the posting side to one worker thread, which fills a display list
 * frame by frame. BeginFrame posts the list, further commands follow, and EndFrame closes the
 * group that RunFrame consumes. A frame is kicked once: at its start, when the ring is full, or at
 * its end. m_ringLock guards m_kicked and m_pendingFrames; the latter counts kicked frames not yet
 * finished, so the worker sleeps only when none is left.
 */
#include "engine/core/effect_channel.h"

#include <new>

namespace orgl {

namespace {
constexpr u64 kEffectWorkerStack = 16384;
}

CEffectChannel::CEffectChannel(IMemoryAllocator* allocator, IEffectRuntime* runtime)
    : m_register(this), m_allocator(allocator), m_runtime(runtime) {}

CEffectChannel* CEffectChannel::Create(IMemoryAllocator* allocator, IEffectRuntime* runtime,
                                       const S_EFFECT_CHANNEL_DESC& desc) {
  if (!g_pSystem || !runtime || desc.ringCapacity == 0) return nullptr;
  if (!allocator) allocator = g_pSystem->GetAllocator();
  // One block holds the channel and, directly behind it, the ring's commands, so freeing the
  // channel frees both.
  const u64 size = sizeof(CEffectChannel) + u64{desc.ringCapacity} * sizeof(S_CHANNEL_COMMAND);
  const S_ALLOCATION_INFO info = AllocInfo(kAllocTagChannel);
  void* memory = allocator->AllocZeroed(size, &info);
  if (!memory) return nullptr;
  auto* channel = new (memory) CEffectChannel(allocator, runtime);
  channel->m_refCount = 1;
  // Must come before the ring receives the lock and before the worker starts.
  plat::InitializeCriticalSection(&channel->m_ringLock);
  channel->m_ring.Init(&channel->m_ringLock, reinterpret_cast<S_CHANNEL_COMMAND*>(channel + 1), desc.ringCapacity);
  // Destroy gives this reference back.
  AddResourceRef(runtime);
  if (!channel->m_worker.Start(WorkerMain, channel, kEffectWorkerStack, desc.priorityIndex, desc.processorWord)) {
    ReleaseOwnedResource(channel);
    return nullptr;
  }
  return channel;
}

void CEffectChannel::Destroy() {
  // The worker uses the lock, the ring and the runtime, so it has to stop before any of them goes.
  m_worker.Stop();
  plat::DeleteCriticalSection(&m_ringLock);
  ReleaseResourceRef(m_runtime);
  // Read before the destructor ends the object. The destructor is called by hand because the
  // channel was built with placement new.
  IMemoryAllocator* allocator = m_allocator;
  this->~CEffectChannel();
  allocator->Free(this);
}

// ---- posting side ---------------------------------------------------------

void CEffectChannel::KickLocked() {
  m_kicked = 1;
  ++m_pendingFrames;
  m_worker.Wake();
}

void CEffectChannel::Post(const S_CHANNEL_COMMAND& command) {
  {
    plat::CriticalSectionLock lock(&m_ringLock);
    // Nobody would drain a full ring of a frame that has not been started.
    if (!m_kicked && m_ring.IsFullLocked()) KickLocked();
  }
  // Pushed after the lock above is released; the ring was given the same lock in Create.
  m_ring.Push(command);
}

void CEffectChannel::BeginFrame(CEffectDisplayList* list, bool startNow) {
  // For registrations made directly on the posting side; the worker keeps its own m_currentList,
  // which may still belong to an earlier frame.
  m_directList = list;
  {
    plat::CriticalSectionLock lock(&m_ringLock);
    // Set before the frame start is posted, so that with startNow Post does not kick as well and
    // count the frame twice.
    m_kicked = startNow ? 1 : 0;
  }
  Post({list, 0, MakeEffectCommandWord(0.0f, kEffectCommandFrameStart, 0)});
  if (startNow) {
    plat::CriticalSectionLock lock(&m_ringLock);
    // Counted here because m_kicked is already 1 and KickLocked will not run for this frame.
    ++m_pendingFrames;
    m_worker.Wake();
  }
}

void CEffectChannel::EndFrame() {
  {
    plat::CriticalSectionLock lock(&m_ringLock);
    // Kicked before the end command is pushed, so that the worker is already due to drain a full
    // ring.
    if (!m_kicked) KickLocked();
  }
  m_ring.Push({nullptr, 0, MakeEffectCommandWord(0.0f, kEffectCommandEndFrame, 0)});
}

void CEffectChannel::PostEffectRegister(CEffectContainer* effect) {
  Post({effect, 0, MakeEffectCommandWord(0.0f, kEffectCommandRegister, kEffectKindEffect)});
}

void CEffectChannel::PostEffectUpdate(CEffectContainer* effect, f32 step, u32 mode) {
  u32 count = 0;
  S_EFFECT_EMITTER* emitters = m_runtime->GetEmitters(effect, &count);
  bool ready = true;
  for (u32 i = 0; i < count; ++i) {
    S_EFFECT_EMITTER& e = emitters[i];
    // An active emitter with time 0.9 and threshold 1.0 reaches it on a step of 0.2. An inactive
    // one that has not reached it holds back the whole effect, while an effect without emitters
    // counts as ready.
    if (e.flags & kEmitterActive) {
      e.time += step;
      if (e.time >= e.threshold) e.flags |= kEmitterReached;
    }
    if (!(e.flags & kEmitterReached)) ready = false;
  }
  // An effect whose emitters are not all running registers as a whole at the end.
  bool registerWhole = false;
  if ((mode & kEffectModeRegister) && !ready) {
    // The particle systems below then ask for updates without registering, unless
    // PreUpdateParticleSystem adds that flag.
    mode &= ~kEffectModeRegister;
    registerWhole = true;
  }
  const u64 effectWord = m_runtime->GetEffectWord(effect);
  for (u32 i = 0; i < count; ++i) {
    const S_EFFECT_EMITTER& e = emitters[i];
    if (!(e.flags & kEmitterReached)) continue;
    // Mode bits go straight into the command word, so the update and register bits must have the
    // same values in both sets.
    u16 flags = static_cast<u16>(mode & (kEffectModeUpdate | kEffectModeRegister));
    if (!(e.flags & kEmitterAllowsRegister)) flags &= ~kEffectCommandRegister;
    for (u32 s = 0; s < e.particleSystemCount; ++s) {
      CParticleSystem* system = e.particleSystems[s];
      const u16 added = m_runtime->PreUpdateParticleSystem(system, step);
      if (added & kEffectCommandNotify) m_runtime->NotifyEffectManager();
      Post({system, effectWord, MakeEffectCommandWord(step, flags | added, kEffectKindParticleSystem)});
    }
  }
  // RegisterEffectItems on the worker also calls RegisterEffect for effects with the registration
  // flag, so the direct call is kept to the other branch.
  if (registerWhole) {
    PostEffectRegister(effect);
  } else if (m_runtime->GetEffectFlags(effect) & kEffectFlagRegistration) {
    if (mode & kEffectModeUpdate) m_runtime->PushTimeStep(effect, step);
    if (mode & kEffectModeRegister) m_runtime->RegisterEffect(m_directList, effect);
  }
}

// ---- worker ---------------------------------------------------------------

void CEffectChannel::CEffectRegister::RegisterDrawItem(void* item) {
  // Goes to the list of the frame being run, so it depends on RunFrame having set m_currentList.
  m_channel->m_runtime->AddDrawItem(m_channel->m_currentList, item);
}

void CEffectChannel::CEffectRegister::RegisterSortedDrawItem(void* item, f32 depth) {
  m_channel->m_runtime->AddSortedDrawItem(m_channel->m_currentList, item, depth);
}

void CEffectChannel::RegisterEffectItems(CEffectContainer* effect) {
  m_currentEffectWord = m_runtime->GetEffectWord(effect);
  u32 count = 0;
  S_EFFECT_EMITTER* emitters = m_runtime->GetEmitters(effect, &count);
  for (u32 i = 0; i < count; ++i) m_runtime->RegisterEmitterItem(&emitters[i], &m_register, m_currentEffectWord);
  if (m_runtime->GetEffectFlags(effect) & kEffectFlagRegistration) m_runtime->RegisterEffect(m_currentList, effect);
}

void CEffectChannel::RunCommand(const S_CHANNEL_COMMAND& command) {
  const u16 flags = EffectCommandFlags(command.wordC);
  const f32 step = EffectCommandStep(command.wordC);
  if (flags & (kEffectCommandOwnSteps | kEffectCommandUpdate)) {
    // Any command with an update flag must carry a particle system, whatever its kind says.
    auto* system = static_cast<CParticleSystem*>(command.object);
    // Own steps come before the posted step, and a command may ask for both: a count of 3 means
    // three updates with ownStep, then one with `step`.
    if (flags & kEffectCommandOwnSteps) {
      u32 count = 0;
      f32 ownStep = 0.0f;
      m_runtime->GetOwnTimeStep(system, &count, &ownStep);
      for (u32 i = 0; i < count; ++i) m_runtime->ParticleSystemUpdate(system, ownStep);
    }
    if (flags & kEffectCommandUpdate) m_runtime->ParticleSystemUpdate(system, step);
    if (flags & kEffectCommandNotify) m_runtime->NotifyEffectManager();
  }
  if (!(flags & kEffectCommandRegister)) return;
  switch (EffectCommandKind(command.wordC)) {
    case kEffectKindParticleSystem:
      m_currentEffectWord = command.wordB;
      m_runtime->RegisterParticleSystem(static_cast<CParticleSystem*>(command.object), &m_register,
                                        m_currentEffectWord);
      break;
    case kEffectKindEffect:
      RegisterEffectItems(static_cast<CEffectContainer*>(command.object));
      break;
    case kEffectKindEffectList: {
      const auto* list = static_cast<const S_EFFECT_LIST*>(command.object);
      // Read on the worker, so the list and its effects must stay alive until the frame has been
      // run.
      for (u32 i = 0; i < list->count; ++i) RegisterEffectItems(list->effects[i]);
      break;
    }
    case kEffectKindObject:
      m_runtime->AddDisplayListObject(m_currentList, command.object);
      break;
    case kEffectKindTimedObject:
      // This kind uses the word and the step as its own data rather than as effect word and update
      // time.
      m_runtime->AddDisplayListTimedObject(m_currentList, command.object, command.wordB, step);
      break;
    default:
      break;
  }
}

// One frame: the frame start names the display list, commands run up to the
// end-of-frame command, and the list is finished even when it got nothing.
void CEffectChannel::RunFrame() {
  S_CHANNEL_COMMAND command;
  // A failed Pop abandons the frame, and its display list is not finished.
  if (!m_ring.Pop(&command, m_worker.StopFlag())) return;
  // The first command is taken as the frame start without a check, so a frame must begin with
  // BeginFrame.
  m_currentList = static_cast<CEffectDisplayList*>(command.object);
  for (;;) {
    if (!m_ring.Pop(&command, m_worker.StopFlag())) return;
    // An exact match: a command with further flags set would not end the frame.
    if (EffectCommandFlags(command.wordC) == kEffectCommandEndFrame) break;
    RunCommand(command);
  }
  m_runtime->FinishEffectDisplayList(m_currentList);
}

u32 CEffectChannel::WorkerMain(CDX11SimpleThread*, void* self) {
  auto* channel = static_cast<CEffectChannel*>(self);
  channel->m_worker.WaitForWake();
  while (!channel->m_worker.IsStopping()) {
    channel->RunFrame();
    bool more;
    {
      plat::CriticalSectionLock lock(&channel->m_ringLock);
      // Lowered after the frame is done. With two frames kicked the count goes from 2 to 1, and
      // the next one runs without a wait.
      more = --channel->m_pendingFrames != 0;
      // The kick of the frame that follows is the one being answered now.
      if (more) channel->m_worker.ClearWake();
    }
    // Waits outside the lock, because the posting side needs that lock to wake the worker.
    if (!more) channel->m_worker.WaitForWake();
  }
  return 0;
}

}  // namespace orgl
