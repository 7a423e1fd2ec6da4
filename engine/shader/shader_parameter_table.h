#pragma once
// Named shader constants between the setters and the recorded command
// stream: up to 64 slots with their values (or attached storage), a dirty
// bit each plus a dirty element range, and where each lives in the stage
// shaders bound last. Uploads write only dirty, bound values as constant
// commands of the recording context.
#include "engine/core/memory.h"
#include "engine/gfx/gfx_common.h"

namespace orgl {

class CDX11SynergisticGraphicsContext;
struct S_SHADER_STAGE_BINDING;
struct S_SHADER_REGISTER_SET;
class CShaderRegisterTable;

// Constant type codes.
enum E_SHADER_PARAM_TYPE : u8 {
  eSPT_NONE,
  eSPT_FLOAT,
  eSPT_FLOAT2,
  eSPT_FLOAT3,
  eSPT_FLOAT4,
  eSPT_INT,
  eSPT_BOOL,
  eSPT_MATRIX,
  eSPT_COUNT
};
// Bytes of one element by type code.
constexpr u32 kShaderParamElementSize[eSPT_COUNT] = {0, 4, 8, 12, 16, 4, 4, 64};

// Stage order of every per-stage field and mask bit.
enum E_SHADER_PARAM_STAGE : u32 {
  eSPS_VERTEX,
  eSPS_PIXEL,
  eSPS_HULL,
  eSPS_DOMAIN,
  eSPS_GEOMETRY,
  eSPS_COMPUTE,
  eSPS_COUNT
};

// The recording context's stage numbers, in this table's stage order.
inline constexpr u32 kShaderContextStage[eSPS_COUNT] = {kStageVertex, kStagePixel,    kStageHull,
                                                        kStageDomain, kStageGeometry, kStageCompute};
// Mask of a parameter only the pixel stage reads.
inline constexpr u8 kShaderPixelOnly = 1u << eSPS_PIXEL;

struct S_SHADER_PARAM_DESC {
  const char* name;
  u8 stageMask;  // bit per E_SHADER_PARAM_STAGE
  u8 type;       // E_SHADER_PARAM_TYPE
  u16 count;     // 0: not an array
};

// A class's parameter descriptions, chained to those of the classes and
// accessories before it; slot indices run on from node to node.
struct S_SHADER_PARAM_LIST {
  const S_SHADER_PARAM_LIST* previous;
  u32 first;
  u32 count;
  const S_SHADER_PARAM_DESC* entries;
};

enum E_SHADER_VALUE_STATE : u16 { eSVS_NONE, eSVS_INLINE, eSVS_STORAGE };

struct S_SHADER_PARAM {
  // Per stage: packed variable location, register location (0 none), the
  // variable's element count (0 a non-array), the slot's ordinal among the
  // table's slots of that stage (-1 none).
  u32 variable[eSPS_COUNT];
  u32 registers[eSPS_COUNT];
  u16 counts[eSPS_COUNT];
  i16 ordinals[eSPS_COUNT];
  i16 type;
  u16 valueState;  // E_SHADER_VALUE_STATE
  u16 declaredCount;
  u16 dirtyFirst;
  u16 dirtyCount;
  u16 extraStages;  // bit 0 hull, 1 domain, 2 geometry, 3 compute bound
  union {
    u8 bytes[16];
    f32 floats[4];
    u32 words[4];
    void* storage;
  } value;
  u32 storageSize;
};

// Slots chosen out of a selectable table, kept just before it.
struct S_SHADER_PARAM_SELECTION {
  static constexpr u32 kMaxSelected = 52;
  u64 mask;
  u32 count;
  u8 slots[kMaxSelected];
};
static_assert(sizeof(S_SHADER_PARAM_SELECTION) == 64);

class CShaderParameterTable {
 public:
  static constexpr u32 kMaxSlots = 64;
  static constexpr u32 kNoParameter = 0xFFFFFFFFu;

  // Builds the table over its slots (which follow it in memory); false when
  // the list holds more than kMaxSlots slots, leaving no slot in use.
  bool Initialize(const S_SHADER_PARAM_LIST* newest);
  // The table that follows a selection block at `object`; null as above.
  static CShaderParameterTable* InitializeSelectable(void* object, const S_SHADER_PARAM_LIST* list);
  // A table with its slots and `extraBytes` behind them; a null allocator
  // is the system object's. Null when allocation fails or the list is too
  // long.
  [[nodiscard]] static CShaderParameterTable* Create(IMemoryAllocator* allocator, const S_SHADER_PARAM_LIST* list, u32 extraBytes);
  // Bytes Create allocates.
  static u64 MeasureCreated(const S_SHADER_PARAM_LIST* list, u32 extraBytes);
  void AddRef() { ++m_refCount; }
  // Frees a created table when the count reaches 0; returns the new count.
  u32 Release();

