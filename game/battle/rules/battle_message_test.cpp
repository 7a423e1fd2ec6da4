/*
 * Posts battle messages to a manager with three slots and checks both what they show and when they
 * count as valid. A recording queue stands in for the event system: posting appends an entry, and
 * RunFront takes the first one through IsValid, RunStep and Release, which gives its slot back.
 * The fixture replaces the display, sound, talk and name services with fakes that write to one
 * shared record, and loads small text blocks whose entries the expected strings come from. Some
 * messages show something while being posted and others only once they run, so many tests check
 * the record between Post and RunFront.
 */
#include "game/battle/rules/battle_message.h"

#include <string>
#include <vector>

#include "game/battle/character.h"
#include "game/battle/character_state_bits.h"
#include "game/battle/rules/battle_event_system.h"
#include "game/battle/rules/battle_hud_state.h"
#include "game/battle/rules/battle_load.h"
#include "game/battle/rules/battle_text_test_support.h"
#include "game/battle/rules/officer_table.h"
#include "game/battle/rules/rules_test_support.h"
#include "game/battle/state/battle_flags.h"
#include "game/battle/state/troop_record.h"
#include "game/battle/rules/battle_event_slots_test_support.h"

namespace {

// The queue as the messages see it: what they appended and evicted.
class RecordingQueue final : public IBattleEventQueue {
 public:
  // One Append call as it came in. The argument is the manager's slot for the message, so it may
  // be read until Release is called for it.
  struct Entry {
    u32 level;
    CEventQueueHandler* handler;
    void* argument;
    f32 clock;
  };
  // Removes the first entry, in posting order, whose level is strictly below the one asked for,
  // which need not be the lowest: with levels 5, 4, 6 and a request of 9, the 5 goes. The owner
  // check is recorded but has no effect on the choice.
  bool EvictOne(u32 level, bool ownerCheck) override {
    evictions.emplace_back(level, ownerCheck);
    for (auto it = entries.begin(); it != entries.end(); ++it) {
      if (it->level < level) {
        // Release comes before the erase because the iterator is no longer valid afterwards. It
        // frees the manager's slot, which the post that asked for room then takes.
        it->handler->Release(it->argument);
        entries.erase(it);
        return true;
      }
    }
    return false;
  }
  void Append(u32 level, CEventQueueHandler* handler, void* argument, f32 clock) override {
    entries.push_back({level, handler, argument, clock});
  }
  // Tests set this to make the running message count as stale; see StaleMessagesShowNoLogLines.
  bool IsCurrentStale() const override { return stale; }

  // Runs the first entry to its end the way the event system does.
  void RunFront() {
    // Copied and taken out before any handler call, since a handler that appends to the queue
    // could move the vector's storage under a reference.
    Entry e = entries.front();
    entries.erase(entries.begin());
    if (e.handler->IsValid(e.argument))
      while (e.handler->RunStep(e.argument)) {
      }
    // Runs for a message found invalid too, as its slot would otherwise stay taken.
    e.handler->Release(e.argument);
  }

