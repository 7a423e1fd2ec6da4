// The combiner follows counts and indices of model files from the archives
// across records the parser checks one by one: any two files must be
// refused or combine into exactly the announced bytes, which parse again.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/scene/model_combiner.h"
#include "tools/fixtures/model_file.h"
#include "tools/testing/fuzz.h"

namespace {

// Input: u8 palette limit, u32 size of the first file, the first file, the second.
constexpr size_t kHeadSize = 5;

std::vector<u8> Input(u8 limit, const std::vector<u8>& a, const std::vector<u8>& b) {
  std::vector<u8> input = {limit};
  for (u32 i = 0; i < 4; ++i) input.push_back(static_cast<u8>(a.size() >> (8 * i)));
  input.insert(input.end(), a.begin(), a.end());
  input.insert(input.end(), b.begin(), b.end());
  return input;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static std::vector<u8> memory(8u << 20);
  static orgl::CMemoryAllocator heap;
  if (!heap.IsInitialized() && !heap.Initialize(memory.data(), memory.size(), 4, 4, 16)) std::abort();
  if (size < kHeadSize) return 0;
  u32 split;
  std::memcpy(&split, data + 1, 4);
  const size_t rest = size - kHeadSize;
  if (split > rest) split = static_cast<u32>(rest);
  // Each file in its own block, so that a read past one is caught.
  const std::vector<u8> a(data + kHeadSize, data + kHeadSize + split);
  const std::vector<u8> b(data + kHeadSize + split, data + size);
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
