// The effect manager: handle slots, their requests, the passes the device
// update runs, and the flat interface.
#include <atomic>
#include <cstring>

#include "sound/se_manager.h"

using namespace orsl::impl::se;

namespace {

constexpr f32 kMaxSendLevel = 10.0f;

// Shared by all managers. It is atomic because each manager's lock guards that manager alone.
std::atomic<u32> g_serial{1};

// NaN fails both comparisons and is refused.
bool IsSendLevel(f32 v) { return v >= 0.0f && v <= kMaxSendLevel; }

// Both counts are checked on their own as well as summed, because the u32 sum can wrap: 0xFFFFFFFF
// + 2 gives 1, which would pass as a total.
bool IsValidConfig(const SSeConfig& c) {
  const u32 slots = c.plainSlots + c.positionedSlots;
  return CSeCore::IsValidConfig(c) && c.plainSlots <= kSeMaxSlots && c.positionedSlots <= kSeMaxSlots && slots >= 1 &&
         slots <= kSeMaxSlots;
}

// A stop cancels a start that has not been made yet, so such a sound is never heard. Other pending
// bits stay, and a later stop before the pass replaces the mode and fade.
void RequestStop(SSeHandleSlot* slot, u32 mode, u32 fadeMs) {
  slot->stopMode = mode;
  slot->stopFadeMs = fadeMs;
  slot->requests = static_cast<u16>((slot->requests & ~(kSeRequestStart | kSeRequestStop)) | kSeRequestStop);
}

// The value is kept in the slot and the bit marks it for the next pass, so of several changes
// between two passes the last one wins.
void RequestVolume(SSeHandleSlot* slot, f32 volume) {
  slot->play.common.volume = volume;
  slot->requests |= kSeRequestVolume;
}

// Pause and resume cancel each other, so at most one of the two bits is pending. The paused flag
// in the state is kept separately because a pass clears the requests, and OrslSeGetVoiceState
// still has to report the pause afterwards.
void RequestPause(SSeHandleSlot* slot, bool pause) {
  const u16 set = pause ? kSeRequestPause : kSeRequestResume;
  const u16 clear = pause ? kSeRequestResume : kSeRequestPause;
  slot->requests = static_cast<u16>((slot->requests | set) & ~clear);
  slot->state = static_cast<u16>(pause ? slot->state | kSeSlotPaused : slot->state & ~kSeSlotPaused);
}

// Runs body(manager) under the manager's lock; -5 for a null manager.
template <typename F>
i32 Locked(COrslSeManager* se, F&& body) {
  // The null test has to come first, since the lock lives inside the manager.
  if (!se) return kOrslBadArgument;
  plat::CriticalSectionLock hold(&se->m_lock);
  return body(*se);
}

// Runs body(slot) on the held slot of a handle; -6 when there is none.
template <typename F>
i32 WithHandle(COrslSeManager* se, u32 handle, COrslSeManager::EKind kind, F&& body) {
  return Locked(se, [&](COrslSeManager& m) {
    // The lookup and the body share one hold of the lock, so the slot cannot be reclaimed and
    // given to another sound between them.
    SSeHandleSlot* slot = m.Find(handle, kind);
    if (!slot) return kOrslStaleHandle;
    body(slot);
    return kOrslOk;
  });
}

// Runs body(slot) on every active slot; always 0.
template <typename F>
i32 ForEachActive(COrslSeManager* se, F&& body) {
  return Locked(se, [&](COrslSeManager& m) {
    // The active list also holds sounds played without a handle, so set-wide calls reach those
    // too.
    for (SSeHandleSlot* s = m.m_active.head; s; s = s->next) body(s);
    return kOrslOk;
  });
}

// The same for the active slots whose category mask meets the mask.
template <typename F>
i32 ForEachInCategory(COrslSeManager* se, u32 categoryMask, F&& body) {
  return ForEachActive(se, [&](SSeHandleSlot* s) {
    if (s->play.common.categoryMask & categoryMask) body(s);
  });
}

// The slot array comes first, then one status byte for each slot, both rounded up. Init carves up
// the memory in the same order, so the two must change together.
u32 SlotBytes(const SSeConfig& c) {
  const u32 slots = c.plainSlots + c.positionedSlots;
  return OrslAlignUp(static_cast<u32>(sizeof(SSeHandleSlot)) * slots) + OrslAlignUp(slots);
}

}  // namespace