  std::vector<Entry> entries;
  std::vector<std::pair<u32, bool>> evictions;
  bool stale = false;
  // Nothing is reported as waiting, so no test here has a message held back by one behind it.
  bool HasWaitingAtOrAbove(u32 level) const override {
    (void)level;
    return false;
  }
};

// What the faked services were asked to show, in call order. The lists grow independently, so a
// test that needs the order between two kinds of output has to check between steps.
struct Shown {
  std::vector<std::string> announcements;
  std::vector<i32> styles;
  std::vector<u32> sounds;
  std::vector<std::pair<std::string, u32>> hudMessages;
  std::vector<std::pair<u32, std::string>> talks;
  std::vector<SBattleNotice> notices;
  // Pairs of message class and level, one for each post that got a slot.
  std::vector<std::pair<u32, u32>> callbacks;
};
// The fakes are lambdas without captures and cannot reach the fixture, so they find its record
// through this pointer. It is set before the first fake is installed and cleared in TearDown.
Shown* g_shown = nullptr;

// Sets up one player force led by officer 5, the text blocks and a manager with three slots. Tests
// add officers and troops as they need them and rely on these numbers: officer 5 is person 300,
// side 0 is "Guard" and side 1 is "Raiders".
class BattleMessageTest : public ::test::RulesTest {
 protected:
  void SetUp() override {
    RulesTest::SetUp();
    g_shown = &shown;
    SBattleRulesServices& s = g_BattleRulesServices;
    hudMessagesFake.showAnnouncement = [](const char* text, i32 style, i32) {
      g_shown->announcements.push_back(text);
      g_shown->styles.push_back(style);
    };
    soundFake.playSoundEffect = [](u32 id, i32) { g_shown->sounds.push_back(id); };
    hudMessagesFake.showHudMessage = [](const char* text, u32 style, const SMapRefList*, i32) { g_shown->hudMessages.emplace_back(text, style); };
    hudMessagesFake.openTalk = [](u32 person, u32, const char* text, i32, u32, bool) { g_shown->talks.emplace_back(person, text); };
    test::EventPostsFake(s).appendNotice = [](const SBattleNotice& n) { g_shown->notices.push_back(n); };
    namesFake.sideName = [](u32 side, bool) -> const char* { return side ? "Raiders" : "Guard"; };
    // Point names carry their number, so a line that names the wrong point fails the comparison:
    // point 4 reads "Gate4".
    namesFake.smallPointName = [](u32 point, u32, char* out, u32 size) {
      std::snprintf(out, size, "Gate%u", point);
      return true;
    };
    // Text 281 alone has a line of its own; a message that asks for another number shows "Other"
    // and fails its test.
    namesFake.generalText = [](u32 n) -> const char* { return n == 281 ? "Hold the line" : "Other"; };

    officers = CreateOfficerTable(&env.mainHeap);
    ASSERT_NE(officers, nullptr);
    g_pOfficerTable = officers;
    COfficer& leader = *officers->Get(5);
    // The player bit makes officer 5 a player's officer, which several classes treat differently
    // from the rest.
    leader.state = eOS_IN_USE | eOS_PLAYER1;
    leader.person = 300;
    leader.forceIndex = 0;  // shown at its force's position
    forces.forces[0].leader = &leader;
    g_pForceTable = &forces;

    ASSERT_TRUE(::test::InstallBattleTextManager(&env.mainHeap));
    ASSERT_TRUE(::test::InstallBattleEventHudState(&env.mainHeap));
    using ::test::BuildTextList;
    std::vector<std::vector<u8>> groups(1, BuildTextList({}));
    // Each log line starts with four digits that are not part of the text shown: "0006Leader
    // forward" is announced as "Leader forward". Unused entries hold a text of their own, so a
    // wrong index shows up in the comparison.
    std::vector<std::string> block0(32, "0001unused");
    block0[0] = "0003[AG][0000] taken";
    block0[19] = "0004[AG][0000] rallies";
    block0[16] = "0007[AG][0000] grow stronger";
    block0[14] = "0008[AG][0000] KOs";
    block0[29] = "0005count [AG][0000]";
    block0[31] = "0006Leader forward";
    block0[9] = "0009fell to a strong hand";
    block0[4] = "0010enemy officer down";
    std::vector<std::string> talk(60, "");
    // The literal is split before the number because a hex escape takes in every hex digit that
    // follows it; unsplit, the 5 would become part of the escape. The mark and the number are cut
    // from the shown line, and the number can serve as its voice, as with the 33 of entry 72.
    talk[2] = "A thousand\xEF\xBC\xA0" "5";
    talk[59] = "Onward\xEF\xBC\xA0" "12";
    // The first 60 entries stay as they are; the new ones are empty until filled below.
    talk.resize(80, "");
    talk[3] = "Three hundred down";
    talk[8] = "Over here, follow me";
    talk[9] = "Help us, please";
    talk[14] = "Our leader falters";
    talk[15] = "Protect the leader\xEF\xBC\xA0" "41";
    talk[71] = "Steady now";
    talk[72] = "Charge with me\xEF\xBC\xA0" "33";
    // Replaces the empty list the group was created with, now that the talk lines are complete.
    groups[0] = BuildTextList(talk);
    // The first block holds the log lines and the second the HUD lines, where entry 0 is the
    // sighting and entry 5 is "Orders". The third is empty, and the last holds the talk lines as a
    // list of lists.
    ASSERT_TRUE(g_pBattleTextManager->LoadLineBlocks(::test::BuildLineFile(
        {BuildTextList(block0), BuildTextList({"[AG][0000] sighted", "", "", "", "", "Orders"}), {},
         ::test::BuildListOfLists(groups)})));
    // Three slots are few enough for a test to fill the pool with three posts. The callback notes
    // class and level of each accepted post.
    manager = CBattleMessageManager::Create(
        &env.mainHeap, 3, [](u32 id, u32 level, void*) { g_shown->callbacks.emplace_back(id, level); }, nullptr);
    ASSERT_NE(manager, nullptr);
  }
  void TearDown() override {
    // The manager goes first, while the officers and texts it works with still exist. The two
    // table pointers are cleared as well, because the force table is a member of the fixture and
    // ends with it.
    DestroyBattleMessageManager(&env.mainHeap, manager);
    ::test::RemoveBattleEventHudState();
    ::test::RemoveBattleTextManager();
    g_pOfficerTable = nullptr;
    g_pForceTable = nullptr;
    DestroyOfficerTable(officers);
    g_shown = nullptr;
    RulesTest::TearDown();
  }

  // Fills in a post and hands it to the manager. Returns 1 when the message got a slot and 0 when
  // it was dropped; what a, b and c mean depends on the class.
  u32 Post(u32 classId, u32 level, u32 a = 0, u32 b = 0, u32 c = 0) {
    SBattleMessagePost p;
    p.classId = classId;
    p.a = a;
    p.b = b;
    p.c = c;
    return manager->Post(queue, level, p);
  }

