// The stream set: channel choice, the interface and the device steps.
#include "sound/stream_set.h"

#include <algorithm>

using plat::CriticalSectionLock;

namespace {

// The records lie behind the set object and the core's memory. Init reaches the same place from a
// pointer already past the object, so it adds just the channel memory; the two must change
// together.
u32 RecordsOffset(const SOrslStrSetConfig& config) {
  return OrslObjectSize<COrslStrSet>() + OrslStrSetGetChannelMemory(&config);
}

// Refuses a null file here, which lets ChooseChannel call into the file without a test of its own.
bool CheckCommon(COrslStrFile* file, const SOrslStrSetPlayCommon& c) {
  return file && OrslIsLevel(c.volume) && OrslIsPitch(c.pitch) && OrslIsLevel(c.sendLevel) &&
         OrslIsLowPass(c.lowPassHz) && OrslIsFade(c.fadeInMs);
}

// The caller's block as a record's start parameters: every value given, the
// default fade-in curve.
SOrslStrSetPlayParams ParamsOf(const SOrslStrSetPlayCommon& c) {
  return {c.flags | kOrslPlayVolume | kOrslPlayPitch | kOrslPlaySendLevel | kOrslPlayLowPass,
          c.route,
          c.startPosition,
          c.fadeInMs,
          0,
          c.volume,
          c.pitch,
          c.sendLevel,
          c.lowPassHz};
}

template <typename F>
i32 Play(COrslStrSet* set, u32 mask, COrslStrFile* file, u32* outId, F request) {
  CriticalSectionLock hold(&set->m_lock);
  // A play that finds no channel leaves 0 in the caller's id. A block refused by the checks
  // returns before this point, so the id then keeps its old value.
  if (outId) *outId = 0;
  SOrslStrSetRequest* record = set->ChooseChannel(mask, file);
  if (!record) return kOrslBadArgument;
  // The record is already at the end of the list; it is filled under the same lock, so a device
  // step cannot see it half written.
  request(record);
  if (outId) *outId = record->id;
  return kOrslOk;
}

// Runs f on the records of the mask, under the set's lock.
template <typename F>
i32 ForEach(COrslStrSet* set, u32 mask, bool playingOnly, F f) {
  CriticalSectionLock hold(&set->m_lock);
  for (u32 i = 0; i < set->m_count; ++i) {
    SOrslStrSetRequest* r = &set->m_records[i];
    // A start still waiting in its record counts as started, so a volume or pause asked straight
    // after a play reaches that play.
    if (set->InMask(i, mask) && (!playingOnly || (r->status & kOrslStrStarted))) f(r);
  }
  return kOrslOk;
}

}  // namespace

// ---- the object -----------------------------------------------------------------------------

COrslStrSet::COrslStrSet() { plat::InitializeCriticalSection(&m_lock); }

// Term enters m_lock, so the critical section has to outlive it.
COrslStrSet::~COrslStrSet() {
  Term();
  plat::DeleteCriticalSection(&m_lock);
}

i32 COrslStrSet::Init(COrslDeviceCore* device, const SOrslStrSetConfig& config, void* memory) {
  if (config.channels < 1 || config.channels > kOrslStrSetMaxChannels) return kOrslBadArgument;
  COrslDeviceLock deviceLock(device);
  CriticalSectionLock hold(&m_lock);
  m_device = device;
  // On failure the set still has no records and no slot, but the core keeps the channels it built,
  // and Term destroys them.
  const i32 started = OrslStrSetCoreInit(&m_core, device, &config, memory);
  if (started != kOrslOk) return started;
  m_records = reinterpret_cast<SOrslStrSetRequest*>(static_cast<u8*>(memory) + OrslStrSetGetChannelMemory(&config));
  for (u32 i = 0; i < config.channels; ++i) {
    m_records[i] = {};
    m_records[i].channel = i;
  }
  m_count = config.channels;
  // Registration comes last, when channels and records are complete. A negative result leaves
  // m_slot at -1, so Term will not unregister.
  const i32 slot = OrslDeviceRegisterStreamSet(device, this);
  if (slot < 0) return slot;
  m_slot = slot;
  return kOrslOk;
}

