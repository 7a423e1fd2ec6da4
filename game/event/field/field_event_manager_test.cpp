#include "game/event/field/field_event_manager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "game/ai/ai_command.h"
#include "game/battle/character.h"
#include "game/battle/rules/battle_managers.h"
#include "game/battle/rules/troop_table.h"
#include "game/battle/state/battle_state.h"
#include "game/battle/state/officer_record.h"
#include "game/battle/state/troop_record.h"
#include "game/data/fake_file_source.h"
#include "game/event/event_services.h"
#include "game/event/field/field_world_fake.h"
#include "game/ui/draw2d/screen_fade.h"
#include "game/ui/ui_services.h"

namespace field_manager_test {

u32 s_pressed = 0;
bool s_gifts = false;
u32 s_sequenceParameter = 0;
bool s_business = true;
i32 s_milestone = -1;
std::vector<u32> s_achievements;

// Person talk records by officer person number: role = person % 100 / 10
// (persons 300 and up: role 10 + person % 10), greeting = person x 10 (or
// person when that is 857 or more), balloon none.
bool PersonTalk(const COfficer* officer, SFieldPersonTalk* out) {
  out->role = officer->person >= 300 ? 10 + officer->person % 10 : officer->person % 100 / 10;
  out->greeting = officer->person * 10 < 857 ? officer->person * 10 : officer->person;
  out->secondMessage = officer->person * 10 + 1;
  out->refusal = 800;
  out->farewell = 801;
  out->specialWord = 77;
  out->personIndex = static_cast<i32>(officer->person);
  return true;
}

class FieldEventManagerTest : public ::testing::Test {
 protected:
  static constexpr u32 kPeople = 4;

  void SetUp() override {
    g_EventServices = {};
    g_EventServices.personTalk = PersonTalk;
    g_EventServices.personAcceptsGifts = [](i32) { return s_gifts; };
    g_EventServices.pressedButtons = [](u32 player) { return player == 0 ? s_pressed : 0u; };
    g_EventServices.setSequenceParameter = [](u32 value) { s_sequenceParameter = value; };
    s_sequenceParameter = 0;
    g_EventServices.roleHasBusiness = [](u32) { return s_business; };
    g_EventServices.collectionMilestone = [] { return s_milestone; };
    g_EventServices.unlockAchievement = [](u32 id) { s_achievements.push_back(id); };
    s_business = true;
    s_milestone = -1;
    s_achievements.clear();
    g_UiServices = {};
    g_UiServices.mainHeap = &heap;
    g_BattleGlobals.gameMode = 0;
    s_pressed = 0;
    s_gifts = false;
    table = std::make_unique<CAiCommandTable>();
    g_pAiCommandTable = table.get();
    world.params[0] = 200.0f;   // talk distance
    world.params[1] = 90.0f;    // view cone
    world.params[2] = 0.0f;     // no balloons
    world.params[17] = 150.0f;  // priority distance
    // The player at the origin facing +z, command 0.
    Place(0, &playerChara, &playerTroop, &playerOfficer, 0.0f, 0.0f);
    table->commands[0].flags = 1;
    playerChara.m_facing = {0.0f, 0.0f, 1.0f, 0.0f};
    playerOfficer.person = 1;
    for (u32 i = 0; i < kPeople; ++i) {
      Place(i + 1, &chara[i], &troop[i], &officer[i], 0.0f, 1000.0f);
      officer[i].person = 110 + i;  // role 1
    }
    manager = CFieldEventManager::Create(&heap, &world);
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(g_pFieldEventManager, manager);
  }
  void TearDown() override {
    CFieldEventManager::Destroy();
    EXPECT_EQ(g_pFieldEventManager, nullptr);
    EXPECT_EQ(heap.CountUsedBlocks(), 0u);
    g_pAiCommandTable = nullptr;
    g_EventServices = {};
    g_UiServices = {};
  }
  void Place(u32 slot, CCharacter* c, CTroop* t, COfficer* o, f32 x, f32 z) {
    CAiCommand& command = table->commands[slot];
    command.inUse = 1;
    command.character = c;
    command.troop = t;
    c->m_stats.aiCommand = &command;
    t->officer = o;
    Move(c, x, z);
  }
  static void Move(CCharacter* c, f32 x, f32 z) {
    c->m_position = {x, 0.0f, z, 1.0f};
    c->m_groundPosition = c->m_position;
  }
  void Search() {
    manager->ClearInteraction();
    manager->FindPlayerCommands();
    manager->SearchNearby(1.0f / 60.0f);
  }
  CAiCommand* Person(u32 i) { return &table->commands[i + 1]; }

