// The stage terrain shader: its class by the entry's accessories, the room
// for extra tables, the map count and branch of its shader set, and the
// terms of ambient-specular map 0.
#include "game/stage/stage_terrain_shader.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/gfx/texture.h"
#include "engine/shader/accessory_kinds_test_support.h"
#include "engine/shader/shader_parameter_table.h"
#include "tools/fixtures/terrain_shaders.h"

namespace stage_terrain_shader_test {
namespace {

using PbTerrain = orgl::CPhysicallyBasedBlendMapTerrainShader;

const orgl::S_SHADER_PARAM_DESC kTableEntries[1] = {{"vStageTerrainTest", 2, orgl::eSPT_FLOAT4, 0}};
const orgl::S_SHADER_PARAM_LIST kTableList = {nullptr, 0, 1, kTableEntries};

// An accessory that brings one parameter table of its own.
class CTableAccessory final : public orgl::CShaderAccessory {
 public:
  // The accessory owns its table's reference; the table is still null if Collect was never called.
  ~CTableAccessory() override {
    if (m_table) m_table->Release();
  }
  orgl::CShaderParameterTable* Collect(orgl::IMemoryAllocator* allocator) override {
    // Created on the first call only; later calls return the same table without adding a
    // reference.
    if (!m_table) m_table = orgl::CShaderParameterTable::Create(allocator, &kTableList, 0);
    return m_table;
  }
  orgl::CShaderParameterTable* m_table = nullptr;
};
class CTableAccessoryCreator final : public orgl::CShaderAccessoryCreator {
 public:
  // The tests write this name into a shader file's accessory entry to ask for a CTableAccessory.
  CTableAccessoryCreator() : CShaderAccessoryCreator("StageTerrainTestTable") {}
  // Must match the type built in Create, which constructs the accessory in memory supplied by its
  // caller.
  u32 GetAccessorySize(const orgl::S_SHADER_ACCESSORY_DESC&) const override { return sizeof(CTableAccessory); }
  orgl::CShaderAccessory* Create(void* memory, const orgl::S_SHADER_ACCESSORY_DESC&) const override {
    return new (memory) CTableAccessory();
  }
};

// A square texture description without a device texture behind it. The tests mostly pass a full
// mip chain, such as 9 levels for 256 (256 down to 1).
orgl::S_TEXTURE_BINDING Texture(u16 width, u32 mips) {
  orgl::S_TEXTURE_BINDING t;
  t.width = t.height = width;
  t.flags = orgl::S_TEXTURE_BINDING::MakeFlags(0, 0, mips, false);
  return t;
}

class StageTerrainShaderTest : public ::talv::testing::ShaderObjectTest {
 protected:
  // Loads a one-entry terrain shader file with the given accessories and builds a shader from it.
  // The file needs no release here because CreateStageTerrainShader consumes it. Only a non-null
  // result joins the fixture's list, so tests may expect null.
  PbTerrain* Create(std::vector<::talv::fixtures::ShaderFileAccessory> accessories,
                    std::vector<orgl::CShaderParameterTable*> extras = {}) {
    auto spec = ::talv::fixtures::TerrainShaderSpec({0x10000000u});
    spec.accessories = std::move(accessories);
    PbTerrain* shader =
        CreateStageTerrainShader(device, LoadFile(spec), u32(extras.size()), extras.data(), nullptr, true, 0);
    if (shader) shaders.push_back(shader);
    return shader;
  }
  // Reads a slot of the shader's own parameter table as a raw 32-bit integer, for values that are
  // stored as integers rather than floats.
  static u32 Word(const PbTerrain* s, u32 slot) { return s->m_ownTable->Slot(slot).value.words[0]; }
};

TEST_F(StageTerrainShaderTest, ClassFollowsTheAccessories) {
  static const CTableAccessoryCreator creator;
  PbTerrain* plain = Create({});
  ASSERT_NE(plain, nullptr);
  // typeid compares the exact dynamic class. A decorated shader also converts to PbTerrain, so a
  // cast could not tell the two apart.
  EXPECT_EQ(typeid(*plain), typeid(PbTerrain));
  EXPECT_EQ(plain->m_firstSlot, 18u) << "the physically based parameters follow the terrain's own";
  PbTerrain* decorated = Create({::talv::testing::Described(creator.GetName())});
  ASSERT_NE(decorated, nullptr);
  EXPECT_EQ(typeid(*decorated), typeid(orgl::CShaderDecorator<PbTerrain>));
}

// Accessory tables and extra tables share a limit of four: 4 + 1 is refused, while 3 + 1 and 4 + 0
// both fit.
TEST_F(StageTerrainShaderTest, FourAccessoryTablesLeaveNoRoomForAnExtraOne) {
  static const CTableAccessoryCreator creator;
  const auto table = ::talv::testing::Described(creator.GetName());
  orgl::CShaderParameterTable* extra = orgl::CShaderParameterTable::Create(nullptr, &kTableList, 0);
  ASSERT_NE(extra, nullptr);
  EXPECT_EQ(Create({table, table, table, table}, {extra}), nullptr);
  EXPECT_NE(Create({table, table, table}, {extra}), nullptr);
  EXPECT_NE(Create({table, table, table, table}), nullptr);
  // The test still owns the reference it created, whether the shader was built or refused.
  extra->Release();
}

TEST_F(StageTerrainShaderTest, NullDeviceStillConsumesTheFile) {
  orgl::CShaderFile* file = LoadFile(::talv::fixtures::TerrainShaderSpec({0x10000000u}));
  ASSERT_NE(file, nullptr);
  // The file's only reference goes: leak checks of the sanitizer build see it.
  EXPECT_EQ(CreateStageTerrainShader(nullptr, file, 0, nullptr, nullptr, true, 0), nullptr);
}

TEST_F(StageTerrainShaderTest, MapCountOfTheShaderSet) {
  struct Case {
    ::talv::testing::AccessoryOptions options;
    bool described;
    u32 count, groups;
  };
  // The count comes from the accessory's option and is capped at 8, so 12 gives 8. The groups are
  // the count divided by four, rounded up: 5 needs 2, 4 needs 1 and 0 needs none. Without the
  // accessory the shader has one map in one group.
  const Case cases[] = {
      {{{"Count", 5}}, true, 5, 2}, {{{"Count", 0}}, true, 0, 0}, {{{"Count", 12}}, true, 8, 2},
      {{{"Count", 4}}, true, 4, 1}, {{}, false, 1, 1},
  };
  for (const Case& k : cases) {
    std::vector<::talv::fixtures::ShaderFileAccessory> accessories;
    if (k.described) accessories.push_back(::talv::testing::Described("MultiAmbientSpecularMap", k.options));
    PbTerrain* shader = Create(accessories);
    ASSERT_NE(shader, nullptr);
    EXPECT_EQ(shader->m_specularCount, k.count) << k.count;
    EXPECT_EQ(shader->m_weightRegisters, k.groups) << k.count;
  }
}

TEST_F(StageTerrainShaderTest, BranchWritesOnePastTheLastMapPresent) {
  PbTerrain* shader =
      Create({::talv::testing::Described("MultiAmbientSpecularMap", {{"Count", 5}, {"Branch", 1}})});
  ASSERT_NE(shader, nullptr);
  ASSERT_TRUE(shader->m_branch);
  orgl::S_TEXTURE_BINDING maps[4] = {Texture(256, 9), Texture(64, 7), Texture(32, 6), Texture(16, 5)};
  // Map 2 is left out on purpose. Three maps are present but the last has index 3, so the expected
  // value is 4, which a plain count of the maps would not give.
  for (const u32 i : {0u, 1u, 3u}) shader->SetAmbientSpecularMap(i, &maps[i], nullptr, 0.5f);
  // The number is read from the parameter table, so the pending changes have to be committed
  // first.
  shader->CommitChanges();
  EXPECT_EQ(Word(shader, shader->m_firstSlot + orgl::ePB_AMB_SPC_NUM), 4u);
}

TEST_F(StageTerrainShaderTest, TheSameMapZeroKeepsItsTerms) {
  PbTerrain* shader = Create({});
  ASSERT_NE(shader, nullptr);
  orgl::S_TEXTURE_BINDING map = Texture(256, 9);
  shader->SetAmbientSpecularMap(0, &map, nullptr, 1.0f);
  // z is the index of the last mip level, 9 - 1 = 8, and w is one over the width.
  EXPECT_FLOAT_EQ(shader->m_ambient.z, 8.0f);
  EXPECT_FLOAT_EQ(shader->m_ambient.w, 1.0f / 256.0f);
  // Changes the contents behind the same address. The shader recognises the map by its pointer, so
  // z stays 8 instead of becoming 2.
  map = Texture(16, 3);
  shader->SetAmbientSpecularMap(0, &map, nullptr, 1.0f);
  EXPECT_FLOAT_EQ(shader->m_ambient.z, 8.0f) << "the same description is not measured again";
  // Through the texture ids: 27 is map 0, and so is 6 through the material path.
  orgl::S_TEXTURE_BINDING other = Texture(32, 6);
  // A different address is measured again: 6 mip levels give z = 5.
  EXPECT_TRUE(shader->SetMaterialTexture(6, &other, nullptr));
  EXPECT_EQ(shader->m_specularMaps[0], &other);
  EXPECT_FLOAT_EQ(shader->m_ambient.z, 5.0f);
  // Id 26 is the other map of the pair; x is 1 while a texture is bound there and goes back to 0
  // on null.
  EXPECT_TRUE(shader->SetTextureParameter(26, &map, nullptr));
  EXPECT_FLOAT_EQ(shader->m_ambient.x, 1.0f) << "the first texture's presence";
  EXPECT_TRUE(shader->SetTextureParameter(26, nullptr, nullptr));
  EXPECT_FLOAT_EQ(shader->m_ambient.x, 0.0f);
}

}  // namespace
}  // namespace stage_terrain_shader_test
