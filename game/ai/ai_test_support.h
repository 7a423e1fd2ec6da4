#pragma once
// Test set-up of the NPC AI: the battle tables and the command table on the
// test heap, person records and characters owned by the fixture, and seams
// that record what the AI calls.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <memory>
#include <vector>

#include "game/ai/ai_command.h"
#include "game/ai/ai_command_update.h"
#include "game/ai/ai_role_fakes.h"
#include "game/ai/ai_state.h"
#include "game/ai/ai_state_set.h"
#include "game/battle/action_tables.h"
#include "game/battle/character.h"
#include "game/battle/character_behaviour.h"
#include "game/battle/character_execution.h"
#include "game/battle/rules/force_table.h"
#include "game/battle/rules/officer_table.h"
#include "game/battle/rules/rules_test_support.h"
#include "game/battle/rules/troop_table.h"
#include "game/data/item_data.h"
#include "game/data/person_data.h"

namespace test {

struct AiRecord {
  std::vector<SAiDropRequest> drops;
  std::vector<CCharacter*> removed;
  std::vector<CTroop*> spawned;
  std::vector<CTroop*> despawned;
  std::vector<std::pair<u32, i32>> notices;  // effect kind, amount
  SAiItemEffect effects[56] = {};
  u8 dropRows[14] = {};
  u32 dropCount = 0;
  bool hudBusy = false;
};
inline AiRecord* g_aiRecord = nullptr;

// The battle tables and the command table on a test heap, with seams that
// record what the AI calls, without the test framework (the fuzz targets
// build on it too).
class AiTables {
 public:
  // False when a table could not be made.
  [[nodiscard]] bool SetUpAi(CGameDataTestEnvironment& env) {
    // AI steps draw from the shared random state: each test starts from the
    // same one, whichever tests ran before it in the process.
    g_sharedRandomState = 0;
    g_pOfficerTable = CreateOfficerTable(&env.mainHeap);
    g_pTroopTable = CreateTroopTable(&env.mainHeap);
    g_pForceTable = CreateForceTable(&env.mainHeap);
    g_pAiCommandTable = CreateAiCommandTable(&env.mainHeap);
    if (!g_pOfficerTable || !g_pTroopTable || !g_pForceTable || !g_pAiCommandTable) return false;
    ResetOfficerTable(g_pOfficerTable);
    ResetTroopTable(g_pTroopTable);
    ResetAiCommandTable(g_pAiCommandTable);
    g_BattleGlobals.gameMode = 1;
    g_aiRecord = &ai;
    ::test::ResetAiFakes();
    ::test::FakeAiTroops().removeCharacter = [](CCharacter* c, u32) { g_aiRecord->removed.push_back(c); };
    ::test::FakeAiTroops().queueItemDrop = [](const SAiDropRequest& r) {
      g_aiRecord->drops.push_back(r);
      return true;
    };
    ::test::FakeAiGameData().itemEffect = [](u32 id, SAiItemEffect* out) {
      if (id >= 56) return false;
      *out = g_aiRecord->effects[id];
      return true;
    };
    ::test::FakeAiGameData().dropRows = [](u32, bool) -> const u8* { return g_aiRecord->dropRows; };
    ::test::FakeAiGameData().dropCount = [](u32) { return g_aiRecord->dropCount; };
    ::test::FakeAiHud().showPickupNotice = [](CAiCommand*, u32 kind, i32 amount) { g_aiRecord->notices.emplace_back(kind, amount); };
    ::test::FakeAiTroops().spawnTroop = [](CTroop* t, bool) {
      g_aiRecord->spawned.push_back(t);
      return true;
    };
    ::test::FakeAiTroops().despawnTroop = [](CTroop* t) { g_aiRecord->despawned.push_back(t); };
    ::test::FakeAiHud().isHudPanelBusy = [] { return g_aiRecord->hudBusy; };
    return true;
  }
  void TearDownAi(CGameDataTestEnvironment& env) {
    ::test::ResetAiFakes();
    g_aiRecord = nullptr;
    DestroyAiCommandTable(&env.mainHeap, g_pAiCommandTable);
    DestroyForceTable(&env.mainHeap, g_pForceTable);
    DestroyTroopTable(g_pTroopTable);
    DestroyOfficerTable(g_pOfficerTable);
    g_pAiCommandTable = nullptr;
    g_pForceTable = nullptr;
    g_pTroopTable = nullptr;
    g_pOfficerTable = nullptr;
  }

