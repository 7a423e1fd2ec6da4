/*
 * Turns the event files of a battle into sets of conditions and actions, tests them frame by
 * frame, and runs the events whose conditions hold. SetUp builds the sets; the preparatory and
 * start passes run over them before Update looks for new firings each frame. A fired event either
 * runs to its end on the spot or waits in a queue with one list per priority, which it shares with
 * messages and from which ProcessQueue takes one entry at a time. Events, runner and condition
 * cache are tied together by the context that each event carries. The queue and the running entry
 * hold plain pointers into the sets, so both must be emptied before the sets go.
 */
#include "game/battle/rules/battle_event_system.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <new>

#include "game/battle/rules/battle_frame.h"
#include "game/battle/rules/battle_managers.h"
#include "game/battle/rules/event_actions.h"
#include "game/battle/rules/event_conditions.h"
#include "game/battle/rules/event_objective_actions.h"
#include "game/battle/rules/event_support.h"
#include "game/battle/rules/objective_table.h"
#include "game/battle/rules/event_restrictions.h"
#include "game/battle/rules/officer_situation.h"
#include "game/battle/rules/officer_table.h"
#include "game/battle/rules/rules_services.h"
#include "game/battle/state/battle_state.h"
#include "game/battle/state/force_record.h"
#include "game/battle/state/officer_record.h"
#include "game/data/campaign_data.h"
#include "game/data/game_data_files.h"
#include "game/event/event_marker_list.h"
#include "game/battle/rules/battle_event_online.h"
#include "game/online/net_shared_state.h"
#include "platform/saturate.h"

namespace {

constexpr u16 kEventTag = 45;
// The highest kind Build accepts; one event record with a larger kind makes it refuse the whole
// file.
constexpr u32 kEventKindMax = 9;

// The single system. Create fills it before Init runs, and Destroy empties it as its last act.
CBattleEventSystem* g_eventSystem = nullptr;

// Little-endian reads that fail, rather than read past the end.
class CByteReader {
 public:
  CByteReader(std::span<const u8> data, u64 pos) : m_data(data), m_pos(pos) {}
  // The position is tested first so that the subtraction cannot wrap. With 10 bytes and the
  // position at 8, Has(2) holds and Has(3) does not; a position of 12, from a bad offset, fails at
  // once.
  bool Has(u64 n) const { return m_pos <= m_data.size() && n <= m_data.size() - m_pos; }
  // A read that does not fit gives zero, leaves the position where it was and clears m_ok for
  // good. Callers can therefore read a run of fields and ask Ok() once at the end.
  template <class T>
  T Get() {
    T v{};
    if (!Has(sizeof(T))) {
      m_ok = false;
      return v;
    }
    std::memcpy(&v, m_data.data() + m_pos, sizeof(T));
    m_pos += sizeof(T);
    return v;
  }
  bool Ok() const { return m_ok; }
  u64 Pos() const { return m_pos; }

 private:
  std::span<const u8> m_data;
  u64 m_pos;
  bool m_ok = true;
};

// A table's count, refused when its records cannot all be in the file.
bool ReadCount(CByteReader& r, u32 recordSize, u32* count) {
  *count = r.Get<u32>();
  // The product is taken in 64 bits: a count of 0x40000000 with 4-byte records would come to 0 in
  // 32 bits and pass. Callers size their vectors only after this test, so a bad count cannot ask
  // for a huge allocation.
  return r.Ok() && r.Has(u64(*count) * recordSize);
}

// Keeps the records as bytes; N is both the record's size in the file and the length of the array.
template <size_t N>
bool ReadRaw(CByteReader& r, std::vector<std::array<u8, N>>& out) {
  u32 n = 0;
  if (!ReadCount(r, N, &n)) return false;
  out.resize(n);
  for (auto& rec : out)
    for (u8& b : rec) b = r.Get<u8>();
  return r.Ok();
}

// The tables follow one another without offsets (a, b, c, d, e, f, then one list of cells for each
// record of b), so each must be read in full and in this order for the next to start at the right
// place.
bool ReadLayout(CByteReader& r, SEventLayout& l) {
  u32 n = 0;
  if (!ReadCount(r, 16, &n)) return false;
  l.a.resize(n);
  for (auto& a : l.a) {
    // In each record the 16-bit fields come first in the file and the 8-bit ones after them, so
    // these lists give the file order as well as the place in the array. Here 4 words and 8 bytes
    // make up the 16 bytes counted above.
    for (u32 k : {0u, 3u, 4u, 8u}) a[k] = r.Get<i16>();
    for (u32 k : {1u, 2u, 5u, 6u, 7u, 9u, 10u, 11u}) a[k] = r.Get<i8>();
  }
  if (!ReadCount(r, 18, &n)) return false;
  l.b.resize(n);
  for (auto& b : l.b) {
    // Entries 7 and 8 are not in the 18-byte record; they are filled below from the area's first
    // cell, and stay 0 for an area without cells.
    for (u32 k : {0u, 9u, 10u, 11u, 12u, 13u}) b[k] = r.Get<i16>();
    for (u32 k = 1; k <= 6; ++k) b[k] = r.Get<i8>();
  }
  if (!ReadCount(r, 16, &n)) return false;
  l.c.resize(n);
  for (auto& c : l.c) {
    for (u32 k : {0u, 3u, 4u, 5u, 6u, 7u}) c[k] = r.Get<i16>();
    for (u32 k : {1u, 2u, 8u, 9u}) c[k] = r.Get<i8>();
  }
  if (!ReadRaw(r, l.d) || !ReadRaw(r, l.e) || !ReadRaw(r, l.f)) return false;
  for (u32 area = 0; area < l.b.size(); ++area) {
    u32 cells = 0;
    // The list is read even for an area past kEventAreaRows, because the next area's list starts
    // where this one ends.
    if (!ReadCount(r, 4, &cells)) return false;
    for (u32 k = 0; k < cells; ++k) {
      const u32 x = r.Get<u16>();
      const u32 z = r.Get<u16>();
      if (k == 0) {
        l.b[area][7] = static_cast<i32>(x);
        l.b[area][8] = static_cast<i32>(z);
      }
      // A cell's bit in a map 32 cells wide: x 5, z 2 gives bit 69, which is bit 5 of word 2.
      // IsCellInArea works it out the same way, so the two must change together.
      const u32 bit = z * 32 + x;
      if (area < kEventAreaRows && bit < 1024) l.areaBits[area][bit >> 5] |= 1u << (bit & 31);
    }
  }
  return r.Ok();
}

bool ReadLayoutMode0(CByteReader& r, SEventLayoutMode0& l) {
  return ReadRaw(r, l.a0) && ReadRaw(r, l.b0) && ReadRaw(r, l.c0);
}

// Reduces a mask of forces to one class. All forces give kForceCount, otherwise the lowest one set
// counts, so bits 1 and 2 without bit 0 give 1. The test for all must come first, or a full mask
// would give 0.
u32 ForceClassOf(u32 mask, bool noneIsZero) {
  constexpr u32 kEveryForce = (1u << kForceCount) - 1;
  if ((mask & kEveryForce) == kEveryForce) return kForceCount;
  for (u32 f = 0; f < kForceCount; ++f)
    if (mask & (1u << f)) return f;
  return noneIsZero ? 0 : kForceCount;
}

bool IsOutcomeKind(u32 kind) { return kind == kEventKindVictory || kind == kEventKindDefeat; }

// Also false when there is no online service, so callers look at eBF_ONLINE before they let this
// answer hold anything back.
bool OnlineAllowsLocal() {
  const u32 status = g_BattleRulesServices.online ? g_BattleRulesServices.online->OnlineStatus() : 0;
  return (status & kNetStatusHost) != 0;
}

// Stops the timers but leaves their values and limits as they stand.
void StopAllEventTimers() {
  if (!g_pBattleEventHudState) return;
  for (SEventTimer& t : g_pBattleEventHudState->Data().timers) t.active = 0;
}

// Alignment is raised to at least 8. A failed allocation gives null and no constructor runs; what
// is made here goes back through DeleteFrom with the same allocator.
template <class T>
T* NewFrom(orgl::IMemoryAllocator* allocator) {
  const orgl::S_ALLOCATION_INFO info = orgl::AllocInfo(kEventTag);
  void* p = allocator->AllocAligned(sizeof(T), alignof(T) < 8 ? 8 : alignof(T), &info);
  return p ? new (p) T() : nullptr;
}

template <class T>
void DeleteFrom(orgl::IMemoryAllocator* allocator, T* p) {
  if (!p) return;
  p->~T();
  allocator->Free(p);
}

// A ring: writeIndex is the slot written next, which is also the oldest record once the ring has
// filled.
struct SNoticeHistory {
  SBattleNotice records[kNoticeHistorySize] = {};
  u32 writeIndex = 0;
};
SNoticeHistory* g_noticeHistory = nullptr;

}  // namespace

