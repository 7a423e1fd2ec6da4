/*
 * Computes volumetric fog with compute passes over 3D textures. Lights are packed into the
 * structured buffers of the current set between BeginLights and EndLights, which hands their
 * counts to the shader. A frame then runs Begin, which fills the shader block from the camera and
 * settings, Render, which scatters light into the current volume while reading the history volume,
 * and End, which integrates on request and swaps the two volumes. The volumes and the previous
 * view-projection live in CVolumetricFogData, so one fog object can serve several views, while the
 * shader block, random state and light sets belong to the fog.
 */
#include "engine/environment/volumetric_fog.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>

#include "engine/core/noise.h"
#include "engine/core/system.h"
#include "engine/environment/choppy_water_tile.h"
#include "engine/gfx/buffer.h"
#include "engine/gfx/device.h"
#include "engine/gfx/texture.h"
#include "engine/shader/scene_environment.h"
#include "engine/shader/shader_accessory.h"

namespace orgl {

namespace {

constexpr u32 kUsageDynamicBuffer = 2;
constexpr u32 kFormatB8G8R8A8 = 1, kFormatRGBA16F = 3;
constexpr u32 kCpuWritable = 1;

// The twelve gradients of improved noise, in their usual order.
constexpr i8 kNoiseGradients[12][3] = {{1, 1, 0},  {-1, 1, 0},  {1, -1, 0}, {-1, -1, 0}, {1, 0, 1},  {-1, 0, 1},
                                       {1, 0, -1}, {-1, 0, -1}, {0, 1, 1},  {0, -1, 1},  {0, 1, -1}, {0, -1, -1}};

// Rounds up, so a partly filled group is still dispatched: 90 texels in groups of 8 give 97 / 8 =
// 12. d must not be 0.
u32 CeilDiv(u32 n, u32 d) { return (n + d - 1) / d; }

// Light records are written field by field: the bytes the tables leave
// "kept" keep whatever the buffer held.
void Put(u8* record, u32 offset, const void* data, u32 bytes) { std::memcpy(record + offset, data, bytes); }
void PutF(u8* record, u32 offset, f32 value) { Put(record, offset, &value, 4); }

void WriteHead(u8* r, const S_VOLUMETRIC_FOG_LIGHT& l) {
  // 2 means no shadow map; with one, the flag chooses between 1 and 0. Bytes 12 to 15 and 36 to 47
  // of the head are not written.
  PutF(r, 0, l.shadowIndex < 0 ? 2.0f : l.shadowFlag ? 1.0f : 0.0f);
  PutF(r, 4, f32(l.shadowIndex));
  PutF(r, 8, l.shadowValue);
  Put(r, 16, &l.colour, 16);
  PutF(r, 32, l.phase);
}

void WriteParallel(u8* r, const S_VOLUMETRIC_FOG_LIGHT& l) {
  if (l.kind != eVFL_PARALLEL) return;
  WriteHead(r, l);
  // Without extra data the record ends after the head, yet AddLight still counts the light.
  if (!l.extra) return;
  const f32* extra = static_cast<const f32*>(l.extra);
  const f32 direction[4] = {-extra[0], -extra[1], -extra[2], -extra[3]};
  Put(r, 48, direction, 16);
  Put(r, 64, extra + 4, 16);
  PutF(r, 80, f32(l.cascadeCount));
  // Cascade 0 is always there; the others as the count says.
  const u32 cascades = std::clamp<u32>(l.cascadeCount, 1, 4);
  for (u32 i = 0; i < cascades; ++i) {
    Put(r, 96 + 64 * i, &l.cascadeMatrices[i], 64);
    Put(r, 368 + 16 * i, &l.cascadeVectors[i], 16);
  }
  // Split j separates cascades j and j + 1.
  for (u32 j = 0; j < 3; ++j)
    PutF(r, 352 + 4 * j, l.cascadeCount >= j + 2 ? l.cascadeSplits[j] : CVolumetricFog::kNoSplit);
  PutF(r, 364, l.cascadeValue);
}

void WriteCompactPoint(u8* r, const S_VOLUMETRIC_FOG_LIGHT& l) {
  WriteHead(r, l);
  // Point and spot lights have no cascades, so they reuse the first matrix as storage: row 0 here,
  // and rows 1 to 3 for spots.
  Put(r, 48, l.cascadeMatrices[0].m[0], 16);  // the position
}

void WriteCompactSpot(u8* r, const S_VOLUMETRIC_FOG_LIGHT& l) {
  WriteCompactPoint(r, l);
  Put(r, 64, l.cascadeMatrices[0].m[1], 48);  // the three further vectors
}

void WritePoint(u8* r, const S_VOLUMETRIC_FOG_LIGHT& l) {
  if (l.kind != eVFL_POINT) return;
  WriteCompactPoint(r, l);
  if (l.extra) Put(r, 64, l.extra, 64);
}

void WriteSpot(u8* r, const S_VOLUMETRIC_FOG_LIGHT& l) {
  if (l.kind != eVFL_SPOT) return;
  WriteCompactSpot(r, l);
  // The full spot record is the compact one (112 bytes) with 96 more behind it, so both forms
  // agree on the leading bytes.
  if (l.extra) Put(r, 112, l.extra, 96);
}

// Allocates T (allocation tag 27) with the engine's device and allocator
// where none is given; null when there is no allocator or no memory.
template <class T>
T* NewEnvironmentObject(CDX11GraphicsDevice* device, IMemoryAllocator* allocator) {
  if (!allocator) allocator = g_pSystem ? g_pSystem->GetAllocator() : nullptr;
  T* object = allocator ? NewObject<T>(allocator, kAllocTagEnvironment) : nullptr;
  if (!object) return nullptr;
  object->m_allocator = allocator;
  object->m_device = device ? device : GetGraphicsDevice();
  return object;
}

}  // namespace

// ---- data ----------------------------------------------------------------------------------------------

CVolumetricFogData* CVolumetricFogData::Create(CDX11GraphicsDevice* device, IMemoryAllocator* allocator) {
  CVolumetricFogData* data = NewEnvironmentObject<CVolumetricFogData>(device, allocator);
  if (!data) return nullptr;
  data->m_refCount = 1;
  return data;
}

void CVolumetricFogData::Destroy() {
  for (CDX11VolumeTexture*& v : m_volumes) HoldResource(&v, static_cast<CDX11VolumeTexture*>(nullptr));
  DeleteObject(m_allocator, this);
}

// Each new volume is made before the old one is released. A failure stops at once: slots already
// replaced keep their new volume and the rest keep what they had.
bool CVolumetricFogData::CreateVolumes(u32 width, u32 height, u32 depth) {
  for (CDX11VolumeTexture*& slot : m_volumes) {
    CDX11VolumeTexture* v =
        m_device ? m_device->CreateVolumeTexture(width, height, depth, 1, kFormatRGBA16F, true) : nullptr;
    if (!v) return false;
    if (slot) ReleaseResourceRef(slot);
    slot = v;
  }
  return true;
}

// Exchanges the pointers alone; no texels are copied and no reference changes hands.
void CVolumetricFogData::SwapVolumes() { std::swap(m_volumes[eVOL_CURRENT], m_volumes[eVOL_HISTORY]); }

// ---- fog -----------------------------------------------------------------------------------------------

CVolumetricFog* CVolumetricFog::Create(CDX11GraphicsDevice* device, IMemoryAllocator* allocator, bool compact,
                                       u32 parallelCapacity, u32 pointCapacity, u32 spotCapacity, u32 setCount) {
  CVolumetricFog* fog = NewEnvironmentObject<CVolumetricFog>(device, allocator);
  if (!fog) return nullptr;
  // The argument may have been null and replaced by the engine's device, so the loop below has to
  // use the object's device.
  device = fog->m_device;
  fog->m_compact = compact ? 1 : 0;
  // At least one set: Render rotates through them.
  fog->m_setCount = std::clamp<u32>(setCount, 1, kMaxSets);
  const u32 capacities[kKinds] = {parallelCapacity, pointCapacity, spotCapacity};
  const u32 sizes[kKinds] = {kParallelRecordBytes, compact ? kCompactPointRecordBytes : kPointRecordBytes,
                             compact ? kCompactSpotRecordBytes : kSpotRecordBytes};
  const char* const names[kKinds] = {"VF_PARALLEL_S_BUFFER %d", "VF_POINT_S_BUFFER %d", "VF_SPOT_S_BUFFER %d"};
  for (u32 s = 0; s < fog->m_setCount && device; ++s)
    for (u32 k = 0; k < kKinds; ++k) {
      // Multiplied in 64 bits, because capacity times record size can pass 32 bits and wrap to a
      // small buffer. Such a kind, or one with capacity 0, gets no buffer and AddLight refuses its
      // lights.
      const u64 bytes = u64{capacities[k]} * sizes[k];
      if (bytes == 0 || bytes > 0xFFFFFFFFu) continue;
      CDX11Buffer* b = device->CreateStructuredBuffer(nullptr, u32(bytes), sizes[k], kUsageDynamicBuffer,
                                                      plat::gpu::BIND_SHADER_RESOURCE);
      if (b) (void)SetResourceDebugName(b->m_buffer.get(), names[k], int(s));
      fog->m_buffers[s][k] = b;
    }
  std::copy(capacities, capacities + kKinds, fog->m_capacities);
  AddResourceRef(fog);
  (void)fog->CreateNoiseTexture();
  return fog;
}

void CVolumetricFog::Destroy() {
  assert(!m_data && "a fog is destroyed between frames");
  HoldResource(&m_noise, static_cast<CDX11Texture*>(nullptr));
  HoldResource(&m_shader, static_cast<CVolumetricFogShader*>(nullptr));
  for (auto& set : m_buffers)
    for (CDX11Buffer*& b : set) HoldResource(&b, static_cast<CDX11Buffer*>(nullptr));
  DeleteObject(m_allocator, this);
}

bool CVolumetricFog::CreateNoiseTexture() {
  // Rows 0 to 255 hold hashed lattice corners and row 256 the gradients, so the texture needs at
  // least 257 rows of 256 texels.
  CDX11Texture* t =
      m_device ? m_device->CreateRenderTarget(kNoiseWidth, kNoiseHeight, kFormatB8G8R8A8, 1, kCpuWritable) : nullptr;
  if (!t) return false;
  if (m_noise) ReleaseResourceRef(m_noise);
  m_noise = t;
  S_LOCKED_TEXTURE locked;
  if (t->Lock(0, 0, kLockWrite, nullptr, &locked) && locked.data) {
    const u8* p = kReferenceNoisePermutation;
    u8* base = static_cast<u8*>(locked.data);
    for (u32 y = 0; y < 256; ++y) {
      // Rows are found by the locked pitch, which can be wider than 256 x 4 bytes.
      u8* row = base + u64{y} * locked.rowPitch;
      for (u32 x = 0; x < 256; ++x) {
        // This runs the first two hash steps of improved noise ahead of time: one texel holds the
        // hashes of the four corners (x, y), (x, y + 1), (x + 1, y) and (x + 1, y + 1). One fetch
        // then replaces several table lookups, and the masks make the pattern repeat every 256
        // cells.
        const u32 a = p[x], b = p[(x + 1) & 255];
        row[4 * x + 0] = p[(a + y) & 255];
        row[4 * x + 1] = p[(a + y + 1) & 255];
        row[4 * x + 2] = p[(b + y) & 255];
        row[4 * x + 3] = p[(b + y + 1) & 255];
      }
    }
    u8* gradients = base + u64{256} * locked.rowPitch;
    for (u32 x = 0; x < 256; ++x) {
      const i8* g = kNoiseGradients[p[x] % 12];
      // Maps -1, 0 and 1 to the bytes 0, 127 and 254, so the reader has to undo the same scale and
      // offset.
      for (u32 c = 0; c < 3; ++c) gradients[4 * x + c] = u8((g[c] + 1) * 127);
      gradients[4 * x + 3] = 127;
    }
    t->Unlock(0, 0);
  }
  // Making the texture also restarts the random sequence and empties the light lists.
  m_random = kNoiseSeed;
  std::fill(m_counts, m_counts + kKinds, 0u);
  return true;
}

void CVolumetricFog::SetShader(CVolumetricFogShader* shader) { HoldResource(&m_shader, shader); }

u32 CVolumetricFog::NextRandom() {
  // A linear congruential step modulo 2^32. The upper half is returned because the low bits of
  // such a generator repeat quickly; results run from 0 to 65535. A state of 1 becomes 69070 and
  // returns 1.
  m_random = m_random * 69069u + 1u;
  return m_random >> 16;
}

bool CVolumetricFog::BeginLights() {
  std::fill(m_counts, m_counts + kKinds, 0u);
  return true;
}

// Writes one light into the next free record of its kind in the current set. False means that the
// kind is full, has no buffer or could not be locked.
bool CVolumetricFog::AddLight(const S_VOLUMETRIC_FOG_LIGHT& light) {
  const u32 k = light.kind == eVFL_PARALLEL ? 0 : light.kind == eVFL_POINT ? 1 : 2;
  if (m_counts[k] >= m_capacities[k]) return false;
  // Another kind that gets this far is reported as taken, but writes nothing and leaves the counts
  // alone.
  if (light.kind != eVFL_PARALLEL && light.kind != eVFL_POINT && light.kind != eVFL_SPOT) return true;
  CDX11Buffer* buffer = m_buffers[m_currentSet][k];
  const u32 stride = k == 0   ? kParallelRecordBytes
                     : k == 1 ? (m_compact ? kCompactPointRecordBytes : kPointRecordBytes)
                              : (m_compact ? kCompactSpotRecordBytes : kSpotRecordBytes);
  void* at = nullptr;
  // A buffer that could not be made takes no lights.
  if (!buffer || !buffer->Lock(m_counts[k] * stride, stride, kLockReadWrite, &at)) return false;
  u8* record = static_cast<u8*>(at);
  if (k == 0) {
    WriteParallel(record, light);
  } else if (k == 1) {
    m_compact ? WriteCompactPoint(record, light) : WritePoint(record, light);
  } else {
    m_compact ? WriteCompactSpot(record, light) : WriteSpot(record, light);
  }
  buffer->Unlock();
  // Counted after the write, so a failed lock leaves the slot free for the next light.
  ++m_counts[k];
  return true;
}

// Must follow the last AddLight and come before Render, whose commits send these counts to the
// shader.
void CVolumetricFog::EndLights() {
  if (!m_shader) return;
  std::copy(m_counts, m_counts + kKinds, m_shader->Block().lightCounts);
}

// Covers the whole volume with thread groups; groupZ 0 means a single layer of groups. A volume of
// 160 x 90 x 64 with groups of 8, 8 and 4 gives 20 x 12 x 16. The callers make sure that m_shader
// is set.
void CVolumetricFog::Dispatch(CDX11VolumeTexture* volume, u32 groupX, u32 groupY, u32 groupZ) {
  if (!volume) return;
  const S_TEXTURE_BINDING& b = volume->m_binding;
  m_shader->m_context->Dispatch(CeilDiv(b.width, groupX), CeilDiv(b.height, groupY),
                                groupZ ? CeilDiv(b.depth, groupZ) : 1);
}

// Begins and ends the shader itself, so it belongs outside a frame's Begin and End.
void CVolumetricFog::ClearVolumes(CVolumetricFogData* data) {
  if (!m_shader || !data || !m_shader->Begin()) return;
  m_shader->ResolvePassCount();
  if (m_shader->BeginPass(CVolumetricFogShader::ePASS_CLEAR)) {
    for (CDX11VolumeTexture* v : data->m_volumes) {
      m_shader->SetIntegrationVolumes(v, nullptr);
      m_shader->SetClearValue(0.0f, 0.0f, 0.0f, 0.0f);
      m_shader->CommitChanges();
      Dispatch(v, 16, 16, 0);
    }
    m_shader->UnbindResources();
  }
  m_shader->EndPass();
  m_shader->End();
}

// Prepares the shader block for one view and opens the frame. On false m_data is not set by this
// call, so with no frame open Render refuses and End leaves the shader alone.
bool CVolumetricFog::Begin(CVolumetricFogData* data, const S_CAMERA& camera,
                           const S_VOLUMETRIC_FOG_SETTINGS& settings) {
  assert(data);
  const f32 n = camera.nearZ, f = camera.farZ, d = settings.depthFraction;
  const f32 t = std::tan(camera.fieldOfView * 0.5f);
  S_FLOAT_MATRIX44 cameraToWorld;
  MatrixInverse(&cameraToWorld, nullptr, &camera.view);
  const f32 c = settings.scatterSetting;
  const f32 scatterTerm = c != 0.0f ? 0.01f / (c + 0.1f) : 0.0f;
  f32 increments[3];
  // The drift is added once per Begin, whatever time has passed: a drift of 0.2 with a depth
  // fraction of 0.5 moves the offset by -0.2.
  for (u32 i = 0; i < 3; ++i) increments[i] = -(settings.noiseDrift[i] * d + settings.noiseDrift[i] * 0.5f);
  // -1 marks jitter as off; Render tests the sign.
  const f32 jitter = settings.jitter ? f32(NextRandom()) : -1.0f;
  // While the data still holds the identity as its previous matrix, -1 goes out in place of the
  // history weight.
  const f32 weight = MatrixEquals(&data->m_previousViewProjection, &kIdentityMatrix) ? -1.0f : settings.historyWeight;
  if (!m_shader) return false;

  S_VOLUMETRIC_FOG_BLOCK& block = m_shader->Block();
  block.cameraToWorld = cameraToWorld;
  block.previousViewProjection = data->m_previousViewProjection;
  // Stored after the block has taken the old matrix; the other way round would lose the previous
  // frame's view.
  data->m_previousViewProjection = camera.viewProjection;
  block.frustum[0] = t * camera.aspect;
  block.frustum[1] = t;
  block.frustum[2] = n;
  block.frustum[3] = f;
  // Reversed depth swaps the roles of near and far.
  const bool reversed = camera.flags & kCameraReversedDepth;
  const f32 p = reversed ? f : n, q = reversed ? n : f;
  // With near 1 and far 5 this gives A = 1.25 and B = -1.25, and with reversed depth A = -1.25 and
  // B = 0.25. Near and far must differ.
  block.depthA = (q * p / (q - p)) / n;
  block.depthB = q / (p - q);
  block.depthRatio = d * f / n;
  // The natural logarithm of depthRatio, so near and the scaled far distance must both be above 0.
  block.logDepthRange = std::log(d * f) - std::log(n);
  block.eye[0] = camera.eye.x;
  block.eye[1] = camera.eye.y;
  block.eye[2] = camera.eye.z;
  block.eye[3] = d;
  block.jitter = jitter;
  block.historyWeight = weight;
  block.one = 1.0f;
  for (u32 i = 0; i < 3; ++i) {
    // Offsets wrap upwards only: one drifting below 0 keeps falling.
    block.noiseOffset[i] += increments[i];
    if (block.noiseOffset[i] > kNoiseOffsetWrap) block.noiseOffset[i] = 0.0f;
  }
  block.scatterTerm = scatterTerm;
  block.wordA = settings.wordA;
  block.wordB = settings.wordB;
  // Kept apart because Render overwrites the block's jitter between passes.
  m_beginJitter = jitter;
  if (!m_shader->Begin()) return false;
  // Borrowed until End without taking a reference, so the data has to outlive the frame.
  m_data = data;
  return true;
}

bool CVolumetricFog::SetShadowInputs(const S_TEXTURE_BINDING* input0, const S_TEXTURE_BINDING* input1,
                                     const S_TEXTURE_BINDING* input2, const S_TEXTURE_BINDING* input3) {
  // Plain pointers, read later by Render and kept until the next call, so the bindings must stay
  // alive until then.
  m_shadowInputs[0] = input0;
  m_shadowInputs[1] = input1;
  m_shadowInputs[2] = input2;
  m_shadowInputs[3] = input3;
  return true;
}

bool CVolumetricFog::SetExtraTextures(CDX11Texture* texture0, CDX11Texture* texture1, CDX11Texture* texture2) {
  m_extraTextures[0] = texture0;
  m_extraTextures[1] = texture1;
  m_extraTextures[2] = texture2;
  return true;
}

// Runs 1 + extraIterations scatter passes between Begin and End. With 2 extra, the first pass gets
// history weight -1 and the next two the weight from Begin, each blending with the pass before it.
bool CVolumetricFog::Render(u32 extraIterations) {
  if (!m_data || !m_shader) return false;
  CVolumetricFogShader* s = m_shader;
  S_VOLUMETRIC_FOG_BLOCK& block = s->Block();
  const f32 weight = block.historyWeight;
  if (extraIterations > 0) block.historyWeight = -1.0f;
  for (u32 i = 0; i <= extraIterations; ++i) {
    s->ResolvePassCount();
    if (s->BeginPass(CVolumetricFogShader::ePASS_SCATTER)) {
      if (i > 0) {
        // Each further pass reads the previous pass's result.
        m_data->SwapVolumes();
        block.historyWeight = weight;
        // Begin has already stored this frame's matrix in the data, so the history is now looked
        // up with the view that produced it.
        block.previousViewProjection = m_data->m_previousViewProjection;
        block.jitter = m_beginJitter >= 0.0f ? f32(NextRandom()) : 0.0f;
      }
      s->SetScatteringVolumes(m_data->GetCurrent(), m_data->GetHistory());
      for (u32 k = 0; k < kKinds; ++k) s->SetLightBuffer(k, m_buffers[m_currentSet][k]);
      s->SetNoiseTexture(m_noise);
      // The shader keeps plain copies: absent inputs are cleared there too,
      // so no view of an earlier frame is bound again.
      s->SetShadowMap(m_shadowInputs[0]);
      s->SetShadowInputPair(m_shadowInputs[1], m_shadowInputs[3]);
      s->SetShadowInput2(m_shadowInputs[2]);
      for (u32 e = 0; e < CVolumetricFogShader::kExtraTextures; ++e) s->SetExtraTexture(e, m_extraTextures[e]);
      s->CommitChanges();
      Dispatch(m_data->GetCurrent(), 8, 8, 4);
      // The next pass or the integration reads the volume just written, and Direct3D 11 does not
      // let a resource be bound for writing and reading at once.
      s->UnbindResources();
    }
    s->EndPass();
  }
  // The next frame's lights go to another set, so the CPU does not write records the GPU may still
  // be reading. With a single set the index stays 0.
  m_currentSet = m_currentSet + 1 == m_setCount ? 0 : m_currentSet + 1;
  return true;
}

void CVolumetricFog::Integrate(CVolumetricFogData* data) {
  m_shader->ResolvePassCount();
  if (m_shader->BeginPass(CVolumetricFogShader::ePASS_INTEGRATE)) {
    m_shader->SetIntegrationVolumes(data->GetIntegrated(), data->GetCurrent());
    m_shader->CommitChanges();
    Dispatch(data->GetIntegrated(), 16, 16, 0);
    m_shader->UnbindResources();
  }
  m_shader->EndPass();
}

void CVolumetricFog::End(bool integrate) {
  if (!m_data || !m_shader) {
    m_data = nullptr;
    return;
  }
  // Integration reads the current volume, so it has to come before the swap. After the swap this
  // frame's result is the history that the next frame reads.
  if (integrate) Integrate(m_data);
  m_data->SwapVolumes();
  m_data = nullptr;
  m_shader->End();
}

}  // namespace orgl