// Serials use 16 bits and skip 0, so a handle built from one is never 0. After 0xFFFF the counter
// masks to 0, is drawn again and gives 1. Relaxed order is enough because no other data depends on
// the counter.
u32 OrslSeNextSerial() {
  for (;;) {
    const u32 serial = g_serial.fetch_add(1, std::memory_order_relaxed) & 0xFFFFu;
    if (serial != 0) return serial;
  }
}

// ---- the manager object ---------------------------------------------------------------

COrslSeManager::COrslSeManager() { plat::InitializeCriticalSection(&m_lock); }

COrslSeManager::~COrslSeManager() { plat::DeleteCriticalSection(&m_lock); }

i32 COrslSeManager::Init(const SSeConfig& config, void* workMemory) {
  if (!workMemory || reinterpret_cast<uptr>(workMemory) % kOrslBlockAlignment != 0 || !IsValidConfig(config))
    return kOrslBadArgument;
  // The order is worker lock, device lock, then the manager's own. Term takes them in the same
  // order, and code that needs several must keep to it or risk a deadlock.
  COrslDeviceWorkerLock worker(m_device);
  COrslDeviceLock device(m_device);
  plat::CriticalSectionLock hold(&m_lock);
  // A non-null slot array marks the manager as initialised. Term clears it, after which Init can
  // run again.
  if (m_slots) return kOrslInternal;
  i32 result = kOrslOk;
  // The result is a local captured by reference and read on the next line, so the work must have
  // finished when OrslRunOnDevice returns.
  OrslRunOnDevice(m_device, [&] { result = m_core.Init(m_device, config, workMemory); });
  if (result != kOrslOk) return result;
  m_config = config;
  u8* cursor = static_cast<u8*>(workMemory) + CSeCore::GetMemorySize(config);
  const u32 slots = SlotCount();
  m_slots = reinterpret_cast<SSeHandleSlot*>(cursor);
  m_status = cursor + OrslAlignUp(static_cast<u32>(sizeof(SSeHandleSlot)) * slots);
  std::memset(m_status, 0, slots);
  for (u32 i = 0; i < slots; ++i) {
    SSeHandleSlot* slot = new (&m_slots[i]) SSeHandleSlot();
    // The index stays with the slot for good: it forms the low half of the slot's handles and
    // links core instances back to it. Plain slots come first, so the index also tells the kind.
    slot->play.slot = i;
    (i < config.plainSlots ? m_freePlain : m_freePositioned).PushBack(slot);
  }
  // Registration comes last, once the slots and lists are complete. If it fails, Term undoes the
  // rest and takes the three locks again on this thread, so they must allow nested entry.
  const i32 slot = OrslDeviceRegisterEffectManager(m_device, this);
  if (slot < 0) {
    Term();
    return slot;
  }
  m_deviceSlot = slot;
  return kOrslOk;
}

void COrslSeManager::Term() {
  COrslDeviceWorkerLock worker(m_device);
  COrslDeviceLock device(m_device);
  plat::CriticalSectionLock hold(&m_lock);
  // Unregistering comes before the core is shut down, so the device no longer lists a manager
  // whose core is gone.
  if (m_deviceSlot >= 0) OrslDeviceUnregisterEffectManager(m_device, this);
  m_deviceSlot = -1;
  OrslRunOnDevice(m_device, [&] { m_core.Term(); });
  m_freePlain = m_freePositioned = m_active = {};
  m_slots = nullptr;
  m_status = nullptr;
  // With the config cleared there are no slots to count, so Find refuses old handles and
  // ReclaimSlots returns at once. The work memory itself stays with the caller.
  m_config = {};
}

// The low half of a handle is the slot index and the high half the serial. With 2 plain slots,
// 0x00050001 means plain slot 1, serial 5. Comparing the whole handle rejects one from an earlier
// use of the slot, and a released handle fails on the held flag.
SSeHandleSlot* COrslSeManager::Find(u32 handle, EKind kind) {
  const u32 index = handle & 0xFFFFu;
  if (index >= SlotCount()) return nullptr;
  const bool positioned = index >= m_config.plainSlots;
  if ((kind == EKind::Plain && positioned) || (kind == EKind::Positioned && !positioned)) return nullptr;
  SSeHandleSlot* slot = &m_slots[index];
  return (slot->state & kSeSlotHeld) && slot->handle == handle ? slot : nullptr;
}