// Mode 0 numbers its conditions from a base of its own; adding 65 brings them into the numbering
// the code compares with, so 5 becomes 70. The two node ids are shared by all modes and pass
// unchanged. Apply it once to an id as read from the file, since a second call would shift it
// again.
u32 AdjustConditionId(u32 id) {
  if (g_BattleGlobals.gameMode != 0 || id == kEventConditionNodeAny || id == kEventConditionNodeAll) return id;
  return id + 65;
}

// The same for actions with a shift of 111, so 10 becomes 121 in mode 0, while 254 and the skip id
// stay as they are.
u32 AdjustActionId(u32 id) {
  if (g_BattleGlobals.gameMode != 0 || id == 254 || id == kEventActionSkip) return id;
  return id + 111;
}

// ---- the event record

u32& CBattleEvent::State() {
  // The state bits live in the set, not in the event, so the context must have been filled, by
  // SetUp or Fire, before this is called.
  assert(context.set && index < context.set->states.size());
  return context.set->states[index];
}

bool CBattleEvent::HoldsAction(u32 adjustedId) const {
  for (const SEventAction& a : actions)
    if (AdjustActionId(a.id) == adjustedId) return true;
  return false;
}

// The runner has two cursors because an immediate event can fire and run to its end while a queued
// one is still partway through its list.
u32 CBattleEvent::GetStep() {
  if (!context.runner) return 0;
  return (flags & eEF_IMMEDIATE) ? context.runner->immediateCursor : context.runner->queuedCursor;
}

// Performs at most one action and returns true while more remain. With three actions the calls
// give true, true, false, and the third both performs the last action and marks the event
// finished. An event without actions starts and finishes in its first call.
bool CBattleEvent::RunStep(void*) {
  if (!context.set || !context.runner || !context.cache) return false;
  u32& cursor = (flags & eEF_IMMEDIATE) ? context.runner->immediateCursor : context.runner->queuedCursor;
  if (cursor == 0) State() |= eES_STARTED;
  const u32 mode = g_BattleGlobals.gameMode;
  // The set keeps its owner as a void pointer made from an IEventSystem pointer, so it has to be
  // cast back to that very type.
  const auto* owner = static_cast<IEventSystem*>(context.set->owner);
  if ((mode == 1 || mode == 2) && owner && owner->GetPendingOutcome() == kOutcomeDefeat &&
      HoldsAction(kEventActionEndOnDefeat)) {
    // The cursor goes back too, or the next queued event would start mid-list.
    cursor = 0;
    State() |= eES_FINISHED;
    return false;
  }
  if (cursor < actions.size()) {
    // Works on a copy, so the set keeps the id from the file. Writing the shifted id back would
    // shift it again on the next run in mode 0.
    SEventAction action = actions[cursor];
    action.id = AdjustActionId(action.id);
    if (action.id != kEventActionSkip && context.runner->perform)
      context.runner->perform(action, *this, fire.forceClass, fire.setIndex, fire.preparatory != 0);
    ++cursor;
  }
  if (cursor < actions.size()) return true;
  // The cursor belongs to the runner, not to the event, so it must be back at 0 before another
  // event starts.
  cursor = 0;
  State() |= eES_FINISHED;
  return false;
}

// Asked by ProcessQueue before the first step, since the conditions may have changed while the
// event waited; 0 drops it.
u32 CBattleEvent::IsValid(void*) { return RecheckEvent(*this); }

void CBattleEvent::Release(void*) {
  // Clears the queued bit and no other. An event dropped before its first step can thus fire
  // again, while one that has run keeps its started bit and is passed over by the frame pass.
  if (context.set && index < context.set->states.size()) State() &= ~eES_QUEUED;
}

// ---- event sets

std::unique_ptr<CBattleEventSet> CBattleEventSet::Build(std::span<const u8> file, u32 gameMode) {
  CByteReader head(file, 0);
  // The four words read below lie in the first 64 bytes: the second is the layout's offset, the
  // third tells whether there is a layout, and the fourth is the event table's offset.
  if (!head.Has(64)) return nullptr;
  head.Get<u32>();
  const u32 layoutOffset = head.Get<u32>();
  const i32 layoutFlag = head.Get<i32>();
  const u32 tableOffset = head.Get<u32>();

  auto set = std::make_unique<CBattleEventSet>();
  // A file shorter than the whole head gives fewer words; GetFirstEventWord goes by this count and
  // refuses the rest.
  set->headWords = static_cast<u32>(std::min<u64>(file.size() / 4, CBattleEventSet::kHeadWords));
  std::memcpy(set->head.data(), file.data(), set->headWords * 4);
  CByteReader table(file, tableOffset);
  u32 count = 0;
  if (!ReadCount(table, 4, &count)) return nullptr;
  set->events.resize(count);
  u32 conditionTotal = 0;
  for (u32 i = 0; i < count; ++i) {
    const u32 offset = table.Get<u32>();
    // Offsets count from the start of the table, not of the file. A second reader follows each
    // one, so that the first can go on through the list of offsets.
    CByteReader r(file, u64(tableOffset) + offset);
    CBattleEvent& e = set->events[i];
    e.index = i;
    e.next = r.Get<u32>();
    e.skip = r.Get<u32>();
    e.kind = r.Get<u8>();
    e.flags = r.Get<u8>();
    const u32 conditions = r.Get<u8>();
    const u32 actions = r.Get<u8>();
    // A condition takes 18 bytes and an action 22, so 2 conditions and 3 actions need 102. Both
    // lists are checked together before either is sized.
    if (!r.Ok() || e.kind > kEventKindMax || !r.Has(u64(conditions) * 18 + u64(actions) * 22)) return nullptr;
    e.conditions.resize(conditions);
    for (SEventCondition& c : e.conditions) {
      // Ids are sign-extended: a stored 0xFFFF becomes 0xFFFFFFFF, not 65535.
      c.id = static_cast<u32>(static_cast<i32>(r.Get<i16>()));
      for (u16& p : c.p) p = r.Get<u16>();
    }
    e.actions.resize(actions);
    for (SEventAction& a : e.actions) {
      a.id = static_cast<u32>(static_cast<i32>(r.Get<i16>()));
      for (u16& p : a.p) p = r.Get<u16>();
    }
    // The place of the event's first condition within the set. Events with 2, 3 and 1 conditions
    // get 0, 2 and 5, and the set's total is 6; SetUp adds the totals up to give each set its own
    // range of the cache.
    e.conditionBase = conditionTotal;
    conditionTotal += conditions;
  }
  set->conditionTotal = conditionTotal;
  set->states.assign(count, 0);
  // Without a layout both pointers stay null. With one, the mode decides which of the two is
  // filled, never both.
  if (layoutFlag > 0) {
    CByteReader r(file, layoutOffset);
    if (gameMode == 0) {
      set->layoutMode0 = std::make_unique<SEventLayoutMode0>();
      if (!ReadLayoutMode0(r, *set->layoutMode0)) return nullptr;
    } else {
      set->layout = std::make_unique<SEventLayout>();
      if (!ReadLayout(r, *set->layout)) return nullptr;
    }
  }
  return set;
}

