// ns per solve of the pose IK: the closed-form two-bone hinge, a six-node
// hinge chain by CCD (10 passes), a six-node mixed chain and the two-leg
// ground adaptation, beside a plain unconstrained CCD loop over points. Each
// thread has its own pose.
#include <benchmark/benchmark.h>

#include <cmath>

#include "engine/ik/ik_test_skeleton.h"
#include "engine/ik/leg.h"

namespace {
using namespace orgl;
using namespace orgl::ik_test;

// The hinge axis is perpendicular to the xy plane in which kArm lies, so turning about it keeps
// the arm in that plane.
constexpr S_FLOAT_VECTOR4 kZ{0, 0, 1, 0};

// A root and a six-node arm curling in the xy plane.
const JointSpec kArm[7] = {
    {kNoParentJoint, {0, 0, 0, 0}}, {0, {0, 100, 0, 0}}, {1, {20, 2, 0, 0}}, {2, {20, 4, 0, 0}},
    {3, {20, 6, 0, 0}},             {4, {20, 8, 0, 0}},  {5, {10, 6, 0, 0}},
};

// Targets spread around the reachable area so that every solve works.
S_FLOAT_VECTOR4 Target(int i, f32 radius, f32 height) {
  // The angle steps from 0 to 5.92 radians, just short of a full turn, while z cycles through 0, 5
  // and 10. As 17 and 3 share no factor, 51 different targets come before a repeat; i = 20 gives
  // angle 1.11 and z 10.
  const f32 a = 0.37f * static_cast<f32>(i % 17);
  return {radius * std::cos(a), height + radius * std::sin(a), 5.0f * static_cast<f32>(i % 3), 0};
}

void BM_TwoBoneHinge(benchmark::State& state) {
  // Pose and chain are locals, so the threads of a multi-threaded run share neither.
  TestPose pose;
  IkHingeElement chain[3];
  for (u32 i = 0; i < 3; ++i) chain[i] = {kHip + i, 1.0f, -3.0f, 0.0f, 1, 0, {}, {}, {}};
  if (!SetUpHingeChain(pose.get(), kZ, chain, 3)) state.SkipWithError("set-up");
  S_JOINT_TRANSFORM out[3];
  int i = 0;
  for (auto _ : state) {
    // No passes are requested here, unlike the 10 of the longer chain: two bones are solved in
    // closed form.
    const IkHingeChainSettings settings{Target(i++, 30.0f, 60.0f), {}, 1.0f, 0, 0.001f};
    benchmark::DoNotOptimize(SolveHingeChain(settings, chain, 3, pose.get(), out));
    benchmark::DoNotOptimize(out);
  }
}
// Runs with 1, 2 and 4 threads, timed by the wall clock.
BENCHMARK(BM_TwoBoneHinge)->ThreadRange(1, 4)->UseRealTime();

void BM_HingeChainCcd6(benchmark::State& state) {
  TestPose pose(kArm, 7);
  IkHingeElement chain[6];
  // Joints 1 to 6; node 0 is the root and stays out of the chain.
  for (u32 i = 0; i < 6; ++i) chain[i] = {1 + i, 1.0f, -2.0f, 2.0f, 1, 0, {}, {}, {}};
  if (!SetUpHingeChain(pose.get(), kZ, chain, 6)) state.SkipWithError("set-up");
  S_JOINT_TRANSFORM out[6];
  int i = 0;
  for (auto _ : state) {
    // The targets circle (0, 110) at radius 50. The farthest is about 61 units from the arm's base
    // at (0, 100), within its length of about 95.
    const IkHingeChainSettings settings{Target(i++, 50.0f, 110.0f), {}, 1.0f, 10, 0.0f};
    benchmark::DoNotOptimize(SolveHingeChain(settings, chain, 6, pose.get(), out));
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_HingeChainCcd6)->ThreadRange(1, 4)->UseRealTime();

void BM_MixedChain6(benchmark::State& state) {
  TestPose pose(kArm, 7);
  IkChainElement chain[6] = {};
  // Both descriptions are filled for each element and isHinge picks one: joints 1, 3 and 5 are
  // balls, joints 2, 4 and 6 hinges.
  for (u32 i = 0; i < 6; ++i) {
    chain[i].ball = {{0, 0, 0, 1}, {}, 1 + i, 1.0f, 1, 1, 1.0f, 0.7f, -1.0f, 1.0f};
    chain[i].isHinge = i % 2;
    chain[i].hinge = {1 + i, 1.0f, -2.0f, 2.0f, 1, 0, kZ, {}, {}};
  }
  if (!PrepareChain(pose.get(), chain, 6)) state.SkipWithError("set-up");
  S_JOINT_TRANSFORM out[6];
  int i = 0;
  for (auto _ : state) {
    const IkChainSettings settings{Target(i++, 50.0f, 110.0f), 1.0f, 10, 0.0f};
    benchmark::DoNotOptimize(SolveChain(settings, chain, 6, pose.get(), out));
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_MixedChain6)->ThreadRange(1, 4)->UseRealTime();

// The baseline: unconstrained CCD over six points, 10 passes, each joint
// turned by the shortest arc from the end to the target.
void BM_PlainCcdLoop6(benchmark::State& state) {
  // The offsets of kArm summed along the chain, so the baseline starts from the same shape: (0,
  // 100) plus (20, 2) gives (20, 102), and so on to (90, 126).
  S_FLOAT_VECTOR4 rest[6] = {{0, 100, 0, 0}, {20, 102, 0, 0}, {40, 106, 0, 0},
                             {60, 112, 0, 0}, {80, 120, 0, 0}, {90, 126, 0, 0}};
  int i = 0;
  for (auto _ : state) {
    S_FLOAT_VECTOR4 p[6];
    // Each solve restarts from the rest shape; otherwise it would begin at the previous solution
    // and do different work.
    for (int k = 0; k < 6; ++k) p[k] = rest[k];
    const S_FLOAT_VECTOR4 target = Target(i++, 50.0f, 110.0f);
    for (int pass = 0; pass < 10; ++pass) {
      // Works from the joint before the end back to the base. Point 5 is the end itself and has
      // nothing beyond it to turn.
      for (int j = 4; j >= 0; --j) {
        // Must be taken anew for each joint, because the previous joint's turn has moved p[5].
        S_FLOAT_VECTOR4 a{p[5].x - p[j].x, p[5].y - p[j].y, p[5].z - p[j].z, 0};
        S_FLOAT_VECTOR4 b{target.x - p[j].x, target.y - p[j].y, target.z - p[j].z, 0};
        Vec3NormalizeSafe(&a);
        Vec3NormalizeSafe(&b);
        S_FLOAT_QUATERNION q;
        QuatFromTwoVectors(&q, &a, &b);
        // Turns the points beyond j about p[j]; rotating offsets keeps the segment lengths. Joint
        // 4 moves one point and joint 0 five, so a pass makes 15 rotations and a solve 150.
        for (int k = j + 1; k < 6; ++k) {
          S_FLOAT_VECTOR4 d{p[k].x - p[j].x, p[k].y - p[j].y, p[k].z - p[j].z, 0};
          QuatRotateVector(&d, &q, &d);
          p[k] = {p[j].x + d.x, p[j].y + d.y, p[j].z + d.z, 0};
        }
      }
    }
    benchmark::DoNotOptimize(p);
  }
}
BENCHMARK(BM_PlainCcdLoop6)->ThreadRange(1, 4)->UseRealTime();

// Stands in for a ground ray cast: a plane through height 3 at x = 0, hit on every call. With
// slope 0.1, a start at x = 20 gives height 5.
bool SlopedGround(void* context, const S_FLOAT_VECTOR4* start, const S_FLOAT_VECTOR4*, f32, f32*,
                  S_FLOAT_VECTOR4* point, S_FLOAT_VECTOR4* normal) {
  const f32 slope = *static_cast<f32*>(context);
  *point = {start->x, 3.0f + slope * start->x, start->z, 1};
  // Scales (-slope, 1) to unit length; that vector is perpendicular to the ground direction (1,
  // slope).
  const f32 inv = 1.0f / std::sqrt(1.0f + slope * slope);
  *normal = {-slope * inv, inv, 0, 0};
  return true;
}

void BM_UpdateLegPair(benchmark::State& state) {
  TestPose pose(kTwoLegs, 9);
  IkLegDesc legs[2];
  for (int k = 0; k < 2; ++k) {
    // Node 0 is the root; the legs take nodes 1 to 4 and 5 to 8, which makes the nine of the pose.
    const u32 hip = k == 0 ? 1 : 5;
    legs[k] = {{}, {}, {0, 1, 0, 0}, kZ, -3.0f, 0.0f, 1, hip, hip + 1, hip + 2, hip + 3};
  }
  IkLegPair pair{};
  if (!InitLegPair(&pair, pose.get(), {{0, 1, 0, 0}, {0, 0, 1, 0}, {legs[0], legs[1]}})) state.SkipWithError("init");
  f32 slope = 0.1f;
  // Holds the address of slope, not its value, so the loop can tilt the ground although params is
  // const.
  const IkLegPairParams params{1, 0, 0.0f, 1.0f, 0.2f, 10.0f, 30.0f, 0.2f, 0.3f, 0.5f, 0.4f, &SlopedGround, 300.0f,
                               &slope};
  const S_FLOAT_MATRIX44 world{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
  int i = 0;
  for (auto _ : state) {
    // Steps through -0.15 to 0.15 in seven values, so the ground changes before each update; i = 5
    // gives 0.1. The loop resets neither pair nor pose between updates.
    slope = 0.05f * static_cast<f32>(i++ % 7 - 3);
    f32 a, b;
    UpdateLegPair(&pair, world, params, &a, &b, pose.get());
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(b);
  }
}
BENCHMARK(BM_UpdateLegPair)->ThreadRange(1, 4)->UseRealTime();

}  // namespace
