// GPU particle elements: their buffers, the compute passes of a time step,
// the draw preparation and the attribute dispatch of the GPU children.
#include "engine/effect/gpu_element.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "engine/core/maths.h"
#include "engine/effect/effect_camera.h"
#include "engine/effect/effect_element.h"
#include "engine/effect/effect_noise.h"
#include "engine/effect/effect_shape.h"
#include "engine/effect/gpu_emission.h"
#include "engine/effect/gpu_particle_manager.h"
#include "engine/effect/particle_emitter.h"
#include "engine/gfx/buffer.h"
#include "engine/gfx/device.h"
#include "engine/gfx/shader.h"
#include "engine/gfx/texture.h"
#include "engine/scene/model_attachment.h"

namespace orgl {
namespace {

// Two GiB, held in 64 bits so that sizes are compared before they are narrowed to the u32 that
// buffer creation takes.
constexpr u64 kGeMaxBuffer = u64{1} << 31;

// May be null. The step functions and PrepareGpuDraw then return true without doing anything, and
// the calls without a result just leave.
CDX11GPUParticleShaderManager* GeManager(const S_EFFECT_ELEMENT* e) {
  return static_cast<CDX11GPUParticleShaderManager*>(e->gpuManager);
}
CDX11Buffer* GeParticles(const S_EFFECT_ELEMENT* e) { return static_cast<CDX11Buffer*>(e->gpuParticleBuffer); }
// A missing buffer gives a null view, which leaves the slot unbound.
plat::gpu::UnorderedAccessView* GeUav(void* buffer) {
  return buffer ? static_cast<CDX11Buffer*>(buffer)->m_uav.get() : nullptr;
}
// Byte offset of a record from the start of the body.
u32 GeAddress(S_EFFECT_ELEMENT* e, const void* record) {
  // The shaders receive records as offsets into the body, not as pointers. A missing body or
  // record gives 0, the same value as the start of the body.
  const u8* body = ElementBody(e);
  if (!body || !record) return 0;
  return static_cast<u32>(static_cast<const u8*>(record) - body);
}
S_EFFECT_ELEMENT* GeMain(S_EFFECT_ELEMENT* e) {
  return ResolveOffset<S_EFFECT_ELEMENT>(reinterpret_cast<const i32*>(reinterpret_cast<u8*>(e) + kGpuChildMain));
}
// The particle records are followed by a 20-byte tail, and the counter is its last word. With a
// stride of 64 and 100 particles it sits at 6416 in a buffer of 6420 bytes. CreateGpuResources
// keeps the total under 2 GiB, so callers may narrow the result.
u64 GeCounterOffset(S_EFFECT_ELEMENT* e) { return u64{ElementStride(e)} * e->particleCount + 16; }

// One group's shader of a kind with its handles; without a context nothing
// is recorded (the deferred passes), the decisions stay the same.
class CGpuPass {
 public:
  // The shader is set on construction, so a pass object has to exist before its dispatch. GeEnd
  // unsets the shader afterwards.
  CGpuPass(CDX11GPUParticleShaderManager* m, CDX11SynergisticGraphicsContext* ctx, u32 group, u32 kind)
      : m_manager(m), m_context(ctx), m_group(group), m_kind(kind) {
    if (m_context) m_context->SetComputeShader(m->GetShader(group, kind));
  }
  // A handle of 0 means the shader does not take that constant. Bytes and Array skip such
  // constants, so callers can list a group's whole set for every element kind.
  bool Has(u32 index) const { return m_manager->GetHandle(m_group, m_kind, index) != 0; }
  void Bytes(u32 index, const void* data, u32 bytes) {
    const u32 handle = m_manager->GetHandle(m_group, m_kind, index);
    if (handle && m_context) m_context->SetShaderConstants(kStageCompute, handle, data, bytes);
  }
  void Array(u32 index, const void* data, u32 count) {
    const u32 handle = m_manager->GetHandle(m_group, m_kind, index);
    // Callers pass arrays of S_GE_WORDS3, which is three u32 or 12 bytes per element.
    if (handle && m_context) m_context->SetShaderConstantArray(kStageCompute, handle, 0, count, 12, data);
  }
  void U(u32 index, u32 v) { Bytes(index, &v, 4); }
  void F(u32 index, f32 v) { Bytes(index, &v, 4); }
  void Matrix(u32 index, const S_FLOAT_MATRIX44& m) { Bytes(index, &m, 64); }
  // Transposes into a local copy, so the caller's matrix keeps its layout.
  void Transposed(u32 index, const S_FLOAT_MATRIX44& m) {
    S_FLOAT_MATRIX44 t;
    Mat44Transpose(&t, &m);
    Bytes(index, &t, 64);
  }
  // The random number only where the shader takes it, on both paths.
  void Random(u32 index) {
    if (Has(index)) U(index, EffectRandomU16());
  }
  CDX11SynergisticGraphicsContext* Context() const { return m_context; }