namespace {
// Null for an index past the end. The pointer reaches into the set's own table, so it is good only
// as long as the set is.
template <class V>
auto* LayoutRecord(const V& table, u32 index) {
  return index < table.size() ? &table[index] : nullptr;
}
}  // namespace

// These look-ups take a null layout, so the result of GetFirstEventData can be passed straight in.
const std::array<i32, 12>* GetLayoutRecordA(const SEventLayout* l, u32 i) { return l ? LayoutRecord(l->a, i) : nullptr; }
const std::array<i32, 14>* GetLayoutRecordB(const SEventLayout* l, u32 i) { return l ? LayoutRecord(l->b, i) : nullptr; }
const std::array<i32, 10>* GetLayoutRecordC(const SEventLayout* l, u32 i) { return l ? LayoutRecord(l->c, i) : nullptr; }
const std::array<u8, 8>* GetLayoutRecordD(const SEventLayout* l, u32 i) { return l ? LayoutRecord(l->d, i) : nullptr; }
const std::array<u8, 8>* GetLayoutRecordE(const SEventLayout* l, u32 i) { return l ? LayoutRecord(l->e, i) : nullptr; }
const std::array<u8, 20>* GetLayoutRecordF(const SEventLayout* l, u32 i) { return l ? LayoutRecord(l->f, i) : nullptr; }
const std::array<u8, 24>* GetLayoutRecordA0(const SEventLayoutMode0* l, u32 i) {
  return l ? LayoutRecord(l->a0, i) : nullptr;
}
const std::array<u8, 8>* GetLayoutRecordB0(const SEventLayoutMode0* l, u32 i) {
  return l ? LayoutRecord(l->b0, i) : nullptr;
}
const std::array<u8, 8>* GetLayoutRecordC0(const SEventLayoutMode0* l, u32 i) {
  return l ? LayoutRecord(l->c0, i) : nullptr;
}

bool IsCellInArea(const SEventLayout* l, u32 area, u32 x, u32 z) {
  // x has to be tested by itself: x 32 in row 0 would otherwise be read as x 0 in row 1.
  if (!l || area >= kEventAreaRows || x >= 32 || z >= 32) return false;
  const u32 bit = z * 32 + x;
  return (l->areaBits[area][bit >> 5] >> (bit & 31)) & 1;
}

// ---- the queue

CEventQueue* CEventQueue::Create(orgl::IMemoryAllocator* allocator, u32 capacity, u32 levels) {
  if (capacity == 0 || levels == 0) return nullptr;
  const orgl::S_ALLOCATION_INFO info = orgl::AllocInfo(kEventTag);
  // One block holds the queue, its entries, the heads and the tails, in that order, so nothing is
  // allocated after this and a single Free gives it all back.
  const u64 size = sizeof(CEventQueue) + u64(capacity) * sizeof(SEventQueueEntry) + 2 * u64(levels) * sizeof(void*);
  u8* block = static_cast<u8*>(allocator->AllocAligned(size, 8, &info));
  if (!block) return nullptr;
  auto* q = new (block) CEventQueue();
  q->m_capacity = capacity;
  q->m_levels = levels;
  q->m_pool = reinterpret_cast<SEventQueueEntry*>(block + sizeof(CEventQueue));
  q->m_heads = reinterpret_cast<SEventQueueEntry**>(q->m_pool + capacity);
  q->m_tails = q->m_heads + levels;
  for (u32 l = 0; l < levels; ++l) q->m_heads[l] = q->m_tails[l] = nullptr;
  // In array order onto the free list: the last entry is handed out first.
  for (u32 i = 0; i < capacity; ++i) {
    SEventQueueEntry* e = new (&q->m_pool[i]) SEventQueueEntry();
    e->next = q->m_free;
    q->m_free = e;
  }
  return q;
}

void CEventQueue::Destroy(orgl::IMemoryAllocator* allocator, CEventQueue* queue) {
  // Frees the block without releasing what is still queued; the entries must have been discarded
  // before.
  if (queue) allocator->Free(queue);
}

bool CEventQueue::Push(u32 kind, CEventQueueHandler* handler, void* argument, f32 startTime) {
  // Fails with nothing changed when the pool is used up or the level does not exist. The caller
  // then still has to deal with the argument, as Append does by releasing it.
  if (!m_free || m_free->handler || kind >= m_levels) return false;
  SEventQueueEntry* e = m_free;
  m_free = e->next;
  e->kind = kind;
  e->handler = handler;
  e->argument = argument;
  e->startTime = startTime;
  e->next = nullptr;
  // Joined at the tail, so entries of one level leave in the order they came.
  if (m_tails[kind])
    m_tails[kind]->next = e;
  else
    m_heads[kind] = e;
  m_tails[kind] = e;
  // m_top follows the highest level that holds anything, which lets PopTop go straight to it.
  if (m_top == kEventNone || kind > m_top) m_top = kind;
  return true;
}

void CEventQueue::RecomputeTop() {
  m_top = kEventNone;
  for (u32 l = m_levels; l-- > 0;)
    if (m_heads[l]) {
      m_top = l;
      return;
    }
}

// With messagesOnly set, just the head of the level is looked at: an event standing there blocks
// the messages behind it, which keeps the order within the level.
bool CEventQueue::PopLevel(SEventQueueEntry* out, u32 level, const CEventQueueHandler* messagesOnly) {
  if (level >= m_levels || !m_heads[level]) return false;
  SEventQueueEntry* e = m_heads[level];
  if (messagesOnly && e->handler != messagesOnly) return false;
  m_heads[level] = e->next;
  if (!m_heads[level]) m_tails[level] = nullptr;
  if (out) {
    *out = *e;
    // The copy must not carry a link into the live list.
    out->next = nullptr;
  }
  *e = SEventQueueEntry();
  e->next = m_free;
  m_free = e;
  // A lower level running empty cannot change which one is the highest.
  if (level == m_top) RecomputeTop();
  return true;
}

