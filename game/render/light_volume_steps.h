#pragma once
// The light propagation volume's per-frame steps: which cascade a
// time-sliced frame injects (an 8-frame pattern), and the propagation
// dispatches of one or all cascades with their double-buffered volume sets.
// The sets are texture arrays (the volume's step buffers themselves:
// MakeLightVolumeObject), which the propagation shader binds as arrays.
// The propagation shader and the injector come through the two small
// interfaces below; CLPVPropagationSteps and CLPVInjectionSteps are their
// implementations over the engine's LPV shaders and CLPVRenderer.
#include "engine/core/maths.h"
#include "engine/core/memory.h"
#include "engine/core/resource.h"
#include "game/render/lpv.h"

// Bit 7 - f of byte (3 - cascade) of a pattern: the cascade may update in frame f.
inline constexpr u32 kLightVolumeSlicingPatterns[4] = {0xFFFFFFFFu, 0xFF000000u, 0xAA550000u, 0xAA441100u};
inline constexpr u32 kMaxLightVolumeCascades = 4;

namespace orgl {
class CLPVPropagationShader;
}  // namespace orgl

// A set: the texture arrays of one or two banks (see TLPVBanks).
using SLightVolumeSet = TLPVBanks<orgl::CDX11Texture>;

enum ELightVolumeSet : u32 { eLPV_SET_A, eLPV_SET_B, eLPV_SET_ACCUMULATION, eLPV_SET_INPUT_A, eLPV_SET_INPUT_B };

struct SLightVolumeObject {
  SLightVolumeSet* sets[5] = {};
  u32 cascadeCount = 1;  // above 4 reads 4
  orgl::S_FLOAT_MATRIX44 first[kMaxLightVolumeCascades];
  orgl::S_FLOAT_MATRIX44 second[kMaxLightVolumeCascades];
  u32 volumeSize = 32;
};

struct SLightVolumePropagation {
  i32 baseIterations;
  f32 strength;
  u8 switchA, switchB;
  f32 further[2];
  i32 perCascade;
  f32 lastIteration;
  i32 count;
  f32 companion;
};

// The object over a CLPVVolume: set 0 "Injection" (three channels), set 1
// "Propagate", set 2 "Accumulate", sets 3 and 4 "Geometry" and "Reflect"
// (null without their features); per cascade the world-to-grid matrix and
// the previous frame's (M = inverse(current) x previous moves new cells to
// old); the volume size is the grid's depth. The sets are the volume's own
// step buffers, so bank flips are the volume's (the accumulation the render
// system reads is the propagated one).
void MakeLightVolumeObject(const CLPVVolume& lpv, SLightVolumeObject* out);

// The propagation's parameters from the light-volume record (22 words:
// after the render system's six, intensities 6-8 times the scale in word
// 9, the switches in words 12 and 14, the last-iteration weight in word 13
// clamped to 0-1, the iterations per cascade in word 15) and the step count.
SLightVolumePropagation MakeLightVolumePropagation(const u32* record, u32 steps);

// One iteration's dispatch as the propagation shader receives it.
struct SLightVolumeDispatch {
  orgl::CDX11Texture* sources[4];       // set 0 current (three channels), set 1 current
  orgl::CDX11Texture* destinations[4];  // set 0 other half (three), set 1 other half or accumulation
  orgl::CDX11Texture* accumulation;     // accumulation set's current texture, or null
  orgl::CDX11Texture* inputs[2];        // sets 3 and 4
  u32 cascade, previousCascade, iteration, iterations, volumeSize;
  f32 strength;
  u8 option0, switchB;
  f32 further[2];
  f32 lastIteration;  // -1 except in the last iteration
  const orgl::S_FLOAT_MATRIX44* matrix;  // last iteration only
};

class ILightVolumePropagationShader {
 public:
  virtual ~ILightVolumePropagationShader() = default;
  [[nodiscard]] virtual bool Begin(bool timeSlicing) = 0;
  [[nodiscard]] virtual bool BeginPass() = 0;
  virtual void Dispatch(const SLightVolumeDispatch& dispatch) = 0;  // commit, group counts, dispatch
  virtual void ResetPass() = 0;
  virtual void End() = 0;  // EndPass, End
};

