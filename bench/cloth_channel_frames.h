#pragma once
// Frames of cloth sets stepped through a cloth channel of `workers` workers
// (0: on this thread), each pose's root swinging along x, one frame per
// benchmark iteration.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <vector>

#include "engine/cloth/cloth_simulation.h"
#include "engine/cloth/cloth_test_support.h"
#include "engine/core/channel_fakes.h"

namespace bench {

inline void RunClothChannelFrames(benchmark::State& state, u32 workers, const std::vector<orgl::CClothObjectSet*>& sets,
                                  const std::vector<::test::CTestPose*>& poses, f32 step) {
  NullModelObjectOps ops;
  orgl::CClothChannel* channel =
      workers ? orgl::CClothChannel::Create(nullptr, 128, 128,
                                            {3, workers, 2, nullptr, 0x10000, orgl::GetClothSimulation(), &ops})
              : nullptr;
  std::atomic<u32> completion{0};
  u32 frame = 0;
  for (auto _ : state) {
    const f32 x = 10 * std::sin(0.05f * static_cast<f32>(frame++));
    for (size_t i = 0; i < sets.size(); ++i) {
      poses[i]->matrices[0] = ::test::Translation(x, 0, 0);
      sets[i]->CaptureSnapshots(0);
      if (channel) channel->PostJob(sets[i], step, &completion, nullptr, 0);
      else sets[i]->UpdateBuffered(0, step);
    }
    while (completion.load(std::memory_order_acquire) != 0) {
    }
  }
  if (channel) orgl::ReleaseResourceRef(channel);
}

}  // namespace bench
