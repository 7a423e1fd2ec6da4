#pragma once
// The render benchmarks' state: a headless device, the state manager and a
// shadow mapper, and a render system created and loaded over the fixture
// files of render_fixture_files.h.
#include <cstdlib>

#include "bench/headless_device.h"
#include "engine/scene/shadow_mapper.h"
#include "engine/shader/output_accessories.h"
#include "engine/shader/shader_state_manager.h"
#include "game/data/fake_file_source.h"
#include "game/render/render_fixture_files.h"
#include "game/render/render_system.h"

namespace talv::bench {

struct LoadedRenderSystem : HeadlessDevice {
  // width x height: the render system's screen.
  LoadedRenderSystem(u32 width, u32 height) : HeadlessDevice(256u << 20, 64, 32, AutoSubmitSettings(~0u >> 1)) {
    manager = orgl::CShaderStateManager::GetInstance(device, nullptr);
    mapper = orgl::CShadowMapper::Create(nullptr);
    if (!manager || !mapper) std::abort();
    SetGameDataFileSource(&source, &mainHeap);
    fixtures::AddRenderSystemFiles(source);
    system = CreateRenderSystem(&mainHeap, MakeRenderSystemConfig(device->GetAllocator(), device->GetAllocator(),
                                                                  &token, mapper, width, height));
    if (!system || !system->Load()) std::abort();
  }
  ~LoadedRenderSystem() {
    DestroyRenderSystem(system);
    orgl::CGBufferAccOptions::Instance().Clear();
    SetGameDataFileSource(nullptr, nullptr);
    orgl::ReleaseResourceRef(mapper);
    orgl::ReleaseResourceRef(manager);
  }

  CTestHeap mainHeap;
  CTestHeap fileHeap;
  CFakeFileSource source{&fileHeap};
  u8 token = 0;
  orgl::CShaderStateManager* manager = nullptr;
  orgl::CShadowMapper* mapper = nullptr;
  CRenderSystem* system = nullptr;
};

}  // namespace talv::bench
