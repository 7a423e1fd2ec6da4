/*
 * Plays a queue of file stretches one after another on a small set of stream players, driven by
 * one thread that starts a successor paused and resumes it when its predecessor nears its end.
 * Queueing calls write a slot and its timing under m_lock and open its file; the thread's Pass
 * then walks the queue from head to tail, lends channels, follows positions and takes finished
 * channels and slots back. Outside the lock, a slot of a running engine is free, queued or
 * stopping, and a channel is free, attached to a segment, stopping or lent for plain playback. A
 * segment whose voice is gone stays queued as a silent placeholder until its end has passed, which
 * keeps its followers on time.
 */
#include "game/audio/at_stream_engine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "engine/core/system.h"
#include "engine/core/thread.h"
#include "platform/time.h"

using namespace orgl;

namespace at_engine {

// Turns the curve bits into the curve number a stop takes. Bits that match none of the three
// cases, including no bits at all, give curve 1.
u32 FadeOutCurve(u32 flags) {
  switch (flags & kSegFadeOutCurve) {
    case 0x100: return 2;
    case 0x200: return 3;
    case 0x300: return 4;
    default: return 1;
  }
}

u32 FadeInCurve(u32 flags) {
  switch (flags & kSegFadeInCurve) {
    case 0x1000: return 2;
    case 0x2000: return 3;
    case 0x3000: return 4;
    default: return 1;
  }
}

namespace {
// Keeps a curve field if it is one to three times the mask's lowest bit, and clears it otherwise.
// With a mask of 0xF00, say, the unit is 0x100: 0x300 is kept, 0x400 becomes 0 and so ends up as
// curve 1.
u32 KnownCurveField(u32 value, u32 mask) {
  const u32 field = value & mask;
  const u32 unit = mask & (~mask + 1);  // the field's lowest bit
  return field == unit || field == 2 * unit || field == 3 * unit ? field : 0;
}
}  // namespace

// The sign of start selects the entry: -300 gives a pre-roll of 300 ms and leaves the position at
// its reset value, 850 sets both start offset and position to 850 ms, and 0 sets neither. The
// segment is marked as tail, since its end is not known until LinkSuccessor writes one.
void InitQueuedTiming(S_AT_SEGMENT_TIMING* s, u32 queueFlags, i32 start, u32 sampleRate, u32 loopStart,
                      u32 loopLength, u32 fadeInMs) {
  *s = {};
  s->flags = kSegTail;
  // Widened before the negation, because negating INT32_MIN as an i32 would overflow; as an i64 it
  // gives 2147483648, which fits the u32.
  s->preRollMs = start < 0 ? static_cast<u32>(-static_cast<i64>(start)) : 0;
  s->sampleRate = sampleRate;
  if (loopLength) {
    s->flags |= kSegLoops;
    s->loopStart = loopStart;
    s->loopLength = loopLength;
  }
  if (start > 0) {
    s->flags |= kSegStartOffset;
    s->startOffsetMs = s->positionMs = static_cast<u32>(start);
  }
  if (fadeInMs) {
    s->fadeInMs = fadeInMs;
    s->flags |= kSegFadeIn | KnownCurveField(queueFlags, kSegFadeInCurve);
  }
}

// Writes into the predecessor how it ends and fades. The successor's pre-roll and fade-in are read
// here, so its own timing must be filled in first.
void LinkSuccessor(S_AT_SEGMENT_TIMING* prev, const S_AT_SEGMENT_TIMING& next, u32 queueFlags, u32 previousEnd,
                   u32 fadeOutMs) {
  // From here on the predecessor is handled differently: Pass walks past it, UpdatePosition stops
  // wrapping its loop, and HandleEnd starts to watch its fade and end.
  prev->flags &= ~kSegTail;
  if (previousEnd) {
    prev->flags &= ~kSegEndless;
    if (queueFlags & kQueueEndFromPosition) {
      // An end relative to now: 250 at position 1500 gives an end at 1750.
      prev->endMs = previousEnd + prev->positionMs;
    } else {
      prev->endMs = previousEnd;
      // An end already passed is the one of the next loop round.
      if (prev->positionMs > prev->endMs && prev->loopLength && prev->sampleRate) {
        // Computed in 64 bits and capped below, so that a long loop cannot wrap the end to a small
        // value that would count as already passed.
        const u64 loopEndMs = (u64{prev->loopStart} + prev->loopLength) * 1000 / prev->sampleRate;
        prev->endMs = static_cast<u32>(std::min<u64>(u64{prev->endMs} + loopEndMs, UINT32_MAX));
      }
    }
  } else {
    // Without an end there is nothing to wait for: ScanSegment prepares the successor without the
    // lead check and StartWhenDue starts it as soon as it is ready.
    prev->flags |= kSegEndless;
  }
  prev->flags |= kSegFadeOutPending;
  // The pending flag stays set without a fade, so the predecessor is still stopped, with a fade of
  // 0 ms.
  if (!fadeOutMs) {
    prev->fadeOutMs = 0;
    return;
  }
  prev->fadeOutMs = fadeOutMs;
  const i64 preRoll = next.preRollMs;
  // The fade start is relative to the predecessor's end, negative meaning before it. A queueFlags
  // value outside the three cases keeps the start already stored.
  i64 startMs = prev->fadeOutStartMs;
  switch (queueFlags & kQueueFadeStartMask) {
    case 0x00: startMs = 3 - preRoll; break;
    // Lets both fades finish together: with fade-in 400, fade-out 250 and pre-roll 100 the result
    // is 50, so the fade-out runs from end+50 to end+300, and the successor, started at end-100,
    // is fully in at end+300. Without a fade-in the fade-out is over when the pre-roll starts,
    // here from end-350 to end-100.
    case kQueueFadeOverlap: startMs = next.fadeInMs ? i64{next.fadeInMs} - fadeOutMs - preRoll : -(i64{fadeOutMs} + preRoll); break;
    case kQueueFadeSequence: startMs = -(i64{fadeOutMs} + preRoll); break;
    default: break;
  }
  // The fade cannot start before position 0. With an end of 0 a negative start becomes 0, which
  // StartWhenDue reads as stopping the predecessor at the moment the successor starts.
  startMs = std::max<i64>(startMs, -i64{prev->endMs});
  prev->fadeOutStartMs = static_cast<i32>(std::clamp<i64>(startMs, INT32_MIN, INT32_MAX));
  prev->flags = (prev->flags & ~kSegFadeOutCurve) | KnownCurveField(queueFlags, kSegFadeOutCurve);
}

// Skips 0 when the counter wraps, because 0 means "no segment" to callers and to Find: after
// 0xFFFFFFFF comes 1.
u32 NextSegmentId(u32 id) { return id + 1 == 0 ? 1 : id + 1; }

}  // namespace at_engine

