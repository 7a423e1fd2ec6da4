// Restores arbitrary event snapshots into each kind of event system set up
// from a fixture file, runs 60 frames and captures again: indexes outside
// the loaded sets, message classes past the table and a full pool are
// dropped, and the capture stays inside its block.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "game/battle/rules/battle_event_test_support.h"
#include "game/battle/rules/battle_managers.h"
#include "game/battle/rules/battle_text_test_support.h"
#include "game/battle/rules/event_snapshot.h"
#include "game/battle/rules/officer_table.h"
#include "game/battle/rules/scenario_event_system.h"
#include "game/battle/state/battle_state.h"
#include "game/data/fake_file_source.h"
#include "game/data/game_data_table.h"
#include "tools/testing/fuzz.h"
#include "game/battle/rules/battle_managers_test_support.h"

namespace {

// Events with harmless actions: counters in game modes 1-3, re-arming in
// game mode 0 (action 0 reads as 111).
std::vector<u8> FixtureFile(u16 action) {
  // The first event has two conditions and three actions, the others one action each. All of them
  // use the caller's action number, so FixtureFile(1) goes with game mode 1 and FixtureFile(0)
  // with game mode 0.
  const std::vector<::test::EventSpec> events = {
      {.kind = 1, .conditions = {{255, 1}, {0}}, .actions = {{action, 1, 2}, {action, 0}, {action, 3, 1}}},
      {.kind = 4, .actions = {{action, 2}}},
      {.kind = 6, .actions = {{action, 1}}},
      {.kind = 9, .flags = 1, .actions = {{action, 0}}}};
  return ::test::BuildEventFixture(events);
}

// Data built once and reused by every input: the heaps and file source, one fixture file per kind
// of system, and the capture buffer.
struct SnapshotFuzzWorld {
  CGameDataTestEnvironment env;
  std::vector<u8> battleFile = FixtureFile(1);
  std::vector<u8> scenarioFile = FixtureFile(0);
  // The 32 extra bytes leave room for the guard byte that Check writes just past the snapshot.
  std::vector<u8> out = std::vector<u8>(kEventSnapshotSize + 32);
  SnapshotFuzzWorld() {
    AddMinimalGameData(env.source);
    env.source.Set(kEventLineFileId, ::test::BuildLineFile({}));
    // Without tables and managers no input could run, so a failed set-up ends the process at once.
    if (!LoadGameDataTables() || !::test::InstallBattleManagers(&env.mainHeap)) std::abort();
    g_pOfficerTable->SetCount(8);
  }
};

// Built on the first call, so the fuzz entry and the seed builder share one world whichever runs
// first.
SnapshotFuzzWorld& World() {
  static SnapshotFuzzWorld world;
  return world;
}

// Restores the block, advances the system by one second of frames, then captures it. The capture
// must return exactly the end of the block and leave the byte behind it alone; a null result
// aborts as well.
void Check(IEventSystem& system, const std::vector<u8>& block, std::vector<u8>& out) {
  RestoreEventSnapshotFrom(block.data(), system);
  for (u32 f = 0; f < 60; ++f) {
    // The static cast in the other branch holds because the callers pass only these two kinds of
    // system.
    if (auto* battle = dynamic_cast<CBattleEventSystem*>(&system)) battle->Update(1.0f / 60);
    else static_cast<CScenarioEventSystem&>(system).Update(1.0f / 60);
  }
  // Set again before each capture, because the buffer is reused between inputs.
  out[kEventSnapshotSize] = 0xA5;
  if (CaptureEventSnapshot(out.data(), system) != out.data() + kEventSnapshotSize) std::abort();
  if (out[kEventSnapshotSize] != 0xA5) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  SnapshotFuzzWorld& world = World();
  // The restore takes a whole block, so short input is padded with zeros and long input is cut.
  // Empty input skips the copy, as its data pointer may be null.
  std::vector<u8> block(kEventSnapshotSize, 0);
  if (size > 0) std::memcpy(block.data(), data, std::min<size_t>(size, kEventSnapshotSize));

  // Clears what the previous run left in the globals, then picks the mode that matches the battle
  // file.
  g_BattleGlobals = SBattleGlobals{};
  g_BattleGlobals.gameMode = 1;
  if (!CBattleEventSystem::Create(&world.env.mainHeap, &world.env.mainHeap, &world.env.fileHeap, {16, 10, 8}))
    std::abort();
  // The same file twice gives two sets, so set indexes 0 and 1 exist and 2 is already outside.
  const std::span<const u8> battleFiles[] = {world.battleFile, world.battleFile};
  if (!GetBattleEventSystem()->SetUp(battleFiles)) std::abort();
  Check(*GetBattleEventSystem(), block, world.out);
  CBattleEventSystem::Destroy();

  g_BattleGlobals = SBattleGlobals{};
  g_BattleGlobals.gameMode = 0;
  if (!CScenarioEventSystem::Create(&world.env.mainHeap, &world.env.mainHeap, &world.env.fileHeap, {16, 10, 8}))
    std::abort();
  const std::span<const u8> scenarioFiles[] = {world.scenarioFile, world.scenarioFile};
  if (!GetScenarioEventSystem()->SetUp(scenarioFiles)) std::abort();
  // The same bytes go through the scenario system too, so one input covers both kinds.
  Check(*GetScenarioEventSystem(), block, world.out);
  CScenarioEventSystem::Destroy();
  return 0;
}

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  // A snapshot of a filled system of each kind.
  SnapshotFuzzWorld& world = World();
  std::vector<std::vector<std::uint8_t>> seeds;
  // Game mode 1 yields the battle block first, then game mode 0 the scenario block.
  for (u32 mode : {1u, 0u}) {
    g_BattleGlobals = SBattleGlobals{};
    g_BattleGlobals.gameMode = mode;
    IEventSystem* system = nullptr;
    const std::span<const u8> files[] = {mode ? world.battleFile : world.scenarioFile,
                                         mode ? world.battleFile : world.scenarioFile};
    if (mode) {
      if (!CBattleEventSystem::Create(&world.env.mainHeap, &world.env.mainHeap, &world.env.fileHeap, {16, 10, 8}) ||
          !GetBattleEventSystem()->SetUp(files))
        std::abort();
      system = GetBattleEventSystem();
    } else {
      if (!CScenarioEventSystem::Create(&world.env.mainHeap, &world.env.mainHeap, &world.env.fileHeap, {16, 10, 8}) ||
          !GetScenarioEventSystem()->SetUp(files))
        std::abort();
      system = GetScenarioEventSystem();
    }
    // The loop number serves as set, event index and force class: set 0 queues its event 0 (kind
    // 1) and set 1 its event 1 (kind 4).
    for (u32 set = 0; set < 2; ++set) {
      CBattleEvent* e = system->GetEventSet(set)->GetEvent(set);
      // The context is filled before the push, because the queue is given its address.
      e->context = {system->GetEventSet(set), system->GetActionRunner(), system->GetConditionCache()};
      e->fire = {set, set, set, 0};
      (void)system->GetQueue()->Push(e->kind, e, &e->context, 1.0f);
    }
    if (SBattleMessageSlot* slot = system->GetMessageManager()->TakeFreeSlot()) {
      *slot = {nullptr, 9, 3, 1, 2, 3, 4, 5, 6};
      (void)system->GetQueue()->Push(3, system->GetMessageManager(), slot, 2.0f);
    }
    std::vector<u8> block(kEventSnapshotSize);
    (void)CaptureEventSnapshot(block.data(), *system);
    seeds.push_back(block);
    if (mode) CBattleEventSystem::Destroy();
    else CScenarioEventSystem::Destroy();
  }
  return seeds;
}