class ILightVolumeInjector {
 public:
  virtual ~ILightVolumeInjector() = default;
  virtual void UpdateAll(u32 a, u32 b, u8 flag) = 0;
  virtual void UpdateCascade(u32 a, u32 b, u32 cascade, u8 flag) = 0;
};

// The engine's propagation shader: technique word 0 the first switch,
// word 1 the second, word 5 time-slicing; the dispatch goes to the shader's
// recording context.
class CLPVPropagationSteps final : public ILightVolumePropagationShader {
 public:
  explicit CLPVPropagationSteps(orgl::CLPVPropagationShader* shader) : m_shader(shader) {}
  [[nodiscard]] bool Begin(bool timeSlicing) override;
  [[nodiscard]] bool BeginPass() override;
  void Dispatch(const SLightVolumeDispatch& dispatch) override;
  void ResetPass() override;
  void End() override;
  // The fade cells (count > 0 sets both); applied with the next dispatches.
  void SetFade(i32 count, f32 companion) {
    m_fadeCount = count;
    m_fadeCompanion = companion;
  }

 private:
  orgl::CLPVPropagationShader* m_shader;
  i32 m_fadeCount = 0;
  f32 m_fadeCompanion = 0.0f;
};

// What the frame injects from (pointers the frame keeps alive).
struct SLightVolumeInjection {
  const S_LPV_SHADOW_MAP* shadowMap = nullptr;
  const S_LPV_SHADOW_MAP* geometryMap = nullptr;
  const S_LPV_LIGHT* light = nullptr;
  f32 displacement = 0.0f, scatter = 0.0f;
  bool blendEnables[3] = {};
};

// Injection through CLPVRenderer::Inject into the renderer's volume; one
// cascade makes it the renderer's current cascade first. Nothing without a
// shadow map and light.
class CLPVInjectionSteps final : public ILightVolumeInjector {
 public:
  CLPVInjectionSteps(CLPVRenderer* renderer, CLPVVolume* volume) : m_renderer(renderer), m_volume(volume) {}
  void SetInjection(const SLightVolumeInjection& injection) { m_injection = injection; }
  void UpdateAll(u32 a, u32 b, u8 flag) override;
  void UpdateCascade(u32 a, u32 b, u32 cascade, u8 flag) override;

 private:
  CLPVRenderer* m_renderer;
  CLPVVolume* m_volume;
  SLightVolumeInjection m_injection;
};

struct SLightVolumeController {
  ILightVolumePropagationShader* shader = nullptr;
  ILightVolumeInjector* injector = nullptr;
  u32 pattern = 0;  // above 3 reads 0
  u8 frame = 0;     // 0-7
  u32 current = 0, previous = 0;
  u8 timeSlicing = 0;
};

// The cascade frame f of a pattern selects (the first allowed), or `keep`.
u32 SelectLightVolumeCascade(u32 pattern, u32 frame, u32 keep);
void ScheduleLightVolumeUpdate(SLightVolumeController* c, SLightVolumeObject* volume, u32 a, u32 b, u8 flag);
void PropagateLightVolumes(SLightVolumeController* c, SLightVolumeObject* volume, const SLightVolumePropagation& p);
void PropagateLightVolumeCascade(SLightVolumeController* c, SLightVolumeObject* volume,
                                 const SLightVolumePropagation& p, u32 cascade);

// The volume resource: holds two references (the volume's textures or
// views) and frees itself through its allocator when the last reference goes.
class CLightVolumeResource final : public orgl::CResource {
 public:
  // One reference; both held objects gain one. Null without memory.
  [[nodiscard]] static CLightVolumeResource* Create(orgl::IMemoryAllocator* allocator, orgl::CResource* a,
                                                    orgl::CResource* b);
  void Destroy() override;
  orgl::CResource* Held(u32 i) const { return i < 2 ? m_held[i] : nullptr; }

 private:
  CLightVolumeResource() = default;
  orgl::IMemoryAllocator* m_allocator = nullptr;
  orgl::CResource* m_held[2] = {};
};
// The resource class's destroy: releases the two references, destroys and frees.
void DestroyLightVolumeResource(CLightVolumeResource* resource);