  COfficer* Officer(u32 index, u32 side) {
    COfficer* o = g_pOfficerTable->Get(index);
    o->state = eOS_IN_USE | eOS_PLACED;
    o->side = side;
    o->person = 500 + index;
    if (g_pOfficerTable->GetCount() <= index) g_pOfficerTable->SetCount(index + 1);
    return o;
  }
  // A troop in use and spawned, led by `officer` (its own troop when it has none yet).
  CTroop* Troop(u32 index, COfficer* officer, u32 rank = 4, u64 flags = 0, u32 person = 600) {
    CTroop* t = g_pTroopTable->Get(index);
    t->flags = eTF_IN_USE | eTF_SPAWNED | flags;
    t->officer = officer;
    t->side = officer->side;
    t->rank = rank;
    t->person = person;
    t->personRecord = t->memberRecord = &persons.emplace_back();
    if (!officer->firstTroop) {
      officer->firstTroop = t;
      t->flags |= eTF_LEADER;
    }
    return t;
  }
  // Takes a command for member `member` of the troop with a fresh
  // character; null when the table has none left.
  CAiCommand* Spawn(CTroop* troop, u32 member, CAiCommand* previous = nullptr) {
    CAiCommand* c = TakeAiCommand(g_pAiCommandTable, troop->flags, false);
    if (!c) return nullptr;
    LinkCommand(c, previous);
    SetupCommandFlags(c, troop, member);
    CCharacter* ch = characters.emplace_back(std::make_unique<CCharacter>()).get();
    ch->m_stats.aiCommand = c;
    ch->m_stats.maxLife = ch->m_stats.life = 1000;
    c->character = ch;
    CountCommandInUse(g_pAiCommandTable, c);
    return c;
  }
  static void PersonWord(S_PERSON_RECORD* p, u32 word, u16 value) {
    std::memcpy(reinterpret_cast<u8*>(p) + 2 * word, &value, sizeof value);
  }
  static void PersonByte(S_PERSON_RECORD* p, u32 offset, u8 value) { reinterpret_cast<u8*>(p)[offset] = value; }

  AiRecord ai;
  std::vector<std::unique_ptr<CCharacter>> characters;
  std::deque<S_PERSON_RECORD> persons;
};

class AiTest : public RulesTest, public AiTables {
 protected:
  void SetUp() override {
    RulesTest::SetUp();
    ASSERT_TRUE(SetUpAi(env));
  }
  void TearDown() override {
    TearDownAi(env);
    RulesTest::TearDown();
  }