 private:
  CDX11GPUParticleShaderManager* m_manager;
  CDX11SynergisticGraphicsContext* m_context;
  u32 m_group, m_kind;
};

void GeDispatch(CDX11SynergisticGraphicsContext* ctx, u64 threads, u32 perGroup) {
  // Rounds up so that a partial group still runs: 100 threads at 64 per group need 2 groups, and 0
  // threads need none. The sum is done in 64 bits because a screen's pixel count is passed here
  // too.
  if (ctx) ctx->Dispatch(static_cast<u32>((threads + perGroup - 1) / perGroup), 1, 1);
}

// After every pass the compute shader is unset (recorded only when set).
bool GeEnd(CDX11SynergisticGraphicsContext* ctx, bool dispatched) {
  if (ctx) ctx->SetComputeShader(nullptr);
  return dispatched;
}

// Pass 0 (6): every slot of the buffer becomes a dead copy of the prototype.
bool GeClear(S_EFFECT_ELEMENT* e, CDX11GPUParticleShaderManager* m, CDX11SynergisticGraphicsContext* ctx) {
  // CreateGpuResources raises this flag with each new particle buffer, and it is lowered below, so
  // the clear runs once per buffer.
  if (!(e->flags & kElementClearGPUBuffer)) return false;
  CGpuPass p(m, ctx, kGpuGroupClear, e->kind);
  p.U(0, e->particleCount);
  p.U(1, static_cast<u32>(GeCounterOffset(e)));
  u8 prototype[32];
  std::memcpy(prototype, ElementParams(e), 32);
  // Only the local copy loses bytes 6 and 7; the element's own parameters stay as they are for
  // later spawns.
  prototype[6] = prototype[7] = 0;
  p.Bytes(2, prototype, 32);
  if (ctx) ctx->SetComputeUav(0, GeUav(e->gpuParticleBuffer));
  GeDispatch(ctx, e->particleCount, 64);
  // Direct3D 11 does not allow a resource to be bound for writing and reading at once, so each
  // pass lets go of its view before the buffer is used elsewhere.
  if (ctx) ctx->SetComputeUav(0, nullptr);
  // Lowered without a context as well, so a deferred step leaves the element in the same state as
  // a recorded one.
  e->flags &= ~kElementClearGPUBuffer;
  return true;
}

struct S_GE_SOURCES {
  u8* emitter;
  u8* entry;
  const S_SCREEN_SAMPLER_SHAPE* sampler;  // the emitter's shape when it is the screen sampler
};
// Finds the emitter and entry records of an emission, and fails if either offset is 0. Callers
// must not use the result after a failure, as it is then not filled in.
bool GeSources(S_EFFECT_ELEMENT* e, const S_GPU_EMISSION& g, S_GE_SOURCES* out) {
  if (g.emitter == 0 || g.entry == 0) return false;
  // The offsets are relative to their own fields in the body, while g is a local copy. They are
  // therefore added to the field's place in gpuEmission; resolving them from g would point into
  // the stack.
  out->emitter = e->gpuEmission + offsetof(S_GPU_EMISSION, emitter) + g.emitter;
  out->entry = e->gpuEmission + offsetof(S_GPU_EMISSION, entry) + g.entry;
  out->sampler = nullptr;
  // The shape is linked in the same self-relative way, with 0 for none. Its kind is at +4.
  const i32 shape = LoadField<i32>(out->emitter + kEmitterWorkingShape);
  if (shape != 0) {
    const u8* record = out->emitter + kEmitterWorkingShape + shape;
    if (LoadField<i32>(record + 4) == kShapeScreenSampler)
      out->sampler = reinterpret_cast<const S_SCREEN_SAMPLER_SHAPE*>(record);
  }
  return true;
}

// The first set of the create group (pass 1 and 7).
void GeCreateConstants(CGpuPass& p, S_EFFECT_ELEMENT* e, const S_GPU_EMISSION& g, const S_GE_SOURCES& s) {
  // Indices 0 to 6 are common to both create passes; the child pass adds 7 to 10 on top.
  p.U(0, e->particleCount);
  p.U(1, g.spawn);
  p.U(2, g.ringStart);
  p.U(3, GeAddress(e, s.emitter));
  p.U(4, GeAddress(e, s.entry));
  p.U(5, GeAddress(e, e));
  p.Random(6);
}

// The world-to-clip the sampler's pixels are taken back through: the
// effect's camera attachment when it is a camera.
S_FLOAT_MATRIX44 GeSamplerClipToWorld(S_EFFECT_ELEMENT* e) {
  S_FLOAT_MATRIX44 out = kIdentityMatrix;
  // The cast gives null both for a missing attachment and for one that is not a camera, and the
  // identity is returned in either case.
  const auto* camera = dynamic_cast<const CCamera*>(GetEffectAttachment(ElementBody(e), 1));
  if (camera) MatrixInverse(&out, nullptr, &camera->viewProjection);
  return out;
}

// Spawns what the emission has gathered and stores the emission back with spawn at 0, so the same
// request is not served twice. The spawn word has two readings: a particle count for ordinary
// shapes, and the bits of a float amount for the screen sampler.
bool GeSpawn(S_EFFECT_ELEMENT* e, CDX11GPUParticleShaderManager* m, CDX11SynergisticGraphicsContext* ctx) {
  S_GPU_EMISSION g = LoadGpuEmission(e);
  S_GE_SOURCES s;
  if (!GeSources(e, g, &s)) return false;
  if (!s.sampler) {
    // A count of 0 has no ring to place the particles in.
    if (g.spawn == 0 || e->particleCount == 0) return false;
    CGpuPass p(m, ctx, kGpuGroupCreate, e->kind);
    GeCreateConstants(p, e, g, s);
    if (ctx) ctx->SetComputeUav(0, GeUav(e->gpuParticleBuffer));
    GeDispatch(ctx, g.spawn, 64);
    if (ctx) ctx->SetComputeUav(0, nullptr);
    // The ring start moves past the slots just used and wraps: with 100 particles, start 90 and
    // spawn 30 it becomes 20. The sum is taken in 64 bits so that it cannot wrap first, and the
    // count was checked above because a modulo by 0 is undefined.
    g.ringStart = static_cast<u32>((u64{g.spawn} + g.ringStart) % e->particleCount);
    g.spawn = 0;
    StoreField(e->gpuEmission, g);
    return true;
  }
  const f32 amount = std::bit_cast<f32>(g.spawn);
  // Written as a negated comparison so that a NaN amount is refused along with zero and negative
  // ones. Both textures are required because both bindings are dereferenced below.
  if (!(amount > 0.0f) || !s.sampler->textures[0] || !s.sampler->textures[1]) return false;
  CDX11GraphicsDevice* device = m->GetDevice();
  const u32 width = device->GetWidth(), height = device->GetHeight();
  CGpuPass p(m, ctx, kGpuGroupScreenSpawn, e->kind);
  p.U(0, e->particleCount);
  p.U(1, static_cast<u32>(GeCounterOffset(e)));
  // The second word is the total number of pixels, not the height: 1920 x 1080 sends 1920 and
  // 2073600.
  const u32 size[2] = {width, width * height};
  p.Bytes(2, size, 8);
  // A zero-sized device gives 0 here instead of a division by zero.
  const f32 recip[2] = {width ? 1.0f / static_cast<f32>(width) : 0.0f, height ? 1.0f / static_cast<f32>(height) : 0.0f};
  p.Bytes(3, recip, 8);
  p.F(4, amount);
  p.U(5, GeAddress(e, s.emitter));
  p.U(6, GeAddress(e, s.entry));
  p.U(7, GeAddress(e, e));
  p.Matrix(8, GeSamplerClipToWorld(e));
  p.U(9, s.sampler->mode);
  const S_FLOAT_VECTOR4 weights = GetSamplerChannelWeights(s.sampler);
  const S_FLOAT_VECTOR4 port = GetSamplerUvTransform(s.sampler);
  p.Bytes(10, &weights, 16);
  p.Bytes(11, &port, 16);
  p.Random(12);
  if (ctx) {
    ctx->SetTextureSampler(kStageCompute, 1, &s.sampler->textures[0]->m_binding);
    ctx->SetTextureSampler(kStageCompute, 2, &s.sampler->textures[1]->m_binding);
    ctx->SetComputeUav(0, GeUav(e->gpuParticleBuffer));
  }
  // One thread per pixel: 1920 x 1080 makes 32400 groups of 64.
  GeDispatch(ctx, u64{width} * height, 64);
  if (ctx) {
    ctx->SetComputeUav(0, nullptr);
    ctx->SetTextureSampler(kStageCompute, 1, nullptr);
    ctx->SetTextureSampler(kStageCompute, 2, nullptr);
  }
  // Only the spawn amount is reset; unlike the ring path above, the ring start is left alone.
  g.spawn = 0;
  StoreField(e->gpuEmission, g);
  return true;
}

// The first table of the update and child update groups.
void GeUpdateConstants(CGpuPass& p, S_EFFECT_ELEMENT* e, f32 step) {
  p.U(0, e->particleCount);
  p.F(1, step);
  p.U(2, GeAddress(e, e));
  S_FLOAT_VECTOR4 viewZ = {};
  if (const IModelAttachment* camera = GetEffectAttachment(ElementBody(e), 1)) {
    S_FLOAT_MATRIX44 m;
    camera->GetAttachMatrix(0, &m);
    // This is the third column of the matrix, translation included, so its dot product with (x, y,
    // z, 1) gives the z of a point taken through the matrix. Without an attachment it stays zero.
    viewZ = {m.m[0][2], m.m[1][2], m.m[2][2], m.m[3][2]};
  }
  p.Bytes(3, &viewZ, 16);
  p.F(4, EffectBodyFadeFactor(ElementBody(e)));
}

// Runs one pass of a time step and tells whether it dispatched. Pass 0 clears, 1 spawns, 2 to 4
// update and 5 collides with depth; other numbers do nothing and give false. The clear has to come
// before the spawn, or it would wipe the particles just created.
bool GeStep(S_EFFECT_ELEMENT* e, CDX11SynergisticGraphicsContext* ctx, f32 step, u32 pass) {
  CDX11GPUParticleShaderManager* m = GeManager(e);
  if (!m) return true;
  bool dispatched = false;
  switch (pass) {
    case 0: dispatched = GeClear(e, m, ctx); break;
    case 1: dispatched = GeSpawn(e, m, ctx); break;
    case 2:
    case 3:
    case 4: {
      // Passes 2, 3 and 4 map onto consecutive shader groups starting at kGpuGroupUpdate2, so
      // those group values must stay in sequence.
      CGpuPass p(m, ctx, kGpuGroupUpdate2 + pass - 2, e->kind);
      GeUpdateConstants(p, e, step);
      if (ctx) ctx->SetComputeUav(0, GeUav(e->gpuParticleBuffer));
      GeDispatch(ctx, e->particleCount, 64);
      if (ctx) ctx->SetComputeUav(0, nullptr);
      dispatched = true;
      break;
    }
    case 5:
      // Nothing fills the manager's depth slots yet; the pass is kept whole
      // for when something does.
      if (HasGpuCollision(e) && m->GetDepthTexture() && m->GetDepthCamera()) {
        const CEffectCamera* camera = m->GetDepthCamera();
        CGpuPass p(m, ctx, kGpuGroupDepthCollision, e->kind);
        p.U(0, e->particleCount);
        p.F(1, step);
        p.U(2, GeAddress(e, e));
        p.Transposed(3, camera->view);
        S_FLOAT_MATRIX44 inverse;
        // This inverse holds only for a view made of rotation and translation; a scaled view would
        // need the general one.
        Mat44InverseOrthonormal(&inverse, &camera->view);
        p.Transposed(4, inverse);
        p.Transposed(5, camera->viewProjection);
        if (ctx) {
          ctx->SetTextureSampler(kStageCompute, 1, &m->GetDepthTexture()->m_binding);
          // The second depth texture is optional, but its slot is cleared afterwards in any case.
          if (m->GetDepthTexture2()) ctx->SetTextureSampler(kStageCompute, 2, &m->GetDepthTexture2()->m_binding);
          ctx->SetComputeUav(0, GeUav(e->gpuParticleBuffer));
        }
        GeDispatch(ctx, e->particleCount, 64);
        if (ctx) {
          ctx->SetComputeUav(0, nullptr);
          ctx->SetTextureSampler(kStageCompute, 1, nullptr);
          ctx->SetTextureSampler(kStageCompute, 2, nullptr);
        }
        dispatched = true;
      }
      break;
    default: break;
  }
  return GeEnd(ctx, dispatched);
}

// Both buffers of a child pass: the child's for writing, the main
// element's for reading.
void GeBindChild(CDX11SynergisticGraphicsContext* ctx, S_EFFECT_ELEMENT* c, S_EFFECT_ELEMENT* main) {
  if (!ctx) return;
  ctx->SetComputeUav(0, GeUav(c->gpuParticleBuffer));
  // The main element's particles are bound for reading only, so a child pass cannot alter them.
  ctx->SetShaderResource(kStageCompute, 1, GeParticles(main));
}
void GeUnbindChild(CDX11SynergisticGraphicsContext* ctx) {
  if (!ctx) return;
  ctx->SetComputeUav(0, nullptr);
  // The main buffer must leave the read slot before the main element's own passes can bind it for
  // writing.
  ctx->SetShaderResource(kStageCompute, 1, nullptr);
}

// The child counterpart of GeStep, with passes 6 for clear, 7 for spawn and 8 for update. It needs
// a main element that runs on the GPU and returns false without one, since spawn and update read
// that element's buffer.
bool GeChildStep(S_EFFECT_ELEMENT* c, CDX11SynergisticGraphicsContext* ctx, f32 step, u32 pass) {
  CDX11GPUParticleShaderManager* m = GeManager(c);
  if (!m) return true;
  S_EFFECT_ELEMENT* main = GeMain(c);
  if (!main || !(main->flags & kElementOnGPU)) return false;
  bool dispatched = false;
  if (pass == 6) {
    dispatched = GeClear(c, m, ctx);
  } else if (pass == 7) {
    S_GPU_EMISSION g = LoadGpuEmission(c);
    S_GE_SOURCES s;
    // Children have no screen sampler path. The main count must not be 0, because the ring below
    // is taken modulo it.
    if (GeSources(c, g, &s) && !s.sampler && g.spawn != 0 && main->particleCount != 0) {
      CGpuPass p(m, ctx, kGpuGroupCreate, c->kind);
      GeCreateConstants(p, c, g, s);
      p.U(7, main->particleCount);
      p.U(8, GeAddress(c, main));
      p.U(9, static_cast<u32>(GeCounterOffset(c)));
      p.U(10, LoadField<u32>(reinterpret_cast<u8*>(c) + kGpuChildProbability));
      GeBindChild(ctx, c, main);
      GeDispatch(ctx, g.spawn, 64);
      GeUnbindChild(ctx);
      // The ring runs over the main element's particles, not the child's own: with 50 of them,
      // start 40 and spawn 20 it moves to 10.
      g.ringStart = static_cast<u32>((u64{g.spawn} + g.ringStart) % main->particleCount);
      g.spawn = 0;
      StoreField(c->gpuEmission, g);
      dispatched = true;
    }
  } else if (pass == 8) {
    CGpuPass p(m, ctx, kGpuGroupChildUpdate, c->kind);
    p.U(0, c->particleCount);
    p.F(1, step);
    p.U(2, GeAddress(c, c));
    if (HasAttribute(c, kAttrOwningEmitter)) {
      // The tracker is optional even with the attribute present; without it constants 5 to 8 are
      // not set. Three 64-byte blocks follow one another from +16 to +208, and the single word at
      // +12 goes last.
      if (const u8* tracker = ResolveOffset(reinterpret_cast<const i32*>(reinterpret_cast<u8*>(c) + kGpuChildTracker))) {
        p.Bytes(5, tracker + 16, 64);
        p.Bytes(6, tracker + 80, 64);
        p.Bytes(7, tracker + 144, 64);
        p.Bytes(8, tracker + 12, 4);
      }
    }
    p.U(9, main->particleCount);
    p.U(10, GeAddress(c, main));
    GeBindChild(ctx, c, main);
    GeDispatch(ctx, c->particleCount, 64);
    GeUnbindChild(ctx);
    dispatched = true;
  }
  return GeEnd(ctx, dispatched);
}

// The sprite directions of the camera, encoded.
struct S_GE_WORDS3 {
  u32 v[3];
};
S_GE_WORDS3 GeEncode(const S_FLOAT_VECTOR4& d) { return {{EncodeDirection(d.x), EncodeDirection(d.y), EncodeDirection(d.z)}}; }

// Takes a row as a direction: the fourth component is dropped and set to 0.
S_FLOAT_VECTOR4 GeRow(const S_FLOAT_MATRIX44& m, u32 r) { return {m.m[r][0], m.m[r][1], m.m[r][2], 0.0f}; }

// Fills the draw buffer from the particle buffer, recording on the device itself. Callers must
// have checked the manager and the camera, and must call GeEnd afterwards to unset the shader.
void GeVertexPass(S_EFFECT_ELEMENT* e, const CEffectCamera* camera) {
  CDX11GPUParticleShaderManager* m = GeManager(e);
  CDX11SynergisticGraphicsContext* ctx = m->GetDevice();
  CGpuPass p(m, ctx, kGpuGroupVertex, e->kind);
  p.U(0, e->particleCount);
  // Byte offset where the particle records end and the 20-byte tail begins.
  p.U(1, static_cast<u32>(u64{ElementStride(e)} * e->particleCount));
  p.Transposed(2, camera->effectViewProjection);
  const f32 clip[2] = {camera->effectProjection.m[0][0] * 0.5f, camera->effectProjection.m[1][1] * 0.5f};
  p.Bytes(3, clip, 8);
  S_FLOAT_MATRIX44 lookAt;
  // The rows of the inverted view are the camera's axes in world space: right, up and depth, in
  // the order they are read below.
  Mat44InverseOrthonormal(&lookAt, &camera->view);
  p.Transposed(4, lookAt);
  if (e->kind <= kElementRotatedQuad) {
    const S_FLOAT_VECTOR4 right = GeRow(lookAt, 0), up = GeRow(lookAt, 1), depth = GeRow(lookAt, 2);
    // This value picks which direction constants are sent. Values not listed below send none.
    const u32 v = LoadField<u16>(ElementParams(e) + 42);
    const S_GE_WORDS3 normal = GeEncode(depth);
    if (v == 2 || v == 5) {
      p.Bytes(5, &normal, 12);
    } else if (v >= 42 && v <= 47) {
      const S_GE_WORDS3 tangent = GeEncode(right);
      p.Bytes(6, &tangent, 12);
      p.Bytes(5, &normal, 12);
    } else if (v == 17 || v == 18 || v == 20 || v == 21 || (v >= 36 && v <= 39)) {
      // The corner vectors are worked out only if the shader takes both sets.
      if (p.Has(7) && p.Has(8)) {
        constexpr f32 k = 0.70710677f;
        const f32 corners[4][3] = {{-k, k, 0.6f}, {-k, -k, 0.6f}, {k, k, 0.6f}, {k, -k, 0.6f}};
        S_GE_WORDS3 front[4], back[4];
        for (u32 i = 0; i < 4; ++i) {
          const f32* c = corners[i];
          // Builds the corner from the camera axes. Its length is the root of 0.5 + 0.5 + 0.36,
          // about 1.17, so a component can pass 1 and is then held by the clamp in
          // EncodeDirection.
          S_FLOAT_VECTOR4 w = {c[0] * right.x + c[1] * up.x + c[2] * depth.x, c[0] * right.y + c[1] * up.y + c[2] * depth.y,
                               c[0] * right.z + c[1] * up.z + c[2] * depth.z, 0.0f};
          front[i] = GeEncode(w);
          // Subtracting twice the part along depth mirrors the vector through the sprite's plane:
          // (-k, k, 0.6) becomes (-k, k, -0.6) in camera axes.
          const f32 along = 2.0f * (w.x * depth.x + w.y * depth.y + w.z * depth.z);
          w = {w.x - along * depth.x, w.y - along * depth.y, w.z - along * depth.z, 0.0f};
          back[i] = GeEncode(w);
        }
        p.Array(7, front, 4);
        p.Array(8, back, 4);
      }
    } else if (v >= 23 && v <= 25) {
      const S_GE_WORDS3 dirs[2] = {GeEncode(right), GeEncode({-up.x, -up.y, -up.z, 0.0f})};
      p.Array(9, dirs, 2);
    }
  }
  ctx->SetComputeUav(0, GeUav(e->gpuDrawBuffer));
  ctx->SetComputeUav(1, GeUav(e->gpuParticleBuffer));
  // Groups are counted by 32 here and by 64 in the other per-particle passes, so 100 particles
  // make 4 groups.
  GeDispatch(ctx, e->particleCount, 32);
  ctx->SetComputeUav(0, nullptr);
  ctx->SetComputeUav(1, nullptr);
}

}  // namespace

u32 EncodeDirection(f32 c) {
  // Maps -1 to 0, 0 to 127 (127.5 cut down) and 1 to 255. A NaN comes through the clamp unchanged
  // because its comparisons are false, and converting it to an integer would be undefined.
  const f32 v = std::clamp((c + 1.0f) * 127.5f, 0.0f, 255.0f);
  return v == v ? static_cast<u32>(v) : 0;  // a NaN axis encodes as 0
}

// Creates whichever buffers are still missing, so repeated calls keep those already there. Without
// a device it returns true and creates nothing. On failure both buffers are released, so an
// element is not left with one of the two.
bool CreateGpuResources(S_EFFECT_ELEMENT* e) {
  CDX11GraphicsDevice* device = GetGraphicsDevice();
  if (!device) return true;
  const bool child = e->kind == kElementGPUChildA || e->kind == kElementGPUChildB;
  // Sizes in 64 bits: a count from the file must not wrap into a small buffer.
  const u64 particleBytes = u64{ElementStride(e)} * e->particleCount + 20;
  // Each particle takes 192 bytes of draw data, so the 2 GiB limit allows 11184810 particles. GPU
  // children get no draw buffer and are not held to this limit.
  const u64 drawBytes = u64{e->particleCount} * 192;
  if (particleBytes > kGeMaxBuffer || (!child && drawBytes > kGeMaxBuffer)) {
    ReleaseGpuBuffers(e);
    return false;
  }
  if (!e->gpuParticleBuffer) {
    e->gpuParticleBuffer =
        device->CreateRawBuffer(nullptr, static_cast<u32>(particleBytes), kUsageDefault,
                                plat::gpu::BIND_SHADER_RESOURCE | plat::gpu::BIND_UNORDERED_ACCESS, !child);
    if (!e->gpuParticleBuffer) {
      ReleaseGpuBuffers(e);
      return false;
    }
    // A new buffer holds no usable particles until the clear pass has run, so one is requested
    // here.
    e->flags |= kElementClearGPUBuffer;
    S_GPU_EMISSION g = LoadGpuEmission(e);
    // The emission's progress referred to the previous buffer and starts over. A child keeps the
    // spawn count it has already gathered.
    g.pending = 0;
    g.ringStart = 0;
    if (!child) g.spawn = 0;
    StoreField(e->gpuEmission, g);
  }
  // An element of no particles has nothing to draw.
  if (!child && !e->gpuDrawBuffer && drawBytes > 0) {
    e->gpuDrawBuffer = device->CreateRawBuffer(nullptr, static_cast<u32>(drawBytes), kUsageDefault,
                                               plat::gpu::BIND_UNORDERED_ACCESS | plat::gpu::BIND_VERTEX_BUFFER, false);
    if (!e->gpuDrawBuffer) {
      ReleaseGpuBuffers(e);
      return false;
    }
  }
  return true;
}

void ReleaseGpuBuffers(S_EFFECT_ELEMENT* e) {
  // Walks the addresses of the two slots so that each can be set to null after its release, which
  // makes a second call harmless.
  for (void** slot : {&e->gpuParticleBuffer, &e->gpuDrawBuffer}) {
    if (*slot) ReleaseResourceRef(static_cast<CDX11Buffer*>(*slot));
    *slot = nullptr;
  }
}

bool HasGpuCollision(S_EFFECT_ELEMENT* e) {
  // The collision record is asked for only when the element runs on the GPU.
  return (e->flags & kElementOnGPU) && OperationsOf(e).getCollisionRecord(e) != nullptr;
}

void ResetGpuChildKind(S_EFFECT_ELEMENT* e) {
  auto* base = reinterpret_cast<u8*>(e);
  auto* entries = ResolveOffset<i32>(reinterpret_cast<const i32*>(base + kGpuChildModules));
  if (!entries) return;
  const u32 count = LoadField<u32>(base + kGpuChildModuleCount);
  for (u32 i = 0; i < count; ++i) {
    // Each entry is relative to its own address, so it is resolved in place; a copied entry would
    // point elsewhere. Entries that resolve to null are skipped, and a module is begun before it
    // is reset.
    if (auto* m = ResolveOffset<S_PARTICLE_MODULE>(&entries[i])) {
      BeginModule(m);
      ResetModule(m, e);
    }
  }
}

bool GpuUpdateStep(S_EFFECT_ELEMENT* e, void* context, f32 step, u32 pass) {
  return GeStep(e, static_cast<CDX11SynergisticGraphicsContext*>(context), step, pass);
}
// Ignores the context and runs the step with none: flags, spawn counts and ring positions still
// move on, but no GPU work is recorded.
bool GpuUpdateStepDeferred(S_EFFECT_ELEMENT* e, void*, f32 step, u32 pass) { return GeStep(e, nullptr, step, pass); }
bool GpuChildUpdateStep(S_EFFECT_ELEMENT* e, void* context, f32 step, u32 pass) {
  return GeChildStep(e, static_cast<CDX11SynergisticGraphicsContext*>(context), step, pass);
}
bool GpuChildUpdateStepDeferred(S_EFFECT_ELEMENT* e, void*, f32 step, u32 pass) {
  return GeChildStep(e, nullptr, step, pass);
}

bool PrepareGpuDraw(S_EFFECT_ELEMENT* e, const CEffectCamera* camera, u32 pass) {
  CDX11GPUParticleShaderManager* m = GeManager(e);
  if (!m) return true;
  CDX11SynergisticGraphicsContext* ctx = m->GetDevice();
  if (pass == 0) {
    CGpuPass p(m, ctx, kGpuGroupIndirect, e->kind);
    if (p.Has(0)) {
      const u32 words[2] = {static_cast<u32>(u64{ElementStride(e)} * e->particleCount), 1};
      p.Bytes(0, words, 8);
    }
    ctx->SetComputeUav(0, GeUav(e->gpuParticleBuffer));
    // A single group is enough, whatever the particle count.
    ctx->Dispatch(1, 1, 1);
    ctx->SetComputeUav(0, nullptr);
  } else if (pass == 1 && camera) {
    GeVertexPass(e, camera);
  }
  // Gives true for pass 0, and for pass 1 when there is a camera. Other passes give false, though
  // the shader is still unset.
  return GeEnd(ctx, pass <= 1 && (pass == 0 || camera));
}

// Runs the vertex pass alone, without the indirect pass that PrepareGpuDraw offers as pass 0.
void OnGpuStep(S_EFFECT_ELEMENT* e, const CEffectCamera* camera) {
  CDX11GPUParticleShaderManager* m = GeManager(e);
  if (!m || !camera) return;
  GeVertexPass(e, camera);
  GeEnd(m->GetDevice(), true);
}

void DispatchGpuAttributes(S_EFFECT_ELEMENT* e, void* context, u32 startIndex, const void* selection) {
  CDX11GPUParticleShaderManager* m = GeManager(e);
  auto* ctx = static_cast<CDX11SynergisticGraphicsContext*>(context);
  if (!m || !ctx) return;
  S_EFFECT_ELEMENT* main = GeMain(e);
  if (!main || !(main->flags & kElementOnGPU)) return;
  // A null selection leaves all fields zero, so the shader gets no flags and type 0.
  S_GPU_ATTRIBUTE_SELECTION chosen = {};
  if (selection) std::memcpy(&chosen, selection, sizeof chosen);
  const u8* base = reinterpret_cast<const u8*>(e);
  CGpuPass p(m, ctx, kGpuGroupAttribute, e->kind);
  p.U(0, e->particleCount);
  p.U(1, GeAddress(e, e));
  p.U(2, main->particleCount);
  p.U(3, GeAddress(e, main));
  p.U(4, chosen.flags);
  // The number of set flags is sent along with them: flags of binary 1011 give 3.
  p.U(5, static_cast<u32>(std::popcount(chosen.flags)));
  p.U(6, chosen.type);
  const f32 rate = LoadField<f32>(base + kGpuChildOccurrence);
  // Holds the rate between 0 and 1: 1.5 is sent as 1 and -0.2 as 0.
  p.F(7, rate >= 1.0f ? 1.0f : (rate <= 0.0f ? 0.0f : rate));
  p.Bytes(8, base + kGpuChildScatter, 8);
  p.U(9, startIndex);
  // Both particle buffers are only read here, so no writable view is set by this function.
  ctx->SetShaderResource(kStageCompute, 1, GeParticles(e));
  ctx->SetShaderResource(kStageCompute, 2, GeParticles(main));
  GeDispatch(ctx, e->particleCount, 64);
  // Both slots are emptied so that a later step can bind these buffers for writing again.
  ctx->SetShaderResource(kStageCompute, 1, nullptr);
  ctx->SetShaderResource(kStageCompute, 2, nullptr);
  GeEnd(ctx, true);
}

}  // namespace orgl
