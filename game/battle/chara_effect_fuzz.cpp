// Reads arbitrary bytes as the effect definition file: every list it takes
// lies inside the bytes and the copy never outgrows them.
#include <cstdlib>
#include <vector>

#include "game/battle/chara_effect.h"
#include "tools/testing/fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto defs = CCharaEffectDefinitions::Read(std::span<const u8>(data, size));
  if (!defs) return 0;
  size_t total = 0;
  u32 sum = 0;
  for (u32 n = 0; n < defs->GetListCount(); ++n) {
    for (const CharaEffectDef& d : defs->GetList(n)) sum += d.effectId;
    total += defs->GetList(n).size();
  }
  if (total * sizeof(CharaEffectDef) > size) std::abort();
  return sum == 0xFFFFFFFFu ? 1 : 0;
}

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  // Two lists: list 0 with one definition, list 1 empty.
  std::vector<std::uint8_t> file(12 + 16 + 96 + 16, 0);
  file[0] = 2;
  file[4] = 12;
  file[8] = 12 + 16 + 96;
  file[12] = 1;
  return {file};
}
