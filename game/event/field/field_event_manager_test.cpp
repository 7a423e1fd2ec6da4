/*
 * Drives a CFieldEventManager through its public methods over a fake stage and checks what it
 * targets, queues and changes on the characters. The base fixture links one player and four people
 * into a command table, makes the manager on a counting test heap and puts it in the global slots.
 * Tests then place characters, set the namespace variables that the fake services read, run a
 * search or the point pipeline, and call a handler. Order matters: the interaction is cleared and
 * the player command found before a search, and a handler acts on the interaction that search
 * left. The point fixture adds loaded game data and a field point list for targets that are stage
 * parts.
 */
#include "game/event/field/field_event_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "game/ai/ai_command.h"
#include "game/battle/character.h"
#include "game/battle/rules/battle_managers.h"
#include "game/battle/rules/troop_table.h"
#include "game/battle/state/battle_state.h"
#include "game/battle/state/officer_record.h"
#include "game/battle/state/troop_record.h"
#include "game/data/campaign_test_support.h"
#include "game/data/fake_file_source.h"
#include "game/data/item_data.h"
#include "game/event/event_services.h"
#include "game/event/field/event_director.h"
#include "game/event/field/field_event_slots_test_support.h"
#include "game/event/field/field_points.h"
#include "game/event/field/field_world_fake.h"
#include "game/ui/draw2d/screen_fade.h"
#include "game/ui/ui_services.h"
#include "game/ui/ui_test_support.h"
#include "game/event/event_role_fakes.h"

using test::s_eventFakes;

namespace field_manager_test {

// The lambdas installed in SetUp capture nothing, so the values they hand out live at namespace
// scope. They outlast a test, which is why SetUp puts them back. A button mask set here reads as
// pressed on every query until the test clears it.
u32 s_pressed = 0;
bool s_gifts = false;
u32 s_sequenceParameter = 0;
bool s_business = true;
// Minus one stands for no milestone. A milestone n shows as message 12 + n and achievement 28 + n,
// so 4 gives 16 and 32.
i32 s_milestone = -1;
std::vector<u32> s_achievements;
// An offer index of 255 lies above kLastOffer (127), so talks in the other tests run without an
// offer.
u32 s_offer = 255, s_offerMode = 0, s_offerProgress = 0;

// Person talk records by officer person number: role = person % 100 / 10
// (persons 300 and up: role 10 + person % 10), greeting = person x 10 (or
// person when that is 857 or more), balloon none.
bool PersonTalk(const COfficer* officer, SFieldPersonTalk* out) {
  // The role is read out of the number: 110 gives 1, 60 gives 6, 170 gives 7, 5 gives 0, and 310
  // gives 10 + 0 = 10. Tests pick a role by picking a person.
  out->role = officer->person >= 300 ? 10 + officer->person % 10 : officer->person % 100 / 10;
  // The switch at 857 (kFirstNoMessage) keeps greetings in the range that roles push: person 60
  // greets with 600, while 120 would give 1200 and so greets with 120.
  out->greeting = officer->person * 10 < 857 ? officer->person * 10 : officer->person;
  // No cap here: person 111 gives 1111. This is the line a person speaks when he starts the talk
  // himself.
  out->secondMessage = officer->person * 10 + 1;
  out->refusal = 800;
  out->farewell = 801;
  out->specialWord = 77;
  // The person number doubles as the index of the person index record, so a test that writes
  // record 110 reaches person 110.
  out->personIndex = static_cast<i32>(officer->person);
  out->offerIndex = s_offer;
  out->offerMode = s_offerMode;
  return true;
}

class FieldEventManagerTest : public ::testing::Test {
 protected:
  // People 0-3 sit in command slots 1-4, since slot 0 is the player's.
  static constexpr u32 kPeople = 4;