using namespace at_engine;

// ---- the segment file ------------------------------------------------------------------

AtSegmentFile::AtSegmentFile() { plat::InitializeCriticalSection(&m_memoryLock); }
// Closing comes before deleting the lock, since Close takes that lock through SetMemory.
AtSegmentFile::~AtSegmentFile() {
  if (IsOpen()) (void)Close(nullptr);
  plat::DeleteCriticalSection(&m_memoryLock);
}

// The file object is reused along with its slot, so the memory block must go too, or the next
// stretch would be served the bytes of the last one.
i32 AtSegmentFile::Close(u32* error) {
  const i32 result = CSoundStreamFile::Close(error);
  SetMemory(nullptr, 0);
  return result;
}

// Serves the front of the stretch from memory and the rest from the file. With 4096 bytes in
// memory, a read of 1024 at 3584 copies 512 and reads the other 512 from the file at 4096. The
// lock covers the copy but not the file access, so SetMemory waits for a copy in progress and not
// for the disk.
i32 AtSegmentFile::Read(void* buffer, u32 size, u64 offset, u32* error) {
  u32 copied = 0;
  {
    plat::CriticalSectionLock hold(&m_memoryLock);
    if (offset < m_memorySize) {
      copied = static_cast<u32>(std::min<u64>(size, m_memorySize - offset));
      std::memcpy(buffer, m_memoryData + offset, copied);
    }
  }
  if (copied == size) {
    if (error) *error = 0;
    return eORSL_STR_FILE_OK;
  }
  return CSoundStreamFile::Read(static_cast<u8*>(buffer) + copied, size - copied, offset + copied, error);
}

// Keeps the pointer without copying, so the caller's block must stay alive until it is replaced or
// the file is closed. A null pointer or a size of 0 clears both fields, which sends reads to the
// file.
void AtSegmentFile::SetMemory(const void* memory, u64 size) {
  plat::CriticalSectionLock hold(&m_memoryLock);
  const bool keep = memory && size;
  m_memoryData = keep ? static_cast<const u8*>(memory) : nullptr;
  m_memorySize = keep ? size : 0;
}

// ---- lists -------------------------------------------------------------------------------

template <typename T>
void CAtStreamEngine::S_LIST<T>::PushBack(T* n) {
  n->prev = tail;
  n->next = nullptr;
  (tail ? tail->next : head) = n;
  tail = n;
}

template <typename T>
void CAtStreamEngine::S_LIST<T>::PushFront(T* n) {
  n->prev = nullptr;
  n->next = head;
  (head ? head->prev : tail) = n;
  head = n;
}

template <typename T>
void CAtStreamEngine::S_LIST<T>::Unlink(T* n) {
  (n->prev ? n->prev->next : head) = n->next;
  (n->next ? n->next->prev : tail) = n->prev;
  n->prev = n->next = nullptr;
}

// ---- life --------------------------------------------------------------------------------

CAtStreamEngine* CAtStreamEngine::Create(const S_AT_STREAM_ENGINE_PARAMS& params, IMemoryAllocator* allocator) {
  // Two channels are the minimum, because a successor is prepared on one while its predecessor
  // still sounds on another.
  if (!params.device || params.channelCount < 2 || params.channelCount > kMaxChannels) return nullptr;
  if (!allocator && g_pSystem) allocator = g_pSystem->GetAllocator();
  if (!allocator || !allocator->IsSafe()) return nullptr;
  const S_ALLOCATION_INFO info = AllocInfo(kAllocTagSound);
  void* block = allocator->AllocAligned(sizeof(CAtStreamEngine), alignof(CAtStreamEngine), &info);
  if (!block) return nullptr;
  auto* engine = new (block) CAtStreamEngine();
  engine->m_device = params.device;
  engine->m_allocator = allocator;
  engine->m_channelCount = params.channelCount;
  engine->m_leadMs = params.leadMs;
  // A failed start may leave some players made and the lock present or not; Stop copes with
  // either, so it does the cleaning up before the block is freed.
  if (!engine->Start(params.firstBufferBytes, params.otherBufferBytes, params.priority)) {
    engine->Stop();
    engine->~CAtStreamEngine();
    allocator->Free(block);
    return nullptr;
  }
  // References are taken after success alone, so the failure path has none to give back. The
  // device's is released in Destroy; the engine's own belongs to the caller.
  AddResourceRef(params.device);
  AddResourceRef(engine);
  return engine;
}

// Device and allocator are copied out first because the members are gone after the destructor. The
// device is released last, as Stop still has to give up the players created on it.
void CAtStreamEngine::Destroy() {
  Stop();
  CSoundDevice* device = m_device;
  IMemoryAllocator* allocator = m_allocator;
  this->~CAtStreamEngine();
  allocator->Free(this);
  ReleaseResourceRef(device);
}

