// Rig evaluators: evaluations per second and ns per secondary joint of a
// whole evaluation (gather, network, scatter) on a 120-joint skeleton, on 1
// and N threads each with its own arena, skeleton and block copy; beside a
// plain reference (recursive model frames of the 46 masked joints, the
// per-item network of the tests, the kit's scatter). The battle's budget is 64 rigged characters
// within 1 ms: `budget_share` is the part of that millisecond 64
// evaluations take on one thread.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "game/rig/rig_joints.h"
#include "game/rig/rig_network.h"
#include "game/rig/rig_test_reference.h"
#include "tools/fixtures/rig_data.h"

namespace {

using orgl::S_FLOAT_MATRIX44;
using orgl::S_FLOAT_VECTOR4;

constexpr u32 kJoints = 120;

struct alignas(16) BenchArena {
  u8 bytes[kRigScratchSize];
};
struct alignas(16) BenchBlockCopy {
  f32 floats[kRigBlockCopySize / 4];
};

// Per thread: its skeleton, the block file, the copy and the arena.
struct BenchRig {
  std::vector<JointPoseRecord> joints = std::vector<JointPoseRecord>(kJoints);
  std::vector<u8> block = talv::fixtures::BuildPlausibleRigBlock(5);
  std::unique_ptr<BenchBlockCopy> copy = std::make_unique<BenchBlockCopy>();
  std::unique_ptr<BenchArena> arena = std::make_unique<BenchArena>();
  BenchRig() {
    const std::vector<u8> bytes =
        talv::fixtures::PoseRigSkeleton(talv::fixtures::BuildRigSkeleton(kJoints, 9), 9);
    std::memcpy(joints.data(), bytes.data(), bytes.size());
  }
};

void SetRigCounters(benchmark::State& state) {
  state.SetItemsProcessed(static_cast<i64>(state.iterations()));
  state.counters["ns_per_joint"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kRigSecondaryJointCount,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  // 64 evaluations against 1 ms: the rate inverted is seconds per evaluation.
  state.counters["budget_share"] = benchmark::Counter(static_cast<double>(state.iterations()) / 64e3,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_RigEvaluate(benchmark::State& state) {
  BenchRig rig;
  EvaluateSupportJointRig* evaluate = GetSupportJointRig(static_cast<i32>(state.range(0)));
  for (auto _ : state) {
    std::memcpy(rig.copy->floats, rig.block.data(), rig.block.size());
    evaluate(rig.joints.data(), rig.arena->bytes, kRigScratchSize, rig.copy->floats);
    benchmark::ClobberMemory();
  }
  SetRigCounters(state);
}
// Entry 2 (constraint node with roll), entry 5 (the Alt node), and of the
// second share entry 0 (the fallback every unrigged model id takes) and
// entry 66 (no roll gains).
BENCHMARK(BM_RigEvaluate)->Arg(2)->Arg(5)->Arg(0)->Arg(66)->Threads(1)->Threads(4);

void BM_RigReferenceEvaluate(benchmark::State& state) {
  BenchRig rig;
  const i64 entry = state.range(0);
  const rig_test::RefVariant variant = entry == 5    ? rig_test::RefVariant::kAlt
                                       : entry == 66 ? rig_test::RefVariant::kNodeNoRoll
                                                     : rig_test::RefVariant::kNode;
  std::vector<S_FLOAT_MATRIX44> frames(88);
  rig_test::RefResults results;
  for (auto _ : state) {
    std::memcpy(rig.copy->floats, rig.block.data(), rig.block.size());
    for (i32 j = 0; j < 88; ++j) {
      if (!RigJointMaskA[j]) continue;
      f32 scale[3];
      frames[j] = rig_test::RefModelFrame(rig.joints.data(), j, scale);
      for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) frames[j].m[r][c] *= scale[r];
    }
    rig_test::ReferenceEvaluate(frames.data(), rig.copy->floats, variant, &results);
    std::memcpy(&frames[62], results.euler, sizeof results.euler);
    std::memcpy(&frames[72], results.constraint, sizeof results.constraint);
    RigBeginScratch(rig.arena->bytes, kRigScratchSize);
    const bool ok = RigScatterJoints(kRigSecondaryJointCount, rig.joints.data(), kRigFirstSecondaryJoint,
                                     reinterpret_cast<const S_FLOAT_VECTOR4*>(frames.data()),
                                     4 * kRigFirstSecondaryJoint, nullptr);
    benchmark::DoNotOptimize(ok);
    benchmark::ClobberMemory();
  }
  SetRigCounters(state);
}
BENCHMARK(BM_RigReferenceEvaluate)->Arg(2)->Arg(5)->Arg(66);

}  // namespace
