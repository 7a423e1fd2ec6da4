#pragma once
// The constraint node: secondary joints hanging around pivots swing after
// their drivers. Three groups of items: aim items under an aim parent that
// follow the direction from an aim origin to a point on an aim target joint,
// side items under a hub that follow side driver 1 (first half) or 2, and
// blend items under the hub that take a blend of both side swings. Results
// go blend items first, then aim items, then side items. `RigConstraintNode`
// blends by the swing angles with a limit and rolls the blend items;
// `RigConstraintNodeAlt` blends half-way with a floor per blend item.
#include "engine/core/maths.h"
#include "platform/types.h"

// The node's operands: each array with a start in vectors (a matrix operand
// is the matrix at its start); the weights are floats with a start in floats,
// one per result in result order.
struct RigConstraintOperands {
  i32 aimCount, sideCount, blendCount;
  orgl::S_FLOAT_VECTOR4* results;
  i32 resultStart;
  const orgl::S_FLOAT_VECTOR4 *aimParent, *aimOrigin, *aimTarget, *hub, *sideDriver1, *sideDriver2;
  i32 aimParentStart, aimOriginStart, aimTargetStart, hubStart, sideDriver1Start, sideDriver2Start;
  const orgl::S_FLOAT_VECTOR4 *aimParentOffset, *aimTargetOffset, *aimPivot, *sidePivot1, *sidePivot2;
  i32 aimParentOffsetStart, aimTargetOffsetStart, aimPivotStart, sidePivot1Start, sidePivot2Start;
  const orgl::S_FLOAT_VECTOR4 *aimOffsets, *sideOffsets, *blendOffsets;
  i32 aimOffsetStart, sideOffsetStart, blendOffsetStart;
  const f32* weights;
  i32 weightStart;
};

// Blend items take roll gains as weights; `blendLimitDegrees` is the swing
// difference that gives one side all of the blend.
void RigConstraintNode(const RigConstraintOperands& operands, f32 blendLimitDegrees);
// Blend items take swing floors as weights and blend both swings evenly.
void RigConstraintNodeAlt(const RigConstraintOperands& operands);

// One swing: the rotation of the pivot frame (pivot × parent) turning its X
// axis toward `target` (a row: a direction with w 0), by the swing angle
// times the item's alignment with the lean (never below `floor`), boosted
// beyond π/2 and capped at π. Writes the angle to *angleOut; returns out.
orgl::S_FLOAT_MATRIX44* RigConstraintStep(orgl::S_FLOAT_MATRIX44* out, const orgl::S_FLOAT_MATRIX44* parent,
                                          const orgl::S_FLOAT_VECTOR4* target, const orgl::S_FLOAT_MATRIX44* pivot,
                                          const orgl::S_FLOAT_VECTOR4* offset, f32 floor, f32* angleOut);
orgl::S_FLOAT_MATRIX44* RigConstraintStepAlt(orgl::S_FLOAT_MATRIX44* out, const orgl::S_FLOAT_MATRIX44* parent,
                                             const orgl::S_FLOAT_VECTOR4* target,
                                             const orgl::S_FLOAT_MATRIX44* pivot, const orgl::S_FLOAT_VECTOR4* offset,
                                             f32 floor);

// The swing angle after the boost and the cap.
f32 RigConstraintBoostAndCap(f32 angle);
// The blend toward side 2 for swing angles θ1, θ2 and the limit in radians.
f32 RigConstraintBlendWeight(f32 angle1, f32 angle2, f32 limit);
