/*
 * Finishes the lists once the visibility jobs have filled them, editing the caller's records in
 * place. One pass turns an object's box into world bounds, asks the occluder about them and clears
 * the second fade of what is hidden. The other carries fades out to the stage's instance table and
 * back into the records, with the stage's own update in between.
 */
#include "game/stage/stage_visibility_lists.h"

#include <cassert>

#include "engine/scene/occluder_volume.h"

namespace {

constexpr f32 kFlatAxisWidening = 0.0011920929f;

// The stride counts bytes, so the step is taken on a u8 pointer, and the index is widened first so
// the product cannot wrap at 32 bits.
f32* FadeAt(const StageFadeColumn& column, u32 instance) {
  return reinterpret_cast<f32*>(reinterpret_cast<u8*>(column.first) + u64{instance} * column.stride);
}

}  // namespace

orgl::SBoundingBox MakeOccluderTestBox(const StageObjectBox& box) {
  orgl::S_FLOAT_VECTOR4 c;
  orgl::S_FLOAT_VECTOR4 e;
  Vec4Transform(&c, box.world, &box.centre);
  Vec4Transform(&e, box.world, &box.halfExtent);
  const f32 centre[3] = {c.x, c.y, c.z};
  const f32 extent[3] = {e.x, e.y, e.z};
  f32 lo[3];
  f32 hi[3];
  for (u32 k = 0; k < 3; ++k) {
    const f32 a = centre[k] + extent[k];
    // A rotation can turn an extent negative: centre 29 with extent -2 gives a = 27 and b = 31, so
    // the two are sorted rather than taken as high and low.
    const f32 b = centre[k] - extent[k];
    hi[k] = a > b ? a : b;
    lo[k] = a > b ? b : a;
    if (lo[k] == hi[k]) lo[k] -= kFlatAxisWidening;
  }
  return orgl::SBoundingBox{{hi[0], hi[1], hi[2], 1.0f}, {lo[0], lo[1], lo[2], 1.0f}};
}

u32 HideOccludedObjects(const orgl::COccluder& occluder, IStageVisibilityData* data, StageGatheredObject* items,
                        u32 count) {
  u32 hidden = 0;
  for (u32 i = 0; i < count; ++i) {
    StageObjectBox box;
    if (!data->GetObjectBox(items[i].object, &box)) continue;
    if (!occluder.IsOccluded(MakeOccluderTestBox(box))) continue;
    items[i].secondFade = 0.0f;
    ++hidden;
  }
  return hidden;
}

void ApplyPlayerInstanceFades(IStageVisibilityData* data, u32 slot, StageCulledInstance* items, u32 count) {
  const StageFadeColumn fades = data->GetInstanceFades(slot);
  assert(fades.first || fades.count == 0);
  for (u32 i = 0; i < fades.count; ++i) *FadeAt(fades, i) = 1.0f;
  for (u32 i = 0; i < count; ++i) {
    const StageCulledInstance& item = items[i];
    // Written as a negated comparison so that a NaN fade is passed over too.
    if (item.owner != kStageInstanceOwner || item.instance >= fades.count || !(item.finalFade > 0.0f)) continue;
    *FadeAt(fades, item.instance) = item.finalFade;
  }
  // Has to run between the two loops: it may change the fades just stored, and the loop below
  // reads them back.
  data->UpdateObjectPlayerFades(slot);
  for (u32 i = 0; i < count; ++i) {
    StageCulledInstance& item = items[i];
    if (item.owner != kStageInstanceOwner || item.instance >= fades.count) continue;
    const f32 fade = *FadeAt(fades, item.instance);
    if (fade < item.finalFade) item.finalFade = fade;
  }
}