void COrslStrSet::Term() {
  COrslDeviceLock deviceLock(m_device);
  CriticalSectionLock hold(&m_lock);
  // After one Term the slot is -1 and both counts are 0, so a second call releases nothing twice.
  if (m_slot >= 0) OrslDeviceUnregisterStreamSet(m_device, this);
  m_slot = -1;
  OrslStrSetCoreTerm(&m_core);
  for (u32 i = 0; i < m_count; ++i) OrslStrSetSetFile(&m_records[i], nullptr);
  m_records = nullptr;
  m_head = m_tail = nullptr;
  m_count = 0;
}

void COrslStrSet::Unlink(SOrslStrSetRequest* r) {
  // The flag decides, not the links: a lone record in the list has two null links, just like one
  // outside it.
  if (!r->inList) return;
  (r->prev ? r->prev->next : m_head) = r->next;
  (r->next ? r->next->prev : m_tail) = r->prev;
  r->next = r->prev = nullptr;
  r->inList = 0;
}

void COrslStrSet::Append(SOrslStrSetRequest* r) {
  // A channel started again is taken out first, so it moves to the end instead of being linked
  // twice.
  Unlink(r);
  r->prev = m_tail;
  (m_tail ? m_tail->next : m_head) = r;
  m_tail = r;
  r->inList = 1;
}

// Idle records are tried in index order, then busy ones from the head of the list. With all four
// busy in the order 2, 3, 0, 1, mask 0xC takes channel 2 and leaves 3, 0, 1, 2. The file must not
// be null.
SOrslStrSetRequest* COrslStrSet::ChooseChannel(u32 mask, COrslStrFile* file) {
  if (!file->IsOpen() || !file->IsMemory()) return nullptr;
  SOrslStrSetRequest* chosen = nullptr;
  for (u32 i = 0; i < m_count && !chosen; ++i)
    if (InMask(i, mask) && !(m_records[i].status & kOrslStrStarted)) chosen = &m_records[i];
  for (SOrslStrSetRequest* r = m_head; r && !chosen; r = r->next)
    if (InMask(r->channel, mask)) chosen = r;
  if (chosen) Append(chosen);
  return chosen;
}

void COrslStrSet::OnDevicePreUpdate() {
  CriticalSectionLock hold(&m_lock);
  // Without waiting: a channel whose last request is still pending is passed over, and its record
  // tries again at the next update.
  OrslStrSetApplyRequests(&m_core, m_head, false);
}

void COrslStrSet::OnDeviceUpdate() {
  CriticalSectionLock hold(&m_lock);
  // Posting comes before the status is read, so a start the player has just taken no longer shows
  // as pending.
  OrslStrSetPostRequests(&m_core, false);
  for (SOrslStrSetRequest* r = m_head; r;) {
    // Unlink clears the record's links, so the successor is read first.
    SOrslStrSetRequest* next = r->next;
    OrslStrSetUpdateRecord(r, OrslStrSetGetChannelStatus(&m_core, r->channel, nullptr, nullptr));
    // OrslStrSetUpdateRecord has cleared the flags of a record that is not started, so a finished
    // play leaves the list here while a waiting or running one stays.
    if (!(r->status & kOrslStrStarted) && r->flags == 0) Unlink(r);
    r = next;
  }
}

// ---- the family ---------------------------------------------------------------------------------

u32 OrslStrSetGetMemorySize(const SOrslStrSetConfig* config) {
  if (!config) return 0;
  return RecordsOffset(*config) + static_cast<u32>(sizeof(SOrslStrSetRequest)) * config->channels;
}

