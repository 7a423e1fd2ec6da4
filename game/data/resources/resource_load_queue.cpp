/*
 * Runs load and release commands one at a time from a fixed pool of 64 records, which sit on one
 * of two linked lists: free or queued. Initialize must come before the first push, because the
 * constructor leaves the free list empty and a push then finds no record. A push takes a free
 * record to the tail of the queue, Kick starts the head inline or as a background job that gets
 * the queue's address, and completion puts the record back on the free list. Completion starts
 * nothing by itself: the following command waits for another Kick.
 */
#include "game/data/resources/resource_load_queue.h"

#include <algorithm>
#include <cassert>

#include "game/data/resources/game_resource_manager.h"
#include "game/data/resources/resource_services.h"

CResourceLoadQueue* g_pResourceLoadQueue = nullptr;

namespace {

// Zeroing the arguments matters because RunCommand reads up to a[9] whatever count was pushed, so
// a short push finds 0 in the rest and not values of an earlier command.
void LqClearRecord(S_LOAD_COMMAND& record) {
  record.kind = eLOAD_COMMAND_FREE;
  std::fill(std::begin(record.arguments), std::end(record.arguments), 0);
  record.started = 0;
  record.next = nullptr;
}

// Kinds whose work is a background-read job.
bool LqHasJob(u32 kind) { return (kind >= 2 && kind <= 8) || (kind >= 12 && kind <= 21); }

// Keeps the low 32 bits, so -1 becomes 0xFFFFFFFF; a sign test has to happen before this call.
u32 LqU32(i64 v) { return static_cast<u32>(v); }

// Models 73-357 have their own entries beside an appearance's parts.
constexpr i64 kFirstOwnModel = 73, kLastOwnModel = 357;
constexpr u32 kUnitAFlagArgument = 2, kUnitNoAFlagArgument = 4;

// Narrows a[0] to a[4] into the request's smaller fields and drops the higher bits: an id of 65537
// becomes 1.
S_UNIT_REQUEST LqUnitRequest(const S_LOAD_COMMAND& c) {
  S_UNIT_REQUEST r = MakeEmptyUnitRequest();
  r.kind = static_cast<u8>(c.arguments[0]);
  r.id = static_cast<u16>(c.arguments[1]);
  r.battleId = static_cast<u16>(c.arguments[2]);
  r.variant = static_cast<u16>(c.arguments[3]);
  r.appearanceIndex = static_cast<u8>(c.arguments[4]);
  return r;
}

}  // namespace

CResourceLoadQueue::CResourceLoadQueue(orgl::IMemoryAllocator* allocator, CGameResourceManager* manager)
    : m_allocator(allocator), m_manager(manager) {
  for (S_LOAD_COMMAND& record : m_commands) LqClearRecord(record);
}

// Relinks the whole pool without looking at what is queued, so no job may be running: Job would
// find m_head null.
u32 CResourceLoadQueue::Initialize(orgl::IMemoryAllocator* fileHeap) {
  for (u32 i = 0; i < kLoadQueueCapacity; ++i) {
    LqClearRecord(m_commands[i]);
    m_commands[i].next = i + 1 < kLoadQueueCapacity ? &m_commands[i + 1] : nullptr;
  }
  m_free = &m_commands[0];
  m_head = nullptr;
  m_fileAllocator = fileHeap;
  m_spareBuffer = nullptr;
  m_spareIndex = -1;
  return 1;
}

void CResourceLoadQueue::PushCommand(u32 kind, const i64* arguments, u32 count) {
  assert(kind < eLOAD_COMMAND_KIND_COUNT && "not a command kind");
  S_LOAD_COMMAND* record = m_free;
  if (!record) return;
  m_free = record->next;
  record->kind = kind;
  count = std::min(count, kLoadCommandArguments);
  std::copy(arguments, arguments + count, record->arguments);
  record->started = 0;
  record->next = nullptr;
  // Following the address of each link lets one loop serve the empty queue, where it stops at
  // m_head itself, and the filled one.
  S_LOAD_COMMAND** tail = &m_head;
  while (*tail) tail = &(*tail)->next;
  *tail = record;
}

u32 CResourceLoadQueue::GetQueuedCount() const {
  u32 n = 0;
  for (const S_LOAD_COMMAND* c = m_head; c; c = c->next) ++n;
  return n;
}

