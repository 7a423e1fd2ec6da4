// Model-object command records on a 128-bone skeleton, run through the
// channel's interpreter on this thread: time per bone ("bone" counter) for
// {2, 7, 10}, {21, 20, 11, 7, 10} and {19, 11, 8, 10 in mode 1}, and A2G
// beside A1G ({3, 7, 10} beside {2, 7, 10}; {24, 11, 7, 10} beside
// {23, 11, 7, 10}). The budget: 300 characters × 128 bones on the channel's
// one worker within half a 60 Hz frame, about 200 ns a bone.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <initializer_list>
#include <vector>

#include "engine/core/model_object_channel.h"
#include "engine/scene/model_object_operations.h"
#include "engine/scene/model_object_test_support.h"
#include "engine/scene/motion_blend.h"
#include "tools/fixtures/motion_file.h"

namespace {

using namespace orgl;
using namespace talv::fixtures;

// Builds one static rig that owns a model, two A1G motions, two A2G motions and the buffers the
// commands read and write. Each benchmark fills operand records, adds them by command number to a
// block whose header names the rig's model and bone matrices, and passes the block to Run, which
// interprets it once an iteration. Sampling commands come first, then 7 or 8, then 10 with the
// palette buffer. The records point straight into the rig's vectors, so those must not be resized
// once a block is recorded.
constexpr u32 kBones = 128, kKeys = 16;

struct Rig {
  Rig() : bones(kBones), scratch(kBones), palette(kBones * 24), mask(kBones, kMaskBlend), scales(kBones) {
    RigSpec spec = RigChain(kBones, 0.05f);
    spec.skeletonWord = 1;
    std::vector<std::array<u32, 3>> entries;
    for (u32 k = 0; k < kBones; ++k) {
      // Identity except for element 12, which is minus the bone index: bone 5 gets -5.
      spec.inverseBinds.push_back({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -static_cast<f32>(k), 0, 0, 1});
      entries.push_back({k, 0x7FFF, k});
    }
    spec.palettes = {entries};
    spec.meshes = {{0, {0}}};
    model = heap.LoadModel(spec);

    A1gCurve curve;
    for (u32 k = 0; k < kKeys; ++k) {
      curve.keys.push_back({0.01f, 0.02f, 0.03f, 0.1f * static_cast<f32>(k)});
      // Sixteen segments end at 0.0625, 0.125 and so on up to 1, so the times used below fall
      // inside the curve: 0.3 lies in the fifth segment, which ends at 0.3125.
      curve.ends.push_back(static_cast<f32>(k + 1) / kKeys);
    }
    A1gFile a1;
    a1.flags = 0x30;
    a1.sets.resize(1);
    // Kind 6 takes ten curves a track: three for scale, four for the rotation quaternion and three
    // for translation. All ten are the same curve here.
    for (u32 t = 0; t < kBones; ++t) a1.sets[0].push_back({t, 6, std::vector<A1gCurve>(10, curve)});
    // The same bytes are loaded twice to give the pair commands a motion for each side.
    a1gA = heap.Load<CMotionData>(WriteA1g(a1));
    a1gB = heap.Load<CMotionData>(WriteA1g(a1));

    A2gFile a2;
    a2.frameCount = static_cast<u16>(kKeys * 2);
    A2gGroup groups[3];
    for (u16 type = 0; type < 3; ++type) {
      groups[type].type = type;
      for (u32 k = 0; k < kKeys; ++k) {
        // Keys start at frames 0, 2, 4 up to 30, within the 32 frames declared above.
        groups[type].starts.push_back(static_cast<u16>(k * 2));
        A2gKey key;
        key.c = {{{0.1f, 0.2f, type == 2 ? 1.0f : 0.3f}, {0.01f, 0.02f, 0.03f}, {0, 0, 0}, {0, 0, 0.001f}}};
        groups[type].keys.push_back(key);
      }
    }
    for (u32 t = 0; t < kBones; ++t) a2.tracks.push_back({t, {groups[0], groups[1], groups[2]}});
    a2gA = heap.Load<CMotionData2>(WriteA2g(a2));
    a2gB = heap.Load<CMotionData2>(WriteA2g(a2));
    // A null model or motion would otherwise go into the command blocks as an operand.
    if (!model || !a1gA || !a1gB || !a2gA || !a2gB) std::abort();
    for (S_FLOAT_VECTOR4& s : scales) s = {1, 1.1f, 0.9f, 0};
    // The object and the pose context are needed only for this reset. They lend it the rig's
    // model, matrices and scratch poses, which outlive them.
    S_MODEL_OBJECT object;
    object.modelData = model;
    object.boneMatrices = bones.Bones();
    S_POSE_CONTEXT pose;
    // The scratch joints are passed as motion poses, so the two types have to agree in layout.
    SetPair(&pose, &object, reinterpret_cast<S_MOTION_POSE*>(scratch.data()), kBones);
    ResetToBindPose(pose);
  }

