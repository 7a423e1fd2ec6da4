// The mesh element (kind 7): keeps the effect object's mesh container and
// registers each visible particle with the part its selection mode picks.
#include <cmath>
#include <cstring>

#include "engine/effect/effect_camera.h"
#include "engine/effect/effect_mesh.h"

namespace orgl {
namespace {

// Upper bound of the sort key that RegisterMeshDraw hands out: a w of 0.5 goes in unchanged, while
// 1.3 goes in as this value.
constexpr f32 kMeshKeyCap = 0.9999881f;

u8* Field(S_EFFECT_ELEMENT* e, u32 at) { return reinterpret_cast<u8*>(e) + at; }
const u8* Field(const S_EFFECT_ELEMENT* e, u32 at) { return reinterpret_cast<const u8*>(e) + at; }

// The attribute as a float; false when the element has none.
bool AttributeValue(const S_EFFECT_ELEMENT* e, S_EFFECT_PARTICLE* p, u32 id, f32* out) {
  if (!HasAttribute(e, id)) return false;
  *out = LoadField<f32>(ParticleAttribute(e, p, id));
  return true;
}

// Whether the particle's box reaches into the view; the clip w extent out.
bool BoxInView(const S_EFFECT_ELEMENT* e, const S_EFFECT_PARTICLE* p, const S_FLOAT_MATRIX44& viewProjection,
               f32* outW, f32* outClipW) {
  const u8* bytes = reinterpret_cast<const u8*>(p);
  S_FLOAT_MATRIX44 world, clip;
  std::memcpy(world.m, bytes + kMeshParticleMatrixAt, sizeof world.m);
  // Vectors are rows here, so after the product rows 0 to 2 of clip are the box's axes and row 3
  // is its centre, all in clip space.
  Mat44Multiply(&clip, &world, &viewProjection);
  const f32* half = reinterpret_cast<const f32*>(Field(e, kMeshHalfExtentsAt));
  const f32 s[3] = {p->width * half[0], p->height * half[1], p->extra * half[2]};
  f32 ext[4];
  for (int k = 0; k < 4; ++k)
    ext[k] = std::fabs(clip.m[0][k]) * s[0] + std::fabs(clip.m[1][k]) * s[1] + std::fabs(clip.m[2][k]) * s[2];
  const f32* c = clip.m[3];
  const f32 w = std::fabs(c[3]) + ext[3];
  *outW = w;
  *outClipW = c[3];
  // The limits widen with the box's reach in w, so a centre behind the camera can still pass. With
  // centre x 2, centre w -0.5 and x reach 1, a w reach of 1 gives w 1.5 and 2 < 2.5 passes;
  // without it w is 0.5 and 2 < 1.5 fails.
  return c[2] + ext[2] > -std::fabs(c[3] - ext[3]) && c[2] - ext[2] < w && -(w + ext[0]) < c[0] &&
         c[0] < w + ext[0] && -(w + ext[1]) < c[1] && c[1] < w + ext[1];
}

}  // namespace

CEffectMeshContainer* ElementMeshContainer(const S_EFFECT_ELEMENT* e) {
  return LoadField<CEffectMeshContainer*>(Field(e, kMeshContainerAt));
}

void SetMeshContainer(S_EFFECT_ELEMENT* e, u64 value) {
  auto* container = reinterpret_cast<CEffectMeshContainer*>(static_cast<uintptr_t>(value));
  // The new reference is taken before the old one is dropped, so setting the container already
  // held cannot bring its count to zero. A value of 0 just clears the field.
  if (container) AddResourceRef(container);
  if (CEffectMeshContainer* old = ElementMeshContainer(e)) ReleaseResourceRef(old);
  StoreField(Field(e, kMeshContainerAt), container);
}

void ClearMeshRuntime(S_EFFECT_ELEMENT* e) {
  ClearRuntime(e);
  // The clone copied the source's pointer: the reference is the clone's own.
  if (CEffectMeshContainer* container = ElementMeshContainer(e)) AddResourceRef(container);
}

void RegisterMeshDraw(S_EFFECT_ELEMENT* e, IEffectEngine* reg, const CEffectCamera* camera) {
  const u32 n = LoadField<u16>(Field(e, kMeshCountAt));
  const CEffectMeshContainer* container = ElementMeshContainer(e);
  if (n == 0 || !container) return;
  const u32 mode = LoadField<u16>(Field(e, kMeshSelectionModeAt));
  const auto* thresholds = ResolveOffset<const f32>(reinterpret_cast<const i32*>(Field(e, kMeshThresholdsAt)));
  const auto* numbers = ResolveOffset<const u32>(reinterpret_cast<const i32*>(Field(e, kMeshNumbersAt)));
  if (!thresholds || !numbers) return;
  const f32 far = camera->farZ;
  // Kept from particle to particle, so neighbours at similar depth need few steps. With ascending
  // thresholds the result is still the same from any starting level.
  u32 level = 0;
  // Also kept between particles: one whose mode picks nothing gets the latest pick, or the first
  // number if there was none.
  u32 m = LoadField<u32>(numbers);
  for (S_POOL_BLOCK* block = e->firstBlock; block; block = block->next) {
    e->cursor = block;
    auto* p = reinterpret_cast<S_EFFECT_PARTICLE*>(block->firstLive);
    while (p) {
      // Read before EndParticle can take p out of the live list.
      S_EFFECT_PARTICLE* next = p->next;
      u8* bytes = reinterpret_cast<u8*>(p);
      f32 w, clipW;
      if (!BoxInView(e, p, camera->effectViewProjection, &w, &clipW)) {
        if (e->flags2 & kEndOutsideView) EndParticle(e, p, block);
        p = next;
        continue;
      }
      if (!(p->flags & kParticleDrawn)) {
        p = next;
        continue;
      }
      f32 t = 0.0f;
      bool timed = false;
      switch (mode) {
        case 0:
          if (n > 1) {
            const f32 d = clipW * far;
            while (level > 0 && LoadField<f32>(thresholds + level - 1) > d) --level;
            // Climbs to the first threshold above d and stops at the last level. With 10, 20, 40,
            // a d of 15 gives level 1 and 100 gives level 2.
            if (d >= LoadField<f32>(thresholds + level))
              while (level < n - 1 && !(d < LoadField<f32>(thresholds + level))) ++level;
            m = LoadField<u32>(numbers + level);
          }
          break;
        case 1: {
          // A number at or past the list keeps the current mesh.
          const u32 index = LoadField<u32>(bytes + kMeshParticleNumberAt);
          if (index < n) m = LoadField<u32>(numbers + index);
          break;
        }
        case 2:
        case 3:
          timed = AttributeValue(e, p, kAttrMeshTime, &t);
          // Mode 1 reads this same word as an integer; here and in mode 5 it is a float offset
          // added to the time.
          if (mode == 3) t += LoadField<f32>(bytes + kMeshParticleNumberAt);
          break;
        case 4:
        case 5: {
          f32 period;
          timed = AttributeValue(e, p, kAttrMeshTime, &t) && AttributeValue(e, p, kAttrMeshPeriod, &period);
          if (timed) t /= period;
          if (mode == 5) t += LoadField<f32>(bytes + kMeshParticleNumberAt);
          break;
        }
        default:
          break;
      }
      if (timed) {
        // Wraps at the last threshold: with 1, 2, 3 a time of 7.5 becomes 1.5, and the first
        // threshold above it is at index 1.
        t = std::fmod(t, LoadField<f32>(thresholds + n - 1));
        for (u32 i = 0; i < n; ++i) {
          if (LoadField<f32>(thresholds + i) > t) {
            m = LoadField<u32>(numbers + i);
            break;
          }
        }
      }
      // A number past the container's parts stores null, and the particle is registered all the
      // same.
      StoreField(bytes + kMeshParticleEntryAt, container->GetPart(m));
      reg->RegisterSortedDrawItem(p->drawState, w < kMeshKeyCap ? w : kMeshKeyCap);
      p = next;
    }
  }
}

}  // namespace orgl
