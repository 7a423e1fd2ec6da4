/*
 * Sorts one frame's mesh groups into a flat array of draw entries without a comparison sort over
 * the whole array. AddMeshToDrawList counts parts per shader slot and chains a pending record
 * taken from the word stack; End spreads the records over depth buckets, turns the counts into
 * write cursors and lets Place write the entries. Opaque entries fill the front of the array,
 * ordered by slot and then by rising depth, and translucent entries fill the rest from the back.
 * Counting and placing must see the same parts, so a mesh group may not change between its add and
 * End. Pending records and counters live in stack words, so the frame may be popped only after
 * End.
 */
#include "game/render/model_draw_list.h"

#include <cassert>
#include <cstring>
#include <new>

#include "engine/core/system.h"

namespace {

// Start value of the running depth maximum. Being above zero, it keeps m_depthMax usable as a
// divisor when the depth range is flat.
constexpr f32 kSmallestNormal = 1.17549435e-38f;  // bits 0x00800000
constexpr f32 kLargestFinite = 3.40282347e+38f;   // bits 0x7F7FFFFF
constexpr f32 kFlatRange = 1.1920929e-5f;

// Slots outside 0-255 are neither counted nor placed.
bool SlotOf(const orgl::S_MODEL_MESH* part, i16 slotOffset, u32* slot) {
  if (!part) return false;
  // Signed 32-bit arithmetic lets the offset push a slot below zero or past the end without
  // wrapping: slot 250 with offset 10 gives 260 and is refused, slot 3 with offset -4 gives -1 and
  // is refused.
  const i32 s = i32{part->resourceSlot} + i32{slotOffset};
  if (s < 0 || s >= i32{CModelDrawList::kSlots}) return false;
  *slot = static_cast<u32>(s);
  return true;
}

// Half-open index ranges into the group's mesh array; equal begin and end means no parts of that
// sort.
struct SPartSplit {
  u32 opaqueBegin, opaqueEnd, translucentBegin, translucentEnd;
};

// With five meshes and meshCountA 3, the default case yields opaque 0-2 and translucent 3-4. A
// meshCountA of 9 is clamped to 5, which leaves the translucent range empty.
SPartSplit SplitParts(const orgl::S_MODEL_MESH_GROUP& group, u16 splitMode) {
  const u32 all = group.MeshCount();
  switch (splitMode) {
    case kSplitAllTranslucent:
      return {0, 0, 0, all};
    case kSplitAllOpaque:
      return {0, all, all, all};
    default: {
      const u32 opaque = group.meshCountA < all ? group.meshCountA : all;
      return {0, opaque, opaque, all};
    }
  }
}

// The mask keeps the index within the sixteen counter slots, so only the lowest bit of the class
// counts: class 1, group 5 gives 13, and class 3, group 5 gives 29 & 15, also 13.
u32 CounterSlot(const SDrawPending& record) { return (u32{record.batchClass} * 8u + record.groupIndex) & 15u; }

}  // namespace

// One word is in use from the start, the count word at the top, so m_used stays m_top + 1 through
// every push, take and pop. Zero capacity leaves m_words null, which makes PushFrame and Take
// refuse.
void CDrawWordStack::Init(u32* words, u32 capacity) {
  assert(reinterpret_cast<uintptr_t>(words) % 8 == 0);
  m_words = capacity ? words : nullptr;
  m_top = 0;
  m_used = capacity ? 1 : 0;
  m_capacity = capacity;
  if (m_words) m_words[0] = 0;
}

// The count word moves up behind the taken block. From top 3, taking 24 words pads one, returns
// words 4-27 and puts the count, raised by 25, at word 28.
u32* CDrawWordStack::Take(u32 n) {
  if (!m_words) return nullptr;
  const u32 pad = m_top & 1u;
  const u64 newTop = u64{m_top} + pad + n;
  // Equality also fails, because the count word itself needs a place at the new top.
  if (newTop >= m_capacity) return nullptr;
  u32* taken = m_words + m_top + pad;
  const u32 count = m_words[m_top];
  m_top = static_cast<u32>(newTop);
  m_used += pad + n;
  m_words[m_top] = count + pad + n;
  return taken;
}

