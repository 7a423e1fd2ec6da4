#include "game/battle/rules/battle_message.h"

#include <string>
#include <vector>

#include "game/battle/rules/battle_hud_state.h"
#include "game/battle/rules/battle_text_test_support.h"
#include "game/battle/rules/officer_table.h"
#include "game/battle/rules/rules_test_support.h"

namespace {

// The queue as the messages see it: what they appended and evicted.
class RecordingQueue final : public IBattleEventQueue {
 public:
  struct Entry {
    u32 level;
    CEventQueueHandler* handler;
    void* argument;
    f32 clock;
  };
  bool EvictOne(u32 level, bool ownerCheck) override {
    evictions.emplace_back(level, ownerCheck);
    for (auto it = entries.begin(); it != entries.end(); ++it) {
      if (it->level < level) {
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
  bool IsCurrentStale() const override { return stale; }

  // Runs the first entry to its end the way the event system does.
  void RunFront() {
    Entry e = entries.front();
    entries.erase(entries.begin());
    if (e.handler->IsValid(e.argument))
      while (e.handler->RunStep(e.argument)) {
      }
    e.handler->Release(e.argument);
  }

  std::vector<Entry> entries;
  std::vector<std::pair<u32, bool>> evictions;
  bool stale = false;
};

struct Shown {
  std::vector<std::string> announcements;
  std::vector<i32> styles;
  std::vector<u32> sounds;
  std::vector<std::pair<std::string, u32>> hudMessages;
  std::vector<std::pair<u32, std::string>> talks;
  std::vector<SBattleNotice> notices;
  std::vector<std::pair<u32, u32>> callbacks;
};
Shown* g_shown = nullptr;

class BattleMessageTest : public ::test::RulesTest {
 protected:
  void SetUp() override {
    RulesTest::SetUp();
    g_shown = &shown;
    SBattleRulesServices& s = g_BattleRulesServices;
    s.showAnnouncement = [](const char* text, i32 style, i32) {
      g_shown->announcements.push_back(text);
      g_shown->styles.push_back(style);
    };
    s.playSoundEffect = [](u32 id, i32) { g_shown->sounds.push_back(id); };
    s.showHudMessage = [](const char* text, u32 style) { g_shown->hudMessages.emplace_back(text, style); };
    s.openTalk = [](u32 person, u32, const char* text, i32, u32, bool) { g_shown->talks.emplace_back(person, text); };
    s.appendNotice = [](const SBattleNotice& n) { g_shown->notices.push_back(n); };
    s.sideName = [](u32 side, bool) -> const char* { return side ? "Raiders" : "Guard"; };
    s.smallPointName = [](u32 point, u32, char* out, u32 size) {
      std::snprintf(out, size, "Gate%u", point);
      return true;
    };
    s.generalText = [](u32 n) -> const char* { return n == 281 ? "Hold the line" : "Other"; };

    officers = CreateOfficerTable(&env.mainHeap);
    ASSERT_NE(officers, nullptr);
    g_pOfficerTable = officers;
    COfficer& leader = *officers->Get(5);
    leader.state = eOS_IN_USE | eOS_PLAYER1;
    leader.person = 300;
    leader.forceIndex = 0;  // shown at its force's position
    forces.forces[0].leader = &leader;
    g_pForceTable = &forces;

    ASSERT_TRUE(CBattleTextManager::Create(&env.mainHeap));
    ASSERT_TRUE(CreateBattleEventHudState(&env.mainHeap));
    using ::test::BuildTextList;
    std::vector<std::vector<u8>> groups(1, BuildTextList({}));
    std::vector<std::string> block0(32, "0001unused");
    block0[0] = "0003[AG][0000] taken";
    block0[19] = "0004[AG][0000] rallies";
    block0[16] = "0007[AG][0000] grow stronger";
    block0[14] = "0008[AG][0000] KOs";
    block0[29] = "0005count [AG][0000]";
    block0[31] = "0006Leader forward";
    std::vector<std::string> talk(60, "");
    talk[2] = "A thousand\xEF\xBC\xA0" "5";
    talk[59] = "Onward\xEF\xBC\xA0" "12";
    groups[0] = BuildTextList(talk);
    ASSERT_TRUE(g_pBattleTextManager->LoadLineBlocks(::test::BuildLineFile(
        {BuildTextList(block0), BuildTextList({"[AG][0000] sighted", "", "", "", "", "Orders"}), {},
         ::test::BuildListOfLists(groups)})));
    manager = CBattleMessageManager::Create(
        &env.mainHeap, 3, [](u32 id, u32 level, void*) { g_shown->callbacks.emplace_back(id, level); }, nullptr);
    ASSERT_NE(manager, nullptr);
  }
  void TearDown() override {
    DestroyBattleMessageManager(&env.mainHeap, manager);
    DestroyBattleEventHudState();
    CBattleTextManager::Destroy();
    g_pOfficerTable = nullptr;
    g_pForceTable = nullptr;
    DestroyOfficerTable(officers);
    g_shown = nullptr;
    RulesTest::TearDown();
  }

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

TEST_F(BattleMessageTest, FullPoolEvictsOrDropsAndReleaseRefillsIt) {
  g_BattleGlobals.clock = 42.0f;
  EXPECT_EQ(manager->CountFreeSlots(), 3u);
  EXPECT_EQ(Post(10, 1), 1u);
  EXPECT_EQ(Post(10, 3), 1u);
  EXPECT_EQ(Post(10, 5), 1u);
  EXPECT_EQ(manager->CountFreeSlots(), 0u);
  ASSERT_EQ(queue.entries.size(), 3u);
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
  for (u32 i = 0; i < 3; ++i) {
    const SBattleMessageSlot& s = manager->GetSlots()[i];
    EXPECT_EQ(s.classId, kMessageSlotFree);
    EXPECT_EQ(s.d, kMessageSlotFree);
  }
  EXPECT_EQ(shown.callbacks.size(), 6u);
  EXPECT_EQ(shown.callbacks[4], std::make_pair(10u, 6u));
}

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
  EXPECT_FALSE(manager->RunStep(known));
  EXPECT_EQ(manager->GetStep(), 0u);
  EXPECT_EQ(GetBattleMessageClass(25), nullptr);
  EXPECT_FALSE(GetBattleMessageClass(9)->WantsOnPost(manager->GetSlots()[0]));
}

TEST_F(BattleMessageTest, ClassesShowTheirLines) {
  // Class 4 at posting: a HUD message with a cell notice and a cell alert.
  Post(4, 3, 1, 6, 2);
  ASSERT_EQ(shown.hudMessages.size(), 1u);
  EXPECT_EQ(shown.hudMessages[0].first, "\x0c\x19Raiders\x10 sighted");
  EXPECT_EQ(shown.hudMessages[0].second, 1u);
  ASSERT_EQ(shown.notices.size(), 1u);
  EXPECT_EQ(shown.notices[0].icons[0], 103);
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

TEST_F(BattleMessageTest, GaugeLevelIsAnnouncedOnceAndStored) {
  g_BattleRulesServices.showGaugeDisplay = [](u32 side) { g_shown->sounds.push_back(1000 + side); };
  g_BattleGlobals.gaugeLevel[1] = 2;  // announced before; the gauge now reads another level
  const u32 level = GetSideGaugeLevel(1);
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

TEST_F(BattleMessageTest, ThousandKosOfAPlayersOfficerEndWithItsRemark) {
  g_BattleRulesServices.charaAllowsKoSound = [](u32 officer) { return officer == 5; };
  Post(2, 2, 5, 2345);
  EXPECT_EQ(shown.sounds, (std::vector<u32>{14}));
  queue.RunFront();
  ASSERT_FALSE(shown.announcements.empty());
  EXPECT_EQ(shown.announcements[0], "2000 KOs");
  EXPECT_EQ(shown.notices.at(0).refIds[0], 5u);
  ASSERT_EQ(shown.talks.size(), 1u);
  EXPECT_EQ(shown.talks[0].second, "A thousand");

  COfficer& other = *officers->Get(7);
  other.state = eOS_IN_USE;
  other.person = 301;
  Post(2, 2, 7, 1000);
  queue.RunFront();
  EXPECT_EQ(shown.announcements.back(), "1000 KOs");
  EXPECT_EQ(shown.talks.size(), 1u);  // an officer of no player ends after its line
  EXPECT_EQ(shown.sounds.size(), 3u);  // two announcements' sounds after the KO sound
}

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

}  // namespace
