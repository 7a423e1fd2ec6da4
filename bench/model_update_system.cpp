// The model update system's frame for 300 models of 128 joints (motion
// sampled, pose applied into bone matrices taken from the frame buffer):
// UpdateModels then Sync until the worker has run it, beside recording only.
// The counter "of_half_frame" is the share of half a 60 Hz frame (8.33 ms).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/cloth/cloth_simulation.h"
#include "engine/core/model_update_system.h"
#include "engine/core/system.h"
#include "engine/scene/model_object_operations.h"
#include "engine/scene/model_object_test_support.h"
#include "tools/fixtures/motion_file.h"

namespace {

// Plays frames of the model update system over a source whose 300 models share one skeleton and
// one motion but have their own clock and output matrices. The system calls back into the source,
// which records a command block a model on the given channel; the worker then runs the blocks. A
// frame is UpdateModels, two Syncs and FlipBuffers, in that order. Errors while recording are
// gathered in the source and reported after the loop.
constexpr u32 kBenchModels = 300;
constexpr u32 kBenchJoints = 128;

class BenchModels : public orgl::ICharacterModelSource {
 public:
  u32 GetModelCount() override { return kBenchModels; }
  orgl::S_CHARACTER_MODEL_STATE GetModelState(u32) override { return {0, 1, kBenchJoints, 1}; }
  u32 GetLayerMask() override { return 1; }
  // Advances this model's clock by the step and records its block: 23 samples the motion at the
  // new time, and 7 comes last to apply the pose. The header takes outputs[i], so SetBoneMatrices
  // must have stored this frame's pointer before.
  void RecordModelMotionUpdate(u32 i, orgl::CModelObjectChannel* channel, orgl::S_FRAME_BUFFER*, f32 step) override {
    times[i] += step;
    struct {
      const void* motion;
      f32 time;
      u16 set;
    } sample{motion, times[i], 0};
    struct {
      u8 scaleMode;
      const void* world;
    } apply{0, nullptr};
    orgl::CModelCommandBlockWriter writer(orgl::MakeModelCommandHeader(data, outputs[i], 0));
    // The chain stops at the first command that does not fit and then skips Record. Because of &=,
    // a later success cannot clear an earlier failure.
    ok &= writer.Add(25, nullptr) && writer.Add(23, &sample) && writer.Add(11, nullptr) && writer.Add(7, &apply) &&
          writer.Record(channel);
  }
  // The bone matrices are taken one past a root slot the model keeps.
  void SetBoneMatrices(u32 i, orgl::S_FLOAT_MATRIX44* m) override { outputs[i] = m ? m + 1 : nullptr; }
  bool IsInitialized() override { return true; }
  bool Initialize(orgl::IMemoryAllocator*) override { return true; }
  void Shutdown() override {}

  orgl::CModelData* data = nullptr;
  orgl::CMotionData* motion = nullptr;
  f32 times[kBenchModels] = {};
  orgl::S_FLOAT_MATRIX44* outputs[kBenchModels] = {};
  bool ok = true;
};

// Owns the memory blocks, the shared assets and the update system. The system and the heap work
// inside the two vectors, so these must outlive them.
struct BenchWorld {
  BenchWorld() {
    system = orgl::CDX11System::Create(block.data(), block.size(), nullptr);
    heap.Initialize(memory.data(), memory.size(), 4, 4, 16);
    talv::fixtures::RigSpec spec = talv::fixtures::RigChain(kBenchJoints, 0.1f);
    models.data = rig.LoadModel(spec);
    talv::fixtures::A1gFile file;
    file.sets.emplace_back();
    // Joints 0, 3, 6 up to 126 get a track, so 43 of the 128 are animated.
    for (u32 b = 0; b < kBenchJoints; b += 3) file.sets[0].push_back(talv::fixtures::A1gTurnTrack(b, 0.1f, 1.0f));
    models.motion = rig.Load<orgl::CMotionData>(talv::fixtures::WriteA1g(file));
    updates = std::make_unique<orgl::CModelUpdateSystem>(
        &heap, orgl::S_MODEL_UPDATE_SERVICES{&models, nullptr, orgl::GetClothSimulation(), orgl::GetModelObjectOperations()});
    // The && order keeps Initialize from running when an asset failed to load.
    ready = system && models.data && models.motion && updates->Initialize(&heap);
  }
  // The update system goes first, since it holds pointers to the source, the heap and the
  // services. The asset references are dropped while the rig's heap still exists.
  ~BenchWorld() {
    updates.reset();
    if (models.data) orgl::ReleaseResourceRef(models.data);
    if (models.motion) orgl::ReleaseResourceRef(models.motion);
    if (system) orgl::ReleaseResourceRef(system);
  }

  std::vector<u8> block = std::vector<u8>(8 << 20);
  std::vector<u8> memory = std::vector<u8>(24 << 20);
  orgl::CDX11System* system = nullptr;
  orgl::CMemoryAllocator heap;
  talv::testing::CRigHeap rig;
  BenchModels models;
  std::unique_ptr<orgl::CModelUpdateSystem> updates;
  bool ready = false;
};

void BM_ModelUpdateFrame(benchmark::State& state) {
  BenchWorld world;
  if (!world.ready) return state.SkipWithError("set-up");
  const bool run = state.range(0) != 0;
  for (auto _ : state) {
    world.updates->UpdateModels(1.0f / 60);
    if (run) {
      world.updates->Sync();  // the worker takes the frame
      world.updates->Sync();  // and has run it
    } else {
      // The worker still has to finish the frame before the flip, so both Syncs run here too, with
      // the timer stopped.
      state.PauseTiming();
      world.updates->Sync();
      world.updates->Sync();
      state.ResumeTiming();
    }
    world.updates->FlipBuffers();
  }
  if (!world.models.ok) state.SkipWithError("record");
  // Inverted, this is elapsed time over iterations times 8.33 ms: a frame of 2.5 ms reads as 0.3.
  state.counters["of_half_frame"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * (0.5 / 60),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.SetLabel(run ? "record+run" : "record only");
}
// Wall time is needed because the commands run on the worker, whose CPU time is not counted for
// this thread.
BENCHMARK(BM_ModelUpdateFrame)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
