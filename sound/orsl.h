#pragma once
// What every family of the sound library's flat interface shares: the result
// codes, the units and their ranges, the parameter blocks that cross the
// interface, and the way objects are built in memory the caller supplies.
//
// A family's Create takes (out handle, [owner,] configuration, memory, size):
// the caller asks the family's memory-size function, allocates that many
// bytes (16-byte aligned) and hands them over; the handle is the object's
// address at the start of the block. Destroy returns the block, which the
// caller then frees.
#include <new>

#include "platform/types.h"

// ---- result codes --------------------------------------------------------------
constexpr i32 kOrslOk = 0;
constexpr i32 kOrslNotInitialised = -1;  // the device has no mastering voice
constexpr i32 kOrslInternal = -2;        // already started, or no free registration slot
constexpr i32 kOrslEmptySlot = -3;       // the group, effect or slot does not exist here
constexpr i32 kOrslDeviceFailure = -4;   // an engine or COM call failed, a thread could not start
constexpr i32 kOrslBadArgument = -5;     // null pointer, value out of range, block too small, unknown object
constexpr i32 kOrslStaleHandle = -6;
constexpr i32 kOrslNoFreeHandle = -7;
constexpr i32 kOrslAlreadyOpen = -8;
constexpr i32 kOrslNotWaveBank = -11;

// ---- units and ranges (false for NaN) ------------------------------------------
constexpr u32 kOrslMaxFadeMs = 30000;
constexpr u32 kOrslMaxLowPassHz = 24000;  // 0 switches the filter off
constexpr f32 kOrslMinPitch = -2.0f;      // octaves
constexpr f32 kOrslMaxPitch = 1.0f;
constexpr u32 kOrslLayerCount = 6;
constexpr u32 kOrslSampleRate = 48000;  // every voice runs at this rate

inline bool OrslIsLevel(f32 v) { return v >= 0.0f && v <= 1.0f; }
inline bool OrslIsPitch(f32 octaves) { return octaves >= kOrslMinPitch && octaves <= kOrslMaxPitch; }
inline bool OrslIsPan(f32 v) { return v >= -1.0f && v <= 1.0f; }
inline bool OrslIsFade(u32 ms) { return ms <= kOrslMaxFadeMs; }
inline bool OrslIsLowPass(u32 hz) { return hz <= kOrslMaxLowPassHz; }
// x, y and z finite.
bool OrslIsFiniteVector(const f32* xyz);
// Emitter distances: both normal positive floats, the maximum not below the minimum.
bool OrslAreDistances(f32 minimum, f32 maximum);

// ---- parameter blocks ------------------------------------------------------------

// One level for a layer (a group of a stream's channels levelled as one).
struct SOrslLayerLevel {
  u32 layer;  // 0-5
  f32 level;  // 0-1
};

// Flags of the play blocks.
constexpr u32 kOrslPlayPaused = 0x1;
constexpr u32 kOrslPlayVolume = 0x8;
constexpr u32 kOrslPlayPitch = 0x10;
constexpr u32 kOrslPlaySendLevel = 0x20;
constexpr u32 kOrslPlayLowPass = 0x40;
// The start position's unit (flags & kOrslPlayStartMode).
constexpr u32 kOrslPlayStartMode = 0xC000;
constexpr u32 kOrslPlayStartSamples = 0x0000;
constexpr u32 kOrslPlayStartMs = 0x4000;
constexpr u32 kOrslPlayStartFraction = 0x8000;  // an f32 share of the section's length

// A stream player's play request.
struct SOrslStreamPlayBlock {
  u32 flags;          // kOrslPlay*; bits 1, 2, 14 and 15 belong to the player
  u8 route;           // output route; 0 takes the player's default
  u32 startPosition;  // a float for kOrslPlayStartFraction
  u32 fadeInMs;
  u32 fadeInCurve;  // 1 linear, 2 sine, 3 square, 4 S-curve
  f32 volume;
  f32 pitch;  // octaves
  f32 sendLevel;
  u32 lowPassHz;
  i32 loopCount;  // -1 endless, 0 plays once
  u32 layerCount;
  const SOrslLayerLevel* layers;
};

// A stream player's stop request; the low two bits of mode say what happens
// to a pending stop with a fade: 0 replaced, 1 kept when longer, 2 kept when
// shorter, 3 always kept.
struct SOrslStreamStopBlock {
  u32 mode;
  u32 fadeMs;
  u32 fadeOutCurve;
};

// The words every stream-set play request begins with.
struct SOrslStrSetPlayCommon {
  u32 flags;
  f32 volume;
  f32 pitch;
  u32 startPosition;
  u32 fadeInMs;
  f32 sendLevel;
  u32 lowPassHz;
  u32 route;
};

// A stream set's plain play request.
struct SOrslStrSetPlayBlock {
  SOrslStrSetPlayCommon common;
  f32 pan;
};

// A stream set's positioned play request.
struct SOrslStrSetPlay3dBlock {
  SOrslStrSetPlayCommon common;
  f32 position[4];
  f32 velocity[4];
  f32 minDistance;
  f32 maxDistance;
  f32 unused[2];
};
static_assert(sizeof(SOrslStrSetPlayBlock) == 36 && sizeof(SOrslStrSetPlay3dBlock) == 80);

// Every pair names a layer 0-5 with a level 0-1; with `distinct`, no layer
// twice. Pairs may be null only when there are none.
bool OrslCheckLayerLevels(const SOrslLayerLevel* pairs, u32 count, bool distinct);
// The checks of a stream play: the given volume, pitch, send level (0-1) and
// low-pass, the fade-in, and the layer pairs (distinct).
bool OrslCheckStreamPlayBlock(const SOrslStreamPlayBlock* block);

// ---- objects in caller memory ---------------------------------------------------

constexpr u32 kOrslBlockAlignment = 16;
constexpr u32 OrslAlignUp(u32 bytes) { return (bytes + kOrslBlockAlignment - 1) & ~(kOrslBlockAlignment - 1); }
// Bytes an object of type T takes at the start of its block.
template <typename T>
constexpr u32 OrslObjectSize() {
  return OrslAlignUp(static_cast<u32>(sizeof(T)));
}

// The steps of every Create: the out handle is cleared first; a missing
// owner or memory, a block smaller than `required` or one that is not 16-byte
// aligned is refused; then T is built at the start of the block and
// init(object, extra memory behind it) runs. On failure the object's Term
// and destructor run and the handle stays null.
template <typename T, typename Init>
i32 OrslCreateInBlock(T** out, bool ownerGiven, void* memory, u32 size, u32 required, Init&& init) {
  if (!out) return kOrslBadArgument;
  *out = nullptr;
  if (!ownerGiven || !memory || size < required || reinterpret_cast<uptr>(memory) % kOrslBlockAlignment != 0)
    return kOrslBadArgument;
  T* object = new (memory) T();
  const i32 result = init(object, static_cast<u8*>(memory) + OrslObjectSize<T>());
  if (result != kOrslOk) {
    object->Term();
    object->~T();
    return result;
  }
  *out = object;
  return kOrslOk;
}

// Term, destructor, and the block back to the caller (null for null).
template <typename T>
void* OrslDestroyInBlock(T* object) {
  if (!object) return nullptr;
  object->Term();
  object->~T();
  return object;
}
