// Loading "VFRV" terrain files onto the CPU device: the version tables, the
// quadtree, the records and their checks, the streams, the embedded blocks
// and the depth offset.
#include "engine/scene/terrain.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "engine/collision/height_map.h"
#include "engine/gfx/buffer.h"
#include "engine/gfx/gfx_test_support.h"
#include "engine/gfx/tex_context.h"
#include "tools/fixtures/mhv_file.h"
#include "tools/fixtures/texture_file.h"
#include "tools/fixtures/vfrv_file.h"

namespace {

using orgl::CBlendMapTerrain;
using talv::fixtures::VfrvFile;
using talv::fixtures::VfrvQuadtree;

// Tests give the blocks different texture counts, so that the count read back shows which block a
// texture set came from.
std::vector<u8> TextureBytes(u32 textures) {
  talv::fixtures::GtFile file;
  for (u32 i = 0; i < textures; ++i) file.textures.push_back(talv::fixtures::GtPlain(2, 2, 1));
  return talv::fixtures::WriteTextureFile(file);
}

std::vector<u8> HeightMapBytes() {
  talv::fixtures::MhvGrid grid;
  grid.width = 2;
  grid.height = 2;
  // Heights sit on cell corners, so 2 by 2 cells need 3 * 3 = 9 of them.
  grid.heights.assign(9, 0.5f);
  return talv::fixtures::WriteMhvFile(grid);
}

orgl::CResource* ReadHeightMap(orgl::IInputStream* stream, orgl::IMemoryAllocator* allocator) {
  return orgl::CreateHeightMapCollision(stream, allocator);
}

class TerrainTest : public talv::testing::GfxTest {
 protected:
  // Terrains are released here and not in the tests, so a test that stops at a failed ASSERT
  // doesn't leak them. The hook is global, and clearing it keeps one test's hook from reaching the
  // next.
  void ReleaseObjects() override {
    for (CBlendMapTerrain* t : loaded) orgl::ReleaseResourceRef(t);
    loaded.clear();
    orgl::g_CreateTerrainCollisionHook = nullptr;
  }
  CBlendMapTerrain* Load(const std::vector<u8>& bytes, orgl::IMemoryAllocator* temp = nullptr) {
    orgl::CByteArrayInputStream stream;
    EXPECT_TRUE(stream.Open(bytes.data(), 0, bytes.size()));
    CBlendMapTerrain* t = CBlendMapTerrain::CreateBlendMapTerrain(&stream, device, nullptr, temp, nullptr);
    if (t) {
      loaded.push_back(t);
      // Checked only for loads that succeed. A loader that skipped or misjudged a block could
      // still return a terrain, and the leftover bytes would show it.
      EXPECT_EQ(stream.GetPosition(), bytes.size()) << "the whole file is read";
    }
    return t;
  }
  CBlendMapTerrain* Load(const VfrvFile& file) { return Load(talv::fixtures::WriteVfrvFile(file)); }
  std::vector<u8> ReadBack(orgl::CDX11VertexStream* stream) {
    const u8* p = static_cast<const u8*>(stream->Lock(orgl::kLockRead));
    // Copied before Unlock, because the locked pointer may not be used after it.
    std::vector<u8> bytes(p, p + stream->GetSize());
    stream->Unlock();
    return bytes;
  }
  std::vector<CBlendMapTerrain*> loaded;
};

TEST_F(TerrainTest, EveryVersionReadsItsTableSizes) {
  struct Case {
    u32 version;
    bool accepted;
    bool flagsWord;  // the count table starts with the flags
  };
  // The values sit on both sides of each limit: 0x3032342F is one below the lowest accepted
  // version, 0x30323731 is one above the highest, and 0x30323631 comes right after the last
  // version without a flags word.
  const Case cases[] = {{0x3032342F, false, false}, {0x30323430, true, false}, {0x30323630, true, false},
                        {0x30323631, true, true},   {0x30323730, true, true},   {0x30323731, false, true}};
  for (const Case& c : cases) {
    VfrvFile file = VfrvQuadtree(2, 32.0f);
    file.version = c.version;
    file.flags = c.flagsWord ? 1 : 0;
    // Set for every version, including those without a flags word, where the loaded terrain must
    // still report no extensions.
    file.layerExts = {{0.25f, 4.0f}};
    CBlendMapTerrain* t = Load(file);
    ASSERT_EQ(t != nullptr, c.accepted) << std::hex << c.version;
    if (!t) continue;
    // Two levels make one root and four leaves, hence five nodes.
    EXPECT_EQ(t->GetCount(orgl::eTERRAIN_NODES), 5u);
    EXPECT_EQ(t->GetLeafNodeCount(), 4u);
    EXPECT_EQ(t->GetDesc().LodLevels(), 2);
    EXPECT_EQ(t->GetRoot()->centre[0], 16.0f);
    if (c.flagsWord) {
      ASSERT_NE(t->GetLayerExtensions(), nullptr);
      EXPECT_EQ(t->GetLayerExtensions()[0].heightMapScale[1], 4.0f);
    } else {
      EXPECT_EQ(t->GetLayerExtensions(), nullptr);
    }
  }
}

TEST_F(TerrainTest, WithoutFlagBitZeroThereAreNoLayerExtensions) {
  VfrvFile file = VfrvQuadtree(2, 32.0f);
  file.layerExts = {{0.25f, 4.0f}};  // not written
  CBlendMapTerrain* t = Load(file);
  ASSERT_NE(t, nullptr);
  // The extensions depend on the flag alone. A loader that tried to read them anyway would take
  // the bytes of the next table for them.
  EXPECT_EQ(t->GetLayerExtensions(), nullptr);
}

TEST_F(TerrainTest, NodesAreLinkedAndMissingChildrenStayNull) {
  VfrvFile file = VfrvQuadtree(2, 32.0f);
  file.nodes.pop_back();
  // The slots are shuffled so that slot order differs from file order, which shows that links
  // follow the stored index. -1 marks an empty slot; -2 is refused in the malformed cases.
  file.nodes[0].children = {2, -1, 1, 3};
  file.nodes[3].flags = 4;  // no geometry
  CBlendMapTerrain* t = Load(file);
  ASSERT_NE(t, nullptr);
  const orgl::S_TERRAIN_NODE* root = t->GetRoot();
  ASSERT_TRUE(root->IsInner());
  orgl::S_TERRAIN_NODE* const* children = root->Children();
  EXPECT_EQ(children[1], nullptr);
  ASSERT_NE(children[0], nullptr);
  // The leaves of a 32-unit quadtree are 16 wide, so their centres lie at 8 and 24.
  EXPECT_EQ(children[0]->centre[0], 24.0f);  // file node 2
  EXPECT_EQ(children[2]->centre[0], 8.0f);   // file node 1
  EXPECT_FALSE(children[3]->HasGeometry());
  // Linking turns child indices into pointers but leaves the chunk as an index into the chunk
  // table.
  EXPECT_EQ(children[0]->chunk, 2);
  EXPECT_EQ(t->GetLeafNodeCount(), 3u);
}

TEST_F(TerrainTest, ChunkIndexOffsetsAreDividedByTheIndexSize) {
  // Only 2 selects two-byte indices. The odd values 0 and 7 load as well and count as four-byte
  // ones.
  for (const u8 indexSize : {u8{2}, u8{4}, u8{0}, u8{7}}) {
    VfrvFile file = VfrvQuadtree(2, 32.0f);
    talv::fixtures::VfrvSetIndexSize(&file, indexSize);
    file.chunks[1].indexByteOffset = 12;
    CBlendMapTerrain* t = Load(file);
    ASSERT_NE(t, nullptr);
    // The byte offset 12 becomes index 12 / 2 = 6 for two-byte indices and 12 / 4 = 3 for the
    // other sizes.
    EXPECT_EQ(t->GetChunks()[1].firstIndex, indexSize == 2 ? 6u : 3u) << int{indexSize};
    // The vertex offset is not divided: it stays in bytes, 64 for each chunk before this one.
    EXPECT_EQ(t->GetChunks()[1].vertexOffset, 64u);
    EXPECT_EQ(t->GetChunks()[1].level, 0);
    EXPECT_EQ(t->GetDraws()[1].indexCount, 3u);
  }
}

TEST_F(TerrainTest, StreamsAndTexturesReachTheDevice) {
  VfrvFile file = VfrvQuadtree(2, 32.0f);
  file.blocks[0] = TextureBytes(2);
  file.blocks[1] = TextureBytes(1);
  file.blocks[2] = TextureBytes(3);
  file.blocks[4] = TextureBytes(1);
  // The load must give the same result with and without a temporary allocator. The first terrain
  // is still alive while the second one loads.
  for (orgl::IMemoryAllocator* temp : {static_cast<orgl::IMemoryAllocator*>(nullptr), Heap()}) {
    CBlendMapTerrain* t = Load(talv::fixtures::WriteVfrvFile(file), temp);
    ASSERT_NE(t, nullptr);
    ASSERT_NE(t->GetVertexStream().stream, nullptr);
    EXPECT_EQ(ReadBack(t->GetVertexStream().stream), file.vertexData);
    EXPECT_EQ(t->GetVertexStream().offset, 0u);
    ASSERT_NE(t->GetIndexStream().stream, nullptr);
    EXPECT_EQ(t->GetIndexStream().stream->IndexBytes(), 2u);
    EXPECT_EQ(t->GetIndexStream().stream->m_byteSize, file.indexData.size());
    EXPECT_NE(t->GetDeclaration(), nullptr);
    EXPECT_EQ(t->GetVertexStride(), 16u);
    ASSERT_NE(t->GetLayerTextures(), nullptr);
    // The counts 2, 1, 3 and 1 tie blocks 0, 1, 2 and 4 to the layer, chunk, detail and parameter
    // textures.
    EXPECT_EQ(t->GetLayerTextures()->GetCount(), 2);
    EXPECT_EQ(t->GetChunkTextures()->GetCount(), 1);
    EXPECT_EQ(t->GetDetailTextures()->GetCount(), 3);
    EXPECT_EQ(t->GetParameterTextures()->GetCount(), 1);
    // Block 3, the height map, was left empty, so no collision is made and no hook is needed.
    EXPECT_EQ(t->GetCollision(), nullptr);
  }
}

TEST_F(TerrainTest, TheHeightMapBlockGoesThroughTheHook) {
  VfrvFile file = VfrvQuadtree(2, 32.0f);
  file.blocks[3] = HeightMapBytes();
  file.blocks[4] = TextureBytes(1);  // read after the height map
  const std::vector<u8> bytes = talv::fixtures::WriteVfrvFile(file);
  // Without a hook the block's end is unknown: the file is refused.
  EXPECT_EQ(Load(bytes), nullptr);
  orgl::g_CreateTerrainCollisionHook = &ReadHeightMap;
  CBlendMapTerrain* t = Load(bytes);
  ASSERT_NE(t, nullptr);
  EXPECT_NE(t->GetCollision(), nullptr);
  // These textures come after the height map in the file. They load only if the hook left the
  // stream exactly at the end of its own block.
  ASSERT_NE(t->GetParameterTextures(), nullptr);
  EXPECT_EQ(t->GetParameterTextures()->GetCount(), 1);
  // A hook that fails fails the load.
  orgl::g_CreateTerrainCollisionHook = [](orgl::IInputStream*, orgl::IMemoryAllocator*) -> orgl::CResource* {
    return nullptr;
  };
  EXPECT_EQ(Load(bytes), nullptr);
}

TEST_F(TerrainTest, MalformedFilesAreRefused) {
  struct Case {
    const char* what;
    std::function<void(VfrvFile&)> change;
  };
  // Limits are tried just past the edge. With five nodes and five chunks the valid indices are 0
  // to 4, so 5 is refused. Five chunks of 64 vertex bytes end at 320, so 321 is past them, and
  // five chunks of three two-byte indices end at 30, so 31 is past them.
  const Case cases[] = {
      {"wrong magic", [](VfrvFile& f) { f.magic = 0x56524657; }},
      {"one leaf fewer than the nodes have", [](VfrvFile& f) { f.leafCount = 3; }},
      {"one leaf more than the nodes have", [](VfrvFile& f) { f.leafCount = 5; }},
      {"more leaves than nodes", [](VfrvFile& f) { f.leafCount = 6; }},
      {"an inner node where a leaf was counted", [](VfrvFile& f) { f.nodes[4].flags = 1, f.leafCount = 4; }},
      {"child index past the nodes", [](VfrvFile& f) { f.nodes[0].children[2] = 5; }},
      {"negative child index", [](VfrvFile& f) { f.nodes[0].children[2] = -2; }},
      {"child naming the root", [](VfrvFile& f) { f.nodes[0].children[2] = 0; }},
      {"child with two parents", [](VfrvFile& f) { f.nodes[0].children[2] = 1; }},
      {"node chunk past the chunks", [](VfrvFile& f) { f.nodes[3].chunk = 5; }},
      {"negative node chunk", [](VfrvFile& f) { f.nodes[3].chunk = -1; }},
      {"chunk info past the infos", [](VfrvFile& f) { f.chunks[2].info = 1; }},
      {"negative chunk info", [](VfrvFile& f) { f.chunks[2].info = -1; }},
      {"draw range past the draws", [](VfrvFile& f) { f.chunks[4].end = 2; }},
      {"group end past the chunk's end", [](VfrvFile& f) { f.chunks[0].morph2End = 2; }},
      {"four layer references", [](VfrvFile& f) { f.draws[1].layerCount = 4; }},
      {"layer index past the layers", [](VfrvFile& f) { f.draws[1].layers[0] = 1; }},
      {"four vertex elements", [](VfrvFile& f) { f.elementCount = 4; }},
      {"no vertex elements", [](VfrvFile& f) { f.elementCount = 0; }},
      {"vertex offset past the vertex data", [](VfrvFile& f) { f.chunks[1].vertexOffset = 5 * 64 + 1; }},
      {"index offset past the index data", [](VfrvFile& f) { f.chunks[1].indexByteOffset = 31; }},
      {"a texture block that is not a texture file", [](VfrvFile& f) { f.blocks[0] = {1, 2, 3, 4}; }},
  };
  // Shows that the unchanged file loads, so each refusal below is down to the one change its case
  // makes.
  ASSERT_NE(Load(VfrvQuadtree(2, 32.0f)), nullptr);
  for (const Case& c : cases) {
    // A fresh file for each case, so that changes don't add up and hide which one was refused.
    VfrvFile file = VfrvQuadtree(2, 32.0f);
    c.change(file);
    EXPECT_EQ(Load(file), nullptr) << c.what;
  }
}

TEST_F(TerrainTest, EveryShortFileIsRefused) {
  VfrvFile file = VfrvQuadtree(2, 32.0f);
  // An embedded block makes some of the cuts fall inside a texture file and not only inside the
  // terrain's own tables.
  file.blocks[0] = TextureBytes(1);
  const std::vector<u8> bytes = talv::fixtures::WriteVfrvFile(file);
  ASSERT_NE(Load(bytes), nullptr);
  // The step grows with the size: 1 up to size 16, then 2 from 16 to 18, and 11 at size 160. Short
  // prefixes are tried densely, longer ones are sampled, and the full length is left out because
  // it must load.
  for (size_t size = 1; size < bytes.size(); size += 1 + size / 16)
    EXPECT_EQ(Load(std::vector<u8>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size))), nullptr)
        << size;
}

