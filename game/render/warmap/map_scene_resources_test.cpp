/*
 * Runs CMapSceneResources against a fake file source, a fake host and small generated texture and
 * shader files. Most cases fill the source through PutAll, spoil or vary one thing, call Load, and
 * then compare pointers and constant values. Main heap and file heap are counted separately, so a
 * test can tell a file not returned from a resource not released. The last two tests cover the
 * free functions for the depth range and the build scratch without the fixture.
 */
#include "game/render/warmap/map_scene_resources.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/gfx/device.h"
#include "engine/gfx/tex_context.h"
#include "engine/gfx/texture.h"
#include "engine/shader/shader_parameter_table.h"
#include "engine/shader/shader_test_fixture.h"
#include "engine/shader/technique_words.h"
#include "engine/shader/water_shaders.h"
#include "game/data/fake_file_source.h"
#include "game/render/warmap/map_render_settings.h"
#include "tools/fixtures/texture_file.h"

namespace map_scene_resources_test {
namespace {

// The renderer as the resources see it.
class FakeResourcesHost : public IMapResourcesHost {
 public:
  // Each value encodes its index, so a wrong offset shows up in the expected numbers: calm value 4
  // is 4.5 and stream value 20 is 120. The differing bases also tell the two records apart.
  FakeResourcesHost() {
    for (u32 i = 0; i < 24; ++i) {
      calm.values[i] = 0.5f + f32(i);
      stream.values[i] = 100.0f + f32(i);
    }
  }
  u32 GetAppearanceSet() override { return appearance; }
  const SMapParamBlock& GetCalmWater() override { return calm; }
  const SMapParamBlock& GetStreamWater() override { return stream; }
  void SetShaderColorBlock(orgl::CShader* shader) override { colorBlocks.push_back(shader); }
  // Records the call and leaves the reflection state untouched, so the fake adds no hold on the
  // target that Release would have to drop.
  void SetReflectionTarget(orgl::CShader* water, SMapWaterReflection* reflection, orgl::CDX11Texture* target) override {
    reflections.push_back({water, target});
    reflectionStates.push_back(reflection);
  }

  u32 appearance = 0;
  SMapParamBlock calm{}, stream{};
  std::vector<orgl::CShader*> colorBlocks;
  std::vector<std::pair<orgl::CShader*, orgl::CDX11Texture*>> reflections;
  std::vector<SMapWaterReflection*> reflectionStates;
};

// Technique records of four words; `count` of them.
talv::fixtures::ShaderFileSpec WaterSpec(u32 count) {
  talv::fixtures::ShaderFileSpec spec = talv::testing::SimpleSpec();
  // Sixteen bytes make four 32-bit words per record.
  spec.techniqueSize = 16;
  for (u32 i = 0; i < count; ++i) {
    std::vector<u8> record(16, 0);
    // Little-endian low byte of the first word: 3 in the first record, the number
    // SetupWaterShaders requests in word 0, and 1 in the others.
    record[0] = u8(i == 0 ? 3 : 1);
    spec.stateRecords[6].push_back(record);
  }
  // One pass entry per technique record, each a copy of the simple spec's first.
  spec.passes.assign(count, spec.passes[0]);
  return spec;
}

// Repeats the loader's table by slot, so a changed id there has to be changed here too.
constexpr u32 kShaderIds[12] = {15952, 15953, 15954, 15955, 15956, 15957, 15958, 15959, 15961, 15962, 15963, 15964};

class MapSceneResourcesTest : public talv::testing::ShaderObjectTest {
 protected:
  // The file source and heap are set before the settings are created, and the heap is measured
  // last, so the settings' own memory counts as the baseline.
  void SetUp() override {
    ShaderObjectTest::SetUp();
    // A fatal failure in the base set-up returns only from that function, so it has to be tested
    // for here.
    if (HasFatalFailure()) return;
    SetGameDataFileSource(&source, &mainHeap);
    ASSERT_TRUE(CMapRenderSettings::Create());
    // Level 0 lets the small test textures load; the mip-skip test raises it.
    g_pMapRenderSettings->value108 = 0;
    g_pMapRenderSettings->count116 = 16;
    settingsBytes = mainHeap.GetUsedSize();
  }
  // Undoes SetUp in reverse: the resources give their memory back while the settings, the heap and
  // the file source are still in place.
  void ReleaseMore() override {
    resources.Release();
    CMapRenderSettings::Destroy();
    SetGameDataFileSource(nullptr, nullptr);
  }