bool CEventQueue::PopTop(SEventQueueEntry* out) { return m_top != kEventNone && PopLevel(out, m_top, nullptr); }

// Makes room for an entry of the given kind by giving up one of less weight, searching from level
// 0 upwards. Kinds 1 and 2 may also take from their own level, others only from those below: kind
// 5 looks at levels 0 to 4. Victory, defeat and kept entries are never dropped, and kind 0 finds
// nothing.
bool CEventQueue::DropOne(u32 kind, const CEventQueueHandler* messagesOnly) {
  if (kind == 0 || kind == kEventNone) return false;
  const u32 last = (kind == 1 || kind == 2) ? kind : kind - 1;
  for (u32 l = 0; l <= last && l < m_levels; ++l) {
    if (l == kEventKindVictory || l == kEventKindDefeat || l == kEventKindKept) continue;
    SEventQueueEntry e;
    while (PopLevel(&e, l, messagesOnly)) {
      if (!e.handler) continue;
      // Released, not just forgotten, so that an event loses its queued bit and a message's
      // handler learns that its argument is done with.
      e.handler->Release(e.argument);
      return true;
    }
  }
  return false;
}

void CEventQueue::DiscardAll() {
  SEventQueueEntry e;
  while (PopTop(&e))
    if (e.handler) e.handler->Release(e.argument);
}

// Counts from level 0 upwards, the opposite of the order in which levels are popped. With 2
// entries in level 0 and 3 in level 1, n = 3 gives the second entry of level 1.
bool CEventQueue::GetEntry(u32 n, SEventQueueEntry* out) const {
  for (u32 l = 0; l < m_levels; ++l)
    for (const SEventQueueEntry* e = m_heads[l]; e; e = e->next)
      if (n-- == 0) {
        *out = *e;
        return true;
      }
  return false;
}

// The release comes first because the reset wipes the handler and argument it needs. The reset
// entry is what tells ProcessQueue that nothing is running.
void ReleaseRunningEntry(SEventQueueEntry* block) {
  if (!block) return;
  if (block->handler) block->handler->Release(block->argument);
  *block = SEventQueueEntry();
}

// ---- the system

CBattleEventSystem* GetBattleEventSystem() { return g_eventSystem; }

CBattleEventSystem::CBattleEventSystem(orgl::IMemoryAllocator* main, orgl::IMemoryAllocator* second,
                                       orgl::IMemoryAllocator* files)
    : m_main(main), m_second(second), m_files(files) {
  m_runner.perform = &PerformEventAction;
}

CBattleEventSystem::~CBattleEventSystem() = default;

bool CBattleEventSystem::Create(orgl::IMemoryAllocator* main, orgl::IMemoryAllocator* second,
                                orgl::IMemoryAllocator* files, const SEventSystemParams& params) {
  assert(!g_eventSystem);
  const orgl::S_ALLOCATION_INFO info = orgl::AllocInfo(kEventTag);
  void* p = main->AllocAligned(sizeof(CBattleEventSystem), alignof(CBattleEventSystem), &info);
  if (!p) return false;
  // The slot is filled before Init so that Destroy can find and take down a system that was only
  // half made.
  g_eventSystem = new (p) CBattleEventSystem(main, second, files ? files : main);
  if (!g_eventSystem->Init(params)) {
    Destroy();
    return false;
  }
  return true;
}

// Stops at the first part that fails and cleans up nothing itself; Create then calls Destroy,
// which looks at what was made.
bool CBattleEventSystem::Init(const SEventSystemParams& params) {
  m_queue = CEventQueue::Create(m_main, params.capacity, params.levels);
  if (!m_queue) return false;
  m_cache = NewFrom<CEventConditionCache>(m_main);
  if (!m_cache) return false;
  m_messages = CBattleMessageManager::Create(m_main, params.messageSlots, &OnMessagePosted, this);
  if (!m_messages) return false;
  m_running = NewFrom<SEventQueueEntry>(m_main);
  if (!m_running) return false;
  // The texts and the HUD state are the system's own (a test may have put
  // its own in the slots first); it alone puts them there and takes them out.
  if (!g_pBattleEventHudState) {
    m_hudState = MakeBattleEventHudState(m_main);
    if (!m_hudState) return false;
    g_pBattleEventHudState = m_hudState;
  }
  if (!CreateNoticeHistory()) return false;
  // A marker list that is already there is used but not owned; the flag keeps Destroy from taking
  // it down.
  if (!g_pEventMarkerList) {
    if (!CreateEventMarkerList(m_main)) return false;
    m_ownsMarkers = true;
  }
  if (!g_pBattleTextManager) {
    m_texts = CBattleTextManager::Make(m_main);
    if (!m_texts) return false;
    g_pBattleTextManager = m_texts;
  }
  if (!LoadCommonTexts()) return false;
  m_preparing = 0;
  m_hooks = MakeOnlineEventHooks();
  // Relays from before this battle are not its own.
  m_replayCursor = g_NetSharedState.eventRingIndex;
  m_relayedApplied = 0;
  return true;
}

// The file is read on the first call only; later calls just raise the count. A failed load leaves
// the count at 0, so the next call tries again.
bool CBattleEventSystem::LoadCommonTexts() {
  if (!g_pBattleTextManager) return false;
  if (m_commonTextLoads == 0) {
    IGameDataFileSource* source = GetGameDataFileSource();
    if (!source) return false;
    u32 size = 0;
    void* buffer = source->LoadLinkDataFile(kEventLineFileId, m_files, &size, true);
    if (!buffer) return false;
    const bool ok = g_pBattleTextManager->LoadLineBlocks({static_cast<const u8*>(buffer), size});
    // Freed before the result is looked at, so the failing path gives the buffer back too.
    m_files->Free(buffer);
    if (!ok) return false;
  }
  ++m_commonTextLoads;
  return true;
}

void CBattleEventSystem::Destroy() {
  CBattleEventSystem* s = g_eventSystem;
  if (!s) return;
  // Clear has to come first: it releases queued and running entries, and that calls into the
  // events and the message manager, which must still exist. No queue means Init failed at its
  // first step and nothing can be waiting.
  if (s->m_queue) s->Clear();
  if (s->m_commonTextLoads > 0 && g_pBattleTextManager) g_pBattleTextManager->ReleaseLineBlocks();
  s->m_commonTextLoads = 0;
  // Set only when Init made the manager itself, so one that was in the slot before is left there.
  // The HUD state below follows the same rule.
  if (s->m_texts) {
    assert(g_pBattleTextManager == s->m_texts && "the text slot is the event system's");
    g_pBattleTextManager = nullptr;
    CBattleTextManager::Free(s->m_texts);
  }
  DestroyNoticeHistory();
  if (s->m_hudState) {
    assert(g_pBattleEventHudState == s->m_hudState && "the event HUD slot is the event system's");
    g_pBattleEventHudState = nullptr;
    FreeBattleEventHudState(s->m_hudState);
  }
  if (s->m_ownsMarkers) DestroyEventMarkerList();
  DeleteFrom(s->m_main, s->m_running);
  CEventQueue::Destroy(s->m_main, s->m_queue);
  DeleteFrom(s->m_main, s->m_cache);
  if (s->m_messages) DestroyBattleMessageManager(s->m_main, s->m_messages);
  // Copied out because the system holds the pointer and is about to be destroyed.
  orgl::IMemoryAllocator* main = s->m_main;
  s->~CBattleEventSystem();
  main->Free(s);
  g_eventSystem = nullptr;
}

