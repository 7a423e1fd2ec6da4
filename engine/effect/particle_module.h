#pragma once
// The particle module framework: the records an effect body holds besides
// its elements refer to each other by self-relative offsets, and each
// family of records dispatches on its kind through a static table of
// operations. The families' own rows are filled by their modules; a kind
// whose module is not built points at the shared empty bodies.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/types.h"

namespace orgl {

struct S_EFFECT_ELEMENT;

// The target of the self-relative offset at `field`, or null for 0.
template <class T = u8>
inline T* ResolveOffset(const i32* field) {
  i32 v;
  std::memcpy(&v, field, sizeof v);
  if (v == 0) return nullptr;
  // Through an integer: the target is elsewhere in the body, not inside the
  // field the compiler sees the pointer come from.
  return reinterpret_cast<T*>(reinterpret_cast<uintptr_t>(field) + static_cast<uintptr_t>(static_cast<intptr_t>(v)));
}

// Every module head: size or flags, kind, and (for families that bind) the
// bound row.
struct S_MODULE_HEAD {
  u32 sizeOrFlags;
  i32 kind;
  const void* boundRow;
};
static_assert(sizeof(S_MODULE_HEAD) == 16);

// Parameter modules: `begun` at +12 drives begin once / end once.
struct S_PARTICLE_MODULE {
  u32 sizeOrFlags;
  i32 kind;
  u32 word8;
  u32 begun;
};
static_assert(sizeof(S_PARTICLE_MODULE) == 16);

constexpr u32 kParticleModuleKinds = 34;

// Byte offsets of parameter-module fields (a wrapper's embedded module
// starts at kModuleSource).
constexpr u32 kModuleTarget = 8;
constexpr u32 kModuleBegun = 12;
constexpr u32 kModuleSource = 16;
constexpr u32 kModuleLife = 20;    // life (1, 3, 10, 12) or scale (14, 16, 30)
constexpr u32 kModuleScale = 24;   // scale (2, 3, 11, 12) or period (15, 16)
constexpr u32 kModuleWord28 = 28;  // period (9-12), key count (5, 14-16), opcode
constexpr u32 kModuleData = 32;    // time curve, curve data or keys
constexpr u32 kModuleKeyBytes = 8;
constexpr u32 kMotionModuleKinds = 11;
constexpr u32 kTexturePatternKinds = 5;
constexpr u32 kRegionActionKinds = 5;
constexpr u32 kForceFieldKinds = 20;
constexpr u32 kForceTermKinds = 17;
constexpr u32 kFieldForceKinds = 21;
constexpr u32 kShapeKinds = 12;

struct S_PARTICLE_MODULE_ROW {
  void (*apply)(S_PARTICLE_MODULE* module, void* target, void* context, f32 step);
  bool (*busy)(S_PARTICLE_MODULE* module, void* target, void* context);
  void (*begin)(S_PARTICLE_MODULE* module);
  void (*end)(S_PARTICLE_MODULE* module);
  void (*reset)(S_PARTICLE_MODULE* module, S_EFFECT_ELEMENT* element);
};
struct S_MOTION_MODULE_ROW {
  void (*bindChildren)(S_MODULE_HEAD* module);
  void (*step)(S_MODULE_HEAD* module, S_EFFECT_ELEMENT* element, void* particle, f32 step);
};
// A texture pattern (in the effect body): kind, speed, frame count and the
// frames' UV rectangles. Kind 4 reads the speed word as two i16 scroll
// speeds in 1/1024 texture units per second.
struct S_TEXTURE_PATTERN {
  i32 kind;
  u32 unused;
  f32 speed;  // frames per second (1), per life (2), updates per frame (3)
  u32 frameCount;
  // frameCount rectangles (U0, V0, U1, V1) follow.
};
static_assert(sizeof(S_TEXTURE_PATTERN) == 16);
constexpr u32 kPatternHeadBytes = 16;
constexpr u32 kPatternFrameBytes = 16;

// The caller's pattern state (a particle keeps it over its life and age).
struct S_PATTERN_STATE {
  u32 startFrame;
  f32 position;
  f32 life;
  f32 time;
};
static_assert(sizeof(S_PATTERN_STATE) == 16);

struct S_TEXTURE_PATTERN_ROW {
  void (*update)(const S_TEXTURE_PATTERN* pattern, S_PATTERN_STATE* state);
  // What update would give for a start frame and time (kind 2 also a life);
  // kind 3 steps its float argument, kinds 0 and 4 return it.
  f32 (*positionAt)(const S_TEXTURE_PATTERN* pattern, const void* ignored, u32 startFrame, f32 time, f32 life);
  void (*start)(const S_TEXTURE_PATTERN* pattern, S_PATTERN_STATE* state, u32 startFrame);
  // `out` need only be 4-byte aligned.
  void (*rectangle)(const S_TEXTURE_PATTERN* pattern, f32* out, u32 frame, f32 time);
  u32 (*wrap)(const S_TEXTURE_PATTERN* pattern, u32 frame);
};
struct S_REGION_ACTION_ROW {
  void (*act)(void* region, S_EFFECT_ELEMENT* element, void* particle);
};

extern const S_PARTICLE_MODULE_ROW ParticleModuleOperations[kParticleModuleKinds];
// Followed by the two-entry row of elements with a per-particle callback.
extern const S_MOTION_MODULE_ROW MotionModuleOperations[kMotionModuleKinds + 1];
extern const S_TEXTURE_PATTERN_ROW TexturePatternOperations[kTexturePatternKinds];
extern const S_REGION_ACTION_ROW RegionActionOperations[kRegionActionKinds];

// Shared one-line bodies of the tables.
inline u32 ReturnZero() { return 0; }
inline u32 ReturnOne() { return 1; }
inline u32 ReturnTwo() { return 2; }
inline u32 ReturnThree() { return 3; }
inline u32 ReturnFive() { return 5; }
inline u32 ReturnSix() { return 6; }
inline u32 ReturnSeven() { return 7; }
inline u32 ReturnEight() { return 8; }

// Runs the begin column only while the begun flag is 0, then sets it.
void BeginModule(S_PARTICLE_MODULE* module);
// Runs the end column only while the begun flag is 1, then clears it.
void EndModule(S_PARTICLE_MODULE* module);
void ApplyModule(S_PARTICLE_MODULE* module, void* target, void* context, f32 step);
void ResetModule(S_PARTICLE_MODULE* module, S_EFFECT_ELEMENT* element);
// True while the module still has something to play.
[[nodiscard]] bool IsModuleBusy(S_PARTICLE_MODULE* module, void* target, void* context);

// For the body check of a module applied with a target and a context of
// `recordBytes` each (a particle: the stride): every offset the module reads
// or writes in them lies inside, its own fields lie inside `available` bytes
// and its kinds are known. Kinds that follow a record reference held in the
// target (24, 25, 28) fit only when `targetHoldsReferences`. Spans are
// relative to the module: `reads` are the words that steer where it reads
// and writes (kinds, offsets, counts), `writes` what it writes into itself.
struct S_MODULE_SPAN {
  u32 at, bytes;
};
constexpr u32 kMaxModuleNesting = 8;
constexpr u32 kMaxModuleSpans = 64;
struct S_MODULE_FIT {
  u64 bytes = 0;
  u32 readCount = 0;
  u32 writeCount = 0;
  S_MODULE_SPAN reads[kMaxModuleSpans];
  S_MODULE_SPAN writes[kMaxModuleSpans];
  // What it writes in the target record (offsets into the target).
  u32 targetWriteCount = 0;
  S_MODULE_SPAN targetWrites[kMaxModuleSpans];
  bool readsBody = false;  // the fade factor or the camera of the element's body
  // It keeps the element it was reset with (kinds 27, 29-32) and reads that
  // element's attributes in the targets it is applied to.
  bool storesElement = false;
};
[[nodiscard]] bool ParticleModuleFits(const S_PARTICLE_MODULE* module, u64 available, u64 recordBytes,
                                      bool targetHoldsReferences, S_MODULE_FIT* fit);

// Binds a motion module tree: its children first, then its own row.
void BindMotionTree(S_MODULE_HEAD* module);
// Binds the root to the callback row when the element has a callback, else
// to its kind's row.
void SelectMotionRow(S_MODULE_HEAD* module, bool hasCallback);
void StepMotion(S_MODULE_HEAD* module, S_EFFECT_ELEMENT* element, void* particle, f32 step);

// The collider shape at +16 of an element's collision record takes the row
// of its kind (effect_collision.h).
void BindElementCollisionModule(void* collisionRecord);

// Builds the noise value table with seed 0 once.
void EnsureNoiseTablesA();
void EnsureNoiseTablesB();

// The unit value of a 16-bit top: 65535 gives exactly 1.0.
constexpr f32 UnitFromTop(u32 top16) { return static_cast<f32>(top16) / 65535.0f; }

}  // namespace orgl
