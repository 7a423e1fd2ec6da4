// The chain and leg solvers on a fuzzed leg skeleton: arbitrary joint
// offsets and rotations (zero-length segments included), targets, axes,
// limits and weights must never crash or leave a non-finite transform or a
// rotation off unit length in the pose or the output arrays.
#include <cmath>
#include <cstring>

#include "engine/ik/ik_test_skeleton.h"
#include "engine/ik/leg.h"
#include "tools/testing/fuzz.h"

namespace {
using namespace orgl;
using namespace orgl::ik_test;

// Bounded finite values from the input; zeros once it runs out.
class Reader {
 public:
  Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  // Past the end every byte is 0, so Range then returns lo rather than zero: Vector(50) becomes
  // (-50, -50, -50).
  u8 Byte() { return at_ < size_ ? data_[at_++] : 0; }
  // A value in [lo, hi].
  f32 Range(f32 lo, f32 hi) {
    const u16 raw = static_cast<u16>(Byte() | (Byte() << 8));
    return lo + (hi - lo) * (static_cast<f32>(raw) / 65535.0f);
  }
  S_FLOAT_VECTOR4 Vector(f32 extent) {
    // One statement per component, so the bytes go to x, y and z in that order.
    const f32 x = Range(-extent, extent);
    const f32 y = Range(-extent, extent);
    const f32 z = Range(-extent, extent);
    return {x, y, z, 0.0f};
  }
  S_FLOAT_QUATERNION Rotation() {
    S_FLOAT_VECTOR4 q = Vector(1.0f);
    q.w = Range(-1.0f, 1.0f);
    const f32 len = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    // Too short to divide by. Exhausted input does not end here: four components of -1 have length
    // 2 and give (-0.5, -0.5, -0.5, -0.5).
    if (len < 1e-3f) return {0, 0, 0, 1};
    return {q.x / len, q.y / len, q.z / len, q.w / len};
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// A trap ends the process, which the fuzzer reports as a crash on that input. Scale is not
// checked.
void CheckTransform(const S_JOINT_TRANSFORM& t) {
  const f32 values[] = {t.translation.x, t.translation.y, t.translation.z, t.rotation.x,
                        t.rotation.y,    t.rotation.z,    t.rotation.w};
  for (f32 v : values) {
    // Must come before the length test, because a NaN compares false there and would pass.
    if (!std::isfinite(v)) __builtin_trap();
  }
  const f32 q = t.rotation.x * t.rotation.x + t.rotation.y * t.rotation.y + t.rotation.z * t.rotation.z +
                t.rotation.w * t.rotation.w;
  // Compares the squared length, so the length itself may be off by about 0.0005.
  if (std::fabs(q - 1.0f) > 1e-3f) __builtin_trap();
}

IkHingeElement Hinge(Reader& in, u32 node) {
  IkHingeElement e{};
  e.node = node;
  e.weight = in.Range(0.0f, 1.0f);
  // The limits are drawn independently, so lower may lie above upper and both may lie beyond ±π;
  // the solvers have to cope with either.
  e.lowerLimit = in.Range(-4.0f, 4.0f);
  e.upperLimit = in.Range(-4.0f, 4.0f);
  e.limited = in.Byte() & 1;
  e.reverseAxis = in.Byte() & 1;
  return e;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Reader in(data, size);
  TestPose pose;
  // Joint 0 keeps its rest transform. Each of the other five takes 14 bytes, 6 for the shift and 8
  // for the rotation, so the solver kind is read from byte 70.
  for (u32 j = 1; j < kNodeCount; ++j) {
    S_JOINT_TRANSFORM local = pose->m_local[j];
    const S_FLOAT_VECTOR4 shift = in.Vector(50.0f);
    // A shift of (-2, 45, 0) cancels the knee's rest offset of (2, -45, 0), which is how
    // zero-length segments arise.
    local.translation = {local.translation.x + shift.x, local.translation.y + shift.y, local.translation.z + shift.z, 0};
    local.rotation = in.Rotation();
    SetLocalTransform(pose.get(), j, local);
  }
  const u8 kind = in.Byte() % 3;
  const S_FLOAT_VECTOR4 target = in.Vector(200.0f);
  S_JOINT_TRANSFORM out[4];
  // Chooses where the chain solvers put their result: with a null output array only the pose check
  // at the end sees it, otherwise the array is checked as well.
  const bool toPose = in.Byte() & 1;
  if (kind == 0) {
    // Three elements cover hip to ankle, four also take in the foot end.
    const u32 count = 3 + (in.Byte() & 1);
    IkHingeElement elements[4];
    for (u32 i = 0; i < count; ++i) elements[i] = Hinge(in, kHip + i);
    const S_FLOAT_VECTOR4 axis = in.Vector(1.0f);
    // The axis may have any length, zero included, and the setup must still succeed.
    if (!SetUpHingeChain(pose.get(), axis, elements, count)) __builtin_trap();
    // Values in a braced list are evaluated left to right, so the bytes map to the fields in a
    // fixed order.
    const IkHingeChainSettings settings{target, in.Vector(1.0f), in.Range(0.0f, 1.0f),
                                        static_cast<i32>(in.Byte() % 12), in.Range(0.0f, 5.0f)};
    if (!SolveHingeChain(settings, elements, count, pose.get(), toPose ? nullptr : out)) __builtin_trap();
    if (!toPose) {
      for (u32 i = 0; i < count; ++i) CheckTransform(out[i]);
    }
  } else if (kind == 1) {
    IkChainElement elements[4] = {};
    for (u32 i = 0; i < 4; ++i) {
      IkChainElement& e = elements[i];
      // Both the hinge and the ball half are filled whatever this bit says, so each element takes
      // 35 bytes.
      e.isHinge = in.Byte() & 1;
      e.hinge = Hinge(in, kHip + i);
      e.hinge.hingeAxis = in.Vector(1.0f);
      e.ball = {in.Rotation(), {}, kHip + i, in.Range(0.0f, 1.0f), static_cast<u8>(in.Byte() & 1),
                static_cast<u8>(in.Byte() & 1), in.Range(0.0f, 3.2f), in.Range(0.0f, 3.2f), in.Range(-4.0f, 4.0f),
                in.Range(-4.0f, 4.0f)};
    }
    if (!PrepareChain(pose.get(), elements, 4)) __builtin_trap();
    const IkChainSettings settings{target, in.Range(0.0f, 1.0f), static_cast<i32>(in.Byte() % 12),
                                   in.Range(0.0f, 5.0f)};
    if (!SolveChain(settings, elements, 4, pose.get(), toPose ? nullptr : out)) __builtin_trap();
    if (!toPose) {
      for (u32 i = 0; i < 4; ++i) CheckTransform(out[i]);
    }
  } else {
    IkLegDesc desc{};
    // A zero axis selects the freely turning foot in SolveLeg. The vector is read only when the
    // bit is set, so the later fields shift by 6 bytes between the two cases.
    desc.footFirstAxis = (in.Byte() & 1) ? in.Vector(1.0f) : S_FLOAT_VECTOR4{};
    desc.footTurnAxis = in.Vector(1.0f);
    desc.restUp = {0, 1, 0, 0};
    desc.kneeAxis = in.Vector(1.0f);
    desc.kneeLower = in.Range(-4.0f, 4.0f);
    desc.kneeUpper = in.Range(-4.0f, 4.0f);
    desc.kneeLimited = in.Byte() & 1;
    desc.hip = kHip;
    desc.knee = kKnee;
    desc.ankle = kAnkle;
    desc.footEnd = kFootEnd;
    IkLeg leg;
    // The nodes are fixed and in range, so a refusal here is an error.
    if (!SetUpLeg(&leg, pose.get(), desc)) __builtin_trap();
    S_FLOAT_VECTOR4 normal = in.Vector(1.0f);
    const f32 len = std::sqrt(normal.x * normal.x + normal.y * normal.y + normal.z * normal.z);
    normal = len > 1e-3f ? S_FLOAT_VECTOR4{normal.x / len, normal.y / len, normal.z / len, 0} : desc.restUp;
    // False is a legal answer, for instance when the foot's first axis is parallel to its turn
    // axis, so it does not trap.
    if (SolveLeg(&leg, target, normal, in.Range(0.0f, 1.0f), pose.get())) {
      for (const S_JOINT_TRANSFORM& t : leg.solved) CheckTransform(t);
    }
  }
  // Runs for every kind, so the pose must stay valid even when the result went to the array or the
  // leg solve was refused.
  for (u32 j = 0; j < kNodeCount; ++j) CheckTransform(*GetWorldMatrix(pose.get(), j));
  return 0;
}

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  // Rest pose (all offsets and rotations at the middle of their ranges
  // give zero shifts and fall back to identity), one seed per solver kind.
  std::vector<std::vector<std::uint8_t>> seeds;
  for (u8 kind = 0; kind < 3; ++kind) {
    std::vector<std::uint8_t> seed(5 * 14, 0x80);
    // Overwrites the whole fill. Read as 0x7FFF, a pair gives 32767/65535, just under one half: a
    // shift of about -0.0008 and a quaternion short enough to become identity.
    for (std::size_t i = 0; i < seed.size(); i += 2) seed[i] = 0xFF, seed[i + 1] = 0x7F;
    seed.push_back(kind);
    // The cast wraps the pattern at 256: for kind 0, i = 7 gives 259, stored as 3. The chain
    // solver's elements need 140 bytes, so its seed runs out in the fourth one and the rest reads
    // as zeros.
    for (int i = 0; i < 120; ++i) seed.push_back(static_cast<u8>(i * 37 + kind));
    seeds.push_back(seed);
  }
  return seeds;
}
