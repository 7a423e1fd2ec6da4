/*
 * Turns a pose's joint rotations, scales and positions into world matrices, with row vectors, so a
 * child stands to the left of its parent in each product. The local matrices go into the set's
 * joint buffer first and the world step overwrites them there, in index order. That step is a
 * plain matrix product, a chain that carries scale apart from rotation, or that chain with a body
 * shape on top. Inside the chain the fourth column of rows 0 to 2 holds accumulated scale, until
 * it is baked back into the axes.
 */
#include "game/battle/model/skeleton_matrices.h"

#include <cassert>
#include <cmath>

#include "engine/core/maths.h"

using orgl::S_FLOAT_MATRIX44;
using orgl::S_FLOAT_VECTOR4;

namespace {

f32 AxisLength(const f32* r) { return std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]); }

// Parents precede their children; a root (negative parent) hangs from joint 0.
i32 PoseParentOf(const i16* parents, u32 i) { return parents ? parents[i] : -1; }

// Rotations are multiplied as unit axes and scales per axis, so a stretched parent does not shear
// a turned child. The caller's root stays as it was, since a copy is normalized.
void ScaleChain(const PoseJobContext& ctx, S_FLOAT_MATRIX44* m, u32 count, const S_FLOAT_MATRIX44& root,
                const SBodyShapeTable* shape) {
  const i16* parents = ctx.poseRecord->parents;
  S_FLOAT_MATRIX44 r = root;
  NormalizeScaleChain(m, count, parents, &r);
  MultiplyScaled(&m[0], r, m[0]);
  for (u32 i = 1; i < count; ++i) {
    const i32 p = PoseParentOf(parents, i);
    assert(p < static_cast<i32>(i) && "parents come before their children");
    const S_FLOAT_MATRIX44& pm = p >= 0 ? m[p] : m[0];
    // A bone's shape scale is applied to its own axes after the chain and is not inherited, so the
    // child's offset has to be stretched here to stay on the reshaped parent. With a parent shape
    // scale of 2 on y, an offset of 3 becomes 6.
    if (shape && p >= 0) {
      const S_FLOAT_VECTOR4& s = shape->Scale(static_cast<u32>(p));
      m[i].m[3][0] *= s.x;
      m[i].m[3][1] *= s.y;
      m[i].m[3][2] *= s.z;
    }
    MultiplyScaled(&m[i], pm, m[i]);
  }
  BakeScale(m, count);
}

void ApplyBodyShape(const PoseJobContext& ctx, S_FLOAT_MATRIX44* m, u32 count, const SBodyShapeTable& shape) {
  for (u32 i = 0; i < count; ++i) {
    const S_FLOAT_VECTOR4& s = shape.Scale(i);
    // Stretches along the bone's own axes; row 3 is left out, so the joint does not move.
    for (int c = 0; c < 3; ++c) {
      m[i].m[0][c] *= s.x;
      m[i].m[1][c] *= s.y;
      m[i].m[2][c] *= s.z;
    }
  }
  const i16* parents = ctx.poseRecord->parents;
  ApplyBodyShapeOffsets(
      shape, count, [&](u32 i) { return PoseParentOf(parents, i); }, [&](u32 i) { return &m[i]; });
}

}  // namespace

namespace {

// v (x, y, z) x the 3x3 part of m.
S_FLOAT_VECTOR4 RotateBy3x3(const S_FLOAT_VECTOR4& v, const S_FLOAT_MATRIX44& m) {
  f32 r[3];
  for (int c = 0; c < 3; ++c) r[c] = v.x * m.m[0][c] + v.y * m.m[1][c] + v.z * m.m[2][c];
  return {r[0], r[1], r[2], 0.0f};
}

}  // namespace

