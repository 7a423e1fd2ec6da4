// The layer's heap, its shared state and the connection records.
#include <cstring>

#include "game/data/text_bank.h"
#include "game/online/net_test_support.h"

namespace {

using net_test::NetLayerTest;

using NetAllocTest = NetLayerTest;

// GiveMemory is deliberately not called, so the heap has nothing to hand out and each creator must
// leave its session pointer null.
TEST_F(NetAllocTest, WithoutMemoryEveryCreatorStoresNull) {
  EXPECT_EQ(NetAlloc(16, 64), nullptr);
  EXPECT_EQ(AllocWorker(&g_NetSession), nullptr);
  EXPECT_EQ(AllocConnection(&g_NetSession), nullptr);
  EXPECT_EQ(AllocRoom(&g_NetSession), nullptr);
  EXPECT_EQ(g_NetSession.worker, nullptr);
  EXPECT_EQ(g_NetSession.connection, nullptr);
  EXPECT_EQ(g_NetSession.room, nullptr);
  // There is no connection to hold a channel, so the open reports 0.
  EXPECT_EQ(OpenChannelA(&g_NetSession), 0);
  NetFree(nullptr);
}

// A request for nothing must still yield a distinct, aligned block that can be freed like another.
TEST_F(NetAllocTest, ZeroBytesStillGiveABlockTaggedAsAGameObject) {
  GiveMemory();
  void* p = NetAlloc(16, 0);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(reinterpret_cast<uptr>(p) % 16, 0u);
  EXPECT_GE(g_NetAllocator.GetBlockSize(p), 4u);
  // This is the only block alive, so the total for the game tag must equal its size.
  EXPECT_EQ(g_NetAllocator.GetUsedSizeByTag(orgl::kAllocTagGame), g_NetAllocator.GetBlockSize(p));
  NetFree(p);
  EXPECT_EQ(g_NetAllocator.GetUsedSize(), 0u);
}

TEST_F(NetAllocTest, CreatorsKeepAnExistingRecord) {
  GiveMemory();
  CNetWorker* w = AllocWorker(&g_NetSession);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->state, 0u);
  // A second call returns the same pointer, so callers may ask for the worker repeatedly without
  // replacing it.
  EXPECT_EQ(AllocWorker(&g_NetSession), w);
  FreeWorker(&g_NetSession);
  EXPECT_EQ(g_NetSession.worker, nullptr);
}

TEST(NetSharedState, ResetKeepsTheHeadConnectStateAndSessionFlag) {
  NetSharedState s;
  // With every byte at 0xAB, a field that reads zero afterwards must have been written by the
  // reset.
  std::memset(static_cast<void*>(&s), 0xAB, sizeof(s));  // every field dirty
  // Set after the fill, so these two have known values of their own to survive the reset.
  s.NetConnectState = 3;
  s.sessionStarted = 1;
  ResetNetSharedState(&s);
  for (u32 slot : s.orderSlots) EXPECT_EQ(slot, kNetOrderEmpty);
  EXPECT_EQ(s.gameModeCopy, 5);
  EXPECT_EQ(s.eventRingIndex, 0);
  EXPECT_EQ(s.eventRing[0].kind, 0u);
  EXPECT_EQ(s.eventRing[kNetEventRingSize - 1].values[7], 0);
  EXPECT_EQ(s.text[0], 0);
  EXPECT_EQ(s.text[31], 0);
  EXPECT_STREQ(s.nameText, "");
  EXPECT_EQ(s.NetStatusFlags, 0u);
  EXPECT_EQ(s.localMemberIndex, 0u);
  EXPECT_EQ(s.entryValue, 0u);
  EXPECT_EQ(s.remoteComboCount, 0);
  EXPECT_EQ(s.mailboxState, 0u);
  EXPECT_EQ(s.mailboxSpecial, 0u);
  EXPECT_EQ(s.mailboxAction, 0u);
  // Untouched.
  EXPECT_EQ(s.NetConnectState, 3u);
  EXPECT_EQ(s.sessionStarted, 1u);
  // Eight and four untouched fill bytes show that the head was not rewritten.
  EXPECT_EQ(s.headWords[0], 0xABABABABABABABABull);
  EXPECT_EQ(s.headWord, 0xABABABABu);
}

using NetConnectionTest = NetLayerTest;