bool CAtStreamEngine::Start(u32 firstBufferBytes, u32 otherBufferBytes, u32 priority) {
  if (m_lockReady || m_thread) return false;
  m_firstBufferBytes = firstBufferBytes;
  m_otherBufferBytes = otherBufferBytes;
  // The buffer size is read from the device's shared configuration when a player is created, so it
  // is set for one channel at a time and put back afterwards, on failure too. Channel 0 gets the
  // first size and the others the second, which AcquireChannel relies on.
  const u32 savedBuffer = m_device->m_playerConfig.bufferSize;
  bool made = true;
  for (i32 i = 0; i < m_channelCount && made; ++i) {
    m_device->m_playerConfig.bufferSize = i == 0 ? firstBufferBytes : otherBufferBytes;
    S_CHANNEL& c = m_channels[i];
    c = {};
    c.player = CreateSoundStreamPlayer(m_device, m_allocator);
    if (!c.player) {
      made = false;
      break;
    }
    COrslStreamPlayer* p = c.player->GetLibraryPlayer();
    (void)OrslStreamSetPlayVolume(p, m_volume, 0);
    (void)OrslStreamSetPitch(p, m_pitch, 0);
    (void)OrslStreamSetSendLevel(p, m_sendLevel);
    (void)OrslStreamSetLowPass(p, m_lowPassHz);
    m_freeChannels.PushBack(&c);
  }
  m_device->m_playerConfig.bufferSize = savedBuffer;
  if (!made) return false;
  for (i32 i = 0; i < m_channelCount; ++i) m_freeSlots.PushBack(&m_slots[i]);
  plat::InitializeCriticalSection(&m_lock);
  m_lockReady = true;
  // Must be set before the thread exists, or ThreadMain could find 0 and leave its loop at once.
  // The lock likewise has to be ready by then.
  m_running.store(1);
  m_thread = CThread::Create(m_allocator, this, ThreadMain, priority, true, 65536, 0, "ATStreamEngine");
  if (!m_thread) {
    m_running.store(0);
    return false;
  }
  return true;
}

void CAtStreamEngine::Stop() {
  if (m_lockReady) {
    plat::CriticalSectionLock hold(&m_lock);
    // Changed under the lock, so a pass or call in progress finishes first and later ones see the
    // engine as stopped.
    m_running.store(0);
  }
  // Called without the lock: the thread takes it to drain, so holding it here would block both
  // sides for good.
  CThread::Destroy(m_allocator, m_thread);  // drains before it ends
  m_thread = nullptr;
  for (S_CHANNEL& c : m_channels) {
    if (c.heldResource) ReleaseResourceRef(c.heldResource);
    if (c.player) ReleaseResourceRef(c.player);
    c = {};
  }
  m_freeChannels = {};
  m_stoppingChannels = {};
  m_plainChannel = nullptr;
  for (S_SEGMENT& s : m_slots) ResetSegment(&s);
  m_queue = {};
  m_stoppingSegments = {};
  m_freeSlots = {};
  if (m_lockReady) {
    plat::DeleteCriticalSection(&m_lock);
    m_lockReady = false;
  }
}

u32 CAtStreamEngine::ThreadMain(CThread* thread, void* self) {
  auto* e = static_cast<CAtStreamEngine*>(self);
  while (e->m_running.load() == 1 && !thread->IsStopRequested()) {
    {
      plat::CriticalSectionLock hold(&e->m_lock);
      // Checked again because Stop may have cleared the flag while this thread waited for the
      // lock.
      if (e->m_running.load() != 1) break;
      e->Pass();
    }
    e->m_passes.fetch_add(1, std::memory_order_release);
    // Sleeps outside the lock so that callers can get in between passes.
    plat::Sleep(3);
  }
  plat::CriticalSectionLock hold(&e->m_lock);
  e->Drain();
  return 0;
}

// ---- helpers -----------------------------------------------------------------------------

COrslDeviceCore* CAtStreamEngine::Device() const { return m_device->GetLibraryDevice(); }
u32 CAtStreamEngine::Now() const { return OrslDeviceGetTimeMs(Device()); }

// Searches the queue alone, so a retired segment is no longer found even while it fades out.
CAtStreamEngine::S_SEGMENT* CAtStreamEngine::Find(u32 id) const {
  if (!id) return nullptr;
  for (S_SEGMENT* s = m_queue.head; s; s = s->next) {
    if (s->id == id) return s;
  }
  return nullptr;
}

// The slot returned is in no list. The caller has to queue it or give it back, otherwise it is
// lost until the engine stops.
CAtStreamEngine::S_SEGMENT* CAtStreamEngine::TakeSlot() {
  S_SEGMENT* s = m_freeSlots.head;
  if (!s) return nullptr;
  m_freeSlots.Unlink(s);
  s->id = m_nextSegmentId;
  m_nextSegmentId = NextSegmentId(m_nextSegmentId);
  return s;
}

// On failure the slot has already gone back to the free list, so the caller must not touch it
// again.
bool CAtStreamEngine::OpenSegment(S_SEGMENT* s, u64 fileRef, u64 offset, u64 size) {
  if (s->file.OpenRegion(fileRef, offset, size, 1, 4, nullptr) == eORSL_STR_FILE_OK) return true;
  ResetSegment(s);
  m_freeSlots.PushBack(s);
  return false;
}

// Neither unlinks the slot nor frees its channel. Both must be done before, since clearing prev
// and next on a slot still in a list would cut that list.
void CAtStreamEngine::ResetSegment(S_SEGMENT* s) {
  if (s->file.IsOpen()) (void)s->file.Close(nullptr);
  s->id = 0;
  s->channel = nullptr;
  s->t = {};
  s->playFlags = s->lastTick = s->tickRest = s->tag = 0;
  s->stopIssued = s->hasMemory = 0;
  s->prev = s->next = nullptr;
}

// The held resource is released here and not earlier, so it outlives a voice that is still
// stopping. The channel must be in no list, because PushBack overwrites its links.
void CAtStreamEngine::FreeChannel(S_CHANNEL* c) {
  if (c->heldResource) ReleaseResourceRef(c->heldResource);
  c->heldResource = nullptr;
  m_freeChannels.PushBack(c);
}

u32 CAtStreamEngine::ReadState(S_CHANNEL* c) { return OrslStreamGetState(c->player->GetLibraryPlayer()); }

void CAtStreamEngine::StopChannel(S_CHANNEL* c, u32 fadeMs, u32 curve) {
  const SOrslStreamStopBlock stop{0, fadeMs, curve};
  (void)OrslStreamStop(c->player->GetLibraryPlayer(), &stop);
}

// A player without a device slot gives 0, which adds nothing when masks are combined; slot 2 gives
// the first player's bit shifted left by two.
u32 CAtStreamEngine::SlotMask(const S_CHANNEL* c) {
  const i32 slot = OrslStreamGetSlot(c->player->GetLibraryPlayer());
  return slot >= 0 ? kOrslUpdatePlayer0 << slot : 0;
}