// The caller must hold the manager's lock. The slot moves from its kind's free list to the active
// list with a start pending; the core is not touched until the next pass. An empty list gives
// null, and no playing sound is displaced.
SSeHandleSlot* COrslSeManager::Take(bool positioned, u32 flags, const SSePlayCommon& common, u32* outHandle) {
  SSeHandleSlot* slot = (positioned ? m_freePositioned : m_freePlain).PopFront();
  if (!slot) return nullptr;
  m_active.PushBack(slot);
  slot->handle = (OrslSeNextSerial() << 16) | slot->play.slot;
  slot->state = positioned ? kSeSlotPositioned : 0;
  slot->play.flags = flags;
  slot->play.common = common;
  slot->requests = kSeRequestStart;
  // Without a place for the handle the slot is not marked held, so it is freed by itself once the
  // sound ends.
  if (outHandle) {
    *outHandle = slot->handle;
    slot->state |= kSeSlotHeld;
  }
  return slot;
}

void COrslSeManager::OnDevicePreUpdate() {
  plat::CriticalSectionLock hold(&m_lock);
  ApplyRequests();
}

void COrslSeManager::OnDeviceUpdate() {
  plat::CriticalSectionLock hold(&m_lock);
  // The core is updated first, so sounds that end in this update free their slots in the same
  // pass.
  m_core.Update();
  ReclaimSlots();
}

void COrslSeManager::ApplyRequests() {
  for (SSeHandleSlot* slot = m_active.head; slot; slot = slot->next) {
    const u16 requests = slot->requests;
    if (requests == 0) continue;
    if (requests & kSeRequestStart) {
      // Nothing is cleared here, so the start and any other pending changes survive until a resume
      // removes the pause bit.
      if (requests & kSeRequestPause) continue;  // paused before it started: waits for the resume
      // Play receives the whole record, including values changed since the play call, so they need
      // no separate step. If it fails, the started flag stays off and the slot is treated as
      // ended.
      if (m_core.Play(slot->play, (slot->state & kSeSlotPositioned) != 0) == kOrslOk) slot->state |= kSeSlotStarted;
    } else {
      // Parameters go before the stop, so a volume set together with a fading stop reaches the
      // voice before the fade begins.
      if (requests & kSeRequestParameters) m_core.ApplyParams(slot->play, requests & kSeRequestParameters);
      if (requests & kSeRequestStop) m_core.Stop(slot->play, slot->stopMode, slot->stopFadeMs);
    }
    slot->requests = 0;
  }
}

void COrslSeManager::ReclaimSlots() {
  const u32 slots = SlotCount();
  if (slots == 0) return;
  std::memset(m_status, 0, slots);
  // One walk over the core's instances marks the slots that still have a live one, which saves
  // searching the instances again for each slot.
  m_core.ForEachActive([&](const CSeInstance& i) {
    if (i.ownerSlot < slots && i.Live()) m_status[i.ownerSlot] = 1;
  });
  for (SSeHandleSlot *slot = m_active.head, *next; slot; slot = next) {
    // Read before the slot can be moved to a free list, which changes its links.
    next = slot->next;
    if (slot->requests & kSeRequestStart) continue;
    if ((slot->state & kSeSlotStarted) && m_status[slot->play.slot]) continue;
    // The sound has ended or never started. A held slot stays in the active list so that its
    // handle can still be queried; it is freed by a reclaim after the handle is released.
    slot->state &= static_cast<u16>(~kSeSlotStarted);
    if (slot->state & kSeSlotHeld) continue;
    slot->handle = 0;
    slot->state = 0;
    slot->requests = 0;
    m_active.Remove(slot);
    (slot->play.slot < m_config.plainSlots ? m_freePlain : m_freePositioned).PushBack(slot);
  }
}

// ---- family ----------------------------------------------------------------------------

u32 OrslSeGetWorkMemorySize(const SSeConfig* config) {
  if (!config || !IsValidConfig(*config)) return 0;
  return CSeCore::GetMemorySize(*config) + SlotBytes(*config);
}

// An invalid config yields the object's size alone, and a creation with it then fails in Init.
u32 OrslSeGetMemorySize(const SSeConfig* config) {
  return config ? OrslObjectSize<COrslSeManager>() + OrslSeGetWorkMemorySize(config) : 0;
}