  // A texture file of `count` 4 x 4 textures of three levels.
  void PutTextures(u32 id, u32 count) {
    talv::fixtures::GtFile file;
    // The sizes are powers of two, so 2 and 2 mean 4 by 4, and three levels go down to 1 by 1.
    for (u32 i = 0; i < count; ++i) file.textures.push_back(talv::fixtures::GtPlain(2, 2, 3));
    source.Set(id, talv::fixtures::WriteTextureFile(file));
  }
  // Every file of appearance set 0 (and the shared ones): three textures a set.
  void PutAll() {
    // Five and three bytes, so that the blobs' sizes alone show whether the two were swapped.
    source.Set(15885, {1, 2, 3, 4, 5});
    source.Set(15886, {9, 8, 7});
    for (u32 id : {15902u, 15906u, 15910u, 15934u, 15932u, 15937u, 15896u, 15898u, 15897u, 15922u, 15914u, 15918u,
                   15930u, 15942u, 15940u, 15941u})
      PutTextures(id, 3);
    // Replaces the three-texture file just stored: the terrain context takes textures 0 to 3 of
    // this set.
    PutTextures(15898, 4);
    PutTextures(15936, 3);
    // Slots 6 and 8 get two technique records, enough for SetupWaterShaders to select technique 1
    // directly.
    for (u32 i = 0; i < 12; ++i)
      source.Set(kShaderIds[i], talv::fixtures::WriteShaderFile(i == 6 || i == 8 ? WaterSpec(2)
                                                                                  : talv::testing::SimpleSpec()));
  }
  void Load() {
    ASSERT_TRUE(resources.Load(device, &host, &sceneToken, eyeAndViewProjection));
  }
  // Reads a constant back from the shader's own table, which must exist; `slot` is one of the eWT_
  // indices.
  static const f32* Own(orgl::CShader* s, u32 slot) { return s->m_ownTable->Slot(slot).value.floats; }

