/*
 * Connects the slots of parameter tables to the constants of actual shaders. Resolving looks up
 * each slot's name in one shader and stores the locations in a stage binding; applying copies them
 * into the slots and marks the values which that place has not received. Claiming and placing
 * reserve 16-byte registers in a bit set, so that several shaders can agree on one place per
 * constant; a register table keeps such places for the stages of a program. Entries carry no slot
 * number and are found by counting, so table, mask and base must match from step to step.
 */
#include "engine/shader/shader_stage_binding.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/core/system.h"
#include "engine/gfx/shader.h"

namespace orgl {

namespace {

// The result is null when there is neither an allocator nor a system, so callers check it before
// they allocate.
IMemoryAllocator* OrDefault(IMemoryAllocator* allocator) {
  if (allocator) return allocator;
  return g_pSystem ? g_pSystem->GetAllocator() : nullptr;
}

u64 Bit(u32 slot) { return u64{1} << (slot & 63); }

// Hull 1, domain 2, geometry 4, compute 8; none for vertex and pixel.
u16 ExtraStageBit(u32 stage) { return stage >= eSPS_HULL ? u16(1u << (stage - eSPS_HULL)) : u16(0); }

// Rewrites the location with an element count of 1, so that registers are addressed singly. 0 has
// to stay 0, because it stands for a missing constant and is tested as such later.
u32 RegisterLocation(u32 location) {
  return location ? MakeConstantLocation(ConstantSlot(location), ConstantOffset(location), 1) : 0;
}

// Registers one element of a slot takes.
u32 RegistersPerElement(i32 type) { return type == eSPT_MATRIX ? 4 : 1; }

// Drops the byte position within a 16-byte register and keeps 12 bits of register number: offset
// 48 is register 3.
u32 RegisterOf(u32 location) { return (location >> 4) & 0xFFF; }

}  // namespace

// ---- stage bindings ---------------------------------------------------------------------------------

S_SHADER_STAGE_BINDING* CreateShaderStageBinding(u32 capacity, CDX11ShaderConstTable* shader,
                                                 IMemoryAllocator* allocator) {
  allocator = OrDefault(allocator);
  if (!allocator) return nullptr;
  // The entries follow the header in the same block, so one Free returns both. A capacity of 0
  // still gets room for one entry, and the product is formed in 64 bits so that it cannot wrap.
  const u64 bytes = sizeof(S_SHADER_STAGE_BINDING) + u64{std::max(capacity, 1u)} * sizeof(S_SHADER_STAGE_BINDING_ENTRY);
  const S_ALLOCATION_INFO info = AllocInfo(kAllocTagShader);
  void* memory = allocator->Alloc(bytes, &info);
  if (!memory) return nullptr;
  // An entry that is never resolved then reads as a missing constant.
  std::memset(memory, 0, bytes);
  auto* binding = new (memory) S_SHADER_STAGE_BINDING{shader, capacity, allocator};
  // The binding holds its own reference, which ReleaseShaderStageBinding gives back.
  if (shader) AddResourceRef(shader);
  return binding;
}

// Accepts null. The shader reference has to go first, because the pointer to it lies in the block
// that Free returns.
void ReleaseShaderStageBinding(S_SHADER_STAGE_BINDING* binding) {
  if (!binding) return;
  if (binding->shader) ReleaseResourceRef(binding->shader);
  binding->allocator->Free(binding);
}

// Counts from base over the slots that are in the mask and used by the stage. ApplyStageBinding
// later reads entry base + ordinal, so the mask must cover the same slots over which the ordinals
// were numbered, or the entries shift against the slots.
bool ResolveStageBinding(u32 stage, S_SHADER_STAGE_BINDING* binding, const CShaderParameterTable* table, u32 base,
                         u64 mask) {
  u32 k = base;
  for (u32 i = 0; i < table->m_slotCount; ++i) {
    if (!(mask & Bit(i)) || table->Slot(i).ordinals[stage] == -1) continue;
    // The entries written so far stay in place when the capacity runs out.
    if (k >= binding->capacity) return false;
    const S_SHADER_PARAM_DESC* desc = table->Describe(i);
    // A constant the shader lacks gets location 0 but still takes up its entry, which keeps the
    // index of the ones after it right.
    const u32 location = binding->shader && desc ? binding->shader->FindConstant(desc->name) : 0;
    S_SHADER_STAGE_BINDING_ENTRY& e = binding->Entries()[k++];
    e.variable = location;
    e.registers = RegisterLocation(location);
    e.count = u16(ConstantElements(location));
  }
  return true;
}

// This and the next five wrappers only fix the stage.
bool ResolveVertexBinding(S_SHADER_STAGE_BINDING* b, const CShaderParameterTable* t, u32 base, u64 mask) {
  return ResolveStageBinding(eSPS_VERTEX, b, t, base, mask);
}
bool ResolvePixelBinding(S_SHADER_STAGE_BINDING* b, const CShaderParameterTable* t, u32 base, u64 mask) {
  return ResolveStageBinding(eSPS_PIXEL, b, t, base, mask);
}
bool ResolveHullBinding(S_SHADER_STAGE_BINDING* b, const CShaderParameterTable* t, u32 base, u64 mask) {
  return ResolveStageBinding(eSPS_HULL, b, t, base, mask);
}
bool ResolveDomainBinding(S_SHADER_STAGE_BINDING* b, const CShaderParameterTable* t, u32 base, u64 mask) {
  return ResolveStageBinding(eSPS_DOMAIN, b, t, base, mask);
}
bool ResolveGeometryBinding(S_SHADER_STAGE_BINDING* b, const CShaderParameterTable* t, u32 base, u64 mask) {
  return ResolveStageBinding(eSPS_GEOMETRY, b, t, base, mask);
}
bool ResolveComputeBinding(S_SHADER_STAGE_BINDING* b, const CShaderParameterTable* t, u32 base, u64 mask) {
  return ResolveStageBinding(eSPS_COMPUTE, b, t, base, mask);
}

// ---- applying bindings to a table -------------------------------------------------------------------

void CShaderParameterTable::UnbindStage(u32 slot, S_SHADER_PARAM& s, u32 stage) {
  // Takes one stage off the slot. The active bit falls only when no stage has a location left, so
  // a constant shared by vertex and pixel stays active when one of them lets go.
  s.variable[stage] = 0;
  s.registers[stage] = 0;
  s.counts[stage] = 0;
  s.extraStages &= u16(~ExtraStageBit(stage));
  bool bound = s.extraStages != 0;
  for (u32 st = 0; st < eSPS_COUNT; ++st) bound = bound || s.variable[st] != 0 || s.registers[st] != 0;
  if (!bound) m_active &= ~Bit(slot);
}

namespace {

// Takes one entry's register location and count for a stage of a slot,
// dirtying what a shader at that location has not yet received.
void TakeEntry(u64* dirty, u64* active, u32 slot, S_SHADER_PARAM& s, u32 stage, u32 registers, u32 c, bool force) {
  const u32 declared = s.declaredCount;
  // The shader may declare more elements than the slot holds, and no more than the held ones can
  // be sent. A single value has a declared count of 0, so its range stays empty and the dirty bit
  // alone stands for it.
  const u32 n = std::min(c, declared);
  if (!force && registers != 0 && registers == s.registers[stage]) {
    // Same place: only a grown array range is resent. A pending range is
    // widened, never cut short.
    if (s.counts[stage] < c) {
      if (s.dirtyCount == 0) {
        // Only the new tail is missing at this place: with 4 elements bound before, 6 now and 8
        // held, the range is [4, 6). If the slot holds 5 and 6 were bound before, a shader with 8
        // gives start 5 and length 0, and nothing is marked.
        s.dirtyFirst = u16(std::min<u32>(declared, s.counts[stage]));
        s.dirtyCount = u16(n - s.dirtyFirst);
      } else {
        const u32 end = std::max<u32>(u32{s.dirtyFirst} + s.dirtyCount, n);
        s.dirtyCount = u16(end - s.dirtyFirst);
      }
      if (s.dirtyCount != 0) *dirty |= Bit(slot);
    }
  } else {
    // Another place, or force: what lies in those registers is unknown, so everything from element
    // 0 is due again.
    s.dirtyFirst = 0;
    s.dirtyCount = u16(n);
    // A slot that has no value yet is bound but not marked, since there is nothing to send.
    if (s.valueState != eSVS_NONE) *dirty |= Bit(slot);
    s.registers[stage] = registers;
  }
  // Stores the shader's own count and not the clipped n, because the growth test above compares it
  // with the count of the next shader.
  s.counts[stage] = u16(c);
  s.extraStages |= ExtraStageBit(stage);
  *active |= Bit(slot);
}

}  // namespace

// Moves a resolved binding into the slots of one stage: each used slot reads the entry at base
// plus its ordinal and is either taken over or unbound. With selected set, only the slots of the
// selection are visited.
void CShaderParameterTable::ApplyStageBinding(u32 stage, const S_SHADER_STAGE_BINDING* binding, u32 base,
                                              bool force, bool selected) {
  if (m_stageCounts[stage] == 0) {
    m_stageShaders[stage] = binding ? binding->shader : nullptr;
    return;
  }
  // An unusable binding does not end the call. The walk still runs and unbinds each slot it meets,
  // so no location of the previous shader stays behind.
  const bool usable = binding && binding->shader && binding->capacity > base;
  WalkSlots(selected, [&](u32 i, S_SHADER_PARAM& s) {
    if (s.ordinals[stage] == -1) return;
    // An entry past the binding's end reads as a missing constant.
    const u32 k = base + u32(s.ordinals[stage]);
    const S_SHADER_STAGE_BINDING_ENTRY* e = usable && k < binding->capacity ? &binding->Entries()[k] : nullptr;
    s.variable[stage] = e ? e->variable : 0;
    if (s.variable[stage] == 0) {
      UnbindStage(i, s, stage);
      return;
    }
    // A single value passes 0 whatever count the shader reports, which keeps it out of the array
    // range logic.
    TakeEntry(&m_dirty, &m_active, i, s, stage, e->registers, s.declaredCount > 0 ? e->count : 0, force);
  });
  // Slots outside the selection can still be active from an earlier binding. They were not
  // visited, so their bits are taken out here.
  if (selected) m_active &= Selection()->mask;
  m_stageShaders[stage] = usable ? binding->shader : nullptr;
}

void CShaderParameterTable::ApplyVertexBinding(const S_SHADER_STAGE_BINDING* b, u32 base, bool force) {
  ApplyStageBinding(eSPS_VERTEX, b, base, force, false);
}
void CShaderParameterTable::ApplyPixelBinding(const S_SHADER_STAGE_BINDING* b, u32 base, bool force) {
  ApplyStageBinding(eSPS_PIXEL, b, base, force, false);
}
void CShaderParameterTable::ApplyHullBinding(const S_SHADER_STAGE_BINDING* b, u32 base, bool force) {
  ApplyStageBinding(eSPS_HULL, b, base, force, false);
}
void CShaderParameterTable::ApplyDomainBinding(const S_SHADER_STAGE_BINDING* b, u32 base, bool force) {
  ApplyStageBinding(eSPS_DOMAIN, b, base, force, false);
}
void CShaderParameterTable::ApplyGeometryBinding(const S_SHADER_STAGE_BINDING* b, u32 base, bool force) {
  ApplyStageBinding(eSPS_GEOMETRY, b, base, force, false);
}
void CShaderParameterTable::ApplyComputeBinding(const S_SHADER_STAGE_BINDING* b, u32 base, bool force) {
  ApplyStageBinding(eSPS_COMPUTE, b, base, force, false);
}
// The Selected forms read Selection(), so they need a table that was set up with a selection
// record.
void CShaderParameterTable::ApplyVertexBindingSelected(const S_SHADER_STAGE_BINDING* b, u32 base, bool force) {
  ApplyStageBinding(eSPS_VERTEX, b, base, force, true);
}
void CShaderParameterTable::ApplyPixelBindingSelected(const S_SHADER_STAGE_BINDING* b, u32 base, bool force) {
  ApplyStageBinding(eSPS_PIXEL, b, base, force, true);
}
void CShaderParameterTable::ApplyHullBindingSelected(const S_SHADER_STAGE_BINDING* b, u32 base, bool force) {
  ApplyStageBinding(eSPS_HULL, b, base, force, true);
}
void CShaderParameterTable::ApplyDomainBindingSelected(const S_SHADER_STAGE_BINDING* b, u32 base, bool force) {
  ApplyStageBinding(eSPS_DOMAIN, b, base, force, true);
}
void CShaderParameterTable::ApplyGeometryBindingSelected(const S_SHADER_STAGE_BINDING* b, u32 base, bool force) {
  ApplyStageBinding(eSPS_GEOMETRY, b, base, force, true);
}
void CShaderParameterTable::ApplyComputeBindingSelected(const S_SHADER_STAGE_BINDING* b, u32 base, bool force) {
  ApplyStageBinding(eSPS_COMPUTE, b, base, force, true);
}

void CShaderParameterTable::ApplyProgram(const CShaderRegisterTable* program, const u32* bases, const bool* force,
                                         bool selected) {
  // Null leaves the table as it is, whereas ApplyStageBinding unbinds the stage when it gets no
  // binding.
  if (!program) return;
  // Per stage, how many used slots the walk has passed. This count stands in for the ordinal and
  // has to advance in the same slot order in which PlaceRows filled the entries.
  u32 handled[eSPS_COUNT] = {};
  WalkSlots(selected, [&](u32 i, S_SHADER_PARAM& s) {
    for (u32 stage = 0; stage < eSPS_COUNT; ++stage) {
      // Stages that the program does not own keep what they had. A slot the stage does not use
      // takes up no entry.
      if (!program->OwnsStage(stage) || s.ordinals[stage] == -1) continue;
      // Entries stay inside their own stage's run.
      const u32 k = bases[stage] + handled[stage]++;
      const S_SHADER_REGISTER_ENTRY* e =
          k < program->StageCount(stage) ? &program->Entries()[program->StageStart(stage) + k] : nullptr;
      // Program entries hold registers only, so a packed location left from a stage binding is
      // cleared here.
      s.variable[stage] = 0;
      if (!e || e->registers == 0) {
        UnbindStage(i, s, stage);
        continue;
      }
      // The count needs no check for single values, as PlaceRows already stored 0 for them.
      TakeEntry(&m_dirty, &m_active, i, s, stage, e->registers, e->count, force[stage]);
    }
  });
  if (selected) m_active &= Selection()->mask;
}

void CShaderParameterTable::ApplyProgramBinding(const CShaderRegisterTable* program, const u32* bases,
                                                const bool* force) {
  ApplyProgram(program, bases, force, false);
}
void CShaderParameterTable::ApplyProgramBindingSelected(const CShaderRegisterTable* program, const u32* bases,
                                                        const bool* force) {
  ApplyProgram(program, bases, force, true);
}

// ---- claiming registers -----------------------------------------------------------------------------

i32 CShaderParameterTable::ClaimRegisters(u32 stage, const S_SHADER_STAGE_BINDING* binding, u32 base,
                                          S_SHADER_REGISTER_SET* set, bool selected) {
  // Whether [start, start + length) registers meets another placed slot.
  auto overlapsPlaced = [&](u32 self, u32 start, u32 length) {
    bool hit = false;
    WalkSlots(selected, [&](u32 j, const S_SHADER_PARAM& o) {
      if (j == self || o.registers[stage] == 0) return;
      const u32 from = RegisterOf(o.registers[stage]);
      // A single value has count 0 but still takes up one element: a matrix at register 3 covers
      // [3, 7).
      const u32 to = from + std::max<u32>(1, o.counts[stage]) * RegistersPerElement(o.type);
      hit = hit || (start < to && from < start + length);
    });
    return hit;
  };
  // -1 means that all went well. The walk cannot be left early, so after the first failure the
  // remaining slots return at once. Claims made before it stay in the slots and in the set.
  i32 failed = -1;
  WalkSlots(selected, [&](u32 i, S_SHADER_PARAM& s) {
    if (failed != -1 || s.ordinals[stage] == -1) return;
    const u32 k = base + u32(s.ordinals[stage]);
    // No binding, no entry or no such constant in the shader is not a failure here; the slot is
    // just passed over.
    if (!binding || k >= binding->capacity) return;
    const S_SHADER_STAGE_BINDING_ENTRY& e = binding->Entries()[k];
    if (e.variable == 0) return;
    const u32 r = RegistersPerElement(s.type);
    const u32 c = s.declaredCount > 0 ? e.count : 0;
    const u32 length = std::max<u32>(1, c) * r;
    bool ok = e.registers != 0;
    if (ok && s.registers[stage] == 0) {
      ok = !TestRegisterRange(set, e.registers, length) && !overlapsPlaced(i, RegisterOf(e.registers), 1);
      if (ok) {
        s.registers[stage] = e.registers;
        s.counts[stage] = u16(c);
      }
    } else if (ok) {
      // A slot placed by an earlier shader has to sit at the same register in this one, because
      // one upload is to serve both.
      ok = s.registers[stage] == e.registers;
      if (ok && s.counts[stage] < c) {
        const u32 have = s.counts[stage];
        // Only the added part is tested, since the first registers may already be marked by this
        // slot's own claim. A matrix array that grows from 2 to 4 tests 8 registers, starting 16 *
        // 2 * 4 = 128 bytes further on.
        ok = !TestRegisterRange(set, e.registers + 16 * have * r, (c - have) * r) &&
             !overlapsPlaced(i, RegisterOf(e.registers), c * r);
        if (ok) s.counts[stage] = u16(c);
      }
    }
    if (!ok) {
      failed = i32(i);
      return;
    }
    // Also done for a slot that did not change, so that a freshly cleared set learns of it.
    TakeRegisterRange(set, e.registers, length);
  });
  return failed;
}

i32 CShaderParameterTable::ClaimVertexRegisters(const S_SHADER_STAGE_BINDING* b, u32 base, S_SHADER_REGISTER_SET* set) {
  return ClaimRegisters(eSPS_VERTEX, b, base, set, false);
}
i32 CShaderParameterTable::ClaimVertexRegistersSelected(const S_SHADER_STAGE_BINDING* b, u32 base,
                                                        S_SHADER_REGISTER_SET* set) {
  return ClaimRegisters(eSPS_VERTEX, b, base, set, true);
}
i32 CShaderParameterTable::ClaimPixelRegisters(const S_SHADER_STAGE_BINDING* b, u32 base, S_SHADER_REGISTER_SET* set) {
  return ClaimRegisters(eSPS_PIXEL, b, base, set, false);
}
i32 CShaderParameterTable::ClaimPixelRegistersSelected(const S_SHADER_STAGE_BINDING* b, u32 base,
                                                       S_SHADER_REGISTER_SET* set) {
  return ClaimRegisters(eSPS_PIXEL, b, base, set, true);
}

// ---- register sets ----------------------------------------------------------------------------------

void ClearRegisterSet(S_SHADER_REGISTER_SET* set) { std::fill(std::begin(set->words), std::end(set->words), 0); }

// True means that at least one register is taken. A run past the end of the set counts as taken
// too, so callers refuse it without a check of their own.
bool TestRegisterRange(const S_SHADER_REGISTER_SET* set, u32 location, u32 count) {
  const u32 first = RegisterOf(location);
  if (u64{first} + count > S_SHADER_REGISTER_SET::kRegisters) return true;
  for (u32 g = first; g < first + count; ++g)
    if (set->words[g >> 6] >> (g & 63) & 1) return true;
  return false;
}

void TakeRegisterRange(S_SHADER_REGISTER_SET* set, u32 location, u32 count) {
  const u32 first = RegisterOf(location);
  // Cuts the run at the end of the set, so the loop cannot write past the words.
  const u32 end = u32(std::min<u64>(u64{first} + count, S_SHADER_REGISTER_SET::kRegisters));
  // Each word covers 64 registers: register 70 is bit 6 of word 1.
  for (u32 g = first; g < end; ++g) set->words[g >> 6] |= u64{1} << (g & 63);
}

// ---- program bindings -------------------------------------------------------------------------------

CShaderRegisterTable* CShaderRegisterTable::Create(IMemoryAllocator* allocator, const u16* counts, u64 sceneMask) {
  allocator = OrDefault(allocator);
  u32 total = 0;
  // The incoming counts can carry the absent flag, which would swell the total if it were left in.
  for (u32 stage = 0; stage < eSPS_COUNT; ++stage) total += counts[stage] & ~u32{kStageAbsent};
  // A program without any entries gives null, just as a failed allocation does. ApplyProgram
  // accepts that.
  if (!allocator || total == 0) return nullptr;
  const u64 bytes = sizeof(CShaderRegisterTable) + u64{total} * sizeof(S_SHADER_REGISTER_ENTRY);
  const S_ALLOCATION_INFO info = AllocInfo(kAllocTagShader);
  void* memory = allocator->Alloc(bytes, &info);
  if (!memory) return nullptr;
  auto* table = new (memory) CShaderRegisterTable();
  table->m_refCount = 1;
  table->m_sceneMask = sceneMask;
  table->m_allocator = allocator;
  // All stages start out marked absent; Reset() takes the marks off.
  for (u32 stage = 0; stage < eSPS_COUNT; ++stage) table->m_stageCounts[stage] = u16(counts[stage] | kStageAbsent);
  std::memset(static_cast<void*>(table->Entries()), 0, u64{total} * sizeof(S_SHADER_REGISTER_ENTRY));
  return table;
}

void CShaderRegisterTable::Destroy() {
  // The member cannot be read once the destructor has run, so the allocator is copied first.
  IMemoryAllocator* allocator = m_allocator;
  this->~CShaderRegisterTable();
  allocator->Free(this);
}

// Keeps the counts and with them the position of each stage's run. Only the marks and the placed
// registers go, after which the stages can be placed anew.
void CShaderRegisterTable::Reset() {
  for (u16& count : m_stageCounts) count &= u16(~kStageAbsent);
  std::memset(static_cast<void*>(Entries()), 0, u64{EntryCount()} * sizeof(S_SHADER_REGISTER_ENTRY));
}

// Places the constants of one source table for one shader, in the entries from first on. Run again
// for another shader of the stage, it checks that shader against the places already taken, so that
// one entry fits them all. Returns -1, or the slot that could not be placed; rows handled before
// it stay placed.
i32 CShaderRegisterTable::PlaceRows(u32 stage, const CShaderParameterTable* table, u64 mask,
                                    const S_SHADER_STAGE_BINDING* binding, u32 first, S_SHADER_REGISTER_SET* set) {
  S_SHADER_REGISTER_ENTRY* entries = Entries() + StageStart(stage);
  const u32 stageCount = StageCount(stage);
  // Rows of the source in entry order: (slot, entry index).
  u32 slots[CShaderParameterTable::kMaxSlots];
  u32 rows = 0;
  // Collects the used slots in slot order, which makes the row number the distance from first.
  for (u32 i = 0; i < table->m_slotCount; ++i)
    if ((mask & Bit(i)) && table->Slot(i).ordinals[stage] != -1) slots[rows++] = i;
  auto span = [&](u32 row) {
    const S_SHADER_REGISTER_ENTRY& o = entries[first + row];
    return std::max<u32>(1, o.count) * RegistersPerElement(table->Slot(slots[row]).type);
  };
  // Whether [start, start + length) meets another placed constant of the source.
  auto overlapsPlaced = [&](u32 self, u32 start, u32 length) {
    // Unlike the set, which CheckStage clears for each call, the entries also remember constants
    // placed by earlier shaders that this one lacks. The second bound keeps the search inside the
    // stage's run.
    for (u32 row = 0; row < rows && first + row < stageCount; ++row) {
      const S_SHADER_REGISTER_ENTRY& o = entries[first + row];
      if (row == self || o.registers == 0) continue;
      const u32 from = RegisterOf(o.registers), to = from + span(row);
      if (start < to && from < start + length) return true;
    }
    return false;
  };
  for (u32 row = 0; row < rows; ++row) {
    const u32 k = first + row;
    const u32 slot = slots[row];
    // Here a missing binding or entry is a failure, while ClaimRegisters passes over it.
    if (!binding || k >= binding->capacity || k >= stageCount) return i32(slot);
    const S_SHADER_STAGE_BINDING_ENTRY& e = binding->Entries()[k];
    if (e.variable == 0) continue;  // this shader lacks the constant
    if (e.registers == 0) return i32(slot);
    const S_SHADER_PARAM& s = table->Slot(slot);
    const u32 perElement = RegistersPerElement(s.type);
    const u32 elements = s.declaredCount > 0 ? e.count : 0;
    const u32 length = std::max<u32>(1, elements) * perElement;
    S_SHADER_REGISTER_ENTRY& placed = entries[k];
    if (placed.registers == 0) {
      if (TestRegisterRange(set, e.registers, length) || overlapsPlaced(row, RegisterOf(e.registers), 1))
        return i32(slot);
      placed.count = u16(elements);
    } else {
      // An entry holds one register for all shaders of the stage, so one that wants another place
      // cannot share it.
      if (placed.registers != e.registers) return i32(slot);
      if (placed.count < elements) {
        // Only the part beyond the registers already held is tested: a float4 array that grows
        // from 2 to 5 elements tests 3 registers, starting 32 bytes further on.
        const u32 have = std::max<u32>(1, placed.count) * perElement;
        if (TestRegisterRange(set, e.registers + 16 * have, length - have) ||
            overlapsPlaced(row, RegisterOf(e.registers), length))
          return i32(slot);
        placed.count = u16(elements);
      }
    }
    placed.registers = e.registers;
    TakeRegisterRange(set, e.registers, length);
  }
  return -1;
}

bool CShaderRegisterTable::CheckStage(u32 stage, const S_REGISTER_SOURCES& sources,
                                      const S_SHADER_STAGE_BINDING* binding) {
  // The entry runs were laid out for these counts and this scene mask. On a mismatch the stage is
  // refused without being marked absent.
  if (stage >= eSPS_COUNT || StageCount(stage) != sources.counts[stage] || m_sceneMask != sources.sceneMask)
    return false;
  S_SHADER_REGISTER_SET set;
  u32 first = 0;
  bool ok = true;
  for (u32 i = 0; i < S_REGISTER_SOURCES::kSources; ++i) {
    const CShaderParameterTable* table = sources.tables[i];
    if (!table) continue;
    // The scene table takes part with the masked slots only, the other sources with all of theirs.
    const u64 mask = i == S_REGISTER_SOURCES::kScene ? sources.sceneMask : ~u64{0};
    // Cleared for each source, so registers are compared within one table and not between tables.
    ClearRegisterSet(&set);
    // A failure in the kOwn source does not spoil the stage; the result for that source is
    // dropped.
    if (PlaceRows(stage, table, mask, binding, first, &set) != -1 && i != S_REGISTER_SOURCES::kOwn) ok = false;
    // Moves on by all used slots of the source, even after a failure, so the next source begins at
    // its fixed entry.
    for (u32 slot = 0; slot < table->m_slotCount; ++slot)
      if ((mask & Bit(slot)) && table->Slot(slot).ordinals[stage] != -1) ++first;
  }
  // The mark stays until Reset(): a later shader that passes does not bring the stage back.
  if (!ok) m_stageCounts[stage] |= kStageAbsent;
  return ok;
}

// The runs lie one after another in stage order: with counts 4 and 3 for the first two stages, the
// third starts at entry 7.
u32 CShaderRegisterTable::StageStart(u32 stage) const {
  u32 start = 0;
  for (u32 st = 0; st < stage; ++st) start += StageCount(st);
  return start;
}

}  // namespace orgl
