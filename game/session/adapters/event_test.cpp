// The scene character tables over fixture game data: the landed resolver
// maps persons to their models, generic ids to model records and the special
// list, equipment models through the battle's model entries, and every
// look-up stays inside its table; the field event kinds' clock, escort
// chara and battle phase entries.
#include "game/session/adapters/event.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game/session/sequence_queue.h"
#include "engine/core/not_built.h"
#include "game/battle/battle_param_tables.h"
#include "game/battle/battle_param_tables_test_support.h"
#include "game/battle/rules/battle_event_system.h"
#include "game/battle/state/battle_state.h"
#include "game/data/fake_file_source.h"
#include "game/data/item_data.h"
#include "game/data/person_data.h"
#include "game/data/roster_data.h"
#include "tools/fixtures/battle_params.h"

namespace event_adapter_test {
namespace {

namespace fx = ::talv::fixtures;

class SceneCharaTablesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_RosterData = CRosterData{};
    // Model info: every key "none" but the ones set here.
    std::vector<u8> info(CModelInfoTable::kThirdKeyOffset + CModelInfoTable::kThirdKeyCount * sizeof(S_MODEL_KEY_PAIR),
                         0xFF);
    auto pair = [&](u32 offset, u32 n) -> S_MODEL_KEY_PAIR& {
      return reinterpret_cast<S_MODEL_KEY_PAIR*>(info.data() + offset)[n];
    };
    auto entry = [&](u32 n) { return info.data() + CModelInfoTable::kEntryOffset + 32 * n; };
    pair(CModelInfoTable::kSecondKeyOffset, 3) = {3, 0x0001};  // person 3, follower kind 1
    pair(CModelInfoTable::kSecondKeyOffset, 70) = {90, 0x0000};
    pair(CModelInfoTable::kIdKeyOffset, 300).key = 1500;
    pair(CModelInfoTable::kThirdKeyOffset, 12).key = 3150;
    PutEntry(entry(40), 1500, 4);
    PutEntry(entry(7), 5000, 2);
    env.source.Set(7498, info);
    // Persons 3 and 11 name default-model records 9 and 10.
    std::vector<u8> persons(CPersonTable::kMinSize, 0);
    PutField<u16>(persons, 44 * 3 + 2, 9);
    PutField<u16>(persons, 44 * 11 + 2, 10);
    PutField<u16>(persons, CPersonTable::kAppearanceOffset + 28 * 9, 1003);
    PutField<u16>(persons, CPersonTable::kAppearanceOffset + 28 * 10, 1011);
    env.source.Set(7479, persons);
    ASSERT_TRUE(g_ModelInfoTable.Load());
    ASSERT_TRUE(g_PersonTable.Load());
    // Group 20's second entry has model 73, 1437 for element 1.
    for (auto& [id, bytes] : fx::MinimalBattleParamFiles()) env.source.Set(id, bytes);
    env.source.Set(9475, fx::WriteParamRecordFile({fx::ModelEntryRecord(20, 0, {11, 12, 13, 14, 15}),
                                                   fx::ModelEntryRecord(20, 0, {73, 1437, 0, 0, 0})}));
    ASSERT_TRUE(::test::InstallBattleParamTables(&env.mainHeap, nullptr, nullptr));
    // Owner 20 carries weapon 77 (element 1) in its third slot.
    for (u32 slot = 0; slot < kWeaponSlotCount; ++slot) g_RosterData.m_weapons[20][slot].weaponId = kWeaponEmpty;
    g_RosterData.m_weapons[20][2].weaponId = 77;
  }
  void TearDown() override {
    g_pSceneCharaTables = nullptr;
    ::test::RemoveBattleParamTables();
    g_RosterData = CRosterData{};
  }
  static void PutEntry(u8* entry, u16 key, u8 kind) {
    std::memcpy(entry, &key, sizeof key);
    entry[3] = kind;
  }

  CGameDataTestEnvironment env;
  ISceneCharaTables& tables = *adapters::SceneCharaTables();
};

