#pragma once
// The light set of a scene: a fixed-capacity block of light records of the
// four kinds, an optional ambient colour and optional per-light extra
// values, sized once from a packed capacity word; and the fog-block setters.
#include "engine/core/memory.h"
#include "engine/core/resource.h"
#include "engine/shader/scene_environment.h"

namespace orgl {

class CShaderStateManager;

// Capacity and state words: four 4-bit light counts (hemisphere 3 bits),
// then these.
constexpr u32 kContextDirectionalCount = 0xFu << (4 * eLIGHT_DIRECTIONAL);
constexpr u32 kContextHemisphereCount = 0x7u << (4 * eLIGHT_HEMISPHERE);
constexpr u32 kContextAmbient = 1u << 15;
constexpr u32 kContextExtras = 1u << 24;  // capacity only
constexpr u32 kContextKindShift = 25;     // state only: 0 replacing, 1 additive
constexpr u32 kContextAdditive = 1;

class CSceneContext : public CResource {
 public:
  // One zero-filled allocation (tag 7) of block and header; extra values
  // start at 1. Reference count 1; null when allocation fails. A null
  // allocator is the system object's.
  static CSceneContext* Create(u32 capacity, IMemoryAllocator* allocator);
  // Bytes of the record block for a capacity word.
  static u32 MeasureBlock(u32 capacity);
  void Destroy() override;

  static u32 Count(u32 word, u32 kind) { return word >> (4 * kind) & (kind == eLIGHT_HEMISPHERE ? 7u : 15u); }
  u32 Capacity(u32 kind) const { return Count(m_capacity, kind); }
  u32 LightCount(u32 kind) const { return Count(m_state, kind); }
  bool HasAmbient() const { return m_state & kContextAmbient; }
  u32 Kind() const { return m_state >> kContextKindShift; }
  void SetKind(u32 kind) { m_state = (m_state & ((1u << kContextKindShift) - 1)) | kind << kContextKindShift; }

  // The kind's records and the extra values of kinds 0-2.
  S_FLOAT_VECTOR4* Lights(u32 kind) const;
  f32* Extras(u32 kind) const;
  const f32* Ambient() const;

  // Copies min(count, capacity) records (and their extra values).
  void SetLights(u32 kind, u32 count, const S_FLOAT_VECTOR4* records, const f32* extras);
  void SetLights0(u32 count, const S_FLOAT_VECTOR4* records) { SetLights(eLIGHT_DIRECTIONAL, count, records, nullptr); }
  void SetLights0WithExtra(u32 count, const S_FLOAT_VECTOR4* records, const f32* extras) {
    SetLights(eLIGHT_DIRECTIONAL, count, records, extras);
  }
  void SetLights3(u32 count, const S_FLOAT_VECTOR4* records) { SetLights(eLIGHT_HEMISPHERE, count, records, nullptr); }
  // Nothing without an ambient slot.
  void SetAmbient(const f32* colour);
  void FillEnvironment(S_SCENE_ENVIRONMENT* environment) const;

  // Scene switches (the previous and base contexts may be null).
  static void ApplyReplace(const CSceneContext* next, S_SCENE_ENVIRONMENT* environment, CShaderStateManager* manager,
                           const CSceneContext* previous);
  static void ApplyAdditive(const CSceneContext* next, S_SCENE_ENVIRONMENT* environment,
                            CShaderStateManager* manager);
  static void Unapply(const CSceneContext* applied, S_SCENE_ENVIRONMENT* environment, CShaderStateManager* manager,
                      const CSceneContext* base);

  IMemoryAllocator* m_allocator = nullptr;
  u8* m_data = nullptr;
  u32 m_capacity = 0;
  u32 m_state = 0;

 private:
  CSceneContext() = default;
  ~CSceneContext() override = default;
  u32 Offset(u32 kind) const;
};

void SetupFogBlock(S_FOG_BLOCK* block, u32 mode, f32 start, f32 end, const f32* colour);
// Mode 4 (scattering): the third word c, then vector B with b in w (the
// Rayleigh coefficients and scale), then vector A with a in w (the Mie
// coefficients and asymmetry).
void SetupFogBlockMode4(S_FOG_BLOCK* block, f32 start, f32 end, const f32* vectorA, const f32* vectorB, f32 a, f32 b,
                        f32 c);

}  // namespace orgl
