// A session over the loopback room in one process: the real online layer
// on one endpoint, driven by the session road, and a scripted peer on the
// other that writes and reads the real messages.
#include "game/online/net_loopback_service.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "engine/core/maths.h"
#include "game/online/net_fake_battle.h"
#include "game/online/net_session_road.h"
#include "game/online/net_stream.h"
#include "game/online/net_test_support.h"

namespace {

using plat::LoopbackRoomState;

constexpr u32 kPeerPerson = 12, kLocalPerson = 5;
constexpr u32 kPeerSeed = 0xC0FFEE11u;
constexpr u32 kFrames = 600;

// The other member, by the platform's room calls and the wire format.
class ScriptedPeer {
 public:
  explicit ScriptedPeer(plat::LoopbackEndpoint* endpoint) : ep(endpoint) {}

  template <class M>
  void Send(M& m, u32 member = 0xFFFFFFFF) {
    u8 buffer[plat::kLoopbackPacketLimit];
    m.header = 1;
    NetStream s(kNetStreamWrite, sizeof buffer, buffer);
    WriteMessage(s, m);
    ASSERT_FALSE(s.Failed());
    const u32 n = static_cast<u32>(s.position);
    ASSERT_GT(member == 0xFFFFFFFF ? ep->Send(0, buffer, n) : ep->SendMemberData(member, buffer, n), 0);
  }
  template <class M>
  static M Read(const std::vector<u8>& bytes) {
    M m{};
    NetStream s(kNetStreamRead, static_cast<i32>(bytes.size()), const_cast<u8*>(bytes.data()));
    m.Serialize(s);
    EXPECT_FALSE(s.Failed());
    return m;
  }
  // Takes what arrived, by type; answers the room's steps.
  void Pump() {
    ep->Pump();
    u8 in[plat::kLoopbackPacketLimit];
    u32 sender = 0;
    for (u32 n; (n = ep->Receive(0, in, sizeof in, &sender)) > 0;) {
      received[in[0]].emplace_back(in, in + n);
      senders[in[0]].push_back(sender);
    }
  }
  size_t Count(u8 type) const {
    const auto it = received.find(type);
    return it == received.end() ? 0 : it->second.size();
  }

  plat::LoopbackEndpoint* ep;
  std::map<u8, std::vector<std::vector<u8>>> received;
  std::map<u8, std::vector<u32>> senders;
};

CNetMsgMemberInfo PeerInfo(bool host) {
  CNetMsgMemberInfo m{};
  m.memberId = 110;
  m.memberByte = 3;
  m.flagB = 1;
  m.sessionByte = 2;
  m.gameMode = 3;
  m.hostFlag = host ? 1 : 0;
  return m;
}

CNetMsgCharaData PeerCharaData() {
  CNetMsgCharaData m{};
  m.selection = {kPeerPerson, {0, 0, 0}};
  m.growth[0] = kPeerPerson;
  m.growth[40] = 0x5A;
  return m;
}

CNetMsgPlayerInfo PeerPlayerInfo() {
  CNetMsgPlayerInfo m{};
  m.selection = {kPeerPerson, {0, 0, 0}};
  m.weapon[0] = 9;
  m.skillKind = 3;
  m.seed = kPeerSeed;
  return m;
}

class LoopbackSession : public net_test::NetLayerTest {
 protected:
  void SetUp() override {
    NetLayerTest::SetUp();
    pair = plat::MakeLocalLoopbackPair();
    g_sharedRandomState.store(0x1234u, std::memory_order_relaxed);
  }
  void TearDown() override {
    if (service) service->Uninstall();
    service.reset();
    NetLayerTest::TearDown();
  }
  // The real layer on `local`, the road started with the local character.
  void Install(plat::LoopbackEndpoint* local) {
    service = std::make_unique<CLoopbackNetService>(local);
    ASSERT_TRUE(service->Install());
    NetSessionChoice choice;
    choice.person = kLocalPerson;
    choice.values = {1, 3, 7};
    road.Start(choice);
  }
  // One frame of the program: the road (with the connect dialog) and the
  // online front; then the peer's.
  void Frame(ScriptedPeer& peer) {
    (void)road.Update(1.0f);
    (void)NetFrontPump(&g_NetSession, 1.0f, 0);
    peer.Pump();
  }

