// Drawing terrain through the blend-map terrain shader: attaching shaders,
// draw keys, draw ranges, the recorded draws and states of the layered
// pass, the shader's picks, constants, chunk transforms and register tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "engine/gfx/device.h"
#include "engine/gfx/tex_context.h"
#include "engine/gfx/texture.h"
#include "engine/scene/camera.h"
#include "engine/scene/terrain.h"
#include "engine/scene/terrain_display_list.h"
#include "engine/shader/shader_test_fixture.h"
#include "engine/shader/terrain_shader.h"
#include "tools/fixtures/terrain_shaders.h"
#include "tools/fixtures/texture_file.h"
#include "tools/fixtures/vfrv_file.h"

namespace orgl::terrain_draw_test {
namespace {

using ::talv::fixtures::TerrainShaderSpec;
using ::talv::fixtures::VfrvDraw;
using ::talv::fixtures::VfrvFile;
using Terrain = CBlendMapTerrainShader;
using PbTerrain = CPhysicallyBasedBlendMapTerrainShader;

// Technique ids put into draw records. Each must also be listed in a shader's TerrainShaderSpec
// for SetShader to resolve it. Record id 0 needs no constant of its own: it resolves to the
// technique whose key is 0x10000000.
constexpr u32 kKeyLayered = 0x1001, kKeyExtra = 0x2002;

// ---- draw ranges (no device) ----------------------------------------------------------------------

TEST(TerrainDrawRange, FollowsTheModeTable) {
  // The ends are relative to firstDraw, so the nine records fall into groups: record 0 alone, [1,
  // 3) layered, [3, 5), [5, 7) and [7, 9). Each group border is a different number, so a range
  // that uses the wrong end shows up.
  S_TERRAIN_CHUNK c{};
  c.firstDraw = 10;
  c.end = 9;
  c.layeredEnd = 3;
  c.morph1End = 5;
  c.morph2End = 7;
  struct Case {
    u32 mode;
    u8 flags;
    u32 morphClass;
    u32 first, last;  // relative to firstDraw; equal: empty
  };
  // Flag 1 opens the layered group, flag 2 the range [3, 7) and flag 4 the range [7, 9). With
  // flags 2 and 4 together, modes 0 and 8 let morphClass choose: {8, 6, 2, 5, 7} is class 2 taking
  // [5, 7). They differ when one flag stands alone: with flags 2, mode 0 still draws [3, 7) but
  // mode 8 draws nothing. Mode 9 is empty even with every flag set.
  const Case cases[] = {
      {1, 1, 1, 1, 3}, {1, 0, 1, 0, 0}, {2, 0, 1, 0, 1}, {4, 0, 1, 0, 1}, {5, 0, 1, 0, 1}, {3, 0, 1, 1, 9},
      {6, 2, 1, 3, 7}, {6, 0, 1, 0, 0}, {7, 4, 1, 7, 9}, {7, 0, 1, 0, 0}, {8, 6, 1, 3, 5}, {8, 6, 2, 5, 7},
      {8, 6, 3, 7, 9}, {8, 2, 1, 0, 0}, {0, 6, 1, 3, 5}, {0, 6, 2, 5, 7}, {0, 6, 3, 7, 9}, {0, 2, 3, 3, 7},
      {0, 4, 1, 7, 9}, {0, 0, 1, 0, 0}, {0, 1, 1, 0, 0}, {9, 7, 1, 0, 0},
  };
  for (const Case& k : cases) {
    c.flags = k.flags;
    const CBlendMapTerrain::S_DRAW_RANGE r = CBlendMapTerrain::SelectDrawRange(c, k.mode, k.morphClass);
    const std::string what = "mode " + std::to_string(k.mode) + " flags " + std::to_string(k.flags) + " class " +
                             std::to_string(k.morphClass);
    // For an empty range only Empty() is checked; where first and last sit is left open, so
    // callers must not rely on them.
    if (k.first == k.last) {
      EXPECT_TRUE(r.Empty()) << what;
    } else {
      // SelectDrawRange returns absolute record numbers. Mode 1 with flag 1 has relative range [1,
      // 3), which becomes [11, 13) here.
      EXPECT_EQ(r.first, 10 + k.first) << what;
      EXPECT_EQ(r.last, 10 + k.last) << what;
    }
  }
}

TEST(TerrainDrawRange, NeverPassesTheChunksRecords) {
  S_TERRAIN_CHUNK c{};
  c.firstDraw = 4;
  // Mode 2 normally asks for the chunk's first record, [0, 1). With end still 0 that record would
  // belong to whatever follows, so the range has to be cut to the chunk. Once end is 1, the same
  // call gives [4, 5).
  c.layeredEnd = c.morph1End = c.morph2End = 0;
  EXPECT_TRUE(CBlendMapTerrain::SelectDrawRange(c, 2, 1).Empty()) << "a chunk without records has no first one";
  c.end = 1;
  EXPECT_EQ(CBlendMapTerrain::SelectDrawRange(c, 2, 1).first, 4u);
  EXPECT_EQ(CBlendMapTerrain::SelectDrawRange(c, 2, 1).last, 5u);
}

// ---- fixture ----------------------------------------------------------------------------------------

std::array<u8, 32> Layer(i16 texture, i16 second, u8 flags, f32 a, f32 b, f32 specular = 0.0f) {
  // Builds the 32-byte layer record by offset: texture at 0, second texture at 2, flags at 4, the
  // two floats at 8 and 12, and four specular floats from 16. Bytes 5 to 7 stay zero. The memcpy
  // calls avoid writing through misaligned or wrongly typed pointers.
  std::array<u8, 32> bytes{};
  std::memcpy(&bytes[0], &texture, 2);
  std::memcpy(&bytes[2], &second, 2);
  bytes[4] = flags;
  std::memcpy(&bytes[8], &a, 4);
  std::memcpy(&bytes[12], &b, 4);
  for (u32 i = 0; i < 4; ++i) std::memcpy(&bytes[16 + 4 * i], &specular, 4);
  return bytes;
}

// One leaf over [0, 16]^2 whose chunk holds `draws` (all in the layered group).
VfrvFile OneChunk(std::vector<VfrvDraw> draws, bool physicallyBased = false) {
  VfrvFile f;
  ::talv::fixtures::VfrvSetLod(&f, 1, 16.0f, 1.0f);
  ::talv::fixtures::VfrvSetIndexSize(&f, 2);
  // This one description byte decides which shader class SetShader will accept for the terrain.
  f.desc[79] = physicallyBased ? 1 : 0;
  // Layer i uses texture i and names i + 1 as its second, so indices 0 to 3 must exist in the
  // texture file below. Flag bit 1 makes the plain shader use the second texture and bit 4 makes
  // it use the specular vector: layer 0 has neither, layer 1 the second texture, layer 2 both.
  f.layers = {Layer(0, 1, 0, 2.0f, 3.0f), Layer(1, 2, 1, 4.0f, 5.0f), Layer(2, 3, 5, 6.0f, 7.0f, 0.25f)};
  f.chunkInfos.resize(1);
  ::talv::fixtures::VfrvNode node;
  node.centre = {8.0f, 1.0f, 8.0f};
  node.halfExtents = {8.0f, 1.0f, 8.0f};
  node.chunk = 0;
  f.nodes = {node};
  ::talv::fixtures::VfrvChunk chunk;
  // All four ends are equal, so the groups after the layered one are empty and mode 1 draws [1,
  // draws.size()). Record 0 is left out of that pass, which is why many callers put a filler
  // record first.
  chunk.end = chunk.layeredEnd = chunk.morph1End = chunk.morph2End = u16(draws.size());
  chunk.flags = 1;
  // Indices are 2 bytes wide here, so every DrawIndexed start in the logs is 4 plus the record's
  // firstIndex.
  chunk.indexByteOffset = 8;  // index 4
  f.chunks = {chunk};
  f.draws = std::move(draws);
  f.vertexData.assign(64, 0);
  // 64 bytes hold 32 indices. The furthest draw made below starts at 13 and reads 4, so it stays
  // inside; longer records need a larger buffer.
  f.indexData.assign(64, 0);
  ::talv::fixtures::GtFile textures;
  for (u32 i = 0; i < 4; ++i) textures.textures.push_back(::talv::fixtures::GtPlain(2, 2, 1));
  f.blocks[0] = ::talv::fixtures::WriteTextureFile(textures);
  return f;
}

// The first index counts from the chunk's own start, not from the start of the index buffer. The
// layer count follows from the list, so passing {0} gives a single-layer record.
VfrvDraw DrawRecord(u16 technique, u8 flags = 0, std::vector<u8> layers = {0, 1}, u32 first = 0, u32 count = 3) {
  VfrvDraw d;
  d.technique = technique;
  d.flags = flags;
  d.layerCount = u8(layers.size());
  for (u32 k = 0; k < layers.size(); ++k) d.layers[k] = layers[k];
  d.firstIndex = first;
  d.indexCount = count;
  return d;
}

class TerrainDrawTest : public ::talv::testing::ShaderObjectTest {
 protected:
  // Gives back the references that LoadTerrain and BuildList took, display lists before terrains.
  // Clearing the vectors keeps a second call from releasing the same objects again.
  void ReleaseMore() override {
    for (CTerrainDisplayList* l : lists) ReleaseResourceRef(l);
    lists.clear();
    for (CBlendMapTerrain* t : terrains) ReleaseResourceRef(t);
    terrains.clear();
  }
  CBlendMapTerrain* LoadTerrain(const VfrvFile& file) {
    // The stream reads straight from this vector, so it has to live until CreateBlendMapTerrain
    // has returned. On failure the expectation is recorded and null is returned, hence the
    // callers' own ASSERT before they use the result.
    const std::vector<u8> bytes = ::talv::fixtures::WriteVfrvFile(file);
    CByteArrayInputStream stream;
    stream.Open(bytes.data(), 0, bytes.size());
    CBlendMapTerrain* t = CBlendMapTerrain::CreateBlendMapTerrain(&stream, device, nullptr, nullptr, nullptr);
    EXPECT_NE(t, nullptr);
    if (t) terrains.push_back(t);
    return t;
  }
  template <class T = Terrain>
  T* MakeTerrainShader(const ::talv::fixtures::ShaderFileSpec& spec) {
    // The downcast is unchecked. It holds because Make is asked for the same T, and a decorated
    // shader still derives from T.
    return static_cast<T*>(Make<T>(spec));
  }
  // The terrain seen from above one corner; every chunk at its coarsest level.
  CTerrainDisplayList* BuildList(CBlendMapTerrain* terrain) {
    // The list has room for every leaf node, so it cannot run out of entries. It is stored in
    // `lists` at once, so it is released even when an expectation below fails. The count check
    // matters to callers that expect no draws: an empty list would make them pass for the wrong
    // reason.
    CTerrainDisplayList* list = CTerrainDisplayList::Create(terrain->GetLeafNodeCount(), nullptr);
    lists.push_back(list);
    camera.SetupAndUpdate({-20, 40, -20, 1}, {8, 0, 8, 1}, {0, 1, 0, 0}, 0.0f, 1.0f, 1.0f, 1000.0f, 1.5f, 0.0f);
    EXPECT_TRUE(terrain->BuildDisplayList(list, camera, kIdentityMatrix, FLT_MAX));
    EXPECT_GT(list->GetCount(), 0u);
    return list;
  }
  static std::vector<std::string> Only(const std::vector<std::string>& log, const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& line : log)
      if (line.rfind(prefix, 0) == 0) out.push_back(line);
    return out;
  }
  // Reads the technique field of the records, whose meaning depends on the state: ids from the
  // file while no shader is attached, indices into the shader's techniques while one is.
  static std::vector<u16> Ids(const CBlendMapTerrain* t) {
    std::vector<u16> ids;
    for (u32 i = 0; i < t->GetCount(eTERRAIN_DRAWS); ++i) ids.push_back(t->GetDraws()[i].technique);
    return ids;
  }
  static f32 Own(const CShader* s, u32 slot, u32 i = 0) { return s->m_ownTable->Slot(slot).value.floats[i]; }

