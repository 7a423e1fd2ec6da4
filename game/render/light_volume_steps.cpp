/*
 * Drives one frame of light propagation over double-buffered volume textures.
 * ScheduleLightVolumeUpdate picks a cascade and calls the injector, and PropagateLightVolumes then
 * reads that choice back from the controller, so scheduling comes first in a time-sliced frame.
 * Propagation alternates sets A and B between their banks, sends its last iteration to the
 * accumulation set and flips that set once at the end. The engine adapters further down turn an
 * SLightVolumeDispatch into shader cells and a dispatch, and the schedule's calls into
 * CLPVRenderer::Inject.
 */
#include "game/render/light_volume_steps.h"

#include <algorithm>
#include <cassert>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>

#include "engine/gfx/context.h"
#include "engine/gfx/recording_context.h"
#include "engine/gfx/texture.h"
#include "engine/shader/lpv_shaders.h"

// The lowest cascade whose bit is set wins. Pattern 2 (0xAA550000) in frame 1: byte 0xAA has bit 6
// clear, byte 0x55 has it set, so the result is cascade 1.
u32 SelectLightVolumeCascade(u32 pattern, u32 frame, u32 keep) {
  const u32 word = kLightVolumeSlicingPatterns[pattern < 4 ? pattern : 0];
  for (u32 k = 0; k < 4; ++k) {
    const u32 byte = (word >> (24 - 8 * k)) & 0xFF;
    if ((byte >> (7 - (frame & 7))) & 1) return k;
  }
  return keep;
}

void ScheduleLightVolumeUpdate(SLightVolumeController* c, SLightVolumeObject* volume, u32 a, u32 b, u8 flag) {
  if (!c || !volume) return;
  if (!c->timeSlicing) {
    if (c->injector) c->injector->UpdateAll(a, b, flag);
    return;
  }
  // previous has to be taken before current is overwritten, because propagation hands it to the
  // shader. The frame counter moves last, so the first call uses frame 0.
  c->previous = c->current;
  c->current = SelectLightVolumeCascade(c->pattern, c->frame, c->current);
  if (c->injector) c->injector->UpdateCascade(a, b, c->current, flag);
  c->frame = static_cast<u8>((c->frame + 1) & 7);
}

void PropagateLightVolumes(SLightVolumeController* c, SLightVolumeObject* volume, const SLightVolumePropagation& p) {
  if (!c || !volume) return;
  if (c->timeSlicing) {
    PropagateLightVolumeCascade(c, volume, p, c->current);
  } else {
    const u32 n = std::min(volume->cascadeCount, kMaxLightVolumeCascades);
    for (u32 k = 0; k < n; ++k) PropagateLightVolumeCascade(c, volume, p, k);
  }
  // One flip after the whole loop: the last iteration of each cascade writes the same other bank,
  // and a flip inside the loop would spread the cascades over both.
  if (SLightVolumeSet* acc = volume->sets[eLPV_SET_ACCUMULATION]) acc->SwapBanks();
}

void PropagateLightVolumeCascade(SLightVolumeController* c, SLightVolumeObject* volume,
                                 const SLightVolumePropagation& p, u32 cascade) {
  SLightVolumeSet* a = volume ? volume->sets[eLPV_SET_A] : nullptr;
  SLightVolumeSet* b = volume ? volume->sets[eLPV_SET_B] : nullptr;
  if (!c || !c->shader || !a || !b || cascade >= kMaxLightVolumeCascades) return;
  SLightVolumeSet* acc = volume->sets[eLPV_SET_ACCUMULATION];
  // Both sets start from bank 0 for each cascade, the bank Inject also resets to before it draws.
  a->ResetBank();
  b->ResetBank();
  orgl::S_FLOAT_MATRIX44 inverse, matrix;
  orgl::S_FLOAT_VECTOR4 determinant;
  MatrixInverse(&inverse, &determinant, &volume->first[cascade]);
  Mat44Multiply(&matrix, &inverse, &volume->second[cascade]);
  // Base 2 with perCascade 1 gives 2, 3, 4 and 5 iterations for cascades 0 to 3. A count of zero
  // or less skips the loop, but Begin is still matched by End.
  const i32 n = p.baseIterations + p.perCascade * static_cast<i32>(cascade);
  if (!c->shader->Begin(c->timeSlicing != 0)) return;
  for (i32 i = 0; i < n; ++i) {
    if (c->shader->BeginPass()) {
      const bool last = i == n - 1;
      SLightVolumeDispatch d{};
      for (u32 ch = 0; ch < 3; ++ch) {
        d.sources[ch] = a->Channel(a->m_currentBank, ch);
        d.destinations[ch] = a->Channel(a->OtherBank(), ch);
      }
      d.sources[3] = b->Current();
      d.destinations[3] = b->m_textures[b->OtherBank()];
      // The final result goes to the accumulation's other bank while d.accumulation still offers
      // the current one for reading. Without an accumulation set it stays in set B.
      if (last && acc) d.destinations[3] = acc->m_textures[acc->OtherBank()];
      d.accumulation = acc ? acc->Current() : nullptr;
      for (u32 k = 0; k < 2; ++k) {
        SLightVolumeSet* in = volume->sets[eLPV_SET_INPUT_A + k];
        d.inputs[k] = in ? in->Current() : nullptr;
      }
      d.cascade = cascade;
      d.previousCascade = c->timeSlicing ? c->previous : 0;
      d.iteration = static_cast<u32>(i);
      d.iterations = static_cast<u32>(n);
      d.volumeSize = volume->volumeSize;
      d.strength = p.strength;
      d.option0 = p.switchA;
      d.switchB = p.switchB;
      d.further[0] = p.further[0];
      d.further[1] = p.further[1];
      d.lastIteration = last ? p.lastIteration : -1.0f;
      // Points at a local of this call, so a shader has to use it inside Dispatch and must not
      // keep it.
      d.matrix = last ? &matrix : nullptr;
      c->shader->Dispatch(d);
      c->shader->ResetPass();
    }
    // The banks flip even when BeginPass fails, so they follow the iteration count and not the
    // number of dispatches.
    a->SwapBanks();
    b->SwapBanks();
  }
  c->shader->End();
}

