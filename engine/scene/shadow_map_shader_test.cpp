// Shadow-map shader: the alpha-tested variant chosen from the context's
// alpha and blend states, the open pass's mapper and its table bound for
// the draw only.
#include "engine/scene/shadow_map_shader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/byte_order.h"
#include "engine/gfx/device.h"
#include "engine/scene/shadow_mapper.h"
#include "engine/shader/shader_test_fixture.h"

namespace orgl::shadow_map_shader_test {
namespace {

using ::talv::testing::TechniqueWords;

class ShadowMapShaderTest : public ::talv::testing::ShaderObjectTest {
 protected:
  void ReleaseMore() override {
    for (CResource* r : owned) ReleaseResourceRef(r);
    owned.clear();
    for (CShaderParameterTable* t : tables) t->Release();
    tables.clear();
  }
  CShadowMapper* Mapper(i32 formatClass) {
    CShadowMapper* m = CShadowMapper::Create(nullptr);
    EXPECT_NE(m, nullptr);
    if (!m) return nullptr;
    owned.push_back(m);
    m->m_formatClass = formatClass;
    m->m_currentMapper = &current;
    return m;
  }
  // Records: {alpha 0, class 0}, {1, 0}, {0, 5}, {1, 5}; the mapper's table
  // as extra table 1.
  CShadowMapShader* MakeCaster(CShadowMapper* mapper) {
    ::talv::fixtures::ShaderFileSpec spec = ::talv::testing::SimpleSpec();
    spec.stateRecords[6] = {TechniqueWords(8, {{0, 0}, {1, 0}}), TechniqueWords(8, {{0, 1}, {1, 0}}),
                            TechniqueWords(8, {{0, 0}, {1, 5}}), TechniqueWords(8, {{0, 1}, {1, 5}})};
    spec.passes.assign(4, spec.passes[0]);
    CShaderParameterTable* other = CShaderParameterTable::Create(nullptr, &CShadowMapper::kParameterList, 0);
    EXPECT_NE(other, nullptr);
    tables.push_back(other);
    CShader* s = Make<CShadowMapShader>(spec, true, {other, mapper->m_table});
    EXPECT_NE(s, nullptr);
    auto* caster = static_cast<CShadowMapShader*>(s);
    if (caster) caster->SetShadowMapper(mapper);
    return caster;
  }
  static u32 Word(const u8* record, u32 i) { return LoadLe32(record + 4 * i); }

  IShadowMapPass* current = nullptr;
  std::vector<CResource*> owned;
  std::vector<CShaderParameterTable*> tables;
};

TEST_F(ShadowMapShaderTest, ConstructionAsksForCasterStagePacking) {
  CShadowMapper* mapper = Mapper(0);
  CShadowMapShader* s = MakeCaster(mapper);
  ASSERT_NE(s, nullptr);
  EXPECT_NE(s->m_flags & CShader::kFlagShadowCaster, 0u);
  EXPECT_EQ(s->m_shadowMapper, mapper);
}

TEST_F(ShadowMapShaderTest, ResolvePassCountPicksTheAlphaTestedVariant) {
  CShadowMapShader* s = MakeCaster(Mapper(0));
  ASSERT_NE(s, nullptr);

  // Blending on: one blend-off command and the alpha-tested record.
  device->SetBlendEnable(0, true);
  std::vector<std::string> log = Record([&] { EXPECT_EQ(s->ResolvePassCount(), 1u); });
  EXPECT_EQ(log, (std::vector<std::string>{"SetBlendEnable 0 0"}));
  EXPECT_FALSE(device->GetBlendEnable(0));
  EXPECT_EQ(s->m_indices[CShader::eSB_TECHNIQUE], 1u);

  // Neither state on: back to the plain record, nothing recorded.
  log = Record([&] { s->ResolvePassCount(); });
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(s->m_indices[CShader::eSB_TECHNIQUE], 0u);

  // Forced: alpha-tested without recording.
  s->m_forceAlphaTest = 1;
  log = Record([&] { s->ResolvePassCount(); });
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(s->m_indices[CShader::eSB_TECHNIQUE], 1u);
  EXPECT_EQ(Word(s->m_technique, 0), 1u);

  // Alpha test alone selects it too.
  s->m_forceAlphaTest = 0;
  device->SetAlphaTest(true);
  log = Record([&] { s->ResolvePassCount(); });
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(s->m_indices[CShader::eSB_TECHNIQUE], 1u);
}

TEST_F(ShadowMapShaderTest, BeginFailsWithoutAnOpenShadowPass) {
  CShadowMapper* mapper = Mapper(0);
  CShadowMapShader* s = MakeCaster(mapper);
  ASSERT_NE(s, nullptr);
  EXPECT_FALSE(s->Begin());
  mapper->m_currentMapper = nullptr;  // a mapper without a current slot
  EXPECT_FALSE(s->Begin());
}

TEST_F(ShadowMapShaderTest, BeginBindsTheOpenMappersTableAndFormatClass) {
  CShadowMapper* own = Mapper(0);
  CShadowMapper* other = Mapper(5);
  CShadowMapShader* s = MakeCaster(own);
  ASSERT_NE(s, nullptr);
  CShaderParameterTable* ownTable = own->m_table;

  // Its own mapper's pass: its own table.
  current = own;
  ASSERT_TRUE(s->Begin());
  EXPECT_EQ(manager->GetCurrentShader(), s);
  EXPECT_EQ(manager->GetTable(eST_EXTRA0 + 1), ownTable);
  s->End();

  // Another mapper's pass, the shader still current: that mapper's table
  // and format class, the shader's own table set kept.
  current = other;
  ASSERT_TRUE(s->Begin());
  EXPECT_EQ(manager->GetTable(eST_EXTRA0 + 1), other->m_table);
  EXPECT_EQ(s->m_extraTables[1], ownTable);
  EXPECT_EQ(Word(s->m_requested, 1), 5u);
  s->ResolvePassCount();
  EXPECT_EQ(s->m_indices[CShader::eSB_TECHNIQUE], 2u);
  s->End();

  // Made current afresh (another shader in between).
  manager->SetCurrentShader(nullptr);
  ASSERT_TRUE(s->Begin());
  EXPECT_EQ(manager->GetTable(eST_EXTRA0 + 1), other->m_table);
  EXPECT_EQ(manager->GetTable(eST_EXTRA0), s->m_extraTables[0]);
  s->End();

  // Back to its own mapper: its own table again.
  current = own;
  ASSERT_TRUE(s->Begin());
  EXPECT_EQ(manager->GetTable(eST_EXTRA0 + 1), ownTable);
  EXPECT_EQ(Word(s->m_requested, 1), 0u);
  s->End();
}

}  // namespace
}  // namespace orgl::shadow_map_shader_test