// Answers 0 even when this call ran the last command inline and emptied the queue; with one such
// command the first kick answers 0 and the second 1.
u32 CResourceLoadQueue::Kick() {
  if (!m_head) return 1;
  if (!m_head->started) RunHead();
  return 0;
}

// The result is 1 even when AddJob had no slot, so only the record's `started` tells whether a job
// exists.
u32 CResourceLoadQueue::RunHead() {
  S_LOAD_COMMAND* head = m_head;
  assert(head && !head->started && "RunHead needs an unstarted head");
  if (!LqHasJob(head->kind)) {
    // Kind 0 works at once; 1, 9, 10 and 11 have no work. Either way the
    // record leaves now rather than blocking the queue for good.
    if (head->kind == eLOAD_PROCESS) RunCommand(*head);
    CompleteHead();
    return 1;
  }
  if (!g_pBackReadMgr) {
    // No background reads (tools, tests without the thread): run it here.
    RunCommand(*head);
    CompleteHead();
    return 1;
  }
  // With every slot taken the command stays unstarted; the next kick retries.
  if (g_pBackReadMgr->AddJob(&CResourceLoadQueue::Job, &CResourceLoadQueue::OnJobDone, kLoadQueueJobPriority,
                             reinterpret_cast<u64>(this)))
    head->started = 1;
  return 1;
}

// Reads m_head without a lock. That holds because, while `started` is set, a push or CancelQueued
// changes only links behind the head.
void CResourceLoadQueue::Job(u64 queue) {
  auto* self = reinterpret_cast<CResourceLoadQueue*>(queue);
  assert(self->m_head && self->m_head->started && "a job without its command");
  self->RunCommand(*self->m_head);
}

void CResourceLoadQueue::OnJobDone(BackReadJob* slot) {
  auto* self = reinterpret_cast<CResourceLoadQueue*>(slot->argument);
  if (slot->state == eBACK_READ_DONE) self->CompleteHead();
  g_pBackReadMgr->CancelJob(slot->job);
}

// The head's `next` is read before LqClearRecord nulls it, or the rest of the queue would be lost.
// The record goes to the front of the free list, so the next push reuses it first.
void CResourceLoadQueue::CompleteHead() {
  S_LOAD_COMMAND* head = m_head;
  if (!head) return;
  m_head = head->next;
  LqClearRecord(*head);
  head->next = m_free;
  m_free = head;
}

// Returns at once when the head was not started, and leaves the commands behind the head queued.
// The job is looked up by the address of Job alone.
void CResourceLoadQueue::FinishRunningCommand() {
  if (!g_pBackReadMgr || !m_head || !m_head->started) return;
  // Each update waits for the running job first; the callback then frees the slot.
  while (g_pBackReadMgr->GetJobState(&CResourceLoadQueue::Job) != eBACK_READ_FREE) g_pBackReadMgr->Update(true);
}

// With a started head and two waiting commands the walk begins at the head's `next` and returns 2;
// with an unstarted head it begins at m_head and returns 3.
u32 CResourceLoadQueue::CancelQueued() {
  // A started head's job reads its record: it stays.
  S_LOAD_COMMAND** link = m_head && m_head->started ? &m_head->next : &m_head;
  u32 dropped = 0;
  while (S_LOAD_COMMAND* c = *link) {
    *link = c->next;
    LqClearRecord(*c);
    c->next = m_free;
    m_free = c;
    ++dropped;
  }
  return dropped;
}

void CResourceLoadQueue::ReleaseSpareBuffer() {
  if (m_spareBuffer && m_allocator) m_allocator->Free(m_spareBuffer);
  m_spareBuffer = nullptr;
  m_spareIndex = -1;
}