void MakeLightVolumeObject(const CLPVVolume& lpv, SLightVolumeObject* out) {
  assert(out);
  *out = SLightVolumeObject{};
  // Matched by step, not by position: the sets put Propagate second, while the volume's steps have
  // Accumulate there.
  out->sets[eLPV_SET_A] = lpv.GetStepBuffers(eLPV_INJECTION);
  out->sets[eLPV_SET_B] = lpv.GetStepBuffers(eLPV_PROPAGATE);
  out->sets[eLPV_SET_ACCUMULATION] = lpv.GetStepBuffers(eLPV_ACCUMULATE);
  out->sets[eLPV_SET_INPUT_A] = lpv.GetStepBuffers(eLPV_GEOMETRY);
  out->sets[eLPV_SET_INPUT_B] = lpv.GetStepBuffers(eLPV_REFLECT);
  out->cascadeCount = std::min(lpv.GetCascadeCount(), kMaxLightVolumeCascades);
  for (u32 c = 0; c < out->cascadeCount; ++c) {
    out->first[c] = lpv.GetWorldToGrid(c);
    out->second[c] = lpv.GetPreviousWorldToGrid(c);
  }
  for (u32 c = out->cascadeCount; c < kMaxLightVolumeCascades; ++c) out->first[c] = out->second[c] = orgl::kIdentityMatrix;
  out->volumeSize = lpv.GetGridSize(2);
}

SLightVolumePropagation MakeLightVolumePropagation(const u32* record, u32 steps) {
  // The words carry raw float bits: 1.0f is stored as 0x3F800000, which a numeric cast would turn
  // into 1065353216. A null record reads as zeros.
  auto f = [record](u32 i) { return record ? std::bit_cast<f32>(record[i]) : 0.0f; };
  auto w = [record](u32 i) { return record ? record[i] : 0u; };
  const f32 scale = f(9);
  // clamp alone would let NaN through, since both of its comparisons are false for NaN.
  f32 last = f(13);
  // NaN reads 0 (the shader's interpolation weight must stay in 0-1).
  last = std::isnan(last) ? 0.0f : std::clamp(last, 0.0f, 1.0f);
  SLightVolumePropagation p{};
  p.baseIterations = static_cast<i32>(steps);
  p.strength = f(6) * scale;
  p.switchA = w(12) != 0;
  p.switchB = w(14) != 0;
  p.further[0] = f(7) * scale;
  p.further[1] = f(8) * scale;
  p.perCascade = static_cast<i32>(w(15));
  p.lastIteration = last;
  // A count of -1 fails the > 0 test in CLPVPropagationSteps::Dispatch, so handing it to SetFade
  // writes no fade cells.
  p.count = -1;
  p.companion = 0.1f;
  return p;
}

// The object is placed by hand in the allocator's memory, so Destroy has to run the destructor and
// free it the same way. Either held object may be null.
CLightVolumeResource* CLightVolumeResource::Create(orgl::IMemoryAllocator* allocator, orgl::CResource* a,
                                                   orgl::CResource* b) {
  if (!allocator) return nullptr;
  void* memory = allocator->AllocAligned(sizeof(CLightVolumeResource), alignof(CLightVolumeResource),
                                         &orgl::kAllocInfoGame);
  if (!memory) return nullptr;
  auto* resource = new (memory) CLightVolumeResource();
  resource->m_allocator = allocator;
  resource->m_refCount = 1;
  orgl::CResource* held[2] = {a, b};
  for (u32 k = 0; k < 2; ++k) {
    if (held[k]) orgl::AddResourceRef(held[k]);
    resource->m_held[k] = held[k];
  }
  return resource;
}