void CAtStreamEngine::UpdateSlots(u32 mask) {
  if (mask) (void)OrslDeviceUpdate(Device(), mask);  // 0 would update everything
}

// ---- the engine thread's pass --------------------------------------------------------------

void CAtStreamEngine::Pass() {
  for (S_CHANNEL *c = m_stoppingChannels.head, *next; c; c = next) {
    // Read ahead, because freeing the channel relinks it into another list and changes its next
    // pointer.
    next = c->next;
    if (ReadState(c) & (kOrslStrStartPending | kOrslStrPaused)) continue;
    m_stoppingChannels.Unlink(c);
    FreeChannel(c);
  }
  for (S_SEGMENT *s = m_stoppingSegments.head, *next; s; s = next) {
    next = s->next;
    if (S_CHANNEL* c = s->channel) {
      if (!s->stopIssued) {
        StopChannel(c, 0, 0);
        s->stopIssued = 1;
      }
      if (ReadState(c) & (kOrslStrStartPending | kOrslStrPaused)) continue;
      FreeChannel(c);
      s->channel = nullptr;
    }
    m_stoppingSegments.Unlink(s);
    ResetSegment(s);
    m_freeSlots.PushBack(s);
  }
  // Channels and slots that are stopping are still reclaimed during a pause; just the queue stands
  // still.
  if (m_paused) return;
  const u32 now = Now();
  for (S_SEGMENT *s = m_queue.head, *next; s; s = next) {
    next = s->next;
    // Read before the scan, which may free the slot and reset its flags.
    const bool tail = (s->t.flags & kSegTail) != 0;
    if (!ScanSegment(s, s->prev, now) || tail) break;
  }
}

// Moves one segment on. True lets Pass go on to the next one; false ends the walk, because what
// follows depends on this segment and has to wait for a later pass.
bool CAtStreamEngine::ScanSegment(S_SEGMENT* s, S_SEGMENT* p, u32 now) {
  if (p && !(p->t.flags & kSegEndless)) {
    const u32 left = p->t.endMs > p->t.positionMs ? p->t.endMs - p->t.positionMs : 0;
    // With a lead of 500 and a pre-roll of 300, the segment is left alone while its predecessor
    // has more than 800 ms to go. The sum is 64 bits wide so that large values cannot wrap.
    if (u64{left} > u64{m_leadMs} + s->t.preRollMs) return false;
  }
  if (S_CHANNEL* c = s->channel) {
    SOrslStrStatus status{};
    // A failed status query counts as state 0, so the branch below takes the channel back as
    // finished.
    const u32 state = OrslStreamGetStatus(c->player->GetLibraryPlayer(), &status) == kOrslOk ? status.state : 0;
    if (state & kOrslStrStartPosted) return false;  // the start is not taken up yet
    // The voice is over. Closing the file turns the slot into a placeholder from the next pass on,
    // so the segment's remaining time still runs off by the clock before its slot is freed.
    if (!(state & (kOrslStrStarted | kOrslStrPaused))) {
      FreeChannel(c);
      s->channel = nullptr;
      (void)s->file.Close(nullptr);
      s->stopIssued = 1;
      return true;
    }
    if (state & kOrslStrPaused) {
      // Paused without stopIssued means prepared and waiting for its moment. With it set, the
      // voice was resumed before and must not be started again.
      if (!s->stopIssued) StartWhenDue(s, p);
      return true;
    }
    UpdatePosition(s, state, status, now);
    if (!(s->t.flags & kSegTail)) HandleEnd(s);
    return true;
  }
  if (!s->file.IsOpen()) {
    // A silent placeholder keeps the queue's timing.
    AdvanceByClock(s, now);
    // The slot goes back once the clock has carried it past its end. For a segment whose end
    // FadeOut set to 0, the first millisecond after that is enough.
    if (s->t.positionMs > s->t.endMs) {
      m_queue.Unlink(s);
      ResetSegment(s);
      m_freeSlots.PushBack(s);
    }
    return true;
  }
  S_CHANNEL* c = m_freeChannels.head;
  // Every channel is in use; the segment stays queued and the next pass tries again.
  if (!c) return false;
  m_freeChannels.Unlink(c);
  Prepare(s, c, now);
  return false;  // one preparation a pass
}

// Starts the voice paused, so that StartWhenDue just has to resume it at the right moment. The
// engine's stored settings go into the play block, which is how values set earlier reach a new
// segment.
void CAtStreamEngine::Prepare(S_SEGMENT* s, S_CHANNEL* c, u32 now) {
  s->channel = c;
  SOrslStreamPlayBlock block{};
  block.flags = s->playFlags | kOrslPlayPaused | kOrslPlayVolume | kOrslPlayPitch | kOrslPlaySendLevel |
                kOrslPlayLowPass;
  if ((s->t.flags & kSegStartOffset) && s->t.startOffsetMs) {
    block.flags |= eORSL_START_MS << kOrslPlayPositionShift;
    block.startPosition = s->t.startOffsetMs;
  }
  block.route = m_outputRoute;
  block.fadeInCurve = 1;
  if (s->t.flags & kSegFadeIn) {
    block.fadeInMs = s->t.fadeInMs;
    block.fadeInCurve = FadeInCurve(s->t.flags);
  }
  block.volume = m_volume;
  block.pitch = m_pitch;
  block.sendLevel = m_sendLevel;
  block.lowPassHz = m_lowPassHz;
  block.loopCount = (s->t.flags & kSegLoops) ? -1 : 0;
  if (OrslStreamPlay(c->player->GetLibraryPlayer(), &s->file, 0, &block) != kOrslOk) {
    // Refused: the segment plays silently in its place.
    s->channel = nullptr;
    // Back to the head, where it was taken from. With its file closed, the segment advances by the
    // clock like any other placeholder.
    m_freeChannels.PushFront(c);
    (void)s->file.Close(nullptr);
  }
  // Set after a refusal as well, because AdvanceByClock measures from this tick and an old one
  // would make the position jump.
  s->lastTick = now;
  s->tickRest = 0;
}

