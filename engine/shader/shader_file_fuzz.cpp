// Shader-set files come from the archives: any bytes must be refused or give
// a file whose every table, list, name and bytecode record can be read, and
// whose release returns every byte to the heap.
#include <cstdlib>
#include <memory>

#include "engine/shader/pb_shader.h"
#include "engine/shader/shader_file.h"
#include "tools/fixtures/effect_shader_set.h"
#include "tools/fixtures/game_shader_files.h"
#include "tools/fixtures/shader_file.h"
#include "tools/fixtures/war_map_folder.h"
#include "tools/testing/fuzz.h"

namespace {

// Built once, on the first call, and shared by each later input in the process. Because the same
// heap comes back each time, a byte kept by one input would still be counted at the end of the
// next.
orgl::CMemoryAllocator& Heap() {
  static orgl::CMemoryAllocator heap;
  static bool ready = [] {
    // Bounded: a file claiming gigabytes fails to allocate.
    constexpr u64 kSize = 16u << 20;
    // 16 MiB, held until the process ends, because the static heap keeps working inside it.
    static u8* const block = new u8[kSize];
    return heap.Initialize(block, kSize, orgl::kHeapAlignLog2, orgl::kHeapClassShift, orgl::kHeapClassCount);
  }();
  if (!ready) std::abort();
  return heap;
}

// Volatile, so the store of the sum must happen and the compiler can't drop the reads that feed
// it.
volatile u32 g_sink;

// Walks the file through its accessors and adds up what it finds. The total means nothing; the
// point is that each byte the file claims to hold is touched, so a bad pointer or length faults
// here. An index below its own count that fails to resolve is a trap, not a skip. The unsigned sum
// may wrap freely.
void ReadEverything(const orgl::CShaderFile& f) {
  u32 sum = 0;
  for (const char* c = f.GetName(); *c; ++c) sum += u8(*c);
  for (u32 k = 0; k < orgl::CShaderFile::kStateKinds; ++k)
    for (u32 r = 0; r < f.GetStateBlockCount(k); ++r) {
      // The pointer is used unchecked: a row below the count has to resolve, and a null would
      // fault on the first byte read.
      const u8* record = f.GetStateBlock(k, r);
      for (u32 b = 0; b < f.GetStateBlockSize(k); ++b) sum += record[b];
    }
  // An offset that names no list is skipped, because a file may have no extra or compute list. A
  // texture without a name is passed over in the same way.
  auto list = [&](u32 offset) {
    u32 count = 0, extra = 0;
    if (!f.GetTextureList(offset, &count, &extra)) return;
    for (u32 t = 0; t < count; ++t)
      for (const char* c = f.GetTextureName(offset, t); c && *c; ++c) sum += u8(*c);
  };
  for (u32 i = 0; i < f.CountPassEntries(); ++i) {
    orgl::S_SHADER_PASS_ENTRY e;
    if (!f.GetPassEntry(i, &e)) __builtin_trap();
    list(e.textureList);
  }
  list(f.GetExtraTextureList());
  list(f.GetComputeTextureList());
  for (u32 i = 0; i < f.GetAccessoryCount(); ++i) {
    orgl::S_SHADER_ACCESSORY_DESC d;
    if (!f.GetAccessory(i, &d) || !d.name) __builtin_trap();
    // The accessor ends this loop by refusing the first index past the last option, so it is the
    // accessor's own bound that is tried here, not the descriptor's count.
    for (u32 o = 0, h = 0, v = 0; f.GetAccessoryOption(d, o, &h, &v); ++o) sum += h + v;
  }
  for (u32 s = 0; s < orgl::eSFS_COUNT; ++s)
    for (u32 i = 0; i < f.GetShaderCount(s); ++i) {
      // A record of zero bytes must still give a non-null pointer.
      u32 size = 0;
      const u8* code = f.GetBytecode(s, i, &size);
      if (!code) __builtin_trap();
      for (u32 b = 0; b < size; ++b) sum += code[b];
    }
  // The physically based shaders' option read (effect shader sets carry it).
  u32 count = 1;
  bool branch = false;
  if (orgl::ReadMultiAmbientSpecularMapOption(&f, &count, &branch)) sum += count + (branch ? 1 : 0);
  // 48 bytes, the twelve words FindStateBlock0 reads and the longest request of the six;
  // FindStateBlock4 reads 40. One buffer therefore serves them all. The first four bytes read as
  // the word 0x04030201, which sets some flags in each masked request.
  const u8 request[48] = {1, 2, 3, 4, 0, 0, 0, 0, 9};
  bool exact = false;
  // A search with no match gives -1. The cast to unsigned lets a negative total join the sum
  // without trouble.
  sum += u32(f.FindStateBlock0(request, &exact) + f.FindStateBlock1(request, &exact) +
             f.FindStateBlock2(request, &exact) + f.FindStateBlock3(request, &exact) +
             f.FindStateBlock4(request, &exact) + f.FindStateBlock5(request, &exact));
  g_sink = sum;
}

}  // namespace