u32 CDrawWordStack::PushFrame() {
  if (!m_words || m_capacity - m_used < kFrameWords) return kNoFrame;
  // The word at the frame address is the outer frame's count. It is left untouched, so PopFrame
  // brings it back simply by moving the top down.
  const u32 frame = m_top;
  m_top += kFrameWords;
  m_used += kFrameWords;
  m_words[frame + 1] = kFrameWords;
  m_words[m_top] = 0;
  return frame;
}

// Frames pushed later than the given one go with it. No destructors run, and pointers from Take
// since the push are dead afterwards.
void CDrawWordStack::PopFrame(u32 frame) {
  assert(frame != kNoFrame && frame <= m_top);
  if (frame == kNoFrame || frame > m_top) return;
  m_used -= m_top - frame;
  m_top = frame;
}

// A running total of 10 with counts 4, 0, 3 gives starts 10, 14, 14 and moves the total to 17.
// Overwriting starts[0] also clears the kUnassigned mark that Place tests.
void AssignInstanceRanges(SInstanceSource* source, SInstanceCounter* counter) {
  for (u32 i = 0; i < SInstanceCounter::kSlots; ++i) {
    counter->starts[i] = source->runningTotal;
    source->runningTotal = static_cast<u16>(source->runningTotal + counter->counts[i]);
  }
}

void UnlinkInstanceCounter(SInstanceSource* source, SInstanceCounter* counter) {
  // Walking the links rather than the nodes lets the head and a middle node be removed the same
  // way. A counter not in the chain changes nothing.
  for (SInstanceCounter** link = &source->counters; *link; link = &(*link)->next) {
    if (*link == counter) {
      *link = counter->next;
      counter->next = nullptr;
      return;
    }
  }
}

CModelDrawList::~CModelDrawList() { ReleaseBuffers(); }

// Buckets, entries and instances share one block, hence the single Free. Repeated calls are
// harmless, as a null m_buffer skips it.
void CModelDrawList::ReleaseBuffers() {
  assert(!IsOpen());
  if (m_buffer && m_allocator) m_allocator->Free(m_buffer);
  m_buffer = nullptr;
  m_entries = nullptr;
  m_instances = nullptr;
  m_bucketCount = m_entryCapacity = m_instanceCapacity = m_instanceCount = 0;
  m_opaqueTotal = m_translucentTotal = 0;
}

bool CModelDrawList::AllocateBuffers(orgl::IMemoryAllocator* allocator, u32 buckets, u32 entries, u32 instances) {
  // The old block must go back before m_allocator is replaced, since it belongs to the previous
  // allocator. A failure further down therefore leaves the list without buffers, and Begin
  // refuses.
  ReleaseBuffers();
  if (!allocator) allocator = orgl::g_pSystem ? orgl::g_pSystem->GetAllocator() : nullptr;
  m_allocator = allocator;
  if (!allocator || buckets < 2) return false;
  // Bucket heads come first, then entries, then instances. 64 buckets, 1000 entries and 200
  // instances take 512 + 16000 + 14400 = 30912 bytes.
  const u64 bytes = 8ull * buckets + sizeof(SDrawEntry) * u64{entries} + sizeof(SDrawInstance) * u64{instances};
  const orgl::S_ALLOCATION_INFO info = orgl::AllocInfo(orgl::kAllocTagScene);
  // The zero fill matters: Bucket takes the heads as it finds them, so they must start out null.
  m_buffer = allocator->AllocZeroed(bytes, &info);
  if (!m_buffer) return false;
  auto* base = static_cast<u8*>(m_buffer);
  m_bucketCount = buckets;
  m_state = -1;
  m_entries = reinterpret_cast<SDrawEntry*>(base + 8ull * buckets);
  m_instances = reinterpret_cast<SDrawInstance*>(base + 8ull * buckets + sizeof(SDrawEntry) * u64{entries});
  m_entryCapacity = entries;
  m_instanceCapacity = instances;
  m_instanceCount = 0;
  opaqueFirst = 0;
  opaqueMax = entries;
  translucentFirst = 0;
  translucentMax = entries;
  m_opaqueTotal = 0;
  m_stack = nullptr;
  m_bucketScale = 1.0f / static_cast<f32>(buckets - 1);
  return true;
}

