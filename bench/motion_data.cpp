// Motion sampling: ns per sampled track of an A1G set (kind 6: scale,
// quaternion rotation, translation, 64 keys a curve) and of an A2G motion
// (rotation, translation and scale groups, 64 keys each), at times spread
// over the motion.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "engine/scene/motion_data.h"
#include "tools/fixtures/motion_file.h"

namespace {

using namespace orgl;
using namespace talv::fixtures;

// Loads an A1G and an A2G motion of 64 identical tracks once, then samples every track at one time
// per iteration and steps that time on. A1G tracks are looked up before the loop and sampled
// through a static call; A2G tracks are addressed by index, after the seconds are converted once
// for all of them. Both fall back on the same rest pose.
constexpr u32 kTracks = 64, kKeys = 64;

struct Motions {
  Motions() : heap(new u8[kSize]) {
    allocator.Initialize(heap.get(), kSize, kHeapAlignLog2, kHeapClassShift, kHeapClassCount);
    A1gFile a1;
    a1.duration = f32(kKeys);
    A1gCurve curve;
    for (u32 k = 0; k < kKeys; ++k) {
      curve.keys.push_back({0.1f, 0.2f, 0.3f, f32(k)});
      // Segment k ends at k + 1, so time 12.4 falls in the thirteenth, and the last one ends at
      // the duration, 64.
      curve.ends.push_back(f32(k + 1));
    }
    a1.sets.resize(1);
    for (u32 t = 0; t < kTracks; ++t) a1.sets[0].push_back({t, 6, std::vector<A1gCurve>(10, curve)});
    a1g = Load<CMotionData>(WriteA1g(a1));

    A2gFile a2;
    a2.frameCount = u16(kKeys * 4);
    A2gGroup groups[3];
    for (u16 type = 0; type < 3; ++type) {
      groups[type].type = type;
      for (u32 k = 0; k < kKeys; ++k) {
        // Keys start every 4 frames, from 0 to 252 of 256.
        groups[type].starts.push_back(u16(k * 4));
        A2gKey key;
        key.c = {{{0.1f, 0.2f, 0.3f}, {0.01f, 0.02f, 0.03f}, {0, 0, 0}, {0, 0, 0.001f}}};
        groups[type].keys.push_back(key);
      }
    }
    for (u32 t = 0; t < kTracks; ++t) a2.tracks.push_back({t, {groups[0], groups[1], groups[2]}});
    a2g = Load<CMotionData2>(WriteA2g(a2));
    if (!a1g || !a2g) std::abort();
  }
  // Works for either motion class, as both offer LoadFromStream. A null result is caught by the
  // abort in the constructor.
  template <class M>
  M* Load(const std::vector<u8>& bytes) {
    CByteArrayInputStream stream;
    stream.Open(bytes.data(), 0, bytes.size());
    return M::LoadFromStream(&stream, &allocator);
  }
  static constexpr u64 kSize = 16u << 20;
  std::unique_ptr<u8[]> heap;
  CMemoryAllocator allocator;
  CMotionData* a1g = nullptr;
  CMotionData2* a2g = nullptr;
};

Motions& Get() {
  static Motions m;
  return m;
}

// Unit scale, the identity quaternion and no translation.
const S_MOTION_POSE kRest = {{1, 1, 1, 0}, {0, 0, 0, 1}, {0, 0, 0, 1}};

void BM_A1gSampleBoneTrack(benchmark::State& state) {
  Motions& m = Get();
  S_MOTION_TRACK tracks[kTracks];
  for (u32 t = 0; t < kTracks; ++t)
    if (!m.a1g->GetTrack(0, t, &tracks[t])) std::abort();
  S_MOTION_POSE pose;
  f32 time = 0;
  for (auto _ : state) {
    // Steps through 173 times, from 0 to about 63.64, then restarts, so the samples are spread
    // over all the segments.
    time = time + 0.37f < f32(kKeys) ? time + 0.37f : 0.0f;
    for (const S_MOTION_TRACK& t : tracks) CMotionData::SampleBoneTrack(&pose, t, kRest, time);
    benchmark::DoNotOptimize(pose);
  }
  state.SetItemsProcessed(i64(state.iterations()) * kTracks);
}
BENCHMARK(BM_A1gSampleBoneTrack);

void BM_A2gSamplePoseWithRest(benchmark::State& state) {
  Motions& m = Get();
  S_MOTION_POSE pose;
  f32 seconds = 0;
  for (auto _ : state) {
    // The motion lasts 256 / 30, about 8.53 seconds. A step of 0.37 s is some 11 frames, nearly
    // three keys, and the time restarts after 8.51.
    seconds = seconds + 0.37f < f32(kKeys * 4) / 30.0f ? seconds + 0.37f : 0.0f;
    const u32 time = m.a2g->FrameTime(seconds);
    for (u32 t = 0; t < kTracks; ++t) m.a2g->SamplePoseWithRest(&pose, t, time, kRest);
    benchmark::DoNotOptimize(pose);
  }
  state.SetItemsProcessed(i64(state.iterations()) * kTracks);
}
BENCHMARK(BM_A2gSamplePoseWithRest);

}  // namespace
