// Atlases read the textured parts' texture files: two fixed textured models
// with any two texture files must be refused or give exactly the announced
// bytes of both files.
#include <vector>

#include "engine/scene/model_combiner.h"
#include "tools/fixtures/model_file.h"
#include "tools/fixtures/texture_file.h"
#include "tools/testing/fuzz.h"
#include "tools/testing/fuzz_heap.h"

namespace {

// Input: the two texture files.
std::vector<u8> Input(const std::vector<u8>& a, const std::vector<u8>& b) { return talv::JoinFuzzFilePair({}, a, b); }

// Part 0 maps textures 0 and 1 to slots 0 and 1, part 1 texture 0 to slot 0.
const std::vector<u8>& Model(u32 part) {
  // Built once on first use and kept for the whole run, so the texture files alone differ between
  // inputs and the pointers given to the combiner stay valid. The lambda sets the entry count
  // before the model is written; part 1 takes the default spec.
  static const std::vector<u8> models[2] = {[] {
                                              talv::fixtures::McMeshSpec spec;
                                              spec.textureEntries = 2;
                                              return talv::fixtures::WriteModelFile(talv::fixtures::McMeshModel(spec));
                                            }(),
                                            talv::fixtures::WriteModelFile(talv::fixtures::McMeshModel({}))};
  return models[part];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  orgl::CMemoryAllocator& heap = talv::FuzzHeap();
  talv::FuzzFilePair pair;
  if (!talv::SplitFuzzFilePair(data, size, &pair)) return 0;
  const std::vector<u8>& a = pair.first;
  const std::vector<u8>& b = pair.second;
  const void* models[2] = {Model(0).data(), Model(1).data()};
  const u32 modelSizes[2] = {static_cast<u32>(Model(0).size()), static_cast<u32>(Model(1).size())};
  const void* textures[2] = {a.data(), b.data()};
  const u32 textureSizes[2] = {static_cast<u32>(a.size()), static_cast<u32>(b.size())};
  orgl::S_MODEL_COMBINER_DESC desc;
  desc.modelFileData = models;
  desc.modelFileSizes = modelSizes;
  desc.textureFileData = textures;
  desc.textureFileSizes = textureSizes;
  desc.partCount = 2;
  desc.paletteLimit = 32;
  // Without the flag the texture files would not be packed into atlases, which is the code under
  // test here.
  desc.atlasFlag = 1;
  if (orgl::CModelCombiner* combiner = orgl::CModelCombiner::Create(&desc, &heap)) {
    // Both buffers have exactly the announced size: announcing too little shows as a failed write,
    // announcing too much as a position short of the end.
    std::vector<u8> model(combiner->GetModelFileSize()), texture(combiner->GetTextureFileSize());
    orgl::CByteArrayOutputStream m, t;
    m.Open(model.data(), 0, model.size());
    t.Open(texture.data(), 0, texture.size());
    if (!combiner->Write(&m, &t) || m.GetPosition() != model.size() || t.GetPosition() != texture.size())
      __builtin_trap();
    orgl::ReleaseOwnedResource(combiner);
  }
  // Placed outside the branch so that refused inputs count too: a Create that gives up halfway
  // must have returned the blocks it took.
  if (heap.CountUsedBlocks() != 0) __builtin_trap();
  return 0;
}

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  using namespace talv::fixtures;
  // The pairs differ in part 0's file: the plain one, one of version "0400", whose header has no
  // layout word, and one with layout 6, Z-order tiles. It holds two textures each time, because
  // part 0 maps two slots and an unfilled slot makes Create return null.
  GtFile a, b, old;
  a.textures = {GtPlain(4, 4, 2, 6, 4), GtPlain(3, 3, 1, 7, 8)};
  a.textures[1].extension = true;
  b.textures = {GtPlain(3, 3, 2, 6, 4)};
  old = a;
  old.version = "0400";
  GtFile z = a;
  z.platform = 6;
  return {Input(WriteTextureFile(a), WriteTextureFile(b)), Input(WriteTextureFile(old), WriteTextureFile(b)),
          Input(WriteTextureFile(z), WriteTextureFile(b))};
}
