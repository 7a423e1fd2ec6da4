// The field event manager's per-frame search: SearchNearby over 216 AI
// commands, people spread around the player, each with a talk record, beside
// a plain nearest-point search over the same positions (the floor of a walk
// over the table).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "game/ai/ai_command.h"
#include "game/battle/character.h"
#include "game/battle/state/battle_state.h"
#include "game/battle/state/officer_record.h"
#include "game/battle/state/troop_record.h"
#include "game/data/fake_file_source.h"
#include "game/event/event_services.h"
#include "game/event/field/field_event_manager.h"
#include "game/event/field/field_event_slots_test_support.h"
#include "game/event/field/field_world_fake.h"
#include "game/event/event_role_fakes.h"

using test::s_eventFakes;

namespace {

// Both benchmarks build one of these, so they search identical positions. The manager is a raw
// pointer made from heap and world; the destructor body destroys it while those members still
// exist.
struct SearchWorld {
  CTestHeap heap;
  CFakeFieldWorld world;
  std::unique_ptr<CAiCommandTable> table = std::make_unique<CAiCommandTable>();
  std::vector<CCharacter> characters = std::vector<CCharacter>(kAiCommandCount);
  std::vector<CTroop> troops = std::vector<CTroop>(kAiCommandCount);
  std::vector<COfficer> officers = std::vector<COfficer>(kAiCommandCount);
  CFieldEventManager* manager = nullptr;

  SearchWorld() {
    s_eventFakes.Reset();
    s_eventFakes.persons.personTalk = [](const COfficer* o, SFieldPersonTalk* out) {
      // Roles cycle through 1 to 5 by person number: person 7 gets 1 + 7 % 5 = 3.
      out->role = 1 + o->person % 5;
      out->greeting = 100;
      out->personIndex = static_cast<i32>(o->person);
      return true;
    };
    g_BattleGlobals.gameMode = 0;
    g_pAiCommandTable = table.get();
    world.params[0] = 300.0f;
    world.params[1] = 90.0f;
    world.params[2] = 0.0f;
    world.params[17] = 150.0f;
    // The vectors get their full size up front and must not grow afterwards, because the commands,
    // troops and characters hold raw pointers into them.
    for (u32 i = 0; i < kAiCommandCount; ++i) {
      CAiCommand& c = table->commands[i];
      c.inUse = 1;
      c.character = &characters[i];
      c.troop = &troops[i];
      troops[i].officer = &officers[i];
      officers[i].person = i;
      // Spreads people on a spiral: the angle grows by 0.37 radians a step while the radius runs
      // from 50 to 1610 and restarts every 40. Command 41 lands at radius 50 + 1 * 40 = 90.
      const f32 a = static_cast<f32>(i) * 0.37f, r = 50.0f + static_cast<f32>(i % 40) * 40.0f;
      characters[i].m_position = {r * std::sin(a), 0.0f, r * std::cos(a), 1.0f};
      characters[i].m_groundPosition = characters[i].m_position;
      characters[i].m_stats.aiCommand = &c;
    }
    table->commands[0].flags = 1;  // the player at (0, 50) facing +z
    // Replaces the loop's (0, 0, 50) for character 0 with the origin, the centre the other radii
    // are measured from.
    characters[0].m_position = characters[0].m_groundPosition = {0.0f, 0.0f, 0.0f, 1.0f};
    manager = CFieldEventManager::Create(&heap, world);
    if (!manager) std::abort();
    PutFieldEventsInSlots(manager);
  }
  ~SearchWorld() {
    // The slots let go of the manager before it is destroyed, and the global table pointer is
    // cleared before the table member frees its memory.
    TakeFieldEventsFromSlots();
    CFieldEventManager::Destroy(manager);
    g_pAiCommandTable = nullptr;
    g_EventServices = {};
  }
};

void BM_FieldSearchNearby(benchmark::State& state) {
  SearchWorld w;
  for (auto _ : state) {
    // Clearing is part of the timed work, as is finding the player commands again.
    w.manager->ClearInteraction();
    w.manager->FindPlayerCommands();
    w.manager->SearchNearby(1.0f / 60.0f);
    benchmark::DoNotOptimize(w.manager->GetInteraction().distance);
  }
}
BENCHMARK(BM_FieldSearchNearby);

void BM_PlainNearestPoint(benchmark::State& state) {
  SearchWorld w;
  for (auto _ : state) {
    const orgl::S_FLOAT_VECTOR4 at = w.characters[0].m_position;
    f32 best = 1e30f;
    u32 index = 0;
    // Starts at 1 because character 0 is the searcher and would win at distance 0.
    for (u32 i = 1; i < kAiCommandCount; ++i) {
      const orgl::S_FLOAT_VECTOR4& p = w.characters[i].m_position;
      // Squared distance on the ground plane keeps the same order without a square root; radius 50
      // gives about 2500.
      const f32 dx = p.x - at.x, dz = p.z - at.z, d = dx * dx + dz * dz;
      if (d < best) {
        best = d;
        index = i;
      }
    }
    benchmark::DoNotOptimize(index);
  }
}
BENCHMARK(BM_PlainNearestPoint);

}  // namespace