  Shown shown;
  RecordingQueue queue;
  COfficerTable* officers = nullptr;
  CForceTable forces;
  CBattleMessageManager* manager = nullptr;
};

// Follows the queue through a full pool. Levels 1, 3, 5 fill it; level 4 pushes out the 1, leaving
// 3, 5, 4; level 6 pushes out the 3, leaving 5, 4, 6; level 9 pushes out the 5, leaving 4, 6, 9.
// Level 2 then finds nothing lower and is dropped.
TEST_F(BattleMessageTest, FullPoolEvictsOrDropsAndReleaseRefillsIt) {
  g_BattleGlobals.clock = 42.0f;
  EXPECT_EQ(manager->CountFreeSlots(), 3u);
  EXPECT_EQ(Post(10, 1), 1u);
  EXPECT_EQ(Post(10, 3), 1u);
  EXPECT_EQ(Post(10, 5), 1u);
  EXPECT_EQ(manager->CountFreeSlots(), 0u);
  ASSERT_EQ(queue.entries.size(), 3u);
  // The entry carries the battle clock of the moment of posting.
  EXPECT_EQ(queue.entries[0].clock, 42.0f);
  const auto* first = static_cast<SBattleMessageSlot*>(queue.entries[0].argument);
  EXPECT_EQ(first->level, 1u);
  EXPECT_EQ(first->link, nullptr);

  EXPECT_EQ(Post(10, 0), 0u);  // level 0 never evicts
  EXPECT_TRUE(queue.evictions.empty());
  EXPECT_EQ(Post(10, 4), 1u);  // takes the level-1 entry's slot
  EXPECT_EQ(queue.evictions.back(), std::make_pair(4u, true));
  EXPECT_EQ(Post(10, 6), 1u);  // victory searches as defeat, owner check off
  EXPECT_EQ(queue.evictions.back(), std::make_pair(8u, false));
  EXPECT_EQ(Post(10, 9), 1u);
  EXPECT_EQ(queue.evictions.back(), std::make_pair(9u, false));
  EXPECT_EQ(Post(10, 2), 0u);  // nothing below level 2 left: dropped
  EXPECT_EQ(queue.entries.size(), 3u);

  while (!queue.entries.empty()) queue.RunFront();
  EXPECT_EQ(manager->CountFreeSlots(), 3u);
  // A released slot has to read as free in both fields, or the next post would find leftovers of
  // the old message.
  for (u32 i = 0; i < 3; ++i) {
    const SBattleMessageSlot& s = manager->GetSlots()[i];
    EXPECT_EQ(s.classId, kMessageSlotFree);
    EXPECT_EQ(s.d, kMessageSlotFree);
  }
  // Eight posts were made and two dropped, at levels 0 and 2; a dropped post makes no callback.
  // Index 4 is the fifth accepted one, of level 6.
  EXPECT_EQ(shown.callbacks.size(), 6u);
  EXPECT_EQ(shown.callbacks[4], std::make_pair(10u, 6u));
}

// Asks the manager about slots directly, without running the queue. An unknown class still gets a
// slot when posted and is turned away by IsValid, which answers 15 for a message worth showing and
// 0 for one that is not.
TEST_F(BattleMessageTest, HandlerAnswersForItsSlot) {
  Post(20, 2);
  Post(30, 2);  // no such class
  void* known = queue.entries[0].argument;
  void* unknown = queue.entries[1].argument;
  EXPECT_EQ(manager->GetId(known), 1020u);
  EXPECT_EQ(manager->IsValid(known), 15u);
  EXPECT_EQ(manager->IsValid(unknown), 0u);
  EXPECT_TRUE(manager->RunStep(known));  // class 20 has two steps
  EXPECT_EQ(manager->GetStep(), 1u);
  // The last step returns false and puts the step counter back to 0, so the next message starts at
  // its first step.
  EXPECT_FALSE(manager->RunStep(known));
  EXPECT_EQ(manager->GetStep(), 0u);
  EXPECT_EQ(GetBattleMessageClass(25), nullptr);
  EXPECT_FALSE(GetBattleMessageClass(9)->WantsOnPost(manager->GetSlots()[0]));
}

// Takes several classes through posting and running, each against its own text entry. Every queued
// message is run before the next post, so that RunFront meets the intended one.
TEST_F(BattleMessageTest, ClassesShowTheirLines) {
  // Class 4 at posting: a HUD message with a cell notice and a cell alert.
  Post(4, 3, 1, 6, 2);
  ASSERT_EQ(shown.hudMessages.size(), 1u);
  // The bytes around the name belong to the shown text. The second one differs with what is named:
  // \x19 for side 1, \x18 for side 0 and \x1b for the point.
  EXPECT_EQ(shown.hudMessages[0].first, "\x0c\x19Raiders\x10 sighted");
  EXPECT_EQ(shown.hudMessages[0].second, 1u);
  ASSERT_EQ(shown.notices.size(), 1u);
  EXPECT_EQ(shown.notices[0].icons[0], 103);
  // With b = 6 the marker is expected at 6 x 1000 + 500 = 6500.
  EXPECT_EQ(shown.notices[0].markers[0][0], 6500.0f);
  EXPECT_EQ(g_pBattleEventHudState->Data().alerts[0].kind, u32(eHAK_CELL_ICON2));
  queue.RunFront();

  // Class 15: a log line naming the point, with a notice and a point alert.
  Post(15, 2, 4);
  queue.RunFront();
  ASSERT_EQ(shown.announcements.size(), 1u);
  EXPECT_EQ(shown.announcements[0], "\x0c\x1bGate4\x10 taken");
  EXPECT_EQ(shown.styles[0], 3);
  EXPECT_EQ(shown.sounds, (std::vector<u32>{29}));
  EXPECT_EQ(shown.notices.back().icons[0], 10);
  // Class 4's alert still holds place 0, so this one takes the next.
  EXPECT_EQ(g_pBattleEventHudState->Data().alerts[1].kind, u32(eHAK_SMALL_POINT));

  // Class 8: side 0's name while its leader is in battle.
  Post(8, 2);
  queue.RunFront();
  EXPECT_EQ(shown.announcements.back(), "\x0c\x18Guard\x10 rallies");

  // Class 20: the leader's log line, then its talk line.
  Post(20, 2);
  queue.RunFront();
  EXPECT_EQ(shown.announcements.back(), "Leader forward");
  ASSERT_EQ(shown.talks.size(), 1u);
  EXPECT_EQ(shown.talks[0], std::make_pair(300u, std::string("Onward")));

  // Class 12 at posting: a HUD message of style 4 with a notice of id a.
  Post(12, 1, 77);
  EXPECT_EQ(shown.hudMessages.back(), std::make_pair(std::string("Orders"), 4u));
  EXPECT_EQ(shown.notices.back().id, 77);
}

// A gauge message carries the level to announce in c and stays valid while that differs from the
// level stored for the side. Running it stores the level, which makes a second message with the
// same level invalid.
TEST_F(BattleMessageTest, GaugeLevelIsAnnouncedOnceAndStored) {
  // Writes 1000 plus the side into the sound list, to tell the gauge display from real sounds:
  // side 1 gives 1001.
  hudPanelsFake.showGaugeDisplay = [](u32 side) { g_shown->sounds.push_back(1000 + side); };
  g_BattleGlobals.gaugeLevel[1] = 2;  // announced before; the gauge now reads another level
  const u32 level = GetSideGaugeLevel(1);
  // The test needs a level other than the stored 2, otherwise the first message would already be
  // invalid.
  ASSERT_NE(level, 2u);
  Post(11, 2, 1, 0, level);
  void* slot = queue.entries[0].argument;
  EXPECT_EQ(manager->IsValid(slot), 15u);
  queue.RunFront();
  EXPECT_EQ(shown.announcements.back(), "\x0c\x19Raiders\x10 grow stronger");
  EXPECT_EQ(shown.sounds.back(), 1001u);
  EXPECT_EQ(g_BattleGlobals.gaugeLevel[1], level);
  Post(11, 2, 1, 0, level);  // the stored level: no longer worth showing
  EXPECT_EQ(manager->IsValid(queue.entries[0].argument), 0u);
}

// Walks through the choices for the person shown. No officer gives 1934 and an ordinary person is
// returned unchanged. A player's person gives 1934 while its force is inactive and the force's
// character once it is active, except that a custom character keeps the person's own number.
TEST_F(BattleMessageTest, DisplayPersonOfPlayerOfficers) {
  COfficer o;
  EXPECT_EQ(GetDisplayPerson(nullptr), 1934u);
  o.person = 412;
  EXPECT_EQ(GetDisplayPerson(&o), 412u);
  o.person = 1930;  // force 1's player
  EXPECT_EQ(GetDisplayPerson(&o), 1934u);  // the force is not active
  forces.forces[1].flags |= kForceFlagActive;
  g_BattleGlobals.playerCharacterIds[1] = 12;
  EXPECT_EQ(GetDisplayPerson(&o), 12u);
  g_BattleGlobals.playerCharacterIds[1] = kBattleCustomChara;
  EXPECT_EQ(GetDisplayPerson(&o), 1930u);
}

// Class 2 takes the officer in a and the count in b, and announces full thousands: 2345 reads
// "2000 KOs". The KO sound is played at posting, before the message has run, and only if the
// service allows it for that officer.
TEST_F(BattleMessageTest, ThousandKosOfAPlayersOfficerEndWithItsRemark) {
  test::PersonsFake(g_BattleRulesServices).charaAllowsKoSound = [](u32 officer) { return officer == 5; };
  Post(2, 2, 5, 2345);
  EXPECT_EQ(shown.sounds, (std::vector<u32>{14}));
  queue.RunFront();
  ASSERT_FALSE(shown.announcements.empty());
  EXPECT_EQ(shown.announcements[0], "2000 KOs");
  EXPECT_EQ(shown.notices.at(0).refIds[0], 5u);
  ASSERT_EQ(shown.talks.size(), 1u);
  EXPECT_EQ(shown.talks[0].second, "A thousand");

  COfficer& other = *officers->Get(7);
  // In use but without a player bit, which is what ends this message after its log line.
  other.state = eOS_IN_USE;
  other.person = 301;
  Post(2, 2, 7, 1000);
  queue.RunFront();
  EXPECT_EQ(shown.announcements.back(), "1000 KOs");
  EXPECT_EQ(shown.talks.size(), 1u);  // an officer of no player ends after its line
  EXPECT_EQ(shown.sounds.size(), 3u);  // two announcements' sounds after the KO sound
}

// The cases each message class must hold, one fixture state per case.
TEST_F(BattleMessageTest, OfficerClassesDecideAtTheHeadOfTheQueue) {
  COfficer& leader = *officers->Get(5);
  CTroop leaderTroop;
  leaderTroop.flags = eTF_IN_USE | eTF_LEADER;
  // The troop is a local, so the messages that look at the leader have to run inside this test.
  leader.firstTroop = &leaderTroop;
  leader.rank = 0;

  // Class 1 for a count of 300 once the officer reached 350.
  leader.koCount = 350;
  // Validity is asked twice about the same slot. It follows the officer's count at that moment,
  // not at posting: 350 makes the announcement of 300 outdated, while 320 still allows it.
  Post(1, 2, 5, 300);
  EXPECT_EQ(manager->IsValid(queue.entries.back().argument), 0u);
  leader.koCount = 320;
  EXPECT_EQ(manager->IsValid(queue.entries.back().argument), 15u);
  queue.RunFront();
  EXPECT_EQ(shown.announcements.back(), "300 KOs");
  // The milestone is stored in hundreds, so 300 gives 3.
  EXPECT_EQ(g_pBattleEventHudState->Data().koMilestones[0], 3u);
  ASSERT_EQ(shown.talks.size(), 1u) << "one player with one force: the officer's own remark";
  EXPECT_EQ(shown.talks[0].second, "Three hundred down");

  // Class 0 for an officer no longer in danger clears its pending flag.
  COfficer& friendOfficer = *officers->Get(7);
  // Officer 7 carries the danger flag but has been given no troop. The message then shows nothing,
  // yet it must clear the flag, or the officer would stay marked as already announced.
  friendOfficer.state = eOS_IN_USE | eOS_DANGER;
  friendOfficer.side = 0;
  friendOfficer.rank = 2;
  // Counts taken beforehand show that nothing was added, whatever the part above has shown.
  const size_t talks = shown.talks.size(), announcements = shown.announcements.size();
  Post(0, 2, 7);
  queue.RunFront();
  EXPECT_FALSE(friendOfficer.Has(eOS_DANGER));
  EXPECT_EQ(shown.talks.size(), talks);
  EXPECT_EQ(shown.announcements.size(), announcements);

  // Classes 25 and above are dropped at the head.
  Post(25, 2, 5);
  Post(0xFFFFFFFF, 2, 5);
  EXPECT_EQ(manager->IsValid(queue.entries[0].argument), 0u);
  EXPECT_EQ(manager->IsValid(queue.entries[1].argument), 0u);
  queue.RunFront();
  queue.RunFront();
  // Messages that never became valid have returned their slots as well.
  EXPECT_EQ(manager->CountFreeSlots(), 3u);
}

// Class 16 decides the battle. Without event texts it sets the result in one go and shows nothing;
// with them the result has to wait until the lines are through.
TEST_F(BattleMessageTest, WithdrawalWithoutEventTextsDecidesAtOnce) {
  ASSERT_EQ(g_pBattleTextManager->GetBankCount(), 0u);
  Post(16, 8, 5, kMessageSlotFree);
  queue.RunFront();
  EXPECT_EQ(g_BattleGlobals.result, 4u);
  EXPECT_TRUE(g_BattleGlobals.flags & eBF_LEADER_DOWN);
  EXPECT_TRUE(shown.announcements.empty());

  // With event texts: the lines first, then the decision.
  ::test::ResetBattleGlobals();
  // One allocated bank is enough to count as having event texts, even though nothing is loaded
  // into it.
  ASSERT_TRUE(g_pBattleTextManager->AllocBanks(1));
  Post(16, 8, 5, kMessageSlotFree);
  void* slot = queue.entries.back().argument;
  // Stepped by hand instead of through RunFront, because the result has to be checked after the
  // first line and again after the last.
  ASSERT_TRUE(manager->RunStep(slot));
  EXPECT_EQ(g_BattleGlobals.result, kBattleResultUndecided);
  EXPECT_EQ(shown.announcements.size(), 1u);
  while (manager->RunStep(slot)) {
  }
  EXPECT_EQ(g_BattleGlobals.result, 4u);
  EXPECT_EQ(shown.announcements.size(), 2u);  // steps 0 and 2; a player's officer says nothing at step 1
}

// Sets up a force at 40 of 100 life, with its leader, an enemy officer nearby and one friend who
// may speak. The remark depends on a roll, so the test posts until it comes, then shows that the
// friend who spoke last is not chosen again.
TEST_F(BattleMessageTest, LowLifeRemarkNeverPicksTheLastSpeakerTwice) {
  static u32 leaderCell = 0;
  forcesFake.forceLife = [](const CForce*, u32* life, u32* maxLife) {
    *life = 40;
    *maxLife = 100;
    return true;
  };
  // Kind 1 marks the leader's cell only; kind 0 marks nothing.
  stageMapFake.stageCellValue = [](u32 kind, u32 x, u32) { return kind == 1 && x == leaderCell ? 1u : 0u; };
  // Distance along x only. The larger value comes first, since the numbers are unsigned and the
  // difference would wrap below 0.
  stageMapFake.routeCellDistance = [](u32 ax, u32, u32 bx, u32) { return ax > bx ? ax - bx : bx - ax; };
  CTroop troops[3];
  const auto place = [&](u32 officer, u32 side, u32 rank, f32 x, CTroop& t) {
    COfficer& o = *officers->Get(officer);
    // Added to the state, not assigned, so officer 5 keeps its player bit.
    o.state |= eOS_IN_USE;
    o.side = side;
    o.rank = rank;
    // Gives officers 9 and 3 persons of their own, 49 and 43, while officer 5 stays person 300.
    if (!o.person || o.person == kOfficerPersonNone) o.person = 40 + officer;
    t.flags = eTF_IN_USE | eTF_LEADER;
    t.storedX = t.liveX = x;
    t.officer = &o;
    o.firstTroop = &t;
    return &o;
  };
  // Officers 3, 5 and 9 all have to lie within the table's count.
  officers->SetCount(12);
  COfficer* leader = place(5, 0, 0, 500.0f, troops[0]);
  leader->SetState(eOS_LOW_LIFE);
  place(9, 1, 2, 1500.0f, troops[1]);            // the enemy officer near the leader
  COfficer* speaker = place(3, 0, 1, 20500.0f, troops[2]);  // four cells away
  forces.forces[0].flags = kForceFlagActive;

  u32 picked = 0;
  // At 40 % a roll, 64 misses in a row have a chance of about 6 in 10^15, so the loop ends early
  // in practice. The cool-down is set to 0 each time so that it cannot be what blocks a roll.
  for (u32 i = 0; i < 64 && shown.talks.empty(); ++i) {
    forces.forces[0].coolDown = 0;
    Post(13, 3, 9, 0);
    queue.RunFront();
    picked = i;
  }
  ASSERT_EQ(shown.talks.size(), 1u) << "no pick in " << picked + 1 << " rolls of 40 %";
  EXPECT_EQ(shown.talks[0].second, "Protect the leader");
  EXPECT_EQ(manager->GetLastRemarker(), 3u);
  // The remark starts the force's hold. The next post is therefore invalid until the loop below
  // resets the hold to 0.
  EXPECT_EQ(forces.forces[0].coolDown, 7200u);
  EXPECT_FALSE(leader->Has(eOS_LOW_LIFE));
  Post(13, 3, 9, 0);
  EXPECT_EQ(manager->IsValid(queue.entries.back().argument), 0u) << "the remark hold runs";
  queue.RunFront();
  // With the hold cleared each round, the last speaker's exclusion is what keeps the list at one
  // talk. At 40 % a roll, 32 misses by chance alone would be about 8 in 10^8.
  for (u32 i = 0; i < 32; ++i) {
    forces.forces[0].coolDown = 0;
    Post(13, 3, 9, 0);
    queue.RunFront();
  }
  EXPECT_EQ(shown.talks.size(), 1u) << "the only eligible officer spoke last";
  speaker->rank = 1;
}

// Class 22 uses talk entry 72, whose number 33 becomes the cut-in's voice; class 23 uses entry 71,
// which has none. The voice decides between a cut-in with a notice and the plain talk window.
TEST_F(BattleMessageTest, LeaderLinesWithAVoiceShowThePortraitCutIn) {
  static std::vector<std::pair<u32, i32>> cutIns;
  // The list is static so that the fake can reach it, and would keep its entries if the test ran
  // again in the same process.
  cutIns.clear();
  test::EventHudFake(g_BattleRulesServices).startPortraitCutIn = [](u32 person, const char*, i32 voice, u32) {
    cutIns.emplace_back(person, voice);
    return true;
  };
  Post(22, 2);
  queue.RunFront();
  ASSERT_EQ(cutIns.size(), 1u);
  EXPECT_EQ(cutIns[0], std::make_pair(300u, 33));
  EXPECT_TRUE(shown.talks.empty()) << "the cut-in speaks in place of the talk window";
  ASSERT_EQ(shown.notices.size(), 1u);
  EXPECT_EQ(shown.notices[0].kind, 6u);
  EXPECT_EQ(shown.notices[0].id, 300);
  EXPECT_EQ(shown.notices[0].refIds[0], 5u);
  EXPECT_STREQ(shown.notices[0].text, "Charge with me");

  // Class 23's line has no voice: only the line, no cut-in, no notice.
  Post(23, 2);
  queue.RunFront();
  EXPECT_EQ(cutIns.size(), 1u);
  EXPECT_EQ(shown.notices.size(), 1u);
  ASSERT_EQ(shown.talks.size(), 1u);
  EXPECT_EQ(shown.talks[0], std::make_pair(300u, std::string("Steady now")));
  // ... and nothing in the scenarios of the side range.
  g_BattleGlobals.scenarioId = 230;
  Post(23, 2);
  queue.RunFront();
  EXPECT_EQ(shown.talks.size(), 1u);
}

// Covers the helpers that decide who relates to whom and who may speak. A relation's index is the
// position of the byte that matches the other officer's group: 7 stands at byte 2, so the answer
// is 2. A special character matches the special byte at 5.
TEST_F(BattleMessageTest, RelationsComeFromTheGroupBytes) {
  SBattleRulesServices& s = g_BattleRulesServices;
  // Group 4 relates to group 7 at byte 2 and to special characters at byte 5.
  personsFake.relationByte = [](u32 group, u32 n) -> u8 {
    if (group != 4) return kRelationByteNone;
    return n == 2 ? 7 : n == 5 ? kRelationByteSpecial : kRelationByteNone;
  };
  test::PersonsFake(s).personGroup = [](u32 person) -> u32 { return person == 12 ? 12 : person == 7 ? 7 : 111; };
  COfficer a, b;
  a.person = 4;
  b.person = 7;
  EXPECT_EQ(GetRelationIndex(&a, &b), 2);
  b.person = 12;  // a special character's group
  EXPECT_EQ(GetRelationIndex(&a, &b), 5);
  b.person = 13;
  EXPECT_EQ(GetRelationIndex(&a, &b), kRelationNone);
  b.person = 1500;  // no group
  EXPECT_EQ(GetOfficerGroup(&b), kOfficerGroupNone);
  EXPECT_EQ(GetRelationIndex(&a, &b), kRelationNone);
  // An officer with a relation group moves the value by 10, from 16 to 26; one without a group
  // gets it back unchanged.
  EXPECT_EQ(ShiftByGroupRelation(&a, 16), 26u);
  EXPECT_EQ(ShiftByGroupRelation(&b, 16), 16u);
  EXPECT_EQ(GetOfficerGroup(nullptr), kOfficerGroupNone);

  // The players' persons take their force's character while it is active.
  a.person = 1929;
  EXPECT_EQ(GetOfficerGroup(&a), kOfficerGroupNone);
  forces.forces[0].flags = kForceFlagActive;
  // Person 1929 belongs to force 0, so its group comes from this entry, here character 9.
  g_BattleGlobals.playerCharacterIds[0] = 9;
  EXPECT_EQ(GetOfficerGroup(&a), 9u);
  personsFake.personSpecialChara = [](u32 person) -> u32 { return person == 13 ? 24 : 0; };
  b.person = 13;
  // Person 13 has a special character number and person 14 has 0, which makes no pair.
  EXPECT_TRUE(IsSpecialPair(&a, &b));
  b.person = 14;
  EXPECT_FALSE(IsSpecialPair(&a, &b));

  // Remarks: no players' officers, commanders, muted or tagged officers.
  COfficer& o = *officers->Get(11);
  o.state = eOS_IN_USE;
  o.rank = 2;
  EXPECT_TRUE(CanOfficerRemark(&o));
  o.tagBits = 1;
  EXPECT_FALSE(CanOfficerRemark(&o));
  o.tagBits = 0;
  manager->SetRemarkFlags(11, eORF_MUTED, true);
  // CanOfficerRemark is handed no manager, so the global one must be the manager on which officer
  // 11 was just muted.
  g_pBattleMessageManager = manager;
  EXPECT_FALSE(CanOfficerRemark(&o));
  EXPECT_FALSE(CanOfficerRemark(&a)) << "not an officer of the table";

  o.dirty = 0;
  // An ordinary officer is held for 120 and marked dirty; officer 5, below, gets half of that.
  ResetOfficerMessageHold(&o);
  EXPECT_EQ(o.alertCoolDown, 120.0f);
  EXPECT_EQ(o.dirty, 1u);
  ResetOfficerMessageHold(officers->Get(5));  // a player's officer and force leader
  EXPECT_EQ(officers->Get(5)->alertCoolDown, 60.0f);
}

TEST_F(BattleMessageTest, EncounterDialogueSpeaksOneLineAStepUntilItRunsOut) {
  using ::test::BuildTextList;
  // Record 1 (kind 1, force 0's character 12, person 41): lines 0, 1, then a missing one.
  ASSERT_TRUE(g_pBattleTextManager->AllocBanks(1));
  ASSERT_TRUE(g_pBattleTextManager->LoadBank(
      ::test::BuildEventFile({{}, {}, {}, BuildTextList({"[41]You again\xEF\xBC\xA0" "8", "[300]Stand aside"})},
                             {SDialogueRecord{0, 12, 41, {1, 1, 1, 1}}, SDialogueRecord{1, 12, 41, {0, 1, 9, 0}}}),
      0));
  stageMapFake.routeCellDistance = [](u32, u32, u32, u32) { return 0u; };
  g_BattleGlobals.playerCharacterIds[0] = 12;
  forces.forces[0].flags = kForceFlagActive;
  CTroop troops[2];
  for (CTroop& t : troops) t.flags = eTF_IN_USE | eTF_LEADER | eTF_SPAWNED;
  COfficer& leader = *officers->Get(5);
  leader.firstTroop = &troops[0];
  leader.rank = 0;
  COfficer& met = *officers->Get(7);
  met.state = eOS_IN_USE | eOS_ENCOUNTER0;
  met.side = 0;
  met.rank = 2;
  met.person = 41;
  met.firstTroop = &troops[1];
  // Brings officer 7 into the table's count, next to officer 5.
  officers->SetCount(8);

  Post(6, 1, 7, 0);
  queue.RunFront();
  ASSERT_EQ(shown.talks.size(), 2u);
  EXPECT_EQ(shown.talks[0], std::make_pair(41u, std::string("You again")));
  EXPECT_EQ(shown.talks[1], std::make_pair(300u, std::string("Stand aside")));
  ASSERT_EQ(shown.notices.size(), 2u);
  EXPECT_EQ(shown.notices[0].kind, 6u);
  // The notice refers to the speaker's place in the officer table: person 41 is officer 7 and
  // person 300 is officer 5.
  EXPECT_EQ(shown.notices[0].refIds[0], 7u);
  EXPECT_EQ(shown.notices[1].refIds[0], 5u);
  EXPECT_TRUE(met.Has(eOS_ENCOUNTER0));

  // Out of reach at the head: the encounter bit is cleared to announce it again.
  stageMapFake.routeCellDistance = [](u32, u32, u32, u32) { return 9u; };
  troops[1].liveX = 50000.0f;
  Post(6, 1, 7, 0);
  queue.RunFront();
  EXPECT_EQ(shown.talks.size(), 2u);
  EXPECT_FALSE(met.Has(eOS_ENCOUNTER0));
}

// Class 3 has the defeater in a and the defeated in b. A defeat is told either by a HUD line at
// posting or by a log line when the message runs. Both ways set the announced flag, which makes
// any later message about that officer invalid.
TEST_F(BattleMessageTest, DefeatIsAnnouncedOnceAtPostingOrInTheLog) {
  const auto officer = [&](u32 i, u32 side, u32 rank, u64 bits) -> COfficer& {
    COfficer& o = *officers->Get(i);
    // Assigned, not added, so no bit from an earlier use of the officer is left.
    o.state = eOS_IN_USE | bits;
    o.side = side;
    o.rank = rank;
    return o;
  };
  officer(8, 1, 2, 0);                            // the defeater
  COfficer& commander = officer(7, 0, 0, eOS_DEFEATED | eOS_COMMANDER);
  COfficer& captain = officer(6, 0, 2, eOS_DEFEATED);

  // A commander may not remark: no line at posting; its defeat goes to the log.
  Post(3, 2, 8, 7, 8);
  EXPECT_TRUE(shown.hudMessages.empty());
  EXPECT_EQ(manager->IsValid(queue.entries.back().argument), 15u);
  queue.RunFront();
  EXPECT_EQ(shown.announcements, (std::vector<std::string>{"fell to a strong hand"}));
  EXPECT_EQ(shown.notices.size(), 1u);  // a defeated officer's marker is left out
  EXPECT_TRUE(manager->GetRemarkFlags(7) & eORF_ANNOUNCED);
  Post(3, 2, 8, 7, 8);
  EXPECT_EQ(manager->IsValid(queue.entries.back().argument), 0u) << "announced once";
  queue.RunFront();

  // An officer that may remark gets its line at posting and is dropped at the head.
  Post(3, 2, 8, 6, 8);
  ASSERT_EQ(shown.hudMessages.size(), 1u);
  EXPECT_EQ(shown.hudMessages[0].second, 2u);  // side 0's style
  EXPECT_TRUE(manager->GetRemarkFlags(6) & eORF_ANNOUNCED);
  EXPECT_EQ(manager->IsValid(queue.entries.back().argument), 0u);
  queue.RunFront();
  EXPECT_EQ(shown.announcements.size(), 1u);

  // On side 1 the log line is 0/4; a defeater of the same side is no defeat.
  COfficer& enemy = officer(9, 1, 3, eOS_DEFEATED);
  officer(10, 0, 1, 0);
  Post(3, 2, 10, 9, 10);
  queue.RunFront();
  EXPECT_EQ(shown.announcements.back(), "enemy officer down");
  Post(3, 2, 8, 9, 8);
  EXPECT_EQ(manager->IsValid(queue.entries.back().argument), 0u);
  queue.RunFront();
  (void)commander;
  (void)captain;
  (void)enemy;
}

// The caller's person rank chooses the line: 3 takes talk entry 8, while 2 and 1 both take entry
// 9. The class is run directly on a local slot, so neither queue nor manager is involved.
TEST_F(BattleMessageTest, CallForHelpSpeaksByPersonRank) {
  static u32 callerRank;
  personsFake.personRank = [](u32 person) { return person == 41 ? callerRank : 2u; };
  COfficer& caller = *officers->Get(7);
  caller.state = eOS_IN_USE;
  caller.person = 41;
  const CBattleMessage* help = GetBattleMessageClass(5);
  SBattleMessageSlot slot;
  slot.a = 7;
  slot.b = 0;  // force 0, led by officer 5 (person 300)
  const struct {
    u32 rank;
    const char* line;
  } cases[] = {{3, "Over here, follow me"}, {2, "Help us, please"}, {1, "Help us, please"}};
  for (const auto& c : cases) {
    callerRank = c.rank;
    // A fresh counter for each case, so that every run begins with the class's first step.
    u32 step = 0;
    help->RunStep(slot, step);
    ASSERT_FALSE(shown.talks.empty());
    EXPECT_EQ(shown.talks.back(), std::make_pair(41u, std::string(c.line))) << c.rank;
  }
  EXPECT_TRUE(caller.Has(eOS_HELP));
}

// Stale messages still pass through the queue and free their slots, but leave no line and no
// notice. Class 21 is posted again with the flag off to show that its line was held back by the
// flag and by nothing else.
TEST_F(BattleMessageTest, StaleMessagesShowNoLogLines) {
  queue.stale = true;
  Post(19, 0);
  Post(21, 0);
  queue.RunFront();
  queue.RunFront();
  EXPECT_TRUE(shown.announcements.empty());
  EXPECT_TRUE(shown.notices.empty());
  queue.stale = false;
  Post(21, 0);
  queue.RunFront();
  EXPECT_EQ(shown.announcements, (std::vector<std::string>{"Hold the line"}));
  EXPECT_EQ(shown.styles.back(), 15);
  EXPECT_EQ(shown.notices.size(), 1u);
}

// Kind 1 reads the second text block, where entry 5 is "Orders". A draw that hits an empty entry
// must move on to a filled one; the pick fails only if all candidates are empty.
TEST_F(BattleMessageTest, RandomLinesFallBackToNonEmptyCandidates) {
  char out[64];
  SBattleLineRequest line;
  line.kind = 1;
  line.out = {out, sizeof(out)};
  const u32 candidates[] = {5, 1, 2};  // entries 1 and 2 are empty
  for (u32 i = 0; i < 8; ++i) {
    const bool found = PickRandomLine(line, candidates, 3);
    EXPECT_TRUE(found);  // falls back to entry 5 whichever is drawn
    EXPECT_STREQ(out, "Orders");
  }
  const u32 empty[] = {1, 2};
  EXPECT_FALSE(PickRandomLine(line, empty, 2));
}

// A timer belongs to a speaker and a kind, so speaker 7 can have one of each, while starting the
// same pair again adds none. A time of 0 or more marks a timer as running.
TEST_F(BattleMessageTest, WindowTimersRunPerSpeakerAndTalkWindowsExpireWhenIdle) {
  ASSERT_TRUE(manager->StartWindowTimer(7, 1));
  ASSERT_TRUE(manager->StartWindowTimer(7, 0));
  ASSERT_TRUE(manager->StartWindowTimer(7, 1));  // already running: no second timer
  u32 used = 0;
  for (u32 i = 0; i < kMessageWindowTimers; ++i) used += manager->GetWindowTimers()[i].time >= 0.0f;
  EXPECT_EQ(used, 2u);

  manager->AdvanceWindowTimers(5.5f);  // the 5-s timer passes 0, the 30-s one runs on
  EXPECT_FALSE(manager->IsWindowTimerRunning(7, 0));
  EXPECT_TRUE(manager->IsWindowTimerRunning(7, 1));

  // Takes place 1, which the expired timer of speaker 7 left free; the checks below read that
  // place.
  manager->StartWindowTimer(8, 1);
  manager->GetWindowTimers()[1].flags = 1;  // held: neither advanced nor expired
  const f32 held = manager->GetWindowTimers()[1].time;
  manager->ExpireIdleWindowTimers();
  EXPECT_FALSE(manager->IsWindowTimerRunning(7, 1));
  EXPECT_EQ(manager->GetWindowTimers()[1].time, held);
  manager->AdvanceWindowTimers(1.0f);
  EXPECT_EQ(manager->GetWindowTimers()[1].time, held);

  // The held timer still has its place, so the last start in this loop already finds none free.
  // Its result is ignored.
  for (i32 k = 0; k < i32(kMessageWindowTimers); ++k) manager->StartWindowTimer(100 + k, 0);
  EXPECT_FALSE(manager->StartWindowTimer(999, 0)) << "every timer taken";
}

// The notice's text comes from entry 7 of the second block. The fixture's block ends at entry 5,
// and the missing entry must lead to no message at all; the blocks loaded next supply it.
TEST_F(BattleMessageTest, AmbushNoticeShowsLineSevenOfTheSecondBlock) {
  ShowAmbushNotice(4);
  EXPECT_TRUE(shown.hudMessages.empty()) << "the fixture's block has no line 7";
  using ::test::BuildTextList;
  ASSERT_TRUE(g_pBattleTextManager->LoadLineBlocks(::test::BuildLineFile(
      {BuildTextList({"x"}), BuildTextList({"", "", "", "", "", "", "", "Ambush in the dark"}), {}, {}})));
  ShowAmbushNotice(4);
  ASSERT_EQ(shown.hudMessages.size(), 1u);
  EXPECT_EQ(shown.hudMessages[0], std::make_pair(std::string("Ambush in the dark"), 5u));
}

// A player's unit's defeat shows nothing: the event system's unit hook hears
// of the officer, and the hook the battle load installs marks its character.
TEST_F(BattleMessageTest, APlayersDefeatGoesToTheUnitHookThatMarksTheCharacter) {
  // Has to be in the source before the event system is created, which loads its common texts from
  // it.
  env.source.Set(kEventLineFileId, ::test::BuildLineFile({}));  // the system's common texts
  ASSERT_TRUE(CBattleEventSystem::Create(&env.mainHeap, &env.mainHeap, &env.fileHeap, {}));
  static std::vector<std::pair<u32, u32>> heard;
  heard.clear();
  // Notes each call, then passes it on to the real hook, so one post shows both that the hook was
  // called and what it did to the character.
  GetBattleEventSystem()->SetUnitHook([](const COfficer* unit, u32 kind) -> u32 {
    heard.emplace_back(g_pOfficerTable->IndexOf(unit), kind);
    return OnUnitArrived(unit, kind);
  });
  static CCharacter character;
  // The character is static so that the fake can return it, so its state words are cleared at the
  // start.
  character.m_stateA = character.m_stateB = 0;
  charactersFake.commandCharacter = [](const CAiCommand*) { return &character; };
  CTroop troop;
  troop.firstCommand = reinterpret_cast<CAiCommand*>(&troop);  // any command: the service answers
  const auto defeated = [&](u32 i, u32 tags) -> COfficer& {
    COfficer& o = *officers->Get(i);
    o.state = eOS_IN_USE | eOS_DEFEATED | eOS_COMMANDER;
    o.side = 0;
    o.rank = 2;
    o.tagBits = tags;
    o.firstTroop = &troop;
    return o;
  };
  // Officers 7 and 8 are on side 0. The defeater has to be on the other side for this to count as
  // a defeat.
  officers->Get(5)->side = 1;  // the player's leader, defeater and witness
  defeated(7, 1u << 21);
  defeated(8, 0);  // without tag 21 the defeat is not the hook's

  Post(3, 2, 5, 8, 5);
  EXPECT_TRUE(heard.empty());
  Post(3, 2, 5, 7, 5);
  // The hook is called during Post already, with kind 0; the message has not been run.
  EXPECT_EQ(heard, (std::vector<std::pair<u32, u32>>{{7, 0}}));
  EXPECT_TRUE(shown.hudMessages.empty()) << "nothing is shown for a player's unit's defeat";
  EXPECT_NE(character.m_stateB & kCharaStateBFinishCamera, 0u);
  EXPECT_EQ(character.m_stateA & kCharaStateAChainFinish, 0u) << "only kind 2 chains the finish";

  // The last of its briefing group (kind 2) chains it too; an officer
  // without a character is left alone.
  EXPECT_EQ(OnUnitArrived(officers->Get(7), 2), 1u);
  EXPECT_NE(character.m_stateA & kCharaStateAChainFinish, 0u);
  // Without the service no character is found; the hook still answers 1 and changes nothing.
  charactersFake.commandCharacter = nullptr;
  EXPECT_EQ(OnUnitArrived(officers->Get(7), 2), 1u);
  EXPECT_EQ(OnUnitArrived(nullptr, 0), 1u);
  // The test created the event system itself, so it takes it down before the fixture's heaps go.
  CBattleEventSystem::Destroy();
}

}  // namespace
