#pragma once
// Chain elements (kind 9): a strip through the particles of the element's
// first pool block, drawn segment by segment through callback items. The
// chain's group (a kind-8 element) links itself at element offset 560 and
// each particle remembers its leader, the group particle that spawned it.
#include "engine/effect/effect_group.h"
#include "engine/effect/effect_vertex.h"

namespace orgl {

class CEffectDrawContext;

// Particle fields of the chain kind.
constexpr u32 kChainItemAt = 32;
constexpr u32 kChainSegmentIndex = 40;
constexpr u32 kChainSegmentCount = 42;
constexpr u32 kChainGroupWord = 56;
constexpr u32 kChainAlphaByte = 67;
constexpr u32 kChainFacing = 156;
constexpr u32 kChainSideStart = 160;
constexpr u32 kChainCoordStart = 172;
constexpr u32 kChainSideEnd = 176;
constexpr u32 kChainCoordEnd = 188;
constexpr u32 kChainOrientation = 192;
constexpr u32 kChainLeaderField = 200;
// The leader's draw-state flag that turns facing on.
constexpr u16 kItemFacing = kItemAlphaByViewAngle;

// Side vectors of a segment by the orientation mode of the chain's first
// particle: 0 towards the eye (a window over the previous, current and next
// particle), 1 the particles' directions at +96, 2 the camera's right axis,
// 3 its down axis. Each writes the start item's sides at 160 and 176.
struct S_CHAIN_ORIENTATION {
  S_FLOAT_VECTOR4 eye, right, down;
  S_FLOAT_VECTOR4 carried;  // mode 0: the end side of the segment before
  bool first = true;
};
using ChainOrientation = void (*)(u8* start, u8* end, S_CHAIN_ORIENTATION* context);
constexpr u32 kChainOrientationModes = 4;
extern const ChainOrientation ChainOrientations[kChainOrientationModes];

// One segment (or sub-segment) as WriteChainSegment takes it.
struct S_CHAIN_SEGMENT {
  const S_EFFECT_DRAW_ITEM* state;  // the leader's draw state
  const S_FLOAT_MATRIX44* transform;
  S_FLOAT_VECTOR4 start, end, sideStart, sideEnd;
  f32 halfWidth, widthStart, widthEnd;
  u32 colourStart, colourEnd;
  u8 batchAlpha;  // the alpha-test reference of items that carry alpha by batch
  bool facing;
  u32 facingWord;  // bits 0-15 at the start, 16-31 at the end
  bool alongV;
  f32 alongBase, alongSpan, acrossBase, acrossSpan;
  f32 coordStart, coordEnd;
};

// Element operations of kind 9.
void RegisterChainDraw(S_EFFECT_ELEMENT* element, IEffectEngine* reg, const CEffectCamera* camera);
void ResetChainKind(S_EFFECT_ELEMENT* element);
void SetBatchCallbacks(S_EFFECT_ELEMENT* element, S_POOL_BLOCK* block);
// The draw callback of a segment's item.
void DrawChainSegment(S_EFFECT_DRAW_ITEM* item, CEffectDrawContext* context, const S_FLOAT_MATRIX44* transform);
// A quad, or a grid when the shading bytes ask for subdivision (the quad
// when the grid's batch is refused); false when nothing could be written.
[[nodiscard]] bool WriteChainSegment(CEffectDrawContext* context, const S_CHAIN_SEGMENT& segment);
[[nodiscard]] bool BeginQuadBatch(CEffectDrawContext* context, const S_EFFECT_DRAW_ITEM* item, u8 alpha,
                                  S_EFFECT_VERTEX** out);
[[nodiscard]] bool BeginGridBatch(CEffectDrawContext* context, u32 n, const S_EFFECT_DRAW_ITEM* item, u8 alpha,
                                  S_EFFECT_VERTEX** out);
// Rows along and across a segment for a shading byte and the angle its
// edges (or sides) turn by.
u32 ChainSubdivisions(u8 shading, f32 angle);

}  // namespace orgl
