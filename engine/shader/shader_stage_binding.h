#pragma once
// Where the parameters of the tables a stage shader sees live in that very
// shader: a stage binding per compiled stage shader, resolved once by name
// when the shader is created and applied to the tables whenever it is
// bound; a program binding with the register locations of all six stages;
// and register sets for callers that pack bindings into shared registers.
#include "engine/core/resource.h"
#include "engine/shader/shader_parameter_table.h"

namespace orgl {

class CDX11ShaderConstTable;

struct S_SHADER_STAGE_BINDING_ENTRY {
  u32 variable;   // packed location; 0: the shader has no such constant
  u32 registers;  // the same with element count 1, or 0
  u16 count;      // element count of the location, or 0
};

struct S_SHADER_STAGE_BINDING {
  CDX11ShaderConstTable* shader;  // one reference
  u32 capacity;
  IMemoryAllocator* allocator;
  S_SHADER_STAGE_BINDING_ENTRY* Entries() { return reinterpret_cast<S_SHADER_STAGE_BINDING_ENTRY*>(this + 1); }
  const S_SHADER_STAGE_BINDING_ENTRY* Entries() const {
    return reinterpret_cast<const S_SHADER_STAGE_BINDING_ENTRY*>(this + 1);
  }
};

// A cleared binding of `capacity` entries holding one more reference to
// `shader`; a null allocator is the system object's. Null when allocation
// fails.
[[nodiscard]] S_SHADER_STAGE_BINDING* CreateShaderStageBinding(u32 capacity, CDX11ShaderConstTable* shader,
                                                 IMemoryAllocator* allocator);
// Drops the shader reference and frees the record (null is fine).
void ReleaseShaderStageBinding(S_SHADER_STAGE_BINDING* binding);

// Fills entries base.. with the location, in the binding's shader, of each
// slot of the table that uses the stage and whose bit is set in `mask`.
// False when the binding has too few entries.
bool ResolveStageBinding(u32 stage, S_SHADER_STAGE_BINDING* binding, const CShaderParameterTable* table, u32 base,
                         u64 mask);
bool ResolveVertexBinding(S_SHADER_STAGE_BINDING* binding, const CShaderParameterTable* table, u32 base, u64 mask);
bool ResolvePixelBinding(S_SHADER_STAGE_BINDING* binding, const CShaderParameterTable* table, u32 base, u64 mask);
bool ResolveHullBinding(S_SHADER_STAGE_BINDING* binding, const CShaderParameterTable* table, u32 base, u64 mask);
bool ResolveDomainBinding(S_SHADER_STAGE_BINDING* binding, const CShaderParameterTable* table, u32 base, u64 mask);
bool ResolveGeometryBinding(S_SHADER_STAGE_BINDING* binding, const CShaderParameterTable* table, u32 base, u64 mask);
bool ResolveComputeBinding(S_SHADER_STAGE_BINDING* binding, const CShaderParameterTable* table, u32 base, u64 mask);

// What a program binding places for one shader, source after source, and
// the constants the sources hold per stage (the scene table's rows only
// where the mask's bit is set).
struct S_REGISTER_SOURCES {
  // Transform, material, lighting, eye, scene, own, four extra; null absent.
  static constexpr u32 kSources = 10;
  static constexpr u32 kScene = 4, kOwn = 5;
  const CShaderParameterTable* tables[kSources] = {};
  u64 sceneMask = 0;
  u32 counts[eSPS_COUNT] = {};
};

struct S_SHADER_REGISTER_ENTRY {
  u32 registers;  // register location; 0 not placed
  u16 count;
};

// One bit per 16-byte constant register of a stage, whatever its buffer.
struct S_SHADER_REGISTER_SET {
  static constexpr u32 kRegisters = 2048;
  u64 words[kRegisters / 64];
};

// A precomputed binding of all six stages: per stage an entry count (bit 15:
// the stage is not owned) and then the entries, stage after stage.
class CShaderRegisterTable : public CResource {
 public:
  static constexpr u16 kStageAbsent = 0x8000;

  // Entries for counts[stage] constants of each stage, every stage marked
  // absent, reference count 1; a null allocator is the system object's.
  // Null when there are no entries or allocation fails.
  [[nodiscard]] static CShaderRegisterTable* Create(IMemoryAllocator* allocator, const u16* counts, u64 sceneMask);
  void Destroy() override;
  // Owns every stage again, every entry cleared.
  void Reset();

  // Places every constant the stage binding of one stage shader uses at its
  // register, the same for every shader checked: a source whose constant
  // sits elsewhere, or overlaps another of the source, marks the stage not
  // owned and fails. A conflict in the own table (source kOwn) does not
  // count. Fails at once for counts or a scene mask other than the table's.
  bool CheckStage(u32 stage, const S_REGISTER_SOURCES& sources, const S_SHADER_STAGE_BINDING* binding);
  // Places the rows of one source from entry `first` of the stage; -1, or
  // the slot index of the first row that could not be placed.
  i32 PlaceRows(u32 stage, const CShaderParameterTable* table, u64 mask, const S_SHADER_STAGE_BINDING* binding,
                u32 first, S_SHADER_REGISTER_SET* set);

  bool OwnsStage(u32 stage) const { return !(m_stageCounts[stage] & kStageAbsent); }
  u32 StageCount(u32 stage) const { return m_stageCounts[stage] & ~u32{kStageAbsent}; }
  // Index of the first entry of a stage.
  u32 StageStart(u32 stage) const;
  u32 EntryCount() const { return StageStart(eSPS_COUNT); }
  S_SHADER_REGISTER_ENTRY* Entries() { return reinterpret_cast<S_SHADER_REGISTER_ENTRY*>(this + 1); }
  const S_SHADER_REGISTER_ENTRY* Entries() const { return reinterpret_cast<const S_SHADER_REGISTER_ENTRY*>(this + 1); }

  u64 m_sceneMask = 0;
  IMemoryAllocator* m_allocator = nullptr;
  u16 m_stageCounts[eSPS_COUNT] = {};
};


void ClearRegisterSet(S_SHADER_REGISTER_SET* set);
// True when any of `count` registers from the location's register is taken;
// registers beyond the set count as taken.
bool TestRegisterRange(const S_SHADER_REGISTER_SET* set, u32 location, u32 count);
// Takes them (those beyond the set are ignored).
void TakeRegisterRange(S_SHADER_REGISTER_SET* set, u32 location, u32 count);

}  // namespace orgl
