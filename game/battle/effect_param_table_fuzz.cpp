// Arbitrary bytes as an effect parameter table file: the load refuses it and
// leaves the table empty, or packs it so that every record's header and
// parts lie inside the entries and every map entry names a record or the
// count; the file and the arrays go back to their heaps.
#include <vector>

#include "game/battle/effect_param_table.h"
#include "game/data/fake_file_source.h"
#include "tools/fixtures/battle_params.h"
#include "tools/testing/fuzz.h"
#include "tools/testing/fuzz_heap.h"

namespace {

namespace fx = talv::fixtures;
constexpr u32 kFuzzEffectFile = 9605;

struct SEffectFuzzWorld {
  CFakeFileSource source{&talv::FuzzFileHeap()};
  SEffectFuzzWorld() { SetGameDataFileSource(&source, &talv::FuzzHeap()); }
};

}  // namespace

// Input: the action map's length (one byte), then the file.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static SEffectFuzzWorld w;
  if (size < 1) return 0;
  w.source.Set(kFuzzEffectFile, std::vector<u8>(data + 1, data + size));
  std::vector<u32> map(data[0]);
  const u32 mainBlocks = talv::FuzzHeap().CountUsedBlocks(), fileBlocks = talv::FuzzFileHeap().CountUsedBlocks();
  CEffectParamTable* table = CreateEffectParamTable(&talv::FuzzHeap());
  if (!table) __builtin_trap();
  if (LoadEffectParamTable(table, kFuzzEffectFile, map.data(), static_cast<u32>(map.size()), nullptr)) {
    const u32 count = GetEffectParamRecordCount(table);
    for (u32 m : map)
      if (m > count) __builtin_trap();
    for (u32 r = 0; r < count; ++r) {
      const EffectParamHeader* h = GetEffectParamHeader(table, r);
      if (!h || !(h->presentMask & 1)) __builtin_trap();
      for (u32 part = 1; part < EffectParamRecord::kParts; ++part) {
        const EffectParamEntry* e = FindPackedPart(h, part);
        if (e && (e < table->entries || e >= table->entries + table->entryCount)) __builtin_trap();
      }
    }
  } else if (GetEffectParamRecordCount(table) != 0 || table->entries || table->index) {
    __builtin_trap();
  }
  DestroyEffectParamTable(table);
  if (talv::FuzzHeap().CountUsedBlocks() != mainBlocks || talv::FuzzFileHeap().CountUsedBlocks() != fileBlocks)
    __builtin_trap();
  return 0;
}

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  fx::ParamRecord a = fx::DefaultEffectParamRecord(0, 1, 2), b = fx::DefaultEffectParamRecord(2, 1, 3);
  b.Put<f32>(20, 2.f).Put<f32>(56, 1.f).Put<u16>(110, 20);
  std::vector<u8> seed = {6};
  const std::vector<u8> file = fx::WriteParamRecordFile({a, b, fx::DefaultEffectParamRecord(2, 4, 5)});
  seed.insert(seed.end(), file.begin(), file.end());
  std::vector<u8> empty = {3};
  const std::vector<u8> none = fx::WriteParamRecordFile({});
  empty.insert(empty.end(), none.begin(), none.end());
  return {seed, empty};
}
