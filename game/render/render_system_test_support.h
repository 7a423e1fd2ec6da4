#pragma once
// A fixture that creates and loads render systems over the content of
// render_fixture_files.h, with the device and state manager of the shader
// tests; everything made is released and checked at the end.
#include <gtest/gtest.h>

#include <vector>

#include "engine/scene/shadow_mapper.h"
#include "engine/shader/output_accessories.h"
#include "engine/shader/shader_test_fixture.h"
#include "game/render/render_fixture_files.h"
#include "game/render/scene_root.h"

namespace talv::testing {

using fixtures::AddRenderSystemFiles;
using fixtures::ClusterCullerSpec;
using fixtures::SRenderFiles;

class RenderSystemTest : public ShaderObjectTest {
 protected:
  void SetUp() override {
    ShaderObjectTest::SetUp();
    if (HasFatalFailure()) return;
    mapper = orgl::CShadowMapper::Create(nullptr);
    ASSERT_NE(mapper, nullptr);
  }
  void ReleaseMore() override {
    for (CRenderSystem* s : systems) DestroyRenderSystem(s);
    systems.clear();
    for (orgl::CScene* s : scenes) orgl::ReleaseResourceRef(s);
    scenes.clear();
    if (mapper) orgl::ReleaseResourceRef(mapper);
    mapper = nullptr;
    orgl::CGBufferAccOptions::Instance().Clear();
    EXPECT_EQ(heap.GetUsedSize(), 0u) << "render system memory left allocated";
    EXPECT_EQ(env.fileHeap.GetUsedSize(), 0u) << "file data left allocated";
  }
  // A scene root's description over this fixture's device, load token and
  // shadow mapper, on a `width` x `height` screen with every shadow on.
  SSceneRootDesc SceneRootDesc(u32 (*width)(), u32 (*height)()) {
    SSceneRootDesc d;
    d.device = device;
    d.loadToken = &token;
    d.shadowMapper = mapper;
    d.screen.width = width;
    d.screen.displayHeight = height;
    d.screen.renderHeight = height;
    d.shadowsSetting = 3;
    return d;
  }
  SRenderSystemConfig Config(u32 width = 1920, u32 height = 1080) {
    return MakeRenderSystemConfig(Heap(), Heap(), &token, mapper, width, height);
  }
  CRenderSystem* Create(const SRenderSystemConfig& config) {
    CRenderSystem* s = CreateRenderSystem(&heap, config);
    if (s) systems.push_back(s);
    return s;
  }
  // Created and loaded over the fixture files.
  CRenderSystem* Loaded(const SRenderFiles& options = {}) {
    AddRenderSystemFiles(env.source, options);
    CRenderSystem* s = Create(Config());
    EXPECT_NE(s, nullptr);
    if (s) {
      EXPECT_TRUE(s->Load());
    }
    return s;
  }
  void Destroy(CRenderSystem* s) {
    std::erase(systems, s);
    DestroyRenderSystem(s);
  }
  orgl::CScene* Scene() {
    orgl::CScene* s = orgl::CScene::Create(device, nullptr);
    EXPECT_NE(s, nullptr);
    if (s) scenes.push_back(s);
    return s;
  }

  CGameDataTestEnvironment env;
  CTestHeap heap;
  u8 token = 0;
  orgl::CShadowMapper* mapper = nullptr;
  std::vector<CRenderSystem*> systems;
  std::vector<orgl::CScene*> scenes;
};

}  // namespace talv::testing
