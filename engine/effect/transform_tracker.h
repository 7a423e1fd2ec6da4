#pragma once
// Transform trackers follow one or two attach entries of the effect's
// container (or matrices fed to them) and keep a current matrix, its inverse
// and a velocity matrix. Region actions test particles against an emitter
// shape placed in a tracker's frame. Natural cubic splines turn vec4 keys
// into a smooth path.
#include <cstddef>

#include "engine/core/maths.h"
#include "engine/effect/effect_shape.h"
#include "platform/types.h"

namespace orgl {

class CEffectContainer;
class IModelAttachment;
struct S_EFFECT_ELEMENT;
struct S_EFFECT_PARTICLE;

// Sources of a tracker's matrix.
constexpr i16 kTrackerComposed = 0;  // from attach entries A and B
constexpr i16 kTrackerFed = 1;       // the matrix last given to FeedTracker

// In the effect body (8-byte aligned); matrices are copied in and out.
struct S_TRANSFORM_TRACKER {
  u32 word0;
  i16 source;
  u16 compose;  // bits 0-3 scale source, 4-7 rotation source, 8-11 translation source
  u32 firstFrame;
  f32 distance;  // of rotation sources 3 and 4
  f32 current[4][4];
  f32 inverse[4][4];
  f32 velocity[4][4];
  // Attach entries; a fed tracker keeps the last matrix fed in `entryA`.
  const void* entryA;
  const void* entryB;
  i32 indexA;
  u32 subIndexA;
  i32 indexB;
  u32 subIndexB;
};
static_assert(offsetof(S_TRANSFORM_TRACKER, current) == 16);
static_assert(offsetof(S_TRANSFORM_TRACKER, velocity) == 144);
static_assert(offsetof(S_TRANSFORM_TRACKER, entryA) == 208);
static_assert(offsetof(S_TRANSFORM_TRACKER, indexB) == 232);
static_assert(sizeof(S_TRANSFORM_TRACKER) == 240);

// Looks up the entries by index in the attach list (null: no entries);
// false when they are the ones stored, else stores them, recomputes with
// step 0 and returns true.
bool AttachTracker(S_TRANSFORM_TRACKER* tracker, const CEffectContainer* attachList);
// New matrix from the source; velocity (current x inverse(new) - I) x
// (-1 / step) for a positive step, else zero; then current = new.
void RecomputeTracker(S_TRANSFORM_TRACKER* tracker, f32 step);
// As RecomputeTracker with the given matrix; the velocity needs a matrix
// fed before. `matrix` must stay valid until the next feed.
void FeedTracker(S_TRANSFORM_TRACKER* tracker, const S_FLOAT_MATRIX44* matrix, f32 step);
// Effect events 17-20 set index A, sub-index A, index B, sub-index B; the
// tracker is then re-attached.
void RetargetFieldTracker(S_TRANSFORM_TRACKER* tracker, u32 event, u32 value, const CEffectContainer* attachList);
// The composed matrix of a source-0 tracker (distance written for rotation
// sources 3 and 4).
void ComposeTrackerMatrix(S_TRANSFORM_TRACKER* tracker, S_FLOAT_MATRIX44* out);

// Region actions.
enum : i32 {
  kRegionEndOutside = 0,
  kRegionTagInside = 1,
  kRegionDrawInside = 2,
  kRegionTagOrRefresh = 3,
  kRegionWrap = 4,
};
struct S_REGION_ACTION {
  u32 word0;
  i32 kind;
  u32 skipMask;  // non-zero: each particle acts when mask AND its slot hash (then raised) is 0
  u32 word12;
  S_TRANSFORM_TRACKER tracker;
  f32 local[4][4];
  f32 combined[4][4];  // world to shape frame
  S_EFFECT_SHAPE shape;
};
static_assert(offsetof(S_REGION_ACTION, tracker) == 16);
static_assert(offsetof(S_REGION_ACTION, local) == 256);
static_assert(offsetof(S_REGION_ACTION, combined) == 320);
static_assert(offsetof(S_REGION_ACTION, shape) == 384);
constexpr u32 kRegionActionHeadSize = offsetof(S_REGION_ACTION, shape);

void StartRegionAction(S_REGION_ACTION* region, const CEffectContainer* attachList);
void AdvanceRegionAction(S_REGION_ACTION* region, const CEffectContainer* attachList, f32 step);
void RunRegionAction(S_REGION_ACTION* region, S_EFFECT_ELEMENT* element, S_EFFECT_PARTICLE* particle);
// Element operation 18 of the kinds with the standard part.
void UpdateRegion(S_EFFECT_ELEMENT* element, f32 step);
// For the body check: the record's kind, its shape and a tracker that reads
// no fed matrix where attach entries are stored.
[[nodiscard]] bool RegionActionFits(const S_REGION_ACTION* region, u64 available);

// Natural cubic splines: one block per spline.
struct S_CUBIC_SPLINE {
  u32 capacity;
  u32 count;
  S_FLOAT_VECTOR4* keys;
  S_FLOAT_VECTOR4* linear;
  S_FLOAT_VECTOR4* quadratic;
  S_FLOAT_VECTOR4* cubic;
  f32* scratch;
};
static_assert(sizeof(S_CUBIC_SPLINE) == 48);

// Bytes of a block for N keys (room for aligning the keys to 16 included).
u64 SplineBlockSize(u32 keyCount);
// Lays the spline out in `block` (SplineBlockSize bytes, 8-byte aligned).
S_CUBIC_SPLINE* SplineInit(void* block, u32 keyCount);
// Keys at or past the capacity are ignored.
void SplineSetKey(S_CUBIC_SPLINE* spline, u32 index, const S_FLOAT_VECTOR4& key);
// Does nothing for fewer than two keys.
void SplineSolve(S_CUBIC_SPLINE* spline);
void SplineEvaluateSegment(const S_CUBIC_SPLINE* spline, S_FLOAT_VECTOR4* out, u32 segment, f32 f);
// Segment min(N - 2, floor(s)) (0 below 0), f = s - segment: beyond the
// ends the end segments extrapolate.
void SplineEvaluate(const S_CUBIC_SPLINE* spline, S_FLOAT_VECTOR4* out, f32 s);

}  // namespace orgl
