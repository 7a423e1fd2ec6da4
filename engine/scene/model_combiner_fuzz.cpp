// The combiner follows counts and indices of model files from the archives
// across records the parser checks one by one: any two files must be
// refused or combine into exactly the announced bytes, which parse again.
#include <vector>

#include "engine/scene/model_combiner.h"
#include "tools/fixtures/model_file.h"
#include "tools/testing/fuzz.h"
#include "tools/testing/fuzz_heap.h"

namespace {

// Input: u8 palette limit, then the two files.
std::vector<u8> Input(u8 limit, const std::vector<u8>& a, const std::vector<u8>& b) {
  return talv::JoinFuzzFilePair({limit}, a, b);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  orgl::CMemoryAllocator& heap = talv::FuzzHeap();
  talv::FuzzFilePair pair;
  if (size < 1 || !talv::SplitFuzzFilePair(data + 1, size - 1, &pair)) return 0;
  const std::vector<u8>& a = pair.first;
  const std::vector<u8>& b = pair.second;
  const void* files[2] = {a.data(), b.data()};
  const u32 sizes[2] = {static_cast<u32>(a.size()), static_cast<u32>(b.size())};
  orgl::S_MODEL_COMBINER_DESC desc;
  desc.modelFileData = files;
  desc.modelFileSizes = sizes;
  desc.partCount = 2;
  desc.paletteLimit = data[0];
  if (orgl::CModelCombiner* combiner = orgl::CModelCombiner::Create(&desc, &heap)) {
    std::vector<u8> out(combiner->GetModelFileSize());
    orgl::CByteArrayOutputStream stream;
    stream.Open(out.data(), 0, out.size());
    if (!combiner->Write(&stream, nullptr) || stream.GetPosition() != out.size()) __builtin_trap();
    orgl::ReleaseOwnedResource(combiner);
    orgl::scenegraphutil::CMcModelFile parsed;
    if (!parsed.Parse(out.data(), out.size(), &heap)) __builtin_trap();
  }
  if (heap.CountUsedBlocks() != 0) __builtin_trap();
  return 0;
}

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  using namespace talv::fixtures;
  McMeshSpec plain;
  McMeshSpec skinned;
  skinned.skinned = true;
  skinned.records = true;
  skinned.submeshes = 2;
  skinned.alternateName = "SM";
  McMeshSpec strip;
  strip.primitiveKind = 4;
  strip.indexBits = 32;
  strip.meshKind = 1;
  strip.binding = 3;
  return {Input(32, WriteModelFile(McMeshModel(plain)), WriteModelFile(McMeshModel(skinned))),
          Input(0, WriteModelFile(McMeshModel(skinned)), WriteModelFile(McMeshModel(strip))),
          Input(1, WriteModelFile(McMeshModel(strip)), WriteModelFile(McSampleModel()))};
}
