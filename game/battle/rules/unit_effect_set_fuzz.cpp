// Reads arbitrary stored unit effect sets (the 96 bytes a troop's suspend
// record carries): every id past the table becomes an empty slot, the set
// counts down and refolds without reading past the effect table, and a
// stored set reads back as it was written.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "game/battle/rules/unit_effect_set.h"
#include "game/data/fake_file_source.h"
#include "game/data/game_data_table.h"
#include "tools/testing/fuzz.h"

namespace {

struct EffectFuzzWorld {
  CGameDataTestEnvironment env;
  EffectFuzzWorld() {
    AddMinimalGameData(env.source);
    if (!LoadGameDataTables()) std::abort();
  }
};

EffectFuzzWorld& FuzzWorld() {
  static EffectFuzzWorld world;
  return world;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzWorld();
  u8 stored[96] = {};
  if (size) std::memcpy(stored, data, std::min<std::size_t>(size, sizeof(stored)));
  CUnitEffectSet set;
  LoadUnitEffectSet(&set, stored);
  for (u8 id : set.ids)
    if (id > kUnitEffectEmpty) std::abort();
  if (CountUnitEffects(&set) > kUnitEffectSlots) std::abort();
  // The command's copy rule reads the count; a dormant troop's stored set
  // runs down in place and reads back without an id past the table, and
  // once its longest time has passed nothing is left, whatever the times
  // said (no number runs out; an endless time never does).
  u8 dormant[96];
  std::memcpy(dormant, stored, sizeof dormant);
  UpdateStoredUnitEffectSet(dormant, 0.5f);
  CUnitEffectSet left;
  LoadUnitEffectSet(&left, dormant);
  if (CountUnitEffects(&left) > CountUnitEffects(&set)) std::abort();
  f32 longest = 0.0f;
  for (u32 i = 0; i < kUnitEffectSlots; ++i) {
    if (!left.IsSlotActive(i)) continue;
    if (!(left.timers[i] >= 0.0f)) std::abort();
    longest = std::max(longest, left.timers[i]);
  }
  if (std::isfinite(longest)) {
    UpdateStoredUnitEffectSet(dormant, 2.0f * longest + 1.0f);
    LoadUnitEffectSet(&left, dormant);
    if (CountUnitEffects(&left) != 0) std::abort();
  }
  UpdateUnitEffectSet(&set, 0.5f);
  if (set.dirty) std::abort();
  AddUnitEffectByTable(&set, size % 60, 3, true);
  (void)GetMaxSlotValueOfKind(&set, size % 16);
  u8 again[96];
  StoreUnitEffectSet(&set, again);
  CUnitEffectSet back;
  LoadUnitEffectSet(&back, again);
  if (std::memcmp(back.ids, set.ids, sizeof(set.ids)) != 0 || back.wordA != set.wordA) std::abort();
  return 0;
}

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  FuzzWorld();
  CUnitEffectSet set;
  AddUnitEffect(&set, 3, 10, 0, true);
  AddUnitEffect(&set, 40, 20, 5, false);
  std::vector<u8> image(96);
  u8 stored[96];
  StoreUnitEffectSet(&set, stored);
  std::memcpy(image.data(), stored, sizeof(stored));
  return {image};
}