bool CModelDrawList::Begin(CDrawWordStack* stack) {
  if (IsOpen() || !m_buffer) return false;
  m_state = 0;
  std::memset(m_opaqueCount, 0, sizeof(m_opaqueCount));
  std::memset(m_translucentCount, 0, sizeof(m_translucentCount));
  m_opaqueTotal = m_translucentTotal = m_instanceCount = 0;
  m_pending = nullptr;
  m_pendingCount = 0;
  m_dropped = 0;
  m_stack = stack;
  m_depthMax = kSmallestNormal;
  m_depthMin = kLargestFinite;
  return true;
}

bool AddMeshToDrawList(CModelDrawList* list, const SDrawMesh* mesh, f32 depth, u16 splitMode, u8 batchClass,
                       u16 drawFlags, i16 slotOffset, const f32* colour) {
  if (!list->IsOpen() || !mesh || !mesh->group) return false;
  const SPartSplit split = SplitParts(*mesh->group, splitMode);
  const orgl::S_MODEL_MESH* const* parts = mesh->group->Meshes();
  u32 opaque = 0, translucent = 0, slot = 0;
  // This first pass only counts. The list's own counts are raised at the end, once nothing can
  // fail, so a dropped mesh leaves no gaps in the entry array.
  for (u32 i = split.opaqueBegin; i < split.opaqueEnd; ++i) opaque += SlotOf(parts[i], slotOffset, &slot);
  for (u32 i = split.translucentBegin; i < split.translucentEnd; ++i)
    translucent += SlotOf(parts[i], slotOffset, &slot);
  const u64 placed = u64{list->m_opaqueTotal} + list->m_translucentTotal + opaque + translucent;
  u32* words = list->m_stack && placed <= list->m_entryCapacity ? list->m_stack->Take(kDrawPendingWords) : nullptr;
  if (!words) {
    ++list->m_dropped;
    return false;
  }
  SInstanceCounter* counter = nullptr;
  SInstanceSource* source = mesh->instanceSource;
  if (source && source->addInstance) {
    // Several lists may share one instance source, and each list has its own counter in the
    // source's chain.
    for (SInstanceCounter* c = source->counters; c; c = c->next)
      if (c->list == list) counter = c;
    if (!counter) {
      u32* counterWords = list->m_stack->Take(kInstanceCounterWords);
      if (!counterWords) {
        ++list->m_dropped;
        return false;
      }
      counter = new (counterWords) SInstanceCounter{};
      // Start indices wait until End, when all of this list's counts are known.
      counter->starts[0] = SInstanceCounter::kUnassigned;
      counter->list = list;
      counter->next = source->counters;
      source->counters = counter;
    }
  }
  auto* record = new (words) SDrawPending{};
  record->groupCount = mesh->groupCount;
  record->rowsPerMatrix = mesh->skinningMode == 1 && mesh->sixRows == 1 ? 6 : 3;
  record->meshFlags[0] = mesh->skinningMode;
  record->meshFlags[1] = mesh->historyMode;
  record->meshFlags[2] = mesh->historyFlags;
  record->batchClass = batchClass & 7;
  record->groupIndex = mesh->groupIndex & 7;
  record->splitMode = splitMode;
  record->depth = depth;
  record->drawFlags = drawFlags;
  record->slotOffset = slotOffset;
  record->colour = colour;
  record->instanceCounter = counter;
  record->attachMatrix = mesh->attachMatrix;
  // Only this array is copied. The mesh and colour pointers pass on into the instance record, so
  // what they point to must live until drawing is over.
  std::memcpy(record->meshData, mesh->meshData, sizeof(record->meshData));
  record->mesh = mesh;
  if (counter) {
    ++counter->counts[CounterSlot(*record)];
    ++counter->total;
  }
  // Pushing at the head reverses the order of adding; Bucket pushes at the head again and so
  // restores it.
  record->next = list->m_pending;
  list->m_pending = record;
  ++list->m_pendingCount;
  ++list->m_state;
  if (depth > list->m_depthMax) list->m_depthMax = depth;
  if (depth < list->m_depthMin) list->m_depthMin = depth;
  for (u32 i = split.opaqueBegin; i < split.opaqueEnd; ++i)
    if (SlotOf(parts[i], slotOffset, &slot)) ++list->m_opaqueCount[slot];
  for (u32 i = split.translucentBegin; i < split.translucentEnd; ++i)
    if (SlotOf(parts[i], slotOffset, &slot)) ++list->m_translucentCount[slot];
  list->m_opaqueTotal += opaque;
  list->m_translucentTotal += translucent;
  return true;
}

