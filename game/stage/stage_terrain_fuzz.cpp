// Terrain files of stages: any bytes, cut into a section table, must load or
// be refused through the whole load sequence without a crash, and
// destroying the stage terrain must return every byte to the heaps.
#include <vector>

#include "engine/collision/height_map.h"
#include "engine/gfx/device.h"
#include "engine/scene/terrain.h"
#include "engine/shader/shader_state_manager.h"
#include "game/stage/stage_terrain.h"
#include "tools/fixtures/stage_file.h"
#include "tools/fixtures/terrain_shaders.h"
#include "tools/fixtures/texture_file.h"
#include "tools/fixtures/vfrv_file.h"
#include "tools/testing/fuzz.h"
#include "tools/testing/fuzz_device.h"

namespace {

// Serves the fuzz bytes as a section source. It borrows the vector, so the vector must outlive it;
// the fuzz entry declares the file before the source for that reason.
class CFuzzStageSource final : public ISTBSource {
 public:
  explicit CFuzzStageSource(const std::vector<u8>& bytes) : m_bytes(bytes) {}
  u32 ReadAt(u8* destination, u32 offset, u32 count) override {
    if (offset >= m_bytes.size()) return 0;
    // Clamps the read at the end of the data: with 10 bytes, offset 8 and count 4, n is 2. The
    // check above keeps the subtraction from wrapping.
    const u32 n = count < m_bytes.size() - offset ? count : u32(m_bytes.size() - offset);
    std::copy_n(m_bytes.data() + offset, n, destination);
    return n;
  }
  u32 GetSize() const override { return u32(m_bytes.size()); }

 private:
  const std::vector<u8>& m_bytes;
};

// Byte 0: the section count (0-7); then a u16 size per section but the
// last, which takes what is left.
std::vector<u8> BuildFuzzTerrainFile(const u8* data, size_t size) {
  std::vector<std::vector<u8>> sections;
  if (size == 0) return talv::fixtures::BuildSectionTable(sections);
  // Counts of 0 to 7 cover every case the loader tells apart, from too few sections up to a
  // separate section for set C.
  const u32 count = data[0] % 8;
  size_t at = 1;
  for (u32 i = 0; i < count; ++i) {
    size_t n = size - at;
    if (i + 1 < count) {
      // Each size sits directly before its section's bytes, low byte first. For 02 01 00 AA BB CC
      // the first section is AA and the last takes BB CC. With fewer than two bytes left the size
      // is 0 and the remaining sections are empty.
      n = at + 2 <= size ? size_t(data[at] | data[at + 1] << 8) : 0;
      at = at + 2 <= size ? at + 2 : size;
      // An oversized length is cut to what is left, so any input gives a valid table and no read
      // passes the end.
      if (n > size - at) n = size - at;
    }
    sections.emplace_back(data + at, data + at + n);
    at += n;
  }
  return talv::fixtures::BuildSectionTable(sections);
}

std::vector<u8> FuzzSectionPrefix(const std::vector<std::vector<u8>>& sections) {
  std::vector<u8> out{u8(sections.size())};
  for (size_t i = 0; i + 1 < sections.size(); ++i) {
    out.push_back(u8(sections[i].size()));
    out.push_back(u8(sections[i].size() >> 8));
  }
  for (const std::vector<u8>& s : sections) out.insert(out.end(), s.begin(), s.end());
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  orgl::CDX11GraphicsDevice* device = talv::FuzzRecordingDevice();
  // Created once per process and before the heap sizes are sampled, so its memory belongs to the
  // baseline and is not taken for a leak.
  static orgl::CShaderStateManager* const manager = orgl::CShaderStateManager::GetInstance(device, nullptr);
  if (!manager) __builtin_trap();
  // Height maps inside terrain files are read as the composition root has them read.
  orgl::g_CreateTerrainCollisionHook = &CreateTerrainCollisionReader;
  orgl::IMemoryAllocator* heap = orgl::g_pSystem->GetAllocator();
  const u64 used = heap->GetUsedSize();
  const u64 deviceUsed = device->GetAllocator()->GetUsedSize();
  const std::vector<u8> file = BuildFuzzTerrainFile(data, size);
  CFuzzStageSource source(file);
  // The null allocator makes Create use the system heap, the same one whose size is compared
  // below.
  if (CStageTerrain* terrain = CStageTerrain::Create(nullptr, nullptr)) {
    (void)terrain->LoadStageTerrainFile(device, &source);
    // Runs whether or not the load succeeded, so partly loaded terrains are checked for leaks as
    // well.
    CStageTerrain::Destroy(terrain);
  }
  device->ResetList();
  // Both heaps must be back at exactly their earlier size; the trap makes the fuzzer report the
  // input as a crash.
  if (heap->GetUsedSize() != used || device->GetAllocator()->GetUsedSize() != deviceUsed) __builtin_trap();
  return 0;
}

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  namespace fx = talv::fixtures;
  fx::VfrvFile terrain = fx::VfrvQuadtree(2, 32.0f);
  terrain.desc[79] = 1;
  fx::GtFile texture;
  texture.textures = {fx::GtPlain(2, 2, 1)};
  const std::vector<u8> shader = fx::WriteShaderFile(fx::TerrainShaderSpec({0x10000000u}));
  const std::vector<u8> textures = fx::WriteTextureFile(texture);
  const std::vector<u8> vfrv = fx::WriteVfrvFile(terrain);
  std::vector<std::vector<std::uint8_t>> seeds;
  seeds.push_back(FuzzSectionPrefix({vfrv, shader, shader, shader}));
  seeds.push_back(FuzzSectionPrefix({vfrv, shader, shader, shader, textures}));
  seeds.push_back(FuzzSectionPrefix({vfrv, shader, shader, shader, textures, textures, textures}));
  return seeds;
}
