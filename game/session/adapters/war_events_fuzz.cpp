// The war record page's event entries in the program: any bytes handed over
// as a scenario's event data (a second war's after the first) either build
// the page's own battle event system or leave none, and releasing the lists
// gives back everything the system made.
//
// Input: a u16 (little-endian), the first war's event data size; its data,
// then the second war's.
#include <algorithm>
#include <cstddef>
#include <vector>

#include "game/session/adapters/menu.h"
#include "game/battle/rules/battle_event_system.h"
#include "game/battle/rules/battle_event_test_support.h"
#include "game/battle/rules/battle_text.h"
#include "game/battle/rules/battle_text_test_support.h"
#include "game/data/fake_file_source.h"
#include "game/menu/menu_services.h"
#include "tools/testing/fuzz.h"

namespace {

struct S_WAR_EVENT_WORLD {
  S_WAR_EVENT_WORLD() { env.source.Set(kEventLineFileId, ::test::BuildLineFile({})); }
  CGameDataTestEnvironment env;
  SMenuServices menu = adapters::MenuServices();
};

S_WAR_EVENT_WORLD& World() {
  static S_WAR_EVENT_WORLD* world = new S_WAR_EVENT_WORLD();  // kept to the end: targets may run at exit
  return *world;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  S_WAR_EVENT_WORLD& w = World();
  const std::size_t split = 2 + std::min<std::size_t>(data[0] | std::size_t{data[1]} << 8, size - 2);
  const std::vector<u8> first(data + 2, data + split), second(data + split, data + size);
  for (const std::vector<u8>* events : {&first, &second}) {
    const bool loaded = w.menu.warEvents->LoadWarEventData(events->data(), static_cast<u32>(events->size()));
    if (loaded != (GetBattleEventSystem() != nullptr)) __builtin_trap();
    if (loaded && (GetBattleEventSystem()->GetEventSetCount() != 1 || !g_pBattleTextManager)) __builtin_trap();
  }
  w.menu.warEvents->ReleaseWarEventLists();
  if (GetBattleEventSystem() || w.env.mainHeap.GetUsedSize() != 0 || w.env.fileHeap.GetUsedSize() != 0)
    __builtin_trap();
  return 0;
}

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  const std::vector<u8> file = ::test::BuildEventFixture({{}, {}});
  std::vector<u8> seed = {static_cast<u8>(file.size() & 0xFF), static_cast<u8>(file.size() >> 8)};
  seed.insert(seed.end(), file.begin(), file.end());
  seed.insert(seed.end(), file.begin(), file.end());
  return {seed};
}
