// The rig node kit: ns per joint of an evaluator's gather (46 masked joints
// of a 120-joint skeleton) and scatter (26 joints), beside a plain recursive
// reference that rebuilds every chain without a cache; on 1 and N threads,
// each over its own scratch arena. Rotation conversions per call beside
// forms taking library sine and cosine.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "game/rig/rig_joints.h"
#include "game/rig/rig_test_reference.h"
#include "tools/fixtures/rig_data.h"

namespace {

using orgl::S_FLOAT_MATRIX44;
using orgl::S_FLOAT_VECTOR4;

// Measures gathering joints into model-space rows, scattering them back, and converting between
// Euler angles, matrices, quaternions and axis-angle form. The joint benchmarks share one fixture
// skeleton layout and one mask, and build their own copies together with a scratch arena, so
// threads share no buffers. An arena is begun before each gather or scatter, and the scatter needs
// one gather beforehand to fill its input. The conversions run over changing angles, most of them
// beside a form that calls library trigonometry.
constexpr u32 kJoints = 120;

std::vector<JointPoseRecord> BenchSkeleton() {
  const std::vector<u8> bytes = talv::fixtures::BuildRigSkeleton(kJoints, 9);
  std::vector<JointPoseRecord> joints(kJoints);
  // Copies as many bytes as the fixture returns, so its record layout and joint count must match
  // the vector's.
  std::memcpy(joints.data(), bytes.data(), bytes.size());
  return joints;
}

// The evaluators' mask: joints 0-6, 9-20 and 61-87.
std::vector<u8> BenchMask() {
  std::vector<u8> mask(kJoints, 0);
  // The ranges hold 7, 12 and 27 joints, 46 in all, which is the count the gather benchmarks pass
  // to SetJointCounters. Change both together.
  for (u32 j = 0; j < kJoints; ++j) mask[j] = j <= 6 || (j >= 9 && j <= 20) || (j >= 61 && j <= 87);
  return mask;
}

struct alignas(16) Arena {
  u8 bytes[kRigScratchSize];
};

void SetJointCounters(benchmark::State& state, u32 joints) {
  state.SetItemsProcessed(static_cast<i64>(state.iterations()) * joints);
  // A rate is joints per second, and inverting it gives seconds per joint: 46,000 joints in 460
  // microseconds come out as 10 ns.
  state.counters["ns_per_joint"] = benchmark::Counter(static_cast<double>(state.iterations()) * joints,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_RigGather(benchmark::State& state) {
  const std::vector<JointPoseRecord> joints = BenchSkeleton();
  const std::vector<u8> mask = BenchMask();
  auto arena = std::make_unique<Arena>();
  std::vector<S_FLOAT_VECTOR4> gathered(4 * kJoints);
  for (auto _ : state) {
    // Restarts the arena inside the timed loop, so no iteration builds on scratch contents left by
    // the one before.
    RigBeginScratch(arena->bytes, kRigScratchSize);
    const bool ok = RigGatherJoints(kJoints, gathered.data(), 0, joints.data(), 0, mask.data());
    benchmark::DoNotOptimize(ok);
    benchmark::ClobberMemory();
  }
  SetJointCounters(state, 46);
}
BENCHMARK(BM_RigGather)->Threads(1)->Threads(4);

void BM_RigScatter(benchmark::State& state) {
  std::vector<JointPoseRecord> joints = BenchSkeleton();
  const std::vector<u8> mask = BenchMask();
  auto arena = std::make_unique<Arena>();
  std::vector<S_FLOAT_VECTOR4> gathered(4 * kJoints);
  RigBeginScratch(arena->bytes, kRigScratchSize);
  // Fills the scatter's input once, untimed; a failure ends the benchmark with an error.
  if (!RigGatherJoints(kJoints, gathered.data(), 0, joints.data(), 0, mask.data())) return state.SkipWithError("gather");
  for (auto _ : state) {
    RigBeginScratch(arena->bytes, kRigScratchSize);
    // Joints 62 to 87 are 26 consecutive joints, all inside the mask. With four vectors per joint,
    // joint 62 starts at 62 * 4 = 248 in the gathered array.
    const bool ok = RigScatterJoints(26, joints.data(), 62, gathered.data(), 248, mask.data());
    benchmark::DoNotOptimize(ok);
    benchmark::ClobberMemory();
  }
  SetJointCounters(state, 26);
}
BENCHMARK(BM_RigScatter)->Threads(1)->Threads(4);

void BM_RecursiveGatherReference(benchmark::State& state) {
  const std::vector<JointPoseRecord> joints = BenchSkeleton();
  const std::vector<u8> mask = BenchMask();
  std::vector<S_FLOAT_MATRIX44> out(kJoints);
  for (auto _ : state) {
    for (u32 j = 0; j < kJoints; ++j) {
      if (!mask[j]) continue;
      f32 scale[3];
      out[j] = rig_test::RefModelFrame(joints.data(), static_cast<i32>(j), scale);
      // The reference returns scale apart from the frame, so it is multiplied into the three axis
      // rows here; row 3 stays as it is.
      for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) out[j].m[r][c] *= scale[r];
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  SetJointCounters(state, 46);
}
BENCHMARK(BM_RecursiveGatherReference);

// Angles walking over a few turns so that no call repeats the last.
f32 BenchAngle(u32 i, f32 step) { return -3.0f + step * static_cast<f32>(i % 1000); }
struct BenchEuler {
  f32 a[3];
};
// The first angle runs from -3 to 2.994 in 1000 steps and then starts over. The offsets 7 and 3
// make the three angles wrap at different calls.
BenchEuler BenchAngles(u32 i) { return {{BenchAngle(i, 0.006f), BenchAngle(i + 7, 0.005f), BenchAngle(i + 3, 0.004f)}}; }

void BM_EulerToMatrix(benchmark::State& state) {
  S_FLOAT_MATRIX44 m;
  u32 i = 0;
  for (auto _ : state) {
    EulerToMatrix(&m, BenchAngles(i).a);
    benchmark::DoNotOptimize(m);
    ++i;
  }
}
BENCHMARK(BM_EulerToMatrix);

void BM_EulerToMatrixLibraryTrig(benchmark::State& state) {
  S_FLOAT_MATRIX44 m;
  u32 i = 0;
  for (auto _ : state) {
    const BenchEuler e = BenchAngles(i);
    const f32 x = e.a[0], y = e.a[1], z = e.a[2];
    const f32 sx = std::sin(x), cx = std::cos(x), sy = std::sin(y), cy = std::cos(y), sz = std::sin(z),
              cz = std::cos(z);
    // Rotation about x, then y, then z, for row vectors. With x = y = 0 the first row is (cos z,
    // sin z, 0), so a quarter turn about z takes the x axis to the y axis.
    m = {{{cy * cz, cy * sz, -sy, 0},
          {sx * sy * cz - cx * sz, sx * sy * sz + cx * cz, sx * cy, 0},
          {cx * sy * cz + sx * sz, cx * sy * sz - sx * cz, cx * cy, 0},
          {0, 0, 0, 1}}};
    benchmark::DoNotOptimize(m);
    ++i;
  }
}
BENCHMARK(BM_EulerToMatrixLibraryTrig);

void BM_EulerToQuaternion(benchmark::State& state) {
  orgl::S_FLOAT_QUATERNION q;
  u32 i = 0;
  for (auto _ : state) {
    EulerToQuaternion(&q, BenchAngles(i).a);
    benchmark::DoNotOptimize(q);
    ++i;
  }
}
BENCHMARK(BM_EulerToQuaternion);

void BM_EulerToQuaternionLibraryTrig(benchmark::State& state) {
  orgl::S_FLOAT_QUATERNION q;
  u32 i = 0;
  for (auto _ : state) {
    const BenchEuler e = BenchAngles(i);
    // Quaternions use half angles: with y = z = 0 the result is (sin(x / 2), 0, 0, cos(x / 2)).
    const f32 x = e.a[0] * 0.5f, y = e.a[1] * 0.5f, z = e.a[2] * 0.5f;
    const f32 sx = std::sin(x), cx = std::cos(x), sy = std::sin(y), cy = std::cos(y), sz = std::sin(z),
              cz = std::cos(z);
    q = {sx * cy * cz - cx * sy * sz, cx * sy * cz + sx * cy * sz, cx * cy * sz - sx * sy * cz,
         cx * cy * cz + sx * sy * sz};
    benchmark::DoNotOptimize(q);
    ++i;
  }
}
BENCHMARK(BM_EulerToQuaternionLibraryTrig);

void BM_MatrixToEuler(benchmark::State& state) {
  std::vector<S_FLOAT_MATRIX44> matrices(1000);
  for (u32 i = 0; i < 1000; ++i) {
    // The smaller middle step keeps that angle between -3 and about -1.5, so it passes close to
    // -pi / 2, where its cosine nears zero and the other two rotations share an axis.
    const f32 a[3] = {BenchAngle(i, 0.006f), BenchAngle(i + 7, 0.0015f), BenchAngle(i + 3, 0.004f)};
    EulerToMatrix(&matrices[i], a);
  }
  f32 angles[3];
  u32 i = 0;
  for (auto _ : state) {
    MatrixToEuler(angles, &matrices[i++ % 1000]);
    benchmark::DoNotOptimize(angles);
  }
}
BENCHMARK(BM_MatrixToEuler);

// Half-angles over a few turns about one axis, w of either sign.
orgl::S_FLOAT_QUATERNION BenchQuaternion(u32 i) {
  const f32 h = BenchAngle(i, 0.003f);
  // 0.36 + 0.64 = 1, so the axis and the quaternion have unit length. The half-angle runs from -3
  // to -0.003 and never hits a zero sine, which the library form divides by.
  return {0.6f * std::sin(h), 0.0f, 0.8f * std::sin(h), std::cos(h)};
}

void BM_QuaternionToAxisAngle(benchmark::State& state) {
  S_FLOAT_VECTOR4 out;
  u32 i = 0;
  for (auto _ : state) {
    // Building the input takes a sine and a cosine inside the timed loop; the library form does
    // the same, so the difference between the two is unaffected.
    const orgl::S_FLOAT_QUATERNION q = BenchQuaternion(i++);
    QuaternionToAxisAngle(&out, &q);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_QuaternionToAxisAngle);

void BM_QuaternionToAxisAngleLibraryTrig(benchmark::State& state) {
  S_FLOAT_VECTOR4 out;
  u32 i = 0;
  for (auto _ : state) {
    const orgl::S_FLOAT_QUATERNION q = BenchQuaternion(i++);
    const f32 inv = 1.0f / std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    // Rounding can push the normalised w just past 1, where acos would return NaN, hence the
    // clamp. For h = -2, half is 2 and the result is axis (-0.6, 0, -0.8) with angle 4.
    const f32 half = std::acos(std::fmin(std::fmax(q.w * inv, -1.0f), 1.0f));
    const f32 s = std::sin(half);
    out = {q.x * inv / s, q.y * inv / s, q.z * inv / s, 2.0f * half};
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_QuaternionToAxisAngleLibraryTrig);

}  // namespace
