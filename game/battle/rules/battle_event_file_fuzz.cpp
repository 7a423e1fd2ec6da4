// Reads arbitrary event files: a malformed file is refused without reading
// past its end; a built set's condition trees evaluate within their records
// and the cache, and every layout accessor (the officer groups too) stays
// inside its table.
#include <cstdlib>
#include <vector>

#include "game/battle/rules/battle_event_system.h"
#include "game/battle/rules/battle_event_test_support.h"
#include "game/battle/rules/event_conditions.h"
#include "game/battle/rules/event_support.h"
#include "game/battle/state/battle_state.h"
#include "tools/testing/fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const u8> file(data, size);
  g_BattleGlobals.gameMode = size % 4;
  std::unique_ptr<CBattleEventSet> set = CBattleEventSet::Build(file, g_BattleGlobals.gameMode);
  if (!set) return 0;
  if (set->states.size() != set->events.size()) std::abort();
  CEventConditionCache cache;
  CEventActionRunner runner;
  for (CBattleEvent& e : set->events) {
    e.context = {set.get(), &runner, &cache};
    if (e.kind > 9) std::abort();
    (void)EvaluateEventConditions(e, cache, false);
    (void)RecheckEvent(e);
  }
  for (u32 i = 0; i < 40; ++i) {
    (void)GetLayoutRecordA(set->layout.get(), i);
    (void)GetLayoutRecordB(set->layout.get(), i);
    (void)GetLayoutRecordF(set->layout.get(), i);
    S_OFFICER_GROUP group;
    if (GetOfficerGroup(set->layout.get(), i, &group) != (i < GetOfficerGroupCount(set->layout.get()))) std::abort();
    (void)GetLayoutRecordA0(set->layoutMode0.get(), i);
    (void)IsCellInArea(set->layout.get(), i, i % 33, i % 31);
  }
  return 0;
}

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  ::test::EventSpec gate{.skip = 1, .flags = 4, .conditions = {{255, 2}, {49, 0}, {24, 0, 1, 2}}};
  ::test::EventSpec fired{.next = 0, .kind = 6, .conditions = {{254, 1}, {14, 0, 1}}, .actions = {{1, 65}, {100}}};
  // Every condition class once, under one any-of node, with officer 256, 257 and 5 operands.
  ::test::EventSpec classes{.conditions = {{254, kConditionClassCount}}};
  for (u16 id = 0; id < kConditionClassCount; ++id) {
    const u16 officer = id % 3 == 0 ? 256 : id % 3 == 1 ? 257 : 5;
    classes.conditions.push_back({id, officer, 1, 2, 3, 4, 1, 1, 1});
  }
  return {::test::BuildEventFixture({gate, fired}, 3, {{1, 2}, {31, 31}}), ::test::BuildEventFixture({classes}, 2)};
}
