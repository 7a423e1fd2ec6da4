#pragma once
// Effector constraints of a full-body IK tree turned into Jacobian rows, and
// the per-DOF effective weights and bias rates of each iteration.
#include "engine/core/maths.h"

namespace orgl {

class CFbIkLinkTree;

enum FbIkConstraintKind : u32 {
  kFbIkPosition = 1,
  kFbIkOrientation = 2,
  kFbIkLinearVelocity = 3,
  kFbIkAngularVelocity = 4,
};

struct FbIkConstraint {
  S_FLOAT_VECTOR4 offset;                // effector in the node's frame, before its scale
  S_FLOAT_QUATERNION offsetOrientation;  // effector frame relative to the node's rotation
  u32 linkOrdinal;
  // Position (kind 1), orientation quaternion (2), desired linear or angular velocity (3, 4).
  S_FLOAT_VECTOR4 target;
  S_FLOAT_VECTOR4 frame[3];  // rows applied when frameFlag is set
  u8 componentMask;          // bit 0 x, 1 y, 2 z: one row each
  u8 frameFlag;
  FbIkConstraintKind kind;
  f32 weight;
  f32 gain;  // kinds 1, 2: desired rate = error × gain / step time
};

// Number of rows a component mask asks for.
inline u32 FbIkMaskRows(u8 mask) { return static_cast<u32>(__builtin_popcount(mask & 7u)); }

// Clears the rows, prepares weights and bias, and adds every constraint's
// rows; false (no rows) when one fails.
[[nodiscard]] bool BuildConstraintRows(CFbIkLinkTree* tree, const FbIkConstraint* constraints, i32 count);
// False for a kind outside 1-4, a link the tree does not have, or rows that
// cannot be added.
[[nodiscard]] bool AddConstraintRows(CFbIkLinkTree* tree, const FbIkConstraint& constraint);
void FillPositionColumns(CFbIkLinkTree* tree, i32 firstRow, const FbIkConstraint& constraint, f32 scale);
void FillRotationColumns(CFbIkLinkTree* tree, i32 firstRow, const FbIkConstraint& constraint, f32 scale);
void BuildJointBias(CFbIkLinkTree* tree, f32 biasStep);

// Writes the selected rows m·(desired − rows·b): r[row] = d[k] × scale −
// (row · b), d through the frame when asked. Shared with the dynamic rows.
void FinishFbIkRows(CFbIkLinkTree* tree, i32 firstRow, u8 mask, bool useFrame, const S_FLOAT_VECTOR4* frame,
                    const S_FLOAT_VECTOR4& desired, f32 scale);
// Writes scale × v (through the frame when asked) into column `column` of the
// selected rows from firstRow.
void WriteFbIkColumn(CFbIkLinkTree* tree, i32 firstRow, i32 column, u8 mask, bool useFrame,
                     const S_FLOAT_VECTOR4* frame, const S_FLOAT_VECTOR4& v, f32 scale);

}  // namespace orgl
