// Kind 12: light elements hand each visible particle's light record (the
// 144 bytes from particle offset 32) to the register in place of a draw item.
#include <cmath>

#include "engine/core/maths.h"
#include "engine/effect/effect_camera.h"
#include "engine/effect/effect_group.h"

namespace orgl {

namespace {
constexpr u32 kLightRecordAt = 32;
constexpr u32 kLightSizesAt = 64;
constexpr u32 kLightMatrixAt = 96;
}  // namespace

// Tests each particle's oriented box in clip space. A visible particle without the drawn flag is
// not registered, yet one outside the view can be ended whatever that flag says.
void RegisterLightDraw(S_EFFECT_ELEMENT* e, IEffectEngine* reg, const CEffectCamera* camera) {
  const S_FLOAT_MATRIX44& vp = camera->effectViewProjection;
  for (S_POOL_BLOCK* block = e->firstBlock; block; block = block->next) {
    e->cursor = block;
    auto* p = reinterpret_cast<S_EFFECT_PARTICLE*>(block->firstLive);
    while (p) {
      // Taken before EndParticle can take the particle off the list.
      S_EFFECT_PARTICLE* next = p->next;
      const u8* bytes = reinterpret_cast<const u8*>(p);
      const S_FLOAT_MATRIX44 world = LoadField<S_FLOAT_MATRIX44>(bytes + kLightMatrixAt);
      S_FLOAT_MATRIX44 clip;
      Mat44Multiply(&clip, &world, &vp);
      f32 half[3];
      // Full sizes become half extents: 2, 4, 6 give 1, 2, 3. Summing the absolute axis rows times
      // these gives the box's furthest reach along each clip component, however it is turned.
      for (u32 i = 0; i < 3; ++i) half[i] = 0.5f * LoadField<f32>(bytes + kLightSizesAt + 4 * i);
      f32 ext[4];
      for (u32 k = 0; k < 4; ++k)
        ext[k] = std::fabs(clip.m[0][k]) * half[0] + std::fabs(clip.m[1][k]) * half[1] + std::fabs(clip.m[2][k]) * half[2];
      const f32 cx = clip.m[3][0], cy = clip.m[3][1], cz = clip.m[3][2], cw = clip.m[3][3];
      // With cw 10, ext[3] 1 and ext[0] 2, cx passes between -13 and 13.
      const f32 w = std::fabs(cw) + ext[3];
      const bool inside = cz + ext[2] > -std::fabs(cw - ext[3]) && cz - ext[2] < w && -(w + ext[0]) < cx &&
                          cx < w + ext[0] && -(w + ext[1]) < cy && cy < w + ext[1];
      if (inside) {
        // The pointer leads into the particle itself; no copy is made here.
        if (p->flags & kParticleDrawn) reg->RegisterLight(bytes + kLightRecordAt);
      } else if (e->flags2 & kEndOutsideView) {
        EndParticle(e, p, block);
      }
      p = next;
    }
  }
}

}  // namespace orgl