bool CBattleEventSystem::SetUp(std::span<const std::span<const u8>> files) {
  return SetUp(files, g_BattleGlobals.gameMode);
}

bool CBattleEventSystem::SetUp(std::span<const std::span<const u8>> files, u32 gameMode) {
  const u32 n = static_cast<u32>(files.size());
  if (n > kEventMaxSets || !g_pBattleTextManager) return false;
  DestroyObjectives();
  m_objectives = CreateObjectiveTable(m_main);
  m_briefing = CreateBriefingRecord(m_main);
  if (!m_objectives || !m_briefing) return false;
  m_objectives->Reset();
  InitBriefingRecord(m_briefing);
  m_setCount = n;
  m_sets.clear();
  // All entries start out null. When a file fails to load, SetUp returns with the later ones still
  // null, which is why the passes test each set.
  m_sets.resize(n);
  if (!g_pBattleTextManager->AllocBanks(n)) return false;
  u32 total = 0;
  for (u32 i = 0; i < n; ++i) {
    std::unique_ptr<CBattleEventSet> set = CBattleEventSet::Build(files[i], gameMode);
    if (!set || !g_pBattleTextManager->LoadBank(files[i], i)) return false;
    set->setIndex = i;
    set->fireCallback = &OnFire;
    // Cast to IEventSystem before it becomes a void pointer, since RunStep and OnFire cast back to
    // that type; with several bases a plain this could be another address.
    set->owner = static_cast<IEventSystem*>(this);
    // The context points at the set itself, which stays in place when its owning pointer is moved
    // into m_sets below.
    for (CBattleEvent& e : set->events) e.context = {set.get(), &m_runner, m_cache};
    // Where the set's conditions start in the shared cache: sets with 6 and 4 conditions start at
    // 0 and 6, and need 10 bytes together.
    m_cache->setBase[i] = total;
    total += set->conditionTotal;
    // Every condition record needs its cache byte.
    if (total > kEventConditionCacheSize) return false;
    m_sets[i] = std::move(set);
  }
  ResetNoticeHistory();
  m_outcome = m_pendingOutcome = kOutcomeNone;
  m_playerOfficerSlots = 2;
  const SEventLayout* first = GetFirstEventData();
  m_placementCount = first ? static_cast<u32>(first->a.size()) : 0;
  // The last two placements: with 20 of them this is 18. Fewer than two give 0.
  m_firstPlayerOfficer = m_placementCount >= 2 ? m_placementCount - 2 : 0;

  for (auto& set : m_sets)
    for (CBattleEvent& e : set->events) {
      // Looks through the actions once, at set-up, so that firing an event can settle its
      // objective without searching them again.
      e.objectiveId = kEventNone;
      e.objectiveMode3 = e.objectiveArg = e.objectiveNotice = 0;
      bool watch = false;
      for (const SEventAction& a : e.actions) {
        if (AdjustActionId(a.id) != kEventActionObjective) continue;
        // Modes 3 and 4 are the ones that settle an objective. When an event has several such
        // actions, the last one read is kept. The notice is on when the fourth parameter is 0.
        if (a.p[1] == 3 || a.p[1] == 4) {
          e.objectiveId = a.p[0];
          e.objectiveMode3 = a.p[1] == 3;
          e.objectiveArg = a.p[2];
          e.objectiveNotice = a.p[3] == 0;
        } else if (a.p[1] == 2) {
          // Mode 2 ends the search and marks the event as one that may need the leader watch,
          // which also takes a condition that names the player leaders.
          watch = true;
          break;
        }
      }
      if (!watch) continue;
      for (const SEventCondition& c : e.conditions) {
        const u32 id = AdjustConditionId(c.id);
        // Ids 32, 34 and 35 are checked in their first parameter only, while id 36 may name the
        // leaders in either of its first two.
        if (((id == 32 || id == 34 || id == 35) && c.p[0] == kEventOfficerPlayerLeaders) ||
            (id == 36 && (c.p[0] == kEventOfficerPlayerLeaders || c.p[1] == kEventOfficerPlayerLeaders))) {
          set->states[e.index] |= eES_LEADER_WATCH;
          break;
        }
      }
    }
  return true;
}

CBattleEventSet* CBattleEventSystem::GetEventSet(u32 index) {
  return index < m_setCount && index < m_sets.size() ? m_sets[index].get() : nullptr;
}

const SEventLayout* CBattleEventSystem::GetFirstEventData() const {
  // Null for a set built in mode 0, whose layout is kept in layoutMode0 instead.
  return !m_sets.empty() && m_sets[0] ? m_sets[0]->layout.get() : nullptr;
}

// Leaves out untouched when the word is not there.
bool CBattleEventSystem::GetFirstEventWord(u32 word, u32* out) const {
  const CBattleEventSet* set = !m_sets.empty() ? m_sets[0].get() : nullptr;
  if (!set || word >= set->headWords) return false;
  *out = set->head[word];
  return true;
}

// Takes a copy, since the queue's own entry goes back to the free list. An entry without a handler
// is ignored, and what was running stays.
void CBattleEventSystem::SetRunningEntry(const SEventQueueEntry* entry) {
  if (!entry || !entry->handler || !m_running) return;
  *m_running = *entry;
  m_running->next = nullptr;
}

// An unknown index leaves out as it was, so the caller should fill it beforehand.
SEventGoalSlot* CBattleEventSystem::CopyGoalSlot(SEventGoalSlot* out, u32 index) {
  if (const SEventGoalSlot* s = GetGoalSlot(index); s && out) *out = *s;
  return out;
}

void CBattleEventSystem::SetOutcome(u32 outcome, u32 notify) {
  m_outcome = outcome;
  if (notify && m_hooks.onOutcome) m_hooks.onOutcome(outcome, outcome, notify);
  EndBattleStep(outcome == kOutcomeVictory);
}

bool CBattleEventSystem::EvictOne(u32 level, bool ownerCheck) {
  return m_queue && m_queue->DropOne(level, ownerCheck ? m_messages : nullptr);
}

void CBattleEventSystem::Append(u32 level, CEventQueueHandler* handler, void* argument, f32 clock) {
  // A message that finds no room gives its slot back rather than losing it.
  if (!m_queue || !m_queue->Push(level, handler, argument, clock)) handler->Release(argument);
}