  std::vector<CBlendMapTerrain*> terrains;
  std::vector<CTerrainDisplayList*> lists;
  CCamera camera;
};

// ---- attaching ------------------------------------------------------------------------------------

TEST_F(TerrainDrawTest, SetShaderAcceptsOnlyTheClassOfTheTerrain) {
  // Both shaders come from the same spec, so any difference in what SetShader accepts is due to
  // their class and not to a missing technique.
  const auto spec = TerrainShaderSpec({0x10000000u, kKeyLayered});
  CBlendMapTerrain* plain = LoadTerrain(OneChunk({DrawRecord(0), DrawRecord(kKeyLayered)}));
  CBlendMapTerrain* pb = LoadTerrain(OneChunk({DrawRecord(0), DrawRecord(kKeyLayered)}, true));
  ASSERT_TRUE(plain && pb);
  Terrain* plainShader = MakeTerrainShader(spec);
  PbTerrain* pbShader = MakeTerrainShader<PbTerrain>(spec);
  ASSERT_TRUE(plainShader && pbShader);

  EXPECT_FALSE(plain->SetShader(pbShader));
  EXPECT_EQ(plain->GetShader(), nullptr);
  EXPECT_TRUE(plain->SetShader(plainShader));
  EXPECT_EQ(Ids(plain), (std::vector<u16>{0, 1})) << "ids became technique indices";
  EXPECT_FALSE(pb->SetShader(plainShader));
  EXPECT_TRUE(pb->SetShader(pbShader));
  EXPECT_EQ(pb->GetShader(), pbShader);

  EXPECT_TRUE(plain->SetShader(nullptr));
  EXPECT_EQ(Ids(plain), (std::vector<u16>{0, kKeyLayered})) << "detaching turns indices back into ids";

  // Attaching the attached shader again, while the terrain holds the only
  // other reference, keeps it alive and attached.
  EXPECT_TRUE(plain->SetShader(plainShader));
  // One reference belongs to the fixture and one to the terrain. Attaching again must leave that
  // sum unchanged.
  EXPECT_EQ(plainShader->m_refCount, 2u);
  EXPECT_TRUE(plain->SetShader(plainShader));
  EXPECT_EQ(plainShader->m_refCount, 2u);
  // The records already hold indices when the second attach starts, so they must not be looked up
  // as if they were ids: index 1 matches neither key of this shader.
  EXPECT_EQ(Ids(plain), (std::vector<u16>{0, 1}));
}

// An accessory that adds nothing: a shader set naming it makes decorated shaders.
class CPlainTerrainAccessory final : public CShaderAccessory {};
class CPlainTerrainAccessoryCreator final : public CShaderAccessoryCreator {
 public:
  CPlainTerrainAccessoryCreator() : CShaderAccessoryCreator("TerrainDrawTestPlain") {}
  u32 GetAccessorySize(const S_SHADER_ACCESSORY_DESC&) const override { return sizeof(CPlainTerrainAccessory); }
  // Constructs in memory supplied by the caller, so the size reported by GetAccessorySize has to
  // be that of the type created here.
  CShaderAccessory* Create(void* memory, const S_SHADER_ACCESSORY_DESC&) const override {
    return new (memory) CPlainTerrainAccessory();
  }
};

TEST_F(TerrainDrawTest, SetShaderAcceptsThePhysicallyBasedDecoratorOnlyForPhysicallyBasedTerrain) {
  static const CPlainTerrainAccessoryCreator creator;
  auto spec = TerrainShaderSpec({0x10000000u});
  ::talv::fixtures::ShaderFileAccessory accessory;
  accessory.name = creator.GetName();
  // The spec carries the name and its hash separately, so the hash is computed from the same
  // string to keep the two in agreement.
  accessory.nameHash = HashAccessoryName(accessory.name.c_str());
  spec.accessories = {accessory};
  CShader* pbDecorated = Make<PbTerrain>(spec);
  CShader* plainDecorated = Make<Terrain>(spec);
  ASSERT_TRUE(pbDecorated && plainDecorated);
  // Confirms that Make really returned the decorator. Without this, the checks below could pass
  // with an undecorated shader and prove nothing about decorated ones.
  ASSERT_NE(dynamic_cast<CShaderDecorator<PbTerrain>*>(pbDecorated), nullptr);
  CBlendMapTerrain* plain = LoadTerrain(OneChunk({DrawRecord(0)}));
  CBlendMapTerrain* pb = LoadTerrain(OneChunk({DrawRecord(0)}, true));
  ASSERT_TRUE(plain && pb);
  EXPECT_TRUE(pb->SetShader(static_cast<Terrain*>(pbDecorated)));
  EXPECT_FALSE(plain->SetShader(static_cast<Terrain*>(pbDecorated)));
  EXPECT_TRUE(plain->SetShader(static_cast<Terrain*>(plainDecorated)));
  EXPECT_FALSE(pb->SetShader(static_cast<Terrain*>(plainDecorated)));
}

TEST_F(TerrainDrawTest, SetShaderWithAMissingTechniqueRestoresTheIds) {
  // The missing id comes last on purpose. With `some`, the first two records can be resolved
  // before kKeyExtra fails, so a failed attach also has to undo records it has already changed.
  CBlendMapTerrain* t = LoadTerrain(OneChunk({DrawRecord(kKeyLayered), DrawRecord(0), DrawRecord(kKeyExtra)}));
  ASSERT_NE(t, nullptr);
  Terrain* all = MakeTerrainShader(TerrainShaderSpec({0x10000000u, kKeyLayered, kKeyExtra}));
  Terrain* some = MakeTerrainShader(TerrainShaderSpec({kKeyLayered, 0x10000000u}));
  ASSERT_TRUE(all && some);
  ASSERT_TRUE(t->SetShader(all));
  // A failed attach does not fall back to the earlier shader: the terrain ends up with none, and
  // its records hold the file's ids again.
  EXPECT_FALSE(t->SetShader(some));
  EXPECT_EQ(t->GetShader(), nullptr);
  EXPECT_EQ(Ids(t), (std::vector<u16>{kKeyLayered, 0, kKeyExtra}));
  EXPECT_EQ(some->m_refCount, 1u) << "no reference kept";
}

TEST_F(TerrainDrawTest, CollectDrawKeys) {
  CBlendMapTerrain* t = LoadTerrain(OneChunk({DrawRecord(5), DrawRecord(3), DrawRecord(5), DrawRecord(0)}));
  ASSERT_NE(t, nullptr);
  Terrain* shader = MakeTerrainShader(TerrainShaderSpec({0x10000000u, 5, 3}));
  ASSERT_NE(shader, nullptr);
  // Runs with ids and then with indices in the records. With the shader attached, ids 5 and 3 are
  // stored as 1 and 2, yet the keys returned must still be 3 and 5.
  for (const bool attached : {false, true}) {
    if (attached) {
      ASSERT_TRUE(t->SetShader(shader));
    }
    u32 keys[8] = {};
    // The second argument is a size in bytes, so 4 leaves room for one key and 3 for none. Two
    // fixed keys come first, then the record ids, sorted and without repeats: records 5, 3, 5, 0
    // add just 3 and 5. With room for a single record key, the result is 5, from the first record,
    // and not the smallest.
    EXPECT_EQ(t->CollectDrawKeys(keys, 4), 1u);
    EXPECT_EQ(keys[0], 0x10000000u);
    EXPECT_EQ(t->CollectDrawKeys(keys, 8), 2u);
    EXPECT_EQ(keys[1], 0x30000000u);
    EXPECT_EQ(t->CollectDrawKeys(keys, 12), 3u);
    EXPECT_EQ(keys[2], 5u) << "the first record's key while room remains";
    ASSERT_EQ(t->CollectDrawKeys(keys, sizeof keys), 4u);
    EXPECT_EQ(keys[2], 3u);
    EXPECT_EQ(keys[3], 5u);
    EXPECT_EQ(t->CollectDrawKeys(keys, 3), 0u);
  }
}

// ---- the layered pass -----------------------------------------------------------------------------

TEST_F(TerrainDrawTest, LayeredPassDrawsTheBaseOpaqueAndTheLayersBlended) {
  // Mode 1 draws [1, layered end): records 1 (base), 2 and 3 (layers).
  CBlendMapTerrain* t =
      LoadTerrain(OneChunk({DrawRecord(0), DrawRecord(0, 0, {0}, 0, 6), DrawRecord(kKeyLayered, 0, {0, 1}, 6, 3),
                            DrawRecord(kKeyLayered, kTerrainDrawPatches, {1, 2}, 9, 4)}));
  ASSERT_NE(t, nullptr);
  Terrain* shader = MakeTerrainShader(TerrainShaderSpec({0x10000000u, kKeyLayered}));
  ASSERT_NE(shader, nullptr);
  ASSERT_TRUE(t->SetShader(shader));
  CTerrainDisplayList* list = BuildList(t);
  // Sets values that the pass itself has to replace or must leave alone, so that the checks after
  // Draw can tell a real restore from a state that was never touched.
  device->SetAlphaTestFunc(7, 9);
  device->SetBlendEnable(1, true);
  device->SetDepthWrite(true);
  const u32 blendWord = device->GetBlendWord(0);

  const std::vector<std::string> log = Record([&] { t->Draw(device, list); });
  // The last two numbers are start index and index count: 4 + 0 with 6, 4 + 6 with 3, 4 + 9 with
  // 4. The first number goes from 4 to 8 for the record flagged kTerrainDrawPatches.
  EXPECT_EQ(Only(log, "DrawIndexed"),
            (std::vector<std::string>{"DrawIndexed 4 4 6", "DrawIndexed 4 10 3", "DrawIndexed 8 13 4"}));
  // The states each draw ran with.
  std::vector<std::string> states;
  // The trailing space in "SetAlphaTest " keeps out longer call names with the same beginning, and
  // the 0 after SetBlendEnable limits the list to the first target.
  for (const std::string& line : log)
    if (line.rfind("SetDepthWrite", 0) == 0 || line.rfind("SetAlphaTest ", 0) == 0 ||
        line.rfind("SetBlendEnable 0", 0) == 0 || line.rfind("DrawIndexed", 0) == 0)
      states.push_back(line);
  // The second blended draw has no state lines before it, because the first one already left the
  // states as needed. A redundant state call would therefore fail this comparison.
  const std::vector<std::string> expected = {
      "SetBlendEnable 0 1", "SetAlphaTest 1",  // the pass begins blended
      "SetAlphaTest 0",     "SetBlendEnable 0 0", "DrawIndexed 4 4 6",  // the base
      "SetAlphaTest 1",     "SetBlendEnable 0 1", "SetDepthWrite 0",    "DrawIndexed 4 10 3",
      "DrawIndexed 8 13 4",
      "SetBlendEnable 0 0", "SetAlphaTest 0",     "SetDepthWrite 1",  // End restores
  };
  EXPECT_EQ(states, expected);
  EXPECT_EQ(device->GetAlphaFunc(), 7u);
  EXPECT_EQ(device->GetAlphaRef(), 9u);
  EXPECT_TRUE(device->GetBlendEnable(1));
  EXPECT_EQ(device->GetBlendWord(0), blendWord);
  EXPECT_EQ(shader->GetMode(), kTerrainNoPass);
  EXPECT_EQ(manager->m_program, nullptr) << "the program binding is cleared";
}

TEST_F(TerrainDrawTest, DrawingWithoutShaderOrEntriesRecordsNothing) {
  CBlendMapTerrain* t = LoadTerrain(OneChunk({DrawRecord(0), DrawRecord(0)}));
  ASSERT_NE(t, nullptr);
  CTerrainDisplayList* list = BuildList(t);
  EXPECT_TRUE(Only(Record([&] { t->Draw(device, list); }), "DrawIndexed").empty());
  Terrain* shader = MakeTerrainShader(TerrainShaderSpec({0x10000000u}));
  ASSERT_TRUE(t->SetShader(shader));
  // Created but never filled, so this checks an empty list with a shader attached, while the first
  // check had a filled list and no shader.
  CTerrainDisplayList* empty = CTerrainDisplayList::Create(1, nullptr);
  lists.push_back(empty);
  EXPECT_TRUE(Only(Record([&] { t->Draw(device, empty); }), "DrawIndexed").empty());
  EXPECT_TRUE(Only(Record([&] { t->DrawSecondPass(device, list); }), "DrawIndexed").empty())
      << "no second-pass shader";
  t->SetSecondPassShader(Make(::talv::testing::SimpleSpec()));
  // Two records but one draw: the second pass does not walk the whole chunk.
  EXPECT_EQ(Only(Record([&] { t->DrawSecondPass(device, list); }), "DrawIndexed"),
            (std::vector<std::string>{"DrawIndexed 4 4 3"}));
  // Mode 0 draws only the textured groups: this chunk has none.
  EXPECT_TRUE(
      Only(Record([&] { t->DrawWithTextures(device, list, nullptr, nullptr, nullptr); }), "DrawIndexed").empty());
}

TEST_F(TerrainDrawTest, TexturedPassDrawsTheGroupOfTheChunkWithTheExtraTexture) {
  // Flags 2: mode 0 draws [layered end, morph group 2 end) = records 1 and 2.
  VfrvFile file = OneChunk({DrawRecord(0), DrawRecord(kKeyExtra, kTerrainDrawExtraTextures, {0, 1}, 0, 5),
                            DrawRecord(kKeyExtra, kTerrainDrawExtraTextures | kTerrainDrawPatches, {0}, 5, 2),
                            DrawRecord(0)});
  // Overrides the single layered group of OneChunk. The ends 1, 2, 3 put one record in each group,
  // and records 0 and 3 must stay undrawn. Their count of 3 would show in the log, where 5 and 2
  // are expected.
  file.chunks[0].flags = 2;
  file.chunks[0].layeredEnd = 1;
  file.chunks[0].morph1End = 2;
  file.chunks[0].morph2End = 3;
  CBlendMapTerrain* t = LoadTerrain(file);
  ASSERT_NE(t, nullptr);
  Terrain* shader = MakeTerrainShader(TerrainShaderSpec({0x10000000u, kKeyExtra}));
  ASSERT_TRUE(t->SetShader(shader));
  CTerrainDisplayList* list = BuildList(t);
  CDX11Texture* texture = device->CreateTexture(4, 4, 1, 0, 0, 0);
  ASSERT_NE(texture, nullptr);
  resources.push_back(texture);
  CDX11TexContext* extra = device->CreateTexContext(1);
  ASSERT_NE(extra, nullptr);
  ASSERT_TRUE(extra->SetSlot(0, &texture->m_binding));
  resources.push_back(extra);
  const std::vector<std::string> log = Record([&] { t->DrawWithTextures(device, list, extra, nullptr, nullptr); });
  EXPECT_EQ(Only(log, "DrawIndexed"), (std::vector<std::string>{"DrawIndexed 4 4 5", "DrawIndexed 8 9 2"}));
  // The extra texture takes layer texture 2's sampler (slot 2) in the extra kind.
  EXPECT_FALSE(Only(log, "SetTextureSampler " + std::to_string(kStagePixel) + " 2 ").empty());
  // The one reference left is the fixture's, held through `resources`.
  EXPECT_EQ(extra->m_refCount, 1u) << "the draw's reference is gone";
}

TEST_F(TerrainDrawTest, LayeredPassBlendsTheTargetsTheNameAsksFor) {
  struct Case {
    const char* name;
    bool blend[3];
  };
  // Rtt2 in the name adds target 1. Target 2 needs both Rtt2 and Tss: "terrainTss" alone still
  // blends just target 0.
  for (const Case& k : {Case{"terrain", {true, false, false}}, Case{"terrainRtt2", {true, true, false}},
                        Case{"terrainRtt2Tss", {true, true, true}}, Case{"terrainTss", {true, false, false}}}) {
    Terrain* s = MakeTerrainShader(TerrainShaderSpec({0x10000000u}, k.name));
    ASSERT_NE(s, nullptr);
    // Starts from all targets off, so blending seen after BeginTerrainPass comes from the pass,
    // and End must bring it back to off.
    for (u32 target = 0; target < 3; ++target) device->SetBlendEnable(target, false);
    ASSERT_TRUE(s->Begin());
    s->BeginTerrainPass(device, 1, 0);
    for (u32 target = 0; target < 3; ++target) EXPECT_EQ(device->GetBlendEnable(target), k.blend[target]) << k.name;
    // The blend word of target 2 is set for all four names, including those that leave blending on
    // that target disabled.
    EXPECT_EQ(device->GetBlendWord(2), 0x111100u);
    EXPECT_EQ(device->GetAlphaFunc(), 4u);
    s->End();
    for (u32 target = 0; target < 3; ++target) EXPECT_FALSE(device->GetBlendEnable(target)) << k.name;
  }
}

// ---- constants and picks --------------------------------------------------------------------------

TEST_F(TerrainDrawTest, TessellationParameters) {
  Terrain* s = MakeTerrainShader(TerrainShaderSpec({0x10000000u}, "terrainTss"));
  ASSERT_NE(s, nullptr);
  ASSERT_TRUE(s->IsTss());
  EXPECT_EQ(Own(s, eTRS_TESS_FACTOR), 64.0f);
  EXPECT_EQ(Own(s, eTRS_TESS_FRUSTUM_EPSILON), 0.0f) << "the epsilon starts at 0";
  EXPECT_EQ(Own(s, eTRS_TESS_MAX_DIST, 0), 5000.0f);
  EXPECT_FLOAT_EQ(Own(s, eTRS_TESS_MAX_DIST, 1), 1.0f / 5000.0f);
  EXPECT_FLOAT_EQ(Own(s, eTRS_TESS_DISTANCE_ADAPT), 2.0f);
  struct Case {
    Terrain::S_TESSELLATION p;
    u32 slot, lane;
    f32 expected;
  };
  // The factor is held within 1 to 64. The distance-adapt results fit 1 / (1 - p), with p raised
  // to at least 0 and the divisor to at least 1.1920929e-5: -3 gives 1, and 1 gives the large
  // finite value instead of a division by zero. A screen edge of 4 is stored as 0.25, while 0 and
  // -2 are stored unchanged.
  const Case cases[] = {
      {{100.0f, 1, 0, 1, 1, 0, 0}, eTRS_TESS_FACTOR, 0, 64.0f},
      {{0.5f, 1, 0, 1, 1, 0, 0}, eTRS_TESS_FACTOR, 0, 1.0f},
      {{8.0f, 1, 0, 1, 1, 0, 0}, eTRS_TESS_FACTOR, 0, 8.0f},
      {{8.0f, 1, 0, 1, 1, 0, 1.0f}, eTRS_TESS_DISTANCE_ADAPT, 0, 1.0f / 1.1920929e-5f},
      {{8.0f, 1, 0, 1, 1, 0, -3.0f}, eTRS_TESS_DISTANCE_ADAPT, 0, 1.0f},
      {{8.0f, 1, 0, 0.0f, 4.0f, 0, 0}, eTRS_TESS_RECIP_SCREEN_EDGE, 0, 0.0f},
      {{8.0f, 1, 0, -2.0f, 4.0f, 0, 0}, eTRS_TESS_RECIP_SCREEN_EDGE, 0, -2.0f},
      {{8.0f, 1, 0, 0.0f, 4.0f, 0, 0}, eTRS_TESS_RECIP_SCREEN_EDGE, 1, 0.25f},
      {{8.0f, 0.0f, 0, 1, 1, 0, 0}, eTRS_TESS_MAX_DIST, 0, 1.1920929e-5f},
      {{8.0f, 1, -5.0f, 1, 1, 0, 0}, eTRS_TESS_FRUSTUM_EPSILON, 0, 0.0f},
      {{8.0f, 1, 0, 1, 1, 0.0f, 0}, eTRS_TESS_BACK_FACE_CULL, 0, 1.0f},
  };
  for (const Case& k : cases) {
    s->SetTssParameters(k.p);
    EXPECT_FLOAT_EQ(Own(s, k.slot, k.lane), k.expected) << "slot " << k.slot << " lane " << k.lane;
  }
}

TEST_F(TerrainDrawTest, ChunkTransformFoldsTheHeightOnlyBeforeFormat1000) {
  S_TERRAIN_CHUNK_INFO info{};
  info.heightScale = 2.0f;
  info.heightOffset = 5.0f;
  info.blendMapSize[0] = 9.0f;
  S_FLOAT_MATRIX44 world = kIdentityMatrix;
  world.m[3][0] = 3.0f;
  // The two tags are neighbours on either side of the limit, so an off-by-one comparison would be
  // caught.
  for (const u32 tag : {0x30303030u, 0x30303031u}) {
    auto spec = TerrainShaderSpec({0x10000000u});
    spec.formatTag = tag;
    Terrain* s = MakeTerrainShader(spec);
    ASSERT_NE(s, nullptr);
    s->SetChunkTransform(info, world, 7.0f);
    const S_FLOAT_VECTOR4* bone = manager->m_storage->l2w;
    const bool folded = tag < 0x30303031u;
    EXPECT_EQ(bone[0].x, 1.0f);
    // The translation is set in m[3][0] but read from the w of the first row, so the bone holds
    // the matrix transposed.
    EXPECT_EQ(bone[0].w, 3.0f);
    EXPECT_EQ(bone[1].y, folded ? 2.0f : 1.0f);
    EXPECT_EQ(bone[1].w, folded ? 5.0f : 0.0f);
    // The scale constant is the same for both formats: 7 in lanes 0 and 2, height scale 2 and
    // height offset 5 in lanes 1 and 3. Only the bone matrix depends on the tag.
    EXPECT_EQ(Own(s, eTRS_SCALE, 0), 7.0f);
    EXPECT_EQ(Own(s, eTRS_SCALE, 1), 2.0f);
    EXPECT_EQ(Own(s, eTRS_SCALE, 2), 7.0f);
    EXPECT_EQ(Own(s, eTRS_SCALE, 3), 5.0f);
    EXPECT_EQ(Own(s, eTRS_BMSIZE, 0), 9.0f);
  }
}

TEST_F(TerrainDrawTest, RecordPicksLayersSecondTexturesAndConstants) {
  CBlendMapTerrain* t = LoadTerrain(OneChunk({DrawRecord(0)}));
  ASSERT_NE(t, nullptr);
  CDX11TexContext* textures = t->GetLayerTextures();
  ASSERT_NE(textures, nullptr);
  Terrain* s = MakeTerrainShader(TerrainShaderSpec({0x10000000u, kKeyExtra}));
  ASSERT_NE(s, nullptr);
  ASSERT_TRUE(s->Begin());
  s->BeginTerrainPass(device, 0, 0);
  s->SetLayerTextures(textures, t->GetLayers(), nullptr, t->GetCount(eTERRAIN_LAYERS));
  const S_TERRAIN_CHUNK_INFO& info = t->GetChunkInfos()[0];

  // Layer 0 has no second texture; layer 1's (index 2) becomes A.
  S_TERRAIN_DRAW record{};
  // No terrain is attached to this shader, so the record is given a technique index directly: 1 is
  // the kKeyExtra technique.
  record.technique = 1;
  record.layerCount = 3;
  record.layers[0] = 0;
  record.layers[1] = 1;
  record.layers[2] = 2;
  s->SetupDrawRecord(record, info);
  EXPECT_EQ(s->m_indices[CShader::eSB_TECHNIQUE], 1u);
  EXPECT_EQ(s->GetPick(Terrain::ePICK_LAYER0), textures->GetSlot(0));
  EXPECT_EQ(s->GetPick(Terrain::ePICK_LAYER2), textures->GetSlot(2));
  // A and B are filled in order from the layers that have their second texture switched on. Layer
  // 0 is skipped although its record names texture 1, so layer 1 supplies A (slot 2) and layer 2
  // supplies B (slot 3).
  EXPECT_EQ(s->GetPick(Terrain::ePICK_SECOND_A), textures->GetSlot(2));
  EXPECT_EQ(s->GetPick(Terrain::ePICK_SECOND_B), textures->GetSlot(3)) << "layer 2's second texture";
  EXPECT_EQ(s->GetLayerConstants(1).x, 4.0f);
  EXPECT_EQ(s->GetLayerConstants(1).z, 0.0f) << "no extension records: zeros";
  EXPECT_EQ(Own(s, eTRS_SPEC0), 0.0f) << "layer 0 has no specular vector";

  s->CommitChanges();
  EXPECT_EQ(Own(s, eTRS_TEXSIZE0, 0), 2.0f);
  // Lane 2 holds layer 1's second value, 5, so the lanes are not simply the layers' pairs in
  // order, which would put 4 here. Layer 2 starts the next constant with its 6.
  EXPECT_EQ(Own(s, eTRS_TEXSIZE0, 2), 5.0f);
  EXPECT_EQ(Own(s, eTRS_TEXSIZE1, 0), 6.0f);

  // An unknown technique index switches nothing; a texture index outside the context gives none.
  S_TERRAIN_LAYER layers[3];
  // Works on a copy, so the terrain's own layer records stay as loaded. Index 40 lies outside the
  // four textures, and flags 4 leaves layer 2 with a specular vector but no second texture.
  std::memcpy(layers, t->GetLayers(), sizeof layers);
  layers[0].texture = 40;
  layers[2].flags = 4;
  layers[2].specular[0] = 0.5f;
  s->SetLayerTextures(textures, layers, nullptr, 3);
  record.technique = 99;
  record.layerCount = 1;
  record.layers[0] = 2;
  s->SetupDrawRecord(record, info);
  EXPECT_EQ(s->m_indices[CShader::eSB_TECHNIQUE], 1u);
  EXPECT_EQ(Own(s, eTRS_SPEC0), 0.5f);
  record.layers[0] = 0;
  s->SetupDrawRecord(record, info);
  EXPECT_EQ(s->GetPick(Terrain::ePICK_LAYER0), nullptr);

  // A forced technique binds no layer textures.
  s->ResetDrawCaches();
  s->SetForcedTechnique(0);
  // Layer 1 has a valid texture, so the null picks below come from the forced technique and not
  // from the bad index in layer 0. The record still asks for technique 99, which the forced one
  // overrides.
  record.layers[0] = 1;
  s->SetupDrawRecord(record, info);
  EXPECT_EQ(s->m_indices[CShader::eSB_TECHNIQUE], 0u);
  for (u32 pick = 0; pick < Terrain::ePICK_COUNT; ++pick) EXPECT_EQ(s->GetPick(pick), nullptr) << pick;
  s->SetForcedTechnique(-1);
  // The fixture's shader outlives this function, so it is told to let go of the local layer array
  // and the terrain's textures first.
  s->SetLayerTextures(nullptr, nullptr, nullptr, 0);
  s->End();
}

TEST_F(TerrainDrawTest, PhysicallyBasedRecordsTakeTheSecondTexturesOfLayers0And1) {
  CBlendMapTerrain* t = LoadTerrain(OneChunk({DrawRecord(0)}, true));
  ASSERT_NE(t, nullptr);
  PbTerrain* s = MakeTerrainShader<PbTerrain>(TerrainShaderSpec({0x10000000u}));
  ASSERT_NE(s, nullptr);
  // The shader is used without SetShader, so it has to be given the terrain's description by hand
  // before it behaves as physically based.
  s->ApplyTerrainDescription(t->GetDesc());
  ASSERT_TRUE(s->IsPhysicallyBasedTerrain());
  s->BeginTerrainPass(device, 0, 0);
  s->SetLayerTextures(t->GetLayerTextures(), t->GetLayers(), nullptr, 3);
  S_TERRAIN_DRAW record{};
  record.layerCount = 2;
  // The zero-initialised record already names layer 0 first, so the layers are 0 and 1. Here layer
  // 0 supplies A (slot 1) even though its flags are 0, unlike in the plain shader.
  record.layers[1] = 1;
  s->SetupDrawRecord(record, t->GetChunkInfos()[0]);
  EXPECT_EQ(s->GetPick(Terrain::ePICK_SECOND_A), t->GetLayerTextures()->GetSlot(1));
  EXPECT_EQ(s->GetPick(Terrain::ePICK_SECOND_B), t->GetLayerTextures()->GetSlot(2));
  s->SetLayerTextures(nullptr, nullptr, nullptr, 0);
}

// ---- register tables ------------------------------------------------------------------------------

TEST_F(TerrainDrawTest, RegisterTablesPlaceEachConstantOnceForAllTechniquesOfAMode) {
  // The extra kind moves vEye: mode 0 (default + extra) conflicts on the
  // vertex stage; mode 1 (default + layered) only swaps two own constants.
  const std::vector<::talv::fixtures::TerrainTechnique> techniques = {
      {0x10000000u, {"vEye", "scale", "texsize0"}},
      {kKeyLayered, {"vEye", "texsize0", "scale"}},
      {kKeyExtra, {"scale", "vEye"}},
  };
  // With mW2P in registers 0 to 3, the first technique puts vEye at 4, scale at 5 and texsize0 at
  // 6. The extra one has scale at 4 and vEye at 5, so no single place for vEye suits both.
  Terrain* s = MakeTerrainShader(::talv::fixtures::TerrainShaderSpecWith(techniques));
  ASSERT_NE(s, nullptr);
  CShaderRegisterTable* mode0 = s->GetRegisterTable(0);
  CShaderRegisterTable* mode1 = s->GetRegisterTable(1);
  ASSERT_TRUE(mode0 && mode1);
  EXPECT_FALSE(mode0->OwnsStage(eSPS_VERTEX)) << "the conflicting stage keeps bit 15";
  EXPECT_TRUE(mode0->OwnsStage(eSPS_PIXEL));
  EXPECT_TRUE(mode1->OwnsStage(eSPS_VERTEX));
  // Building a table looks at several techniques, so the current one must be put back afterwards.
  EXPECT_EQ(s->m_indices[CShader::eSB_TECHNIQUE], 0u) << "technique 0 restored";

  // mW2P at register 0 and vEye at register 4 in both vertex shaders of mode 1.
  std::vector<u32> placed;
  for (u32 i = 0; i < mode1->StageCount(eSPS_VERTEX); ++i) {
    const S_SHADER_REGISTER_ENTRY& e = mode1->Entries()[mode1->StageStart(eSPS_VERTEX) + i];
    // The start register sits above the low 4 bits. An entry whose whole word is zero has no
    // registers; mW2P at register 0 still passes this check because its low bits are set.
    if (e.registers) placed.push_back((e.registers >> 4) & 0xFFF);
  }
  // The order of entries in the table is not part of the check, but their number is: a constant
  // placed twice would add a fifth value.
  std::sort(placed.begin(), placed.end());
  EXPECT_EQ(placed, (std::vector<u32>{0, 4, 5, 6})) << "mW2P, vEye, and the own constants where first placed";

  ASSERT_TRUE(s->Begin());
  EXPECT_TRUE(manager->SetProgramBinding(mode1));
  EXPECT_EQ(manager->m_program, mode1);
  // End must also clear a binding that was set by hand through the manager.
  s->End();
  EXPECT_EQ(manager->m_program, nullptr);
}

}  // namespace
}  // namespace orgl::terrain_draw_test
