#pragma once
// Pose to joint matrices: one world matrix per pose joint, in the model
// set's joint matrix array, composed plainly, with per-axis scale
// accumulation, or with a body shape table's scales and offsets.
#include "game/battle/model/pose_step.h"

// Builds the model set's joint matrices from its working pose (as the pose
// step left it), with the current view block's root matrix.
void UpdateCharacterMatrices(CCharaModelSet* set);

void BuildLocalMatrices(const PoseJobContext& ctx, orgl::S_FLOAT_MATRIX44* out);
void BuildWorldMatrices(const PoseJobContext& ctx, orgl::S_FLOAT_MATRIX44* m, const orgl::S_FLOAT_MATRIX44& root,
                        u32 scaleMode, const SBodyShapeTable* bodyShape);
// Unit axes with the accumulated per-axis scale in the w of rows 0-2.
void NormalizeScaleChain(orgl::S_FLOAT_MATRIX44* m, u32 count, const i16* parents, orgl::S_FLOAT_MATRIX44* root);
// out = C' x P' with C's translation scaled by P's accumulated scale; out
// may be C.
void MultiplyScaled(orgl::S_FLOAT_MATRIX44* out, const orgl::S_FLOAT_MATRIX44& parent,
                    const orgl::S_FLOAT_MATRIX44& child);
void BakeScale(orgl::S_FLOAT_MATRIX44* m, u32 count);

constexpr f32 kBodyShapeNearZero = 0.0011920929f;
inline f32 BodyShapeLengthSq(const orgl::S_FLOAT_VECTOR4& v) { return v.x * v.x + v.y * v.y + v.z * v.z; }
// One joint's body shape offset: the parent's offset (when it has one)
// carried into the joint's frame is added to t, then the translation and
// rotation offset go in front of the joint's matrix.
void OffsetBodyShapeJoint(orgl::S_FLOAT_MATRIX44* joint, const orgl::S_FLOAT_MATRIX44* parent,
                          const orgl::S_FLOAT_VECTOR4* parentOffset, orgl::S_FLOAT_VECTOR4* t,
                          const orgl::S_FLOAT_VECTOR4& angles);

// The body shape's offsets over the first 120 joints: `parentOf(i)` gives
// the parent (negative: none), `matrixOf(i)` the joint's matrix (null: the
// joint has none and is passed by). An offset is propagated into children
// without one of their own; the table is not changed.
template <class ParentOf, class MatrixOf>
void ApplyBodyShapeOffsets(const SBodyShapeTable& shape, u32 count, ParentOf parentOf, MatrixOf matrixOf) {
  orgl::S_FLOAT_VECTOR4 offsets[SBodyShapeTable::kEntries];
  const u32 n = count < SBodyShapeTable::kEntries ? count : SBodyShapeTable::kEntries;
  for (u32 i = 0; i < n; ++i) offsets[i] = shape.entries[SBodyShapeTable::kEntries + i];
  for (u32 i = 0; i < n; ++i) {
    orgl::S_FLOAT_MATRIX44* mi = matrixOf(i);
    if (!mi) continue;
    const i32 p = i > 0 ? parentOf(i) : -1;
    const bool hasParent = p >= 0 && static_cast<u32>(p) < n;
    const orgl::S_FLOAT_MATRIX44* mp = hasParent ? matrixOf(static_cast<u32>(p)) : nullptr;
    OffsetBodyShapeJoint(mi, mp, mp ? &offsets[p] : nullptr, &offsets[i], shape.Angles(i));
  }
}
