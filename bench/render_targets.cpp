// The post-effect control's per-frame costs: acquire/release pairs of the
// render-target pool beside a scan of a flat array of the same targets; the
// scene parameters' update and binding into a container that exposes every
// bound name beside a plain copy of the record.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>

#include "engine/gfx/device.h"
#include "engine/gfx/texture.h"
#include "engine/posteffect/post_effect.h"
#include "engine/posteffect/post_effect_param_container.h"
#include "engine/posteffect/post_effect_system.h"
#include "engine/posteffect/post_effect_texture_creator.h"
#include "game/effect/post_effect_scene_params.h"
#include "game/render/render_target_pool.h"
#include "platform/gpu/testing.h"
#include "bench/headless_device.h"
#include "tools/fixtures/post_effect_file.h"

namespace {

using namespace orgl;

// The ids a battle frame borrows and gives back.
constexpr u32 kFrameIds[] = {27, 36, 0, 0, 38, 23, 39, 15};

// A post effect whose parameters are every name the scene parameters bind.
talv::fixtures::PfxFile BoundNamesFile() {
  talv::fixtures::PfxFile f;
  PostEffectSceneParams p;
  // The size does not matter to the file's layout; the instance supplies the names, value sizes
  // and initial bytes.
  InitParams(&p, 64, 32);
  VisitSceneParams(&p, 0, 1, true, true,
                   [](void* file, const char* semantic, const void* value, u32 size) {
                     // The lambda captures nothing, so the file under construction travels through
                     // the void pointer. The bytes are copied into the parameter, because p dies
                     // when the function returns.
                     const auto* bytes = static_cast<const u8*>(value);
                     // The type follows from the byte size alone: 4 bytes give 21, 8 give 2 and
                     // anything else 25. Larger values become arrays of 16-byte elements, so 64
                     // bytes are written as 4 elements.
                     const u32 type = size == 4 ? 21 : size == 8 ? 2 : 25;
                     static_cast<talv::fixtures::PfxFile*>(file)->params.push_back(
                         {semantic, semantic, type, static_cast<u8>(size > 16 ? size / 16 : 1), 1,
                          std::vector<u8>(bytes, bytes + size)});
                   },
                   &f);
  f.samplers = {{"texScene", "INPUT_SCENE", 0}};
  return f;
}

struct Graphics : talv::bench::HeadlessDevice {
  Graphics() : HeadlessDevice(256u << 20) {
    const CRenderTargetDescList descs(64, 32);
    pool = CRenderTargetPool::Create(nullptr, device, descs);
    // A description with a count above 1 adds that many entries under the same id, which lets the
    // scan lend an id more than once at a time, as the pool does.
    for (u32 i = 0; i < descs.GetCount(); ++i)
      for (u32 n = 0; n < descs.Get(i).count; ++n) flat.push_back({descs.Get(i).id, nullptr, false});
    posteffects = CPostEffectSystem::GetInstance(nullptr, device);
    creator = CPostEffectTextureCreator::Create(nullptr, device, 4);
    scene = device->CreateTexture(64, 32, 1, 1, 0, 0);
    creator->SetTexture(scene, 0);
    posteffects->SetTextureCreator(creator);
    const std::vector<u8> bytes = talv::fixtures::WritePostEffectFile(BoundNamesFile());
    CByteArrayInputStream stream;
    stream.Open(bytes.data(), 0, bytes.size());
    effect = posteffects->CreatePostEffect(&stream, nullptr);
    container = effect ? effect->CreateParamContainer(0) : nullptr;
    if (!pool || !container) std::abort();
  }
  // The container goes before its effect, and the effect before the scene and creator it was
  // loaded with.
  ~Graphics() {
    ReleaseResourceRef(container);
    ReleaseResourceRef(effect);
    ReleaseResourceRef(scene);
    ReleaseResourceRef(creator);
    posteffects->Release();
    pool->Destroy();
  }

