// The battle event system of an online battle: the host's hooks relay its
// events as messages 7-12, which the other member's receipt writes into the
// event command ring and its event system plays back, in order, once.
#include "game/battle/rules/battle_event_online.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/battle/rules/battle_event_test_support.h"
#include "game/battle/rules/rules_test_support.h"
#include "game/online/net_alloc.h"
#include "game/online/net_test_support.h"
#include "game/online/net_fake_battle.h"
#include "game/online/net_message.h"
#include "game/online/net_senders.h"
#include "game/online/net_session.h"
#include "game/online/net_shared_state.h"

namespace {

std::string* g_log = nullptr;
std::vector<std::vector<u8>>* g_packets = nullptr;

class OnlineEventsTest : public ::test::RulesTest {
 protected:
  void SetUp() override {
    RulesTest::SetUp();
    env.source.Set(kEventLineFileId, ::test::BuildLineFile({}));
    g_BattleGlobals.gameMode = 1;
    g_BattleGlobals.flags |= eBF_ONLINE;
    g_log = &log;
    g_packets = &packets;
    memory.assign(1u << 20, 0);
    ASSERT_TRUE(GiveNetLayerHeap(memory.data(), memory.size()));
    ResetNetSharedState(&g_NetSharedState);
    // A connection with its channel: the senders hand their packets on.
    SetNetPlatformService(&service);
    CNetRoom* room = AllocRoom(&g_NetSession);
    ASSERT_TRUE(room && room->Open(2, 50));
    ASSERT_NE(AllocConnection(&g_NetSession), nullptr);
    StartConnection(&g_NetSession);
    (void)OpenChannelA(&g_NetSession);
    RegisterNetMessages();
    SetNetSendCapture([](const u8* b, u32 n, void*) { g_packets->emplace_back(b, b + n); }, nullptr);
  }
  void TearDown() override {
    SetNetSendCapture(nullptr, nullptr);
    CBattleEventSystem::Destroy();
    ReleaseNetMessages();
    NetDelete(g_NetSession.connection);
    NetDelete(g_NetSession.room);
    SetNetPlatformService(nullptr);
    g_NetSession = CNetSession{};
    ResetNetSharedState(&g_NetSharedState);
    g_NetAllocator.Terminate();
    g_log = nullptr;
    g_packets = nullptr;
    RulesTest::TearDown();
  }
  // This member hosts (status bit 0x100) or not.
  void Host(bool host) {
    record.onlineStatus = host ? u32{kNetStatusHost} : 0u;
    service.isHost = host;
  }
  CBattleEventSystem* Make() {
    if (!CBattleEventSystem::Create(&env.mainHeap, &env.mainHeap, &env.fileHeap, {128, 10, 64})) return nullptr;
    // A start-up event, two that fire in the first frame (kind 3 first),
    // and one that waits for counter 0.
    file = ::test::BuildEventFixture({{.flags = eEF_START_UP, .actions = {Act('S')}},
                                      {.kind = 2, .actions = {Act('a'), Act('b')}},
                                      {.kind = 3, .actions = {Act('c')}},
                                      {.kind = 4, .conditions = {{24, 0, 1, 2, 1}}, .actions = {Act('d')}}},
                                     4);
    const std::span<const u8> files[] = {file};
    CBattleEventSystem* s = GetBattleEventSystem();
    if (!s->SetUp(files)) return nullptr;
    s->GetActionRunner()->perform = [](const SEventAction& a, const CBattleEvent&, u32, u32, bool) {
      *g_log += static_cast<char>(a.p[0]);
    };
    return s;
  }
  static std::vector<u16> Act(char c) { return {1, static_cast<u16>(c)}; }
  std::vector<u8> Types() const {
    std::vector<u8> t;
    for (const auto& p : packets) t.push_back(p[0]);
    return t;
  }