  // The model and the motions are loaded through this heap and kept as raw pointers, so it has to
  // live as long as they are used.
  talv::testing::CRigHeap heap;
  CModelData* model = nullptr;
  CMotionData *a1gA = nullptr, *a1gB = nullptr;
  CMotionData2 *a2gA = nullptr, *a2gB = nullptr;
  talv::testing::CBoneArray bones;
  std::vector<S_JOINT_TRANSFORM> scratch;
  std::vector<f32> palette;
  std::vector<u8> mask;
  std::vector<S_FLOAT_VECTOR4> scales;
};

// Built on the first call. Run and the benchmarks call it ahead of the timed loop, so loading is
// not measured.
Rig& TheRig() {
  static Rig rig;
  return rig;
}

// Operand records, laid out as the channel's table gives them.
struct OpA1gPair {
  // Add receives just a command number and an address, so the order, width and padding of these
  // fields are part of the command's format.
  const void* a;
  const void* b;
  f32 timeA, timeB, weight;
  u16 setA, setB;
};
// The A2G file built above lists its tracks directly, without sets, so this pair carries no set
// indices.
struct OpA2gPair {
  const void* a;
  const void* b;
  f32 timeA, timeB, weight;
};
struct OpMasked {
  const void* motion;
  const void* mask;
  f32 time, weight;
  u16 set;
};
// Serves both 20 with an A1G motion and 21 with an A2G motion.
struct OpBlend {
  const void* motion;
  f32 time, weight;
  u16 set;
};
struct OpSet {
  const void* motion;
  f32 time;
  u16 set;
};
// Command 7 is given mode 0 and no scales; command 8 is given mode 1 and one scale vector a bone.
struct OpPose {
  u8 scaleMode;
  const void* world;
  const void* scales;
};
struct OpPalette {
  void* out;
  u8 scaleMode, paletteMode;
};

// Replays a block recorded beforehand, so the cost of writing the commands stays out of the
// result. The runner gets the shared scratch poses and their capacity of 128 joints.
void Run(benchmark::State& state, const CModelCommandBlockWriter& writer) {
  Rig& rig = TheRig();
  const S_MODEL_BLOCK_RUNNER runner = {GetModelObjectOperations(), rig.scratch.data(), kBones, nullptr, nullptr};
  for (auto _ : state) {
    RunModelCommandBlock(runner, writer.GetBytes(), writer.GetSize());
    benchmark::DoNotOptimize(rig.palette.data());
  }
  // The inverted rate is seconds per bone: an iteration of 25.6 µs over 128 bones reads as 200 ns.
  state.counters["bone"] = benchmark::Counter(static_cast<double>(kBones),
                                              benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

CModelCommandBlockWriter Writer() {
  Rig& rig = TheRig();
  return CModelCommandBlockWriter(MakeModelCommandHeader(rig.model, rig.bones.Bones(), 0));
}

void BM_A1gPair_2_7_10(benchmark::State& state) {
  Rig& rig = TheRig();
  CModelCommandBlockWriter w = Writer();
  const OpA1gPair pair = {rig.a1gA, rig.a1gB, 0.3f, 0.6f, 0.4f, 0, 0};
  const OpPose pose = {0, nullptr, nullptr};
  const OpPalette palette = {rig.palette.data(), 0, 0};
  w.Add(2, &pair);
  w.Add(7, &pose);
  w.Add(10, &palette);
  Run(state, w);
}
BENCHMARK(BM_A1gPair_2_7_10);

void BM_A2gPair_3_7_10(benchmark::State& state) {
  Rig& rig = TheRig();
  CModelCommandBlockWriter w = Writer();
  const OpA2gPair pair = {rig.a2gA, rig.a2gB, 0.3f, 0.6f, 0.4f};
  const OpPose pose = {0, nullptr, nullptr};
  const OpPalette palette = {rig.palette.data(), 0, 0};
  w.Add(3, &pair);
  w.Add(7, &pose);
  w.Add(10, &palette);
  Run(state, w);
}
BENCHMARK(BM_A2gPair_3_7_10);

void BM_PoseLayers_21_20_11_7_10(benchmark::State& state) {
  Rig& rig = TheRig();
  CModelCommandBlockWriter w = Writer();
  const OpBlend a2g = {rig.a2gA, 0.3f, 0.5f, 0}, a1g = {rig.a1gA, 0.6f, 0.5f, 0};
  const OpPose pose = {0, nullptr, nullptr};
  const OpPalette palette = {rig.palette.data(), 0, 0};
  w.Add(21, &a2g);
  w.Add(20, &a1g);
  // Command 11 takes no operand record. It follows the last sampling command and comes before the
  // pose is applied.
  w.Add(11, nullptr);
  w.Add(7, &pose);
  w.Add(10, &palette);
  Run(state, w);
}
BENCHMARK(BM_PoseLayers_21_20_11_7_10);

void BM_MaskedScaled_19_11_8_10dq(benchmark::State& state) {
  Rig& rig = TheRig();
  CModelCommandBlockWriter w = Writer();
  // The mask holds kMaskBlend for all 128 bones, so none is left out of the work.
  const OpMasked masked = {rig.a1gA, rig.mask.data(), 0.3f, 0.5f, 0};
  const OpPose pose = {1, nullptr, rig.scales.data()};
  const OpPalette palette = {rig.palette.data(), 0, 1};
  w.Add(19, &masked);
  w.Add(11, nullptr);
  w.Add(8, &pose);
  w.Add(10, &palette);
  Run(state, w);
}
BENCHMARK(BM_MaskedScaled_19_11_8_10dq);

template <u8 kSet>
void BM_PoseSet_11_7_10(benchmark::State& state) {
  Rig& rig = TheRig();
  CModelCommandBlockWriter w = Writer();
  // The two motion classes are different pointer types, so one branch is cast to const void* to
  // give the conditional a common type.
  const OpSet set = {kSet == 23 ? static_cast<const void*>(rig.a1gA) : rig.a2gA, 0.4f, 0};
  const OpPose pose = {0, nullptr, nullptr};
  const OpPalette palette = {rig.palette.data(), 0, 0};
  w.Add(kSet, &set);
  w.Add(11, nullptr);
  w.Add(7, &pose);
  w.Add(10, &palette);
  Run(state, w);
}
BENCHMARK(BM_PoseSet_11_7_10<23>)->Name("BM_A1gPoseSet_23_11_7_10");
BENCHMARK(BM_PoseSet_11_7_10<24>)->Name("BM_A2gPoseSet_24_11_7_10");

}  // namespace
