// Recording the GPU element passes 0-8 of 64 GPU quad elements (constants,
// bindings and dispatches through the shader manager) beside recording the
// same number of dispatches with nothing but the shader set around them.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "engine/effect/effect_element.h"
#include "engine/effect/effect_test_support.h"
#include "engine/effect/gpu_element.h"
#include "engine/effect/gpu_particle_manager.h"
#include "engine/gfx/device.h"
#include "tools/fixtures/effect_files.h"
#include "tools/testing/fuzz_device.h"

namespace {

// Builds a block of identical GPU effect elements and times the recording of their update passes
// against bare dispatches. The fixture gives each element its resources and a shared shader
// manager, and takes them back at the end. Both runs record on one device and reset its list after
// every iteration, and both count 256 dispatches per iteration, so their rates compare directly.
constexpr u32 kElements = 64;
constexpr u32 kDispatchesPerElement = 4;  // clear and the three update passes

// The elements are pointers into the byte buffer of body, so that buffer must not be resized or
// replaced while they are in use.
struct GpuBody {
  GpuBody() {
    device = talv::FuzzRecordingDevice();
    manager = orgl::CDX11GPUParticleShaderManager::Create(device, nullptr);
    if (!manager) std::abort();
    talv::fixtures::XfElement el;
    el.flags = orgl::kElementOnGPU;
    el.particleCount = 1000;
    body = talv::fixtures::WriteEffectBody(std::vector<talv::fixtures::XfElement>(kElements, el));
    for (u32 at : body.elements) {
      auto* e = reinterpret_cast<orgl::S_EFFECT_ELEMENT*>(body.bytes.data() + at);
      // The element is reset before its resources are created; resetting it afterwards could wipe
      // what was just set up.
      orgl::ResetElement(e);
      if (!orgl::OperationsOf(e).createResources(e, heap.Get())) std::abort();
      e->gpuManager = manager;
      elements.push_back(e);
    }
  }
  ~GpuBody() {
    for (orgl::S_EFFECT_ELEMENT* e : elements) {
      // The manager was assigned without taking a reference, so the pointer is dropped first and
      // the fixture's own reference is released once, after the loop.
      e->gpuManager = nullptr;
      orgl::OperationsOf(e).releaseResources(e, heap.Get());
    }
    orgl::ReleaseResourceRef(manager);
    // The device comes from a helper and is not released here; only its recorded commands are
    // discarded.
    device->ResetList();
  }
  orgl::test::CTestHeap heap{u64{4} << 20};
  orgl::CDX11GraphicsDevice* device = nullptr;
  orgl::CDX11GPUParticleShaderManager* manager = nullptr;
  talv::fixtures::XfBody body;
  std::vector<orgl::S_EFFECT_ELEMENT*> elements;
};

void BM_GpuElementPasses(benchmark::State& state) {
  GpuBody b;
  for (auto _ : state) {
    for (orgl::S_EFFECT_ELEMENT* e : b.elements) {
      // Set again every iteration so that the clear is part of each one, as kDispatchesPerElement
      // assumes.
      e->flags |= orgl::kElementClearGPUBuffer;
      // Nine passes are stepped through, yet they count as four dispatches, since not every pass
      // dispatches.
      for (u32 pass = 0; pass < 9; ++pass) benchmark::DoNotOptimize(orgl::OperationsOf(e).updateStep(e, b.device, 0.016f, pass));
    }
    b.device->ResetList();
  }
  state.SetItemsProcessed(state.iterations() * kElements * kDispatchesPerElement);
}
BENCHMARK(BM_GpuElementPasses);

void BM_PlainDispatches(benchmark::State& state) {
  GpuBody b;
  orgl::CDX11HLComputeShader* shader = b.manager->GetShader(orgl::kGpuGroupUpdate2, 0);
  for (auto _ : state) {
    for (u32 i = 0; i < kElements * kDispatchesPerElement; ++i) {
      // The shader is set and unset around every dispatch, even though it is the same one each
      // time, so that cost is part of the baseline.
      b.device->SetComputeShader(shader);
      b.device->Dispatch(16, 1, 1);
      b.device->SetComputeShader(nullptr);
    }
    b.device->ResetList();
  }
  state.SetItemsProcessed(state.iterations() * kElements * kDispatchesPerElement);
}
BENCHMARK(BM_PlainDispatches);

}  // namespace
