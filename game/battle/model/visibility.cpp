/*
 * Tests a model set's box against each view and records the result as state bits, depth, fade and
 * axial distance in the block chosen by frame parity. Both box functions share one corner
 * projection, with outcodes computed only for the clip test. State bits persist in their block
 * between updates, and the far test depends on that.
 */
#include "game/battle/model/visibility.h"

#include <algorithm>
#include <cassert>
#include <cmath>

using orgl::S_FLOAT_MATRIX44;
using orgl::S_FLOAT_VECTOR4;

namespace {

// Corners in a fixed order; ties in w keep the first.
u32 ProjectCorners(S_FLOAT_VECTOR4* out, const S_FLOAT_VECTOR4& high, const S_FLOAT_VECTOR4& low,
                   const S_FLOAT_MATRIX44& model, const SCharaViewRecord& view, f32* depth, bool clip) {
  S_FLOAT_MATRIX44 m;
  Mat44Multiply(&m, &model, &view.viewProjection);
  f32 minW = 0.0f, maxW = 0.0f;
  // Starts with all bits set, so a bit survives only if all eight corners are outside that plane.
  // A box crossing a corner of the volume can therefore return 0 without touching it.
  u32 code = ~0u;
  for (u32 c = 0; c < 8; ++c) {
    const S_FLOAT_VECTOR4 p{(c & 1) ? high.x : low.x, (c & 2) ? high.y : low.y, (c & 4) ? high.z : low.z, 1.0f};
    S_FLOAT_VECTOR4 q;
    Vec4Transform(&q, &m, &p);
    // Smallest w is taken as nearest, and the whole clip-space corner is kept.
    if (c == 0 || q.w < minW) {
      minW = q.w;
      *out = q;
    }
    if (c == 0 || q.w > maxW) maxW = q.w;
    if (clip) {
      const f32 a = std::fabs(q.w);
      u32 oc = 0;
      if (q.x > a) oc |= 1;
      if (q.x < -a) oc |= 2;
      if (q.y > a) oc |= 4;
      if (q.y < -a) oc |= 8;
      if (q.z > a) oc |= 16;
      // Depth runs from 0 to |w|, unlike x and y, so the near plane compares with zero.
      if (q.z < 0.0f) oc |= 32;
      code &= oc;
    }
  }
  *depth = (minW + maxW) * 0.5f;
  return clip ? code : 0;
}

}  // namespace

void ProjectModelBox(S_FLOAT_VECTOR4* out, const S_FLOAT_VECTOR4& high, const S_FLOAT_VECTOR4& low,
                     const S_FLOAT_MATRIX44& model, const SCharaViewRecord& view, f32* depth) {
  ProjectCorners(out, high, low, model, view, depth, false);
}

u32 ClipTestModelBox(S_FLOAT_VECTOR4* out, const S_FLOAT_VECTOR4& high, const S_FLOAT_VECTOR4& low,
                     const S_FLOAT_MATRIX44& model, const SCharaViewRecord& view, f32* depth) {
  return ProjectCorners(out, high, low, model, view, depth, true);
}

void UpdateModelSetVisibility(const SCharaViewInputs& in, CCharaModelSet* set) {
  assert(in.viewCount >= 1 && in.viewCount <= 2 && in.views);
  SCharaViewBlock& b = set->UpdateBlock(in.frameParity);
  // View 1's bits stay set when there is only one view.
  b.state |= ViewCulled(1) | ViewOutOfNearRange(1) | ViewBeyondFar(1);
  S_FLOAT_VECTOR4 low = set->boxMin, high = set->boxMax;
  if (set->flags & kModelSetTallBox) {
    low.y -= kViewBoxExtension;
    high.y += kViewBoxExtension;
  }
  const bool mid = (set->flags & kModelSetMidDepth) != 0;
  for (u32 v = 0; v < in.viewCount; ++v) {
    const SCharaViewRecord& c = in.views[v];
    const f32 nearLimit = std::max(c.far - kViewFarBand, 0.0f);
    S_FLOAT_VECTOR4 nearest;
    f32 midDepth = 0.0f;
    if (!IsViewCullingEnabled(*set)) {
      ProjectModelBox(&nearest, high, low, b.culling, c, &midDepth);
      b.state &= ~(ViewCulled(v) | ViewBeyondFar(v));
    } else if (ClipTestModelBox(&nearest, high, low, b.culling, c, &midDepth) != 0) {
      // A box outside the volume also loses its beyond-far bit, so the hysteresis starts afresh
      // when it returns.
      b.state = (b.state | ViewCulled(v)) & ~ViewBeyondFar(v);
    } else {
      const f32 d = mid ? midDepth : nearest.w;
      const bool hidden = c.nearHide > d && (set->flags & kModelSetNearHide);
      b.state = hidden ? b.state | ViewCulled(v) : b.state & ~ViewCulled(v);
      // With far 500 and bias 0, depth 510 sets the bit, 450 leaves it as it was and 390 clears
      // it, being under 500 - 100. Bias moves only the clearing point.
      if (d > c.far)
        b.state |= ViewBeyondFar(v);
      else if ((b.state & ViewBeyondFar(v)) && nearLimit > d - b.bias)
        b.state &= ~ViewBeyondFar(v);
    }
    const f32 fade = set->fadeA[v] * set->fadeB[v];
    b.colour[v].w = fade;
    b.state = fade < 1.0f ? b.state | ViewFaded(v) : b.state & ~ViewFaded(v);
    b.depth[v] = mid ? midDepth : nearest.w;
    // Distance of the model's origin along the view axis, measured from the world origin.
    b.axial[v] = c.axis.x * b.culling.m[3][0] + c.axis.y * b.culling.m[3][1] + c.axis.z * b.culling.m[3][2];

    bool inNear = false;
    if ((set->flags & (kModelSetDrawn | kModelSetNearRange)) == (kModelSetDrawn | kModelSetNearRange)) {
      const S_FLOAT_MATRIX44 culling = b.culling;
      S_FLOAT_VECTOR4 corner;
      f32 depth = 0.0f;
      // Clips again because the culling branch above may have skipped the outcodes. This test uses
      // the midpoint depth whatever the mid-depth flag says: a near range of 20 accepts depths up
      // to 70.
      inNear = ClipTestModelBox(&corner, high, low, culling, c, &depth) == 0 && depth <= c.nearRange + kViewNearMargin;
    }
    b.state = inNear ? b.state & ~ViewOutOfNearRange(v) : b.state | ViewOutOfNearRange(v);
  }
}
