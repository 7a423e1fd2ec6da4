#pragma once
// Gather and scatter between a skeleton's local joint poses and model-space
// matrices, resolving each joint's parent chain once per call through a
// cache taken from the rig scratch arena (so only after RigBeginScratch).
// Skeletons list parents before children; nothing here checks it.
#include "engine/core/maths.h"
#include "game/rig/rig_frame.h"

// For i in [0, count) whose joint j = firstJoint + i the mask selects (every
// joint when it is null; the mask is indexed by j), writes j's model-space
// matrix to destination vectors destStart + 4i .. + 3. False, with nothing
// written, when the scratch cannot hold the cache.
[[nodiscard]] bool RigGatherJoints(i32 count, orgl::S_FLOAT_VECTOR4* destination, i32 destStart,
                                   const JointPoseRecord* joints, i32 firstJoint, const u8* mask);
// For i in [0, count), in increasing order, whose joint j = firstJoint + i
// the mask selects: turns the model-space matrix at source vectors
// sourceStart + 4i .. + 3 into j's local pose against its parent's current
// pose (parents handled earlier in the call included). False, with nothing
// written, when the scratch cannot hold the cache.
[[nodiscard]] bool RigScatterJoints(i32 count, JointPoseRecord* joints, i32 firstJoint,
                                    const orgl::S_FLOAT_VECTOR4* source, i32 sourceStart, const u8* mask);
