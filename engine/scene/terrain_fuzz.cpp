// Terrain files come from stage files: any bytes must be refused or give a
// terrain whose quadtree, records and streams a display-list build can walk
// and whose display list draws through a terrain shader in modes 0 and 1,
// and releasing it must return every byte to the heaps.
#include <algorithm>
#include <vector>

#include "engine/collision/height_map.h"
#include "engine/gfx/device.h"
#include "engine/scene/camera.h"
#include "engine/scene/terrain_display_list.h"
#include "engine/shader/shader_state_manager.h"
#include "engine/shader/terrain_shader.h"
#include "tools/fixtures/mhv_file.h"
#include "tools/fixtures/terrain_shaders.h"
#include "tools/fixtures/texture_file.h"
#include "tools/fixtures/vfrv_file.h"
#include "tools/testing/fuzz.h"
#include "tools/testing/fuzz_device.h"

namespace {

// Streams of at most 1 MiB, so a file claiming gigabytes costs nothing.
class CCappedTerrainCallback final : public orgl::ICreateTerrainCallBack {
 public:
  bool CreateVertexStream(orgl::S_TERRAIN_VERTEX_STREAM* out, u32 size, orgl::IMemoryAllocator* temp,
                          orgl::IInputStream* stream, orgl::CDX11GraphicsDevice* device) override {
    // The size is the one the file claims. A claim of exactly 1048576 bytes still goes on to the
    // base class, and 1048577 returns false before the base class is called.
    if (size > kCap) return false;
    return ICreateTerrainCallBack::CreateVertexStream(out, size, temp, stream, device);
  }
  bool CreateIndexStream(orgl::S_TERRAIN_INDEX_STREAM* out, u32 size, u32 format, orgl::IMemoryAllocator* temp,
                         orgl::IInputStream* stream, orgl::CDX11GraphicsDevice* device) override {
    if (size > kCap) return false;
    return ICreateTerrainCallBack::CreateIndexStream(out, size, format, temp, stream, device);
  }

