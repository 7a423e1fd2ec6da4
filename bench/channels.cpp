// Worker channels: recording model-object blocks, Sync with an empty and a
// filled half, and the effect channel's round trip from frame start to the
// worker finishing the display list. The operations behind them do nothing.
#include <benchmark/benchmark.h>

#include <atomic>
#include <vector>

#include "engine/core/channel_fakes.h"
#include "engine/core/effect_channel.h"
#include "engine/core/model_object_channel.h"
#include "engine/core/system.h"
#include "platform/platform.h"
#include "platform/thread.h"

namespace {

// Stands in for the effect system so that the channel's own cost is measured. Queries report
// nothing, updates are dropped, and the one visible result is the count of finished display lists.
class NullEffectRuntime : public orgl::IEffectRuntime {
 public:
  NullEffectRuntime() { m_refCount = 1; }
  // Empty because the object lives on the benchmark's stack, so dropping its last reference must
  // not free it.
  void Destroy() override {}
  // The count has to be written, as the caller's variable may be uninitialised; zero goes with the
  // null array.
  orgl::S_EFFECT_EMITTER* GetEmitters(orgl::CEffectContainer*, u32* count) override {
    *count = 0;
    return nullptr;
  }
  u64 GetEffectWord(orgl::CEffectContainer*) override { return 0; }
  u32 GetEffectFlags(orgl::CEffectContainer*) override { return 0; }
  u16 PreUpdateParticleSystem(orgl::CParticleSystem*, f32) override { return 0; }
  void PushTimeStep(orgl::CEffectContainer*, f32) override {}
  void NotifyEffectManager() override {}
  void ParticleSystemUpdate(orgl::CParticleSystem*, f32) override {}
  void GetOwnTimeStep(orgl::CParticleSystem*, u32* count, f32*) override { *count = 0; }
  void RegisterParticleSystem(orgl::CParticleSystem*, orgl::IEffectEngine*, u64) override {}
  void RegisterEmitterItem(orgl::S_EFFECT_EMITTER*, orgl::IEffectEngine*, u64) override {}
  void RegisterEffect(orgl::CEffectDisplayList*, orgl::CEffectContainer*) override {}
  void AddDisplayListObject(orgl::CEffectDisplayList*, void*) override {}
  void AddDisplayListTimedObject(orgl::CEffectDisplayList*, void*, u64, f32) override {}
  void AddDrawItem(orgl::CEffectDisplayList*, void*) override {}
  void AddSortedDrawItem(orgl::CEffectDisplayList*, void*, f32) override {}
  // The release increment pairs with the acquire load in BM_EffectRoundTrip, so what the worker
  // wrote before finishing is visible once the count is seen.
  void FinishEffectDisplayList(orgl::CEffectDisplayList*) override { finished.fetch_add(1, std::memory_order_release); }
  std::atomic<u64> finished{0};
};

// The engine system is created inside block. The destructor body releases the system before the
// members are destroyed, so its memory is still there.
struct System {
  System() : block(64 << 20) {
    plat::Config config;
    config.backend = plat::Backend::Headless;
    plat::Init(config);
    system = orgl::CDX11System::Create(block.data(), block.size(), nullptr);
  }
  ~System() { orgl::ReleaseResourceRef(system); }
  std::vector<u8> block;
  orgl::CDX11System* system;
};

// Starts the platform and the system on the first call, then keeps them for all benchmarks.
// Callers that drop the result want just this startup.
System& Engine() {
  static System system;
  return system;
}

orgl::CModelObjectChannel* MakeModelChannel(NullModelObjectOps* ops) {
  Engine();
  return orgl::CModelObjectChannel::Create(orgl::kGameModelCommandBudgets, nullptr, ops, {0, 3, 1, 128}, nullptr);
}

// A typical model update: sample, apply the pose, build the bone matrices.
bool RecordModelBlock(orgl::CModelObjectChannel* channel, u16 model) {
  orgl::S_MODEL_COMMAND_BLOCK header{};
  header.modelDataIndex = model;
  header.attachmentIndex = orgl::kModelNoAttachment;
  orgl::CModelCommandBlockWriter writer(header);
  // The order matters: the pose is sampled, then applied, and the bone matrices are built from the
  // result.
  writer.Add(4, nullptr);
  writer.Add(7, nullptr);
  writer.Add(10, nullptr);
  return writer.Record(channel);
}

void BM_ModelRecordBlock(benchmark::State& state) {
  NullModelObjectOps ops;
  orgl::CModelObjectChannel* channel = MakeModelChannel(&ops);
  u16 model = 0;
  for (auto _ : state) {
    // A false return is taken as a full half. Sync then makes room with the clock stopped, and a
    // block is recorded again with it running. The u16 index wraps from 65535 to 0 on long runs.
    if (!RecordModelBlock(channel, model++)) {
      state.PauseTiming();
      channel->Sync();
      state.ResumeTiming();
      RecordModelBlock(channel, model);
    }
  }
  state.SetItemsProcessed(state.iterations());
  // Released before ops leaves scope, since the channel holds a pointer to it.
  orgl::ReleaseResourceRef(channel);
}
BENCHMARK(BM_ModelRecordBlock);

void BM_ModelSyncEmpty(benchmark::State& state) {
  NullModelObjectOps ops;
  orgl::CModelObjectChannel* channel = MakeModelChannel(&ops);
  for (auto _ : state) channel->Sync();
  orgl::ReleaseResourceRef(channel);
}
BENCHMARK(BM_ModelSyncEmpty);

// One frame's Sync with `blocks` models recorded: the worker is woken for
// them and the next Sync waits until it is done.
void BM_ModelSyncFrame(benchmark::State& state) {
  NullModelObjectOps ops;
  orgl::CModelObjectChannel* channel = MakeModelChannel(&ops);
  const u16 blocks = static_cast<u16>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    for (u16 i = 0; i < blocks; ++i) RecordModelBlock(channel, i);
    state.ResumeTiming();
    // The first Sync has no earlier blocks to wait for. Later ones wait for what is left of the
    // previous batch, which the worker may have shortened during the untimed recording.
    channel->Sync();
  }
  // Waits for the batch that the last iteration handed over.
  channel->Sync();
  orgl::ReleaseResourceRef(channel);
}
// Wall time is used because a main thread blocked on the worker uses little processor time.
BENCHMARK(BM_ModelSyncFrame)->Arg(300)->UseRealTime();

void BM_EffectRoundTrip(benchmark::State& state) {
  Engine();
  NullEffectRuntime runtime;
  orgl::CEffectChannel* channel = orgl::CEffectChannel::Create(nullptr, &runtime, {1024, 2, 0});
  // Its address serves as a non-null handle; the null runtime never reads the list.
  int list = 0;
  u64 frames = 0;
  for (auto _ : state) {
    channel->BeginFrame(reinterpret_cast<orgl::CEffectDisplayList*>(&list), true);
    channel->EndFrame();
    // One finish is expected per frame, so after the third EndFrame the loop yields until the
    // count reads 3. Only one frame is ever in flight.
    ++frames;
    while (runtime.finished.load(std::memory_order_acquire) != frames) plat::YieldThread();
  }
  orgl::ReleaseResourceRef(channel);
}
BENCHMARK(BM_EffectRoundTrip)->UseRealTime();

}  // namespace
