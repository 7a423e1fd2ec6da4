#include "game/event/field/field_event_manager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "game/ai/ai_command.h"
#include "game/battle/character.h"
#include "game/battle/state/battle_state.h"
#include "game/battle/state/officer_record.h"
#include "game/battle/state/troop_record.h"
#include "game/data/fake_file_source.h"
#include "game/event/event_services.h"
#include "game/event/field/field_world_fake.h"
#include "game/ui/ui_services.h"

namespace field_manager_test {

u32 s_pressed = 0;
bool s_gifts = false;

// Person talk records by officer person number: role = person % 100 / 10,
// greeting = person x 10, balloon none.
bool PersonTalk(const COfficer* officer, SFieldPersonTalk* out) {
  out->role = officer->person % 100 / 10;
  out->greeting = officer->person * 10;
  out->secondMessage = officer->person * 10 + 1;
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
  Search();
  EXPECT_FALSE(manager->HandleTalk()) << "no confirm";
  s_pressed = kUiButtonDecide;
  EXPECT_TRUE(manager->HandleTalk());
  s_pressed = 0;
  CFieldEventQueue& queue = manager->GetQueue();
  ASSERT_EQ(queue.GetCount(), 1);
  EXPECT_EQ(queue.GetEntry(0).kind, 1u);
  EXPECT_EQ(queue.GetEntry(0).args[0], 1100u);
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

}  // namespace field_manager_test
