#pragma once
// A scene on the Vulkan executor (validation layer on) for picture tests: a
// 64 x 64 back buffer, the shader state manager, a scene and its context,
// the presented frame in `picture`; machines without Vulkan skip. Also a
// one-quad model whose diffuse colour comes from its material.
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/core/stream.h"
#include "engine/gfx/stream_test_support.h"
#include "engine/scene/model_data.h"
#include "engine/scene/scene.h"
#include "engine/scene/scene_context.h"
#include "engine/shader/shader_state_manager.h"
#include "tools/fixtures/model_file.h"
#include "tools/testing/golden.h"

namespace talv::testing {

inline void PutFloats(fixtures::McBytes& bytes, size_t at, std::initializer_list<f32> values) {
  for (f32 v : values) {
    std::memcpy(bytes.data() + at, &v, 4);
    at += 4;
  }
}

class SceneVulkanFixture : public StreamTest {
 protected:
  static constexpr u32 kPictureSize = 64;

  orgl::S_PRESENTATION_DESC Presentation() override {
    orgl::S_PRESENTATION_DESC present;
    present.width = present.height = kPictureSize;
    return present;
  }
  void SetUp() override {
    StreamTest::SetUp();
    if (HasFatalFailure()) return;
    std::string why;
    if (!StartVulkanPictures(device->GetD3DDevice(), &picture, &why)) GTEST_SKIP() << "no Vulkan executor: " << why;
    manager = orgl::CShaderStateManager::GetInstance(device, nullptr);
    ASSERT_NE(manager, nullptr);
    scene = orgl::CScene::Create(device, nullptr);
    ASSERT_NE(scene, nullptr);
    context = orgl::CSceneContext::Create(2, nullptr);
    ASSERT_NE(context, nullptr);
  }
  void TearDown() override {
    FinishVulkanPictures(device ? device->GetD3DDevice() : nullptr);
    StreamTest::TearDown();
  }
  void ReleaseStreamObjects() override {
    ReleaseSceneObjects();
    if (scene) orgl::ReleaseResourceRef(scene);
    if (context) orgl::ReleaseOwnedResource(context);
    if (manager) orgl::ReleaseResourceRef(manager);
  }
  // The test's own objects go here, before the scene.
  virtual void ReleaseSceneObjects() {}

  // A quad of four vertices (one strip), corners {x, y, z, u, v}; its
  // material's diffuse colour `colour`, taken from the material (source word
  // bit 0).
  orgl::CModelData* LoadQuad(std::initializer_list<f32> colour, const f32 (&corners)[4][5]) {
    fixtures::McMeshSpec spec;
    spec.primitiveKind = 4;
    spec.paletteEntries = 1;
    fixtures::McFile file = fixtures::McMeshModel(spec);
    fixtures::McComputeFileInfo(file);
    for (fixtures::McChunk& chunk : file.chunks) {
      if (chunk.magic != "GM1G") continue;
      fixtures::McBytes& material = chunk.sections[0].records[0];
      std::fill(material.begin(), material.end(), 0);
      PutFloats(material, 0, colour);
      fixtures::McSet32(material, 4 * 7, 1);
      fixtures::McBytes& vertices = chunk.sections[3].records[0];
      for (u32 k = 0; k < 4; ++k)
        PutFloats(vertices, 16 + 20 * k, {corners[k][0], corners[k][1], corners[k][2], corners[k][3], corners[k][4]});
    }
    const std::vector<u8> bytes = fixtures::WriteModelFile(file);
    orgl::CByteArrayInputStream stream;
    stream.Open(bytes.data(), 0, bytes.size());
    return orgl::CModelData::Load(&stream, device, nullptr);
  }

  orgl::CShaderStateManager* manager = nullptr;
  orgl::CScene* scene = nullptr;
  orgl::CSceneContext* context = nullptr;
  fixtures::RgbaImage picture;
};

}  // namespace talv::testing
