// Reads arbitrary bytes as a common action table: a table is only taken when
// its count fits, and every record it gives lies inside the bytes.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "game/battle/character_action.h"
#include "tools/testing/fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The loader hands over heap blocks: keep the copy aligned like one.
  std::vector<ActionParam> block(size / sizeof(ActionParam) + 1);
  if (size) std::memcpy(block.data(), data, size);
  const std::span<const u8> bytes(reinterpret_cast<const u8*>(block.data()), size);
  const auto table = ReadActionParamFile(bytes);
  if (!table) return 0;
  CCharaAction action;
  action.ownTable = *table;
  action.secondTable = *table;
  u32 sum = 0;
  for (u32 id = 0; id < 1000; ++id) {
    if (const ActionParam* p = action.GetActionParam(id)) {
      const u8* at = reinterpret_cast<const u8*>(p);
      if (at < bytes.data() || at + sizeof(ActionParam) > bytes.data() + bytes.size()) std::abort();
      sum += p->actionId;
    }
  }
  return sum == 0xFFFFFFFFu ? 1 : 0;
}

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  std::vector<std::uint8_t> two(16 + 2 * sizeof(ActionParam), 0);
  two[0] = 2;
  two[16] = 7;
  return {two, std::vector<std::uint8_t>(16, 0)};
}