// Advances the position by elapsed time scaled with 2^pitch. At pitch -1 and 3 ms elapsed, the
// advance is floor(1.5) = 1 ms, which uses up 2 ms; lastTick moves by 2 and the remaining
// millisecond counts in the next pass, so rounding does not add up to drift.
void CAtStreamEngine::AdvanceByClock(S_SEGMENT* s, u32 now) {
  // Unsigned subtraction stays right when the millisecond clock wraps around.
  const u32 elapsed = now - s->lastTick;
  if (m_pitch != 0.0f) {
    const f64 advance = std::floor(elapsed * std::exp2(static_cast<f64>(m_pitch)));
    const u32 used = static_cast<u32>(advance * std::exp2(-static_cast<f64>(m_pitch)));
    s->t.positionMs += static_cast<u32>(advance);
    // Capped so that lastTick never passes the current time; otherwise the next difference would
    // wrap to a huge value.
    s->lastTick += std::min(used, elapsed);
  } else {
    s->t.positionMs += elapsed;
    s->lastTick = now;
  }
}

void CAtStreamEngine::UpdatePosition(S_SEGMENT* s, u32 state, const SOrslStrStatus& status, u32 now) {
  if (!(state & kOrslStrStarted)) {
    AdvanceByClock(s, now);
    return;
  }
  const u32 rate = status.info.sampleRate;
  if (rate) {
    S_AT_SEGMENT_TIMING& t = s->t;
    u64 samples = status.samplesPlayed;
    // The played count starts at the entry point, so the offset is added: 850 ms at 48000 Hz is
    // 40800 samples.
    if (t.flags & kSegStartOffset) samples += u64{t.startOffsetMs} * rate / 1000;
    if ((t.flags & kSegLoops) && t.loopLength && samples > t.loopStart) {
      // With no successor the position wraps inside the loop. For a loop start of 1000, a length
      // of 2000 and 7500 samples, 6500 lie past the loop start: 3 rounds are done and the position
      // is 1500.
      if (t.flags & kSegTail) {
        const u64 into = samples - t.loopStart;
        t.loopsDone = static_cast<u32>(std::min<u64>(into / t.loopLength, UINT32_MAX));
        samples = into % t.loopLength + t.loopStart;
      } else {
        // With a successor the count of rounds stays frozen, so the position can climb past the
        // loop's end to an end that LinkSuccessor placed there: 9500 samples less 3 rounds of 2000
        // give 3500.
        samples -= std::min<u64>(u64{t.loopsDone} * t.loopLength, samples);
      }
    }
    const u32 ms = static_cast<u32>(std::min<u64>(samples * 1000 / rate, UINT32_MAX));
    // A stopped voice reports 0 played before its state clears; a segment
    // with a successor never goes back (its end would come again).
    t.positionMs = (t.flags & kSegTail) ? ms : std::max(ms, t.positionMs);
    s->lastTick = now;
  } else if (s->t.positionMs) {
    AdvanceByClock(s, now);
  }
}

void CAtStreamEngine::HandleEnd(S_SEGMENT* s) {
  S_AT_SEGMENT_TIMING& t = s->t;
  // With an end of 2000 and a start of -350 the fade begins once the position is past 1650. A
  // start of exactly 0 is left to StartWhenDue, which stops this segment together with the
  // successor's start. Clearing the pending flag keeps the stop from being sent again on later
  // passes.
  if ((t.flags & kSegFadeOutPending) && t.fadeOutStartMs != 0 &&
      i64{t.positionMs} > i64{t.endMs} + t.fadeOutStartMs) {
    if (s->channel) {
      StopChannel(s->channel, t.fadeOutMs, FadeOutCurve(t.flags));
      UpdateSlots(SlotMask(s->channel));
    }
    t.flags &= ~kSegFadeOutPending;
  }
  if (t.positionMs > t.endMs && !s->channel) {
    m_queue.Unlink(s);
    ResetSegment(s);
    m_freeSlots.PushBack(s);
  }
}

void CAtStreamEngine::StartWhenDue(S_SEGMENT* s, S_SEGMENT* p) {
  u32 wait = 0;
  if (p && !(p->t.flags & kSegEndless) && p->t.positionMs < p->t.endMs) {
    // The margin is real time while positions are stream time, so it is scaled by the pitch: at
    // one octave up, twice as much of the stream passes in the same time.
    const u32 margin =
        m_pitch != 0.0f ? static_cast<u32>(kSwitchMarginMs * std::exp2(static_cast<f64>(m_pitch))) : kSwitchMarginMs;
    const u32 left = p->t.endMs - p->t.positionMs;
    wait = left > margin ? left - margin : 0;
  }
  // Due once the predecessor's remaining time, less the margin, fits into the pre-roll: with 300
  // ms of pre-roll the segment starts at 300 ms plus the margin before the end.
  if (wait > s->t.preRollMs) return;
  // The memory block has served the prepared start; from the resume on, reads go to the file and
  // the caller's block is no longer used.
  if (s->hasMemory && s->file.IsOpen()) {
    s->file.SetMemory(nullptr, 0);
    s->hasMemory = 0;
  }
  (void)OrslStreamResume(s->channel->player->GetLibraryPlayer(), 0);
  // For a queued segment this flag means that its voice has been resumed, not that a stop was
  // sent; GetSegmentState, RetireSegment and the "last started" queries rely on that.
  s->stopIssued = 1;
  u32 mask = SlotMask(s->channel);
  if (p && (p->t.flags & kSegFadeOutPending) && p->t.fadeOutStartMs == 0) {
    if (p->channel) {
      StopChannel(p->channel, p->t.fadeOutMs, FadeOutCurve(p->t.flags));
      mask |= SlotMask(p->channel);
    }
    p->t.flags &= ~kSegFadeOutPending;
  }
  UpdateSlots(mask);  // the switch in one device pass
}

// Stops a voice and waits for it, driving the device itself, for at most 200 rounds of 10 ms,
// about two seconds. The failed bit is ignored, or a failed voice would use up the whole wait.
void CAtStreamEngine::DrainChannel(S_CHANNEL* c) {
  StopChannel(c, 0, 0);
  const u32 mask = SlotMask(c);
  UpdateSlots(mask);
  // Bounded: a device that no longer runs must not hold the shut-down.
  for (u32 i = 0; i < 200 && (ReadState(c) & ~kOrslStrFailed); ++i) {
    plat::Sleep(10);
    UpdateSlots(mask);
  }
  FreeChannel(c);
}

