/*
 * Checks a stage's grass field from its file ids through loading, building, wind and drawing, with
 * header and block files assembled in memory. Tests based on SmallHeader adjust the values they
 * need and pass the bytes to Load, or to Built, which also builds the scene. The fixture owns the
 * heap, the stage and the list of fields, and destroys the fields before it checks the heap for
 * leftovers. Shader files have to be in the fake source before a field is created, since creation
 * loads them. Drawing is judged by the recorded device calls and by what is left in the device and
 * shaders afterwards.
 */
#include "game/stage/stage_grass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/environment/grass_instancing.h"
#include "engine/environment/vegetation_shaders.h"
#include "engine/gfx/texture.h"
#include "engine/scene/camera.h"
#include "engine/shader/accessory_registration.h"
#include "engine/shader/shader_test_fixture.h"
#include "game/data/fake_file_source.h"
#include "game/stage/stage.h"
#include "game/stage/stb_sections.h"
#include "tools/fixtures/stage_grass.h"
#include "tools/fixtures/texture_file.h"

namespace test {
namespace {

namespace fx = ::talv::fixtures;

std::vector<u8> BlockTexture() {
  fx::GtFile file;
  file.textures.push_back(fx::GtPlain(2, 2, 1));
  return fx::WriteTextureFile(file);
}

// The four arguments form two ratios that Build works out: w1 over w0 and w3 over w2.
// BuildMapsPalettesAndRatios checks both.
fx::StageGrassKind BlockKind(f32 w0, f32 w1, f32 w2, f32 w3, u32 index = 0) {
  fx::StageGrassKind k;
  k.words = {w0, w1, w2, w3, 50.0f, 0, 0, 0, 0, 0, 0, 0};
  k.index = index;
  return k;
}

// A 2000 x 2000 field of 4 x 4 cells, one textured block and palettes of
// one block entry each over the given kinds.
fx::StageGrassHeader SmallHeader(const std::vector<fx::StageGrassKind>& kinds) {
  fx::StageGrassHeader h = fx::StageGrassHeaderOf(2000, 2000, 1000.0f, 4, 4);
  h.kinds = kinds;
  // Palette k has a single entry whose last byte is k, the kind it places. Being a byte, it can
  // name at most 256 kinds.
  for (u32 k = 0; k < kinds.size(); ++k) h.palettes.push_back({1, 1, {{0, 0, u8(k)}}});
  // All 16 cells name palette 0, so later palettes reach the scene's cells only when a test
  // rewrites the map.
  h.paletteMap.assign(16, 0);
  h.scales.assign(16, 1.0f);
  h.indices.assign(16, 0x3F800000u);  // 1.0f
  h.blockFlags = {{1, 1}};
  return h;
}

class StageGrassTest : public ::talv::testing::ShaderObjectTest {
 protected:
  // The fields live in heap, so they go first; whatever is still in use afterwards was left behind
  // by a field.
  void ReleaseMore() override {
    for (CStageGrassField* f : fields) CStageGrassField::Destroy(f);
    fields.clear();
    EXPECT_EQ(heap.GetUsedSize(), 0u) << "field memory left allocated";
  }
  // Call this before Field or Built, because a field looks for its shader files when it is created
  // and keeps a null slot for each one missing.
  void AddShaders() {
    for (const auto& bank : kStageGrassShaderFiles)
      for (u32 id : bank) env.source.Set(id, fx::WriteShaderFile(::talv::testing::SimpleSpec()));
  }
  // The field is registered for ReleaseMore, so a test that gets one from here must not destroy it
  // itself.
  CStageGrassField* Field() {
    CStageGrassField* f = CStageGrassField::Create(&heap, device);
    EXPECT_NE(f, nullptr);
    if (f) fields.push_back(f);
    return f;
  }
  bool Load(CStageGrassField* f, const std::vector<u8>& header, const std::vector<u8>& blocks) {
    return f->LoadFromMemory(&stage, header.data(), u32(header.size()), blocks.data(), u32(blocks.size()));
  }
  CStageGrassField* Built(const fx::StageGrassHeader& h) {
    CStageGrassField* f = Field();
    // Both files are temporaries that are gone before Build runs on the next line, so the field
    // must not depend on pointers into them.
    EXPECT_TRUE(Load(f, fx::WriteStageGrassHeader(h), fx::WriteStageGrassBlocks({BlockTexture()})));
    EXPECT_TRUE(f->Build(1.0f));
    return f;
  }