// Defeat outweighs victory in either order. After a defeat the result is 2 and a victory returns
// at once; a defeat after a victory overwrites both the result and the pending outcome. The battle
// does not end here: ProcessQueue applies the pending outcome once the outcome event has run.
void CBattleEventSystem::HandleOutcomeKind(u32 kind) {
  if (kind == kEventKindVictory) {
    if (g_BattleGlobals.result == 2) return;
    SetBattleResult(0);
    StopAllEventTimers();
    if (m_pendingOutcome != kOutcomeDefeat) m_pendingOutcome = kOutcomeVictory;
  } else if (kind == kEventKindDefeat) {
    SetBattleResult(2);
    StopAllEventTimers();
    m_pendingOutcome = kOutcomeDefeat;
  }
}

void CBattleEventSystem::OnFire(const SEventFire& fire) {
  auto* self = static_cast<CBattleEventSystem*>(static_cast<IEventSystem*>(fire.owner));
  self->HandleOutcomeKind(fire.kind);
  if (fire.index != kEventNone && self->m_hooks.onEventFired)
    self->m_hooks.onEventFired(fire.index, fire.forceClass, fire.setIndex);
}

void CBattleEventSystem::OnMessagePosted(u32, u32 level, void* context) {
  static_cast<CBattleEventSystem*>(context)->HandleOutcomeKind(level);
}

void CBattleEventSystem::Dispatch(u32 kind, const SBattleMessagePost& payload, bool force) {
  // A replayed step's messages are the host's, which arrive relayed.
  if (!m_messages || !m_queue || m_replaying) return;
  // The start pass is each member's own: its messages are posted on both
  // and relayed by neither.
  if (m_startPass) {
    (void)m_messages->Post(*this, kind, payload);
    return;
  }
  // Offline, on the host or when forced, the message is posted here. Another member posts nothing
  // of its own, but the hook still hears of the event in each of these cases.
  if (force || !(g_BattleGlobals.flags & eBF_ONLINE) || OnlineAllowsLocal()) (void)m_messages->Post(*this, kind, payload);
  if (m_hooks.onBattleEvent) m_hooks.onBattleEvent(kind, payload);
}

void CBattleEventSystem::DestroyObjectives() {
  DestroyBriefingRecord(m_briefing);
  m_briefing = nullptr;
  DestroyObjectiveTable(m_objectives);
  m_objectives = nullptr;
}

// An event that ends an objective settles it when it fires; the objective
// action itself later only completes what was announced here.
void CBattleEventSystem::SettleObjectiveOnFiring(CBattleEvent& event, u32 setIndex) {
  const i32 index = SelectUnlessFlag(static_cast<i32>(event.objectiveId), setIndex != 0);
  SObjective* o = m_objectives && index >= 0 ? m_objectives->Get(static_cast<u32>(index)) : nullptr;
  // The settled flag is set at the end, so when a second event ends the same objective it returns
  // here and the result is not announced twice.
  if (!o || (o->flags & eOBF_SETTLED)) return;
  const u32 k = static_cast<u32>(index);
  StopLinkedTimer(m_objectives, k);
  RefreshObjectiveCounter(m_objectives, k);
  if (g_pBattleEventHudState) g_pBattleEventHudState->Data().timers[GetObjectiveTimerIndex(k)].active = 0;
  if (event.objectiveNotice == 1) AnnounceObjectiveResult(k, event.objectiveMode3 != 0, event.objectiveArg, setIndex);
  o->flags |= eOBF_SETTLED;
}

// Marks the event, settles its objective, then runs or queues it, and tells the callback last. The
// callback is told in all these cases, also for an event that has already finished.
void CBattleEventSystem::Fire(CBattleEventSet& set, u32 index, u32 forceClass, bool useQueue) {
  CBattleEvent* e = set.GetEvent(index);
  if (!e) return;
  // Set before anything runs or is queued, so the frame pass leaves the event alone until Release
  // clears the bit.
  set.states[index] |= eES_QUEUED;
  ++m_firedCount;
  if (!set.preparatory && e->objectiveId != kEventNone) SettleObjectiveOnFiring(*e, set.setIndex);
  e->context = {&set, &m_runner, m_cache};
  e->fire = {index, forceClass, set.setIndex, set.preparatory};
  // Immediate and start-up events, and everything in a preparatory pass, run all their steps
  // within this call and never reach the queue.
  if ((e->flags & (eEF_IMMEDIATE | eEF_START_UP)) || set.preparatory) {
    while (e->RunStep(&e->context)) {
    }
    e->Release(&e->context);
  } else if (useQueue && m_queue) {
    const bool kept = e->kind == kEventKindVictory || e->kind == kEventKindDefeat || e->kind == kEventKindKept;
    // With the queue full, one entry is given up and the push is tried once more. Victory, defeat
    // and kept events may displace an event as well as a message; other kinds displace only
    // messages.
    if (!m_queue->Push(e->kind, e, &e->context, g_BattleGlobals.clock)) {
      (void)m_queue->DropOne(kept ? e->kind : kEventKindDefeat, kept ? nullptr : m_messages);
      (void)m_queue->Push(e->kind, e, &e->context, g_BattleGlobals.clock);
    }
  }
  if (set.fireCallback) set.fireCallback({e->kind, index, forceClass, set.owner, set.setIndex});
}

void RunEventFramePass(CBattleEventSet& set, CEventConditionCache& cache, void* system, EventPassFire fire,
                       void (*undecided)(void* system)) {
  const u32 n = set.EventCount();
  for (u32 i = 0; i < n;) {
    CBattleEvent& e = set.events[i];
    // An event's skip count says how many of the events after it depend on it: event 4 with a skip
    // of 3 goes on at 8 when it does not hold, and at 5 when it does. The sum is taken in 64 bits
    // and cut to n, so a large count ends the pass rather than wrapping back.
    const u64 after = u64(i) + 1 + e.skip;
    const u32 skipTo = after > n ? n : static_cast<u32>(after);
    // The dependents are passed over as well. They are looked at in the pass in which their event
    // fires, but not in later ones while it is queued or started.
    if ((set.states[i] & (eES_QUEUED | eES_STARTED)) || (e.flags & (eEF_DISABLED | eEF_START_UP))) {
      i = skipTo;
      continue;
    }
    const u32 r = EvaluateEventConditions(e, cache, false);
    // Counts as not met, even if force bits are set beside it, and is reported through the
    // callback.
    if (r & kConditionUndecided) {
      undecided(system);
      set.states[i] &= ~eES_LEADER_WATCH;
      i = skipTo;
      continue;
    }
    if (r == 0) {
      i = skipTo;
      continue;
    }
    // A gate does not fire; it only lets the pass go on to the events behind it. As it is never
    // marked queued here, it is tested anew in each pass.
    if (!(e.flags & eEF_GATE)) fire(system, set, i, ForceClassOf(r, false), true);
    ++i;
  }
}