  CTestHeap heap;
  CFakeFieldWorld world;
  std::unique_ptr<CAiCommandTable> table;
  CCharacter playerChara, chara[kPeople];
  CTroop playerTroop, troop[kPeople];
  COfficer playerOfficer, officer[kPeople];
  CFieldEventManager* manager = nullptr;
};

TEST_F(FieldEventManagerTest, TheNearestPersonInTheConeIsTheTargetAndTiesKeepTheFirst) {
  Move(&chara[0], 30.0f, 100.0f);
  Move(&chara[1], -30.0f, 100.0f);  // the same distance, later in the table
  Move(&chara[2], 0.0f, 150.0f);
  Search();
  EXPECT_EQ(manager->GetPlayerCommand(), &table->commands[0]);
  EXPECT_EQ(manager->GetInteraction().kind, 0u);
  EXPECT_EQ(manager->GetInteraction().person, Person(0));
  EXPECT_FLOAT_EQ(manager->GetInteraction().distance, 30.0f * 30.0f + 100.0f * 100.0f);
  EXPECT_EQ(manager->GetInteraction().caption, CFieldEventManager::kTalkCaption);
  Move(&chara[2], 0.0f, 50.0f);
  Search();
  EXPECT_EQ(manager->GetInteraction().person, Person(2));
}

TEST_F(FieldEventManagerTest, APersonBehindIsNeverATargetButOneWhoTalksBySelfIsWithinThePriorityDistance) {
  Move(&chara[0], 0.0f, -50.0f);
  Search();
  EXPECT_EQ(manager->GetInteraction().kind, FieldInteraction::kNone);
  officer[0].extraBits |= CFieldEventManager::kTalksBySelf;
  Move(&chara[1], 0.0f, 20.0f);  // nearer and in front, but after him in the table
  Search();
  EXPECT_EQ(manager->GetInteraction().person, Person(0));
  EXPECT_EQ(manager->GetInteraction().distance, 0.0f);
  Move(&chara[0], 0.0f, -160.0f);  // beyond the priority distance
  Search();
  EXPECT_EQ(manager->GetInteraction().person, Person(1));
}

TEST_F(FieldEventManagerTest, PeopleWithoutARoleOrPlayerUnitsAreNoTargets) {
  Move(&chara[0], 0.0f, 50.0f);
  officer[0].person = 5;  // role 0
  Move(&chara[1], 0.0f, 60.0f);
  Person(1)->flags = 64;
  Search();
  EXPECT_EQ(manager->GetInteraction().kind, FieldInteraction::kNone);
}

TEST_F(FieldEventManagerTest, APersonOfRole7WhoTakesGiftsShowsTheGiftCaption) {
  Move(&chara[0], 0.0f, 50.0f);
  officer[0].person = 170;  // role 7
  Search();
  EXPECT_EQ(manager->GetInteraction().caption, CFieldEventManager::kTalkCaption);
  s_gifts = true;
  Search();
  EXPECT_EQ(manager->GetInteraction().caption, CFieldEventManager::kGiftCaption);
  EXPECT_EQ(manager->GetInteraction().giftFlag, 1u);
}

TEST_F(FieldEventManagerTest, ConfirmPushesTheGreetingAndAPersonWhoTalksBySelfSpeaksFirst) {
  Move(&chara[0], 0.0f, 50.0f);
  officer[0].person = 60;  // role 6: no business of its own
  Search();
  EXPECT_FALSE(manager->HandleTalk()) << "no confirm";
  s_pressed = kUiButtonDecide;
  EXPECT_TRUE(manager->HandleTalk());
  s_pressed = 0;
  CFieldEventQueue& queue = manager->GetQueue();
  ASSERT_EQ(queue.GetCount(), 1);
  EXPECT_EQ(queue.GetEntry(0).kind, 1u);
  EXPECT_EQ(queue.GetEntry(0).args[0], 600u);
  EXPECT_EQ(queue.GetEntry(0).second, Person(0));
  EXPECT_EQ(queue.GetEntry(0).first, &table->commands[0]);
  EXPECT_TRUE(officer[0].extraBits & CFieldEventManager::kTalked);
  EXPECT_TRUE(manager->HasActiveEntry());
  EXPECT_TRUE(manager->HoldsEvent());

  officer[1].extraBits |= CFieldEventManager::kTalksBySelf;
  Move(&chara[1], 0.0f, 40.0f);
  Search();
  EXPECT_TRUE(manager->HandleTalk()) << "without confirm";
  ASSERT_EQ(queue.GetCount(), 2);
  EXPECT_EQ(queue.GetEntry(1).args[0], 1111u);
  EXPECT_FALSE(officer[1].extraBits & CFieldEventManager::kTalksBySelf);
}

TEST_F(FieldEventManagerTest, ARunningQueueHoldsTheSearch) {
  Move(&chara[0], 0.0f, 50.0f);
  FieldEventEntry e;
  e.kind = 3;
  ASSERT_TRUE(manager->GetQueue().PushEntry(e));
  manager->Update(1.0f / 60.0f);
  EXPECT_EQ(manager->GetInteraction().kind, FieldInteraction::kNone);
  EXPECT_EQ(manager->GetHoldFrames(), CFieldEventManager::kHoldFrames - 1);
  manager->Update(1.0f / 60.0f);  // the run ends
  manager->Update(1.0f / 60.0f);
  EXPECT_FALSE(manager->HoldsEvent());
  EXPECT_EQ(manager->GetInteraction().person, Person(0));
}

TEST_F(FieldEventManagerTest, AnEscortFollowsAheadOfThePlayerAndGoesBackToItsPlaceAfter) {
  manager->FindPlayerCommands();
  officer[0].person = 12;
  officer[0].moveMode = 5;
  officer[0].homeX = 700.0f;
  officer[0].homeZ = 800.0f;
  officer[0].direction = 6;  // facing +z
  Move(&chara[0], 10.0f, 20.0f);
  chara[0].m_facing = {1.0f, 0.0f, 0.0f, 0.0f};
  manager->GetQueue().m_partner = &chara[0];
  manager->GetQueue().m_partnerMode = 0;
  manager->StartEscort();
  EXPECT_EQ(officer[0].moveMode, CFieldEventManager::kEscortMoveMode);
  EXPECT_EQ(officer[0].target, &playerOfficer);
  EXPECT_EQ(s_sequenceParameter, 12u);
  EXPECT_EQ(manager->GetEscortCommand(), Person(0));
  EXPECT_FLOAT_EQ(chara[0].m_position.x, 110.0f) << "100 units along its facing";
  EXPECT_FLOAT_EQ(chara[0].m_position.z, 20.0f);
  EXPECT_EQ(manager->GetQueue().m_partnerMode, 2u);

  manager->EndEscort();
  EXPECT_EQ(officer[0].moveMode, 5u);
  EXPECT_EQ(officer[0].target, nullptr);
  EXPECT_FLOAT_EQ(chara[0].m_position.x, 700.0f);
  EXPECT_FLOAT_EQ(chara[0].m_position.z, 800.0f);
  EXPECT_NEAR(chara[0].m_facing.z, 1.0f, 1e-6f);
  EXPECT_EQ(s_sequenceParameter, CFieldEventManager::kNoEscortChara);
  EXPECT_EQ(manager->GetEscortCommand(), nullptr);
}

TEST_F(FieldEventManagerTest, AnEscortSwitchWaitsForTheBlackScreenAndFadesBackIn) {
  manager->FindPlayerCommands();
  manager->GetQueue().m_partner = &chara[0];
  manager->StartEscort();
  ASSERT_EQ(manager->GetEscortCommand(), Person(0));
  // A release asked for while kind 21 is at the head.
  FieldEventEntry e;
  e.kind = 21;
  ASSERT_TRUE(manager->GetQueue().PushEntry(e));
  manager->GetQueue().m_partnerChange = 1;
  g_ScreenFade = CScreenFade{};
  manager->Update(1.0f / 60.0f);
  EXPECT_EQ(manager->GetEscortSwitchStep(), 2u);
  EXPECT_EQ(g_ScreenFade.GetState(), CScreenFade::kFadingOut);
  EXPECT_EQ(manager->GetEscortCommand(), Person(0)) << "not before the screen is black";
  manager->Update(1.0f / 60.0f);
  EXPECT_EQ(manager->GetEscortCommand(), Person(0)) << "still fading out";
  g_ScreenFade.Init();  // black
  manager->Update(1.0f / 60.0f);
  EXPECT_EQ(manager->GetEscortCommand(), nullptr);
  EXPECT_EQ(g_ScreenFade.GetState(), CScreenFade::kFadingIn);
  EXPECT_FLOAT_EQ(g_ScreenFade.GetStep(), 255.0f / 15.0f) << "0.25 s at 60 frames a second";
  manager->Update(1.0f / 60.0f);
  EXPECT_EQ(manager->GetEscortSwitchStep(), 2u) << "waits while fading in";
  g_ScreenFade = CScreenFade{};  // clear
  manager->Update(1.0f / 60.0f);
  EXPECT_EQ(manager->GetEscortSwitchStep(), 0u);
  g_ScreenFade = CScreenFade{};
}

struct RolePush {
  u32 kind;
  u32 a0;
};

class FieldRoleTest : public FieldEventManagerTest {
 protected:
  std::vector<RolePush> Talk(u32 person) {
    officer[0].person = person;
    Move(&chara[0], 0.0f, 50.0f);
    Search();
    s_pressed = kUiButtonDecide;
    EXPECT_TRUE(manager->HandleTalk());
    s_pressed = 0;
    std::vector<RolePush> pushes;
    CFieldEventQueue& q = manager->GetQueue();
    for (i32 i = 0; i < q.GetCount(); ++i) pushes.push_back({q.GetEntry(static_cast<u32>(i)).kind, q.GetEntry(static_cast<u32>(i)).args[0]});
    return pushes;
  }
  static std::vector<u32> Kinds(const std::vector<RolePush>& p) {
    std::vector<u32> k;
    for (const RolePush& r : p) k.push_back(r.kind);
    return k;
  }
};

TEST_F(FieldRoleTest, ARoleSaysItsGreetingItsBusinessAndItsFarewell) {
  const std::vector<RolePush> p = Talk(120);  // role 2, greeting 120
  EXPECT_EQ(Kinds(p), (std::vector<u32>{0, 35, 0}));
  EXPECT_EQ(p[0].a0, 120u);
  EXPECT_EQ(p[1].a0, 2u) << "a0 = the role";
  EXPECT_EQ(p[2].a0, 801u);
}

TEST_F(FieldRoleTest, ARoleWithoutBusinessOnlyRefuses) {
  s_business = false;
  const std::vector<RolePush> p = Talk(110);  // role 1
  EXPECT_EQ(Kinds(p), (std::vector<u32>{0}));
  EXPECT_EQ(p[0].a0, 800u);
}

TEST_F(FieldRoleTest, Role5HasNoCheckAndItsMilestoneGivesMessageAndAchievement) {
  s_business = false;
  s_milestone = 4;  // 100 per cent
  const std::vector<RolePush> p = Talk(150);
  EXPECT_EQ(Kinds(p), (std::vector<u32>{0, 39, 0}));
  EXPECT_EQ(p[0].a0, 16u);
  EXPECT_EQ(s_achievements, (std::vector<u32>{32}));
}

TEST_F(FieldRoleTest, TheSpecialAndPairFlagsComeBeforeTheRole) {
  officer[0].extraBits = CFieldEventManager::kSpecial;
  EXPECT_EQ(Kinds(Talk(30)), (std::vector<u32>{1, 51, 1}));  // role 3, greeting 300
  EXPECT_EQ(manager->GetQueue().GetEntry(1).args[0], 77u);
  EXPECT_EQ(officer[0].extraBits, CFieldEventManager::kTalked);
}

TEST_F(FieldEventManagerTest, TheBattleRulesPushTheirKindWithNineWords) {
  const u32 words[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  PushRulesFieldEvent(12, words);
  ASSERT_EQ(manager->GetQueue().GetCount(), 1);
  const FieldEventEntry& e = manager->GetQueue().GetEntry(0);
  EXPECT_EQ(e.kind, 12u);
  EXPECT_EQ(e.args[8], 9u);
  EXPECT_EQ(e.first, nullptr);
  EXPECT_EQ(e.place, -1);
  EXPECT_TRUE(IsFieldEventManagerBusy());
  PushRulesFieldEvent(58, words);
  EXPECT_EQ(manager->GetQueue().GetCount(), 1) << "a kind past the table";
}

// Game mode 3 walks the troops: no role or view cone, the last person who
// talks by himself within the priority distance, else the nearest within
// twice the talk distance.
TEST_F(FieldEventManagerTest, TheFieldSearchWalksTheTroopsAndTakesTheLastPersonWhoTalksBySelf) {
  auto troops = std::make_unique<CTroopTable>(&heap);
  g_pTroopTable = troops.get();
  g_BattleGlobals.gameMode = 3;
  for (u32 i = 0; i < kPeople; ++i) {
    CTroop* t = troops->Get(10 + i);
    t->flags = eTF_IN_USE;
    t->officer = &officer[i];
    t->firstCommand = Person(i);
    officer[i].person = 5;  // no role: still found in this mode
  }
  Move(&chara[0], 0.0f, -350.0f);  // behind, within twice the talk distance
  Move(&chara[1], 0.0f, 380.0f);
  manager->FindPlayerCommands();
  manager->SearchNearby(1.0f / 60.0f);
  EXPECT_EQ(manager->GetFieldPerson(), Person(0));
  EXPECT_EQ(manager->GetInteraction().kind, FieldInteraction::kNone) << "the person gives no interaction";
  troops->Get(10)->flags |= 0x8000;
  manager->SearchNearby(1.0f / 60.0f);
  EXPECT_EQ(manager->GetFieldPerson(), Person(1));
  officer[2].extraBits = officer[3].extraBits = CFieldEventManager::kTalksBySelf;
  Move(&chara[2], 0.0f, 100.0f);
  Move(&chara[3], 0.0f, 140.0f);
  manager->SearchNearby(1.0f / 60.0f);
  EXPECT_EQ(manager->GetFieldPerson(), Person(3));
  g_pTroopTable = nullptr;
  g_BattleGlobals.gameMode = 0;
}

}  // namespace field_manager_test