i32 OrslSeCreate(COrslSeManager** out, COrslDeviceCore* device, const SSeConfig* config, void* memory, u32 size) {
  // The size is worked out even for a null config, so OrslSeGetMemorySize has to accept one. The
  // device is stored before Init because Init locks it straight away.
  return OrslCreateInBlock(out, device && config, memory, size, OrslSeGetMemorySize(config),
                           [&](COrslSeManager* se, u8* extra) {
                             se->m_device = device;
                             return se->Init(*config, extra);
                           });
}

void* OrslSeDestroy(COrslSeManager* se) { return OrslDestroyInBlock(se); }

i32 OrslSeInit(COrslSeManager* se, const SSeConfig* config, void* workMemory) {
  if (!se || !config) return kOrslBadArgument;
  return se->Init(*config, workMemory);
}

i32 OrslSeTerm(COrslSeManager* se) {
  if (!se) return kOrslBadArgument;
  se->Term();
  return kOrslOk;
}

// ---- wave banks ---------------------------------------------------------------------------

namespace {

// A change of a bank place: under the worker lock and the manager's lock the
// starts not yet made from the place are dropped, the core's operation runs
// on the device thread and the slots are reclaimed.
template <typename F>
i32 ChangePlace(COrslSeManager* se, u8 group, u8 bank, F&& operation) {
  // Needed ahead of the check in Locked, because the worker lock already reads the manager's
  // device.
  if (!se) return kOrslBadArgument;
  COrslDeviceWorkerLock worker(se->m_device);
  return Locked(se, [&](COrslSeManager& m) {
    if (group >= m.m_config.groups || bank >= m.m_config.banksPerGroup) return kOrslBadArgument;
    // All pending requests of the place go, not just starts. A slot that loses its start has
    // neither the start bit nor the started flag, so the reclaim below frees it unless its handle
    // is held.
    for (SSeHandleSlot* s = m.m_active.head; s; s = s->next)
      if (s->play.common.group == group && s->play.common.bank == bank) s->requests = 0;
    i32 result = kOrslOk;
    OrslRunOnDevice(m.m_device, [&] { result = operation(m.m_core); });
    m.ReclaimSlots();
    return result;
  });
}

}  // namespace

i32 OrslSeRegisterBank(COrslSeManager* se, u8 group, u8 bank, const SOrslWaveBank* blocks) {
  if (!blocks || !blocks->header || !blocks->data) return kOrslBadArgument;
  return ChangePlace(se, group, bank, [&](CSeCore& core) { return core.SetBank(group, bank, blocks); });
}

i32 OrslSeUnregisterBank(COrslSeManager* se, u8 group, u8 bank) {
  return ChangePlace(se, group, bank, [&](CSeCore& core) { return core.DetachBank(group, bank); });
}

i32 OrslSeGetBank(COrslSeManager* se, u8 group, u8 bank, SOrslWaveBank* out) {
  return Locked(se, [&](COrslSeManager& m) { return m.m_core.GetBank(group, bank, out); });
}

// ---- playing -----------------------------------------------------------------------------------

i32 OrslSePlay(COrslSeManager* se, u32 flags, const SSePlayParam* param, u32* outHandle) {
  // The send level is checked only when its flag is set. A refused call leaves outHandle
  // unwritten, whether the argument is bad or no plain slot is free.
  return Locked(se, [&](COrslSeManager& m) {
    if (!param || ((flags & kSePlaySendLevel) && !IsSendLevel(param->common.sendLevel))) return kOrslBadArgument;
    SSeHandleSlot* slot = m.Take(false, flags, param->common, outHandle);
    if (!slot) return kOrslNoFreeHandle;
    // Filled in after Take but under the same lock, so no pass can see the slot without its pan.
    slot->play.pan = param->pan;
    return kOrslOk;
  });
}