 private:
  static constexpr u32 kCap = 1u << 20;
};

// Installed as the collision hook for the length of one input. A terrain with a height map block
// is refused when no hook is set, so without this the fuzzer would never get past such a block.
orgl::CResource* ReadFuzzHeightMap(orgl::IInputStream* stream, orgl::IMemoryAllocator* allocator) {
  return orgl::CreateHeightMapCollision(stream, allocator);
}

// The sums and key counts end up here because a volatile store can't be optimised away. Without it
// the compiler could drop the reads that produce them, and those reads are what is being tested.
volatile u32 g_terrainSink;

// Technique keys of the fixture shader set: the default and one of each kind.
const std::vector<u32> kFuzzTerrainKeys = {0x10000000u, 0x1001u, 0x2002u, 0x3003u, 0x4004u, 0x0110u};

template <class T>
orgl::CBlendMapTerrainShader* MakeFuzzTerrainShader(orgl::CDX11GraphicsDevice* device, const char* name) {
  const std::vector<u8> bytes =
      talv::fixtures::WriteShaderFile(talv::fixtures::TerrainShaderSpec(kFuzzTerrainKeys, name));
  orgl::CByteArrayInputStream stream;
  stream.Open(bytes.data(), 0, bytes.size());
  // Every stage binding is made now, so that drawing allocates nothing that stays.
  orgl::CShader* shader =
      orgl::CreateShader<T>(device, orgl::CShaderFile::Load(&stream, nullptr, nullptr), 0, nullptr, nullptr, true);
  // The shader comes from a fixture and not from the input, so a failure here means the set-up is
  // broken and no input could be judged.
  if (!shader) __builtin_trap();
  // The cast holds only while T is CBlendMapTerrainShader or derives from it.
  return static_cast<orgl::CBlendMapTerrainShader*>(shader);
}

// The shaders live as long as the process: a plain one with the layered and
// tessellation options and a physically based one.
struct S_FUZZ_TERRAIN_SHADERS {
  orgl::CBlendMapTerrainShader* plain;
  orgl::CBlendMapTerrainShader* physicallyBased;
};
const S_FUZZ_TERRAIN_SHADERS& FuzzTerrainShaders(orgl::CDX11GraphicsDevice* device) {
  // Built once, on the first call, with that call's device. Later calls return the same pair
  // whatever device they pass.
  static const S_FUZZ_TERRAIN_SHADERS shaders = [device] {
    // Asked for inside the one-time step, so that memory it takes for good is taken before an
    // input's heap readings.
    if (!orgl::CShaderStateManager::GetInstance(device, nullptr)) __builtin_trap();
    return S_FUZZ_TERRAIN_SHADERS{
        MakeFuzzTerrainShader<orgl::CBlendMapTerrainShader>(device, "terrainRtt2Tss"),
        MakeFuzzTerrainShader<orgl::CPhysicallyBasedBlendMapTerrainShader>(device, "terrain")};
  }();
  return shaders;
}

// Draws the list in modes 1 and 0 when the shader resolves the records' ids.
void DrawFuzzTerrain(orgl::CBlendMapTerrain* terrain, orgl::CTerrainDisplayList* list,
                     orgl::CDX11GraphicsDevice* device) {
  const S_FUZZ_TERRAIN_SHADERS& shaders = FuzzTerrainShaders(device);
  orgl::CBlendMapTerrainShader* shader =
      terrain->GetDesc().IsPhysicallyBased() ? shaders.physicallyBased : shaders.plain;
  // A false return is an accepted outcome, for a terrain whose record ids the shader doesn't
  // resolve. It is then released undrawn.
  if (!terrain->SetShader(shader)) return;
  terrain->Draw(device, list);
  terrain->DrawWithTextures(device, list, nullptr, nullptr, nullptr);
  device->ResetList();
  u32 keys[8];
  // The size is passed in bytes: eight keys of four bytes make 32.
  g_terrainSink = terrain->CollectDrawKeys(keys, sizeof keys);
  // The shaders outlive the terrain, so the terrain must be able to let go of its shader before it
  // is released.
  if (!terrain->SetShader(nullptr)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  orgl::CDX11GraphicsDevice* device = talv::FuzzRecordingDevice();
  // Must come before the heap readings below. The shaders stay for the life of the process, and if
  // the first input built them after the readings, the final check would take them for a leak.
  FuzzTerrainShaders(device);
  orgl::IMemoryAllocator* heap = orgl::g_pSystem->GetAllocator();
  const u64 used = heap->GetUsedSize();
  const u64 deviceUsed = device->GetAllocator()->GetUsedSize();
  orgl::g_CreateTerrainCollisionHook = &ReadFuzzHeightMap;
  CCappedTerrainCallback callback;
  orgl::CByteArrayInputStream stream;
  // A fuzzer may pass a null pointer with size 0. The stream then gets a non-null pointer and a
  // length of 0.
  stream.Open(data ? data : reinterpret_cast<const u8*>(""), 0, size);
  if (orgl::CBlendMapTerrain* terrain =
          orgl::CBlendMapTerrain::CreateBlendMapTerrain(&stream, device, nullptr, nullptr, &callback)) {
    // A terrain with no leaves still gets a list of one entry, and one with 10000 leaves gets
    // 4096, so the list can be smaller than the leaf count.
    const u32 capacity = std::clamp(terrain->GetLeafNodeCount(), 1u, 4096u);
    if (orgl::CTerrainDisplayList* list = orgl::CTerrainDisplayList::Create(capacity, nullptr)) {
      orgl::CCamera camera;
      camera.SetupAndUpdate({-20, 40, -20, 1}, {32, 0, 32, 1}, {0, 1, 0, 0}, 0.0f, 1.0f, 1.0f, 1000.0f, 1.5f, 0.0f);
      const orgl::S_FLOAT_MATRIX44 identity{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
      u32 sum = 0;
      // Both scales are worked out before the loop starts. The second pass rebuilds the same list
      // with scale 0, so that is the list drawn afterwards.
      for (const f32 scale : {terrain->ComputeLodScale(list, camera.fieldOfView), 0.0f}) {
        if (!terrain->BuildDisplayList(list, camera, identity, scale)) __builtin_trap();
        for (u32 i = 0; i < list->GetCount(); ++i) {
          const orgl::S_TERRAIN_DISPLAY_ENTRY& e = list->GetEntries()[i];
          sum += list->ClassifyEntry(i, e.chunk->level) + e.chunk->end;
          sum += terrain->GetChunkInfos()[e.chunk->info].detailTexture;
          // The end is counted from the chunk's first draw, not from the start of the table:
          // firstDraw 12 with end 6 reads records 12 to 17.
          for (u32 d = 0; d < e.chunk->end; ++d) {
            const orgl::S_TERRAIN_DRAW& draw = terrain->GetDraws()[e.chunk->firstDraw + d];
            for (u32 k = 0; k < draw.layerCount; ++k) sum += terrain->GetLayers()[draw.layers[k]].flags;
          }
        }
      }
      g_terrainSink = sum;
      DrawFuzzTerrain(terrain, list, device);
      // The list goes first because its entries point at chunks that belong to the terrain.
      orgl::ReleaseResourceRef(list);
    }
    orgl::ReleaseResourceRef(terrain);
  }
  orgl::g_CreateTerrainCollisionHook = nullptr;
  // This runs for refused files too, so a load that gives up half way must also have returned what
  // it took from both heaps.
  if (heap->GetUsedSize() != used || device->GetAllocator()->GetUsedSize() != deviceUsed) __builtin_trap();
  return 0;
}

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  using namespace talv::fixtures;
  std::vector<std::vector<u8>> seeds;
  seeds.push_back(WriteVfrvFile(VfrvQuadtree(3, 64.0f)));
  VfrvFile old = VfrvQuadtree(2, 32.0f);
  old.version = 0x30323430u;
  seeds.push_back(WriteVfrvFile(old));
  VfrvFile full = VfrvQuadtree(2, 32.0f);
  full.flags = 1;
  full.layerExts = {{1.0f, 2.0f}};
  GtFile texture;
  texture.textures = {GtPlain(2, 2, 1)};
  full.blocks[0] = WriteTextureFile(texture);
  MhvGrid grid;
  // Four heights are the corners of a single cell, by the same (width + 1) * (height + 1) rule
  // that gives a 2 by 2 grid nine.
  grid.heights.assign(4, 1.0f);
  full.blocks[3] = WriteMhvFile(grid);
  full.blocks[4] = WriteTextureFile(texture);
  seeds.push_back(WriteVfrvFile(full));
  // Chunks of every textured kind with records of every technique kind.
  VfrvFile drawn = VfrvQuadtree(2, 32.0f);
  drawn.layers.assign(3, {});
  drawn.blocks[0] = WriteTextureFile(texture);
  drawn.draws.clear();
  // The five nonzero ids are all among the fixture shader's keys, which lets the shader resolve
  // these records and the seed reach the draw calls.
  const u16 ids[] = {0, 0x1001, 0x2002, 0x3003, 0x4004, 0x0110};
  for (u32 i = 0; i < drawn.chunks.size(); ++i) {
    VfrvChunk& chunk = drawn.chunks[i];
    chunk.firstDraw = 6 * i;
    chunk.end = 6;
    // The ends split the six records into groups: 0 to 2 layered, 3 for the first morph, 4 for the
    // second, and 5 for the rest up to end.
    chunk.layeredEnd = 3;
    chunk.morph1End = 4;
    chunk.morph2End = 5;
    // Bit 0 is set for every chunk and the next two bits cycle with the index: chunks 0 to 4 get
    // 1, 3, 5, 7 and 1.
    chunk.flags = static_cast<u8>(1 | (i % 4) << 1);
    for (u32 d = 0; d < 6; ++d)
      drawn.draws.push_back({ids[d], static_cast<u8>(d == 5 ? 0x4E : 0x0E), 0, 3, {0, 1, 2}, 0, 3});
  }
  seeds.push_back(WriteVfrvFile(drawn));
  drawn.desc[79] = 1;
  seeds.push_back(WriteVfrvFile(drawn));
  return seeds;
}