TEST_F(TerrainTest, DepthOffsetFollowsTheDepthFormat) {
  // Compares exact bit patterns, so an offset that is off by one in the last place fails. The
  // memcpy reads the float's bits without breaking the aliasing rules.
  const auto bits = [](f32 v) {
    u32 b;
    std::memcpy(&b, &v, 4);
    return b;
  };
  struct Case {
    u32 format;
    u32 offset;
  };
  // Formats 74, 5 and 109 share one offset. Format 0 gets the same offset as 20.
  const Case cases[] = {{74, 0x395AC000}, {5, 0x395AC000}, {109, 0x395AC000}, {20, 0x37800080}, {0, 0x37800080}};
  for (const Case& c : cases) EXPECT_EQ(bits(CBlendMapTerrain::DepthOffsetForFormat(c.format)), c.offset) << c.format;

  CBlendMapTerrain* t = Load(VfrvQuadtree(1, 8.0f));
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->GetFlags() & 1, 1u);
  // The load works out the offset itself from the device's depth format, so the two must agree
  // without the test setting anything.
  EXPECT_EQ(t->GetDepthOffset(), CBlendMapTerrain::DepthOffsetForFormat(device->GetDepthFormat()));
  EXPECT_EQ(t->GetTypeId(), 549u);
}

}  // namespace
