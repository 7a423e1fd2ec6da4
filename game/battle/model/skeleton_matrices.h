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
