/*
 * Turns a chain of parameter descriptions into slots laid out directly behind the table object,
 * and carries values from the setters to constant commands on a recording context. Initialize has
 * to run first, since it fixes each slot's type, number and value state. Setters write the slot's
 * 16-byte value area or its attached memory and note the change in a 64-bit mask, array setters
 * also in an element range. Uploads filter all slots, or a selection, by the caller's mask, fetch
 * the values through Source, write them at the bound locations and then empty the range. They
 * leave m_dirty itself alone.
 */
#include "engine/shader/shader_parameter_table.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/core/system.h"
#include "engine/gfx/gfx_common.h"
#include "engine/gfx/recording_context.h"

namespace orgl {

namespace {

// Values of these slots live in the slot itself and never take storage.
bool KeepsValuesInPlace(u32 type, u32 count) {
  // A matrix is left out because its 64 bytes exceed the 16-byte value area.
  if (type >= eSPT_FLOAT && type <= eSPT_BOOL && count == 0) return true;
  // Four 4-byte words fill the value area exactly. Float arrays need storage at any length, even
  // where they would fit.
  return (type == eSPT_INT || type == eSPT_BOOL) && count <= 4;
}

// Gives 0 for eSPT_NONE and for codes out of range; code that divides by the size has to test for
// that first.
u32 ElementSize(i32 type) { return type >= 0 && type < eSPT_COUNT ? kShaderParamElementSize[type] : 0; }

// Where a slot's values are read from, and how many elements are there.
const u8* Source(const S_SHADER_PARAM& s, u32* elements) {
  const u32 size = ElementSize(s.type);
  if (size == 0) return nullptr;
  // The division rounds down: 100 bytes of eSPT_FLOAT3 count as 8 elements. For values in place, a
  // matrix gives 16 / 64 = 0 elements, which makes both writers skip a matrix that has no storage.
  if (s.valueState == eSVS_STORAGE) {
    *elements = s.storageSize / size;
    return static_cast<const u8*>(s.value.storage);
  }
  *elements = 16 / size;
  return s.value.bytes;
}

}  // namespace

// ---- building ---------------------------------------------------------------------------------------

bool CShaderParameterTable::Initialize(const S_SHADER_PARAM_LIST* newest) {
  // The memory behind the table must already have room for the slots, as FillSlots writes straight
  // into it.
  m_dirty = 0;
  m_active = 0;
  std::fill(std::begin(m_stageShaders), std::end(m_stageShaders), nullptr);
  std::fill(std::begin(m_stageCounts), std::end(m_stageCounts), 0u);
  m_list = newest;
  m_allocator = nullptr;
  m_refCount = 1;
  // The masks have one bit a slot.
  if (CountSlots(newest) > kMaxSlots) {
    m_slotCount = 0;
    m_list = nullptr;
    return false;
  }
  // Slot numbers run on along the chain, so the newest node's first + count covers the older nodes
  // too.
  m_slotCount = CountSlots(newest);
  FillSlots(newest);
  return true;
}

void CShaderParameterTable::FillSlots(const S_SHADER_PARAM_LIST* node) {
  if (!node) return;
  // The oldest node goes first, so that stage ordinals rise with the slot index.
  FillSlots(node->previous);
  for (u32 i = 0; i < node->count; ++i) {
    const S_SHADER_PARAM_DESC& d = node->entries[i];
    S_SHADER_PARAM& s = Slot(node->first + i);
    std::memset(&s, 0, sizeof(s));
    s.type = d.type;
    // Slots with values in place start out as valid zeros. Setting such a slot to 0 first thing
    // therefore compares equal and marks nothing dirty.
    s.valueState = KeepsValuesInPlace(d.type, d.count) ? eSVS_INLINE : eSVS_NONE;
    s.declaredCount = d.count;
    // Numbers the slot within each stage that reads it. A stageMask of 3 takes the next vertex and
    // pixel ordinals and leaves -1 in the other four stages.
    for (u32 stage = 0; stage < eSPS_COUNT; ++stage)
      s.ordinals[stage] = d.stageMask >> stage & 1 ? i16(m_stageCounts[stage]++) : i16(-1);
  }
}

// The caller provides room for the selection block, the table and its slots in one piece. Nothing
// may come between block and table, because Selection() finds the block by stepping back from the
// table.
CShaderParameterTable* CShaderParameterTable::InitializeSelectable(void* object, const S_SHADER_PARAM_LIST* list) {
  auto* selection = new (object) S_SHADER_PARAM_SELECTION{};
  auto* table = new (selection + 1) CShaderParameterTable();
  return table->Initialize(list) ? table : nullptr;
}

u64 CShaderParameterTable::MeasureCreated(const S_SHADER_PARAM_LIST* list, u32 extraBytes) {
  return sizeof(CShaderParameterTable) + u64{CountSlots(list)} * sizeof(S_SHADER_PARAM) + extraBytes;
}

CShaderParameterTable* CShaderParameterTable::Create(IMemoryAllocator* allocator, const S_SHADER_PARAM_LIST* list,
                                                     u32 extraBytes) {
  if (!allocator) allocator = g_pSystem ? g_pSystem->GetAllocator() : nullptr;
  // With the length checked here, Initialize below cannot fail and its result needs no test.
  if (!allocator || CountSlots(list) > kMaxSlots) return nullptr;
  const S_ALLOCATION_INFO info = AllocInfo(kAllocTagShader);
  void* memory = allocator->Alloc(MeasureCreated(list, extraBytes), &info);
  if (!memory) return nullptr;
  auto* table = new (memory) CShaderParameterTable();
  table->Initialize(list);
  // Must follow Initialize, which resets the allocator to null; without it Release would never
  // free the table.
  table->m_allocator = allocator;
  return table;
}

u32 CShaderParameterTable::Release() {
  const u32 count = --m_refCount;
  if (count == 0 && m_allocator) {
    // The member is copied out because it may not be read once the destructor has run. Tables
    // built in the owner's memory have a null allocator and are left alone at count 0.
    IMemoryAllocator* allocator = m_allocator;
    this->~CShaderParameterTable();
    allocator->Free(this);
  }
  return count;
}

const S_SHADER_PARAM_DESC* CShaderParameterTable::Describe(u32 slot) const {
  for (const S_SHADER_PARAM_LIST* node = m_list; node; node = node->previous)
    if (slot >= node->first && slot < node->first + node->count) return &node->entries[slot - node->first];
  return nullptr;
}

// ---- lookup -----------------------------------------------------------------------------------------

i32 CShaderParameterTable::FindNameIndex(const S_SHADER_PARAM_LIST* newest, const char* name) {
  const u32 id = FindParameterId(newest, name);
  // The low byte of an id is the slot; the bits above it hold the index inside the node.
  return id == kNoParameter ? -1 : i32(id & 0xFF);
}

// Packs slot and node index: entry 3 of a node that starts at slot 10 gives 13 | 3 << 8 = 0x30D.
// The search runs from the newest node back, so a name declared twice resolves to the newer entry.
u32 CShaderParameterTable::FindParameterId(const S_SHADER_PARAM_LIST* newest, const char* name) {
  for (const S_SHADER_PARAM_LIST* node = newest; node; node = node->previous)
    for (u32 i = 0; i < node->count; ++i)
      if (std::strcmp(node->entries[i].name, name) == 0) return (node->first + i) | i << 8;
  return kNoParameter;
}

// Uses an id found earlier, possibly on another chain, as a shortcut. It tries the same slot, then
// the same index in each node, then a full search. Hint 0x30D on a table whose node starts at 12
// misses at slot 13 but hits index 3, giving slot 15. Each guess is confirmed by name, so a stale
// hint merely costs time.
u32 CShaderParameterTable::FindParameter(u32 hint, const char* name) const {
  const u32 slot = hint & 0xFF;
  for (const S_SHADER_PARAM_LIST* node = m_list; node; node = node->previous)
    if (slot >= node->first && slot < node->first + node->count) {
      if (std::strcmp(node->entries[slot - node->first].name, name) == 0) return slot | (slot - node->first) << 8;
      break;
    }
  // Six bits reach index 63, enough for a table of at most 64 slots.
  const u32 index = hint >> 8 & 0x3F;
  for (const S_SHADER_PARAM_LIST* node = m_list; node; node = node->previous)
    if (index < node->count && std::strcmp(node->entries[index].name, name) == 0)
      return (node->first + index) | index << 8;
  return FindParameterId(m_list, name);
}

// ---- values -----------------------------------------------------------------------------------------

void CShaderParameterTable::SetInline(u32 slot, const void* value, u32 bytes, bool floats) {
  if (slot >= m_slotCount) return;
  S_SHADER_PARAM& s = Slot(slot);
  // The value area holds the storage pointer then.
  if (s.valueState == eSVS_STORAGE) return;
  // The comparison needs a value already in place; a slot in state eSVS_NONE is written and marked
  // regardless.
  if (s.valueState == eSVS_INLINE) {
    bool same = true;
    // Compared as floats, -0 equals 0 and is not stored over it, while a NaN never equals itself
    // and is marked dirty on every call.
    if (floats) {
      f32 v[4];
      std::memcpy(v, value, bytes);
      for (u32 i = 0; i < bytes / 4; ++i) same = same && v[i] == s.value.floats[i];
    } else {
      same = std::memcmp(value, s.value.bytes, bytes) == 0;
    }
    if (same) return;
  }
  // Just the mask bit is set. The element range stays as it is, since non-array constants are
  // written without looking at it.
  m_dirty |= u64{1} << slot;
  s.valueState = eSVS_INLINE;
  // Bytes past the given length keep their earlier contents. The move allows a source inside the
  // slot's own value area.
  std::memmove(s.value.bytes, value, bytes);
}

void CShaderParameterTable::SetShaderConstantFloat(u32 slot, f32 value) { SetInline(slot, &value, 4, true); }
void CShaderParameterTable::SetShaderConstantVector2(u32 slot, const f32* value) { SetInline(slot, value, 8, true); }
void CShaderParameterTable::SetShaderConstantFloat3(u32 slot, const f32* value) { SetInline(slot, value, 12, true); }
void CShaderParameterTable::SetShaderConstantVector(u32 slot, const f32* value) { SetInline(slot, value, 16, true); }
void CShaderParameterTable::SetShaderConstantWord(u32 slot, u32 value) { SetInline(slot, &value, 4, false); }
void CShaderParameterTable::SetInlineWords(u32 slot, const u32* words, u32 count) {
  SetInline(slot, words, 4 * std::min(count, 4u), false);
}

// A matrix is accepted only into attached storage of at least 64 bytes; before AttachStorage the
// call does nothing.
void CShaderParameterTable::SetShaderConstantMatrix(u32 slot, const f32* matrix) {
  if (slot >= m_slotCount) return;
  S_SHADER_PARAM& s = Slot(slot);
  if (s.valueState != eSVS_STORAGE || s.storageSize < 64) return;
  f32* stored = static_cast<f32*>(s.value.storage);
  if (std::equal(matrix, matrix + 16, stored)) return;
  m_dirty |= u64{1} << slot;
  std::memmove(stored, matrix, 64);
}

void CShaderParameterTable::MarkRange(S_SHADER_PARAM& s, u32 slot, u32 first, u32 count) {
  m_dirty |= u64{1} << slot;
  // Ranges are 16-bit: a longer one saturates rather than wraps.
  const u64 newFirst = std::min<u64>(s.dirtyFirst, first);
  const u64 end = std::max<u64>(u64{s.dirtyFirst} + s.dirtyCount, u64{first} + count);
  s.dirtyFirst = u16(newFirst);
  s.dirtyCount = u16(std::min<u64>(end - newFirst, 0xFFFF));
}

void CShaderParameterTable::WidenDirtyRange(u32 slot, u32 first, u32 count) {
  if (slot >= m_slotCount) return;
  S_SHADER_PARAM& s = Slot(slot);
  // The sum is taken in 64 bits so it cannot wrap. With 10 declared elements, first 8 and count 5
  // mark 8 and 9. A non-array slot declares 0 elements, so even its dirty bit stays unset.
  const u32 end = u32(std::min<u64>(u64{first} + count, s.declaredCount));
  if (first >= end) return;
  MarkRange(s, slot, first, end - first);
}

// Writes a run of elements at first * elementSize bytes. A run too long for the value area is
// shortened, but one that passes the end of attached storage is dropped whole.
void CShaderParameterTable::SetArray(u32 slot, u32 first, u32 count, const void* values, u32 elementSize) {
  if (slot >= m_slotCount || count == 0) return;
  S_SHADER_PARAM& s = Slot(slot);
  const u64 from = u64{first} * elementSize;
  u64 bytes = u64{count} * elementSize;
  if ((s.type == eSPT_INT || s.type == eSPT_BOOL) && s.declaredCount <= 4) {
    // Four words live in place; a run past them is cut there.
    if (from >= 16) return;
    // Whole elements only: first 3, count 4 of 4-byte words starts at byte 12 and is cut to one
    // word. An element larger than the remaining room leaves 0.
    count = u32(std::min<u64>(bytes, 16 - from) / elementSize);
    if (count == 0) return;
    bytes = u64{count} * elementSize;
    const bool changed = s.valueState != eSVS_INLINE || std::memcmp(s.value.bytes + from, values, bytes) != 0;
    std::memmove(s.value.bytes + from, values, bytes);
    s.valueState = eSVS_INLINE;
    if (changed) MarkRange(s, slot, first, count);
    return;
  }
  // Only attached storage holds arrays; writes stay inside it. Values may
  // come from the storage itself (a shift of elements).
  if (s.valueState != eSVS_STORAGE || from + bytes > s.storageSize) return;
  // Unlike values in place, stored arrays are not compared first, so each accepted write marks its
  // range dirty.
  std::memmove(static_cast<u8*>(s.value.storage) + from, values, bytes);
  MarkRange(s, slot, first, count);
}

void CShaderParameterTable::SetFloatArray(u32 slot, u32 first, u32 count, const f32* values) {
  SetArray(slot, first, count, values, 4);
}
void CShaderParameterTable::SetFloat2Array(u32 slot, u32 first, u32 count, const f32* values) {
  SetArray(slot, first, count, values, 8);
}
void CShaderParameterTable::SetFloat3Array(u32 slot, u32 first, u32 count, const f32* values) {
  SetArray(slot, first, count, values, 12);
}
void CShaderParameterTable::SetVectorArray(u32 slot, u32 first, u32 count, const f32* values) {
  SetArray(slot, first, count, values, 16);
}
void CShaderParameterTable::SetWords(u32 slot, u32 first, u32 count, const u32* values) {
  SetArray(slot, first, count, values, 4);
}
void CShaderParameterTable::SetMatrixArray(u32 slot, u32 first, u32 count, const f32* values) {
  SetArray(slot, first, count, values, 64);
}

void CShaderParameterTable::SetArrayOfType(u32 slot, u32 type, u32 count, const void* values) {
  if (type == eSPT_NONE || type >= eSPT_COUNT) return;
  SetArray(slot, 0, count, values, kShaderParamElementSize[type]);
}

// The type passed in, not the slot's own, decides how many bytes are read and whether they compare
// as floats or as words.
void CShaderParameterTable::SetValueOfType(u32 slot, u32 type, const void* values) {
  switch (type) {
    case eSPT_FLOAT:
    case eSPT_FLOAT2:
    case eSPT_FLOAT3:
    case eSPT_FLOAT4: SetInline(slot, values, kShaderParamElementSize[type], true); break;
    case eSPT_INT:
    case eSPT_BOOL: SetInline(slot, values, 4, false); break;
    case eSPT_MATRIX: SetShaderConstantMatrix(slot, static_cast<const f32*>(values)); break;
    default: break;
  }
}

bool CShaderParameterTable::AttachStorage(u32 slot, void* storage, u32 bytes) {
  const S_SHADER_PARAM_DESC* d = slot < m_slotCount ? Describe(slot) : nullptr;
  // A single matrix may take storage although its count is 0, as it has no other place to live.
  if (!d || (d->count == 0 && d->type != eSPT_MATRIX) || KeepsValuesInPlace(d->type, d->count)) return false;
  S_SHADER_PARAM& s = Slot(slot);
  if (storage && bytes != 0) {
    // Only the pointer is kept: the table neither copies nor frees this memory, which has to stay
    // valid while attached. No dirty bit is set here.
    s.value.storage = storage;
    s.storageSize = bytes;
    s.valueState = eSVS_STORAGE;
    // The storage size now decides the array length, and the dirty range is cut to it. Attaching
    // 96 bytes of eSPT_FLOAT4 gives 6 elements, and a dirty range of 4..8 shrinks to 4..6.
    if (s.declaredCount != 0 && ElementSize(s.type) != 0) {
      const u32 count = std::min<u32>(bytes / ElementSize(s.type), 0xFFFF);
      const u32 first = std::min<u32>(s.dirtyFirst, count);
      const u32 end = std::min<u32>(u32{s.dirtyFirst} + s.dirtyCount, count);
      s.declaredCount = u16(count);
      s.dirtyFirst = u16(first);
      s.dirtyCount = u16(end - first);
    }
  } else {
    s.valueState = eSVS_NONE;
    s.value.storage = nullptr;
    s.storageSize = 0;
    // Attaching may have replaced the count, so detaching takes it from the description again. The
    // dirty bit goes too, as there is no value left to send.
    s.declaredCount = d->count;
    m_dirty &= ~(u64{1} << slot);
  }
  return true;
}

void CShaderParameterTable::InvalidateAll() {
  for (u32 i = 0; i < m_slotCount; ++i) {
    S_SHADER_PARAM& s = Slot(i);
    if (s.valueState == eSVS_NONE) continue;
    m_dirty |= u64{1} << i;
    s.dirtyFirst = 0;
    // Covers the longer of the vertex and pixel arrays, within the declared count: 10 declared, 4
    // in vertex and 6 in pixel give 6. Non-array slots get 0.
    s.dirtyCount = std::min<u16>(s.declaredCount, std::max(s.counts[eSPS_VERTEX], s.counts[eSPS_PIXEL]));
  }
}

// ---- selection --------------------------------------------------------------------------------------

void CShaderParameterTable::Select(u64 mask) {
  S_SHADER_PARAM_SELECTION* selection = Selection();
  const u64 previous = selection->mask;
  selection->mask = mask;
  selection->count = 0;
  std::fill(std::begin(m_stageCounts), std::end(m_stageCounts), 0u);
  // The selection block has room for 52 slot numbers, so the walk stops there.
  for (u32 i = 0; i < m_slotCount && selection->count < S_SHADER_PARAM_SELECTION::kMaxSelected; ++i) {
    if (!(mask >> i & 1)) continue;
    selection->slots[selection->count++] = u8(i);
    S_SHADER_PARAM& s = Slot(i);
    // A newly selected slot loses its register locations, so nothing is written to registers it
    // held before; it needs a new binding.
    if (!(previous >> i & 1)) std::fill(std::begin(s.registers), std::end(s.registers), 0u);
    // Ordinals are packed anew among the selected slots: with pixel ordinals 0, 1, 2, selecting
    // the last two makes them 0 and 1. A -1 stays, and unselected slots keep their old numbers.
    for (u32 stage = 0; stage < eSPS_COUNT; ++stage)
      if (s.ordinals[stage] != -1) s.ordinals[stage] = i16(m_stageCounts[stage]++);
  }
}

// ---- upload -----------------------------------------------------------------------------------------

void CShaderParameterTable::WritePacked(CDX11SynergisticGraphicsContext* context, u32 stage,
                                        const S_SHADER_PARAM& s) const {
  u32 elements = 0;
  const u8* source = Source(s, &elements);
  if (!source || elements == 0) return;
  const u32 size = ElementSize(s.type), location = s.variable[stage], c = s.counts[stage];
  if (c == 0) {
    context->SetShaderConstants(kShaderContextStage[stage], location, source, size);
    return;
  }
  // Packed arrays are sent from element 0 up to the end of the dirty range, not from its start. A
  // shader array of 8, dirty range 2..5 and 6 stored elements send elements 0 to 4.
  const u32 n = std::min({c, u32{s.dirtyFirst} + s.dirtyCount, elements});
  context->SetShaderConstantArray(kShaderContextStage[stage], location, 0, n, size, source);
}

void CShaderParameterTable::WriteRegisters(CDX11SynergisticGraphicsContext* context, u32 stage,
                                           const S_SHADER_PARAM& s) const {
  u32 elements = 0;
  const u8* source = Source(s, &elements);
  if (!source || elements == 0) return;
  const u32 size = ElementSize(s.type), location = s.registers[stage], c = s.counts[stage];
  const u32 target = kShaderContextStage[stage];
  // The shader variable is a single value, so the dirty range plays no part.
  if (c == 0) {
    if (s.type == eSPT_INT || s.type == eSPT_BOOL) {
      context->SetShaderConstants(target, location, source, 4);
    } else if (s.type == eSPT_MATRIX) {
      context->SetShaderConstants(target, location, source, 64);
    } else if (s.valueState == eSVS_INLINE) {
      context->SetShaderConstants(target, location, source, 16);
    } else {
      // Storage may hold fewer than 16 bytes here, so the element is copied and padded with zeros
      // instead of reading past it.
      f32 widened[4] = {};
      std::memcpy(widened, source, size);
      context->SetShaderConstants(target, location, widened, 16);
    }
    return;
  }
  // What remains of the shader's array from the first dirty element on. With c = 8, dirtyFirst =
  // 3, dirtyCount = 10 and 6 elements, k is 5 and n is min(5, 10, 3) = 3, so elements 3 to 5 go
  // out.
  const i32 k = i32(c) - s.dirtyFirst;
  if (k < 0 || s.dirtyFirst >= elements) return;
  const u32 first = s.dirtyFirst;
  const u32 n = std::min({u32(k), u32{s.dirtyCount}, elements - first});
  const u8* from = source + u64{first} * size;
  switch (s.type) {
    case eSPT_FLOAT:
    case eSPT_FLOAT2:
    case eSPT_FLOAT3:
      // Each element takes a 16-byte register of its own while the source is tightly packed, so
      // narrow elements are widened and sent one by one.
      for (u32 j = 0; j < n; ++j) {
        f32 element[4] = {};
        std::memcpy(element, from + j * size, size);
        // A lone float fills all four components; the two- and three-component types keep zeros in
        // the rest.
        if (s.type == eSPT_FLOAT) element[1] = element[2] = element[3] = element[0];
        context->SetShaderConstants(target, location + 16 * (first + j), element, 16);
      }
      break;
    case eSPT_FLOAT4:
    case eSPT_INT:
    case eSPT_BOOL: context->SetShaderConstantArray(target, location + 16 * first, 0, n, size, from); break;
    // A matrix spans four registers, so element 2 starts 128 bytes after the location.
    case eSPT_MATRIX: context->SetShaderConstantArray(target, location + 64 * first, 0, n, 64, from); break;
    default: break;
  }
}

// In the selected form, a mask bit has no effect unless its slot is also in the selection.
template <class F>
void CShaderParameterTable::UploadEach(u64 mask, bool selected, F write) {
  WalkSlots(selected, [&](u32 i, S_SHADER_PARAM& s) {
    if (mask >> i & 1) write(s);
  });
}

namespace {
// Every stage a slot is bound to, in the packed form where it has one.
template <class T>
void WriteBound(const T* table, CDX11SynergisticGraphicsContext* context, S_SHADER_PARAM& s) {
  // A location of 0 means not bound. The packed location wins when a stage has both, so a stage
  // never receives the value twice.
  auto stage = [&](u32 st) {
    if (s.variable[st])
      table->WritePacked(context, st, s);
    else if (s.registers[st])
      table->WriteRegisters(context, st, s);
  };
  stage(eSPS_VERTEX);
  stage(eSPS_PIXEL);
  if (s.extraStages != 0)
    for (u32 st = eSPS_HULL; st < eSPS_COUNT; ++st) stage(st);
  // Cleared after the last stage, because every stage's write reads the same range.
  s.dirtyFirst = 0;
  s.dirtyCount = 0;
}
}  // namespace

void CShaderParameterTable::UploadMasked(CDX11SynergisticGraphicsContext* context, u64 mask) {
  UploadEach(mask, false, [&](S_SHADER_PARAM& s) { WriteBound(this, context, s); });
}

void CShaderParameterTable::UploadSelected(CDX11SynergisticGraphicsContext* context, u64 mask) {
  UploadEach(mask, true, [&](S_SHADER_PARAM& s) { WriteBound(this, context, s); });
}

void CShaderParameterTable::UploadStage(CDX11SynergisticGraphicsContext* context, u64 mask, bool selected,
                                        u32 stage) {
  // Writes the packed form only. The range is shared by all stages and is emptied even if this
  // stage has no packed location, so afterwards the slot's range is gone for the others too.
  UploadEach(mask, selected, [&](S_SHADER_PARAM& s) {
    if (s.variable[stage]) WritePacked(context, stage, s);
    s.dirtyFirst = s.dirtyCount = 0;
  });
}

void CShaderParameterTable::UploadMaskedVertex(CDX11SynergisticGraphicsContext* context, u64 mask) {
  UploadStage(context, mask, false, eSPS_VERTEX);
}
void CShaderParameterTable::UploadMaskedPixel(CDX11SynergisticGraphicsContext* context, u64 mask) {
  UploadStage(context, mask, false, eSPS_PIXEL);
}
void CShaderParameterTable::UploadSelectedVertex(CDX11SynergisticGraphicsContext* context, u64 mask) {
  UploadStage(context, mask, true, eSPS_VERTEX);
}
void CShaderParameterTable::UploadSelectedPixel(CDX11SynergisticGraphicsContext* context, u64 mask) {
  UploadStage(context, mask, true, eSPS_PIXEL);
}

// Forgets the pending ranges without sending anything; values, storage and m_dirty stay as they
// are.
void CShaderParameterTable::DiscardMasked(u64 mask) {
  UploadEach(mask, false, [](S_SHADER_PARAM& s) { s.dirtyFirst = s.dirtyCount = 0; });
}

void CShaderParameterTable::DiscardSelected(u64 mask) {
  UploadEach(mask, true, [](S_SHADER_PARAM& s) { s.dirtyFirst = s.dirtyCount = 0; });
}

}  // namespace orgl