TEST_F(SceneCharaTablesTest, TheResolverMapsIdsThroughTheGameData) {
  struct Case {
    u16 id;
    u32 generic;
    u16 value;
  };
  const Case cases[] = {
      {3, 0, 1003},      // person list position 3: its default model
      {90, 0, 1011},     // position 70 folds to person 11
      {4, 0, 65535},     // not in the person list
      {1500, 1, 40},     // model record with that id
      {5000, 1, 7},
      {2999, 1, 65535},  // no such record
      {3150, 1, 12},     // special list
      {3151, 1, 65535},
      {3700, 0, 788},    // generic officer without a mapped person
      {7000, 0, 1438},   // model 73 of group 20, element 1: 1437 reads as 1438
  };
  for (const Case& c : cases) {
    u32 generic = 9;
    u16 value = 0;
    ResolveSceneCharaId(&generic, &value, c.id, 0, tables);
    EXPECT_EQ(generic, c.generic) << c.id;
    EXPECT_EQ(value, c.value) << c.id;
  }

  g_pSceneCharaTables = &tables;
  const EventResolvedChara record = ResolveEventSceneChara(1500, 65535, 0);
  EXPECT_EQ(record.kind, EventResolvedChara::kCharacter);
  EXPECT_EQ(record.id, 40);
  EXPECT_EQ(record.spec.kind, 4u);
  EXPECT_EQ(record.spec.model, 300u);
  const EventResolvedChara unlisted = ResolveEventSceneChara(5000, 2, 0);
  EXPECT_EQ(unlisted.spec.kind, 2u);
  EXPECT_EQ(unlisted.spec.model, 1612u);
  EXPECT_EQ(unlisted.spec.variant, 2u);
  const EventResolvedChara person = ResolveEventSceneChara(3, 0, 0);
  EXPECT_EQ(person.kind, EventResolvedChara::kModel);
  EXPECT_EQ(person.id, 1003);
  EXPECT_TRUE(HasSceneCharaBoneFollowers(3, tables));
  EXPECT_FALSE(HasSceneCharaBoneFollowers(4, tables));
}

TEST_F(SceneCharaTablesTest, WithoutTheModelSwitchTheDefaultModelShowsWhateverTheRosterVariant) {
  // Nothing sets the model switch (a registered stand-in): the roster
  // variant (from 5 on the chara itself) is read but the default shows.
  ResetStandInCalls();
  EXPECT_EQ(GetSceneCharaModelId(3, 0, tables), 1003);
  g_RosterData.m_growth[3].m_byte59 = 5;
  EXPECT_EQ(tables.GetRosterVariant(3), 5);
  EXPECT_EQ(GetSceneCharaModelId(3, 0, tables), 1003);
  EXPECT_GT(StandInCalls(EStandIn::kAltModelMode), 0u);
  g_RosterData.m_growth[3].m_byte59 = 0xFF;
  EXPECT_EQ(tables.GetRosterVariant(3), -1);
}

TEST_F(SceneCharaTablesTest, LookUpsStayInsideTheirTables) {
  EXPECT_EQ(tables.GetModelRecordKind(kModelEntryCount), 6);
  EXPECT_EQ(tables.GetModelRecordKind(40), 4);
  EXPECT_EQ(tables.GetFollowerKind(CModelInfoTable::kSecondKeyCount), 2);
  EXPECT_EQ(tables.GetOfficerPerson(400), kNoSceneChara);
  EXPECT_EQ(tables.GetRosterVariant(kRosterCharaCount), -1);
  EXPECT_EQ(tables.GetDefaultModel(kPersonCount), kNoSceneChara);
  EXPECT_EQ(tables.GetPlayerPerson(2), 70u);
  u32 item = 0;
  EXPECT_FALSE(tables.GetEquipItem(kWeaponOwnerCount, 0, &item));
  EXPECT_FALSE(tables.GetEquipItem(20, kWeaponSlotCount, &item));
  ASSERT_TRUE(tables.GetEquipItem(20, 2, &item));
  EXPECT_EQ(item, 77u);
  u32 element = 9;
  EXPECT_FALSE(tables.GetItemElement(kWeaponIdCount, &element));
  EXPECT_FALSE(tables.GetItemElement(76, &element)) << "no element, not an add-on";
  EXPECT_EQ(element, 9u);
  const ModelEntry* entries[ISceneCharaTables::kMaxGroupEntries] = {};
  EXPECT_EQ(tables.CollectGroupEntries(20, entries), 2u);

  UnloadGameDataTables();
  ::test::RemoveBattleParamTables();
  EXPECT_EQ(tables.FindPerson(3), -1);
  EXPECT_EQ(tables.FindModelRecord(1500), -1);
  EXPECT_EQ(tables.FindVisual(1500), -1);
  EXPECT_EQ(tables.FindSpecial(3150), -1);
  EXPECT_EQ(tables.GetDefaultModel(3), kNoSceneChara);
  EXPECT_EQ(tables.CollectGroupEntries(20, entries), 0u);
  u32 generic = 0;
  u16 value = 0;
  ResolveSceneCharaId(&generic, &value, 3, 0, tables);
  EXPECT_EQ(value, kNoSceneChara);
}

}  // namespace
}  // namespace event_adapter_test

