// Terrain files come from stage files: any bytes must be refused or give a
// terrain whose quadtree, records and streams a display-list build can walk,
// and releasing it must return every byte to the heaps.
#include <algorithm>
#include <vector>

#include "engine/collision/height_map.h"
#include "engine/gfx/device.h"
#include "engine/scene/camera.h"
#include "engine/scene/terrain_display_list.h"
#include "tools/fixtures/mhv_file.h"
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

orgl::CResource* ReadFuzzHeightMap(orgl::IInputStream* stream, orgl::IMemoryAllocator* allocator) {
  return orgl::CreateHeightMapCollision(stream, allocator);
}

volatile u32 g_terrainSink;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  orgl::CDX11GraphicsDevice* device = talv::FuzzGraphicsDevice();
  orgl::IMemoryAllocator* heap = orgl::g_pSystem->GetAllocator();
  const u64 used = heap->GetUsedSize();
  const u64 deviceUsed = device->GetAllocator()->GetUsedSize();
  orgl::g_CreateTerrainCollisionHook = &ReadFuzzHeightMap;
  CCappedTerrainCallback callback;
  orgl::CByteArrayInputStream stream;
  stream.Open(data ? data : reinterpret_cast<const u8*>(""), 0, size);
  if (orgl::CBlendMapTerrain* terrain =
          orgl::CBlendMapTerrain::CreateBlendMapTerrain(&stream, device, nullptr, nullptr, &callback)) {
    const u32 capacity = std::clamp(terrain->GetLeafNodeCount(), 1u, 4096u);
    if (orgl::CTerrainDisplayList* list = orgl::CTerrainDisplayList::Create(capacity, nullptr)) {
      orgl::CCamera camera;
      camera.SetupAndUpdate({-20, 40, -20, 1}, {32, 0, 32, 1}, {0, 1, 0, 0}, 0.0f, 1.0f, 1.0f, 1000.0f, 1.5f, 0.0f);
      const orgl::S_FLOAT_MATRIX44 identity{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
      u32 sum = 0;
      for (const f32 scale : {terrain->ComputeLodScale(list, camera.fieldOfView), 0.0f}) {
        if (!terrain->BuildDisplayList(list, camera, identity, scale)) __builtin_trap();
        for (u32 i = 0; i < list->GetCount(); ++i) {
          const orgl::S_TERRAIN_DISPLAY_ENTRY& e = list->GetEntries()[i];
          sum += list->ClassifyEntry(i, e.chunk->level) + e.chunk->end;
          sum += terrain->GetChunkInfos()[e.chunk->info].detailTexture;
          for (u32 d = 0; d < e.chunk->end; ++d) {
            const orgl::S_TERRAIN_DRAW& draw = terrain->GetDraws()[e.chunk->firstDraw + d];
            for (u32 k = 0; k < draw.layerCount; ++k) sum += terrain->GetLayers()[draw.layers[k]].flags;
          }
        }
      }
      g_terrainSink = sum;
      orgl::ReleaseResourceRef(list);
    }
    orgl::ReleaseResourceRef(terrain);
  }
  orgl::g_CreateTerrainCollisionHook = nullptr;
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
  grid.heights.assign(4, 1.0f);
  full.blocks[3] = WriteMhvFile(grid);
  full.blocks[4] = WriteTextureFile(texture);
  seeds.push_back(WriteVfrvFile(full));
  return seeds;
}