void RunEventStartPass(CBattleEventSet& set, CEventConditionCache& cache, bool preparatory, void* system,
                       EventPassFire fire) {
  // Fire reads this to run everything at once and leave objectives alone, so it has to be set
  // before the first event and cleared after the last.
  set.preparatory = preparatory;
  const u32 n = set.EventCount();
  for (u32 i = 0; i < n;) {
    CBattleEvent& e = set.events[i];
    const u64 after = u64(i) + 1 + e.skip;
    const u32 skipTo = after > n ? n : static_cast<u32>(after);
    const bool startUp = (e.flags & eEF_START_UP) && !(e.flags & eEF_DISABLED);
    // An ordinary event is not tested here, and the events that depend on it are passed over with
    // it.
    if (!(e.flags & eEF_GATE) && !startUp) {
      i = skipTo;
      continue;
    }
    const u32 r = EvaluateEventConditions(e, cache, false);
    if (r == 0) {
      i = skipTo;
      continue;
    }
    // A result without any force bit gives class 0 here, where the frame pass would give
    // kForceCount.
    if (startUp && !(e.flags & eEF_GATE)) fire(system, set, i, ForceClassOf(r, true), false);
    ++i;
  }
  // Wipes the marks of what fired while preparing, so that those events count as untouched when
  // the battle starts; only the leader watch from SetUp is kept.
  if (preparatory)
    for (u32& s : set.states) s &= eES_LEADER_WATCH;
  set.preparatory = 0;
}

void CBattleEventSystem::FramePass(CBattleEventSet& set) {
  // The lambdas capture nothing, so they turn into plain function pointers; the system travels
  // beside them as a void pointer.
  RunEventFramePass(
      set, *m_cache, this,
      [](void* self, CBattleEventSet& s, u32 index, u32 forceClass, bool useQueue) {
        static_cast<CBattleEventSystem*>(self)->Fire(s, index, forceClass, useQueue);
      },
      [](void* self) {
        SBattleMessagePost post{17, kEventNone, kEventNone, kEventNone, kEventNone, kEventNone, kEventNone};
        static_cast<CBattleEventSystem*>(self)->Dispatch(5, post, false);
      });
}

void CBattleEventSystem::StartPass(CBattleEventSet& set, bool preparatory) {
  RunEventStartPass(set, *m_cache, preparatory, this,
                    [](void* self, CBattleEventSet& s, u32 index, u32 forceClass, bool useQueue) {
                      static_cast<CBattleEventSystem*>(self)->Fire(s, index, forceClass, useQueue);
                    });
}

void CBattleEventSystem::RunPreparatoryPass() {
  m_preparing = 1;
  for (u32 i = 0; i < m_sets.size(); ++i) {
    if (!m_sets[i]) continue;
    m_sets[i]->setIndex = i;
    // The cache must know which set is being tested before any of its conditions is, so this
    // stands ahead of each pass.
    m_cache->currentSet = i;
    StartPass(*m_sets[i], true);
  }
  m_preparing = 0;
}

void CBattleEventSystem::RunStartPass() {
  m_startPass = true;
  for (u32 i = 0; i < m_sets.size(); ++i) {
    if (!m_sets[i]) continue;
    m_sets[i]->setIndex = i;
    m_cache->currentSet = i;
    StartPass(*m_sets[i], false);
  }
  m_startPass = false;
  if (!g_pBattleEventHudState) return;
  const S_SCENARIO_RECORD* record = g_ScenarioTable.GetRecord(g_BattleGlobals.scenarioId);
  const u32 minutes = record ? reinterpret_cast<const u8*>(record)[44] : 0;
  SEventTimer& t = g_pBattleEventHudState->Data().timers[0];
  // Minutes become seconds: 20 gives 1200. With no record, or 0 minutes, the timer keeps its value
  // and limit but is started all the same.
  if (minutes > 0) t.value = t.limit = static_cast<f32>(minutes) * 60.0f;
  t.active = 1;
  t.expired = 0;
}

// The tests stop at the first hold, so the order matters: AdvanceNoticePanel is a call on the
// panel, not just a question, and is made only when nothing above it holds.
bool CBattleEventSystem::IsHeld() {
  const SBattleGlobals& g = g_BattleGlobals;
  const SBattleRulesServices& s = g_BattleRulesServices;
  if (g.flags & (eBF_AI_HOLD | eBF_REQUEST)) return true;
  if (g.gameMode == 3 && s.frame && s.frame->HudLayoutBusy()) return true;
  if (g.gameMode == 3 && s.fieldEvents && s.fieldEvents->FieldEventsBusy()) return true;
  if (!(g.flags & eBF_ONLINE) && s.eventStage && s.eventStage->WorldHoldsEvents()) return true;
  if (s.hudMessages && s.hudMessages->AdvanceNoticePanel()) return true;
  return g_pBattleEventHudState && g_pBattleEventHudState->IsHeld();
}

// True from the moment a victory is pending, or its event is running, provided that the HUD gate
// bit is set.
bool CBattleEventSystem::TestHudStateBit() const {
  if (!g_pBattleEventHudState || !(g_pBattleEventHudState->Data().hudFlags & kEventHudSystemGate)) return false;
  return m_pendingOutcome == kOutcomeVictory || (m_running && m_running->kind == kEventKindVictory);
}

void CBattleEventSystem::Update(f32 step) {
  const SBattleGlobals& g = g_BattleGlobals;
  if (g.slowTimer > 0.0f) step *= 0.5f;
  // What stands above the hold test goes on during a hold; everything below it waits.
  SweepRestrictedCells();
  if (g_pBattleEventHudState) g_pBattleEventHudState->UpdateAlways(step);
  if (m_messages) m_messages->AdvanceWindowTimers(step);
  if (g_BattleRulesServices.hudPanels) g_BattleRulesServices.hudPanels->UpdateMissionRemoval();
  if (IsHeld()) return;
  if (g_pOfficerTable && g_pTroopTable) CheckNightAmbush(g_pOfficerTable, g_pTroopTable);
  if (g_pBattleEventHudState) g_pBattleEventHudState->Update(step);
  // The other member of an online battle plays the host's events.
  if ((g.flags & eBF_ONLINE) && !OnlineAllowsLocal()) {
    m_relayedApplied += ReplayRelayedEvents(this, &m_replayCursor);
    return;
  }
  // A pending outcome stops the search for new events, but the queue below still runs, so that the
  // outcome event can play out. Testing before the queue lets an event that fires now start in the
  // same frame.
  if (!m_sets.empty() && m_outcome >= kOutcomeNone && m_pendingOutcome == kOutcomeNone) {
    for (u32 i = 0; i < m_sets.size(); ++i) {
      if (!m_sets[i]) continue;
      m_sets[i]->setIndex = i;
      m_cache->currentSet = i;
      FramePass(*m_sets[i]);
    }
  }
  ProcessQueue();
}

u32 CBattleEventSystem::StepRunning() {
  SEventQueueEntry& r = *m_running;
  if (r.kind == kEventNone || !r.handler || !r.argument) return 0;
  // Step 0 means that the entry is about to start, so the marks below are set once for each entry
  // and not on every step.
  if (r.handler->GetStep() == 0) {
    m_timedOut = 0;
    if (IsOutcomeKind(r.kind)) m_outcomeEventDone = 1;
    // Only kinds 0 and 1 can be late: queued at 12 and started at 25, the wait is 13 and the mark
    // is set. At exactly 10 it is not.
    if (r.kind <= 1 && g_BattleGlobals.clock - r.startTime > 10.0f) m_timedOut = 1;
  }
  if (r.handler->RunStep(r.argument)) return 1;
  // Asks for the change only after the last step, so the outcome event plays in full before the
  // battle ends.
  if (IsOutcomeKind(r.kind)) SetOutcomeChangePending(1);
  ReleaseRunningEntry(m_running);
  return 0;
}