  CAiCommand* Spawn(CTroop* troop, u32 member, CAiCommand* previous = nullptr) {
    CAiCommand* c = AiTables::Spawn(troop, member, previous);
    EXPECT_NE(c, nullptr);
    return c;
  }
  // An item effect record in both the AI's item data and the item table the
  // effect sets read (LoadData takes the latter in).
  void ItemEffect(u32 id, i16 value, i16 duration, u8 kind) {
    ai.effects[id] = {value, duration, kind};
    std::vector<u8>& items = env.source.Get(7485);
    const u64 at = CItemTable::kDescriptionOffset + u64{sizeof(S_ITEM_DESCRIPTION)} * id;
    ::PutField<i16>(items, at + offsetof(S_ITEM_DESCRIPTION, secondValue), value);
    ::PutField<i16>(items, at + offsetof(S_ITEM_DESCRIPTION, firstValue), duration);
    ::PutField<u8>(items, at + offsetof(S_ITEM_DESCRIPTION, formatKind), kind);
  }
};

// State flags 1 bits 62 and 63: the character is placed in the scene.
constexpr u64 kAiCharaActive = (u64{1} << 62) | (u64{1} << 63);

// A state set over the fixture's tables, with AI parameter rows the test writes.
class AiStateTest : public AiTest {
 protected:
  void SetUp() override {
    AiTest::SetUp();
    set = CreateAiStateSet(&env.mainHeap);
    ASSERT_NE(set, nullptr);
    g_sharedRandomState = 12345;
  }
  void TearDown() override {
    DestroyAiStateSet(&env.mainHeap, set);
    AiTest::TearDown();
    s_actions.clear();
  }
  // Near, middle and far radii of every range kind.
  void Radii(u32 nearR, u32 midR, u32 farR) {
    std::vector<u8> radii(22 * 12);
    for (u32 k = 0; k < 22; ++k) {
      const u32 r[3] = {nearR, midR, farR};
      std::memcpy(&radii[k * 12], r, sizeof r);
    }
    env.source.Set(7501, std::vector<u8>(20 * 30 * 13));
    env.source.Set(7502, radii);
    LoadData();
  }
  // A command of a fresh troop at (x, z), bound to `state id`, parameter rows of the test.
  CAiCommand* Unit(u32 troopIndex, u32 side, f32 x, f32 z, u32 stateId = 0, u32 member = 0) {
    COfficer* o = Officer(troopIndex, side);
    CTroop* t = Troop(troopIndex, o);
    CAiCommand* c = Spawn(t, member);
    if (member == 0) t->firstCommand = c;
    c->stateId = stateId;
    c->paramA = rowA[troopIndex % 4];
    c->paramB = rowB[troopIndex % 4];
    c->character->m_stateA |= kAiCharaActive;
    c->character->m_position = c->character->m_groundPosition = {x, 0.0f, z, 1.0f};
    set->SelectState(c);
    return c;
  }
  CAiState* Bound(CAiCommand* c) { return set->StateFor(c); }
  // The character starts an action of this id, category, attack class and
  // motion mode through the action system's execution step: the running
  // action's copies the AI reads come from its start.
  static void StartAction(CCharacter* c, u16 id, u16 category = 0, u16 attackClass = 0, u16 motionMode = 0) {
    ActionRecord& r = *s_actions.emplace_back(std::make_unique<ActionRecord>());
    r.id = id;
    r.category = category;
    r.attackClass = attackClass;
    r.motionMode = motionMode;
    r.nextActionId = 65535;
    r.playSpeed = 1.0f;
    r.cameraEntryIndex = 65535;
    ActionContext tables;
    SActionExecContext ctx;
    ctx.tables = &tables;
    ctx.dt = 1.0f / 60.0f;
    orgl::S_FLOAT_VECTOR4 root{0.0f, 0.0f, 0.0f, 0.0f};
    orgl::S_FLOAT_VECTOR4* kept = c->m_movement.rootMotion;
    c->m_movement.rootMotion = &root;
    c->m_action.nextAction = &r;
    ctx.currentAction = ctx.frameStartAction = ctx.phaseSourceAction = c->m_action.CurrentAction();
    ExecuteActions(*c, ctx);
    c->m_action.nextAction = nullptr;
    c->m_movement.rootMotion = kept;
  }
  // The aim pitch turns toward the wanted one over `frames` of the
  // character's behaviour step.
  static void TurnAim(CCharacter* c, u32 frames) {
    for (u32 i = 0; i < frames; ++i) TurnAimPitch(c, 1.0f / 60.0f);
  }

  CAiStateSet* set = nullptr;
  static inline std::vector<std::unique_ptr<ActionRecord>> s_actions;
  u8 rowA[4][20] = {};
  u8 rowB[4][20] = {};
};

}  // namespace test