  // ---- lookup
  static i32 FindNameIndex(const S_SHADER_PARAM_LIST* newest, const char* name);
  static u32 FindParameterId(const S_SHADER_PARAM_LIST* newest, const char* name);
  u32 FindParameter(u32 hint, const char* name) const;

  // ---- values (slots beyond the count, and values that have nowhere to
  // live, are ignored)
  void SetShaderConstantFloat(u32 slot, f32 value);
  void SetShaderConstantVector2(u32 slot, const f32* value);
  void SetShaderConstantFloat3(u32 slot, const f32* value);
  void SetShaderConstantVector(u32 slot, const f32* value);
  void SetShaderConstantWord(u32 slot, u32 value);
  // Up to four words in a slot's value area, compared as words (integers a
  // float constant carries would be compared as denormal floats).
  void SetInlineWords(u32 slot, const u32* words, u32 count);
  void SetShaderConstantMatrix(u32 slot, const f32* matrix);
  void SetFloatArray(u32 slot, u32 first, u32 count, const f32* values);
  void SetFloat2Array(u32 slot, u32 first, u32 count, const f32* values);
  void SetFloat3Array(u32 slot, u32 first, u32 count, const f32* values);
  void SetVectorArray(u32 slot, u32 first, u32 count, const f32* values);
  void SetWords(u32 slot, u32 first, u32 count, const u32* values);
  void SetMatrixArray(u32 slot, u32 first, u32 count, const f32* values);
  void SetArrayOfType(u32 slot, u32 type, u32 count, const void* values);
  void SetValueOfType(u32 slot, u32 type, const void* values);
  // False for slots that keep their values in place.
  bool AttachStorage(u32 slot, void* storage, u32 bytes);
  // Marks the slot dirty and widens its dirty range with [first, first +
  // count), kept inside the declared count (nothing beyond it is marked).
  void WidenDirtyRange(u32 slot, u32 first, u32 count);
  void InvalidateAll();

  // ---- selection (selectable tables only)
  void Select(u64 mask);
  S_SHADER_PARAM_SELECTION* Selection() { return reinterpret_cast<S_SHADER_PARAM_SELECTION*>(this) - 1; }
  const S_SHADER_PARAM_SELECTION* Selection() const {
    return reinterpret_cast<const S_SHADER_PARAM_SELECTION*>(this) - 1;
  }

  // ---- stage bindings (shader_stage_binding.cpp): take the locations a
  // stage shader gives each slot, dirtying what that shader has not yet
  // received; a null binding unbinds the stage. Selected forms walk the
  // selection and then drop every active bit outside it.
  void ApplyVertexBinding(const S_SHADER_STAGE_BINDING* binding, u32 base, bool force);
  void ApplyPixelBinding(const S_SHADER_STAGE_BINDING* binding, u32 base, bool force);
  void ApplyHullBinding(const S_SHADER_STAGE_BINDING* binding, u32 base, bool force);
  void ApplyDomainBinding(const S_SHADER_STAGE_BINDING* binding, u32 base, bool force);
  void ApplyGeometryBinding(const S_SHADER_STAGE_BINDING* binding, u32 base, bool force);
  void ApplyComputeBinding(const S_SHADER_STAGE_BINDING* binding, u32 base, bool force);
  void ApplyVertexBindingSelected(const S_SHADER_STAGE_BINDING* binding, u32 base, bool force);
  void ApplyPixelBindingSelected(const S_SHADER_STAGE_BINDING* binding, u32 base, bool force);
  void ApplyHullBindingSelected(const S_SHADER_STAGE_BINDING* binding, u32 base, bool force);
  void ApplyDomainBindingSelected(const S_SHADER_STAGE_BINDING* binding, u32 base, bool force);
  void ApplyGeometryBindingSelected(const S_SHADER_STAGE_BINDING* binding, u32 base, bool force);
  void ApplyComputeBindingSelected(const S_SHADER_STAGE_BINDING* binding, u32 base, bool force);
  void ApplyStageBinding(u32 stage, const S_SHADER_STAGE_BINDING* binding, u32 base, bool force, bool selected);
  // All stages of a program binding at once (register locations only).
  void ApplyProgramBinding(const CShaderRegisterTable* program, const u32* bases, const bool* force);
  void ApplyProgramBindingSelected(const CShaderRegisterTable* program, const u32* bases, const bool* force);
  // Places the slots of the stage in shared registers; -1 when all were
  // placed, else the first slot that could not be.
  i32 ClaimVertexRegisters(const S_SHADER_STAGE_BINDING* binding, u32 base, S_SHADER_REGISTER_SET* set);
  i32 ClaimVertexRegistersSelected(const S_SHADER_STAGE_BINDING* binding, u32 base, S_SHADER_REGISTER_SET* set);
  i32 ClaimPixelRegisters(const S_SHADER_STAGE_BINDING* binding, u32 base, S_SHADER_REGISTER_SET* set);
  i32 ClaimPixelRegistersSelected(const S_SHADER_STAGE_BINDING* binding, u32 base, S_SHADER_REGISTER_SET* set);

