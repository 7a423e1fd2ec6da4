/*
 * Reads the placement motions of a stage and turns time into rotation, translation and swing. Load
 * decodes the section into one block of states, records and a model-to-motion list. Update moves
 * each state's clock forward and handles its pauses, and the Eval functions compute a pose from a
 * record and a time without changing either. The state points at its record, so class bits set
 * later take effect at the next Update or evaluation.
 */
#include "game/stage/placement_motion.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "engine/core/byte_order.h"

namespace {

constexpr orgl::S_ALLOCATION_INFO kMotionTableInfo = orgl::AllocInfo(orgl::kAllocTagGame);
constexpr f32 kMotionEpsilon = 1.1920929e-5f;
constexpr f32 kMaxMotionStep = 0.016666668f;
constexpr f32 kDegToRad = 0.017453292f;

f32 LoadMotionF32(const u8* p) { return std::bit_cast<f32>(orgl::LoadLe32(p)); }

bool NearZero(f32 v) { return v >= -kMotionEpsilon && v <= kMotionEpsilon; }

// A period near 0 gives class 0 whatever else the record holds, because there is no cycle to run.
u8 ClassifyMotion(const PlacementMotionRecord& r) {
  if (NearZero(r.period)) return 0;
  bool still = NearZero(r.swingHeight) && NearZero(r.swingAmplitude);
  for (u32 i = 0; i < 3; ++i) still = still && NearZero(r.velocity[i]) && NearZero(r.angularSpeed[i]);
  if (still) return 0;
  return NearZero(r.swingAmplitude) ? kMotionClassMoves : kMotionClassMoves | kMotionClassSwings;
}

PlacementMotionRecord DecodeMotionRecord(const u8* p) {
  PlacementMotionRecord r{};
  r.backAndForth = p[2];
  r.period = LoadMotionF32(p + 4);
  r.pause = LoadMotionF32(p + 8);
  for (u32 i = 0; i < 3; ++i) {
    r.velocity[i] = LoadMotionF32(p + 16 + 4 * i);
    r.angularSpeed[i] = LoadMotionF32(p + 28 + 4 * i);
    r.acceleration[i] = LoadMotionF32(p + 40 + 4 * i);
  }
  r.swingHeight = LoadMotionF32(p + 52);
  r.swingAmplitude = LoadMotionF32(p + 56);
  r.swingDirection = LoadMotionF32(p + 60);
  r.classBits = ClassifyMotion(r);
  return r;
}

// Truncation to u32 with NaN and negatives as 0 and large values clamped
// (the cycle counts come from file periods).
u32 TruncToU32(f32 v) {
  if (!(v > 0.0f)) return 0;
  // 4294967040 is the largest float below 2^32; converting anything larger to u32 is undefined.
  if (v >= 4294967040.0f) return 4294967040u;
  return static_cast<u32>(v);
}

// The evaluation time u within the cycle, or false outside it (NaN too: a
// cycle of length 0 makes fmod NaN).
bool MotionCycleTime(const PlacementMotionRecord& r, f32 t, f32* u) {
  f32 length = r.period;
  *u = t;
  // With period 2 and pause 1 the cycle repeats every 5 seconds: 0 to 4 is motion, and between 4
  // and 5 the function returns false. Without back and forth the time is used as it is.
  if (r.backAndForth) {
    length = 2.0f * r.period;
    *u = std::fmod(t, length + r.pause);
  }
  return *u >= 0.0f && *u <= length && *u != -1.0f;
}

// Takes off at most one turn: 4.712 (270 degrees) becomes -1.571 (-90 degrees).
f32 WrapHalfTurn(f32 a) {
  if (a > 3.1415927f) return a - 6.2831855f;
  if (a <= -3.1415927f) return a + 6.2831855f;
  return a;
}

}  // namespace

bool PlacementMotionTable::Load(orgl::IMemoryAllocator* allocator, const u8* section, u64 size) {
  // Must come before m_allocator is replaced, since the old block goes back to the allocator that
  // made it.
  Release();
  m_allocator = allocator;
  // A missing section or another version is a stage without motions, not an error: the table stays
  // empty and the result is true.
  if (!section || size < 4 || orgl::LoadLe32(section) != kMotionSectionVersion) return true;
  if (size < 16 || !allocator) return false;
  // Kept in 64 bits so that an offset near 2^32 plus a table size cannot wrap and pass the checks
  // below.
  const u64 header = orgl::LoadLe32(section + 4);
  const u64 modelTable = orgl::LoadLe32(section + 8);
  const u64 records = orgl::LoadLe32(section + 12);
  if (header + 4 > size) return false;
  const u32 modelCount = orgl::LoadLe16(section + header);
  const u32 motionCount = orgl::LoadLe16(section + header + 2);
  if (modelTable + 4ull * modelCount > size || records + u64{kMotionRecordSize} * motionCount > size) return false;
  if (modelCount + motionCount == 0) return true;

  // The states come first because they hold pointers and need the strictest alignment; the parts
  // after them then need no padding.
  const u64 bytes = sizeof(PlacementMotionState) * u64{motionCount} + sizeof(PlacementMotionRecord) * u64{motionCount} +
                    4ull * modelCount;
  m_block = allocator->AllocZeroed(bytes, &kMotionTableInfo);
  if (!m_block) return false;
  m_states = static_cast<PlacementMotionState*>(m_block);
  m_records = reinterpret_cast<PlacementMotionRecord*>(m_states + motionCount);
  m_modelMotions = reinterpret_cast<u32*>(m_records + motionCount);
  m_modelCount = modelCount;
  m_motionCount = motionCount;
  for (u32 i = 0; i < modelCount; ++i) m_modelMotions[i] = orgl::LoadLe32(section + modelTable + 4ull * i);
  for (u32 i = 0; i < motionCount; ++i) {
    m_records[i] = DecodeMotionRecord(section + records + u64{kMotionRecordSize} * i);
    m_states[i] = PlacementMotionState{0.0f, 0.0f, 0.0f, &m_records[i]};
  }
  return true;
}

