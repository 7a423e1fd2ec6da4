// The session worker, its teardown, the session start set-up and the
// receive pump, driven by a scripted platform service.
#include "engine/core/maths.h"
#include "game/data/game_options.h"
#include "game/online/net_message.h"
#include "game/online/net_test_support.h"
#include "game/online/net_text.h"
#include "platform/time.h"
#include "tools/fixtures/net_packets.h"

namespace {

// Fixture that puts a scripted platform service under the real worker code. The tests set worker,
// room or channel states by hand where the platform would change them, then check what a single
// step makes of it.
class NetWorkerTest : public net_test::NetLayerTest {
 protected:
  void SetUp() override {
    NetLayerTest::SetUp();
    SetNetPlatformService(&service);
  }
  void TearDown() override {
    // The clock mode and the receipt handlers are global, so they are put back here to keep one
    // test from affecting the next.
    plat::test::UseManualClock(false);
    for (u32 t = 0; t < kNetMessageTypeCount; ++t) SetNetReceiptHandler(t, nullptr);
    NetLayerTest::TearDown();
  }
  CNetWorker* Worker() { return g_NetSession.worker; }
  u32 Step() { return StepWorker(1.0f); }

  net_test::ScriptedNetService service;
};

// Memory is never given, so the allocations answer null. StartWorker still has to run to its end,
// and the steps then answer 0 and false instead of touching a missing worker.
TEST_F(NetWorkerTest, WithoutMemoryTheWorkerStaysNullAndTheConnectGoesOn) {
  SetNetPlatformService(nullptr);
  EXPECT_EQ(AllocWorker(&g_NetSession), nullptr);
  StartWorker();
  EXPECT_EQ(g_NetSession.worker, nullptr);
  EXPECT_EQ(g_NetSession.room, nullptr);
  EXPECT_EQ(g_NetSession.messageRegistry, nullptr);
  EXPECT_EQ(StepWorker(1.0f), 0u);
  EXPECT_FALSE(StepWorkerAndCheckRoom());
}

TEST_F(NetWorkerTest, DisconnectTeardownWithoutAWorkerCompletesAtOnce) {
  ResetTeardown();
  EXPECT_TRUE(StepConnectTeardown());
}

// Checks the order of the early exits: first the layer flag, then the one-shot skip. The last call
// gets past both and answers 0 because there is no room.
TEST_F(NetWorkerTest, FrontPumpAnswersMinusOneWhileNotSetUp) {
  for (int i = 0; i < 3; ++i) EXPECT_EQ(NetFrontPump(&g_NetSession, 1.0f, 0), -1);
  g_NetLayerSetUp = 1;
  g_NetSession.skipPump = 1;
  EXPECT_EQ(NetFrontPump(&g_NetSession, 1.0f, 0), -1);
  EXPECT_EQ(g_NetSession.skipPump, 0u);
  EXPECT_EQ(NetFrontPump(&g_NetSession, 1.0f, 0), 0);
}

TEST_F(NetWorkerTest, RoomWaitFailsInTheCallThatReads20Seconds) {
  plat::test::UseManualClock(true);
  GiveMemory();
  StartWorker();
  ASSERT_NE(Worker(), nullptr);
  EXPECT_EQ(Worker()->state, 1u);
  // State 8 is entered by hand below, so the start time that the join step would have taken is set
  // here.
  StartNetStopwatch(&Worker()->stopwatch);
  Worker()->state = 8;
  g_NetSession.room->state = 5;
  for (int second = 0; second < 20; ++second) {
    EXPECT_EQ(Step(), 1u) << second;
    EXPECT_EQ(Worker()->state, 8u);
    // Nineteen advances of 1,000,000 and one of 999,999 make 19,999,999 microseconds, which
    // truncates to 19 s and still waits. One more microsecond makes 20 s, and the step fails.
    plat::test::AdvanceClock(second == 19 ? 999'999 : 1'000'000);
  }
  EXPECT_EQ(Step(), 1u);  // 19.999999 s
  plat::test::AdvanceClock(1);
  EXPECT_EQ(Step(), 0u);
  EXPECT_EQ(Worker()->state, kNetWorkerFailed);
  EXPECT_EQ(Worker()->needsTeardown, 1u);
  EXPECT_EQ(GetNetError(), kNetErrorFailed);
}

// Walks the whole join path, one state per step, with the platform's answers set just before the
// step that reads them.
TEST_F(NetWorkerTest, JoinReachesTheRoomAndOpensBothChannels) {
  GiveMemory();
  SetWorkerJoin();
  ASSERT_NE(Worker(), nullptr);
  g_NetSession.connectPending = 1;
  EXPECT_EQ(Step(), 1u);
  EXPECT_EQ(Worker()->state, kNetWorkerJoin);  // the connect answer is pending
  g_NetSession.connectPending = 0;
  g_NetSession.connectStatus = 1;
  service.requestJoin = true;
  Step();
  EXPECT_EQ(Worker()->state, 8u);
  ASSERT_NE(g_NetSession.room, nullptr);
  EXPECT_EQ(g_NetSession.room->state, kNetRoomOpened);
  EXPECT_NE(g_NetSession.messageRegistry, nullptr);
  EXPECT_EQ(g_NetSession.connection->state, kNetConnectionConfirmed);

  // State 8 accepts only room states 5 and kNetRoomLeft as progress; stepping with the room still
  // open would fail the worker.
  g_NetSession.room->state = kNetRoomLeft;  // the platform's room joined
  Step();
  EXPECT_EQ(Worker()->state, 7u);
  service.canAccess = true;
  Step();
  EXPECT_EQ(Worker()->state, 13u);
  service.openAnswer = 1;
  Step();
  EXPECT_EQ(Worker()->state, 14u);
  CNetChannel* b = g_NetSession.connection->channelB;
  ASSERT_NE(b, nullptr);
  // An opening channel is neither connected nor failed, so the next step has to leave the worker
  // in 14.
  b->state = kNetChannelOpening;
  Step();
  EXPECT_EQ(Worker()->state, 14u);
  // Result 0 marks the channel as connected. The next step only moves to 15, and the one after
  // that opens channel A.
  b->OnConnectResult(0);
  Step();
  EXPECT_EQ(Worker()->state, 15u);
  Step();
  EXPECT_EQ(Worker()->state, 16u);
  g_NetSession.connection->channelA->OnConnectResult(0);
  Step();
  EXPECT_EQ(Worker()->state, 22u);
  // The restriction must not stop the entry: the check below still answers true, while the error
  // code is set and the option byte drops from 1 to 0.
  service.restricted = true;
  g_GameOptions.m_bytes159[0] = 1;
  EXPECT_TRUE(StepWorkerAndCheckRoom());  // 22 → 19, in the room
  EXPECT_EQ(Worker()->state, kNetWorkerInRoom);
  EXPECT_EQ(GetNetError(), kNetErrorRestricted);
  EXPECT_EQ(g_GameOptions.m_bytes159[0], 0);
}

TEST_F(NetWorkerTest, JoinFailuresNameTheirCodes) {
  GiveMemory();
  SetWorkerJoin();
  // An answer other than 1 with nothing pending is a failed connect; without a link it gets the
  // more exact code.
  g_NetSession.connectStatus = 2;
  service.hasLink = false;
  Step();
  EXPECT_EQ(Worker()->state, kNetWorkerFailed);
  EXPECT_EQ(GetNetError(), kNetErrorNoLink);

  SetNetError(0);
  Worker()->state = kNetWorkerJoin;
  g_NetSession.connectStatus = 1;
  // The connect succeeds this time and the room refuses the request, which gives the general
  // not-joined code.
  service.requestJoin = false;
  Step();
  EXPECT_EQ(GetNetError(), kNetErrorNotJoined);

  SetNetError(0);
  // The refusal code is in place before the step, which must keep it rather than replace it with
  // the not-joined code.
  SetNetError(kNetErrorJoinRefused);
  Worker()->state = kNetWorkerJoin;
  Step();
  EXPECT_EQ(GetNetError(), kNetErrorJoinRefused);
}

// Follows a teardown from state 11 to the freed worker. The steps start it, release the channels,
// stand still while held, destroy the objects and finally free the worker.
TEST_F(NetWorkerTest, FailedWorkerTearsDownAndReleasesTheSession) {
  GiveMemory();
  StartWorker();
  (void)OpenChannelA(&g_NetSession);
  CNetChannel* a = g_NetSession.connection->channelA;
  a->state = kNetChannelConnected;  // active; the platform refuses to close it
  Worker()->state = kNetWorkerFailed;
  Worker()->needsTeardown = 1;
  // Channel A's refused close sets its closed bit, and since only one close was refused the
  // pending bit is set as well.
  Step();
  EXPECT_EQ(Worker()->state, kNetWorkerTeardown);
  EXPECT_EQ(Worker()->teardownPhase, 1u);
  EXPECT_EQ(g_NetSession.channelBits, kNetChannelAClosed | kNetClosePending);
  // Channel B was never opened, so A's closed bit is enough to pass the wait.
  Step();  // closed: channels released, room closed
  EXPECT_EQ(g_NetSession.connection->channelA, nullptr);
  EXPECT_EQ(g_NetSession.room->state, kNetRoomClosed);
  EXPECT_EQ(g_NetSession.channelBits, 0u);
  g_NetSession.holdTeardown = 1;
  Step();
  EXPECT_NE(g_NetSession.room, nullptr);  // held
  g_NetSession.holdTeardown = 0;
  Step();
  EXPECT_EQ(g_NetSession.room, nullptr);
  EXPECT_EQ(g_NetSession.connection, nullptr);
  EXPECT_EQ(g_NetSession.messageRegistry, nullptr);
  // Phase 4 answers true, and state 12 then frees the worker, the last allocation left.
  Step();
  EXPECT_EQ(g_NetSession.worker, nullptr);
  EXPECT_EQ(g_NetAllocator.GetUsedSize(), 0u);
}

TEST_F(NetWorkerTest, RoomStatesDriveStateNine) {
  GiveMemory();
  StartWorker();
  CNetRoom* room = g_NetSession.room;
  Worker()->state = 9;
  room->memberCount = 2;
  // With joinWait up the member count is stored but the state stays 9; with it down the worker
  // moves to 21 and the index becomes -1.
  g_NetSession.joinWait = 1;
  Step();
  EXPECT_EQ(Worker()->state, 9u);  // waits for the join
  EXPECT_EQ(Worker()->memberCount, 2);
  g_NetSession.joinWait = 0;
  Step();
  EXPECT_EQ(Worker()->state, kNetWorkerMember);
  EXPECT_EQ(Worker()->memberIndex, -1);
  Step();  // no member asked
  EXPECT_EQ(Worker()->state, kNetWorkerMember);

  Worker()->state = 9;
  // An open room without members is an error of its own, separate from the lost room tested below.
  room->memberCount = 0;
  Step();
  EXPECT_EQ(GetNetError(), kNetErrorEmptyRoom);
  SetNetError(0);
  Worker()->state = 9;
  room->state = -1;
  Step();
  EXPECT_EQ(GetNetError(), kNetErrorRoomLost);
}

TEST_F(NetWorkerTest, SessionStartSetupPublishesTheRoom) {
  GiveMemory();
  StartHost();
  StartWorker();
  CNetRoom* room = g_NetSession.room;
  // The fifth word, 5, is the one expected back as the selection flag.
  const u32 own[6] = {12, 0, 0, 0, 5, 0};
  room->SetSelection(0, own);
  // Six bytes, so the terminator is copied with the name.
  std::memcpy(room->members[1].name, "Brand", 6);
  g_sharedRandomState.store(0xABCD);
  // A leftover value that the set-up has to clear.
  g_NetSharedState.headWords[1] = 9;
  SessionStartSetup();
  EXPECT_TRUE(g_NetSharedState.NetStatusFlags & kNetStatusHost);
  EXPECT_EQ(g_NetSharedState.localMemberIndex, 0u);
  EXPECT_EQ(g_NetSharedState.selectionFlags[0], 5u);
  EXPECT_EQ(g_NetSharedState.selectionFlags[1], 0u);  // not received
  EXPECT_EQ(room->seed, 0xABCDu);
  EXPECT_STREQ(g_NetSharedState.nameText, "Brand");
  EXPECT_EQ(g_NetSharedState.headWords[1], 0u);

  // The role comes from the room, which asks the service. The session's own isHost is still 1 from
  // StartHost and must not matter.
  service.isHost = false;
  SessionStartSetup();
  EXPECT_FALSE(g_NetSharedState.NetStatusFlags & kNetStatusHost);
  EXPECT_EQ(g_NetSharedState.nameText, room->GetMemberName(0));
}

// Global because the receipt handler below captures nothing and could not reach a local list.
std::vector<std::pair<u32, i32>> g_received;

TEST_F(NetWorkerTest, FrontPumpDispatchesReceivedPackets) {
  GiveMemory();
  StartWorker();
  g_NetLayerSetUp = 1;
  for (u32 t = 0; t < kNetMessageTypeCount; ++t)
    SetNetReceiptHandler(t, [](CNetMessage& m, i32 sender) {
      g_received.emplace_back(m.GetTypeId(), sender);
      return 1;
    });
  g_received.clear();
  // Both packets stay queued until a pump may read them: the first finds no connected channel, the
  // second is told not to receive, and the third delivers both in order.
  service.incoming.emplace_back(talv::fixtures::NetGoldenBytes("order"), 1);
  service.incoming.emplace_back(talv::fixtures::NetGoldenBytes("battle go"), 0);
  EXPECT_EQ(NetFrontPump(&g_NetSession, 1.0f, 0), 0);
  EXPECT_TRUE(g_received.empty());  // channel A is not connected
  EXPECT_EQ(service.roomUpdates, 1);

  (void)OpenChannelA(&g_NetSession);
  g_NetSession.connection->channelA->OnConnectResult(0);
  EXPECT_EQ(NetFrontPump(&g_NetSession, 1.0f, 1), 0);  // no receiving
  EXPECT_TRUE(g_received.empty());
  EXPECT_EQ(NetFrontPump(&g_NetSession, 1.0f, 0), 0);
  EXPECT_EQ(g_received, (std::vector<std::pair<u32, i32>>{{20, 1}, {6, 0}}));

  // A lost room's packets are read and dropped.
  g_received.clear();
  service.incoming.emplace_back(talv::fixtures::NetGoldenBytes("order"), 1);
  // The state is lost before the pump runs, so the packet has to leave the queue without reaching
  // a handler.
  g_NetSession.room->state = -1;
  EXPECT_EQ(NetFrontPump(&g_NetSession, 1.0f, 0), 0);
  EXPECT_TRUE(g_received.empty());
  EXPECT_TRUE(service.incoming.empty());
}

TEST_F(NetWorkerTest, StopwatchTruncatesToWholeSeconds) {
  plat::test::UseManualClock(true);
  NetStopwatch w;
  StartNetStopwatch(&w);
  // 1.9 s has to read as 1, not be rounded up to 2.
  plat::test::AdvanceClock(1'900'000);
  StopNetStopwatch(&w);
  EXPECT_EQ(GetNetStopwatchSeconds(w), 1);
  ResetNetStopwatch(&w);
  EXPECT_EQ(w.start, ~0ull);
}

}  // namespace