  plat::LoopbackPair pair;
  std::unique_ptr<CLoopbackNetService> service;
  CNetSessionRoad road;
  net_test::FakeNetBattle battle;
};

TEST_F(LoopbackSession, AsHostItReachesTheRoomRecordsThePeerAndSendsItsSeed) {
  Install(pair.host.get());
  if (HasFatalFailure()) return;
  ScriptedPeer peer(pair.guest.get());
  bool introduced = false, answered = false;
  u32 hostSeed = 0;
  for (u32 f = 0; f < kFrames && road.GetStep() != CNetSessionRoad::Step::kDone; ++f) {
    Frame(peer);
    if (!peer.ep->IsSignedIn()) {
      ASSERT_TRUE(peer.ep->SignIn());
    }
    if (peer.ep->State() == LoopbackRoomState::kNone && f % 30 == 0) {
      ASSERT_TRUE(peer.ep->AskEntry());
    }
    if (peer.ep->State() == LoopbackRoomState::kListed) {
      ASSERT_TRUE(peer.ep->Join());
    }
    if (peer.ep->State() != LoopbackRoomState::kFull) continue;
    peer.ep->SetReady();
    if (peer.Count(3) > 0 && !introduced) {
      hostSeed = ScriptedPeer::Read<CNetMsgSessionStart>(peer.received[3][0]).seed;
      CNetMsgMemberInfo info = PeerInfo(false);
      peer.Send(info, 1);
      CNetMsgCharaData data = PeerCharaData();
      peer.Send(data);
      introduced = true;
    }
    if (peer.Count(5) > 0 && !answered) {
      CNetMsgPlayerInfo reply = PeerPlayerInfo();
      peer.Send(reply);
      answered = true;
    }
  }
  ASSERT_EQ(road.GetStep(), CNetSessionRoad::Step::kDone) << "dialog state " << g_NetConnectDialog.state;
  for (u32 f = 0; f < 5; ++f) Frame(peer);
  // The room holds the peer's member info and both selections.
  CNetRoom* room = g_NetSession.room;
  ASSERT_NE(room, nullptr);
  const NetRoomMember* other = room->GetMember(1);
  ASSERT_NE(other, nullptr);
  EXPECT_TRUE(other->entryFlags & kNetMemberJoined);
  EXPECT_EQ(other->memberId, 110u);
  EXPECT_EQ(other->memberByte, 3u);
  EXPECT_EQ(room->GetSelection(1)->selection.personId, kPeerPerson);
  EXPECT_EQ(room->GetSelection(0)->selection.personId, kLocalPerson);
  // The host's status, its seed sent with the session start.
  EXPECT_TRUE(IsNetStatusSet(kNetStatusHost));
  EXPECT_TRUE(IsNetStatusSet(kNetStatusOnline));
  EXPECT_EQ(g_NetSharedState.localMemberIndex, 0u);
  EXPECT_EQ(peer.Count(3), 1u);
  EXPECT_EQ(hostSeed, room->seed);
  EXPECT_EQ(hostSeed, 0x1234u) << "the shared random state when the session started";
  // Its own info, the peer's from the host with the session's values, its
  // character data and its one player info.
  ASSERT_EQ(peer.Count(1), 2u);
  EXPECT_EQ(peer.senders[1], (std::vector<u32>{0, 1})) << "the host's own, then the peer's as its own";
  const auto peerInfo = ScriptedPeer::Read<CNetMsgMemberInfo>(peer.received[1][1]);
  EXPECT_EQ(peerInfo.sessionByte, 1);
  EXPECT_EQ(peerInfo.gameMode, 3);
  EXPECT_EQ(peerInfo.hostFlag, 1);
  EXPECT_EQ(peer.Count(2), 1u);
  EXPECT_EQ(ScriptedPeer::Read<CNetMsgCharaData>(peer.received[2][0]).selection.personId, kLocalPerson);
  EXPECT_EQ(peer.Count(5), 1u) << "the peer's player info is taken, not answered";
  // The peer's player info built its unit record: its weapon and skill on
  // the growth record its character data brought.
  EXPECT_TRUE(room->flags & kNetRoomPlayerInfo);
  EXPECT_EQ(battle.players[1], kPeerPerson);
  EXPECT_EQ(battle.units[1].weapon.weaponId, 9);
  EXPECT_EQ(reinterpret_cast<const u8*>(&battle.units[1].growth)[40], 0x5A);
  EXPECT_EQ(g_sharedRandomState.load(), 0x1234u) << "the host keeps its own seed";
}

TEST_F(LoopbackSession, AsGuestItJoinsAndTakesTheHostsSeed) {
  Install(pair.guest.get());
  if (HasFatalFailure()) return;
  ScriptedPeer peer(pair.host.get());
  ASSERT_TRUE(peer.ep->SignIn());
  ASSERT_TRUE(peer.ep->CreateRoom({4, 2}));
  bool started = false, introduced = false;
  for (u32 f = 0; f < kFrames && road.GetStep() != CNetSessionRoad::Step::kDone; ++f) {
    Frame(peer);
    if (peer.ep->State() != LoopbackRoomState::kFull) continue;
    peer.ep->SetReady();
    if (!started) {
      CNetMsgSessionStart start{};
      start.seed = kPeerSeed;
      start.selection0 = {kPeerPerson, {0, 0, 0}};
      start.flag0 = 1;
      peer.Send(start);
      started = true;
    }
    // Once the guest introduced itself: the host's info, the guest's own
    // with the session's values, character data and the first player info.
    if (peer.Count(1) > 0 && peer.Count(2) > 0 && !introduced) {
      CNetMsgMemberInfo own = PeerInfo(true);
      peer.Send(own, 0);
      CNetMsgMemberInfo theirs = PeerInfo(true);
      peer.Send(theirs, 1);
      CNetMsgCharaData data = PeerCharaData();
      peer.Send(data);
      CNetMsgPlayerInfo info = PeerPlayerInfo();
      peer.Send(info);
      introduced = true;
    }
  }
  ASSERT_EQ(road.GetStep(), CNetSessionRoad::Step::kDone) << "dialog state " << g_NetConnectDialog.state;
  for (u32 f = 0; f < 5; ++f) Frame(peer);
  EXPECT_EQ(g_sharedRandomState.load(), kPeerSeed) << "the host's seed is the shared random state";
  EXPECT_FALSE(IsNetStatusSet(kNetStatusHost));
  EXPECT_EQ(g_NetSharedState.localMemberIndex, 1u);
  EXPECT_EQ(g_NetSharedState.entryValue, 4u) << "the host's room entry";
  EXPECT_EQ(battle.scenarioId, 2u);
  // Its own info from the host: the session's values.
  EXPECT_TRUE(g_NetSession.room->flags & kNetRoomOwnInfo);
  EXPECT_EQ(g_NetSharedState.sessionByte, 2);
  EXPECT_EQ(battle.gameMode, 3u);
  // It answered the host's player info with its own, once.
  ASSERT_EQ(peer.Count(5), 1u);
  const auto reply = ScriptedPeer::Read<CNetMsgPlayerInfo>(peer.received[5][0]);
  EXPECT_EQ(reply.seed, kPeerSeed);
  EXPECT_EQ(battle.players[0], kPeerPerson);
}

}  // namespace