void CAtStreamEngine::Drain() {
  while (S_CHANNEL* c = m_stoppingChannels.head) {
    m_stoppingChannels.Unlink(c);
    DrainChannel(c);
  }
  for (S_LIST<S_SEGMENT>* list : {&m_queue, &m_stoppingSegments}) {
    while (S_SEGMENT* s = list->head) {
      list->Unlink(s);
      // The voice is stopped before ResetSegment closes the file it reads from.
      if (s->channel) DrainChannel(s->channel);
      ResetSegment(s);
      m_freeSlots.PushBack(s);
    }
  }
}

// ---- queueing ----------------------------------------------------------------------------

bool CAtStreamEngine::CanQueue() {
  // The lock exists only between Start and Stop, so entering it without this check would use an
  // object that is not there.
  if (!m_lockReady) return false;
  plat::CriticalSectionLock hold(&m_lock);
  // The answer can be out of date as soon as the lock is released; the queueing calls check again
  // and return 0 when no slot is left.
  return Usable() && m_freeSlots.head != nullptr;
}

u32 CAtStreamEngine::QueueClip(u64 fileRef, u64 offset, u64 size, u32 preRollMs, u32 lengthMs, u32 playFlags,
                               u32 tag) {
  if (!m_lockReady) return 0;
  plat::CriticalSectionLock hold(&m_lock);
  if (!Usable()) return 0;
  S_SEGMENT* s = TakeSlot();
  if (!s || !OpenSegment(s, fileRef, offset, size)) return 0;
  s->t.preRollMs = preRollMs;
  // A clip's end is known when it is queued, with the pre-roll counted in: pre-roll 10 and length
  // 100 end at 110. That is why no link to the predecessor has to be written.
  s->t.endMs = preRollMs + lengthMs;
  s->playFlags = playFlags;
  s->tag = tag;
  m_queue.PushBack(s);
  return s->id;
}

u32 CAtStreamEngine::QueueSegment(u32 queueFlags, u64 fileRef, u64 offset, u64 size, const void* memory,
                                  u64 memorySize, i32 start, u32 sampleRate, u32 loopStart, u32 loopLength,
                                  u32 fadeInMs, u32 fadeOutMs, u32 previousEnd, u32 playFlags, u32 tag) {
  if (!m_lockReady) return 0;
  plat::CriticalSectionLock hold(&m_lock);
  if (!Usable()) return 0;
  S_SEGMENT* s = TakeSlot();
  if (!s || !OpenSegment(s, fileRef, offset, size)) return 0;
  if (memory && memorySize) {
    s->file.SetMemory(memory, memorySize);
    s->hasMemory = 1;
  }
  InitQueuedTiming(&s->t, queueFlags, start, sampleRate, loopStart, loopLength, fadeInMs);
  s->playFlags = playFlags;
  s->tag = tag;
  m_queue.PushBack(s);
  // PushBack has just set the predecessor, so the link comes after it. In an empty queue,
  // previousEnd and fadeOutMs have no effect.
  if (S_SEGMENT* p = s->prev) LinkSuccessor(&p->t, s->t, queueFlags, previousEnd, fadeOutMs);
  return s->id;
}

// Swaps the contents of a queued segment that has no channel yet and drops everything behind it.
// Slot and id stay the same, so the caller can go on using the id it holds.
bool CAtStreamEngine::ReplaceFollowing(u32 segmentId, u64 fileRef, u64 offset, u64 size, u32 preRollMs,
                                       u32 lengthMs, u32 playFlags, u32 tag) {
  if (!m_lockReady) return false;
  plat::CriticalSectionLock hold(&m_lock);
  if (!Usable()) return false;
  S_SEGMENT* s = Find(segmentId);
  if (!s || s->channel) return false;
  if (S_SEGMENT* p = s->prev; p && !(p->t.flags & kSegEndless)) {
    const i64 left = i64{p->t.endMs} - p->t.positionMs;
    // Too late to swap: at a lead of 500 and an old pre-roll of 10, the predecessor needs at least
    // 510 ms left, otherwise the thread may be about to prepare this segment.
    if (left < i64{s->t.preRollMs} + m_leadMs) return false;
  }
  // Checked in full before anything is changed, so a refusal leaves the queue as it was.
  for (S_SEGMENT* n = s->next; n; n = n->next) {
    if (n->channel) return false;
  }
  while (S_SEGMENT* n = s->next) {
    m_queue.Unlink(n);
    ResetSegment(n);
    m_freeSlots.PushBack(n);
  }
  (void)s->file.Close(nullptr);
  s->hasMemory = 0;
  // A stretch that does not open keeps the queue's timing as a silent placeholder.
  (void)s->file.OpenRegion(fileRef, offset, size, 1, 4, nullptr);
  // Clears loop, fade and end rules of the old stretch; the new one has a fixed end like a queued
  // clip.
  s->t = {};
  s->t.preRollMs = preRollMs;
  s->t.endMs = preRollMs + lengthMs;
  s->playFlags = playFlags;
  s->tag = tag;
  s->lastTick = s->tickRest = 0;
  return true;
}

void CAtStreamEngine::SetSegmentMemory(AtSegmentFile* file, const void* memory, u64 size) {
  if (file && file->IsOpen()) file->SetMemory(memory, size);
}

// ---- queued segments ---------------------------------------------------------------------

bool CAtStreamEngine::RetireSegment(u32 segmentId, u32 fadeMs) {
  if (!m_lockReady) return false;
  plat::CriticalSectionLock hold(&m_lock);
  if (m_running.load() != 1) return false;
  S_SEGMENT* s = Find(segmentId);
  if (!s) return false;
  // The neighbours are joined at once, so a follower now takes its timing from the segment before
  // this one.
  m_queue.Unlink(s);
  if (!s->channel) {
    ResetSegment(s);
    m_freeSlots.PushBack(s);
    return true;
  }
  // Prepared but not yet resumed, so there is nothing to hear and nothing to fade; a voice already
  // resumed gets the caller's fade below.
  if (!s->stopIssued) {
    StopChannel(s->channel, 0, 0);
    s->stopIssued = 1;
  } else {
    StopChannel(s->channel, fadeMs, 0);
  }
  m_stoppingSegments.PushFront(s);
  return true;
}

