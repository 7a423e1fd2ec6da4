// The particle update every kind with CPU particles shares, the walk over an
// element's particles, and the view tests of the quad kinds.
#include <cassert>
#include <cmath>
#include <cstring>

#include "engine/core/maths.h"
#include "engine/effect/effect_camera.h"
#include "engine/effect/effect_element.h"
#include "engine/effect/transform_tracker.h"

namespace orgl {
namespace {

// Ends a particle whose summed age falls just short of its life through rounding. With a life of
// 1.0, an age of 0.99999 scales to about 1.000002 and ends now instead of living one more step.
constexpr f32 kLifeSlack = 1.0000119f;
constexpr f32 kMinLightAlpha = 0.0078125f;
constexpr u8 kMinAlphaByte = 2;

// Layouts of kinds 0-12 (null where the kind has no CPU particle tail).
constexpr S_PARTICLE_LAYOUT kQuadLayout = {96, 100, 104, 108, 64, 51, 112};
constexpr S_PARTICLE_LAYOUT kAxisQuadLayout = {144, 148, 152, 156, 64, 51, 160};
constexpr S_PARTICLE_LAYOUT kMeshLayout = {160, 164, 168, 172, 64, 51, 176};
// -1 marks a field the kind does not have. PassesAlphaTest checks alphaByte and UpdateParticle
// checks patternState before using them as offsets.
constexpr S_PARTICLE_LAYOUT kChainLayout = {-1, -1, 216, 220, -1, 67, 224};
constexpr S_PARTICLE_LAYOUT kLightLayout = {176, 180, 184, 188, 80, -1, 192};

// Copying the bytes reads a float at a raw offset without breaking the aliasing rules.
f32 LoadF32(const u8* at) {
  f32 v;
  std::memcpy(&v, at, sizeof v);
  return v;
}
void StoreF32(u8* at, f32 v) { std::memcpy(at, &v, sizeof v); }

// The frame truncated toward zero; frames beyond the i32 range (or NaN) take 0.
i32 TruncatedFrame(f32 frame) {
  // Written as a negated comparison so that NaN, which fails every comparison, also takes the
  // early return. Converting such values to i32 would be undefined.
  if (!(std::fabs(frame) < 2147483520.0f)) return 0;
  return static_cast<i32>(frame);
}

// Kinds with an alpha byte test that byte; others test the alpha attribute, and an element without
// one passes. The negated comparison lets a NaN alpha pass too.
bool PassesAlphaTest(const S_EFFECT_ELEMENT* e, const S_PARTICLE_LAYOUT& layout, const u8* p) {
  if (layout.alphaByte >= 0) return p[layout.alphaByte] >= kMinAlphaByte;
  if (!HasAttribute(e, kAttrAlpha)) return true;
  return !(LoadF32(ParticleAttribute(e, const_cast<u8*>(p), kAttrAlpha)) < kMinLightAlpha);
}

void ApplyList(i32* list, u32 count, S_EFFECT_PARTICLE* p, f32 step) {
  i32* entries = ResolveOffset<i32>(list);
  if (!entries) return;
  // Modules run in list order on the same particle, so a later one sees what earlier ones wrote.
  // Entries that resolve to null are skipped.
  for (u32 i = 0; i < count; ++i) {
    if (auto* m = ResolveOffset<S_PARTICLE_MODULE>(&entries[i])) ApplyModule(m, p, p, step);
  }
}

S_FLOAT_VECTOR4 BodyRow(const S_EFFECT_PARTICLE* p, u32 row) {
  S_FLOAT_VECTOR4 v;
  std::memcpy(&v, p->body[row], sizeof v);
  return v;
}

void Vec4Scale(S_FLOAT_VECTOR4* v, f32 s) { *v = {v->x * s, v->y * s, v->z * s, v->w * s}; }

}  // namespace

// Callers must be ready for null; UpdateParticle asserts instead, so it may only be reached for
// kinds listed here.
const S_PARTICLE_LAYOUT* ParticleLayoutOf(u32 kind) {
  switch (kind) {
    case kElementScreenQuad:
    case kElementRotatedQuad:
      return &kQuadLayout;
    case kElementAxisQuad:
      return &kAxisQuadLayout;
    case kElementMesh:
      return &kMeshLayout;
    case kElementChain:
      return &kChainLayout;
    case kElementLight:
      return &kLightLayout;
    default:
      return nullptr;
  }
}

// Ages the particle, then runs lists, motion, texture pattern and region action in that order.
// Both ways of ending it return at once, because the particle must not be touched after
// EndParticle.
void UpdateParticle(S_EFFECT_ELEMENT* e, S_EFFECT_PARTICLE* particle, f32 step) {
  const S_PARTICLE_LAYOUT* layout = ParticleLayoutOf(e->kind);
  assert(layout);
  u8* p = reinterpret_cast<u8*>(particle);
  // The cursor is the block the particle lives in (set by the allocation
  // and by the walk).
  S_POOL_BLOCK* block = e->cursor;
  const f32 age = LoadF32(p + layout->age) + step;
  StoreF32(p + layout->age, age);
  if ((e->flags2 & kEndAtLife) && age * kLifeSlack >= LoadF32(p + layout->life)) {
    EndParticle(e, particle, block);
    return;
  }
  ApplyList(&e->firstList, e->firstListCount, particle, step);
  // Tested between the two lists: alpha written by the second list cannot end the particle in this
  // step, only change its drawn flag below. With an empty first list the test is skipped
  // altogether.
  if (e->firstListCount != 0 && (e->flags2 & kEndBelowAlpha) && !PassesAlphaTest(e, *layout, p)) {
    EndParticle(e, particle, block);
    return;
  }
  ApplyList(&e->secondList, e->secondListCount, particle, step);
  if ((e->flags2 & kDrawnFollowsAlpha) && e->kind != kElementChain &&
      u64{e->firstListCount} + e->secondListCount != 0) {
    if (PassesAlphaTest(e, *layout, p)) {
      particle->flags |= kParticleDrawn;
    } else {
      particle->flags &= static_cast<u16>(~kParticleDrawn);
    }
  }
  if (e->kind == kElementLight && HasAttribute(e, kAttrAlpha)) {
    const f32 alpha = LoadF32(ParticleAttribute(e, p, kAttrAlpha));
    // The four values are rebuilt from the element's defaults on each update, so alpha does not
    // build up: a default of 0.8 at alpha 0.5 gives 0.4 however many steps have run.
    const u8* defaults = ElementParams(e) + 48;
    for (u32 i = 0; i < 4; ++i) StoreF32(p + 48 + 4 * i, alpha * LoadF32(defaults + 4 * i));
  }
  if (auto* motion = ResolveOffset<S_MODULE_HEAD>(&e->motionModule)) {
    // A frozen particle skips the motion step, but its collision body is still synced.
    if (!(particle->flags & kParticleMotionFrozen)) StepMotion(motion, e, particle, step);
    if (e->collisionGroup) SyncCollisionBody(e, particle);
  }
  if (layout->patternState >= 0) {
    const auto* pattern = ResolveOffset<const S_TEXTURE_PATTERN>(&e->texturePattern);
    assert(pattern);  // every element of these kinds carries one (checked with the body)
    const S_TEXTURE_PATTERN_ROW& row = TexturePatternOperations[static_cast<u32>(pattern->kind)];
    // The frame is loaded only after update has run, so the rectangle is computed from the
    // particle's state as this step leaves it.
    row.update(pattern, reinterpret_cast<S_PATTERN_STATE*>(p + layout->patternState));
    row.rectangle(pattern, reinterpret_cast<f32*>(p + layout->uv),
                  static_cast<u32>(TruncatedFrame(LoadF32(p + layout->frame))), age);
  }
  if (auto* region = ResolveOffset<S_REGION_ACTION>(&e->regionAction)) RunRegionAction(region, e, particle);
}

// The region advances even for GPU elements, which then return before the walk over CPU particles.
// Setting the cursor per block is what lets UpdateParticle pass the right block to EndParticle.
void UpdateParticles(S_EFFECT_ELEMENT* e, f32 step, bool withRegion) {
  if (withRegion) UpdateRegion(e, step);
  if (e->flags & kElementOnGPU) return;
  for (S_POOL_BLOCK* block = e->firstBlock; block; block = block->next) {
    e->cursor = block;
    auto* p = reinterpret_cast<S_EFFECT_PARTICLE*>(block->firstLive);
    while (p) {
      // Read before the particle is handled, as EndParticle may take it off the live list. A
      // particle whose alive flag is already clear is ended here without another update.
      S_EFFECT_PARTICLE* next = p->next;
      if (!(p->flags & kParticleAlive)) {
        EndParticle(e, p, block);
      } else {
        EffectElementOperations[e->kind].updateParticle(e, p, step);
      }
      p = next;
    }
  }
}

void RegisterDraw(S_EFFECT_ELEMENT* e, IEffectEngine* reg, const CEffectCamera* camera) {
  const S_FLOAT_MATRIX44& m = camera->effectViewProjection;
  // Half the projection scale, because widths and heights are full sizes and the tests need
  // distances from the centre.
  const f32 halfP00 = std::fabs(0.5f * camera->effectProjection.m[0][0]);
  const f32 halfP11 = std::fabs(0.5f * camera->effectProjection.m[1][1]);
  for (S_POOL_BLOCK* block = e->firstBlock; block; block = block->next) {
    e->cursor = block;
    auto* p = reinterpret_cast<S_EFFECT_PARTICLE*>(block->firstLive);
    while (p) {
      S_EFFECT_PARTICLE* next = p->next;
      bool inside;
      f32 key;
      if (e->kind == kElementAxisQuad) {
        S_FLOAT_VECTOR4 c, a, b;
        const S_FLOAT_VECTOR4 position = BodyRow(p, 3);
        Vec4Transform(&c, &m, &position);
        S_FLOAT_VECTOR4 ax = BodyRow(p, 0), bx = BodyRow(p, 1);
        Vec4Scale(&ax, 0.5f * p->width);
        Vec4Scale(&bx, 0.5f * p->height);
        Vec4Transform(&a, &m, &ax);
        Vec4Transform(&b, &m, &bx);
        // Bounds the four corners c ± a ± b: with a.x = 0.3 and b.x = -0.2 the farthest corner
        // lies 0.5 from c.x. Summing without absolute values would give 0.1 and drop visible
        // quads.
        const S_FLOAT_VECTOR4 ext = {std::fabs(a.x) + std::fabs(b.x), std::fabs(a.y) + std::fabs(b.y),
                                     std::fabs(a.z) + std::fabs(b.z), std::fabs(a.w) + std::fabs(b.w)};
        const f32 w = std::fabs(c.w) + ext.w;
        inside = c.z + ext.z > -std::fabs(c.w - ext.w) && c.z - ext.z < w && c.x < w + ext.x &&
                 c.x > -(w + ext.x) && c.y < w + ext.y && c.y > -(w + ext.y);
        key = w < kAxisQuadKeyCap ? w : kAxisQuadKeyCap;
      } else {
        S_FLOAT_VECTOR4 c;
        const S_FLOAT_VECTOR4 centre = BodyRow(p, 0);
        Vec4Transform(&c, &m, &centre);
        const f32 w = std::fabs(c.w);
        f32 ex, ey;
        if (e->kind == kElementRotatedQuad) {
          // Covers any rotation, since half the sum of the sides is at least half the diagonal: a
          // 3 by 4 quad gets 3.5 where 2.5 is the farthest corner.
          ex = (p->width + p->height) * halfP00;
          ey = (p->width + p->height) * halfP11;
        } else {
          ex = std::fabs(halfP00 * p->width);
          ey = std::fabs(halfP11 * p->height);
        }
        inside = -w < c.z && c.z < w && c.x + ex > -w && c.x - ex < w && c.y + ey > -w && c.y - ey < w;
        key = w;
      }
      if (inside) {
        // A particle in view but not marked drawn is neither registered nor ended; only leaving
        // the view ends one, and only if the element asks for it.
        if (p->flags & kParticleDrawn) reg->RegisterSortedDrawItem(p->drawState, key);
      } else if (e->flags2 & kEndOutsideView) {
        EndParticle(e, p, block);
      }
      p = next;
    }
  }
}

}  // namespace orgl
