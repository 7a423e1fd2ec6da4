#pragma once
// Weight fields: trees of node records in the effect body. Combiners (kinds
// 0-3) join their children's weights, leaves (point, line, plane, time)
// map a distance through a falloff record. Each record holds its kind at +4
// and its bound row at +8; children are evaluated through their rows, so a
// tree is bound (BindWeightField) before it is evaluated. The owning record
// supplies vector fields at the leaves' offsets and its time at +16.
#include "engine/core/maths.h"

namespace orgl {

constexpr u32 kFalloffKinds = 6;
constexpr u32 kWeightNodeKinds = 8;
constexpr u32 kMaxWeightFieldDepth = 32;
constexpr u32 kWeightOwnerTimeOffset = 16;

struct S_FALLOFF_ROW {
  f32 (*evaluate)(const u8* falloff, f32 distance);
  void (*init)(u8* falloff);
  void (*term)(u8* falloff);
};
struct S_WEIGHT_NODE_ROW {
  f32 (*evaluate)(const u8* node, const S_FLOAT_VECTOR4* point);
  void (*update)(u8* node, const u8* owner);
  void (*bind)(u8* node, const u8* owner);
  void (*unbind)(u8* node);
};
extern const S_FALLOFF_ROW FalloffOperations[kFalloffKinds];
extern const S_WEIGHT_NODE_ROW WeightNodeOperations[kWeightNodeKinds];

// Bytes of a node record of the kind up to its falloff, and of a falloff
// (0 for an unknown kind).
u32 WeightNodeSize(i32 kind);
u32 FalloffSize(i32 kind);

// The tree at `root` inside [body, body + size): kinds known, combiners with
// at least one child inside the body, at most kMaxWeightFieldDepth levels,
// owner offsets inside `ownerBytes`, curve data of falloff 5 inside.
[[nodiscard]] bool CheckWeightField(const u8* body, u64 size, u64 root, u64 ownerBytes);

// Runs the root kind's bind, then fills the root's slot.
void BindWeightField(u8* root, const u8* owner);
void UnbindWeightField(u8* root);
void UpdateWeightField(u8* root, const u8* owner);
// Through the root's bound row.
f32 EvaluateWeightField(const u8* root, const S_FLOAT_VECTOR4* point);

}  // namespace orgl
