// Sets commands up over arbitrary troop effect images, person state bytes,
// game modes, kind flags and model kinds: the copied byte tells exactly
// whether the troop's set (fewer than 4 effects) was taken, a copied set
// keeps no id past the table, and the field mount's rule never chooses a
// state id above 39 (the person's own id stays below 40 or reads as none).
#include <cstdlib>
#include <cstring>
#include <deque>
#include <vector>

#include "game/ai/ai_command.h"
#include "game/ai/ai_fuzz_support.h"
#include "game/ai/ai_role_fakes.h"
#include "game/ai/ai_troop_spawn.h"
#include "game/battle/character.h"
#include "game/battle/rules/battle_managers.h"
#include "game/battle/rules/officer_table.h"
#include "game/battle/rules/troop_table.h"
#include "game/battle/rules/unit_effect_set.h"
#include "game/battle/state/battle_state.h"
#include "game/data/fake_file_source.h"
#include "game/data/person_data.h"
#include "tools/testing/fuzz.h"

namespace {

// A deque, because emplace_back at its end leaves the existing elements where they are: the
// pointers handed to commands stay valid while further members spawn.
std::deque<CCharacter> g_characters;
// This and the next flag carry an input's choices into the fake callbacks, whose lambdas capture
// nothing.
u32 g_kindFlags = 0;
bool g_progressBit0 = false;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  AiFuzzTables();
  // Bytes 96 to 99 choose the model kind, two flag bits, the game mode and the person's byte 28.
  // The effect image is copied from the front of the input.
  if (size < 100) return 0;
  // State left by the previous input would change slot use and counts, so each run starts from
  // empty tables.
  ResetOfficerTable(g_pOfficerTable);
  ResetTroopTable(g_pTroopTable);
  ResetAiCommandTable(g_pAiCommandTable);
  g_characters.clear();
  ModelSetParams params{};
  params.category = data[96];
  g_kindFlags = (data[97] & 1) ? kCharaKindLarge : 0u;
  g_progressBit0 = (data[97] & 2) != 0;
  g_BattleGlobals.gameMode = data[98] % 4;
  ::test::ResetAiFakes();
  // A lambda without captures can name a static local but not `params`. The pointer is set again
  // on each call and is good until that call returns.
  static ModelSetParams* s_params;
  s_params = &params;
  ::test::FakeAiTroops().spawnCharacter = [](CAiCommand*, u32, u32) {
    CCharacter* c = &g_characters.emplace_back();
    c->m_kindFlags = g_kindFlags;
    c->m_bodyVisual.modelParams = s_params;
    return c;
  };
  ::test::FakeAiGameData().progressBit = [](u32 n) { return n == 0 && g_progressBit0; };

  S_PERSON_RECORD person{};
  reinterpret_cast<u8*>(&person)[28] = data[99];
  COfficer* officer = g_pOfficerTable->Get(0);
  officer->state = eOS_IN_USE | eOS_PLACED;
  officer->side = 1;
  CTroop* troop = g_pTroopTable->Get(0);
  troop->flags = eTF_IN_USE;
  troop->officer = officer;
  troop->side = 1;
  troop->personRecord = troop->memberRecord = &person;
  officer->firstTroop = troop;
  std::memcpy(troop->effectSet, data, sizeof troop->effectSet);
  CUnitEffectSet stored;
  LoadUnitEffectSet(&stored, troop->effectSet);
  // Worked out from the same image before the spawn, as the expected answer: 3 stored effects are
  // copied, 4 are not.
  const bool copies = CountUnitEffects(&stored) < 4;

  if (SpawnTroop(troop, false, false)) {
    const CAiCommand* c = troop->firstCommand;
    if (!c || c->effectsFromTroop != (copies ? 1 : 0)) std::abort();
    if (CountUnitEffects(&c->effects) != (copies ? CountUnitEffects(&stored) : 0u)) std::abort();
    for (u8 id : c->effects.ids)
      if (id > kUnitEffectEmpty) std::abort();
    if (c->stateId != kAiStateNone && c->stateId > 39) std::abort();
    // The check runs one way: when the mount rule holds the state must be 39, but 39 without it is
    // accepted, since the person's own id may be 39 too.
    const bool evades = g_BattleGlobals.gameMode == 3 && g_kindFlags && !g_progressBit0 && params.category != 15;
    if (evades && c->stateId != 39) std::abort();
    DespawnTroop(troop, false, 0, 1);
  }
  ::test::ResetAiFakes();
  return 0;
}

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  AiFuzzTables();
  std::vector<std::vector<std::uint8_t>> seeds;
  // 3 and 4 stand on either side of the copy limit.
  for (u32 count : {0u, 3u, 4u, 13u}) {
    CUnitEffectSet set;
    for (u32 i = 0; i < count; ++i) {
      set.ids[i] = static_cast<u8>(i);
      set.timers[i] = 5.0f;
    }
    u8 stored[96];
    StoreUnitEffectSet(&set, stored);
    std::vector<u8> seed(stored, stored + sizeof stored);
    // Model kind 0, two flag bits, mode 3 and person byte 7. The counts 0, 3, 4 and 13 give flag
    // bytes 0, 3, 0 and 1, so the seed of 13 effects is the one that meets the field mount's rule;
    // that of 3 has the kind flag too, but also the progress bit that blocks it.
    seed.insert(seed.end(), {0, static_cast<u8>(count & 3), 3, 7});
    seeds.push_back(seed);
  }
  return seeds;
}