// Walks the states in order: absent and idle are refused, started becomes confirmed, and
// confirming again still succeeds without a change.
TEST_F(NetConnectionTest, ConfirmMovesAStartedConnectionOnly) {
  EXPECT_FALSE(ConfirmConnection(&g_NetSession));  // no connection
  GiveMemory();
  CNetConnection* c = AllocConnection(&g_NetSession);
  ASSERT_NE(c, nullptr);
  EXPECT_FALSE(ConfirmConnection(&g_NetSession));  // idle
  StartConnection(&g_NetSession);
  EXPECT_EQ(c->state, kNetConnectionStarted);
  EXPECT_TRUE(g_NetSession.sessionFlags & kNetSessionConnectionStarted);
  EXPECT_TRUE(ConfirmConnection(&g_NetSession));
  EXPECT_EQ(c->state, kNetConnectionConfirmed);
  EXPECT_TRUE(ConfirmConnection(&g_NetSession));
  EXPECT_EQ(c->state, kNetConnectionConfirmed);
}

TEST_F(NetConnectionTest, ChannelsAreReleasedOnlyWhenStarted) {
  GiveMemory();
  CNetConnection* c = AllocConnection(&g_NetSession);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(OpenChannelA(&g_NetSession), 0);  // created, the open refused
  EXPECT_EQ(OpenChannelB(&g_NetSession), 0);
  ASSERT_NE(c->channelA, nullptr);
  ASSERT_NE(c->channelB, nullptr);
  CNetChannel* a = c->channelA;
  // The return value is 0 again, so only the unchanged pointer shows that no second channel was
  // made.
  EXPECT_EQ(OpenChannelA(&g_NetSession), 0);
  EXPECT_EQ(c->channelA, a);  // kept

  ReleaseChannels(&g_NetSession);  // idle: nothing happens
  EXPECT_EQ(c->channelA, a);

  // The same release call now takes effect: it drops both channels, returns the connection to idle
  // and clears the session flag.
  StartConnection(&g_NetSession);
  ReleaseChannels(&g_NetSession);
  EXPECT_EQ(c->channelA, nullptr);
  EXPECT_EQ(c->channelB, nullptr);
  EXPECT_EQ(c->state, kNetConnectionIdle);
  EXPECT_FALSE(g_NetSession.sessionFlags & kNetSessionConnectionStarted);
}

// Feeds result codes straight into the channels' event methods; each block sets the state it needs
// first, as the outcome depends on it.
TEST_F(NetConnectionTest, ChannelEventsMoveStatesAndMarkTheSession) {
  net_test::ScriptedNetService service;
  SetNetPlatformService(&service);
  OpenRoom();
  CNetConnection* c = ConnectWithChannelA();
  (void)OpenChannelB(&g_NetSession);
  CNetChannel* a = c->channelA;
  CNetChannel* b = c->channelB;

  a->OnOpenResult(0);
  EXPECT_EQ(a->state, kNetChannelOpened);
  a->OnConnectResult(0);
  EXPECT_EQ(a->state, kNetChannelConnected);
  EXPECT_EQ(a->ready, 1u);
  EXPECT_EQ(g_NetSession.channelBits, 0u);

  // A refused connect while closing closes the channel; otherwise it fails.
  a->state = kNetChannelClosing;
  // Both refusals end in the failed state, but only the channel that was closing raises its bit,
  // so the mask still holds A's bit alone after b fails.
  a->OnConnectResult(0x80501021);
  EXPECT_EQ(a->state, kNetChannelFailed);
  EXPECT_EQ(g_NetSession.channelBits, kNetChannelAClosed);
  b->OnConnectResult(0x80501021);
  EXPECT_EQ(b->state, kNetChannelFailed);
  EXPECT_EQ(g_NetSession.channelBits, kNetChannelAClosed);

  // A failed open fails the channel only on a guest's room; the bit either way.
  b->state = kNetChannelOpening;
  b->ready = 1;
  // The scripted service still answers as host here, so the state stays at opening while B's bit
  // is raised.
  b->OnOpenResult(1);
  EXPECT_EQ(b->state, kNetChannelOpening);
  EXPECT_EQ(g_NetSession.channelBits, kNetChannelAClosed | kNetChannelBClosed);
  // The same failed open on a guest also moves the state to failed and clears ready.
  service.isHost = false;
  b->OnOpenResult(1);
  EXPECT_EQ(b->state, kNetChannelFailed);
  EXPECT_EQ(b->ready, 0u);

  b->OnCloseResult(0);
  EXPECT_EQ(b->closed, 1u);
  // Put back to connected so that the failure below can only come from the close result.
  a->state = kNetChannelConnected;
  a->OnCloseResult(2);
  EXPECT_EQ(a->state, kNetChannelFailed);
  a->Reset();
  EXPECT_EQ(a->state, kNetChannelIdle);
}

}  // namespace