  // Blob copies and settings are counted here, file bytes in the other heap.
  CTestHeap mainHeap;
  CTestHeap fileHeap;
  CFakeFileSource source{&fileHeap};
  FakeResourcesHost host;
  // Declared after the heaps, the source and the host, so it is destroyed before them.
  CMapSceneResources resources;
  u64 settingsBytes = 0;
  // Only its address is used: the scene pointer is tested for null and not read.
  int sceneToken = 0;
  f32 eyeAndViewProjection[20] = {};
};

// The full path with all files present: first the raw members, then how the contexts are wired,
// then the shader constants, and at last that Release brings the heap back to its baseline.
TEST_F(MapSceneResourcesTest, LoadsEverySetContextShaderAndBlobThenReleasesAll) {
  PutAll();
  Load();
  ASSERT_TRUE(resources.IsLoaded());
  for (u32 s = 0; s < kMapTextureSetCount; ++s) EXPECT_NE(resources.GetSet(EMapTextureSet(s)), nullptr) << s;
  for (u32 i = 0; i < 12; ++i) EXPECT_NE(resources.GetShader(i), nullptr) << i;
  ASSERT_EQ(resources.GetGridBlobSize(0), 5u);
  EXPECT_EQ(std::vector<u8>(resources.GetGridBlob(0), resources.GetGridBlob(0) + 5), (std::vector<u8>{1, 2, 3, 4, 5}));
  EXPECT_EQ(resources.GetGridBlobSize(1), 3u);
  // Sets and shaders must not depend on the file bytes after loading, since these have been freed
  // by now.
  EXPECT_EQ(fileHeap.GetUsedSize(), 0u) << "every file returns to the file heap";
  ASSERT_NE(resources.GetReflectionTarget(), nullptr);
  ASSERT_NE(resources.GetReflectionDepth(), nullptr);
  EXPECT_EQ(resources.GetReflectionTarget()->m_binding.width, 512);

  // The assembled contexts point into their sets.
  auto set = [&](EMapTextureSet s, i32 i) { return resources.GetSet(s)->GetSlot(i); };
  auto ctx = [&](EMapTextureContext c) { return resources.GetContext(c); };
  orgl::CDX11TexContext* water = ctx(kMapContextWater);
  ASSERT_EQ(water->GetCount(), 4);
  EXPECT_EQ(water->GetSlot(0), set(kMapSetWater, 0));
  EXPECT_EQ(water->GetSlot(1), set(kMapSetWater, 1));
  // Slot 2 holds the render target's binding, which is why the set's third texture is expected in
  // slot 3.
  EXPECT_EQ(water->GetSlot(2), &resources.GetReflectionTarget()->m_binding);
  EXPECT_EQ(water->GetSlot(3), set(kMapSetWater, 2));
  orgl::CDX11TexContext* river = ctx(kMapContextRiverB);
  ASSERT_EQ(river->GetCount(), 7);
  for (i32 i = 0; i < 4; ++i) EXPECT_EQ(river->GetSlot(i), water->GetSlot(i));
  for (i32 i = 0; i < 3; ++i) EXPECT_EQ(river->GetSlot(4 + i), set(kMapSetRiverB, i));
  orgl::CDX11TexContext* terrain = ctx(kMapContextTerrain);
  ASSERT_EQ(terrain->GetCount(), 6);
  // Written in slot order. Set 15898 supplies its textures in the order 0, 2, 3, 1 around the two
  // slots that come from other sets.
  const orgl::S_TEXTURE_BINDING* terrainWant[6] = {set(kMapSet15898, 0), set(kMapSet15898, 2), set(kMapSet15896, 0),
                                                   set(kMapSet15898, 3), set(kMapSet15898, 1), set(kMapSet15897, 0)};
  for (i32 i = 0; i < 6; ++i) EXPECT_EQ(terrain->GetSlot(i), terrainWant[i]) << i;
  orgl::CDX11TexContext* c22 = ctx(kMapContext15922);
  EXPECT_EQ(c22->GetSlot(0), set(kMapSet15922, 0));
  EXPECT_EQ(c22->GetSlot(1), set(kMapSet15922, 1));
  EXPECT_EQ(c22->GetSlot(2), terrain->GetSlot(2));
  EXPECT_EQ(c22->GetSlot(3), terrain->GetSlot(3));
  orgl::CDX11TexContext* floor = ctx(kMapContextSeaFloor);
  EXPECT_EQ(floor->GetSlot(0), set(kMapSet15910, 0));
  EXPECT_EQ(floor->GetSlot(1), terrain->GetSlot(1));
  EXPECT_EQ(floor->GetSlot(2), nullptr);
  EXPECT_EQ(floor->GetSlot(3), terrain->GetSlot(3));

  // Sampler low bits: 5 for the set's textures, 0 for the sea floor's, 4 for the sky's.
  EXPECT_EQ(set(kMapSet15902, 2)->samplerKey & 0xF, 5u);
  // Loading gave this texture 5 as well; FillSeaFloorContext then cleared it. Texture 1 of the
  // same set keeps the 5.
  EXPECT_EQ(set(kMapSet15910, 0)->samplerKey & 0xF, 0u);
  EXPECT_EQ(set(kMapSet15910, 1)->samplerKey & 0xF, 5u);
  EXPECT_EQ(set(kMapSet15930, 0)->samplerKey & 0xF, 4u);

  // The water shaders: pair, technique 1, amplitude, the renderer's water records.
  auto* calm = static_cast<orgl::CCalmWaterShader2*>(resources.GetShader(kMapShaderCalmWater));
  auto* stream = static_cast<orgl::CStreamWaterShader*>(resources.GetShader(kMapShaderStreamWater));
  EXPECT_EQ(calm->m_textureA, set(kMapSetWater, 0));
  EXPECT_EQ(calm->m_textureB, set(kMapSetWater, 1));
  EXPECT_EQ(stream->m_holderA, water);
  for (orgl::CShader* s : {static_cast<orgl::CShader*>(calm), static_cast<orgl::CShader*>(stream)}) {
    EXPECT_EQ(s->m_indices[orgl::CShader::eSB_TECHNIQUE], 1u);
    EXPECT_EQ(Own(s, orgl::eWT_AMP)[0], 0.6f);
  }
  // SetupWaterShaders runs twice during Load, but the first time neither shader exists, so the
  // host is called once per shader.
  EXPECT_EQ(host.reflections.size(), 2u);
  EXPECT_EQ(host.reflections[0].second, resources.GetReflectionTarget());
  // Each water shader's own reflection state, answered back by index.
  EXPECT_EQ(host.reflectionStates, (std::vector<SMapWaterReflection*>{resources.GetWaterReflection(0),
                                                                      resources.GetWaterReflection(1)}));
  EXPECT_NE(resources.GetWaterReflection(0), nullptr);
  const f32* rf = Own(calm, orgl::eWT_RF_IDX);
  // Vector 1 of the calm record is values 4 to 6, each 0.5 more than its index, and the fourth
  // component is fixed at 1.
  EXPECT_EQ(std::vector<f32>(rf, rf + 4), (std::vector<f32>{4.5f, 5.5f, 6.5f, 1.0f}));
  EXPECT_EQ(Own(calm, orgl::eWT_DEP)[0], 20.0f);
  EXPECT_EQ(Own(stream, orgl::eWT_DEP)[0], 10.0f);
  const f32* col = Own(stream, orgl::eWT_RF_COL);
  // Vector 5 starts at value 20, and 100 plus 20 gives 120.
  EXPECT_EQ(std::vector<f32>(col, col + 3), (std::vector<f32>{120.0f, 121.0f, 122.0f}));
  const f32* cyc = Own(calm, orgl::eWT_RATE);
  // Vector 4 starts at value 16; calm water passes two of its components.
  EXPECT_EQ(std::vector<f32>(cyc, cyc + 2), (std::vector<f32>{16.5f, 17.5f}));
  const f32* wave = Own(stream, orgl::eWT_RATE);
  EXPECT_EQ(std::vector<f32>(wave, wave + 4), (std::vector<f32>{0.4f, 0.4f, -0.07f, -0.13f}))
      << "the fixed wave vector wins over the preset's";
  const f32* range = calm->m_depthRange->Slot(0).value.floats;
  // Near 20 and far 0 give a range of -20: 1 / -20 is -0.05, and -(20 / -20) is 1.
  EXPECT_EQ(std::vector<f32>(range, range + 4), (std::vector<f32>{-0.05f, 1.0f, -20.0f, 20.0f}));
  // Colour blocks for shaders 0-5.
  EXPECT_EQ(host.colorBlocks.size(), 6u);

  SMapDrawContext draw;
  resources.FillDrawContext(&draw);
  EXPECT_EQ(draw.shaders[kMapShaderConstantColor], resources.GetShader(kMapShaderConstantColor));

  resources.Release();
  EXPECT_FALSE(resources.IsLoaded());
  // Equal to the baseline means both blob copies, and whatever else Load took from this heap, have
  // been returned.
  EXPECT_EQ(mainHeap.GetUsedSize(), settingsBytes);
  EXPECT_EQ(resources.GetShader(6), nullptr);
  EXPECT_EQ(resources.GetContext(kMapContextWater), nullptr);
  EXPECT_EQ(resources.GetReflectionTarget(), nullptr);
}

// Removes a blob, a variant set and the water set, and puts two unusable files in shader slots.
// Load still succeeds; only the members that depend on those files are empty.
TEST_F(MapSceneResourcesTest, MissingAndForeignFilesLeaveTheirSlotsEmpty) {
  PutAll();
  source.Remove(15885);
  source.Remove(15898);
  source.Remove(15936);
  source.Set(kShaderIds[2], {'L', 'H', 'S', 'V', 0, 0, 0, 0});  // neither a shader-set file nor long enough
  PutTextures(kShaderIds[4], 1);                                // a texture file where a shader should be
  Load();
  EXPECT_EQ(resources.GetGridBlob(0), nullptr);
  EXPECT_EQ(resources.GetGridBlobSize(0), 0u);
  EXPECT_NE(resources.GetGridBlob(1), nullptr);
  EXPECT_EQ(resources.GetSet(kMapSet15898), nullptr);
  EXPECT_EQ(resources.GetSet(kMapSetWater), nullptr);
  EXPECT_EQ(resources.GetShader(2), nullptr);
  EXPECT_EQ(resources.GetShader(4), nullptr);
  EXPECT_NE(resources.GetShader(3), nullptr);
  // The contexts exist with empty slots where their sources are missing.
  orgl::CDX11TexContext* terrain = resources.GetContext(kMapContextTerrain);
  ASSERT_NE(terrain, nullptr);
  // Slot 5 is expected empty too, although set 15897 loaded, because LoadTerrainSet returns once
  // its own set is missing.
  for (i32 i : {0, 1, 3, 4, 5}) EXPECT_EQ(terrain->GetSlot(i), nullptr) << i;
  EXPECT_EQ(terrain->GetSlot(2), resources.GetSet(kMapSet15896)->GetSlot(0));
  orgl::CDX11TexContext* water = resources.GetContext(kMapContextWater);
  ASSERT_NE(water, nullptr);
  EXPECT_EQ(water->GetSlot(0), nullptr);
  EXPECT_NE(water->GetSlot(2), nullptr) << "the reflection target is there all the same";
  // A missing shader 2 stops the state refresh there: colour blocks for 0 and 1 only.
  EXPECT_EQ(host.colorBlocks.size(), 2u);
  EXPECT_EQ(fileHeap.GetUsedSize(), 0u);
  resources.Release();
  EXPECT_EQ(mainHeap.GetUsedSize(), settingsBytes);
}

// Here the files exist but cannot be used, so the failure comes after reading and the file bytes
// still have to be freed.
TEST_F(MapSceneResourcesTest, CorruptTexturesAndAFullHeapLeaveTheirMembersEmpty) {
  PutAll();
  std::vector<u8>& water = source.Get(15936);
  water.resize(water.size() / 2);  // cut short: no level loads it
  source.Set(15906, {'G', 'T', '1', 'G', 1, 2, 3});
  // Switched on after the fixture has made the settings, so it affects only what Load asks of the
  // main heap.
  mainHeap.SetFailAllocations(true);  // the blobs' copies
  Load();
  EXPECT_EQ(resources.GetSet(kMapSetWater), nullptr);
  EXPECT_EQ(resources.GetSet(kMapSet15906), nullptr);
  // An intact set still loads, which shows that neither the damaged files nor the failing heap
  // stop the sequence.
  EXPECT_NE(resources.GetSet(kMapSet15910), nullptr);
  EXPECT_EQ(resources.GetGridBlob(0), nullptr);
  EXPECT_EQ(resources.GetGridBlob(1), nullptr);
  EXPECT_EQ(fileHeap.GetUsedSize(), 0u) << "the files go back even when their copies fail";
  // The water shaders still get their set-up, with no textures.
  auto* calm = static_cast<orgl::CCalmWaterShader2*>(resources.GetShader(kMapShaderCalmWater));
  ASSERT_NE(calm, nullptr);
  EXPECT_EQ(calm->m_textureA, nullptr);
  // The amplitude is written whether or not the shader received textures.
  EXPECT_EQ(Own(calm, orgl::eWT_AMP)[0], 0.6f);
  mainHeap.SetFailAllocations(false);
}

// A start level equal to the limit means the level search makes no attempt. Sets 15902 and 15914
// have the skip turned off in their rows, and 15897 does not use the search.
TEST_F(MapSceneResourcesTest, MipSkipFromTenLoadsOnlyTheSetsThatIgnoreIt) {
  PutAll();
  g_pMapRenderSettings->value108 = 10;
  Load();
  for (u32 s = 0; s < kMapTextureSetCount; ++s) {
    const bool unskipped = s == kMapSet15902 || s == kMapSet15914 || s == kMapSet15897;
    EXPECT_EQ(resources.GetSet(EMapTextureSet(s)) != nullptr, unskipped) << s;
  }
}

// Refusing format 78 alone lets the colour target be made and the depth target fail, so Load has a
// half-built state to give back.
TEST_F(MapSceneResourcesTest, LoadFailsAndKeepsNothingWhenTheReflectionDepthCannotBeMade) {
  PutAll();
  device->SetLookupFormatFunction(
      [](void*, u32 code, orgl::S_FORMAT_SET* out) {
        return code != 78 && orgl::CDX11GraphicsDevice::LookupFormat(nullptr, code, out);
      },
      nullptr);
  const bool loaded = resources.Load(device, &host, &sceneToken, eyeAndViewProjection);
  // Put back before the checks, so that the rest of the test and the tear-down see the normal
  // lookup.
  device->SetLookupFormatFunction(nullptr, nullptr);
  EXPECT_FALSE(loaded);
  EXPECT_FALSE(resources.IsLoaded());
  EXPECT_EQ(resources.GetReflectionTarget(), nullptr);
  EXPECT_EQ(resources.GetSet(kMapSet15902), nullptr);
  EXPECT_EQ(resources.GetGridBlob(0), nullptr);
  // The state is reported by way of its shader, and Load gave up before making any.
  EXPECT_EQ(resources.GetWaterReflection(0), nullptr);
  EXPECT_EQ(mainHeap.GetUsedSize(), settingsBytes);
}

// A null scene ends RefreshShaderStates at once. The shaders are made all the same; only the
// host's colour blocks are not asked for.
TEST_F(MapSceneResourcesTest, WithoutTheSceneTheShaderStatesAreLeftAlone) {
  PutAll();
  ASSERT_TRUE(resources.Load(device, &host, nullptr, eyeAndViewProjection));
  EXPECT_TRUE(host.colorBlocks.empty());
  EXPECT_NE(resources.GetShader(0), nullptr);
}

TEST_F(MapSceneResourcesTest, AppearanceChangeReloadsTheVariantsAndKeepsTheRestUnlessForced) {
  PutAll();
  // The files for appearance 2 hold two textures where those of appearance 0 hold three, so a
  // count shows which variant was loaded.
  for (u32 id : {15904u, 15908u, 15912u, 15924u, 15916u, 15920u, 15933u, 15938u}) PutTextures(id, 2);
  // The terrain variant keeps four textures, so that its slots can all be filled.
  PutTextures(15900, 4);
  Load();
  // Remembered as pointers: an unchanged pointer after the partial reload shows that the set was
  // not replaced.
  orgl::CDX11TexContext* waterSet = resources.GetSet(kMapSetWater);
  orgl::CDX11TexContext* skySet = resources.GetSet(kMapSet15930);
  (void)source.TakeReads();

  host.appearance = 2;
  resources.ReloadForAppearance(false);
  // The exact order matters: terrain first, because two other contexts copy from it, and the
  // rivers last. Shared sets such as 15936 and 15896 must not appear.
  EXPECT_EQ(source.TakeReads(),
            (std::vector<u32>{15900, 15904, 15908, 15912, 15924, 15916, 15920, 15933, 15938}));
  EXPECT_EQ(resources.GetSet(kMapSet15902)->GetCount(), 2);
  EXPECT_EQ(resources.GetSet(kMapSetWater), waterSet);
  EXPECT_EQ(resources.GetSet(kMapSet15930), skySet);
  // The contexts follow the new sets.
  EXPECT_EQ(resources.GetContext(kMapContextTerrain)->GetSlot(0), resources.GetSet(kMapSet15898)->GetSlot(0));
  EXPECT_EQ(resources.GetContext(kMapContextRiverA)->GetSlot(4), resources.GetSet(kMapSetRiverA)->GetSlot(0));
  EXPECT_EQ(resources.GetContext(kMapContextRiverA)->GetSlot(6), nullptr) << "the variant has two textures";
  EXPECT_EQ(resources.GetContext(kMapContextSeaFloor)->GetSlot(0), resources.GetSet(kMapSet15910)->GetSlot(0));
  EXPECT_EQ(resources.GetContext(kMapContext15922)->GetSlot(0), resources.GetSet(kMapSet15922)->GetSlot(0));

  // The forced reload also rebuilds the water context, so the checks that follow look at the links
  // into it.
  resources.ReloadForAppearance(true);
  const std::vector<u32> forced = source.TakeReads();
  for (u32 id : {15936u, 15934u, 15930u, 15942u})
    EXPECT_NE(std::find(forced.begin(), forced.end(), id), forced.end()) << id;
  auto* calm = static_cast<orgl::CCalmWaterShader2*>(resources.GetShader(kMapShaderCalmWater));
  EXPECT_EQ(calm->m_textureA, resources.GetSet(kMapSetWater)->GetSlot(0));
  // The shader has to hold the rebuilt context, not the one released during the reload.
  EXPECT_EQ(calm->m_holderA, resources.GetContext(kMapContextWater));
  // The rebuilt context starts without the reflection, so this shows that SetupWaterShaders ran
  // again.
  EXPECT_EQ(resources.GetContext(kMapContextWater)->GetSlot(2), &resources.GetReflectionTarget()->m_binding);
  resources.Release();
  EXPECT_EQ(mainHeap.GetUsedSize(), settingsBytes);
  EXPECT_EQ(fileHeap.GetUsedSize(), 0u);
}

TEST_F(MapSceneResourcesTest, MissingAppearanceTerrainEmptiesItsSlots) {
  PutAll();
  Load();
  // The id for appearance 3 has no file, so the old set is dropped and nothing takes its place.
  host.appearance = 3;  // 15901 does not exist
  resources.ReloadForAppearance(false);
  orgl::CDX11TexContext* terrain = resources.GetContext(kMapContextTerrain);
  EXPECT_EQ(resources.GetSet(kMapSet15898), nullptr);
  for (i32 i : {0, 1, 3, 4, 5}) EXPECT_EQ(terrain->GetSlot(i), nullptr) << i;
  // Slot 2 comes from set 15896, which a change of appearance leaves alone.
  EXPECT_NE(terrain->GetSlot(2), nullptr);
  // The sea floor copied this slot from the terrain context, so it must be refilled after the
  // terrain was emptied.
  EXPECT_EQ(resources.GetContext(kMapContextSeaFloor)->GetSlot(1), nullptr);
}

TEST_F(MapSceneResourcesTest, OneTechniqueLeavesTheSelectionToTheNextCommit) {
  PutAll();
  // One record is below the two that SetupWaterShaders needs to select a technique itself, so only
  // the requested words are checked.
  source.Set(kShaderIds[6], talv::fixtures::WriteShaderFile(WaterSpec(1)));
  Load();
  orgl::CShader* calm = resources.GetShader(kMapShaderCalmWater);
  ASSERT_NE(calm, nullptr);
  EXPECT_EQ(orgl::RequestedTechniqueWord(calm, 0), 3u);
  EXPECT_EQ(orgl::RequestedTechniqueWord(calm, 1), 0u);
}

TEST_F(MapSceneResourcesTest, UpdatesRewriteTheWaterValuesAndSkipAbsentShaders) {
  PutAll();
  source.Remove(kShaderIds[6]);
  Load();
  EXPECT_EQ(resources.GetShader(kMapShaderCalmWater), nullptr);
  // Called with the shader absent: UpdateWater returns before it touches anything.
  resources.UpdateCalmWater();  // nothing to write
  orgl::CShader* stream = resources.GetShader(kMapShaderStreamWater);
  ASSERT_NE(stream, nullptr);
  // Value 4 is the first component of vector 1, the refraction index.
  host.stream.values[4] = 1.5f;
  resources.UpdateStreamWater();
  EXPECT_EQ(Own(stream, orgl::eWT_RF_IDX)[0], 1.5f);
  // The update wrote the record's rate first, 116 for this component, and then the fixed wave
  // vector over it.
  EXPECT_EQ(Own(stream, orgl::eWT_RATE)[0], 0.4f);
}

TEST(MapWaterDepthRange, SameRangeTwiceDirtiesOnce) {
  CTestHeap heap;
  orgl::CShaderParameterTable* table = orgl::CWaterShaderBase::CreateDepthRangeTable(&heap);
  ASSERT_NE(table, nullptr);
  // Cleared by hand, so that the flag afterwards reflects the SetDepthRange call alone.
  table->m_dirty = 0;
  SetDepthRange(table, 10.0f, 0.0f);
  const f32* v = table->Slot(0).value.floats;
  // Near 10 and far 0 give a range of -10, hence -0.1, 1, -10 and 10.
  EXPECT_EQ(std::vector<f32>(v, v + 4), (std::vector<f32>{-0.1f, 1.0f, -10.0f, 10.0f}));
  EXPECT_EQ(table->m_dirty, 1u);
  table->m_dirty = 0;
  // The same vector again must not mark the table dirty.
  SetDepthRange(table, 10.0f, 0.0f);
  EXPECT_EQ(table->m_dirty, 0u);
  // Equal depths return before any write, so the near value checked below is still 10.
  SetDepthRange(table, 5.0f, 5.0f);
  EXPECT_EQ(table->m_dirty, 0u);
  EXPECT_EQ(v[3], 10.0f);
  // The table came from the local heap, so it is released before that heap leaves scope.
  table->Release();
}

TEST(MapBuildScratch, SixMegabytesFromOneStart) {
  EXPECT_EQ(GetBuildScratch(2048000) - GetBuildScratch(0), 2048000);
  // The offset may equal the full size, 6 * 1024 * 1024 or 6291456 bytes, and then gives the end
  // of the buffer.
  EXPECT_EQ(GetBuildScratch(kMapBuildScratchBytes) - GetBuildScratch(0), i64(kMapBuildScratchBytes));
}

}  // namespace
}  // namespace map_scene_resources_test
