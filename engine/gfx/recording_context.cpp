// The recording context's set-up, command buffer, submits and wraps, the
// execution list, command and GPU fences, and the dispatcher thread.
#include "engine/gfx/recording_context.h"

#include <cassert>
#include <cstdio>

#include "engine/gfx/command_decoder.h"
#include "engine/gfx/device.h"
#include "engine/gfx/render_state.h"
#include "platform/thread.h"
#include "platform/sync.h"

namespace orgl {

using namespace plat::gpu;

namespace {

// The fence command word and the state word behind it.
constexpr u32 kFenceWords = 2;
constexpr u32 kMaxRingEntries = 1023;  // the semaphore counts to 1024 with the stop release
// A fence handle keeps its word index in the low 28 bits, so the buffer may not have more words
// than those bits can number.
constexpr u32 kMaxBufferWords = 1u << 28;
constexpr u32 kWaitSpins = 32;  // looks (with a yield between) before a wait for the dispatcher sleeps
// Automatic submits handed over before the dispatcher is woken for them: a
// wake per list costs the recording thread (and, on few processors, the
// frame) a switch to the dispatcher for a few dozen commands each.
constexpr u32 kListsPerWake = 8;

// The memory is zeroed but no constructor runs, and null means failure. FreeBuffers relies on the
// zeroes to tell which queries and arrays of a half-made set exist.
template <class T>
T* AllocArray(IMemoryAllocator* allocator, u64 count) {
  const S_ALLOCATION_INFO info = AllocInfo(0);
  return static_cast<T*>(allocator->AllocAlignedZeroed(sizeof(T) * count, 16, &info));
}

// Settings a context can run with.
bool ValidSettings(const S_CONTEXT_SETTINGS& s, u32 frameSets) {
  const u64 bufferWords = s.commandBufferBytes / 4;
  // Behind a wrap the buffer must hold a rebind word, the largest command and a fence, which is 1
  // + (threshold / 4 - 2) + 2 words. With a threshold of 64 bytes that is 17 words, and the
  // smallest buffer accepted has 21. The limits of 256 come from GPU fence handles, which give the
  // query index and the frame set 8 bits each.
  return s.wrapThreshold / 4 >= 16 && bufferWords > s.wrapThreshold / 4 + 4 && bufferWords <= kMaxBufferWords &&
         s.autoSubmitCount >= 1 && s.ringEntries >= 1 && s.ringEntries <= kMaxRingEntries && s.executionEntries >= 1 &&
         s.fencesPerSet <= 256 && s.dispatcherPriority <= 6 && frameSets >= 1 && frameSets <= 256;
}

}  // namespace

CDX11SynergisticGraphicsContext::CDX11SynergisticGraphicsContext() { ResetMirror(); }

// Blocks the recording thread until done() holds. The event says only that something has moved on,
// so done() is asked again after each wake.
template <class F>
void CDX11SynergisticGraphicsContext::WaitForDispatcher(F done) {
  WakeDispatcher();  // what it waits for may sit in a list not woken for
  // A list is often nearly done: look a few times before sleeping.
  for (u32 look = 0; look < kWaitSpins; ++look) {
    if (done()) return;
    plat::YieldThread();
  }
  for (;;) {
    // Read-modify-writes of one word are ordered: either the dispatcher's
    // comes first and this one sees its change (both acq_rel), or it comes
    // after and sees this thread waiting and sets the event. (No fences:
    // ThreadSanitizer does not model them.)
    m_recorderWaiting.exchange(1, std::memory_order_acq_rel);
    // This look after setting the flag catches a change made before the flag was visible, for
    // which no event was set.
    if (done()) break;
    plat::WaitForSingleObject(m_progress, plat::INFINITE);
  }
  // A signal arriving around this store may leave the event set; the next wait then wakes early
  // and loops.
  m_recorderWaiting.store(0, std::memory_order_relaxed);
}

// Must come after the change it announces. Adding 0 makes this a read-modify-write, which a plain
// load would not be.
void CDX11SynergisticGraphicsContext::SignalProgress() {
  if (m_recorderWaiting.fetch_add(0, std::memory_order_acq_rel)) plat::SetEvent(m_progress);
}

CDX11SynergisticGraphicsContext::~CDX11SynergisticGraphicsContext() {
  // Comes first because it ends the dispatcher thread and still needs m_allocator. The target
  // stack and the lock belong to Initialize and outlive ReleaseResources.
  ReleaseResources();
  if (m_targets) m_allocator->Free(m_targets);
  if (m_lock) ReleaseResourceRef(m_lock);
}

// ---- set-up -------------------------------------------------------------------------

bool CDX11SynergisticGraphicsContext::Initialize(const S_CONTEXT_CAPACITIES& capacities, IMemoryAllocator* allocator,
                                                 CDX11CriticalSection* lock) {
  if (!allocator || !lock || capacities.targetStackDepth == 0) return false;
  // The old stack goes back to the allocator it came from, so this precedes the assignment of the
  // new one.
  if (m_targets) m_allocator->Free(m_targets);
  m_allocator = allocator;
  m_capacities = capacities;
  m_targets = AllocArray<S_TARGET_SET>(allocator, capacities.targetStackDepth);
  m_top = -1;
  // The new reference is taken before the old one is dropped, so passing the same lock again
  // cannot destroy it.
  AddResourceRef(lock);
  if (m_lock) ReleaseResourceRef(m_lock);
  m_lock = lock;
  return m_targets != nullptr;
}

// Builds everything anew; a failure at any later step ends in ReleaseResources, which copes with a
// partly built context.
bool CDX11SynergisticGraphicsContext::CreateResources(const S_CONTEXT_SETTINGS& settings, CDX11GraphicsDevice* device,
                                                      u32 frameSets) {
  ReleaseResources();
  if (!device || !m_allocator || !ValidSettings(settings, frameSets)) return false;
  m_pDevice = device;
  m_settings = settings;
  const u32 bufferWords = settings.commandBufferBytes / 4;
  m_buffer = AllocArray<u32>(m_allocator, bufferWords);
  m_ring = AllocArray<S_DISPLAY_LIST>(m_allocator, settings.ringEntries);
  m_execution = AllocArray<S_EXECUTION_ENTRY>(m_allocator, settings.executionEntries);
  m_fenceSets = AllocArray<S_FENCE_SET>(m_allocator, frameSets);
  bool ok = m_buffer && m_ring && m_execution && m_fenceSets;
  if (ok) {
    // The entries hold an atomic and need constructing in the raw memory; FreeBuffers calls the
    // matching destructors.
    for (u32 i = 0; i < settings.executionEntries; ++i) new (&m_execution[i]) S_EXECUTION_ENTRY();
    m_end = m_buffer + bufferWords;
    // The largest command Reserve accepts, so that command and fence together fit in the wrap
    // threshold: 64 bytes are 16 words, leaving 14.
    m_reserveWords = settings.wrapThreshold / 4 - kFenceWords;
    m_frameSetCount = frameSets;
  }
  Device* d3d = device->GetD3DDevice();
  // With fencesPerSet at 0 the sets stay without queries, and IssueTimeStampQuery takes its
  // fallback for each fence.
  for (u32 set = 0; ok && settings.fencesPerSet && set < frameSets; ++set) {
    S_FENCE_SET& fences = m_fenceSets[set];
    fences.queries = AllocArray<Query*>(m_allocator, settings.fencesPerSet);
    fences.entries = AllocArray<u32>(m_allocator, settings.fencesPerSet);
    fences.commandFences = AllocArray<u64>(m_allocator, settings.fencesPerSet);
    ok = d3d && fences.queries && fences.entries && fences.commandFences;
    for (u32 i = 0; ok && i < settings.fencesPerSet; ++i) {
      QueryDesc desc;
      desc.Query = QueryType::Event;
      ok = plat::SUCCEEDED(d3d->CreateQuery(&desc, &fences.queries[i]));
      if (!ok) break;
      char name[32];
      std::snprintf(name, sizeof name, "DLFence[%u][%u]", set, i);
      fences.queries[i]->SetDebugName(name);
    }
  }
  // The thread may start before m_executing exists, because it gets its context from the ring and
  // nothing is submitted yet.
  ok = ok && StartDispatcher();
  if (ok) {
    S_CONTEXT_SETTINGS executing = settings;
    executing.unusedCount = 0;
    m_executing = device->CreateGraphicsContext(executing);
    ok = m_executing != nullptr;
  }
  if (!ok) {
    ReleaseResources();
    return false;
  }
  ResetList();
  return true;
}

void CDX11SynergisticGraphicsContext::ReleaseResources() {
  // Joining the thread first means that the lists already queued are decoded and their completion
  // values stored before anything they use is freed.
  StopDispatcher();
  if (m_executing) ReleaseResourceRef(m_executing);
  m_executing = nullptr;
  // Command lists finished but never executed.
  for (u32 seq = m_executedCount; m_execution && seq < m_executionCount; ++seq) {
    // A command-list entry owns its list, so an unexecuted one is released here. A query entry
    // only borrows its query, which FreeBuffers releases with the fence set.
    S_EXECUTION_ENTRY& entry = Entry(seq);
    const u64 value = entry.value.load(std::memory_order_acquire);
    if (entry.kind == kExecuteCommandList && value != 0 && value != kNoCommandList)
      reinterpret_cast<CommandList*>(static_cast<uptr>(value))->Release();
  }
  FreeBuffers();
  m_recordingThread.store(0, std::memory_order_relaxed);  // the next CreateResources binds again
  // A new executing context starts without them (render state is replayed).
  ForgetBindings();
  m_mirror.vertexOverride2D = nullptr;
  m_top = -1;
  m_in2D = false;
  m_autoSubmit = -1;
}

// Accepts what a failed CreateResources leaves behind, hence the null tests, and puts positions
// and counts back to their starting values.
void CDX11SynergisticGraphicsContext::FreeBuffers() {
  if (m_fenceSets) {
    for (u32 set = 0; set < m_frameSetCount; ++set) {
      S_FENCE_SET& fences = m_fenceSets[set];
      if (fences.queries)
        for (u32 i = 0; i < m_settings.fencesPerSet; ++i)
          if (fences.queries[i]) fences.queries[i]->Release();
      for (void* array : {static_cast<void*>(fences.queries), static_cast<void*>(fences.entries),
                          static_cast<void*>(fences.commandFences)})
        if (array) m_allocator->Free(array);
    }
    m_allocator->Free(m_fenceSets);
  }
  if (m_execution) {
    for (u32 i = 0; i < m_settings.executionEntries; ++i) m_execution[i].~S_EXECUTION_ENTRY();
    m_allocator->Free(m_execution);
  }
  if (m_ring) m_allocator->Free(m_ring);
  if (m_buffer) m_allocator->Free(m_buffer);
  m_fenceSets = nullptr;
  m_execution = nullptr;
  m_ring = nullptr;
  m_buffer = m_end = m_write = m_listStart = m_commandListStart = nullptr;
  m_frameSetCount = 0;
  m_frameSet = 0;
  m_executionCount = m_executedCount = 0;
  m_writeCount.store(0, std::memory_order_relaxed);
  m_unwokenLists = 0;
  m_readCount.store(0, std::memory_order_relaxed);
}

// ---- words and submits ---------------------------------------------------------------

void CDX11SynergisticGraphicsContext::BindRecordingThread() {
  m_recordingThread.store(plat::GetCurrentThreadId(), std::memory_order_relaxed);
}

bool CDX11SynergisticGraphicsContext::IsRecordingThread() const {
  return m_recordingThread.load(std::memory_order_relaxed) == plat::GetCurrentThreadId();
}

// The first caller becomes the recording thread. When the exchange fails, bound receives the id
// already stored, which is then compared with the caller's.
bool CDX11SynergisticGraphicsContext::OnRecordingThread() {
  const plat::DWORD self = plat::GetCurrentThreadId();
  plat::DWORD bound = 0;
  return m_recordingThread.compare_exchange_strong(bound, self, std::memory_order_relaxed) || bound == self;
}

// Returns room for the given words, which the caller must fill before the next submit, since that
// hands them to the dispatcher. The call may itself submit, wrap and wait.
u32* CDX11SynergisticGraphicsContext::Reserve(u32 words) {
  assert(OnRecordingThread() && "one recording thread records");
  // No buffer (before a successful reset), or a command the reserve at the
  // buffer's end could not hold: nothing is recorded.
  if (!m_buffer || words > m_reserveWords) return nullptr;
  // A fence must always fit behind the command.
  if (static_cast<u64>(m_end - m_write) < u64{words} + kFenceWords) SubmitList(false, true);
  u32* at = m_write;
  m_write += words;
  return at;
}

// One header word and two for a 64-bit pointer.
bool CDX11SynergisticGraphicsContext::RecordPointer(u32 header, const void* pointer) {
  u32* at = Reserve(3);
  if (!at) return false;
  at[0] = header;
  PutPointer(at + 1, pointer);
  return true;
}

bool CDX11SynergisticGraphicsContext::RecordInline(u32 header, const u32* fixed, u32 fixedWords, const void* data,
                                                   u64 bytes) {
  // The byte count is rounded up to words: 2 fixed words and 5 bytes take 1 + 2 + 2 = 5 words. The
  // sum stays in 64 bits until checked, as narrowing it first could turn a huge size into a small
  // one.
  const u64 words = 1 + u64{fixedWords} + (bytes + 3) / 4;
  u32* at = words <= 0xFFFFFFFFu ? Reserve(static_cast<u32>(words)) : nullptr;
  if (!at) return false;
  at[0] = header;
  if (fixedWords) std::memcpy(at + 1, fixed, fixedWords * 4u);
  u8* tail = reinterpret_cast<u8*>(at + 1 + fixedWords);
  // Without data the payload is recorded as zeroes.
  if (data)
    std::memcpy(tail, data, bytes);
  else
    std::memset(tail, 0, bytes);
  // Clears what an earlier pass left in the last word. For 5 bytes this is 3 bytes; the outer
  // remainder makes it 0 when bytes is a multiple of 4.
  std::memset(tail + bytes, 0, (4 - bytes % 4) % 4);
  return true;
}

void CDX11SynergisticGraphicsContext::Counted() {
  // SubmitList refills the count. It is called here without a forced wake, so several short lists
  // can share one.
  if (m_buffer && --m_autoSubmit <= 0) SubmitList(false, false, false);
}

void CDX11SynergisticGraphicsContext::Submit(bool completion) { SubmitList(completion, false); }

bool CDX11SynergisticGraphicsContext::NothingToSubmit(bool completion) const {
  // With completion asked for, an empty list still goes out if earlier lists belong to the same
  // open command list, as something has to finish that one.
  if (m_write == m_listStart && (!completion || m_commandListStart == m_listStart)) return true;
  // Only the rebind that opened the current command list.
  return m_commandListStart == m_listStart && m_write == m_commandListStart + 1 &&
         *m_commandListStart == kCmdRebindAllState;
}

// The handle is the state word's index with the generation from bit 28 up: a fence at word 100 in
// generation 3 gives 101 | 3 << 28. The index is at least 1, so a handle is not 0, which stands
// for no fence.
u64 CDX11SynergisticGraphicsContext::WriteFence(u32* at) {
  at[0] = kCmdFence;
  at[1] = kFencePending;
  return static_cast<u64>(at + 1 - m_buffer) | u64{m_fenceGeneration} << 28;
}

// Writes without Reserve, which could call back into SubmitList; the words are there because
// Reserve keeps kFenceWords free behind each command.
u64 CDX11SynergisticGraphicsContext::AppendFence() {
  const u64 handle = WriteFence(m_write);
  m_write += kFenceWords;
  return handle;
}

void CDX11SynergisticGraphicsContext::WakeDispatcher() {
  if (!m_unwokenLists) return;
  // One release per list, because the dispatcher takes one list per wait.
  plat::ReleaseSemaphore(m_semaphore, static_cast<plat::LONG>(m_unwokenLists), nullptr);
  m_unwokenLists = 0;
}

// Hands the words from m_listStart to m_write to the dispatcher. Completion also has it finish the
// command list; a wrap adds a fence, waits until the dispatcher has passed it and starts again at
// the front of the buffer.
void CDX11SynergisticGraphicsContext::SubmitList(bool completion, bool wrapNow, bool wake) {
  assert(OnRecordingThread() && "one recording thread submits");
  if (!m_buffer || (!wrapNow && NothingToSubmit(completion))) return;
  // The ring slot about to be written must have been read; the difference of the two counts is the
  // number of lists still queued.
  WaitForDispatcher([&] {
    return m_writeCount.load(std::memory_order_relaxed) - m_readCount.load(std::memory_order_acquire) <
           m_settings.ringEntries;
  });
  const bool wrap = wrapNow || static_cast<u64>(m_end - m_write) * 4 < m_settings.wrapThreshold;
  u64 fence = 0;
  if (wrap) {
    fence = AppendFence();
    completion = true;
  }
  // The entry is made before the list is queued. Making it may execute older entries to gain room,
  // and that must not wait for a list the dispatcher has not been given.
  std::atomic<u64>* slot = completion ? &AddExecutionEntry(kExecuteCommandList, 0)->value : nullptr;
  const u32 index = m_writeCount.load(std::memory_order_relaxed);
  m_ring[index % m_settings.ringEntries] = {m_listStart, m_write, m_executing, slot};
  // The release publishes the ring slot and the recorded words to the dispatcher's acquire load.
  m_writeCount.store(index + 1, std::memory_order_release);
  ++m_unwokenLists;
  if (wake || completion || m_unwokenLists >= kListsPerWake) WakeDispatcher();
  // Moved before the wait below: WaitFence then sees the fence as handed over and does not submit
  // again.
  m_listStart = m_write;
  if (wrap) {
    WaitFence(fence);
    m_listStart = m_write = m_buffer;
    // Old handles now count as passed, which holds because the dispatcher has been through the
    // whole buffer.
    ++m_fenceGeneration;
  }
  // In Direct3D 11 a deferred context returns to default state when its command list is finished
  // without restoring, so the next one opens with a rebind of the state.
  if (completion) {
    m_commandListStart = m_listStart;
    *m_write++ = kCmdRebindAllState;
  }
  m_autoSubmit = static_cast<i32>(m_settings.autoSubmitCount);
}

void CDX11SynergisticGraphicsContext::ResetList() {
  if (!m_buffer) return;
  assert(OnRecordingThread() && "one recording thread resets the list");
  // Words recorded but not submitted are dropped. The lists submitted before must be decoded and
  // executed by now, since the buffer is reused and the entry counts below restart at 0.
  m_write = m_listStart = m_commandListStart = m_buffer;
  m_autoSubmit = static_cast<i32>(m_settings.autoSubmitCount);
  ReplayMirror();
  m_executionCount = m_executedCount = 0;
  // The new generation retires the command fences issued so far, the new serial the GPU fences.
  ++m_fenceGeneration;
  ++m_frameSerial;
}

// ---- execution list -------------------------------------------------------------------

S_EXECUTION_ENTRY* CDX11SynergisticGraphicsContext::AddExecutionEntry(u32 kind, u64 value) {
  // A full list makes room by executing what it holds.
  if (m_executionCount - m_executedCount >= m_settings.executionEntries) ExecuteLists(m_executionCount, false);
  S_EXECUTION_ENTRY& entry = Entry(m_executionCount++);
  entry.kind = kind;
  // For a command list, 0 means not finished yet. Relaxed is enough, as the slot reaches the
  // dispatcher through the release store of m_writeCount.
  entry.value.store(value, std::memory_order_relaxed);
  return &entry;
}

// Executes entries up to but not including upTo, in the order they were added. With force the
// frame timing is ended even if there is nothing to execute.
void CDX11SynergisticGraphicsContext::ExecuteLists(u32 upTo, bool force) {
  if (!m_buffer) return;
  assert(OnRecordingThread() && "one recording thread executes the lists");
  upTo = std::min(upTo, m_executionCount);
  const bool work = upTo > m_executedCount;
  if (!work && !force) return;
  // The dispatcher first finishes every list to be executed (it never takes
  // the device lock).
  for (u32 seq = m_executedCount; seq < upTo; ++seq) {
    S_EXECUTION_ENTRY& entry = Entry(seq);
    if (entry.kind == kExecuteCommandList)
      WaitForDispatcher([&] { return entry.value.load(std::memory_order_acquire) != 0; });
  }
  plat::CriticalSectionLock lock(m_lock->Get());
  DeviceContext* immediate = m_pDevice->GetImmediateContext();
  if (work && !IsImmediateExecution()) m_pDevice->BeginGpuFrameTiming();
  for (u32 seq = m_executedCount; seq < upTo; ++seq) {
    S_EXECUTION_ENTRY& entry = Entry(seq);
    const u64 value = entry.value.load(std::memory_order_acquire);
    // Ending the query in its place in the sequence puts it behind the command lists entered
    // before it.
    if (entry.kind == kExecuteQueryEnd) {
      immediate->End(reinterpret_cast<Query*>(static_cast<uptr>(value)));
    } else if (value != kNoCommandList) {
      auto* list = reinterpret_cast<CommandList*>(static_cast<uptr>(value));
      immediate->ExecuteCommandList(list, 0);
      list->Release();
      // The list's reference is gone, so the entry must no longer name it.
      entry.value.store(kNoCommandList, std::memory_order_relaxed);
    }
  }
  // A forced call may pass an upTo already executed; the count must not go back.
  m_executedCount = std::max(m_executedCount, upTo);
  if (force) m_pDevice->EndGpuFrameTiming();
}

// ---- command fences ---------------------------------------------------------------------

u64 CDX11SynergisticGraphicsContext::IssueFence() {
  u32* at = Reserve(kFenceWords);
  // On failure 0 is returned, which IsFencePassed reports as passed, so nobody waits for a fence
  // that was not recorded.
  return at ? WriteFence(at) : 0;
}

bool CDX11SynergisticGraphicsContext::IsFencePassed(u64 handle) const {
  // Another generation means the buffer was wrapped or reset since, and its words now belong to
  // other commands.
  if (handle == 0 || !m_buffer || FenceGeneration(handle) != m_fenceGeneration) return true;
  const u32 index = FenceIndex(handle);
  if (index >= static_cast<u64>(m_end - m_buffer)) return true;
  // The dispatcher thread changes this word while it is polled, hence the atomic access to a plain
  // buffer word.
  return std::atomic_ref<u32>(m_buffer[index]).load(std::memory_order_acquire) != kFencePending;
}

bool CDX11SynergisticGraphicsContext::IsFenceHandedOver(u64 handle) const {
  // Words before m_listStart have been submitted. This means something only for a handle of the
  // current generation, so callers ask IsFencePassed first.
  return FenceIndex(handle) < static_cast<u64>(m_listStart - m_buffer);
}

// Gets the fence on its way without waiting for it. The result is the state found on entry, so
// false may be out of date on return.
bool CDX11SynergisticGraphicsContext::KickFence(u64 handle) {
  if (IsFencePassed(handle)) return true;
  if (!IsFenceHandedOver(handle)) SubmitList(false, false);
  WakeDispatcher();
  return false;
}

void CDX11SynergisticGraphicsContext::WaitFence(u64 handle) {
  if (IsFencePassed(handle)) return;
  // A fence in a list not yet submitted could not pass, and the wait would not end.
  if (!IsFenceHandedOver(handle)) SubmitList(false, false);
  WaitForDispatcher([&] { return IsFencePassed(handle); });
}

// ---- GPU fences --------------------------------------------------------------------------

u64 CDX11SynergisticGraphicsContext::IssueTimeStampQuery() {
  if (!m_buffer) return 0;
  S_FENCE_SET& set = m_fenceSets[m_frameSet];
  if (set.used >= m_settings.fencesPerSet) {
    // The frame's queries are used up: a command fence behind everything
    // recorded, whose wait also executes and flushes.
    const u64 fence = IssueFence();
    if (fence == 0) return 0;
    if (!IsImmediateExecution()) SubmitList(true, false);
    return kFallbackFenceBit | fence;
  }
  const u32 index = set.used;
  Query* query = set.queries[index];
  if (IsImmediateExecution()) {
    EndQuery(query);
    // The command fence follows EndQuery; once it has passed, the query can be asked for its
    // result.
    const u64 fence = IssueFence();
    if (fence == 0) return 0;
    set.commandFences[index] = fence;
  } else {
    // Closes the current command list, so that the query entry added next stands behind everything
    // recorded so far.
    SubmitList(true, false);
    AddExecutionEntry(kExecuteQueryEnd, reinterpret_cast<uptr>(query));
    set.entries[index] = m_executionCount - 1;
  }
  // Advanced only on success, so a failed fence leaves its query for the next call.
  set.used = index + 1;
  // Set in bits 0-7, index in 8-15, serial from 16: serial 5, index 3 and set 1 give 0x50301
  // beside the marker bit.
  return kGpuFenceBit | u64{m_frameSerial} << 16 | u64{index} << 8 | m_frameSet;
}

Query* CDX11SynergisticGraphicsContext::FenceQuery(u64 handle, u32* index) const {
  if (!(handle & kGpuFenceBit) || !m_buffer) return nullptr;
  const u32 set = handle & 0xFF, i = (handle >> 8) & 0xFF;
  // Fences of an earlier frame: Present executed them and the frame
  // throttle has seen their frame set complete.
  if (set != m_frameSet || static_cast<u32>(handle >> 16) != m_frameSerial || i >= m_fenceSets[set].used)
    return nullptr;
  *index = i;
  return m_fenceSets[set].queries[i];
}

bool CDX11SynergisticGraphicsContext::QueryDone(Query* query, bool flush) {
  plat::CriticalSectionLock lock(m_lock->Get());
  // Any result but S_FALSE counts as done, errors included, so that a failing query is not polled
  // for ever.
  return m_pDevice->GetImmediateContext()->GetData(query, nullptr, 0, flush ? 0 : ASYNC_GETDATA_DONOTFLUSH) !=
         plat::S_FALSE;
}

// Only looks; it neither submits, executes nor flushes.
bool CDX11SynergisticGraphicsContext::IsGpuFenceDone(u64 handle) {
  if (handle == 0 || !m_buffer) return true;
  if (handle & kFallbackFenceBit)
    return IsFencePassed(handle & ~kFallbackFenceBit) &&
           (IsImmediateExecution() || m_executedCount == m_executionCount);
  u32 index = 0;
  Query* query = FenceQuery(handle, &index);
  if (!query) return true;
  const S_FENCE_SET& set = m_fenceSets[m_frameSet];
  const bool issued =
      IsImmediateExecution() ? IsFencePassed(set.commandFences[index]) : set.entries[index] < m_executedCount;
  // The query is asked only after its end has reached the immediate context; before that its
  // answer would not belong to this fence.
  return issued && QueryDone(query, false);
}

// Pushes the fence one stage further and returns true only if it was done on entry; callers poll
// again to see the effect.
bool CDX11SynergisticGraphicsContext::PollGpuFence(u64 handle, bool flush) {
  if (IsGpuFenceDone(handle)) return true;
  if (handle & kFallbackFenceBit) {
    const u64 fence = handle & ~kFallbackFenceBit;
    if (KickFence(fence) && !IsImmediateExecution()) ExecuteLists(m_executionCount, false);
  } else {
    u32 index = 0;
    if (!FenceQuery(handle, &index)) return false;
    const S_FENCE_SET& set = m_fenceSets[m_frameSet];
    if (IsImmediateExecution()) {
      KickFence(set.commandFences[index]);
      return false;
    }
    // The entry's number plus one, as ExecuteLists stops before upTo.
    if (set.entries[index] >= m_executedCount) ExecuteLists(set.entries[index] + 1, false);
  }
  if (flush) {
    plat::CriticalSectionLock lock(m_lock->Get());
    m_pDevice->GetImmediateContext()->Flush();
  }
  return false;
}

// For a fallback handle the wait covers decoding, execution and a flush. For a query it goes on
// until the GPU has passed a fence signalled behind the query.
void CDX11SynergisticGraphicsContext::WaitForFence(u64 handle) {
  if (PollGpuFence(handle, true)) return;
  if (handle & kFallbackFenceBit) {
    WaitFence(handle & ~kFallbackFenceBit);
    if (!IsImmediateExecution()) ExecuteLists(m_executionCount, false);
    plat::CriticalSectionLock lock(m_lock->Get());
    m_pDevice->GetImmediateContext()->Flush();
    return;
  }
  u32 index = 0;
  Query* query = FenceQuery(handle, &index);
  if (!query) return;
  const S_FENCE_SET& set = m_fenceSets[m_frameSet];
  if (IsImmediateExecution())
    WaitFence(set.commandFences[index]);
  else
    ExecuteLists(set.entries[index] + 1, false);
  // The query has ended on the immediate context: a GPU fence signalled
  // behind it is reached no sooner than the query is done.
  const u64 value = m_pDevice->SignalGpu();
  assert(value != 0 && "the device makes its GPU fence with the frame resources");
  m_pDevice->WaitForGpu(value);
  // Called outside the assert so that the result is also fetched in builds where asserts are
  // compiled out.
  [[maybe_unused]] const bool done = QueryDone(query, false);
  assert(done);
}

// Turns to the next frame set, whose queries must have finished by now, and reads their results
// once before they are issued again.
void CDX11SynergisticGraphicsContext::AdvanceFrameSet() {
  if (!m_buffer) return;
  m_frameSet = (m_frameSet + 1) % m_frameSetCount;
  S_FENCE_SET& set = m_fenceSets[m_frameSet];
  // Null when the settings ask for no fences.
  if (!set.queries) return;
  {
    plat::CriticalSectionLock lock(m_lock->Get());
    DeviceContext* immediate = m_pDevice->GetImmediateContext();
    for (u32 i = 0; i < set.used; ++i) immediate->GetData(set.queries[i], nullptr, 0, ASYNC_GETDATA_DONOTFLUSH);
  }
  set.used = 0;
}

// ---- dispatcher ---------------------------------------------------------------------------

bool CDX11SynergisticGraphicsContext::StartDispatcher() {
  m_semaphore = plat::CreateSemaphore(0, 1024);
  m_progress = plat::CreateEvent(false, false);
  // Whatever was created stays in the members; the caller's ReleaseResources closes it.
  if (!m_semaphore || !m_progress) return false;
  // Created suspended so that the priority is in place before the thread runs.
  m_thread =
      plat::CreateThread(m_settings.dispatcherStackBytes, &DispatcherEntry, this, plat::CREATE_SUSPENDED, nullptr);
  if (!m_thread) return false;
  plat::SetThreadPriority(m_thread, kThreadPriorityTable[m_settings.dispatcherPriority]);
  plat::ResumeThread(m_thread);
  return true;
}

void CDX11SynergisticGraphicsContext::StopDispatcher() {
  if (m_thread) {
    // One release beyond the queued lists: the thread runs them all, then
    // finds the ring empty and ends.
    WakeDispatcher();
    plat::ReleaseSemaphore(m_semaphore, 1, nullptr);
    plat::WaitForSingleObject(m_thread, plat::INFINITE);
    plat::CloseHandle(m_thread);
    m_thread = nullptr;
  }
  // Outside the thread test, since these may exist when creating the thread failed.
  if (m_semaphore) plat::CloseHandle(m_semaphore);
  if (m_progress) plat::CloseHandle(m_progress);
  m_semaphore = m_progress = nullptr;
}

plat::DWORD CDX11SynergisticGraphicsContext::DispatcherEntry(void* self) {
  plat::SetThreadName(nullptr, "SynergisticDispatcherTask");
  static_cast<CDX11SynergisticGraphicsContext*>(self)->RunDispatcher();
  return 0;
}

void CDX11SynergisticGraphicsContext::RunDispatcher() {
  // Read once, so the execution mode must not change while the thread runs.
  const bool immediate = IsImmediateExecution();
  for (;;) {
    plat::WaitForSingleObject(m_semaphore, plat::INFINITE);
    const u32 read = m_readCount.load(std::memory_order_relaxed);
    // A release without a list is the stop signal.
    if (read == m_writeCount.load(std::memory_order_acquire)) break;
    // Copied before the read count is published, because the recording thread may then overwrite
    // the slot.
    const S_DISPLAY_LIST list = m_ring[read % m_settings.ringEntries];
    m_readCount.store(read + 1, std::memory_order_release);
    SignalProgress();  // room in the ring
    CDX11GraphicsContext* context = list.context;
    {
      CDX11GraphicsContext::CExecutionScope scope(context);
      // A list that fails to decode is counted and the loop goes on; its completion value is still
      // stored below, without which ExecuteLists would wait for ever.
      if (!TCommandDecoder<CDX11GraphicsContext>::Decode(*context, list.first, list.end))
        m_decodeFailures.fetch_add(1, std::memory_order_relaxed);
      if (list.completion) {
        // Comes before the finish, so that batched 2D drawing lands in this command list.
        context->Flush2DBatch();
        // Stays in place in immediate mode or when finishing fails. It differs from 0, so the
        // waiting side moves on and skips the entry.
        u64 value = kNoCommandList;
        CommandList* finished = nullptr;
        if (!immediate && plat::SUCCEEDED(context->GetDeviceContext()->FinishCommandList(0, &finished)) && finished)
          value = reinterpret_cast<uptr>(finished);
        // The release pairs with the acquire loads in ExecuteLists, and the entry takes over the
        // reference to the command list.
        list.completion->store(value, std::memory_order_release);
      }
    }
    SignalProgress();  // the list's fences have passed, its command list is stored
  }
}

}  // namespace orgl
