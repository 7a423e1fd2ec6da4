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
#include "game/ai/ai_services.h"
#include "game/battle/character.h"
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

class AiTest : public RulesTest {
 protected:
  void SetUp() override {
    RulesTest::SetUp();
    g_pOfficerTable = CreateOfficerTable(&env.mainHeap);
    g_pTroopTable = CreateTroopTable(&env.mainHeap);
    g_pForceTable = CreateForceTable(&env.mainHeap);
    g_pAiCommandTable = CreateAiCommandTable(&env.mainHeap);
    ASSERT_TRUE(g_pOfficerTable && g_pTroopTable && g_pForceTable && g_pAiCommandTable);
    ResetOfficerTable(g_pOfficerTable);
    ResetTroopTable(g_pTroopTable);
    ResetAiCommandTable(g_pAiCommandTable);
    g_BattleGlobals.gameMode = 1;
    g_aiRecord = &ai;
    SAiServices s{};
    s.removeCharacter = [](CCharacter* c, u32) { g_aiRecord->removed.push_back(c); };
    s.queueItemDrop = [](const SAiDropRequest& r) {
      g_aiRecord->drops.push_back(r);
      return true;
    };
    s.itemEffect = [](u32 id, SAiItemEffect* out) {
      if (id >= 56) return false;
      *out = g_aiRecord->effects[id];
      return true;
    };
    s.dropRows = [](u32, bool) -> const u8* { return g_aiRecord->dropRows; };
    s.dropCount = [](u32) { return g_aiRecord->dropCount; };
    s.showPickupNotice = [](CAiCommand*, u32 kind, i32 amount) { g_aiRecord->notices.emplace_back(kind, amount); };
    s.spawnTroop = [](CTroop* t, bool) {
      g_aiRecord->spawned.push_back(t);
      return true;
    };
    s.despawnTroop = [](CTroop* t) { g_aiRecord->despawned.push_back(t); };
    s.isHudPanelBusy = [] { return g_aiRecord->hudBusy; };
    g_AiServices = s;
  }
  void TearDown() override {
    g_AiServices = {};
    g_aiRecord = nullptr;
    DestroyAiCommandTable(&env.mainHeap, g_pAiCommandTable);
    DestroyForceTable(&env.mainHeap, g_pForceTable);
    DestroyTroopTable(g_pTroopTable);
    DestroyOfficerTable(g_pOfficerTable);
    g_pAiCommandTable = nullptr;
    g_pForceTable = nullptr;
    g_pTroopTable = nullptr;
    g_pOfficerTable = nullptr;
    RulesTest::TearDown();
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
  // Takes a command for member `member` of the troop with a fresh character.
  CAiCommand* Spawn(CTroop* troop, u32 member, CAiCommand* previous = nullptr) {
    CAiCommand* c = TakeAiCommand(g_pAiCommandTable, troop->flags, false);
    EXPECT_NE(c, nullptr);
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
  static void PersonWord(S_PERSON_RECORD* p, u32 word, u16 value) {
    std::memcpy(reinterpret_cast<u8*>(p) + 2 * word, &value, sizeof value);
  }
  static void PersonByte(S_PERSON_RECORD* p, u32 offset, u8 value) { reinterpret_cast<u8*>(p)[offset] = value; }

  AiRecord ai;
  std::vector<std::unique_ptr<CCharacter>> characters;
  std::deque<S_PERSON_RECORD> persons;
};

}  // namespace test