  // Builds the world in dependency order: hooks and variables first, then the command table and
  // the stage parameters, then the characters, and the manager last. A derived fixture that
  // changes g_UiServices must do so after this call, because the struct is emptied here.
  void SetUp() override {
    s_eventFakes.Reset();
    s_eventFakes.persons.personTalk = PersonTalk;
    s_eventFakes.persons.personAcceptsGifts = [](i32) { return s_gifts; };
    // Only player 0 has buttons; a query for another player reads as nothing pressed.
    s_eventFakes.shell.pressedButtons = [](u32 player) { return player == 0 ? s_pressed : 0u; };
    s_eventFakes.sequence.setSequenceParameter = [](u32 value) { s_sequenceParameter = value; };
    s_sequenceParameter = 0;
    s_eventFakes.persons.roleHasBusiness = [](u32) { return s_business; };
    s_eventFakes.sequence.collectionMilestone = [] { return s_milestone; };
    s_eventFakes.shell.unlockAchievement = [](u32 id) { s_achievements.push_back(id); };
    s_business = true;
    s_milestone = -1;
    s_offer = 255;
    s_offerMode = s_offerProgress = 0;
    s_achievements.clear();
    g_UiServices = {};
    g_UiServices.mainHeap = &heap;
    // Mode 0 selects the search by role and view cone. Tests that switch to mode 3 put 0 back
    // themselves.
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
    // The one command with flag 1; FindPlayerCommands picks it as the player's.
    table->commands[0].flags = 1;
    playerChara.m_facing = {0.0f, 0.0f, 1.0f, 0.0f};
    playerOfficer.person = 1;
    for (u32 i = 0; i < kPeople; ++i) {
      // At 1000 units everyone starts outside the talk distance of 200 and also outside the 400 of
      // the mode 3 search, so a person counts only once a test moves him closer.
      Place(i + 1, &chara[i], &troop[i], &officer[i], 0.0f, 1000.0f);
      officer[i].person = 110 + i;  // role 1
    }
    manager = CFieldEventManager::Create(&heap, world);
    ASSERT_NE(manager, nullptr);
    // The manager sets no slot; its owner puts it, its director and its balloons there.
    EXPECT_EQ(g_pFieldEventManager, nullptr);
    EXPECT_EQ(g_pEventDirector, nullptr);
    EXPECT_EQ(g_pBalloonSet, nullptr);
    PutFieldEventsInSlots(manager);
    // The slot holds the director's base class, so the pointer is converted before comparing.
    EXPECT_EQ(g_pEventDirector, static_cast<CEventDirectorState*>(manager->Director()));
    EXPECT_EQ(g_pBalloonSet, manager->Balloons());
  }
  // The slots are emptied before the manager is destroyed, so no global points at freed objects.
  // The heap is counted after that: zero used blocks means the manager, its director, balloons and
  // queue gave back what they took.
  void TearDown() override {
    TakeFieldEventsFromSlots();
    CFieldEventManager::Destroy(manager);
    EXPECT_EQ(g_pEventDirector, nullptr);
    EXPECT_EQ(heap.CountUsedBlocks(), 0u);
    g_pAiCommandTable = nullptr;
    g_EventServices = {};
    g_UiServices = {};
  }
  // Links a command, its character, its troop and its officer both ways where the manager follows
  // them. The troop's flags and firstCommand stay unset, so the mode 3 tests fill in entries of a
  // real troop table instead.
  void Place(u32 slot, CCharacter* c, CTroop* t, COfficer* o, f32 x, f32 z) {
    CAiCommand& command = table->commands[slot];
    command.inUse = 1;
    command.character = c;
    command.troop = t;
    c->m_stats.aiCommand = &command;
    t->officer = o;
    Move(c, x, z);
  }
  // Position and ground position move together, so a check gives the same result whichever of the
  // two it reads.
  static void Move(CCharacter* c, f32 x, f32 z) {
    c->m_position = {x, 0.0f, z, 1.0f};
    c->m_groundPosition = c->m_position;
  }
  // Runs the search steps without Update, so neither a running queue nor leftover hold frames can
  // hold them back. Clearing first matters because a stale target with its distance would
  // otherwise compete with the new candidates.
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

// The target changes only for a strictly smaller squared distance. People 0 and 1 both stand at
// 900 + 10000 = 10900, so the earlier one stays, and person 2 at 22500 loses. Moved to 50 units he
// has 2500 and wins.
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

// Talking by himself replaces the cone check with the priority distance of 150, and such a person
// enters with distance 0.
TEST_F(FieldEventManagerTest, APersonBehindIsNeverATargetButOneWhoTalksBySelfIsWithinThePriorityDistance) {
  Move(&chara[0], 0.0f, -50.0f);
  Search();
  EXPECT_EQ(manager->GetInteraction().kind, FieldInteraction::kNone);
  officer[0].extraBits |= kOfficerExtraTalksBySelf;
  // Person 1 has a squared distance of 400, which cannot beat the 0 already recorded for person 0.
  Move(&chara[1], 0.0f, 20.0f);  // nearer and in front, but after him in the table
  Search();
  EXPECT_EQ(manager->GetInteraction().person, Person(0));
  EXPECT_EQ(manager->GetInteraction().distance, 0.0f);
  // 160 is still inside the talk distance of 200, but past 150 the special case ends and the cone
  // applies again. He stands behind the player, so person 1 takes over.
  Move(&chara[0], 0.0f, -160.0f);  // beyond the priority distance
  Search();
  EXPECT_EQ(manager->GetInteraction().person, Person(1));
}

TEST_F(FieldEventManagerTest, PeopleWithoutARoleOrPlayerUnitsAreNoTargets) {
  Move(&chara[0], 0.0f, 50.0f);
  officer[0].person = 5;  // role 0
  Move(&chara[1], 0.0f, 60.0f);
  // A person of role 1 in good range is still refused for this command flag, which shows the role
  // is not the only filter.
  Person(1)->flags = 64;
  Search();
  EXPECT_EQ(manager->GetInteraction().kind, FieldInteraction::kNone);
}

TEST_F(FieldEventManagerTest, APersonOfRole7WhoTakesGiftsShowsTheGiftCaption) {
  Move(&chara[0], 0.0f, 50.0f);
  // The number alone is not enough for the gift caption: role 7 shows the talk caption until the
  // person also accepts gifts.
  officer[0].person = 170;  // role 7
  Search();
  EXPECT_EQ(manager->GetInteraction().caption, CFieldEventManager::kTalkCaption);
  s_gifts = true;
  Search();
  EXPECT_EQ(manager->GetInteraction().caption, CFieldEventManager::kGiftCaption);
  EXPECT_EQ(manager->GetInteraction().giftFlag, 1u);
}

// The two talks share one queue. The first needs the decide button and pushes the greeting; the
// second runs with no button pressed and pushes the second message.
TEST_F(FieldEventManagerTest, ConfirmPushesTheGreetingAndAPersonWhoTalksBySelfSpeaksFirst) {
  Move(&chara[0], 0.0f, 50.0f);
  officer[0].person = 60;  // role 6: no business of its own
  Search();
  EXPECT_FALSE(manager->HandleTalk()) << "no confirm";
  // The partner character is set by a talk that starts, not by the search that found the person.
  EXPECT_EQ(manager->GetTalkPartnerChara(), CFieldEventManager::kNoEscortChara) << "no talk began";
  s_pressed = kUiButtonDecide;
  EXPECT_TRUE(manager->HandleTalk());
  s_pressed = 0;
  EXPECT_EQ(manager->GetTalkPartnerChara(), 60u) << "the officer's character";
  CFieldEventQueue& queue = manager->GetQueue();
  ASSERT_EQ(queue.GetCount(), 1);
  EXPECT_EQ(queue.GetEntry(0).kind, 1u);
  EXPECT_EQ(queue.GetEntry(0).args[0], 600u);
  EXPECT_EQ(queue.GetEntry(0).second, Person(0));
  EXPECT_EQ(queue.GetEntry(0).first, &table->commands[0]);
  EXPECT_TRUE(officer[0].extraBits & kOfficerExtraTalked);
  EXPECT_TRUE(manager->HasActiveEntry());
  EXPECT_TRUE(manager->HoldsEvent());

  officer[1].extraBits |= kOfficerExtraTalksBySelf;
  Move(&chara[1], 0.0f, 40.0f);
  Search();
  EXPECT_TRUE(manager->HandleTalk()) << "without confirm";
  ASSERT_EQ(queue.GetCount(), 2);
  // Person 111 speaks his second message, 111 x 10 + 1.
  EXPECT_EQ(queue.GetEntry(1).args[0], 1111u);
  // The flag is dropped once used, so he does not start the same talk again on the next frame.
  EXPECT_FALSE(officer[1].extraBits & kOfficerExtraTalksBySelf);
}

TEST_F(FieldEventManagerTest, ATalkWithTheProxyOfficerBringsItThroughTheCharacterChangeAndAnyOtherQueuesKind21) {
  // Static because the hook captures nothing. It is cleared at the start since it survives a
  // repeated run in the same process.
  static std::vector<std::pair<u32, u32>> pushed;
  pushed.clear();
  s_eventFakes.shell.pushFlowState = [](u32 id, u32 p1) { pushed.emplace_back(id, p1); };
  CAiCommand* leader = &table->commands[0];
  CFieldEventQueue& queue = manager->GetQueue();

  officer[0].person = 12;
  officer[0].extraBits = kOfficerExtraProxy | kOfficerExtraPartnerHeld;
  EXPECT_TRUE(manager->PushTalkEntry(leader, Person(0)));
  EXPECT_EQ(officer[0].extraBits, kOfficerExtraProxy) << "the held bit cleared";
  EXPECT_EQ(pushed, (std::vector<std::pair<u32, u32>>{{20, 12}}));
  // An idle queue reports -1 rather than 0, hence the comparison with less than 1.
  EXPECT_LT(queue.GetCount(), 1) << "nothing queued";

  EXPECT_TRUE(manager->PushTalkEntry(leader, Person(1)));
  ASSERT_EQ(queue.GetCount(), 1);
  EXPECT_EQ(queue.GetEntry(0).kind, 21u);
  EXPECT_EQ(queue.GetEntry(0).first, leader);
  EXPECT_EQ(queue.GetEntry(0).second, Person(1));
  EXPECT_EQ(pushed.size(), 1u);

  // A target that is no officer's, or no command at all, asks for nothing.
  troop[2].officer = nullptr;
  // The refused calls return before anything is queued or pushed, so the count still stands at 1
  // afterwards.
  EXPECT_FALSE(manager->PushTalkEntry(leader, Person(2)));
  EXPECT_FALSE(manager->PushTalkEntry(leader, nullptr));
  EXPECT_FALSE(manager->PushTalkEntry(nullptr, Person(1)));
  EXPECT_EQ(queue.GetCount(), 1);
}

// The field menu with its café page up: busy, and the page it closes.
class CCafeHud final : public IEventFieldHud {
 public:
  void CloseLastPage() override {}
  void OpenLastPage() override {}
  IEventBalloonBox* CreateBalloonBox() override { return nullptr; }
  // Reporting a busy page makes the manager see a page that it has to close for the visit.
  bool IsCurrentPageBusy() override { return true; }
  // Keeps each result, so the test can tell both how often the page was closed and with what
  // value.
  void CloseCurrentPage(u32 result) override { closed.push_back(result); }
  std::vector<u32> closed;
};

// A chara number below 70 is a pending visit. Update closes the page with result 2, pushes flow
// state 20 with that chara and writes 70 back through the setter.
TEST_F(FieldEventManagerTest, ACafeVisitClosesThePageAndBringsTheCharaThroughItsChangeOnce) {
  static CCafeHud hud;
  static std::vector<std::pair<u32, u32>> pushed;
  // The number 70 (kNoEscortChara) means nobody, so valid charas run from 0 to 69 and the test
  // uses the highest.
  static u32 visit;
  hud.closed.clear();
  pushed.clear();
  visit = 70;
  s_eventFakes.battle.fieldHud = []() -> IEventFieldHud* { return &hud; };
  s_eventFakes.shell.pushFlowState = [](u32 id, u32 p1) { pushed.emplace_back(id, p1); };
  s_eventFakes.sequence.cafeVisitChara = [] { return visit; };
  s_eventFakes.sequence.setCafeVisitChara = [](u32 c) { visit = c; };
  manager->Update(1.0f / 60.0f);
  EXPECT_TRUE(pushed.empty()) << "no visit chosen";
  EXPECT_TRUE(hud.closed.empty());
  visit = 69;  // the last chara
  manager->Update(1.0f / 60.0f);
  // The second frame must add nothing. If the visit were not written back to 70, each frame would
  // push another change and close the page again.
  manager->Update(1.0f / 60.0f);
  EXPECT_EQ(pushed, (std::vector<std::pair<u32, u32>>{{20, 69}}));
  EXPECT_EQ(hud.closed, (std::vector<u32>{2}));
  EXPECT_EQ(visit, 70u) << "the visit is taken";
}

// While the queue runs, Update skips the search and sets the hold to 10 frames. Once the run ends
// the search resumes, even though the hold is still counting down.
TEST_F(FieldEventManagerTest, ARunningQueueHoldsTheSearch) {
  Move(&chara[0], 0.0f, 50.0f);
  FieldEventEntry e;
  e.kind = 3;
  ASSERT_TRUE(manager->GetQueue().PushEntry(e));
  manager->Update(1.0f / 60.0f);
  EXPECT_EQ(manager->GetInteraction().kind, FieldInteraction::kNone);
  // The hold is set to 10 and counted down once within the same Update, so 9 remain.
  EXPECT_EQ(manager->GetHoldFrames(), CFieldEventManager::kHoldFrames - 1);
  EXPECT_EQ(world.inputHold, u32{CFieldEventManager::kHoldFrames}) << "the pads rest as long";
  EXPECT_EQ(world.moveInputClears, 2u) << "at the hold and in its first frame";
  manager->Update(1.0f / 60.0f);  // the run ends
  manager->Update(1.0f / 60.0f);
  EXPECT_FALSE(manager->HoldsEvent());
  EXPECT_EQ(manager->GetInteraction().person, Person(0));
  // The hold runs out frame by frame, the move input cleared in each.
  const u32 clears = world.moveInputClears;
  const i32 left = manager->GetHoldFrames();
  // Each of the remaining frames clears the move input once, so the number of clears grows by
  // exactly the frames that were left.
  for (i32 i = 0; i < left; ++i) manager->Update(1.0f / 60.0f);
  EXPECT_EQ(manager->GetHoldFrames(), 0);
  EXPECT_EQ(world.moveInputClears, clears + static_cast<u32>(left));
}

TEST_F(FieldEventManagerTest, TheDuckWordClearsOnceNoScreenFadeRuns) {
  // The fade is a global shared with other tests, so it is replaced with a fresh one before and
  // after.
  g_ScreenFade = CScreenFade{};
  world.duckWord = 1;
  g_ScreenFade.FadeOut(0.25f);
  manager->Update(1.0f / 60.0f);
  EXPECT_EQ(world.duckWord, 1u) << "still fading out";
  g_ScreenFade = CScreenFade{};
  manager->Update(1.0f / 60.0f);
  EXPECT_EQ(world.duckWord, 0u);
  g_ScreenFade = CScreenFade{};
}

// Covers the round trip: StartEscort stores the move mode, points the officer at the player and
// places him ahead; EndEscort puts the mode back and returns him to his home position.
TEST_F(FieldEventManagerTest, AnEscortFollowsAheadOfThePlayerAndGoesBackToItsPlaceAfter) {
  // The player command must be known first, since the escort's officer takes the player's officer
  // as its target.
  manager->FindPlayerCommands();
  officer[0].person = 12;
  officer[0].moveMode = 5;
  officer[0].homeX = 700.0f;
  officer[0].homeZ = 800.0f;
  officer[0].direction = 6;  // facing +z
  Move(&chara[0], 10.0f, 20.0f);
  chara[0].m_facing = {1.0f, 0.0f, 0.0f, 0.0f};
  chara[0].m_fieldBits = CCharacter::kFieldStandBy;
  // Stands in for flow state 20, which would have left the character it prepared in the queue.
  manager->GetQueue().m_partner = &chara[0];
  manager->GetQueue().m_partnerMode = 0;
  manager->StartEscort();
  EXPECT_EQ(officer[0].moveMode, CFieldEventManager::kEscortMoveMode);
  EXPECT_EQ(officer[0].target, &playerOfficer);
  EXPECT_EQ(s_sequenceParameter, 12u);
  EXPECT_EQ(manager->GetEscortCommand(), Person(0));
  // The offset follows the escort's own facing, here +x: 10 + 100 = 110, with z untouched.
  EXPECT_FLOAT_EQ(chara[0].m_position.x, 110.0f) << "100 units along its facing";
  EXPECT_FLOAT_EQ(chara[0].m_position.z, 20.0f);
  EXPECT_EQ(chara[0].m_fieldBits, 0u) << "out of its stand-by pose";
  EXPECT_EQ(manager->GetQueue().m_partnerMode, 2u);

  manager->EndEscort();
  // The 5 it had before, not a default: the mode is saved when the escort starts.
  EXPECT_EQ(officer[0].moveMode, 5u);
  EXPECT_EQ(officer[0].target, nullptr);
  EXPECT_FLOAT_EQ(chara[0].m_position.x, 700.0f);
  EXPECT_FLOAT_EQ(chara[0].m_position.z, 800.0f);
  EXPECT_NEAR(chara[0].m_facing.z, 1.0f, 1e-6f);
  EXPECT_EQ(s_sequenceParameter, CFieldEventManager::kNoEscortChara);
  EXPECT_EQ(manager->GetEscortCommand(), nullptr);
}

// The switch is spread over frames: a request starts the fade out, the release waits for black,
// the fade in follows, and the step returns to 0 once the screen is clear. The test sets the fade
// state by hand instead of running it frame by frame.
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
  // Step 2 releases the escort; step 1 would bring a partner in.
  EXPECT_EQ(manager->GetEscortSwitchStep(), 2u);
  EXPECT_EQ(g_ScreenFade.GetState(), CScreenFade::kFadingOut);
  EXPECT_EQ(manager->GetEscortCommand(), Person(0)) << "not before the screen is black";
  manager->Update(1.0f / 60.0f);
  EXPECT_EQ(manager->GetEscortCommand(), Person(0)) << "still fading out";
  g_ScreenFade.Init();  // black
  manager->Update(1.0f / 60.0f);
  EXPECT_EQ(manager->GetEscortCommand(), nullptr);
  EXPECT_EQ(g_ScreenFade.GetState(), CScreenFade::kFadingIn);
  // 0.25 x 60 = 15 frames, so the brightness moves by 255 / 15 = 17 a frame.
  EXPECT_FLOAT_EQ(g_ScreenFade.GetStep(), 255.0f / 15.0f) << "0.25 s at 60 frames a second";
  manager->Update(1.0f / 60.0f);
  // The step stays set until the screen is clear, so the switch still counts as running during the
  // fade in.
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

// Adds a one-call talk to the base fixture, so a role test can compare the whole list of queued
// entries.
class FieldRoleTest : public FieldEventManagerTest {
 protected:
  // Puts person 0 in front of the player with the given number, talks to him and returns all
  // queued entries, not just the new ones, so a test should call it once. His extraBits are left
  // alone, which lets a test set flags beforehand.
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
  // Person 120 has role 2. Greeting and farewell are kind 0, with the role's own kind between
  // them.
  EXPECT_EQ(Kinds(p), (std::vector<u32>{0, 35, 0}));
  EXPECT_EQ(p[0].a0, 120u);
  EXPECT_EQ(p[1].a0, 2u) << "a0 = the role";
  EXPECT_EQ(p[2].a0, 801u);
}

TEST_F(FieldRoleTest, ARoleWithoutBusinessOnlyRefuses) {
  // Without business the refusal (800) replaces the whole sequence, farewell included.
  s_business = false;
  const std::vector<RolePush> p = Talk(110);  // role 1
  EXPECT_EQ(Kinds(p), (std::vector<u32>{0}));
  EXPECT_EQ(p[0].a0, 800u);
}

TEST_F(FieldRoleTest, Role5HasNoCheckAndItsMilestoneGivesMessageAndAchievement) {
  // Another role would answer with the refusal here; role 5 runs its sequence regardless.
  s_business = false;
  s_milestone = 4;  // 100 per cent
  const std::vector<RolePush> p = Talk(150);
  EXPECT_EQ(Kinds(p), (std::vector<u32>{0, 39, 0}));
  // The milestone message 12 + 4 takes the place of the greeting, and 28 + 4 = 32 is unlocked.
  EXPECT_EQ(p[0].a0, 16u);
  EXPECT_EQ(s_achievements, (std::vector<u32>{32}));
}

TEST_F(FieldRoleTest, TheSpecialAndPairFlagsComeBeforeTheRole) {
  officer[0].extraBits = kOfficerExtraSpecialTalk;
  // Role 3 would give kind 0 entries around its business. The flag is handled first, so the
  // greeting is kind 1 and the middle entry carries the special word 77.
  EXPECT_EQ(Kinds(Talk(30)), (std::vector<u32>{1, 51, 1}));  // role 3, greeting 300
  EXPECT_EQ(manager->GetQueue().GetEntry(1).args[0], 77u);
  // Exact equality checks two things at once: the talked bit is set and the special flag is used
  // up.
  EXPECT_EQ(officer[0].extraBits, kOfficerExtraTalked);
}

TEST_F(FieldEventManagerTest, TheBattleRulesPushTheirKindWithNineWords) {
  const u32 words[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  PushRulesFieldEvent(nullptr, 12, words);  // no manager: dropped
  PushRulesFieldEvent(manager, 12, words);
  ASSERT_EQ(manager->GetQueue().GetCount(), 1);
  const FieldEventEntry& e = manager->GetQueue().GetEntry(0);
  EXPECT_EQ(e.kind, 12u);
  EXPECT_EQ(e.args[8], 9u);
  EXPECT_EQ(e.first, nullptr);
  EXPECT_EQ(e.place, -1);
  // This query has no manager argument; it answers through the global slot that SetUp filled.
  EXPECT_TRUE(IsFieldEventManagerBusy());
  PushRulesFieldEvent(manager, 58, words);
  // Kind 58 is refused when pushed, so the earlier entry remains the only one.
  EXPECT_EQ(manager->GetQueue().GetCount(), 1) << "a kind past the table";
}

// Game mode 3 walks the troops: no role or view cone, the last person who
// talks by himself within the priority distance, else the nearest within
// twice the talk distance.
TEST_F(FieldEventManagerTest, TheFieldSearchWalksTheTroopsAndTakesTheLastPersonWhoTalksBySelf) {
  // The table takes its memory from the test heap. It is freed at the end of the test body, before
  // TearDown counts the used blocks.
  auto troops = std::make_unique<CTroopTable>(&heap);
  g_pTroopTable = troops.get();
  g_BattleGlobals.gameMode = 3;
  for (u32 i = 0; i < kPeople; ++i) {
    CTroop* t = troops->Get(10 + i);
    t->flags = eTF_IN_USE;
    t->officer = &officer[i];
    // This search goes from the troop to its first command to reach the character, unlike the mode
    // 0 search over commands.
    t->firstCommand = Person(i);
    officer[i].person = 5;  // no role: still found in this mode
  }
  // Twice the talk distance is 400, so 350 and 380 both qualify and the nearer one wins although
  // he is behind the player.
  Move(&chara[0], 0.0f, -350.0f);  // behind, within twice the talk distance
  Move(&chara[1], 0.0f, 380.0f);
  manager->FindPlayerCommands();
  manager->SearchNearby(1.0f / 60.0f);
  EXPECT_EQ(manager->GetFieldPerson(), Person(0));
  EXPECT_EQ(manager->GetInteraction().kind, FieldInteraction::kNone) << "the person gives no interaction";
  // The flag takes this troop out of the search, leaving person 1 at 380.
  troops->Get(10)->flags |= 0x8000;
  manager->SearchNearby(1.0f / 60.0f);
  EXPECT_EQ(manager->GetFieldPerson(), Person(1));
  // Both are within the priority distance of 150. The later entry wins even though 140 is farther
  // than 100, the reverse of the nearest rule.
  officer[2].extraBits = officer[3].extraBits = kOfficerExtraTalksBySelf;
  Move(&chara[2], 0.0f, 100.0f);
  Move(&chara[3], 0.0f, 140.0f);
  manager->SearchNearby(1.0f / 60.0f);
  EXPECT_EQ(manager->GetFieldPerson(), Person(3));
  // The global is cleared before the table goes out of scope, so it does not outlive the table.
  g_pTroopTable = nullptr;
  g_BattleGlobals.gameMode = 0;
}

// Field points on a stage: site s has the kind of kKinds (point kinds 0-5)
// and sites 1 and 2 produce (harvest and placement can complete).
class FieldPointTargetTest : public FieldEventManagerTest {
 protected:
  static constexpr u8 kKinds[6] = {0, 1, 2, 3, 4, 5};
  static constexpr u32 kSoldItem = 7;
  // The campaign data is written and loaded first. The battle service and the point list come
  // after the base SetUp, because that call empties g_UiServices and makes the list's
  // surroundings.
  void SetUp() override {
    ClearCampaignState();
    AddCampaignGameData(env.source);
    for (u32 site = 0; site < 6; ++site) {
      // Site entries are 8 bytes: the kind at byte 0 and, set by the next line, the producing flag
      // at byte 2.
      env.source.Get(7488)[CWorldSiteTable::kSiteOffset + 8 * site] = kKinds[site];
      env.source.Get(7488)[CWorldSiteTable::kSiteOffset + 8 * site + 2] = site == 1 || site == 2 ? 1 : 0;
    }
    // 0x3F sets bits 0 to 5, one for each of the six point kinds in kKinds.
    env.source.Get(kItemFile)[8 * 5 + 6] = 0x3F;  // item 5 goes to every point kind
    PutField<u16>(env.source.Get(kItemFile), 8 * kSoldItem + 2, 30);  // the only item with a sell price
    env.source.Get(kPersonIndexFile)[48 * 5 + 2] = 8;    // person index 5: chara 8, group 1
    env.source.Get(kPersonIndexFile)[48 * 6 + 2] = 30;   // person index 6: no group
    ASSERT_TRUE(LoadGameDataTables());
    ASSERT_TRUE(SetupGameDataTables());
    FieldEventManagerTest::SetUp();
    g_ScreenFade = CScreenFade{};
    g_UiServices.battle = &battle;
    ASSERT_TRUE(CFieldPointList::Create(&heap, world));
  }
  // The point list is destroyed before the base TearDown, which expects the heap to be empty.
  void TearDown() override {
    CFieldPointList::Destroy();
    g_ScreenFade = CScreenFade{};
    FieldEventManagerTest::TearDown();
    ClearCampaignState();
  }
  // A point of the site at (x, z) (hundreds of units), enabled.
  void AddPoint(u8 site, i16 x, i16 z) {
    // The coordinates are in hundreds, so z = 1 becomes 100 units and z = 30 becomes 3000.
    const SFieldPointRecord record{x, z, 0, site, 1};
    ASSERT_TRUE(g_pFieldPointList->AddFromEventList(&record, 1, true));
  }
  // The point counterpart of Search. SearchNearby is left out, so no person can compete with the
  // point for the interaction.
  void Pipeline() {
    manager->ClearInteraction();
    manager->FindPlayerCommands();
    manager->UpdateGuideEffects();
  }
  static void Complete(u32 site, bool complete) {
    // The first state is set either way; the second tells finished from pending. A site that was
    // not touched by this helper has neither and counts as not started.
    g_WorldStateData.GetSite(site)->firstState = 1;
    g_WorldStateData.GetSite(site)->secondState = complete ? 1 : 0;
  }
  // Needs at least one queued entry: an idle queue reports -1, which would not give a valid index.
  const FieldEventEntry& Last() { return manager->GetQueue().GetEntry(static_cast<u32>(manager->GetQueue().GetCount() - 1)); }

  CGameDataTestEnvironment env;
  talv::testing::CFakeUiBattle battle;
};

// Button 2 on a person of role 7 who takes gifts: without an item the gift
// page could list (none, or one that sells for 0), message 101; with one in
// stock, kind 9 for the person.
TEST_F(FieldPointTargetTest, AGiftAskedForWithoutAGiftableItemGetsMessage101) {
  Move(&chara[0], 0.0f, 50.0f);
  officer[0].person = 170;  // role 7
  s_gifts = true;
  Search();
  ASSERT_EQ(manager->GetInteraction().giftFlag, 1u);
  ASSERT_FALSE(CFieldEventManager::HasGiftableItem());
  s_pressed = 0x2;
  EXPECT_TRUE(manager->HandleTalk());
  const CFieldEventQueue& queue = manager->GetQueue();
  ASSERT_EQ(queue.GetCount(), 1);
  EXPECT_EQ(queue.GetEntry(0).kind, 7u);
  EXPECT_EQ(queue.GetEntry(0).args[0], CFieldEventManager::kNoItemMessage);
  g_RosterData.AddItem(0, 1);
  // Owning something is not enough. Item 0 sells for 0, so the gift page would stay empty and the
  // message repeats.
  ASSERT_EQ(g_ItemTable.GetItem(0)->sellPrice, 0u);
  EXPECT_FALSE(CFieldEventManager::HasGiftableItem()) << "the gift page would list nothing";
  EXPECT_TRUE(manager->HandleTalk());
  ASSERT_EQ(queue.GetCount(), 2);
  EXPECT_EQ(queue.GetEntry(1).kind, 7u);
  EXPECT_EQ(queue.GetEntry(1).args[0], CFieldEventManager::kNoItemMessage);
  g_RosterData.AddItem(kSoldItem, 1);
  ASSERT_TRUE(CFieldEventManager::HasGiftableItem());
  EXPECT_TRUE(manager->HandleTalk());
  s_pressed = 0;
  ASSERT_EQ(queue.GetCount(), 3);
  // With item 7, priced at 30, the gift entry carries the person so that the page knows the
  // receiver.
  EXPECT_EQ(queue.GetEntry(2).kind, 9u);
  EXPECT_EQ(queue.GetEntry(2).second, Person(0));
}

// A proxy's greeting comes from words 17-20 of its person index record:
// 19-20 toward a player of higher rank, else 17-18, the shared generator
// picking the second of the pair on bit 16. A person without a record has
// none and draws nothing from the generator.
TEST_F(FieldPointTargetTest, AProxyGreetsWithAWordOfItsRecordPickedByRankAndTheGenerator) {
  constexpr u32 kProxy = 110, kNoRecord = 310;  // role 1 and role 10; records 110 and none
  constexpr u16 kWords[4] = {901, 902, 903, 904};  // words 17-20
  // Word w of a record sits at byte 2 x w, so word 17 of record 110 is at 48 x 110 + 34.
  for (u32 w = 0; w < 4; ++w) PutField<u16>(env.source.Get(kPersonIndexFile), 48 * kProxy + 2 * (17 + w), kWords[w]);
  struct Case {
    u32 person;
    u8 proxyRank, playerRank;
    u32 seed;
    u32 greeting;
  };
  // The generator step is seed x 1103515245 + 12345. Seed 0 gives 12345, whose bit 16 is clear, so
  // the first word is taken; seeds 3 and 4 both give a set bit 16 and so the second. Equal ranks
  // use words 17-18.
  const Case cases[] = {
      {kProxy, 2, 1, 0, 901}, {kProxy, 2, 1, 3, 902},  // not below the player: 17-18
      {kProxy, 1, 1, 4, 902}, {kProxy, 0, 1, 0, 903},  // below: 19-20
      {kProxy, 0, 1, 3, 904}, {kNoRecord, 0, 1, 3, SFieldPersonTalk::kNoMessage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "person " << c.person << " rank " << u32{c.proxyRank} << " seed " << c.seed);
    env.source.Get(kPersonFile)[44 * c.person + CFieldEventManager::kRankByte] = c.proxyRank;
    env.source.Get(kPersonFile)[44 * playerOfficer.person + CFieldEventManager::kRankByte] = c.playerRank;
    // The tables are read from the source at load time, so changed rank bytes count only after
    // loading again.
    ASSERT_TRUE(LoadGameDataTables());
    // Cases share one queue. Clamping the idle -1 to 0 lets the first case also expect exactly one
    // more entry.
    const i32 before = std::max(manager->GetQueue().GetCount(), 0);  // -1 while idle
    Move(&chara[0], 0.0f, 50.0f);
    officer[0].person = c.person;
    officer[0].extraBits = kOfficerExtraProxy;
    Search();
    ASSERT_EQ(manager->GetInteraction().person, Person(0));
    g_sharedRandomState = c.seed;
    s_pressed = kUiButtonDecide;
    EXPECT_TRUE(manager->HandleTalk());
    s_pressed = 0;
    ASSERT_EQ(manager->GetQueue().GetCount(), before + 1);
    EXPECT_EQ(Last().kind, 0u);
    EXPECT_EQ(Last().args[0], c.greeting);
    const bool drew = c.person == kProxy;
    // The state must have advanced by exactly one step, or not at all for the person without a
    // record. Unsigned arithmetic wraps as the generator does.
    EXPECT_EQ(g_sharedRandomState.load(), drew ? c.seed * 1103515245u + 12345u : c.seed);
  }
}

// Site kinds map to interaction kinds that differ from them: 0 to 1, 1 to 2, 2 to 5, 3 to 3 and 5
// to 7. The prompt flag in bit 54 goes up for interaction kind 1 alone.
TEST_F(FieldPointTargetTest, ThePointUnderThePlayerInTheConeIsTheTargetUnlessItsSiteIsDisabled) {
  struct Case {
    u8 site;
    u32 kind, caption;
  };
  for (const Case c : {Case{0, 1, 199}, Case{1, 2, 195}, Case{2, 5, 195}, Case{3, 3, 204}, Case{5, 7, 195}}) {
    // Empties the list left by the previous case, so the point added next is point 0 again.
    g_pFieldPointList->AddFromEventList(nullptr, 0, false);
    world.parts.clear();
    AddPoint(c.site, 0, 1);  // 100 ahead, inside the part's radius
    Pipeline();
    EXPECT_EQ(manager->GetInteraction().kind, c.kind) << int{c.site};
    EXPECT_EQ(manager->GetInteraction().caption, c.caption) << int{c.site};
    EXPECT_EQ(manager->GetInteraction().site, c.site);
    EXPECT_FLOAT_EQ(manager->GetInteraction().distance, 100.0f * 100.0f);
    EXPECT_FLOAT_EQ(manager->GetInteraction().target[2], 100.0f);
    EXPECT_EQ((UiBattleFlagWord() >> 54) & 1, c.kind == 1 ? 1u : 0u) << "the point prompt";
  }
  g_pFieldPointList->Disable(g_pFieldPointList->GetPoint(0));
  Pipeline();
  EXPECT_EQ(manager->GetInteraction().kind, FieldInteraction::kNone) << "a disabled site hides its point";
  g_pFieldPointList->Enable(g_pFieldPointList->GetPoint(0));
  // The point is at 100 and the player at 150 still faces +z. It is 50 units off, yet outside the
  // cone.
  Move(&playerChara, 0.0f, 150.0f);  // past the point: it lies behind
  Pipeline();
  EXPECT_EQ(manager->GetInteraction().kind, FieldInteraction::kNone);
  EXPECT_EQ(CFieldEventManager::GetFieldPointActionKind(7), 9u) << "no such point";
}

// Each point kind has its own effect slot: 0 for harvest and 1 for placement. A slot is played
// when a complete site is within 4000 units, kept while that lasts and stopped when the site is no
// longer complete.
TEST_F(FieldPointTargetTest, TheGuideEffectStandsOnACompleteSiteAndGoesWhenItStopsBeingComplete) {
  AddPoint(1, 0, 30);   // harvest, 3000 away
  AddPoint(2, 0, 50);   // placement, beyond the guide range
  Complete(1, true);
  Complete(2, true);
  Pipeline();
  ASSERT_EQ(world.effects.size(), 1u);
  EXPECT_FLOAT_EQ(world.effects[0].at.z, 3000.0f);
  EXPECT_TRUE(world.IsEffectAlive(manager->GetGuideEffect(0)));
  Pipeline();
  EXPECT_EQ(world.effects.size(), 1u) << "played once";
  // From z = 2000 the placement site at 5000 is 3000 away, and the harvest site stays in range, so
  // one new effect is played and the first continues.
  Move(&playerChara, 0.0f, 2000.0f);
  Pipeline();
  ASSERT_EQ(world.effects.size(), 2u) << "the placement site comes in range";
  EXPECT_FLOAT_EQ(world.effects[1].at.z, 5000.0f);
  Complete(1, false);
  Pipeline();
  EXPECT_FALSE(world.effects[0].alive);
  EXPECT_TRUE(world.effects[1].alive);
  manager->StopGuideEffect(1);  // as the shell game starts
  EXPECT_FALSE(world.effects[1].alive);
  EXPECT_FALSE(world.IsEffectAlive(manager->GetGuideEffect(1)));
}

// Walks one harvest site through its states: not started without an item gives message 101, with
// an item kind 27, pending message 93 and complete kind 29. Exit and placement points follow in
// the same queue, so checks read the last entry.
TEST_F(FieldPointTargetTest, PointHandlersPushTheirKindsByTheSiteState) {
  AddPoint(1, 0, 1);
  Pipeline();
  ASSERT_EQ(manager->GetInteraction().kind, 2u);
  EXPECT_FALSE(manager->HandleHarvestPoint()) << "no confirm";
  s_pressed = kUiButtonDecide;
  CFieldEventQueue& queue = manager->GetQueue();
  EXPECT_TRUE(manager->HandleHarvestPoint());
  EXPECT_EQ(Last().kind, 7u);
  EXPECT_EQ(Last().args[0], CFieldEventManager::kNoItemMessage) << "nothing to put in";
  g_RosterData.AddItem(5, 1);
  EXPECT_TRUE(manager->HandleHarvestPoint());
  EXPECT_EQ(Last().kind, 27u);
  EXPECT_EQ(Last().place, 1);
  EXPECT_FLOAT_EQ(Last().position[2], 100.0f);
  // This push goes with a fade of the screen, and the word is handed on to it.
  EXPECT_EQ(queue.m_fadeWord, 1u);
  Complete(1, false);
  EXPECT_TRUE(manager->HandleHarvestPoint());
  EXPECT_EQ(Last().args[0], CFieldEventManager::kPendingHarvestMessage);
  Complete(1, true);
  EXPECT_TRUE(manager->HandleHarvestPoint());
  EXPECT_EQ(Last().kind, 29u);

  // The exit point.
  world.parts.clear();  // the harvest spot's part now goes to the exit
  AddPoint(5, 0, 1);
  Pipeline();
  ASSERT_EQ(manager->GetInteraction().kind, 7u);
  // Goes through the dispatcher instead of a handler, which adds the sound and clears the
  // interaction once the handler has taken the input.
  manager->ConfirmInteraction();
  EXPECT_EQ(Last().kind, 41u);
  EXPECT_EQ(world.ses.back(), CFieldEventManager::kPointSe);
  EXPECT_EQ(manager->GetInteraction().kind, FieldInteraction::kNone) << "taken: the interaction is cleared";
  s_pressed = 0;

  // The placement point: without confirm the player leaves the stand-by pose.
  world.parts.clear();
  AddPoint(2, 0, 1);
  Pipeline();
  ASSERT_EQ(manager->GetInteraction().kind, 5u);
  playerChara.m_fieldBits = CCharacter::kFieldStandBy | CCharacter::kFieldActivity;
  EXPECT_FALSE(manager->HandlePlacePoint());
  // Only the stand-by bit is dropped; the activity bit beside it must survive.
  EXPECT_EQ(playerChara.m_fieldBits, CCharacter::kFieldActivity);
}

// An activity starts in two steps. Confirm queues kind 2 with the target position, sets the
// pending word and locks the point; a later call of the handler queues kind 24 and releases the
// lock.
TEST_F(FieldPointTargetTest, AnActivityStartsOnConfirmAndKeepsItsTargetUntilItRuns) {
  g_RosterData.AddItem(5, 1);
  AddPoint(0, 0, 1);
  Pipeline();
  ASSERT_EQ(manager->GetInteraction().kind, 1u);
  s_pressed = kUiButtonDecide;
  manager->ConfirmInteraction();
  s_pressed = 0;
  CFieldEventQueue& queue = manager->GetQueue();
  ASSERT_EQ(queue.GetCount(), 1);
  EXPECT_EQ(Last().kind, 2u);
  f32 z = 0.0f;
  // The entry's words are unsigned integers that carry the bits of a float, so the value is copied
  // back bytewise rather than converted.
  std::memcpy(&z, &Last().args[2], sizeof z);
  EXPECT_FLOAT_EQ(z, 100.0f);
  EXPECT_EQ(Last().place, -1);
  EXPECT_EQ(queue.m_pendingWord, 1u);
  EXPECT_EQ(manager->GetPointLock(), 1u);
  EXPECT_TRUE(playerChara.m_fieldBits & CCharacter::kFieldActivity);
  EXPECT_EQ(world.duckWord, 0u);
  // At -500 the part is far out of reach. Without the lock the interaction would be lost before
  // the second step could name its site.
  Move(&playerChara, 0.0f, -500.0f);  // the point lock keeps the target
  Pipeline();
  ASSERT_EQ(manager->GetInteraction().kind, 1u);
  // The return value reports taken input, not work done: it is false here although an entry was
  // pushed.
  EXPECT_TRUE(manager->HandleActivityPoint() == false) << "no confirm, but the pending start is pushed";
  EXPECT_EQ(Last().kind, 24u);
  EXPECT_EQ(Last().place, 0);
  EXPECT_EQ(queue.m_pendingWord, 0u);
  EXPECT_EQ(manager->GetPointLock(), 0u);
  EXPECT_FALSE(playerChara.m_fieldBits & CCharacter::kFieldActivity);
  EXPECT_EQ(world.duckWord, 1u) << "the sound dims through the fade";
}

TEST_F(FieldPointTargetTest, NoActivityStartsWhileThePlayerRidesHoldsIsBusyOrInASpecialAction) {
  g_RosterData.AddItem(5, 1);
  AddPoint(0, 0, 1);
  CCharacter other;
  struct Case {
    const char* what;
    // Each case sets one blocking condition; the second character serves as the thing ridden or
    // held.
    void (*set)(CCharacter& player, CCharacter& other);
  };
  const Case cases[] = {
      {"riding", [](CCharacter& p, CCharacter& o) { p.m_carrier = &o; }},
      {"holding", [](CCharacter& p, CCharacter& o) { p.m_partner = &o; }},
      {"busy", [](CCharacter& p, CCharacter&) { p.m_fieldBits |= CCharacter::kFieldBusy; }},
      {"special action", [](CCharacter& p, CCharacter&) { p.m_stats.flags |= kCharaStatsSpecial; }},
  };
  s_pressed = kUiButtonDecide;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Pipeline();
    ASSERT_EQ(manager->GetInteraction().kind, 1u);
    c.set(playerChara, other);
    EXPECT_FALSE(manager->HandleActivityPoint());
    // Minus one means the queue is still idle, so the refusal left no entry behind.
    EXPECT_EQ(manager->GetQueue().GetCount(), -1);
    playerChara.m_carrier = playerChara.m_partner = nullptr;
    playerChara.m_fieldBits = 0;
    playerChara.m_stats.flags &= ~kCharaStatsSpecial;
  }
  // The same point and button succeed once the conditions are undone, so the refusals came from
  // those conditions.
  EXPECT_TRUE(manager->HandleActivityPoint()) << "free again";
  s_pressed = 0;
}

// Offer 3: messages 100, 101, 113, 114, 116 and 500 (not pushed), item 20
// times 2, flags 4.
bool OfferRecord(u32 o, SFieldOffer* out) {
  if (o != 3) return false;
  // The record is made of little-endian 16-bit words, so word 10 fills bytes 20 and 21. Bytes 38
  // and 40 hold the count and the flags.
  std::vector<u8> bytes(SFieldOffer::kRecordSize);
  auto put = [&](u32 word, u16 v) {
    bytes[2 * word] = static_cast<u8>(v);
    bytes[2 * word + 1] = static_cast<u8>(v >> 8);
  };
  // Message 500 is at or above 479 (kFirstNoOfferMessage), so it must not show up in any expected
  // list.
  put(10, 100), put(11, 101), put(13, 113), put(14, 114), put(16, 116), put(18, 500), put(17, 20);
  bytes[38] = 2;
  bytes[40] = 4;
  EXPECT_FALSE(ReadFieldOffer(bytes.data(), SFieldOffer::kRecordSize - 1, out)) << "short";
  return ReadFieldOffer(bytes.data(), SFieldOffer::kRecordSize, out);
}

TEST_F(FieldEventManagerTest, AnOfferPushesItsStepsByModeAndProgressAndABadIndexNothing) {
  s_eventFakes.offers.offerRecord = OfferRecord;
  g_EventServices.offers = &s_eventFakes.offers;
  s_eventFakes.offers.offerProgress = [](u32) { return s_offerProgress; };
  Move(&chara[0], 0.0f, 50.0f);
  officer[0].person = 60;  // role 6
  CFieldEventQueue& queue = manager->GetQueue();
  // Returns just the entries that this talk added. An idle queue counts as 0, so the same helper
  // works for the first talk and for later ones.
  auto talk = [&] {
    const i32 before = queue.IsRunning() ? queue.GetCount() : 0;
    Search();
    s_pressed = kUiButtonDecide;
    EXPECT_TRUE(manager->HandleTalk());
    s_pressed = 0;
    std::vector<std::pair<u32, u32>> pushed;
    for (i32 i = before; i < (queue.IsRunning() ? queue.GetCount() : 0); ++i)
      pushed.push_back({queue.GetEntry(static_cast<u32>(i)).kind, queue.GetEntry(static_cast<u32>(i)).args[0]});
    return pushed;
  };
  using P = std::vector<std::pair<u32, u32>>;
  s_offer = 3;
  s_offerMode = 1;
  // Mode 1 hands over: message 116, then item 20, then kind 5 with the offer index 3 and, in its
  // second word, the flags 4.
  EXPECT_EQ(talk(), (P{{3, 116}, {4, 20}, {5, 3}}));
  EXPECT_EQ(queue.GetEntry(1).args[1], 2u) << "the count";
  EXPECT_EQ(queue.GetEntry(2).args[1], 4u);
  s_offerMode = 0;
  s_offerProgress = 1;
  EXPECT_EQ(talk(), (P{{3, 100}, {3, 101}, {5, 3}}));
  // Bit 0x100 beside progress 1 marks a repeat visit and swaps the opening message 100 for 113.
  s_offerProgress = 1 | 0x100;  // a second visit
  EXPECT_EQ(talk().front(), (std::pair<u32, u32>{3, 113}));
  s_offerProgress = 2;
  // The earlier steps leave the talked bit clear; the final message at progress 2 sets it.
  EXPECT_FALSE(officer[0].extraBits & kOfficerExtraTalked);
  EXPECT_EQ(talk(), (P{{3, 114}}));
  EXPECT_TRUE(officer[0].extraBits & kOfficerExtraTalked);
  s_offer = 9;  // not in the table
  // The lookup fails for index 9. The talk still takes the input but queues nothing.
  EXPECT_EQ(talk(), P{});
}

TEST_F(FieldPointTargetTest, AGreetingMarksThePersonTalkedToByThePlayersGroup) {
  Move(&chara[0], 0.0f, 50.0f);
  officer[0].person = 60;  // role 6: the plain greeting
  s_pressed = kUiButtonDecide;
  // Record 6 has a chara without a group, so no group bit may be set.
  playerOfficer.personIndexRecord = 6;
  Search();
  EXPECT_TRUE(manager->HandleTalk());
  EXPECT_EQ(officer[0].extraBits >> kOfficerExtraGroupTalkedBit, 0u) << "no group";
  playerOfficer.personIndexRecord = 5;
  Search();
  EXPECT_TRUE(manager->HandleTalk());
  s_pressed = 0;
  // Shifting down to the first group bit leaves 1 << 1 = 2 for group 1. The earlier talk added
  // nothing.
  EXPECT_EQ(officer[0].extraBits >> kOfficerExtraGroupTalkedBit, 2u) << "bit 58 + group 1";
}

TEST_F(FieldEventManagerTest, APersonInPosture38TalksOnlyFacingThePlayer) {
  Move(&chara[0], 0.0f, 50.0f);
  chara[0].m_movement.motionModeId = CFieldEventManager::kFacingPosture;
  // The action facing is what counts in this posture. The player is toward -z from the person, so
  // +z looks away from him.
  chara[0].m_actionFacing = {0.0f, 0.0f, 1.0f, 0.0f};  // away from the player
  Search();
  EXPECT_EQ(manager->GetInteraction().kind, FieldInteraction::kNone);
  chara[0].m_actionFacing = {0.0f, 0.0f, -1.0f, 0.0f};
  Search();
  EXPECT_EQ(manager->GetInteraction().person, Person(0));
  chara[0].m_actionFacing = {0.0f, 0.0f, 1.0f, 0.0f};
  officer[0].moveMode = CFieldEventManager::kEscortMoveMode;  // the escort talks whatever it faces
  Search();
  EXPECT_EQ(manager->GetInteraction().person, Person(0));
}

// Being out of reach ends a conversation once, starts the cooldown and frees the look target. The
// cases after it show who keeps what: fixed facing keeps the target, and a speech outside a
// conversation keeps running.
TEST_F(FieldEventManagerTest, APersonOutOfBalloonReachIsReleasedAndItsCooldownRuns) {
  world.params[2] = 300.0f;  // balloon distance
  world.params[5] = 2.0f;    // cooldown
  Move(&chara[0], 0.0f, 400.0f);
  chara[0].m_speech.timer = 1.0f;
  chara[0].m_inConversation = 1;
  chara[0].m_lookTarget = &playerChara;
  manager->FindPlayerCommands();
  manager->SearchNearby(0.5f);
  EXPECT_EQ(chara[0].m_speech.timer, 0.0f);
  // 2.0 is set and the 0.5 s step taken off in the same call; the next call brings it to 1.0
  // without setting it again.
  EXPECT_FLOAT_EQ(chara[0].m_speech.cooldown, 1.5f) << "set to the cooldown, then stepped";
  EXPECT_EQ(chara[0].m_speech.state, CFieldEventManager::kBalloonReleased);
  EXPECT_EQ(chara[0].m_inConversation, 0u);
  EXPECT_EQ(chara[0].m_lookTarget, nullptr);
  EXPECT_EQ(chara[0].m_speech.speaking, 1u) << "a balloon is wanted again";
  manager->SearchNearby(0.5f);
  EXPECT_FLOAT_EQ(chara[0].m_speech.cooldown, 1.0f);
  chara[1].m_talkBits = CCharacter::kTalkFixedFacing;  // fixed facing keeps its look target
  chara[1].m_lookTarget = &playerChara;
  chara[1].m_inConversation = 1;
  Move(&chara[1], 0.0f, 500.0f);
  manager->SearchNearby(0.5f);
  EXPECT_EQ(chara[1].m_lookTarget, &playerChara);
  EXPECT_EQ(chara[1].m_inConversation, 0u);
  // A battle line's speech (no talk lock) is left running.
  chara[2].m_speech.timer = 1.0f;
  chara[2].m_speech.state = 1;
  Move(&chara[2], 0.0f, 500.0f);
  manager->SearchNearby(0.5f);
  // His m_inConversation is 0, unlike that of the first person, so the timer and state are not
  // reset.
  EXPECT_EQ(chara[2].m_speech.timer, 1.0f);
  EXPECT_EQ(chara[2].m_speech.state, 1u);
  // Within reach a flag-8 person is left as it is.
  officer[0].extraBits = kOfficerExtraPatrols;
  Move(&chara[0], 0.0f, 100.0f);
  manager->SearchNearby(0.5f);
  // The patrol bit suspends the balloon update even within reach, so the wish for a balloon stays.
  // With the bit gone, the next search clears it.
  EXPECT_EQ(chara[0].m_speech.speaking, 1u);
  officer[0].extraBits = 0;
  manager->SearchNearby(0.5f);
  EXPECT_EQ(chara[0].m_speech.speaking, 0u);
}

// The same person in the same place is missed and then found; only the battle text flag differs
// between the two searches.
TEST_F(FieldEventManagerTest, GameMode3SearchesNotWhileTheBattleTextHoldsIt) {
  auto troops = std::make_unique<CTroopTable>(&heap);
  g_pTroopTable = troops.get();
  g_BattleGlobals.gameMode = 3;
  CTroop* t = troops->Get(10);
  t->flags = eTF_IN_USE;
  t->officer = &officer[0];
  t->firstCommand = Person(0);
  Move(&chara[0], 0.0f, 100.0f);
  manager->FindPlayerCommands();
  world.battleTextFlags = CFieldEventManager::kBattleTextBusy;
  manager->SearchNearby(1.0f / 60.0f);
  EXPECT_EQ(manager->GetFieldPerson(), nullptr);
  world.battleTextFlags = 0;
  manager->SearchNearby(1.0f / 60.0f);
  EXPECT_EQ(manager->GetFieldPerson(), Person(0));
  // Put back by hand because TearDown resets neither the troop table pointer nor the game mode.
  g_pTroopTable = nullptr;
  g_BattleGlobals.gameMode = 0;
}

}  // namespace field_manager_test