void CAtStreamEngine::StopAll() { FadeOut(true, 0); }

void CAtStreamEngine::FadeOutStopping(u32 fadeMs) { FadeOut(false, fadeMs); }

// Fades what is already stopping and, with withQueue, the queue as well. A channel lent through
// AcquireChannel is in none of these lists and plays on.
void CAtStreamEngine::FadeOut(bool withQueue, u32 fadeMs) {
  if (!m_lockReady) return;
  plat::CriticalSectionLock hold(&m_lock);
  if (!Usable()) return;
  for (S_CHANNEL* c = m_stoppingChannels.head; c; c = c->next) StopChannel(c, fadeMs, 0);
  S_LIST<S_SEGMENT>* lists[2] = {&m_stoppingSegments, withQueue ? &m_queue : nullptr};
  for (S_LIST<S_SEGMENT>* list : lists) {
    if (!list) continue;
    for (S_SEGMENT *s = list->head, *next; s; s = next) {
      next = s->next;
      if (s->channel) {
        // Stays until its channel has stopped; its end is already passed.
        StopChannel(s->channel, fadeMs, 0);
        s->t.positionMs = s->t.endMs = 0;
      } else {
        list->Unlink(s);
        ResetSegment(s);
        m_freeSlots.PushBack(s);
      }
    }
  }
}

// Before preparation the flag alone is enough, as Prepare derives the loop count from it; a voice
// that already exists has to be told directly.
bool CAtStreamEngine::SetSegmentLoop(u32 segmentId, bool on) {
  if (!m_lockReady) return false;
  plat::CriticalSectionLock hold(&m_lock);
  if (!Usable()) return false;
  S_SEGMENT* s = Find(segmentId);
  if (!s) return false;
  s->t.flags = on ? s->t.flags | kSegLoops : s->t.flags & ~kSegLoops;
  if (s->channel) (void)OrslStreamSetLoop(s->channel->player->GetLibraryPlayer(), on ? 1 : 0);
  return true;
}

u32 CAtStreamEngine::GetSegmentState(u32 segmentId) {
  if (!m_lockReady) return 0;
  plat::CriticalSectionLock hold(&m_lock);
  if (!Usable()) return 0;
  S_SEGMENT* s = Find(segmentId);
  // An unknown id and a segment without a voice both read as 0; IsQueued tells them apart.
  if (!s || !s->channel) return 0;
  const u32 state = ReadState(s->channel);
  // Prepared but not yet resumed reads as paused.
  return (state & kOrslStrStarted) && !s->stopIssued ? state | kOrslStrPaused : state;
}

i32 CAtStreamEngine::GetSegmentPosition(u32 segmentId) {
  if (!m_lockReady) return -1;
  plat::CriticalSectionLock hold(&m_lock);
  if (!Usable()) return -1;
  const S_SEGMENT* s = Find(segmentId);
  // An unknown id gives 0, which is also a valid position, while -1 stands for an engine that
  // cannot answer.
  return s ? static_cast<i32>(std::min<u32>(s->t.positionMs, INT32_MAX)) : 0;
}

u32 CAtStreamEngine::GetLastStartedState() {
  if (!m_lockReady) return 0;
  plat::CriticalSectionLock hold(&m_lock);
  if (!Usable()) return 0;
  S_SEGMENT* last = nullptr;
  for (S_SEGMENT* s = m_queue.head; s; s = s->next) {
    // The queue is in play order, so the last match wins: when two segments overlap in a fade, the
    // later one is reported. Segments whose voice has ended have no channel and are passed over.
    if (s->channel && s->stopIssued) last = s;
  }
  return last ? ReadState(last->channel) : 0;
}

i32 CAtStreamEngine::GetLastStartedTag() {
  if (!m_lockReady) return -1;
  plat::CriticalSectionLock hold(&m_lock);
  if (!Usable()) return -1;
  const S_SEGMENT* last = nullptr;
  for (const S_SEGMENT* s = m_queue.head; s; s = s->next) {
    if (s->channel && s->stopIssued) last = s;
  }
  return last ? static_cast<i32>(std::min<u32>(last->tag, INT32_MAX)) : -1;
}

bool CAtStreamEngine::IsQueued(u32 segmentId) {
  if (!m_lockReady) return false;
  plat::CriticalSectionLock hold(&m_lock);
  return Usable() && Find(segmentId) != nullptr;
}

bool CAtStreamEngine::IsIdle() {
  if (!m_lockReady) return false;
  plat::CriticalSectionLock hold(&m_lock);
  // Looks at the queue alone, so a retired segment may still be fading out when this returns true.
  return Usable() && !m_queue.head;
}

// ---- plain playback ----------------------------------------------------------------------

COrslStreamPlayer* CAtStreamEngine::AcquireChannel() {
  if (!m_lockReady) return nullptr;
  plat::CriticalSectionLock hold(&m_lock);
  // Plain playback and the queue exclude each other here: nothing is lent while a segment is
  // queued.
  if (m_running.load() != 1 || m_queue.head) return nullptr;
  // One channel is lent at a time: asking again gets the same one.
  if (m_plainChannel) return m_plainChannel->player->GetLibraryPlayer();
  S_CHANNEL* c = m_freeChannels.head;
  // With differing buffer sizes just channel 0 has the first size, so no other will do and the
  // call fails while that one is busy. With equal sizes any free channel serves.
  if (m_firstBufferBytes != m_otherBufferBytes) {
    for (c = m_freeChannels.head; c && c != &m_channels[0]; c = c->next) {
    }
  }
  if (!c) return nullptr;
  m_freeChannels.Unlink(c);
  m_plainChannel = c;
  return c->player->GetLibraryPlayer();
}

