#pragma once
// Placement motions: the turning, travelling and swinging of stage object
// types, read from the object data's motion section. One table per stage;
// every object whose type shares a model index shares its motion's time.
#include "engine/core/maths.h"
#include "engine/core/memory.h"
#include "platform/types.h"

// Class bits of a motion (set at load; the hold bit also by `SetClassBits`).
inline constexpr u8 kMotionClassMoves = 1;  // turns or travels
inline constexpr u8 kMotionClassSwings = 2;
inline constexpr u8 kMotionClassHold = 4;  // stop at the end of the period

inline constexpr u32 kMotionSectionVersion = 3;
inline constexpr u32 kMotionRecordSize = 64;
inline constexpr u32 kNoMotion = 0xFFFFFFFFu;

// One 64-byte motion record, decoded (record bytes 0-1 and 12-15 unread).
struct PlacementMotionRecord {
  u8 backAndForth;
  u8 classBits;
  f32 period;  // seconds
  f32 pause;   // seconds
  f32 velocity[3];
  f32 angularSpeed[3];  // degrees per second
  f32 acceleration[3];
  f32 swingHeight;     // pivot above the origin
  f32 swingAmplitude;  // degrees
  f32 swingDirection;  // degrees
};

struct PlacementMotionState {
  f32 time;
  f32 previousTime;
  f32 delay;  // time stands still while positive
  PlacementMotionRecord* record;
};

class PlacementMotionTable {
 public:
  PlacementMotionTable() = default;
  ~PlacementMotionTable() { Release(); }
  PlacementMotionTable(const PlacementMotionTable&) = delete;
  PlacementMotionTable& operator=(const PlacementMotionTable&) = delete;

  // Builds the table from a motion section. A missing section or a version
  // other than 3 leaves the table empty and succeeds; offsets or counts that
  // do not fit the section, or a failed allocation, leave it empty and fail.
  [[nodiscard]] bool Load(orgl::IMemoryAllocator* allocator, const u8* section, u64 size);
  void Release();

  // Advances every motion by the step, at most 1/60 s.
  void Update(f32 step);
  // ORs bits into the class of the model index's motion (nothing when it
  // has none or the index is outside the table).
  void SetClassBits(u32 modelIndex, u8 bits);

  u32 GetModelCount() const { return m_modelCount; }
  u32 GetMotionCount() const { return m_motionCount; }
  const PlacementMotionState* GetState(u32 motion) const {
    return motion < m_motionCount ? &m_states[motion] : nullptr;
  }
  // The state of a model index's motion, or null.
  const PlacementMotionState* FindState(u32 modelIndex) const;

 private:
  orgl::IMemoryAllocator* m_allocator = nullptr;
  void* m_block = nullptr;  // model index table, records and states
  u32* m_modelMotions = nullptr;
  PlacementMotionRecord* m_records = nullptr;
  PlacementMotionState* m_states = nullptr;
  u32 m_modelCount = 0;
  u32 m_motionCount = 0;
};

// Angles (x, y, z) in radians, w 0; false and zeros outside the cycle.
bool EvalMotionRotation(const PlacementMotionRecord& record, f32 time, orgl::S_FLOAT_VECTOR4* angles);
// Offset (x, y, z) and the evaluation time in w; false and zeros outside.
bool EvalMotionTranslation(const PlacementMotionRecord& record, f32 time, orgl::S_FLOAT_VECTOR4* offset);
// The pendulum tilt about the point swingHeight above the origin; false
// (out untouched) for a motion that does not swing or outside the cycle.
bool EvalMotionSwing(const PlacementMotionRecord& record, f32 time, orgl::S_FLOAT_MATRIX44* out);
