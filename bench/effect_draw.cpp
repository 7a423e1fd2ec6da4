// The effect draw passes: DrawEffectListsAll over 1,000 draw items in lists
// 0, 1, 6 and 7 (a quarter of them opaque), through the four game effect
// shaders with the frame's inputs bound and unbound around every list, in
// ns per item and command words per iteration; beside recording the same
// number of draws raw with fixed state. Only the recording side runs: every
// recorded list is thrown away unexecuted.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "bench/headless_device.h"
#include "engine/effect/effect_display_list.h"
#include "engine/effect/effect_system.h"
#include "engine/effect/effect_vertex.h"
#include "engine/shader/shader_state_manager.h"
#include "game/data/fake_file_source.h"
#include "game/effect/effect_controller.h"
#include "game/effect/effect_draw_passes.h"
#include "game/effect/game_effect_shader.h"
#include "tools/fixtures/effect_shader_set.h"

namespace {

// Prepares four effect display lists once and then times only their drawing through the effect
// controller. The fixture wires device, effect system, shaders and lists into the controller's
// draw state, registers the items and closes each list's frame. The timed loop replays those
// frames without registering anything again. A second run records equally many bare draws on the
// same fixture, and both report through the same counters.
constexpr u32 kItems = 1000;
constexpr u32 kFilledLists[4] = {0, 1, 6, 7};

// Holds the items, shadow data and heap that the controller and lists point to, so these members
// must outlive both. The destructor body tears the controller and lists down before any member
// goes.
struct PassState : talv::bench::HeadlessDevice {
  // The items get their final count here. The lists take pointers to their state, so the vector
  // must not be resized later.
  PassState() : HeadlessDevice(96u << 20, 64, 32, talv::bench::AutoSubmitSettings(~0u >> 1)), items(kItems) {
    manager = orgl::CShaderStateManager::GetInstance(device, nullptr);
    controller = CEffectController::Create(&heap, &heap);
    const orgl::S_EFFECT_SYSTEM_PARAM param{1u << 20, 0};
    system = orgl::CEffectSystem::Create(device, &param, nullptr);
    if (!manager || !controller || !system) std::abort();
    EffectDrawState& d = controller->DrawState();
    d.device = device;
    d.system = system;
    const std::vector<u8> set = talv::fixtures::WriteEffectShaderSet();
    for (u32 n = 0; n < kEffectShaderCount; ++n) {
      // Every slot gets a shader of its own, loaded from the same bytes, so moving between slots
      // is a real change of shader object.
      orgl::CORGLPhysicallyBasedEffectShader* s = LoadGameEffectShader(device, set.data(), u32(set.size()), nullptr);
      if (!s) std::abort();
      controller->RegisterShader(n, s);
    }
    for (u32 n = 0; n < kEffectDisplayListCount; ++n) {
      controller->SetDisplayListBinding(n, 0, 0, 0);
      // All the lists are created, not just the four that are filled; the others never get a
      // frame.
      d.lists[n] = system->CreateDisplayList(64, 512, 3, nullptr, 0, nullptr);
      if (!d.lists[n]) std::abort();
    }
    // Every shadow input shares one zeroed light set.
    for (auto& s : d.inputs.shadows) s = &shadow;
    camera.nearZ = 1.0f;
    camera.farZ = 1000.0f;
    camera.cameraMatrix = camera.view = camera.projection = camera.viewProjection = orgl::kIdentityMatrix;
    for (u32 i = 0; i < kItems; ++i) {
      orgl::S_EFFECT_SPRITE_ITEM& s = items[i];
      s = {};
      // Multiples of four get kind 6, the rest cycle through 0 to 3: item 8 gets 6, item 7 gets 2,
      // and item 9 gets 0 because 9 % 5 is 4.
      s.state.drawKind = (i % 4 == 0) ? 6 : u16(i % 5 == 4 ? 0 : i % 5);
      s.colour = 0xFF808080;
      s.width = s.height = 1.0f;
      s.rect[2] = s.rect[3] = 1.0f;
      s.centre[0] = static_cast<f32>(i % 100);
      s.centre[3] = 1.0f;
    }
    // One recorded frame a list; drawing leaves the frame's batches in place.
    for (u32 k = 0; k < 4; ++k) {
      orgl::CDX11EffectDisplayList* list = d.lists[kFilledLists[k]];
      if (!list->BeginFrame(1, camera, nullptr, nullptr)) std::abort();
      // Deals the items out in steps of four, 250 to a list: list 1 gets items 1, 5, 9 up to 997.
      // Since kind 6 falls on multiples of four, list 0 holds all the items of that kind and the
      // other three lists hold none.
      for (u32 i = k; i < kItems; i += 4) list->RegisterUnsortedDrawItem(&items[i].state);
      list->EndFrame(system->GetDrawContext());
    }
  }
  ~PassState() {
    EffectDrawState& d = controller->DrawState();
    for (u32 n = 0; n < kEffectShaderCount; ++n) {
      orgl::CORGLPhysicallyBasedEffectShader* s = controller->GetShader(n);
      // The slot is emptied before the shader is released, so the controller never holds a pointer
      // to a released shader.
      controller->RegisterShader(n, nullptr);
      orgl::ReleaseResourceRef(s);
    }
    // The lists are reached through the controller's draw state, so they must be released before
    // the controller is destroyed. The system that created them follows.
    for (auto& l : d.lists) orgl::ReleaseResourceRef(l);
    CEffectController::Destroy();
    orgl::ReleaseResourceRef(system);
    orgl::ReleaseResourceRef(manager);
  }

  CTestHeap heap;
  orgl::CShaderStateManager* manager = nullptr;
  CEffectController* controller = nullptr;
  orgl::CEffectSystem* system = nullptr;
  orgl::S_EFFECT_LIGHT_SET shadow{};
  orgl::S_CAMERA camera{};
  std::vector<orgl::S_EFFECT_SPRITE_ITEM> items;
};

void BM_DrawEffectListsAll(benchmark::State& state) {
  PassState s;
  u64 words = 0;
  for (auto _ : state) {
    const u32* from = s.device->GetWritePointer();
    DrawEffectListsAll(s.controller);
    words += u64(s.device->GetWritePointer() - from);
    s.device->ResetList();
  }
  // The total is divided by the iterations, giving words per pass over all lists.
  state.counters["words"] = benchmark::Counter(static_cast<f64>(words), benchmark::Counter::kAvgIterations);
  // Multiplies by the iterations, divides by the time and inverts, which gives seconds per item: a
  // pass of 50 µs over 1,000 items shows as 50n.
  state.counters["per_item"] = benchmark::Counter(
      static_cast<f64>(kItems), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.SetItemsProcessed(i64(state.iterations()) * kItems);
}
BENCHMARK(BM_DrawEffectListsAll);

void BM_RawDrawsOfAsManyItems(benchmark::State& state) {
  // The full fixture is built here too, but only its device is used, so both runs start from the
  // same device setup.
  PassState s;
  u64 words = 0;
  for (auto _ : state) {
    const u32* from = s.device->GetWritePointer();
    for (u32 i = 0; i < kItems; ++i) s.device->Draw(4, 4 * i, 4);
    words += u64(s.device->GetWritePointer() - from);
    s.device->ResetList();
  }
  state.counters["words"] = benchmark::Counter(static_cast<f64>(words), benchmark::Counter::kAvgIterations);
  state.counters["per_item"] = benchmark::Counter(
      static_cast<f64>(kItems), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.SetItemsProcessed(i64(state.iterations()) * kItems);
}
BENCHMARK(BM_RawDrawsOfAsManyItems);

}  // namespace