// Cases that load through the manager call ResetPendingRequests before their first request and
// ProcessRequests after the last; the release cases call neither. Binding follows only when
// ProcessRequests answers nonzero.
void CResourceLoadQueue::RunCommand(const S_LOAD_COMMAND& c) {
  CGameResourceManager& m = *m_manager;
  const i64* a = c.arguments;
  // A failed load still completes: what did not load stays pending.
  auto process = [&] { return m.ProcessRequests(m_readiness) != 0; };
  switch (c.kind) {
    case eLOAD_PROCESS:
      m.ResetPendingRequests();
      static_cast<void>(process());
      break;
    case eLOAD_MODELS:
    case eLOAD_MODELS_BIND:
      m.ResetPendingRequests();
      m.RequestModel(LqU32(a[0]), 0, 0, true);
      // Only a negative value means no second model: a push with a single argument leaves a[1] at
      // 0 and requests model 0.
      if (a[1] >= 0) m.RequestModel(LqU32(a[1]), 0, 0, true);
      if (process()) static_cast<void>(m.BindLoadedResources());
      break;
    case eLOAD_BATTLE_MOTION:
      m.ResetPendingRequests();
      m.RequestBattleMotionPack(LqU32(a[0]), 0, 0, false);
      static_cast<void>(process());
      break;
    case eLOAD_MOTION_PACK:
      m.ResetPendingRequests();
      m.RequestMotionPack(LqU32(a[0]), 0, 0, false);
      static_cast<void>(process());
      break;
    case eLOAD_BATTLE_LAYOUT:
      m.ResetPendingRequests();
      m.RequestBattleLayout(LqU32(a[0]), 0, false, 0);
      static_cast<void>(process());
      break;
    case eLOAD_APPEARANCE: {
      m.ResetPendingRequests();
      // The queue holds just the address, so the record it points to must stay alive until this
      // command has run.
      const auto* record = reinterpret_cast<const CCharaLookRecord*>(a[0]);
      if (record) m.RequestAppearance(*record, 0);
      if (process()) static_cast<void>(m.BindLoadedResources());
      break;
    }
    case eRELEASE_APPEARANCE: {
      const auto* record = reinterpret_cast<const CCharaLookRecord*>(a[0]);
      if (record) m.ReleaseAppearance(*record);
      // This test runs even when the record address is null. Ids 72 and 358 fall outside the range
      // and release no model entry, while 150 does.
      if (a[1] >= kFirstOwnModel && a[1] <= kLastOwnModel) m.ReleaseModelEntry(LqU32(a[1]));
      break;
    }
    case eLOAD_MODEL:
      m.ResetPendingRequests();
      m.RequestModel(LqU32(a[0]), 0, 0, true);
      static_cast<void>(process());
      break;
    case eRELEASE_MODEL:
      m.ReleaseModelEntry(LqU32(a[0]));
      break;
    case eLOAD_UNIT_MODELS:
      m.ResetPendingRequests();
      m.RequestUnitModels(LqU32(a[1]), LqU32(a[2]), LqU32(a[3]), 0, false);
      static_cast<void>(process());
      break;
    case eRELEASE_UNIT_MODELS:
      m.ReleaseUnitModels(LqU32(a[1]), LqU32(a[2]), LqU32(a[3]));
      break;
    case eLOAD_UNIT: {
      m.ResetPendingRequests();
      S_UNIT_REQUEST r = LqUnitRequest(c);
      r.firstSub = static_cast<i8>(a[5]);
      r.secondSub = static_cast<i8>(a[6]);
      r.packOffset = static_cast<u8>(a[8]);
      // The signed bytes above keep a -1 intact. a[7] selects one of two argument values, and a[9]
      // counts only when positive, so -1 gives false here.
      m.RequestUnit(r, true, a[7] ? kUnitAFlagArgument : kUnitNoAFlagArgument, a[9] > 0);
      static_cast<void>(process());
      break;
    }
    case eRELEASE_UNIT: {
      const S_UNIT_REQUEST r = LqUnitRequest(c);
      // a[5] is the checked flag here, while in eLOAD_UNIT the same position holds firstSub.
      if (a[5]) m.ReleaseUnitChecked(r);
      else m.ReleaseUnit(r, true, true, true);
      break;
    }
    case eLOAD_SOUND_BANK:
      // With no sound bank service the command does nothing, yet it still completes and leaves the
      // queue.
      if (ISoundBankLoads* banks = g_ResourceServices.soundBanks) banks->AddBank(LqU32(a[0]));
      break;
    case eRELEASE_SOUND_BANK:
      if (ISoundBankLoads* banks = g_ResourceServices.soundBanks) banks->RemoveBank(LqU32(a[0]));
      break;
    // Kinds 18 and 19 end here after passing through a job like the others, because LqHasJob
    // counts them in 12 to 21.
    default:
      break;
  }
}