TEST(EventServicesTest, TheFieldKindsReadTheClockTheEscortCharaAndSetThePhaseOnlyWithASystem) {
  const S_EVENT_SERVICES e = adapters::EventServices();
  ASSERT_TRUE(e.battle && e.sequence);
  const f32 kept = g_BattleGlobals.clock;
  g_BattleGlobals.clock = 12.0f * 3600.0f;
  EXPECT_TRUE(e.battle->IsDaytime());
  g_BattleGlobals.clock = 0.5f * 3600.0f;
  EXPECT_FALSE(e.battle->IsDaytime());
  g_BattleGlobals.clock = kept;

  const u32 chara = g_SequenceState.initWords[0];
  e.sequence->SetSequenceParameter(12);
  EXPECT_EQ(e.sequence->CurrentChara(), 12u);
  g_SequenceState.initWords[0] = chara;

  ASSERT_EQ(GetBattleEventSystem(), nullptr);
  e.battle->SetBattleEventPhase(0, 1);  // no system: nothing to set
}

// The field points read the sequence state's keep-point-state byte: any
// non-zero value keeps them; a fresh sequence state starts without it.
TEST(EventServicesTest, ThePointStateIsKeptWhileTheSequenceStatesByteIsSet) {
  const S_EVENT_SERVICES e = adapters::EventServices();
  ASSERT_TRUE(e.sequence);
  const S_SEQUENCE_STATE saved = g_SequenceState;
  struct Case {
    u8 byte;
    bool kept;
  };
  for (const Case c : {Case{0, false}, Case{1, true}, Case{0xFF, true}}) {
    g_SequenceState.keepPointState = c.byte;
    EXPECT_EQ(e.sequence->IsPointStateKept(), c.kept) << int{c.byte};
  }
  g_SequenceState.keepPointState = 1;
  ASSERT_TRUE(InitSequenceState());
  EXPECT_FALSE(e.sequence->IsPointStateKept());
  g_SequenceState = saved;
}

// The main conversation table is the person-index file's 857 rows, as many
// as the file holds whole; the point and request tables have no rows.
TEST(EventServicesTest, TheMainConversationRowsAreThePersonIndexFilesRows) {
  CGameDataTestEnvironment env;
  std::vector<u8> file(CPersonIndexTable::kMinSize, 0);
  PutField<u16>(file, CPersonIndexTable::kVoiceEntryOffset + 12 * 856, 40);
  env.source.Set(7487, file);
  ASSERT_TRUE(g_PersonIndexTable.Load());
  const IFieldEventData& data = *adapters::FieldEventData();
  u32 rows = 0;
  const u8* main = data.ConversationRows(IFieldEventData::kMainTable, &rows);
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(rows, CPersonIndexTable::kVoiceEntryCount);
  EXPECT_EQ(main[12 * 856], 40) << "the last row's id";
  for (u32 table : {u32{IFieldEventData::kPointTable}, u32{IFieldEventData::kRequestTable}}) {
    rows = 7;
    EXPECT_EQ(data.ConversationRows(table, &rows), nullptr);
    EXPECT_EQ(rows, 0u);
  }
  g_PersonIndexTable.Unload();
  rows = 7;
  EXPECT_EQ(data.ConversationRows(IFieldEventData::kMainTable, &rows), nullptr) << "no file";
  EXPECT_EQ(rows, 0u);
}