i32 OrslSePlay3d(COrslSeManager* se, u32 flags, const SSePlayParam3d* param, u32* outHandle) {
  return Locked(se, [&](COrslSeManager& m) {
    // Position and velocity are checked on all calls, the distances and send level only when their
    // flags say they are given.
    if (!param || !OrslIsFiniteVector(param->placement.position) || !OrslIsFiniteVector(param->placement.velocity))
      return kOrslBadArgument;
    if ((flags & kSePlayDistances) && !OrslAreDistances(param->placement.minDistance, param->placement.maxDistance))
      return kOrslBadArgument;
    if ((flags & kSePlaySendLevel) && !IsSendLevel(param->common.sendLevel)) return kOrslBadArgument;
    SSeHandleSlot* slot = m.Take(true, flags, param->common, outHandle);
    if (!slot) return kOrslNoFreeHandle;
    slot->play.placement = param->placement;
    return kOrslOk;
  });
}

// ---- by handle ----------------------------------------------------------------------------------

i32 OrslSeStopVoice(COrslSeManager* se, u32 handle, u32 mode, u32 fadeMs) {
  return WithHandle(se, handle, COrslSeManager::EKind::Any, [&](SSeHandleSlot* s) { RequestStop(s, mode, fadeMs); });
}

i32 OrslSePauseVoice(COrslSeManager* se, u32 handle) {
  return WithHandle(se, handle, COrslSeManager::EKind::Any, [](SSeHandleSlot* s) { RequestPause(s, true); });
}

i32 OrslSeResumeVoice(COrslSeManager* se, u32 handle) {
  return WithHandle(se, handle, COrslSeManager::EKind::Any, [](SSeHandleSlot* s) { RequestPause(s, false); });
}

i32 OrslSeSetVolume(COrslSeManager* se, u32 handle, f32 volume) {
  // The range is checked before the handle, so a bad volume is reported as a bad argument even for
  // a stale handle.
  if (!OrslIsLevel(volume)) return kOrslBadArgument;
  return WithHandle(se, handle, COrslSeManager::EKind::Any, [&](SSeHandleSlot* s) { RequestVolume(s, volume); });
}

i32 OrslSeSetPitch(COrslSeManager* se, u32 handle, f32 pitch) {
  if (!OrslIsPitch(pitch)) return kOrslBadArgument;
  return WithHandle(se, handle, COrslSeManager::EKind::Any, [&](SSeHandleSlot* s) {
    s->play.common.pitch = pitch;
    s->requests |= kSeRequestPitch;
  });
}

i32 OrslSeSetPan(COrslSeManager* se, u32 handle, f32 pan) {
  if (!OrslIsPan(pan)) return kOrslBadArgument;
  // A positioned sound takes its pan from its placement, so its handle is refused here as stale.
  return WithHandle(se, handle, COrslSeManager::EKind::Plain, [&](SSeHandleSlot* s) {
    s->play.pan = pan;
    s->requests |= kSeRequestPan;
  });
}

i32 OrslSeSetPosition(COrslSeManager* se, u32 handle, f32 x, f32 y, f32 z) {
  return WithHandle(se, handle, COrslSeManager::EKind::Positioned, [&](SSeHandleSlot* s) {
    f32* p = s->play.placement.position;
    p[0] = x;
    p[1] = y;
    p[2] = z;
    s->requests |= kSeRequestPosition;
  });
}

i32 OrslSeSet3dParams(COrslSeManager* se, u32 handle, const SSe3dParams* params, u32 mask) {
  return Locked(se, [&](COrslSeManager& m) {
    SSeHandleSlot* s = m.Find(handle, COrslSeManager::EKind::Positioned);
    if (!s) return kOrslStaleHandle;
    // The two distances are taken as a pair. If the mask has just part of kSe3dDistances, both are
    // left alone and no error is given.
    const bool distances = (mask & kSe3dDistances) == kSe3dDistances;
    // All checks come before the first write, so a refused call changes nothing in the slot.
    if (!params || ((mask & kSe3dPosition) && !OrslIsFiniteVector(params->position)) ||
        ((mask & kSe3dVelocity) && !OrslIsFiniteVector(params->velocity)) ||
        (distances && !OrslAreDistances(params->minDistance, params->maxDistance)))
      return kOrslBadArgument;
    SSe3dParams& to = s->play.placement;
    if (mask & kSe3dPosition) {
      std::memcpy(to.position, params->position, sizeof(to.position));
      s->requests |= kSeRequestPosition;
    }
    if (mask & kSe3dVelocity) {
      std::memcpy(to.velocity, params->velocity, sizeof(to.velocity));
      s->requests |= kSeRequestVelocity;
    }
    if (distances) {
      to.minDistance = params->minDistance;
      to.maxDistance = params->maxDistance;
      s->requests |= kSeRequestDistances;
      // A sound played without distances lacks this flag. If they are set before its start is
      // made, the flag must be added so that Play is told they are given.
      if (s->requests & kSeRequestStart) s->play.flags |= kSePlayDistances;
    }
    return kOrslOk;
  });
}