// Smaller depths land in lower buckets. Within a bucket, records keep their order of adding, or
// with sortWithinBucket rise by depth, equal depths still in order of adding.
void CModelDrawList::Bucket(bool sortWithinBucket) {
  SDrawPending** buckets = Buckets();
  const f32 range = m_depthMax - m_depthMin;
  // When all depths are nearly equal the range could be zero, so the maximum divides instead:
  // depths all 50 give 0 / 50 and land in bucket 0.
  const f32 divisor = (range > -kFlatRange && range < kFlatRange) ? m_depthMax : range;
  const u32 last = m_bucketCount - 1;
  for (SDrawPending* record = m_pending; record;) {
    // Saved first, because linking the record into its bucket overwrites next.
    SDrawPending* following = record->next;
    f32 value = (record->depth - m_depthMin) / divisor;
    // A flat range near zero can normalise outside 0-1 (or to NaN).
    if (!(value >= 0.0f)) value = 0.0f;
    if (value > 1.0f) value = 1.0f;
    record->depth = value;
    // For depths 10 to 110 and 64 buckets, depth 60 normalises to 0.5, and 63 x 0.5 truncates to
    // bucket 31.
    u32 bucket = static_cast<u32>(static_cast<f32>(last) * value);
    if (bucket > last) bucket = last;
    SDrawPending** head = &buckets[bucket];
    if (!sortWithinBucket || !*head || (*head)->depth >= value) {
      record->next = *head;
      *head = record;
    } else {
      SDrawPending* at = *head;
      while (at->next && at->next->depth < value) at = at->next;
      record->next = at->next;
      at->next = record;
    }
    record = following;
  }
}

