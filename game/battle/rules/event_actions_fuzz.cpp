// Runs arbitrary action records of the objective, message, talk and
// map-reference families (ids 16, 35-57 and 89-100) through the battle event
// system over a text bank with messages, numbered and speaker lines: every
// objective id, officer, list, timer, slot, reward list, flag and text entry
// read from the record is checked against its table.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "game/battle/rules/battle_event_system.h"
#include "game/battle/rules/battle_event_test_support.h"
#include "game/battle/rules/battle_managers.h"
#include "game/battle/rules/battle_text_test_support.h"
#include "game/battle/rules/objective_table.h"
#include "game/battle/rules/officer_table.h"
#include "game/battle/rules/rules_role_fakes.h"
#include "game/battle/rules/rules_services.h"
#include "game/battle/rules/troop_table.h"
#include "game/battle/state/battle_state.h"
#include "game/battle/state/force_record.h"
#include "game/battle/state/officer_record.h"
#include "game/battle/state/troop_record.h"
#include "game/data/fake_file_source.h"
#include "game/data/game_data_table.h"
#include "tools/testing/fuzz.h"
#include "game/battle/rules/battle_managers_test_support.h"

namespace {

constexpr u32 kRecordBytes = 22;  // id byte, spare byte, ten parameters
// Limit for both events together; records beyond it are ignored.
constexpr u32 kMaxActions = 24;

// The costly part of the set-up, made once and shared by all inputs. The service table keeps
// pointers to the two fakes, so they are members and live as long as the world. What an input
// changes in the globals and units is put back by PlaceUnits.
struct ActionFuzzWorld {
  CGameDataTestEnvironment env;
  ::test::RulesHudMessagesFake hudMessagesFake;
  ::test::RulesStageMapFake stageMapFake;
  std::vector<u8> texts;
  ActionFuzzWorld() {
    AddMinimalGameData(env.source);
    env.source.Set(kEventLineFileId,
                   ::test::BuildLineFile({{}, {}, ::test::BuildTextList({"0000[AG][0000] leads", "0001[AG][0001]"}), {}}));
    if (!LoadGameDataTables() || !::test::InstallBattleManagers(&env.mainHeap)) std::abort();
    // Four more than PlaceUnits fills, so officer ids 12-15 are within the table but have no unit
    // placed.
    g_pOfficerTable->SetCount(16);
    // The literals are split after \xA0 because a hex escape takes in every hex digit that
    // follows: the 4, and the F of Ford, would otherwise become part of it.
    texts = ::test::BuildEventFile(
        {::test::BuildTextList({"0002[AG][0000] holds", "0005[AG][0003] and [AG][0001]", "0000"}),
         ::test::BuildTextList({"[101]Onward\xEF\xBC\xA0" "4", "[1934]Stand"}),
         ::test::BuildTextList({"[1][1]Take the ford\xEF\xBC\xA0" "Ford\xEF\xBC\xA0" "Title\xEF\xBC\xA0<1|2>",
                                "[0][2]Hold", "[2][0]Guard"}),
         {}, {}},
        {});
    SBattleRulesServices& s = g_BattleRulesServices;
    test::EventPostsFake(s).appendNotice = [](const SBattleNotice&) {};
    stageMapFake.routeCellDistance = [](u32, u32, u32, u32) { return 3u; };
    s.stageMap = &stageMapFake;
    // Flag numbers from 8200 up answer -1, so both kinds of answer can occur.
    test::MessageDataFake(s).gameFlag = [](u32 n) -> i32 { return n < 8200 ? 0 : -1; };
    test::MessageDataFake(s).setGameFlag = [](u32) {};
    test::MessageDataFake(s).currentStageIndex = [] { return 3u; };
    test::MessageDataFake(s).tipFlag = [](u32, u32) { return false; };
    test::MessageDataFake(s).setTipFlag = [](u32, u32) {};
    test::MessageDataFake(s).tipTextId = [](u32 entry) { return static_cast<i32>(entry); };
    test::MessageDataFake(s).stringById = [](i32) { return "tip"; };
    test::ProgressFake(s).stageRewardPoints = [] { return 6000u; };
    test::MessageDataFake(s).captionThreshold = [] { return 10u; };
    // Answers 0-199, while queueCaption below accepts ids up to 169: entry 369 gives 169, which is
    // accepted, and entry 185 gives 185, which is refused.
    test::MessageDataFake(s).captionId = [](u32 entry) { return static_cast<i32>(entry % 200); };
    hudMessagesFake.queueCaption = [](u32 id) { return id <= 169; };
    s.hudMessages = &hudMessagesFake;
    test::MessageDataFake(s).modelVariant = [](u32 entry) { return static_cast<i32>(entry); };
    test::EventStageFake(s).stageEntryOfObject = [](u32 object) { return object % 7; };
  }
};

ActionFuzzWorld& World() {
  static ActionFuzzWorld world;
  return world;
}

// Run before each input, so that a result depends on that input alone and a failure can be
// repeated from it.
void PlaceUnits() {
  g_BattleGlobals = SBattleGlobals{};
  g_BattleGlobals.gameMode = 1;
  g_BattleGlobals.difficulty = 2;
  g_BattleGlobals.playerForceCount = 2;
  g_BattleGlobals.playerCharacterIds[0] = 3;
  g_BattleGlobals.playerCharacterIds[1] = 101;
  for (u32& id : g_BattleGlobals.objectiveId) id = 0xFFFFFFFFu;
  // Officers 0-11 alternate sides and share three persons: officer 9 is on side 1 with person 100.
  // Officers 0 and 1 carry the player flag and 9 alone is placed.
  for (u32 i = 0; i < 12; ++i) {
    COfficer* o = g_pOfficerTable->Get(i);
    *o = COfficer{};
    o->state = eOS_IN_USE | (i < 2 ? u64{eOS_PLAYER1} : u64{0}) | (i == 9 ? u64{eOS_PLACED} : u64{0});
    o->side = i % 2;
    o->person = 100 + i % 3;
    CTroop* t = g_pTroopTable->Get(i);
    t->rateA = t->rateB = 1.0f;
    o->firstTroop = t;
  }
  // Forces 0 and 1 are led by officers 0 and 1, the two with the player flag, so lookups by player
  // leader have someone to find.
  for (u32 f = 0; f < 2; ++f) {
    CForce* force = g_pForceTable->Get(f);
    *force = CForce{};
    force->flags = kForceFlagActive;
    force->leader = g_pOfficerTable->Get(f);
  }
}

// Maps the record's first byte onto the covered ids.
u16 CoveredId(u8 b) {
  static constexpr u16 kIds[] = {16, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52,
                                 53, 54, 55, 56, 57, 89, 90, 91, 92, 93, 94, 95, 96, 97, 98, 99, 100};
  // The table has 36 ids: index 0 is 16, indexes 1-23 are 34 plus the index, and 24-35 are 65 plus
  // the index. Byte 40 wraps to index 4, id 38.
  return kIds[b % std::size(kIds)];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ActionFuzzWorld& world = World();
  PlaceUnits();
  ::test::EventSpec events[2];
  events[0].flags = size > 0 ? data[0] & 3 : 0;  // start-up, immediate or queued
  // Byte 0 holds the flags, so records start at 1. An input of 45 bytes has two records; leftover
  // bytes are ignored, and an empty input runs two events without actions.
  for (size_t at = 1; at + kRecordBytes <= size && events[0].actions.size() + events[1].actions.size() < kMaxActions;
       at += kRecordBytes) {
    std::vector<u16> a(11);
    a[0] = CoveredId(data[at]);
    // Copied bytewise because the parameters lie at odd offsets: the first one of the first record
    // is at byte 3.
    for (u32 p = 0; p < 10; ++p) std::memcpy(&a[1 + p], data + at + 2 + 2 * p, 2);
    // The low bit of the spare byte picks the event. Only event 0 takes its flags from the input.
    events[data[at + 1] & 1].actions.push_back(a);
  }
  const std::vector<u8> file = ::test::BuildEventFixture({events[0], events[1]}, 4, {{3, 2}});
  // Created and destroyed for each input, so no started event carries over to the next.
  if (!CBattleEventSystem::Create(&world.env.mainHeap, &world.env.mainHeap, &world.env.fileHeap, {16, 10, 8}))
    std::abort();
  CBattleEventSystem* system = GetBattleEventSystem();
  // The same file fills two event sets, so the actions run with set index 0 and 1.
  const std::span<const u8> files[] = {file, file};
  if (!system->SetUp(files) || !g_pBattleTextManager->LoadBank(world.texts, 0)) std::abort();
  // The start pass comes before the first update, then four frames give queued events time to run.
  system->RunStartPass();
  for (u32 frame = 0; frame < 4; ++frame) system->Update(1.0f / 60);
  // However many references the records ask for, the pending list must stay within its capacity.
  if (g_pBattleTextManager->PendingMapRefs().count > kMapRefMax) std::abort();
  CBattleEventSystem::Destroy();
  return 0;
}

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  // Objectives prepared, activated, listed and ended; references and lines.
  auto record = [](u8 idIndex, u8 set, std::initializer_list<u16> params) {
    std::vector<u8> r(kRecordBytes);
    r[0] = idIndex;
    r[1] = set;
    u32 p = 0;
    for (u16 v : params) std::memcpy(r.data() + 2 + 2 * p++, &v, 2);
    return r;
  };
  std::vector<std::vector<std::uint8_t>> seeds;
  // The seeds differ in the flags byte alone. Each holds 14 records, 1 + 14 * 22 = 309 bytes,
  // which is below kMaxActions, so all of them are run.
  for (u8 flags : {0, 1, 2}) {
    std::vector<u8> seed{flags};
    for (const auto& r : {record(1, 0, {2, 0, 0}), record(5, 0, {2, 5, 1}), record(11, 0, {2, 0, 0, 3, 0, 255}),
                          record(4, 0, {2, 2, 0, 1}), record(17, 0, {3, 0, 2}), record(18, 0, {0, 2, 4}),
                          record(20, 0, {0, 2, 255, 0xFFFF, 255, 255, 255}), record(21, 0, {0, 0, 0, 0, 1}),
                          record(23, 0, {3, 0, 4, 0, 1, 4}), record(4, 1, {2, 3, 0, 0}), record(0, 0, {0, 2, 255}),
                          record(32, 0, {0, 1, 0, 2}), record(35, 0, {1, 0, 2}), record(27, 0, {5})})
      seed.insert(seed.end(), r.begin(), r.end());
    seeds.push_back(seed);
  }
  return seeds;
}