// Loads one input, reads it if it was accepted, and then checks the heap in both cases. Refused
// input takes the same final check, so a load that fails halfway must also have given back what it
// took.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  orgl::CMemoryAllocator& heap = Heap();
  orgl::CByteArrayInputStream stream;
  // An input with null data is replaced by a non-null pointer, so the stream is not opened on
  // null.
  stream.Open(data ? data : reinterpret_cast<const u8*>(""), 0, size);
  if (orgl::CShaderFile* f = orgl::CShaderFile::Load(&stream, &heap, nullptr)) {
    ReadEverything(*f);
    orgl::ReleaseOwnedResource(f);
  }
  if (heap.GetUsedSize() != 0) __builtin_trap();
  return 0;
}

// Gives the fuzzer well-formed files to mutate, so that it starts beyond the header checks and
// reaches the tables, the accessories and the option readers.
std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  using talv::fixtures::ShaderFileLayout;
  std::vector<std::vector<std::uint8_t>> seeds;
  for (ShaderFileLayout layout : {ShaderFileLayout::S2G1000, ShaderFileLayout::S2G2000, ShaderFileLayout::S2G3000,
                                  ShaderFileLayout::LHSV7110})
    seeds.push_back(talv::fixtures::WriteShaderFile(talv::fixtures::SampleShaderFileSpec(layout)));
  // The widest layout is the one that stores the extra and compute list words; for the others the
  // loader fills both with 0xFFFFFFFF. This seed sets both and also keeps its name inside the
  // header.
  talv::fixtures::ShaderFileSpec spec = talv::fixtures::SampleShaderFileSpec(ShaderFileLayout::S2G3000);
  spec.extraTextureList = 1;
  spec.computeTextureList = 2;
  spec.inlineName = true;
  seeds.push_back(talv::fixtures::WriteShaderFile(spec));
  // Effect shader sets with and without the "MultiAmbientSpecularMap" record.
  talv::fixtures::EffectShaderSetOptions effect;
  seeds.push_back(talv::fixtures::WriteEffectShaderSet(effect));
  // The options object is reused, so multiAmbient stays on for the last seed, which differs from
  // this one only in withCount.
  effect.multiAmbient = true;
  seeds.push_back(talv::fixtures::WriteEffectShaderSet(effect));
  effect.withCount = false;
  seeds.push_back(talv::fixtures::WriteEffectShaderSet(effect));
  // A model row's file naming the fog, weathering and clustered-light accessories with options.
  spec = talv::fixtures::GameShaderFileSpec(0, 24, false);
  spec.accessories = {talv::fixtures::NamedShaderFileAccessory("HeightFog", {{"LayerNum", 1}}),
                      talv::fixtures::NamedShaderFileAccessory("VolumetricFog"),
                      talv::fixtures::NamedShaderFileAccessory("Weathering", {{"DirtMode", 0}}),
                      talv::fixtures::NamedShaderFileAccessory("ClusterLightList", {{"ClusterSize", 64},
                                                                                    {"ClusterZNum", 16},
                                                                                    {"IndicesSlot", 20},
                                                                                    {"PositionsSlot", 21},
                                                                                    {"AttributesSlot", 22},
                                                                                    {"FadeOut", 1}})};
  seeds.push_back(talv::fixtures::WriteShaderFile(spec));
  // A body row's file whose programs declare the billboard's and the
  // G-buffer's constants, naming output, decal, lighting and billboard records.
  spec = talv::fixtures::GameShaderFileSpec(0, 24, nullptr, {{"mBbL2W", 3}, {"mBbL2P", 3}, {"BbDir", 0}},
                                            {{"mITW2V", 4}});
  // The spec was assigned afresh above, so this list replaces the accessories of the new spec and
  // nothing of the previous seed remains.
  spec.accessories = {
      talv::fixtures::NamedShaderFileAccessory("MRT", {{"RT1", 1}, {"RT2", 8}}),
      talv::fixtures::NamedShaderFileAccessory("GBuffer", {{"ShaderType", 7}, {"DepthInMRT", 1}, {"MRTNum", 3}}),
      talv::fixtures::NamedShaderFileAccessory("RenderStateControl", {{"Color", 1}, {"Depth", 1}, {"Blending", 3}}),
      talv::fixtures::NamedShaderFileAccessory("ClusterDecalList", {{"IndicesSlot", 23},
                                                                    {"PositionsSlot", 24},
                                                                    {"AttributesSlot", 25},
                                                                    {"ClusterSize", 64},
                                                                    {"ClusterZNum", 16}}),
      talv::fixtures::NamedShaderFileAccessory("Rim", {{"Target", 1}}),
      talv::fixtures::NamedShaderFileAccessory("Billboard", {{"Type", 1}, {"Switch", 1}, {"S3D", 0}})};
  seeds.push_back(talv::fixtures::WriteShaderFile(spec));
  // The war map's static-illumination and calm-water sets.
  for (u32 index : {0u, talv::fixtures::kWarMapCalmWaterShader})
    seeds.push_back(talv::fixtures::WarMapSceneShaderFile(index));
  return seeds;
}