// Turns one pending record into at most one instance record plus one entry per placed part.
// Records must arrive in bucket order, since the cursors merely step on.
void CModelDrawList::Place(SDrawPending* record, bool translucentByDepthOnly, bool singleInstanceTranslucent,
                           u32* opaqueCursor, u32* translucentCursor) {
  const SDrawMesh* mesh = record->mesh;
  SInstanceCounter* counter = record->instanceCounter;
  SInstanceSource* source = mesh->instanceSource;
  bool closes = false;
  u16 count = 0, start = 0, drawn = 0, index = 0;
  const f32* colour = record->colour;
  if (counter) {
    // Must come before the decrement below, as the ranges are cut from the full counts.
    if (counter->starts[0] == SInstanceCounter::kUnassigned) AssignInstanceRanges(source, counter);
    const u32 k = CounterSlot(*record);
    // Lowered before the callback, which can thus see through the record's counter how many
    // records are still to come.
    if (counter->counts[k]) --counter->counts[k];
    if (counter->total) --counter->total;
    closes = source->addInstance(mesh, record, source->user);
    const u16 n = ++counter->running[k];
    // If the third record of a slot closes a batch starting at 10, the batch gets start 10 and
    // count 3, and the slot's next batch starts at 13.
    if (closes) {
      count = drawn = n;
      start = index = counter->starts[k];
      counter->starts[k] = static_cast<u16>(counter->starts[k] + n);
      counter->running[k] = 0;
      colour = nullptr;
    }
    if (singleInstanceTranslucent) {
      drawn = 1;
      colour = nullptr;
      index = static_cast<u16>(start - 1 + n);
      if (!closes) count = 0;
    }
    // The counter's words are freed with the stack frame while the source lives on, so the chain
    // must let go of it after its last record.
    if (counter->total == 0) UnlinkInstanceCounter(source, counter);
  } else {
    count = drawn = source ? source->fixedCount : 0;
  }

  const SPartSplit split = SplitParts(*mesh->group, record->splitMode);
  bool wantsInstance = closes || !counter;
  if (!wantsInstance && singleInstanceTranslucent)
    wantsInstance = record->splitMode == kSplitAllTranslucent ||
                    (record->splitMode == kSplitByCounts && split.translucentEnd > split.translucentBegin);
  SDrawInstance* instance = nullptr;
  if (wantsInstance) {
    if (m_instanceCount < m_instanceCapacity) {
      instance = &m_instances[m_instanceCount++];
      std::memcpy(instance->meshData, record->meshData, sizeof(instance->meshData));
      instance->colour = colour;
      instance->drawFlags = record->drawFlags;
      instance->slotOffset = record->slotOffset;
      instance->instanceCount = count;
      instance->instanceStart = start;
      instance->drawnCount = drawn;
      instance->instanceIndex = index;
      instance->rowsPerMatrix = record->rowsPerMatrix;
      std::memcpy(instance->meshFlags, record->meshFlags, sizeof(instance->meshFlags));
      instance->groupCount = record->groupCount;
      instance->mesh = mesh;
    } else {
      ++m_dropped;  // its entries stay in place, skipped when drawn
    }
  }

  const orgl::S_MODEL_MESH* const* parts = mesh->group->Meshes();
  // Records that do not close their batch get null opaque entries, so the batch's opaque parts are
  // drawn once, by the closing record.
  const SDrawInstance* opaqueInstance = closes || !counter ? instance : nullptr;
  u32 slot = 0;
  for (u32 i = split.opaqueBegin; i < split.opaqueEnd; ++i) {
    if (!SlotOf(parts[i], record->slotOffset, &slot)) continue;
    m_entries[opaqueCursor[slot]++] = SDrawEntry{parts[i], opaqueInstance};
  }
  // Both the parts and the cursor run backwards, so read forwards a record's parts keep their
  // order while larger depths come first.
  for (u32 i = split.translucentEnd; i-- > split.translucentBegin;) {
    if (!SlotOf(parts[i], record->slotOffset, &slot)) continue;
    // One shared cursor ignores the slots, leaving depth alone to order the translucent entries.
    const u32 cursor = translucentByDepthOnly ? kSlots - 1 : slot;
    m_entries[translucentCursor[cursor]--] = SDrawEntry{parts[i], instance};
  }
}

void CModelDrawList::End(bool translucentByDepthOnly, bool sortWithinBucket, bool singleInstanceTranslucent) {
  if (!IsOpen()) return;
  assert(u64{m_opaqueTotal} + m_translucentTotal <= m_entryCapacity);
  m_instanceCount = 0;
  if (m_pending) {
    Bucket(sortWithinBucket);
    u32 opaqueCursor[kSlots];
    u32 translucentCursor[kSlots];
    u32 up = 0;
    for (u32 s = 0; s < kSlots; ++s) {
      // Opaque counts of 2, 0, 3 for slots 0-2 give cursors 0, 2, 2.
      opaqueCursor[s] = up;
      up += m_opaqueCount[s];
    }
    // A slot without translucent entries keeps a cursor it never uses.
    u32 down = m_opaqueTotal + m_translucentTotal;
    // With 5 opaque entries and translucent counts of 2 in slot 2 and 1 in slot 5, slot 5 starts
    // at index 7 and slot 2 at 6, filling down to 5.
    for (u32 s = kSlots; s-- > 0;) {
      translucentCursor[s] = down - 1;
      down -= m_translucentCount[s];
    }
    if (translucentByDepthOnly) translucentCursor[kSlots - 1] = m_opaqueTotal + m_translucentTotal - 1;
    SDrawPending** buckets = Buckets();
    for (u32 b = 0; b < m_bucketCount; ++b) {
      SDrawPending* record = buckets[b];
      // Emptied here so that the next frame's Bucket finds null heads.
      buckets[b] = nullptr;
      for (; record; record = record->next)
        Place(record, translucentByDepthOnly, singleInstanceTranslucent, opaqueCursor, translucentCursor);
    }
  }
  m_pending = nullptr;
  m_stack = nullptr;
  m_state = -1;
}