void PlacementMotionTable::Release() {
  if (m_block) m_allocator->Free(m_block);
  m_block = nullptr;
  m_modelMotions = nullptr;
  m_records = nullptr;
  m_states = nullptr;
  m_modelCount = 0;
  m_motionCount = 0;
}

void PlacementMotionTable::Update(f32 step) {
  // A long frame advances the motion by 1/60 second at most, so motions slow down rather than
  // jump.
  const f32 s = std::fmin(step, kMaxMotionStep);
  for (u32 i = 0; i < m_motionCount; ++i) {
    PlacementMotionState& state = m_states[i];
    if (state.delay > 0.0f) {
      state.delay -= s;
      continue;
    }
    const PlacementMotionRecord& r = *state.record;
    const bool hold = (r.classBits & kMotionClassHold) != 0;
    state.previousTime = state.time;
    state.time += s;
    const u32 steps = TruncToU32(r.backAndForth ? r.period * 2.0f * 60.0f : r.period * 60.0f);
    // A held motion stops at its end. On later frames both times equal the period, so the test
    // below does not start the pause again.
    if (!r.backAndForth && hold && state.time > r.period) state.time = r.period;
    // The cycle end shows as a drop in the step number: with period 1 there are 60 steps, and
    // going from step 59 to 60 gives 59 > 0. The pause then starts.
    if (steps != 0 && TruncToU32(state.previousTime * 60.0f) % steps > TruncToU32(state.time * 60.0f) % steps) {
      state.delay = r.pause;
      if (!hold) state.time = 0.0f;
    }
  }
}

void PlacementMotionTable::SetClassBits(u32 modelIndex, u8 bits) {
  if (modelIndex >= m_modelCount) return;
  const u32 motion = m_modelMotions[modelIndex];
  // The index comes from the file and Load does not check it, so it is checked here. Bits are only
  // added, and models that share a motion share them.
  if (motion < m_motionCount) m_records[motion].classBits |= bits;
}

const PlacementMotionState* PlacementMotionTable::FindState(u32 modelIndex) const {
  return modelIndex < m_modelCount ? GetState(m_modelMotions[modelIndex]) : nullptr;
}

bool EvalMotionRotation(const PlacementMotionRecord& record, f32 time, orgl::S_FLOAT_VECTOR4* angles) {
  f32 u;
  if (!MotionCycleTime(record, time, &u)) {
    *angles = {0.0f, 0.0f, 0.0f, 0.0f};
    return false;
  }
  if (record.backAndForth && u > record.period) u -= record.period;
  angles->x = WrapHalfTurn(record.angularSpeed[0] * u * kDegToRad);
  angles->y = WrapHalfTurn(record.angularSpeed[1] * u * kDegToRad);
  angles->z = WrapHalfTurn(record.angularSpeed[2] * u * kDegToRad);
  angles->w = 0.0f;
  return true;
}

bool EvalMotionTranslation(const PlacementMotionRecord& record, f32 time, orgl::S_FLOAT_VECTOR4* offset) {
  f32 u;
  if (!MotionCycleTime(record, time, &u)) {
    *offset = {0.0f, 0.0f, 0.0f, 0.0f};
    return false;
  }
  if (record.backAndForth && time >= record.period) u = 2.0f * record.period + record.pause - u;
  // Constant acceleration: velocity 100 and acceleration 10 at u = 2 give 200 + 20 = 220.
  const f32 half = u * u * 0.5f;
  offset->x = record.velocity[0] * u + record.acceleration[0] * half;
  offset->y = record.velocity[1] * u + record.acceleration[1] * half;
  offset->z = record.velocity[2] * u + record.acceleration[2] * half;
  // w carries the evaluation time, not a coordinate.
  offset->w = u;
  return true;
}

bool EvalMotionSwing(const PlacementMotionRecord& record, f32 time, orgl::S_FLOAT_MATRIX44* out) {
  // A period of 0 (swing bit set afterwards) has no phase.
  if (!(record.classBits & kMotionClassSwings) || record.period == 0.0f) return false;
  f32 u;
  if (!MotionCycleTime(record, time, &u)) return false;
  if (record.backAndForth && u > record.period) u -= record.period;
  // One full sine wave per period, so the swing reaches its full amplitude at a quarter of it.
  const f32 theta = FastSin(u * 6.2831855f / record.period) * record.swingAmplitude * kDegToRad;
  f32 sinD, cosD;
  SinCos(record.swingDirection * kDegToRad, &sinD, &cosD);
  orgl::S_FLOAT_MATRIX44 down = orgl::kIdentityMatrix;
  // Lowered before the tilt and raised after it, so the model swings about a point swingHeight
  // above its origin.
  down.m[3][1] = -record.swingHeight;
  orgl::S_FLOAT_MATRIX44 tilted;
  // The direction shares the tilt between two axes: 0 degrees puts it all on z, 90 degrees all on
  // x.
  Mat44FromEulerXYZ(&tilted, &down, theta * sinD, 0.0f, theta * cosD);
  const orgl::S_FLOAT_VECTOR4 up = {0.0f, record.swingHeight, 0.0f, 0.0f};
  MatrixPostTranslate(out, &tilted, &up);
  return true;
}