// Takes the lent channel back. It sends no stop itself: with stopping set, Pass waits for the
// voice to end before the channel is free again, and the resource stays referenced until then.
void CAtStreamEngine::ReleaseChannel(bool stopping, CResource* resource) {
  if (!m_lockReady) return;
  plat::CriticalSectionLock hold(&m_lock);
  S_CHANNEL* c = m_plainChannel;
  if (!c) return;
  if (c->heldResource) ReleaseResourceRef(c->heldResource);
  c->heldResource = nullptr;
  if (resource) {
    AddResourceRef(resource);
    c->heldResource = resource;
  }
  m_plainChannel = nullptr;
  if (stopping) {
    m_stoppingChannels.PushFront(c);
  } else {
    FreeChannel(c);
  }
}

void CAtStreamEngine::PumpDevice() {
  if (!m_lockReady) return;
  plat::CriticalSectionLock hold(&m_lock);
  u32 mask = 0;
  // A lent channel is updated by itself; otherwise the mask gathers the channels that are playing,
  // prepared or stopping. An empty mask updates nothing.
  if (m_plainChannel) {
    mask = SlotMask(m_plainChannel);
  } else {
    for (const S_SEGMENT* s = m_queue.head; s; s = s->next) {
      if (s->channel) mask |= SlotMask(s->channel);
    }
    for (const S_SEGMENT* s = m_stoppingSegments.head; s; s = s->next) {
      if (s->channel) mask |= SlotMask(s->channel);
    }
    for (const S_CHANNEL* c = m_stoppingChannels.head; c; c = c->next) mask |= SlotMask(c);
  }
  UpdateSlots(mask);
}

// ---- settings ----------------------------------------------------------------------------

template <typename Apply, typename Then>
bool CAtStreamEngine::ForEachPlayer(Apply apply, Then then) {
  if (!m_lockReady) return false;
  plat::CriticalSectionLock hold(&m_lock);
  // The callback runs twice: before the players are touched it may refuse, afterwards it stores
  // the new value. Both happen under the lock, so Prepare cannot start a voice with the old value
  // in between.
  if (m_running.load() != 1 || !then(true)) return false;
  for (i32 i = 0; i < m_channelCount; ++i) apply(m_channels[i].player->GetLibraryPlayer());
  (void)then(false);
  return true;
}

namespace {
constexpr auto kAlways = [](bool) { return true; };
}  // namespace

bool CAtStreamEngine::SetVolume(f32 level, u32 fadeMs) {
  return ForEachPlayer([&](COrslStreamPlayer* p) { (void)OrslStreamSetVolume(p, level, fadeMs); }, kAlways);
}

// Sets channels in use by role, and keeps the playing level for Prepare, which gives it to later
// segments. Free channels need no change for that reason.
bool CAtStreamEngine::SetVolumes(f32 playing, f32 stopping) {
  if (!m_lockReady) return false;
  plat::CriticalSectionLock hold(&m_lock);
  if (m_running.load() != 1) return false;
  auto set = [](const S_CHANNEL* c, f32 level) {
    if (c) (void)OrslStreamSetPlayVolume(c->player->GetLibraryPlayer(), level, 0);
  };
  set(m_plainChannel, playing);
  for (const S_SEGMENT* s = m_queue.head; s; s = s->next) set(s->channel, playing);
  for (const S_CHANNEL* c = m_stoppingChannels.head; c; c = c->next) set(c, stopping);
  for (const S_SEGMENT* s = m_stoppingSegments.head; s; s = s->next) set(s->channel, stopping);
  m_volume = playing;
  return true;
}

bool CAtStreamEngine::SetPitch(f32 octaves) {
  // The comma expression stores the value and yields true even for a pitch of 0. The pitch is in
  // octaves, so 1 doubles the speed, and the clock-based positions follow it from the next pass.
  return ForEachPlayer([&](COrslStreamPlayer* p) { (void)OrslStreamSetPitch(p, octaves, 0); },
                       [&](bool before) { return before || (m_pitch = octaves, true); });
}

bool CAtStreamEngine::SetSendLevel(f32 level) {
  return ForEachPlayer([&](COrslStreamPlayer* p) { (void)OrslStreamSetSendLevel(p, level); },
                       [&](bool before) { return before || (m_sendLevel = level, true); });
}

bool CAtStreamEngine::SetLowPass(u32 hz) {
  return ForEachPlayer([&](COrslStreamPlayer* p) { (void)OrslStreamSetLowPass(p, hz); },
                       [&](bool before) { return before || (m_lowPassHz = hz, true); });
}

bool CAtStreamEngine::SetOutputLevel(u32 layer, f32 level) {
  if (layer > 5) return false;
  return ForEachPlayer([&](COrslStreamPlayer* p) { (void)OrslStreamSetLayerLevel(p, layer, level, 0); }, kAlways);
}

bool CAtStreamEngine::SetOutputLevels(const f32* levels) {
  if (!levels) return false;
  return ForEachPlayer([&](COrslStreamPlayer* p) { (void)OrslStreamSetLayerLevels(p, levels, 0); }, kAlways);
}

bool CAtStreamEngine::Pause() {
  // Refused if already paused. Setting the flag afterwards makes Pass leave the queue alone until
  // Resume clears it.
  return ForEachPlayer([](COrslStreamPlayer* p) { (void)OrslStreamPause(p, 0); },
                       [&](bool before) { return before ? !m_paused : (m_paused = 1, true); });
}

bool CAtStreamEngine::Resume() {
  return ForEachPlayer([](COrslStreamPlayer* p) { (void)OrslStreamResume(p, 0); },
                       [&](bool before) { return before ? m_paused != 0 : (m_paused = 0, true); });
}

bool CAtStreamEngine::SetOutputRoute(u8 route) {
  if (!m_lockReady) return false;
  plat::CriticalSectionLock hold(&m_lock);
  if (m_running.load() != 1) return false;
  // Read when a segment is prepared, so voices that already exist keep their route.
  m_outputRoute = route;
  return true;
}

bool CAtStreamEngine::SetLeadTime(u32 ms) {
  if (ms < kMinLeadMs || !m_lockReady) return false;
  plat::CriticalSectionLock hold(&m_lock);
  if (m_running.load() != 1) return false;
  // Takes effect with the next pass, for segments already queued as well, since ScanSegment reads
  // it afresh.
  m_leadMs = ms;
  return true;
}