// `t` goes in as the joint's own offset and comes back with the parent's added, expressed in this
// joint's frame.
void OffsetBodyShapeJoint(S_FLOAT_MATRIX44* mi, const S_FLOAT_MATRIX44* mp, const S_FLOAT_VECTOR4* parentOffset,
                          S_FLOAT_VECTOR4* t, const S_FLOAT_VECTOR4& angles) {
  if (mp && parentOffset && BodyShapeLengthSq(*parentOffset) > kBodyShapeNearZero) {
    S_FLOAT_MATRIX44 m = *mi, inv;
    m.m[3][3] = 1.0f;
    MatrixInverse(&inv, nullptr, &m);
    // From the parent's frame to the world, then into this joint's. If the parent's turn makes (2,
    // 0, 0) into (0, 2, 0) and this joint is unrotated with scale 2, `t` gains (0, 1, 0), which
    // the joint's matrix stretches back to 2.
    const S_FLOAT_VECTOR4 moved = RotateBy3x3(RotateBy3x3(*parentOffset, *mp), inv);
    t->x += moved.x;
    t->y += moved.y;
    t->z += moved.z;
  }
  if (BodyShapeLengthSq(*t) >= kBodyShapeNearZero || BodyShapeLengthSq(angles) >= kBodyShapeNearZero) {
    const f32 a[3] = {angles.x, angles.y, angles.z};
    S_FLOAT_MATRIX44 o;
    MatrixFromEulerTranslation(&o, a, t);
    // On the left, so the offset and turn act in the joint's own frame, before its world
    // placement.
    Mat44Multiply(mi, &o, mi);
  }
}

// Expects unit quaternions. A half-radian turn about z with x scale 2 gives row 0 as 2 * (cos 0.5,
// sin 0.5, 0).
void BuildLocalMatrices(const PoseJobContext& ctx, S_FLOAT_MATRIX44* out) {
  for (u32 i = 0; i < ctx.poseView->jointCount; ++i) {
    const PoseJoint& j = ctx.working[i];
    const f32 x = j.rotation[0], y = j.rotation[1], z = j.rotation[2], w = j.rotation[3];
    const f32 sx = j.scale[0], sy = j.scale[1], sz = j.scale[2];
    S_FLOAT_MATRIX44& m = out[i];
    m.m[0][0] = (1 - 2 * y * y - 2 * z * z) * sx;
    m.m[0][1] = (2 * x * y + 2 * w * z) * sx;
    m.m[0][2] = (2 * x * z - 2 * w * y) * sx;
    m.m[0][3] = 0.0f;
    m.m[1][0] = (2 * x * y - 2 * w * z) * sy;
    m.m[1][1] = (1 - 2 * x * x - 2 * z * z) * sy;
    m.m[1][2] = (2 * y * z + 2 * w * x) * sy;
    m.m[1][3] = 0.0f;
    m.m[2][0] = (2 * x * z + 2 * w * y) * sz;
    m.m[2][1] = (2 * y * z - 2 * w * x) * sz;
    m.m[2][2] = (1 - 2 * x * x - 2 * y * y) * sz;
    m.m[2][3] = 0.0f;
    m.m[3][0] = j.position[0];
    m.m[3][1] = j.position[1];
    m.m[3][2] = j.position[2];
    m.m[3][3] = 1.0f;
  }
}

// `m` holds local matrices on entry and world ones on return, so a second call needs the locals
// rebuilt first. A non-zero `scaleMode` wins over the body shape, which is then ignored.
void BuildWorldMatrices(const PoseJobContext& ctx, S_FLOAT_MATRIX44* m, const S_FLOAT_MATRIX44& root, u32 scaleMode,
                        const SBodyShapeTable* bodyShape) {
  const u32 count = ctx.poseView->jointCount;
  if (count == 0) return;
  if (scaleMode != 0) {
    ScaleChain(ctx, m, count, root, nullptr);
    return;
  }
  if (bodyShape) {
    ScaleChain(ctx, m, count, root, bodyShape);
    ApplyBodyShape(ctx, m, count, *bodyShape);
    return;
  }
  Mat44Multiply(&m[0], &m[0], &root);
  const i16* parents = ctx.poseRecord->parents;
  for (u32 i = 1; i < count; ++i) {
    const i32 p = PoseParentOf(parents, i);
    assert(p < static_cast<i32>(i) && "parents come before their children");
    // `m[p]` is already a world matrix here. With parent 0 at x 2 turned half a radian about z, a
    // child offset of 3 on y lands at (2 - 3 sin 0.5, 3 cos 0.5), about (0.56, 2.63).
    Mat44Multiply(&m[i], &m[i], p >= 0 ? &m[p] : &m[0]);
  }
}