// Releasing does not stop the sound. It plays on out of reach of its handle, though the set-wide
// calls still find it, and its slot is freed after it ends.
i32 OrslSeReleaseHandle(COrslSeManager* se, u32 handle) {
  return WithHandle(se, handle, COrslSeManager::EKind::Any,
                    [](SSeHandleSlot* s) { s->state &= static_cast<u16>(~kSeSlotHeld); });
}

i32 OrslSeGetVoiceState(COrslSeManager* se, u32 handle, u32* out) {
  if (!out) return kOrslBadArgument;
  *out = kSeVoiceEnded;
  // The output already says ended, so a stale handle gives that state along with the error.
  // Otherwise a playing sound reads 1, a paused one 5, one waiting to start 3, and one paused
  // before its start 7.
  return WithHandle(se, handle, COrslSeManager::EKind::Any, [&](SSeHandleSlot* s) {
    const bool pending = (s->requests & kSeRequestStart) != 0;
    if (!pending && !(s->state & kSeSlotStarted)) return;
    *out = 1u | (pending ? 2u : 0u) | ((s->state & kSeSlotPaused) ? 4u : 0u);
  });
}

// ---- by set ---------------------------------------------------------------------------------------

i32 OrslSeStopAll(COrslSeManager* se, u32 mode, u32 fadeMs) {
  return ForEachActive(se, [&](SSeHandleSlot* s) { RequestStop(s, mode, fadeMs); });
}

i32 OrslSeStopGroup(COrslSeManager* se, u8 group, u32 mode, u32 fadeMs) {
  return ForEachActive(se, [&](SSeHandleSlot* s) {
    if (s->play.common.group == group) RequestStop(s, mode, fadeMs);
  });
}

i32 OrslSePauseCategory(COrslSeManager* se, u32 categoryMask) {
  // The pause is requested slot by slot and not remembered for the category, so a sound played
  // afterwards in the same category starts normally.
  return ForEachInCategory(se, categoryMask, [](SSeHandleSlot* s) { RequestPause(s, true); });
}

i32 OrslSeResumeCategory(COrslSeManager* se, u32 categoryMask) {
  return ForEachInCategory(se, categoryMask, [](SSeHandleSlot* s) { RequestPause(s, false); });
}

i32 OrslSeSetCategoryVolume(COrslSeManager* se, u32 categoryMask, f32 volume) {
  if (!OrslIsLevel(volume)) return kOrslBadArgument;
  // This replaces the volume of each matching sound; it is not a factor on top of it, so the
  // earlier values are lost.
  return ForEachInCategory(se, categoryMask, [&](SSeHandleSlot* s) { RequestVolume(s, volume); });
}

i32 OrslSeSetCategoryLowPass(COrslSeManager* se, u32 categoryMask, u32 hz) {
  if (!OrslIsLowPass(hz)) return kOrslBadArgument;
  return ForEachInCategory(se, categoryMask, [&](SSeHandleSlot* s) {
    s->play.common.lowPassHz = hz;
    s->requests |= kSeRequestLowPass;
  });
}

i32 OrslSeReleaseAllHandles(COrslSeManager* se) {
  // Handles given out before this call become stale at once, while their sounds play on.
  return ForEachActive(se, [](SSeHandleSlot* s) { s->state &= static_cast<u16>(~kSeSlotHeld); });
}

i32 OrslSeSetMasterVolume(COrslSeManager* se, f32 level, u32 fadeMs) {
  if (!se) return kOrslBadArgument;
  if (!OrslIsLevel(level) || !OrslIsFade(fadeMs)) return kOrslBadArgument;
  // The master level goes straight to the core on the device thread without waiting for a pass. As
  // in ChangePlace, the worker lock is taken before the manager's.
  COrslDeviceWorkerLock worker(se->m_device);
  return Locked(se, [&](COrslSeManager& m) {
    OrslRunOnDevice(m.m_device, [&] { m.m_core.SetMasterLevel(level, fadeMs); });
    return kOrslOk;
  });
}