void CLightVolumeResource::Destroy() {
  for (orgl::CResource*& h : m_held) {
    if (h) orgl::ReleaseResourceRef(h);
    h = nullptr;
  }
  // Copied out first because the member ends with the object, and Free still needs it after the
  // destructor.
  orgl::IMemoryAllocator* allocator = m_allocator;
  this->~CLightVolumeResource();
  allocator->Free(this);
}

// Goes straight to Destroy without looking at the reference count, so no other holder may still
// use the object.
void DestroyLightVolumeResource(CLightVolumeResource* resource) {
  if (resource) resource->Destroy();
}

// ---- the engine's shaders behind the interfaces --------------------------------------------------------

bool CLPVPropagationSteps::Begin(bool timeSlicing) {
  if (!m_shader) return false;
  m_shader->SetOption5(timeSlicing);
  return m_shader->BeginWithOptions(nullptr, 0);
}

bool CLPVPropagationSteps::BeginPass() { return m_shader && m_shader->BeginPassEx(nullptr, 0); }

// Needs a shader but doesn't test for one: PropagateLightVolumeCascade gets here only after
// BeginPass returned true, which takes a non-null m_shader.
void CLPVPropagationSteps::Dispatch(const SLightVolumeDispatch& d) {
  using orgl::CLPVPropagationShader;
  CLPVPropagationShader* s = m_shader;
  s->SetSources(d.sources[0], d.sources[1], d.sources[2], d.sources[3]);
  s->SetDestinations(d.destinations[0], d.destinations[1], d.destinations[2], d.destinations[3]);
  s->SetExtraSources(d.inputs[0], d.inputs[1]);
  s->SetExtraTexture(d.accumulation ? &d.accumulation->m_binding : nullptr);
  s->SetOption0(d.option0 != 0);
  s->SetOption1(d.switchB != 0);
  s->m_cells[CLPVPropagationShader::eLP_CASCADE_LEVEL].Set(static_cast<i32>(d.cascade));
  s->m_cells[CLPVPropagationShader::eLP_PREV_UPDATE_LEVEL].Set(static_cast<i32>(d.previousCascade));
  s->m_cells[CLPVPropagationShader::eLP_ITERATE_COUNT].Set(static_cast<i32>(d.iteration));
  s->m_cells[CLPVPropagationShader::eLP_ITERATE_MAX].Set(static_cast<i32>(d.iterations));
  s->m_cells[CLPVPropagationShader::eLP_LPV_DEPTH].Set(static_cast<i32>(d.volumeSize));
  s->m_cells[CLPVPropagationShader::eLP_FLUX_AMPLIFIER].Set(d.strength);
  s->m_cells[CLPVPropagationShader::eLP_OCCLUSION_AMPLIFIER].Set(d.further[0]);
  s->m_cells[CLPVPropagationShader::eLP_REFLECT_AMPLIFIER].Set(d.further[1]);
  s->m_cells[CLPVPropagationShader::eLP_INTERPOLATE].Set(d.lastIteration);
  s->m_cells[CLPVPropagationShader::eLP_USE_VOXEL_INFO].Set(0);
  // Only the last iteration carries a matrix; in the others the cell keeps what it held.
  if (d.matrix) {
    static_assert(sizeof(orgl::S_FLOAT_MATRIX44) == sizeof(orgl::S_LPV_VALUE_CELL::words));
    std::memcpy(s->m_cells[CLPVPropagationShader::eLP_NEW_TO_OLD].words, d.matrix, sizeof(*d.matrix));
  }
  if (m_fadeCount > 0) {
    s->m_cells[CLPVPropagationShader::eLP_FADE_START].Set(m_fadeCount);
    s->m_cells[CLPVPropagationShader::eLP_FADE_FACTOR].Set(m_fadeCompanion);
  }
  s->CommitChanges();
  u32 x = 0, y = 0, z = 0;
  // Without a group count or a context the dispatch is skipped silently, and the caller still
  // flips its banks.
  if (s->GetDispatchSize(&x, &y, &z) && s->m_context) s->m_context->Dispatch(x, y, z);
}

void CLPVPropagationSteps::ResetPass() {
  if (m_shader) m_shader->ResetPass();
}

void CLPVPropagationSteps::End() {
  if (!m_shader) return;
  m_shader->EndPass();
  m_shader->End();
}

// The arguments are ignored; the inputs come from the latest SetInjection.
void CLPVInjectionSteps::UpdateAll(u32, u32, u8) {
  if (!m_renderer || !m_injection.shadowMap || !m_injection.light) return;
  m_renderer->Inject(m_volume, *m_injection.shadowMap, m_injection.geometryMap, *m_injection.light,
                     m_injection.displacement, m_injection.scatter, m_injection.blendEnables);
}

void CLPVInjectionSteps::UpdateCascade(u32 a, u32 b, u32 cascade, u8 flag) {
  if (!m_renderer) return;
  // Inject takes no cascade argument, so the choice travels through the renderer and has to be set
  // first. It counts for a renderer with the single-cascade flag; without the flag Inject fills
  // every cascade.
  m_renderer->SetCurrentCascade(cascade);
  UpdateAll(a, b, flag);
}