  // Calls f(slot index, slot) over every slot, or over the selection of a
  // selectable table.
  template <class F>
  void WalkSlots(bool selected, F f) {
    if (selected) {
      const S_SHADER_PARAM_SELECTION* selection = Selection();
      for (u32 j = 0; j < selection->count; ++j)
        if (selection->slots[j] < m_slotCount) f(u32{selection->slots[j]}, Slot(selection->slots[j]));
      return;
    }
    for (u32 i = 0; i < m_slotCount; ++i) f(i, Slot(i));
  }

  // ---- upload: the caller passes dirty AND active and clears what it sent
  // from the dirty mask.
  void UploadMasked(CDX11SynergisticGraphicsContext* context, u64 mask);
  void UploadSelected(CDX11SynergisticGraphicsContext* context, u64 mask);
  void UploadMaskedVertex(CDX11SynergisticGraphicsContext* context, u64 mask);
  void UploadMaskedPixel(CDX11SynergisticGraphicsContext* context, u64 mask);
  void UploadSelectedVertex(CDX11SynergisticGraphicsContext* context, u64 mask);
  void UploadSelectedPixel(CDX11SynergisticGraphicsContext* context, u64 mask);
  void DiscardMasked(u64 mask);
  void DiscardSelected(u64 mask);
  // One slot's packed or register form for one stage.
  void WritePacked(CDX11SynergisticGraphicsContext* context, u32 stage, const S_SHADER_PARAM& slot) const;
  void WriteRegisters(CDX11SynergisticGraphicsContext* context, u32 stage, const S_SHADER_PARAM& slot) const;

  S_SHADER_PARAM* Slots() { return reinterpret_cast<S_SHADER_PARAM*>(this + 1); }
  const S_SHADER_PARAM* Slots() const { return reinterpret_cast<const S_SHADER_PARAM*>(this + 1); }
  S_SHADER_PARAM& Slot(u32 i) { return Slots()[i]; }
  const S_SHADER_PARAM& Slot(u32 i) const { return Slots()[i]; }
  // The description of a slot, or null.
  const S_SHADER_PARAM_DESC* Describe(u32 slot) const;
  static u32 CountSlots(const S_SHADER_PARAM_LIST* newest) { return newest ? newest->first + newest->count : 0; }

  u64 m_dirty = 0;
  u64 m_active = 0;
  const void* m_stageShaders[eSPS_COUNT] = {};
  const S_SHADER_PARAM_LIST* m_list = nullptr;
  IMemoryAllocator* m_allocator = nullptr;
  u32 m_refCount = 0;
  u32 m_slotCount = 0;
  u32 m_stageCounts[eSPS_COUNT] = {};

 private:
  void FillSlots(const S_SHADER_PARAM_LIST* node);
  template <class F>
  void UploadEach(u64 mask, bool selected, F write);
  void ApplyProgram(const CShaderRegisterTable* program, const u32* bases, const bool* force, bool selected);
  i32 ClaimRegisters(u32 stage, const S_SHADER_STAGE_BINDING* binding, u32 base, S_SHADER_REGISTER_SET* set,
                     bool selected);
  // Clears a stage's locations; the slot stays active while another stage
  // still binds it.
  void UnbindStage(u32 slot, S_SHADER_PARAM& s, u32 stage);
  void UploadStage(CDX11SynergisticGraphicsContext* context, u64 mask, bool selected, u32 stage);
  void SetInline(u32 slot, const void* value, u32 bytes, bool floats);
  void SetArray(u32 slot, u32 first, u32 count, const void* values, u32 elementSize);
  void MarkRange(S_SHADER_PARAM& s, u32 slot, u32 first, u32 count);
};
static_assert(sizeof(CShaderParameterTable) % alignof(S_SHADER_PARAM) == 0, "the slots follow the table");

// A table with room for N slots, for owners that embed one.
template <u32 N>
struct TShaderParameterTable {
  CShaderParameterTable table;
  S_SHADER_PARAM slots[N];
};

}  // namespace orgl
