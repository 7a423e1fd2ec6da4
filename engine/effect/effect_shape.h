#pragma once
// Emitter shapes: the regions new particles are born in and region actions
// test particles against. Twelve kinds share one record layout and one row
// of `EffectShapeOperations` each. Points come out in the shape's local frame
// times its placement matrix (row vector times matrix, w = 1).
#include <cstddef>

#include "engine/core/maths.h"
#include "engine/effect/particle_module.h"
#include "platform/types.h"

namespace orgl {

class CDX11Texture;
struct S_EFFECT_SHAPE_OPERATIONS;

enum : u32 {
  kShapeSphereShell = 0,
  kShapeBox = 1,
  kShapeCylinder = 2,
  kShapeSphereSurface = 3,
  kShapeRing = 4,
  kShapeRectangle = 5,
  kShapeCylinderSide = 6,
  kShapeConeSide = 7,
  kShapeArc = 8,
  kShapeSegment = 9,
  kShapePoint = 10,
  kShapeScreenSampler = 11,
};

constexpr u32 kShapeHeadSize = 80;
constexpr u32 kShapeMaxParameterWords = 11;

// The record in the effect body. Azimuths run from +Z towards +X
// (x = r sin a, z = r cos a), polar angles from +Y; radians.
struct S_EFFECT_SHAPE {
  u32 size;  // bytes; records are copied by this size
  i32 kind;
  const S_EFFECT_SHAPE_OPERATIONS* boundRow;
  f32 placement[4][4];  // row 3 is the position (only 8-byte aligned in a body)
  f32 parameters[kShapeMaxParameterWords];  // authored, then derived (kind 0 uses all 11)
};
static_assert(offsetof(S_EFFECT_SHAPE, placement) == 16);
static_assert(offsetof(S_EFFECT_SHAPE, parameters) == kShapeHeadSize);

// Kind 11 continues after the head with two textures, a user value, the
// decode mode, flags, a texel rectangle, a viewport and the depth range.
struct S_SCREEN_SAMPLER_SHAPE {
  u32 size;
  i32 kind;
  const S_EFFECT_SHAPE_OPERATIONS* boundRow;
  f32 placement[4][4];
  CDX11Texture* textures[2];
  u64 userValue;
  u32 mode;
  u32 flags;  // bit 0 full screen; bit 1 kept for the drawing code
  i32 rect[4];
  u32 viewport[4];  // width, height, x, y
  f32 nearZ;
  f32 farZ;
};
static_assert(offsetof(S_SCREEN_SAMPLER_SHAPE, textures) == 80);
static_assert(offsetof(S_SCREEN_SAMPLER_SHAPE, mode) == 104);
static_assert(offsetof(S_SCREEN_SAMPLER_SHAPE, viewport) == 128);
static_assert(sizeof(S_SCREEN_SAMPLER_SHAPE) == 152);

struct S_EFFECT_SHAPE_OPERATIONS {
  u32 (*dimension)(const S_EFFECT_SHAPE* shape);
  // Volume, area or length, after the placement's scale; never negative.
  f32 (*measure)(const S_EFFECT_SHAPE* shape);
  // Each random quantity is one `EffectRandomUnit`, in the kind's fixed order.
  void (*randomPoint)(const S_EFFECT_SHAPE* shape, S_FLOAT_VECTOR4* out);
  void (*randomPoints)(const S_EFFECT_SHAPE* shape, u32 count, S_FLOAT_VECTOR4* out);
  // `point` is in the local frame.
  bool (*contains)(const S_EFFECT_SHAPE* shape, const S_FLOAT_VECTOR4* point);
  // Writes the derived values from the authored ones.
  void (*prepare)(S_EFFECT_SHAPE* shape);
  u32 (*parameterWordCount)(const S_EFFECT_SHAPE* shape);
  u32 (*authoredParameterCount)(const S_EFFECT_SHAPE* shape);
  // Where a particle that left the shape re-enters (local frame, w copied).
  void (*wrap)(const S_EFFECT_SHAPE* shape, S_FLOAT_VECTOR4* out, const S_FLOAT_VECTOR4* point);
  void (*addReferences)(S_EFFECT_SHAPE* shape);
  void (*releaseReferences)(S_EFFECT_SHAPE* shape);
};

extern const S_EFFECT_SHAPE_OPERATIONS EffectShapeOperations[kShapeKinds];

// Stores the row of the record's kind in its bound-row field.
void BindShape(S_EFFECT_SHAPE* shape);
// An 80-byte point shape head: size 80, kind 10, bound to row 10. The
// placement is left to the caller.
void InitPointShape(S_EFFECT_SHAPE* shape);

// The row of the shape's kind. The bound-row field lies in file data, so
// dispatch goes by the (checked) kind; a bound field must agree.
inline const S_EFFECT_SHAPE_OPERATIONS& ShapeOperations(const S_EFFECT_SHAPE* shape) {
  const S_EFFECT_SHAPE_OPERATIONS& row = EffectShapeOperations[static_cast<u32>(shape->kind)];
  return row;
}

// The weights w that decode a kind-11 texel: decoded = dot(texel, w); the
// full-screen flag scales by 1 / (far - near). Unknown modes give zero.
S_FLOAT_VECTOR4 GetSamplerChannelWeights(const S_SCREEN_SAMPLER_SHAPE* sampler);

// The six words of a sampler's viewport block: width, height, x, y, near,
// far.
struct S_SAMPLER_VIEWPORT {
  u32 width, height, x, y;
  f32 nearZ, farZ;
};
// Points a kind-11 record at its textures (a reference taken on each new
// one, the old ones dropped), with the texel rectangle x0, y0, x1, y1 (null:
// the whole first texture there is, or (0, 0, 1, 1) without one) and the
// viewport block (null: the back buffer, depth 0 to 1; 1 x 1 without a
// graphics device).
void SetSamplerSource(S_SCREEN_SAMPLER_SHAPE* sampler, CDX11Texture* textureA, CDX11Texture* textureB, u64 userValue,
                      u32 mode, const i32* rectangle, const S_SAMPLER_VIEWPORT* viewport, bool fullScreen,
                      bool secondFlag);
// (scale u, offset u, scale v, offset v) taking clip-space x and y to the
// texture coordinates of the sampler's rectangle; zero without a texture
// (or with a texture or back buffer of no size).
S_FLOAT_VECTOR4 GetSamplerUvTransform(const S_SCREEN_SAMPLER_SHAPE* sampler);

// Bytes a record of `kind` needs (head plus parameter words; 152 for kind
// 11); 0 for a kind outside the table.
u32 ShapeRecordSize(i32 kind);
// For the body check: the record's kind is in the table, its size field
// covers the kind's fields and lies inside `available` bytes, and a kind-11
// record carries no texture pointers (a file cannot hold live ones).
[[nodiscard]] bool ShapeRecordFits(const void* record, u64 available);

}  // namespace orgl
