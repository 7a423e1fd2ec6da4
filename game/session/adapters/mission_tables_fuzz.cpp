// The battle's objective slots are filled from event data (ids, states,
// message texts and numbers) and restored from suspend records: any bytes
// there must give the result screen mission tables whose numbers the page
// finds only below 15, whose texts end inside their bytes and whose count
// walks no number past the slots.
#include <cstring>
#include <vector>

#include "game/session/adapters/menu.h"
#include "game/battle/state/battle_state.h"
#include "game/menu/menu_battle_results.h"
#include "game/menu/result/result_pages.h"
#include "tools/testing/fuzz.h"

namespace {

// Copies the next bytes of the input over `field` (zeros past its end).
template <class T>
void Fill(T& field, const std::uint8_t*& data, std::size_t& size) {
  std::memset(&field, 0, sizeof field);
  const std::size_t n = size < sizeof field ? size : sizeof field;
  if (n) std::memcpy(&field, data, n);
  data += n;
  size -= n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  SBattleGlobals& g = g_BattleGlobals;
  g = SBattleGlobals();
  Fill(g.objectiveId, data, size);
  Fill(g.objectiveState, data, size);
  Fill(g.objectiveRecord, data, size);
  Fill(g.objectiveTitle, data, size);
  Fill(g.objectiveText, data, size);
  IMenuBattleResults* results = adapters::MenuServices().battle->BattleResults();
  if (!results) __builtin_trap();
  const u32 missions = results->ScenarioMissionCount();
  SMenuMissionTables tables;
  std::memset(static_cast<void*>(&tables), 0xAB, sizeof tables);  // nothing of the caller's survives
  results->MissionTables(tables);
  if (missions > SMenuMissionTables::kSlots || tables.count > SMenuMissionTables::kSlots) __builtin_trap();
  if ((missions == 0) != (tables.count == 0)) __builtin_trap();
  u32 found = 0;
  for (u32 n = 0; n < SMenuMissionTables::kSlots; ++n) found += FindMission(tables, n) != nullptr;
  for (const SMenuMission& m : tables.slots) {
    if (std::memchr(m.title, 0, sizeof m.title) == nullptr) __builtin_trap();
    if (std::memchr(m.description, 0, sizeof m.description) == nullptr) __builtin_trap();
    if (m.number < SMenuMissionTables::kSlots && m.number >= tables.count) __builtin_trap();
  }
  if (found > missions) __builtin_trap();
  g = SBattleGlobals();
  return 0;
}

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  // Objectives 0-2 in slots 0, 1 and 3 (accomplished, failed, hidden), the
  // others free; full titles and texts with no end inside their bytes.
  std::vector<std::uint8_t> seed;
  const auto put = [&seed](const void* p, std::size_t n) {
    const auto* b = static_cast<const std::uint8_t*>(p);
    seed.insert(seed.end(), b, b + n);
  };
  u32 ids[kBattleObjectiveSlots], states[kBattleObjectiveSlots];
  for (u32 s = 0; s < kBattleObjectiveSlots; ++s) {
    ids[s] = 0xFFFFFFFFu;
    states[s] = 6;
  }
  ids[0] = 0, ids[1] = 1, ids[3] = 2, ids[4] = 40;
  states[0] = 1, states[1] = 2;
  put(ids, sizeof ids);
  put(states, sizeof states);
  u32 records[kBattleObjectiveSlots][7] = {};
  records[0][0] = 1, records[0][1] = 12, records[0][2] = 70;
  put(records, sizeof records);
  seed.insert(seed.end(), kBattleObjectiveSlots * (64 + 384), 'M');
  return {seed, {}};
}