// Takes as many steps as it can in one frame. The holds are tested again before each step, so an
// action that blocks the HUD stops the loop before the next one.
void CBattleEventSystem::ProcessQueue() {
  if (!m_queue || !m_running) return;
  const SBattleRulesServices& s = g_BattleRulesServices;
  for (;;) {
    if ((s.hudMessages && s.hudMessages->HudBlocking()) || IsHeld() || m_outcome < kOutcomeNone) return;
    if (m_running->kind == kEventNone) {
      // Reached only between entries. This is the one way out of the loop that leads to
      // SetOutcome; the other exits return.
      if (m_outcomeChangePending) break;
      SEventQueueEntry e;
      if (!m_queue->PopTop(&e) || !e.handler) return;
      SetRunningEntry(&e);
      if (m_hooks.onEntryStart) m_hooks.onEntryStart();
      // A stale entry is released, which lets its event fire again later, and the next one is
      // tried in the same frame. Its start has been reported by now, so the drop is reported too.
      if (m_running->handler->IsValid(m_running->argument) == 0) {
        ReleaseRunningEntry(m_running);
        if (m_hooks.onEntryDropped) m_hooks.onEntryDropped();
        continue;
      }
    }
    if (IsOutcomeKind(m_running->kind) && s.hudMessages && s.hudMessages->AdvanceNoticePanel()) return;
    (void)StepRunning();
    if (m_hooks.onEntryStep) m_hooks.onEntryStep();
  }
  SetOutcome(m_pendingOutcome, 1);
  m_outcomeChangePending = 0;
}

void CBattleEventSystem::Reset() {
  if (m_queue) m_queue->DiscardAll();
  if (m_running && m_running->kind != kEventNone) ReleaseRunningEntry(m_running);
  if (m_cache) m_cache->Clear();
  m_runner.Reset();
  if (g_pBattleEventHudState) {
    // The first timer keeps its value and limit across the reset but is left stopped; RunStartPass
    // starts it again.
    const SEventTimer keep = g_pBattleEventHudState->Data().timers[0];
    g_pBattleEventHudState->Reset();
    SEventTimer& t = g_pBattleEventHudState->Data().timers[0];
    t.value = keep.value;
    t.limit = keep.limit;
    t.active = t.expired = 0;
  }
  m_outcome = m_pendingOutcome = kOutcomeNone;
  for (SEventGoalSlot& slot : m_goalSlots) slot = SEventGoalSlot();
  m_outcomeEventDone = 0;
  // A change asked for by the last battle's outcome event must not end the next.
  m_outcomeChangePending = 0;
}

void CBattleEventSystem::Clear() {
  // Reset must come before the sets are cleared: it releases queued and running entries, whose
  // handlers are events inside those sets.
  Reset();
  if (g_pBattleTextManager) g_pBattleTextManager->ReleaseBanks();
  DestroyObjectives();
  m_sets.clear();
}

// ---- dispatch and look-ups

void DispatchBattleEvent(CBattleEventSystem* system, u32 kind, const i32 record[7], bool force) {
  if (!system) return;
  // The first entry of the record is not read, as the kind comes separately, and the last field
  // has no entry to come from.
  SBattleMessagePost post;
  post.classId = static_cast<u32>(record[1]);
  post.a = static_cast<u32>(record[2]);
  post.b = static_cast<u32>(record[3]);
  post.c = static_cast<u32>(record[4]);
  post.d = static_cast<u32>(record[5]);
  post.e = static_cast<u32>(record[6]);
  post.f = kEventNone;
  system->Dispatch(kind, post, force);
}

// An id below kOfficerCount names an officer directly. The two leader ids act alike: with a valid
// force they give that force's leader, otherwise the first active force led by a player is
// searched for. Null when no one fits, when the record is not in use, or when activeOnly is set
// and the officer is absent.
COfficer* GetOfficerRecord(u32 id, u32 force, bool activeOnly) {
  COfficer* o = nullptr;
  if (id < kOfficerCount) {
    o = g_pOfficerTable ? g_pOfficerTable->Get(id) : nullptr;
  } else if (id == kEventOfficerLeaders || id == kEventOfficerPlayerLeaders) {
    if (!g_pForceTable) return nullptr;
    if (force < kForceCount) {
      const CForce* f = g_pForceTable->Get(force);
      if (f->IsActive()) o = f->leader;
    } else {
      for (u32 i = 0; i < kForceCount && !o; ++i) {
        const CForce* f = g_pForceTable->Get(i);
        if (f->IsActive() && f->leader && (f->leader->state & (eOS_PLAYER1 | eOS_PLAYER2))) o = f->leader;
      }
    }
  }
  if (!o || !(o->state & eOS_IN_USE)) return nullptr;
  if (activeOnly && (o->state & kOfficerAbsentBits)) return nullptr;
  return o;
}

// 0 to 9 map to 3326 to 3335.
u32 GetEventSoundId(u32 n) { return n <= 9 ? n + 3326 : kEventNone; }

// ---- notice history

bool CreateNoticeHistory() {
  // Keeps a history that already exists. Running out of memory gives false, not an exception.
  if (!g_noticeHistory) g_noticeHistory = new (std::nothrow) SNoticeHistory();
  return g_noticeHistory != nullptr;
}

void DestroyNoticeHistory() {
  delete g_noticeHistory;
  g_noticeHistory = nullptr;
}

void ResetNoticeHistory() {
  if (!g_noticeHistory) return;
  g_noticeHistory->writeIndex = 0;
  // Only clock and kind are cleared; the other fields keep what they held.
  for (SBattleNotice& n : g_noticeHistory->records) {
    n.clock = 0;
    n.kind = 0;
  }
}

// Overwrites the oldest record once the ring is full. The clock is stamped here over whatever the
// caller passed, and is 0 without a HUD state.
void AppendNotice(const SBattleNotice& notice) {
  if (!g_noticeHistory) return;
  SBattleNotice& slot = g_noticeHistory->records[g_noticeHistory->writeIndex];
  slot = notice;
  slot.clock = g_pBattleEventHudState ? static_cast<u16>(SaturateToInt<u32>(g_BattleGlobals.clock)) : 0;
  g_noticeHistory->writeIndex = (g_noticeHistory->writeIndex + 1) % kNoticeHistorySize;
}

// The slot is a place in the ring, not an age. To read a full ring from the oldest on, start at
// the write index and wrap around.
const SBattleNotice* GetNoticeHistoryRecord(u32 slot) {
  return g_noticeHistory && slot < kNoticeHistorySize ? &g_noticeHistory->records[slot] : nullptr;
}

u32 GetNoticeHistoryWriteIndex() { return g_noticeHistory ? g_noticeHistory->writeIndex : 0; }

bool RestoreNoticeHistory(const SBattleNotice (&records)[kNoticeHistorySize], u32 writeIndex) {
  if (!g_noticeHistory) return false;
  for (u32 i = 0; i < kNoticeHistorySize; ++i) g_noticeHistory->records[i] = records[i];
  // Brought into range, so that a saved index of any size cannot make the next AppendNotice write
  // outside the ring.
  g_noticeHistory->writeIndex = writeIndex % kNoticeHistorySize;
  return true;
}