// Leaves unit axes in rows 0 to 2 and the scale accumulated from the root in their fourth column.
// Axis lengths are divisors, so they must not be zero. A null root counts as scale 1.
void NormalizeScaleChain(S_FLOAT_MATRIX44* m, u32 count, const i16* parents, S_FLOAT_MATRIX44* root) {
  f32 rootScale[3] = {1.0f, 1.0f, 1.0f};
  if (root) {
    for (int k = 0; k < 3; ++k) {
      const f32 l = AxisLength(root->m[k]);
      for (int c = 0; c < 3; ++c) root->m[k][c] /= l;
      root->m[k][3] = l;
      rootScale[k] = l;
    }
  }
  for (u32 i = 0; i < count; ++i) {
    const i32 p = i > 0 ? PoseParentOf(parents, i) : -1;
    for (int k = 0; k < 3; ++k) {
      const f32 l = AxisLength(m[i].m[k]);
      for (int c = 0; c < 3; ++c) m[i].m[k][c] /= l;
      const f32 up = i == 0 || p < 0 ? rootScale[k] : m[p].m[k][3];
      // A joint scaled 2 under a parent whose total is 3 stores 6; the parent's total is ready
      // because it has the lower index.
      m[i].m[k][3] = l * up;
    }
  }
}

// Both inputs must be in the normalized form. `out` may be the child itself, as the chain uses it,
// because both matrices are copied before the first store.
void MultiplyScaled(S_FLOAT_MATRIX44* out, const S_FLOAT_MATRIX44& parent, const S_FLOAT_MATRIX44& child) {
  using orgl::simd::f32x4;
  using orgl::simd::Load;
  const f32 keep[3] = {child.m[0][3], child.m[1][3], child.m[2][3]};
  S_FLOAT_MATRIX44 c = child;
  f32x4 p[4] = {Load(parent.m[0]), Load(parent.m[1]), Load(parent.m[2]), Load(parent.m[3])};
  for (int k = 0; k < 3; ++k) {
    c.m[k][3] = 0.0f;
    p[k][3] = 0.0f;
    // The parent's axes are unit length here, so its scale has to reach the child's offset
    // separately: an x offset of 3 under a parent scale of 2 becomes 6.
    c.m[3][k] *= parent.m[k][3];
  }
  // A row at a time, each lane summed in the scalar product's order, so the
  // results are the same bits.
  for (int k = 0; k < 4; ++k) {
    f32x4 row = c.m[k][0] * p[0] + c.m[k][1] * p[1] + c.m[k][2] * p[2] + c.m[k][3] * p[3];
    // Puts back the child's total scale, which already includes the parent's, for its own children
    // and the baking to read.
    if (k < 3) row[3] = keep[k];
    orgl::simd::Store(out->m[k], row);
  }
}

// Run once, after the whole chain: it clears the stored scales that children still need while they
// are being placed.
void BakeScale(S_FLOAT_MATRIX44* m, u32 count) {
  for (u32 i = 0; i < count; ++i)
    for (int k = 0; k < 3; ++k) {
      for (int c = 0; c < 3; ++c) m[i].m[k][c] *= m[i].m[k][3];
      m[i].m[k][3] = 0.0f;
    }
}

void UpdateCharacterMatrices(CCharaModelSet* set) {
  SCharaPoseView& view = set->poseView;
  // With any of these absent the joint matrices keep their previous contents.
  if (!view.jointMatrices || !view.poseRecord || !view.block) return;
  PoseJobContext ctx;
  ctx.poseView = &view;
  ctx.poseRecord = view.poseRecord;
  ctx.working = view.poseRecord->working;
  BuildLocalMatrices(ctx, view.jointMatrices);
  BuildWorldMatrices(ctx, view.jointMatrices, view.block->root, set->scaleMode, set->bodyShape);
}
