#pragma once
// The render system's content for tests: the 89 shader-set files of the
// game shader table (pattern rows carry the "PatternMap" accessory, the two
// cluster cullers their technique words), six texture sets and the two
// extra pixel shaders, served by a fake file source; and a fixture that
// creates and loads a render system over them.
#include <gtest/gtest.h>

#include <vector>

#include "engine/scene/shadow_mapper.h"
#include "engine/shader/output_accessories.h"
#include "engine/shader/shader_test_fixture.h"
#include "game/data/fake_file_source.h"
#include "game/render/render_system.h"
#include "tools/fixtures/game_shader_files.h"
#include "tools/fixtures/shaders.h"
#include "tools/fixtures/texture_file.h"

namespace talv::testing {

// A two-pass culler file of 44-byte technique records: tile 64, 16 slices.
inline fixtures::ShaderFileSpec ClusterCullerSpec(u32 typeId) {
  fixtures::ShaderFileSpec spec = SimpleSpec();
  spec.passCount = 2;
  spec.techniqueSize = 44;
  spec.stateRecords[6] = {typeId == 38 ? TechniqueWords(44, {{0, 64}, {1, 16}, {3, 1}, {5, 1}})
                                       : TechniqueWords(44, {{1, 64}, {2, 16}, {4, 1}})};
  spec.passes.assign(2, spec.passes[0]);
  return spec;
}

inline std::vector<u8> TextureSetFile(u32 textures) {
  fixtures::GtFile file;
  for (u32 i = 0; i < textures; ++i) file.textures.push_back(fixtures::GtPlain(1, 1, 1));
  return fixtures::WriteTextureFile(file);
}

struct SRenderFiles {
  bool patternSetEmpty = false;      // texture set 0 holds no texture
  bool multiAmbientSetAbsent = false;  // texture set 3 is no texture set
};

inline void AddRenderSystemFiles(CFakeFileSource& source, const SRenderFiles& options = {}) {
  for (const SShaderDescriptor& d : kGameShaderDescriptors) {
    fixtures::ShaderFileSpec spec = d.typeId == 37 || d.typeId == 38 ? ClusterCullerSpec(d.typeId)
                                                                     : fixtures::GameShaderFileSpec(d.typeId, 24, false);
    if (d.flags & kShaderFlagPattern) {
      fixtures::ShaderFileAccessory pattern;
      pattern.name = "PatternMap";
      pattern.nameHash = fixtures::ShaderFileNameHash("PatternMap");
      pattern.options = {{fixtures::ShaderFileNameHash("MapType"), 0}};
      spec.accessories.push_back(pattern);
    }
    source.Set(d.fileId, fixtures::WriteShaderFile(spec));
  }
  for (u32 i = 0; i < kTextureSetCount; ++i) {
    const bool empty = i == kPatternTextureSet && options.patternSetEmpty;
    source.Set(kTextureSetFileIds[i], TextureSetFile(empty ? 0 : 1));
  }
  if (options.multiAmbientSetAbsent) source.Set(kTextureSetFileIds[kMultiAmbientTextureSet], {1, 2, 3, 4});
  for (u32 id : kExtraPixelShaderFiles)
    source.Set(id, fixtures::MinimalShaderBytes(plat::dxbc::ProgramType::Pixel));
}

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