  struct S_FLAT {
    u32 id;
    void* target;
    bool lent;
  };
  CRenderTargetPool* pool = nullptr;
  std::vector<S_FLAT> flat;
  CPostEffectSystem* posteffects = nullptr;
  CPostEffectTextureCreator* creator = nullptr;
  CDX11Texture* scene = nullptr;
  CPostEffect* effect = nullptr;
  CPostEffectParamContainer* container = nullptr;
};

Graphics& Get() {
  static Graphics graphics;
  return graphics;
}

void BM_PoolAcquireRelease(benchmark::State& state) {
  CRenderTargetPool* pool = Get().pool;
  CDX11Texture* held[std::size(kFrameIds)];
  for (auto _ : state) {
    // All eight are taken before any is returned. Id 0 occurs twice in the list, so two of its
    // targets are out at once; releasing after each acquire would never exercise that.
    for (u32 i = 0; i < std::size(kFrameIds); ++i) held[i] = pool->Acquire(kFrameIds[i]);
    for (CDX11Texture* t : held) pool->Release(t);
    benchmark::DoNotOptimize(held);
  }
  // An item is one acquire together with its release, eight per iteration.
  state.SetItemsProcessed(static_cast<i64>(state.iterations() * std::size(kFrameIds)));
}
BENCHMARK(BM_PoolAcquireRelease);

void BM_FlatArrayScan(benchmark::State& state) {
  std::vector<Graphics::S_FLAT>& flat = Get().flat;
  Graphics::S_FLAT* held[std::size(kFrameIds)];
  for (auto _ : state) {
    for (u32 i = 0; i < std::size(kFrameIds); ++i) {
      // Stays null if no entry of that id is free, and the return loop skips such slots.
      held[i] = nullptr;
      for (Graphics::S_FLAT& e : flat)
        if (e.id == kFrameIds[i] && !e.lent) {
          // Marking the entry makes the second request for id 0 pass over it and go on to the next
          // one. The cost of a lookup grows with the position of the id in the array.
          e.lent = true;
          held[i] = &e;
          break;
        }
    }
    for (Graphics::S_FLAT* e : held)
      if (e) e->lent = false;
    benchmark::DoNotOptimize(held);
  }
  state.SetItemsProcessed(static_cast<i64>(state.iterations() * std::size(kFrameIds)));
}
BENCHMARK(BM_FlatArrayScan);

S_SCENE_PARAM_INPUTS FrameInputs() {
  S_SCENE_PARAM_INPUTS in{};
  // Identity matrices; the zero initialiser has already cleared the other elements.
  for (u32 i = 0; i < 4; ++i) in.camera.view.m[i][i] = in.camera.viewProjection.m[i][i] = 1.0f;
  in.camera.eye = {0, 10, -100, 1};
  in.camera.target = {0, 0, 0, 1};
  // 30 degrees in radians.
  in.camera.fov = 0.5235988f;
  in.camera.aspect = 16.0f / 9;
  in.camera.nearClip = 64;
  in.camera.farClip = 45000;
  in.values.luminanceMax = 11.2f;
  in.hasLight = true;
  in.lightDirection = {0.3f, -0.9f, 0.3f, 0};
  in.depthWidth = 1920;
  in.depthHeight = 1080;
  in.step = 1.0f / 60;
  return in;
}

void BM_SceneParamsFrame(benchmark::State& state) {
  Graphics& g = Get();
  PostEffectSceneParams p;
  InitParams(&p, 1920, 1080);
  const S_SCENE_PARAM_INPUTS in = FrameInputs();
  for (auto _ : state) {
    // Values are computed before they are bound, as in a real frame. The inputs never change, so
    // each iteration does the same work.
    ComputeSceneParams(&p, in);
    // The container comes from a file written for a 64 x 32 instance, while p is set up for 1920 x
    // 1080; the binding goes by parameter name, so the two need not agree in size.
    RegisterPostEffectParams(g.container, &p, 0, 1, true, false);
    benchmark::ClobberMemory();
  }
  state.counters["records"] = g.container->GetRecordCount();
}
BENCHMARK(BM_SceneParamsFrame);

void BM_SceneParamsPlainCopy(benchmark::State& state) {
  PostEffectSceneParams p, copy;
  InitParams(&p, 1920, 1080);
  for (auto _ : state) {
    // Moves the whole record in one block, without computing values or looking up names, which
    // gives a lower bound for the frame above.
    std::memcpy(&copy, &p, sizeof p);
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_SceneParamsPlainCopy);

}  // namespace