  CGameDataTestEnvironment env;
  CTestHeap heap;
  CStage stage;
  std::vector<CStageGrassField*> fields;
};

TEST(StageGrassFileIds, FollowTheStageBands) {
  struct Case {
    u32 stage, variant, header, blocks;
  };
  // The ids expected for stage 5 follow its own stage file id: the distance from 6261, halved, is
  // added to the start of both grass bands.
  const u32 k5 = (GetStageFileId(5, 0) - 6261) / 2;
  const Case cases[] = {
      {5, 0, 6857 + k5, 6997 + k5}, {65, 2, 6934, 7074}, {60, 3, 6934, 7074}, {61, 0, 6925, 7065},
      {72, 2, 6945, 7085},          {72, 3, 6949, 7089}, {72, 1, 6941, 7081}, {75, 0, 6951, 7091},
      {120, 0, 6996, 7136},         {121, 0, 0, 0},      {0xFFFFFFFFu, 0, 0, 0},
  };
  // In each row with files the block id is the header id plus 140, as in 6934 and 7074. Variants
  // 1, 2 and 3 of stage 72 go up in steps of 4 from 6941. An id of 0 stands for no file.
  for (const Case& c : cases) {
    EXPECT_EQ(GetStageGrassHeaderFileId(c.stage, c.variant), c.header) << c.stage << " " << c.variant;
    EXPECT_EQ(GetStageGrassBlockFileId(c.stage, c.variant), c.blocks) << c.stage << " " << c.variant;
  }
}

TEST(StageGrassGround, AsksTheStageOrFallsBack) {
  EXPECT_EQ(GrassGroundHeight(10.0f, 20.0f, nullptr), 0.0f);
  orgl::S_FLOAT_VECTOR4 n{};
  GrassGroundNormal(&n, 1.0f, 2.0f, nullptr);
  EXPECT_EQ(n.y, 1.0f);
  EXPECT_EQ(n.x + n.z + n.w, 0.0f);
}

TEST_F(StageGrassTest, CreateLoadsTheSixShadersAndWindDefaults) {
  AddShaders();
  // Row 2 of the file table serves shader bank 3. Rows 0, 1 and 2 go to banks 0, 2 and 3, so
  // removing this file must empty slot (3, 1) while bank 1 is empty in any case.
  env.source.Remove(kStageGrassShaderFiles[2][1]);
  CStageGrassField* f = Field();
  ASSERT_NE(f, nullptr);
  EXPECT_NE(f->GetShader(0, 0), nullptr);
  EXPECT_NE(f->GetShader(2, 1), nullptr);
  EXPECT_EQ(f->GetShader(1, 0), nullptr) << "bank 1 stays empty";
  EXPECT_EQ(f->GetShader(3, 1), nullptr) << "a missing file leaves its slot null";
  const orgl::S_GRASS_WIND& a = f->GetWindA();
  const orgl::S_GRASS_WIND& b = f->GetWindB();
  EXPECT_EQ(a.attribute.x, 4.0f);
  EXPECT_EQ(a.attribute.w, 1.0f);
  EXPECT_FLOAT_EQ(a.attributeSource, 0.02f);
  EXPECT_FLOAT_EQ(a.phaseRate, 0.02f);
  EXPECT_FLOAT_EQ(a.attributeFactor, 0.04f);
  EXPECT_EQ(a.oscillationRate, 1.0f);
  EXPECT_FLOAT_EQ(b.attribute.x, 0.4f);
  EXPECT_EQ(b.attribute.w, 0.5f);
  EXPECT_FLOAT_EQ(b.attributeSource, 0.01f);
  EXPECT_FLOAT_EQ(b.attributeFactor, 0.03f);
}

TEST_F(StageGrassTest, StagesWithoutGrassLoadNone) {
  // 121 is the first number past the stages with grass files, and 0x80000000 checks that a number
  // with the top bit set is not taken for a small or negative one.
  for (u32 number : {121u, 0x80000000u}) {
    stage.m_stageNumber = number;
    EXPECT_FALSE(Field()->Load(&stage, 0)) << number;
  }
}

TEST_F(StageGrassTest, LoadReadsBothFilesThroughTheArchive) {
  stage.m_stageNumber = 80;
  // The ids come from the same functions the id test covers, so this test depends only on Load
  // asking for the matching pair.
  env.source.Set(GetStageGrassHeaderFileId(80, 0), fx::WriteStageGrassHeader(SmallHeader({BlockKind(1, 1, 1, 1)})));
  env.source.Set(GetStageGrassBlockFileId(80, 0), fx::WriteStageGrassBlocks({BlockTexture()}));
  CStageGrassField* f = Field();
  ASSERT_TRUE(f->Load(&stage, 0));
  EXPECT_EQ(f->GetBlockCount(), 1u);
  EXPECT_NE(f->GetBlockTexture(0), nullptr);
  EXPECT_EQ(env.fileHeap.GetUsedSize(), 0u) << "the block file is freed";
}

// The block file starts with a count n and then n offsets, so b blocks need b + 1 of them. n must
// equal the header's flag count plus one and stay below 34, which makes 32 blocks the most that
// load.
TEST_F(StageGrassTest, BlockFileCountMustMatchAndStayBelow34) {
  fx::StageGrassHeader h = SmallHeader({BlockKind(1, 1, 1, 1)});
  const std::vector<u8> header = fx::WriteStageGrassHeader(h);
  EXPECT_TRUE(Load(Field(), header, fx::WriteStageGrassBlocks({BlockTexture()})));
  EXPECT_FALSE(Load(Field(), header, fx::WriteStageGrassBlocks({BlockTexture(), BlockTexture()}))) << "2 + 1 != 1 + 1";
  // 33 blocks: n = 34.
  h.blockFlags.assign(33, {1, 0});
  EXPECT_FALSE(Load(Field(), fx::WriteStageGrassHeader(h), fx::WriteStageGrassBlocks(std::vector<std::vector<u8>>(33))));
  h.blockFlags.assign(32, {1, 0});
  EXPECT_TRUE(Load(Field(), fx::WriteStageGrassHeader(h), fx::WriteStageGrassBlocks(std::vector<std::vector<u8>>(32))))
      << "32 blocks without textures still load";
}

TEST_F(StageGrassTest, MalformedHeadersAndBlockFilesFailLoad) {
  const fx::StageGrassHeader good = SmallHeader({BlockKind(1, 1, 1, 1)});
  const std::vector<u8> goodBytes = fx::WriteStageGrassHeader(good);
  const std::array<u32, 10> offsets = fx::StageGrassSectionOffsets(goodBytes);
  const std::vector<u8> blocks = fx::WriteStageGrassBlocks({BlockTexture()});
  // Overwrites one u32 in a copy of the good header, so a case built with it breaks a single
  // value.
  auto with = [&](u32 at, u32 value) {
    std::vector<u8> b = goodBytes;
    std::memcpy(&b[at], &value, 4);
    return b;
  };
  struct Case {
    const char* what;
    std::vector<u8> header;
  };
  fx::StageGrassHeader twoParams = good;
  twoParams.parameterCount = 2;
  fx::StageGrassHeader nineSections = good;
  nineSections.sectionCount = 9;
  // The section table starts at byte 4 with four bytes per offset, so 4 + 4 * 6 is the entry of
  // section 7. The scale count 0x40000001 times 4 bytes is 0x100000004, which is just 4 in 32
  // bits; a size check done in u32 would let it through.
  const Case cases[] = {
      {"short", std::vector<u8>(goodBytes.begin(), goodBytes.begin() + 16)},
      {"nine sections", fx::WriteStageGrassHeader(nineSections)},
      {"section 1 count 2", fx::WriteStageGrassHeader(twoParams)},
      {"section offset past the end", with(4 + 4 * 6, u32(goodBytes.size()))},
      {"palette ids past the end", with(offsets[5], 0x10000000u)},
      {"scale count overflows", with(offsets[6], 0x40000001u)},
      {"block flags past the end", with(offsets[8], 1000u)},
  };
  for (const Case& c : cases) EXPECT_FALSE(Load(Field(), c.header, blocks)) << c.what;

  std::vector<u8> badOffsets = blocks;
  // Byte 8 of the block file is the second offset, the end of the only block. One more than the
  // file size is the smallest end that must be refused.
  const u32 past = u32(blocks.size()) + 1;
  std::memcpy(&badOffsets[8], &past, 4);
  EXPECT_FALSE(Load(Field(), goodBytes, badOffsets)) << "block end past the file";
  std::vector<u8> backwards = blocks;
  // An end of 0 lies before the block's start, and end minus start would wrap to a huge unsigned
  // size if it were used unchecked.
  const u32 inverted = 0;
  std::memcpy(&backwards[8], &inverted, 4);
  EXPECT_FALSE(Load(Field(), goodBytes, backwards)) << "block ending before it starts";
}

TEST_F(StageGrassTest, PaletteEntriesPastSectionFiveAreNone) {
  fx::StageGrassHeader h = SmallHeader({BlockKind(1, 1, 1, 1)});
  const std::vector<u8> header = fx::WriteStageGrassHeader(h);
  // The palette claims 200 entries; section 5 holds one.
  std::vector<u8> b = header;
  // Byte 18 of section 4 is the entry count of the first palette.
  b[fx::StageGrassSectionOffsets(b)[3] + 16 + 2] = 200;
  CStageGrassField* f = Field();
  ASSERT_TRUE(Load(f, b, fx::WriteStageGrassBlocks({BlockTexture()})));
  EXPECT_TRUE(f->Build(1.0f));
  ASSERT_NE(f->GetScene(), nullptr);
  const orgl::grass::CInstPalette* p = f->GetScene()->CellPalette(0, 0);
  ASSERT_NE(p, nullptr);
  // The 199 entries that would lie past section 5 are dropped without failing the load.
  EXPECT_EQ(p->m_count, 1u);
}

TEST_F(StageGrassTest, ASectionStartingInsideTheKindsOrEntriesHeadLeavesThemEmpty) {
  const std::vector<u8> header = fx::WriteStageGrassHeader(SmallHeader({BlockKind(1, 1, 1, 1)}));
  const std::array<u32, 10> offsets = fx::StageGrassSectionOffsets(header);
  // Section 10 (read by nothing) moved 4 bytes into section 3's or 5's head.
  for (u32 section : {2u, 4u}) {
    std::vector<u8> b = header;
    // With another section starting four bytes in, not even the head fits, so the section must
    // read as empty instead of running on into its neighbour.
    const u32 inside = offsets[section] + 4;
    std::memcpy(&b[4 + 4 * 9], &inside, 4);
    b[offsets[3] + 16 + 2] = 200;  // the palette claims 200 entries
    CStageGrassField* f = Field();
    ASSERT_TRUE(Load(f, b, fx::WriteStageGrassBlocks({BlockTexture()}))) << "section " << section + 1;
    EXPECT_TRUE(f->Build(1.0f));
    ASSERT_NE(f->GetScene(), nullptr);
    const orgl::grass::CInstPalette* p = f->GetScene()->CellPalette(0, 0);
    // Either no palette or one without entries is accepted; what matters is that the 200 claimed
    // entries do not appear.
    EXPECT_TRUE(p == nullptr || p->m_count == 0) << "section " << section + 1;
  }
}

TEST_F(StageGrassTest, BuildMapsPalettesAndRatios) {
  // Kind 0: word 0 inside the epsilon; kind 1: 1.0 / 0.5 = 2.0.
  fx::StageGrassHeader h = SmallHeader({BlockKind(0.000001f, 3.0f, 4.0f, 2.0f), BlockKind(0.5f, 1.0f, 2.0f, 1.0f)});
  h.paletteMap = {0, 1, 2, 7, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1};
  CStageGrassField* f = Built(h);
  ASSERT_NE(f->GetScene(), nullptr);
  EXPECT_EQ(f->GetPaletteCount(), 2u);
  // The near value is 0.7 of the far one, which is the 1000.0f that SmallHeader puts in the
  // header.
  EXPECT_EQ(f->GetNear(), 700.0f);
  EXPECT_EQ(f->GetFar(), 1000.0f);
  const u8* map = f->GetPaletteMap();
  EXPECT_EQ(map[0], f->GetPaletteId(0));
  EXPECT_EQ(map[1], f->GetPaletteId(1));
  // 0 in the map means no palette, so the id of a real palette must differ from it.
  EXPECT_NE(map[1], 0u);
  EXPECT_EQ(map[2], 0u) << "palette id == count";
  EXPECT_EQ(map[3], 0u) << "palette id > count";
  const orgl::grass::CInstPalette* first = f->GetScene()->CellPalette(0, 0);
  // The second argument moves along a row of the map: cell (0, 1) reads map[1], and cell (0, 2)
  // further down reads the rejected id.
  const orgl::grass::CInstPalette* second = f->GetScene()->CellPalette(0, 1);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  // Width variation is word 1 over word 0, and height variation is word 3 over word 2. For kind 0
  // the width would be 3.0 / 0.000001, about 3,000,000, so a divisor this close to zero gives 0
  // instead. Its height is 2.0 / 4.0 = 0.5.
  EXPECT_EQ(first->m_entries[0].widthVariation, 0.0f);
  EXPECT_EQ(first->m_entries[0].heightVariation, 0.5f);
  EXPECT_EQ(second->m_entries[0].widthVariation, 2.0f);
  EXPECT_EQ(second->m_entries[0].modelId, f->GetBlockId(0));
  EXPECT_EQ(f->GetScene()->CellPalette(0, 2), nullptr);
}

TEST_F(StageGrassTest, BuildWithoutDataSucceeds) {
  CStageGrassField* f = Field();
  EXPECT_TRUE(f->Build(1.0f));
  // A true result from Build does not promise a scene, so users of GetScene have to check for
  // null.
  EXPECT_EQ(f->GetScene(), nullptr);
}

TEST_F(StageGrassTest, WindAdvancesOnlyForwardAndWhenEnabled) {
  CStageGrassField* f = Field();
  const orgl::S_FLOAT_VECTOR4 dir{1, 0, 0, 0};
  const f32 phase = f->GetWindA().phase;
  // A step of 0 must leave the phase exactly as it was, even with the wind enabled.
  f->UpdateWind(0.0f, 1.0f, dir, true);
  EXPECT_EQ(f->GetWindA().phase, phase);
  f->UpdateWind(1.0f, 1.0f, dir, false);
  EXPECT_EQ(f->GetWindA().phase, phase) << "disabled";
  f->UpdateWind(2.0f, 1.0f, dir, true);
  EXPECT_NE(f->GetWindA().phase, phase);
  EXPECT_NE(f->GetWindB().phase, phase);
}

TEST_F(StageGrassTest, DrawStencilsWithSixteenAndRestores) {
  AddShaders();
  CStageGrassField* f = Built(SmallHeader({BlockKind(1, 1, 1, 1)}));
  orgl::CCamera camera;
  // The camera stands 500 above the middle of the field and looks straight down. Its up vector is
  // z because y would be parallel to the view direction.
  camera.SetupAndUpdate({1000, 500, 1000, 1}, {1000, 0, 1000, 1}, {0, 0, 1, 0}, 0.0f, 1.0f, 1.0f, 30000.0f, 1.0f,
                        0.0f);
  f->Update(camera);
  StageGrassPass pass;
  pass.context = device;
  const std::vector<std::string> log = Record([&] { f->Draw(pass, 0); });
  // A line that was not logged gives log.size(), which is greater than the position of the draw.
  // The EXPECT_LT checks against drawAt therefore also prove that the call was made.
  auto at = [&](const std::string& line) {
    return std::find(log.begin(), log.end(), line) - log.begin();
  };
  const auto draw = std::find_if(log.begin(), log.end(), [](const std::string& l) { return l.rfind("DrawAll", 0) == 0; });
  ASSERT_NE(draw, log.end()) << "the scene drew";
  const auto drawAt = draw - log.begin();
  EXPECT_LT(at("SetStencilFunc 7 16 255"), drawAt);
  EXPECT_LT(at("SetStencilOps 0 0 2"), drawAt);
  EXPECT_LT(at("SetAlphaFunc 4 128"), drawAt);
  EXPECT_LT(at("SetCullMode 3"), drawAt);
  EXPECT_GT(at("SetStencilFunc 7 255 255"), drawAt);
  // EXPECT_GT alone would accept a missing call, since log.size() is past the draw too. This check
  // proves that the stencil function was really put back.
  EXPECT_LT(at("SetStencilFunc 7 255 255"), std::ptrdiff_t(log.size()));
  EXPECT_EQ(device->GetCullMode(), 2u) << "the cull mode from before";
  EXPECT_FALSE(device->GetAlphaTest());
  // No device call at all is expected, so an empty bank must be noticed before any render state is
  // touched.
  const std::vector<std::string> none = Record([&] { f->Draw(pass, 1); });
  EXPECT_TRUE(none.empty()) << "bank 1 has no shaders";
}

TEST_F(StageGrassTest, MaterialShadersGetWindBAndTheFieldRanges) {
  fx::StageGrassHeader h = SmallHeader({BlockKind(1, 1, 1, 1)});
  CStageGrassField* f = Built(h);
  auto* material = static_cast<orgl::CGrassShader*>(
      Make<orgl::CPhysicallyBasedGrassShader>(::talv::testing::SimpleSpec()));
  ASSERT_NE(material, nullptr);
  f->ApplyToShader(material);
  // A null shader has to be accepted, so callers can pass on a slot that failed to load.
  f->ApplyToShader(nullptr);
  auto value = [&](u32 slot) { return material->m_ownTable->Slot(slot).value.floats[0]; };
  EXPECT_EQ(value(orgl::eGRS_FAR_CLIP_BEGIN), 700.0f);
  EXPECT_EQ(value(orgl::eGRS_FAR_CLIP_END), 1000.0f);
  EXPECT_EQ(value(orgl::eGRS_NEAR_CLIP), 10.0f);
}

TEST_F(StageGrassTest, DrawSetsThePassMapsAndUndoesThem) {
  // This has to come before Built creates the field: the shader files are read then, and
  // PatternMap needs a registered type to become an accessory.
  orgl::RegisterMapSceneAccessories();
  fx::ShaderFileSpec spec = ::talv::testing::SimpleSpec();
  fx::ShaderFileAccessory pattern;
  pattern.name = "PatternMap";
  pattern.nameHash = fx::ShaderFileNameHash("PatternMap");
  pattern.options = {{fx::ShaderFileNameHash("MapType"), 0}};
  spec.accessories.push_back(pattern);
  for (u32 id : kStageGrassShaderFiles[0]) env.source.Set(id, fx::WriteShaderFile(spec));
  CStageGrassField* f = Built(SmallHeader({BlockKind(1, 1, 1, 1)}));
  auto* second = static_cast<orgl::CPhysicallyBasedGrassShader*>(f->GetShader(0, 1));
  ASSERT_NE(second, nullptr);
  ASSERT_NE(second->FindAccessory("PatternMap"), nullptr);
  orgl::CDX11Texture* texture = device->CreateTexture(4, 4, 1, 0, 0, 0);
  ASSERT_NE(texture, nullptr);
  resources.push_back(texture);
  StageGrassPass pass;
  pass.context = device;
  pass.ambientSpecular = &texture->m_binding;
  pass.patternMap = &texture->m_binding;
  const orgl::S_FLOAT_MATRIX44 matrix = orgl::kIdentityMatrix;
  pass.patternMatrix = &matrix;
  pass.patternFactor = 0.75f;
  f->Draw(pass, 0);
  // The pass points at a matrix and a texture that belong to the test, so pointers left in the
  // shader could outlive them. Draw has to take them out again.
  EXPECT_EQ(second->m_ambientMap, nullptr) << "texture 26 cleared";
  EXPECT_EQ(second->m_ambient.x, 0.0f);
  const u32 slot = u32(orgl::CShaderParameterTable::FindNameIndex(second->m_ownTable->m_list, "fPtn"));
  EXPECT_EQ(second->m_ownTable->Slot(slot).value.floats[0], 0.0f) << "fPtn back to 0";
}

TEST_F(StageGrassTest, GrassHeapIsCarvedOrFallsBackToTheStageAllocator) {
  CStageGrassHeap* carved = CStageGrassHeap::Create(&heap);
  ASSERT_NE(carved, nullptr);
  EXPECT_TRUE(carved->IsCarved());
  EXPECT_NE(carved->GetAllocator(), &heap);
  CStageGrassField* f = CStageGrassField::Create(carved->GetAllocator(), device);
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(Load(f, fx::WriteStageGrassHeader(SmallHeader({BlockKind(1, 1, 1, 1)})),
                   fx::WriteStageGrassBlocks({BlockTexture()})));
  EXPECT_TRUE(f->Build(1.0f)) << "a small field fits the carved heap";
  // The field's memory lies inside the carved heap, so the field must go first. It is kept out of
  // the fixture's list for that reason, as the list is emptied only after the heap would be gone.
  CStageGrassField::Destroy(f);
  CStageGrassHeap::Destroy(carved);

  CTestHeap small;
  small.FailAfter(1);  // the object, not the block
  CStageGrassHeap* fallback = CStageGrassHeap::Create(&small);
  ASSERT_NE(fallback, nullptr);
  EXPECT_FALSE(fallback->IsCarved());
  EXPECT_EQ(fallback->GetAllocator(), &small);
  // Only the second allocation had to fail; failures are switched off again before the fallback is
  // destroyed.
  small.SetFailAllocations(false);
  CStageGrassHeap::Destroy(fallback);
  EXPECT_EQ(small.GetUsedSize(), 0u);
}

}  // namespace
}  // namespace test