i32 OrslStrSetCreate(COrslStrSet** out, COrslDeviceCore* device, const SOrslStrSetConfig* config, void* memory,
                     u32 size) {
  // The size is worked out before the helper runs, even for a null config, so
  // OrslStrSetGetMemorySize has to accept null.
  return OrslCreateInBlock(out, device && config, memory, size, OrslStrSetGetMemorySize(config),
                           [&](COrslStrSet* set, u8* extra) { return set->Init(device, *config, extra); });
}

void* OrslStrSetDestroy(COrslStrSet* set) { return OrslDestroyInBlock(set); }

i32 OrslStrSetPlay(COrslStrSet* set, u32 mask, COrslStrFile* file, u32 offset, const SOrslStrSetPlayBlock* block,
                   u32* outId) {
  if (!set || !block || !CheckCommon(file, block->common) || !OrslIsPan(block->pan)) return kOrslBadArgument;
  return Play(set, mask, file, outId, [&](SOrslStrSetRequest* r) {
    OrslStrSetRequestPlay(r, file, offset, ParamsOf(block->common), block->pan);
  });
}

i32 OrslStrSetPlay3d(COrslStrSet* set, u32 mask, COrslStrFile* file, u32 offset, const SOrslStrSetPlay3dBlock* block,
                     u32* outId) {
  if (!set || !block || !CheckCommon(file, block->common) || !OrslIsFiniteVector(block->position) ||
      !OrslIsFiniteVector(block->velocity) || !OrslAreDistances(block->minDistance, block->maxDistance))
    return kOrslBadArgument;
  SOrslStrSetEmitter emitter{};
  std::copy(block->position, block->position + 4, emitter.position);
  std::copy(block->velocity, block->velocity + 4, emitter.velocity);
  emitter.minDistance = block->minDistance;
  emitter.maxDistance = block->maxDistance;
  return Play(set, mask, file, outId, [&](SOrslStrSetRequest* r) {
    OrslStrSetRequestPlay3d(r, file, offset, ParamsOf(block->common), emitter);
  });
}

i32 OrslStrSetPause(COrslStrSet* set, u32 mask, u8 pause, u32 fadeMs) {
  if (!set || !OrslIsFade(fadeMs)) return kOrslBadArgument;
  return ForEach(set, mask, true, [&](SOrslStrSetRequest* r) { OrslStrSetRequestPause(r, pause, fadeMs); });
}

i32 OrslStrSetVolume(COrslStrSet* set, u32 mask, f32 volume, u32 fadeMs) {
  if (!set || !OrslIsLevel(volume) || !OrslIsFade(fadeMs)) return kOrslBadArgument;
  return ForEach(set, mask, true, [&](SOrslStrSetRequest* r) { OrslStrSetRequestVolume(r, volume, fadeMs); });
}

i32 OrslStrSetStop(COrslStrSet* set, u32 mask, u32 fadeMs, u32 curve) {
  if (!set || !OrslIsFade(fadeMs)) return kOrslBadArgument;
  // Idle channels are included; for them the request just clears the record.
  return ForEach(set, mask, false, [&](SOrslStrSetRequest* r) { OrslStrSetRequestStop(r, fadeMs, curve); });
}

i32 OrslStrSetGetStatus(COrslStrSet* set, u32 channel, SOrslStrSetStatus* status, f32* level) {
  if (!set || !status) return kOrslBadArgument;
  CriticalSectionLock hold(&set->m_lock);
  if (channel >= set->m_count) {
    *status = {};
    if (level) *level = 0.0f;
    return kOrslBadArgument;
  }
  SOrslStrSetRequest* r = &set->m_records[channel];
  OrslStrSetUpdateRecord(r, OrslStrSetGetChannelStatus(&set->m_core, channel, status, level));
  // The core knows nothing of a start still waiting in the record, so the record's own status word
  // replaces the one it wrote.
  status->status = r->status;
  return kOrslOk;
}