  std::vector<u8> memory, file;
  std::string log;
  std::vector<std::vector<u8>> packets;
  net_test::FakeNetBattle battle;
  net_test::ScriptedNetService service;
};

TEST_F(OnlineEventsTest, TheHostRelaysItsEventsAndTheOtherMemberPlaysThemBackOnce) {
  battle.localOnlyEntries = {{0, 0}};  // the start-up event
  Host(true);
  CBattleEventSystem* s = Make();
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(IsStartUpEvent(0, 0));
  EXPECT_FALSE(IsStartUpEvent(0, 1));
  EXPECT_FALSE(IsStartUpEvent(1, 0)) << "no such set";
  s->RunStartPass();
  EXPECT_EQ(log, "S");
  EXPECT_TRUE(packets.empty()) << "a start-up event is not relayed";
  s->Update(0.1f);
  g_pBattleEventHudState->Data().counters[0] = 1;
  s->Update(0.1f);
  s->Update(0.1f);
  const std::string hostLog = log;
  EXPECT_EQ(hostLog, "Scabd");
  // Fired (7) three times; each entry begun (8), stepped (10) until done.
  const std::vector<u8> types = Types();
  EXPECT_EQ(std::count(types.begin(), types.end(), 7), 3);
  EXPECT_EQ(std::count(types.begin(), types.end(), 8), 3);
  EXPECT_GE(std::count(types.begin(), types.end(), 10), 4);
  s->SetOutcome(kOutcomeVictory, 1);
  ASSERT_EQ(packets.back()[0], 12) << "the outcome as the event phase";
  EXPECT_EQ(packets.back()[2], kOutcomeVictory);

  // The other member: the same events, its own start-up event, and the
  // host's relays received in the order they were sent.
  const std::vector<std::vector<u8>> relayed = packets;
  CBattleEventSystem::Destroy();
  log.clear();
  packets.clear();
  Host(false);
  s = Make();
  ASSERT_NE(s, nullptr);
  s->RunStartPass();
  g_pBattleEventHudState->Data().counters[0] = 0;
  for (const auto& p : relayed) {
    if (p[0] >= 7 && p[0] <= 11) {
      ASSERT_GT(ReceiveNetMessage(p.data(), static_cast<u32>(p.size()), 0), 0);
    }
  }
  s->Update(0.1f);
  EXPECT_EQ(log, hostLog) << "the guest's tests did not fire event 3 (its counter is 0); the host's relay did";
  EXPECT_TRUE(packets.empty()) << "the other member relays nothing";
  const u32 applied = s->RelayedApplied();
  EXPECT_EQ(applied, static_cast<u32>(std::count_if(relayed.begin(), relayed.end(),
                                                      [](const auto& p) { return p[0] >= 7 && p[0] <= 11; })));
  s->Update(0.1f);
  EXPECT_EQ(log, hostLog) << "each entry once";
  EXPECT_EQ(s->RelayedApplied(), applied);
}

TEST_F(OnlineEventsTest, RelaysTheReplayCannotTakeAreDroppedAndTheCursorFollowsTheRing) {
  Host(false);
  // The ring about to wrap: entries are played across its end.
  g_NetSharedState.eventRingIndex = kNetEventRingSize - 1;
  CBattleEventSystem* s = Make();
  ASSERT_NE(s, nullptr);
  const struct {
    u32 kind;
    std::vector<u16> values;
  } bad[] = {
      {kNetEventRingCommand, {1, 0, 5}},    // a set that does not exist
      {kNetEventRingCommand, {99, 0, 0}},   // an event that does not exist
      {kNetEventRingCommand, {1, 7, 0}},    // a force class above 4
      {kNetEventRingAction, {12, 17}},      // a level outside the queue
      {kNetEventRingAction, {3, 60000}},    // a message class that does not exist
      {kNetEventRingBegin, {}},             // nothing queued
      {kNetEventRingEnd, {}},               // nothing running
      {kNetEventRingSkip, {}},
      {9, {}},                               // no such kind
  };
  for (const auto& b : bad) {
    u16 v[8] = {};
    std::copy(b.values.begin(), b.values.end(), v);
    PushEventCommand(b.kind, v);
  }
  const u16 fire[8] = {2, 4, 0};
  PushEventCommand(kNetEventRingCommand, fire);
  const u16 none[8] = {};
  PushEventCommand(kNetEventRingBegin, none);
  PushEventCommand(kNetEventRingEnd, none);
  ASSERT_LT(g_NetSharedState.eventRingIndex, 20) << "the ring wrapped";
  s->Update(0.1f);
  EXPECT_EQ(log, "c");
  EXPECT_EQ(s->RelayedApplied(), 3u);
  EXPECT_EQ(s->GetRunningEntry()->kind, kEventNone) << "its one step ended it";
  // A relayed message is posted at its level and taken up by the next begin.
  const u16 message[8] = {5, 17, 65535, 65535, 65535, 65535, 65535, 65535};
  PushEventCommand(kNetEventRingAction, message);
  s->Update(0.1f);
  EXPECT_EQ(s->GetQueue()->Top(), 5u);
  EXPECT_EQ(s->RelayedApplied(), 4u);
}

}  // namespace
