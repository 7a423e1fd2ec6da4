/*
 * Runs the same room tests over both kinds of link and feeds the frame reader by hand. Each
 * parameterized test fills a Members through the function it was given, then pumps both ends in
 * turn on one thread until a condition holds; Meet brings the room up where a test needs it full.
 * HasFatalFailure is asked after the setup helpers because a failed ASSERT returns only from the
 * function it stands in.
 */
#include "platform/net_loopback.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/detail/net_loopback_frames.h"

namespace {

using plat::LoopbackEndpoint;
using plat::LoopbackRoomState;
using Reader = plat::detail::LoopbackFrameReader;

struct Members {
  std::unique_ptr<LoopbackEndpoint> host, guest;
  std::string socket;
  // The endpoints go first, since the host's destructor unlinks the socket's path itself; remove
  // then finds nothing and just returns false.
  ~Members() {
    host.reset();
    guest.reset();
    if (!socket.empty()) std::filesystem::remove(socket);
  }
  void Pump() {
    host->Pump();
    guest->Pump();
  }
};

// The two ways members meet: in one process, and over a local socket.
void MakeLocal(Members* m) {
  plat::LoopbackPair pair = plat::MakeLocalLoopbackPair();
  m->host = std::move(pair.host);
  m->guest = std::move(pair.guest);
}
void MakeSocket(Members* m) {
  // A socket's path is short (108 bytes at most).
  static u32 count = 0;
  // The process id keeps two running test programs apart, the counter the tests within one.
  m->socket = (std::filesystem::temp_directory_path() /
               ("talv-lb-" + std::to_string(::getpid()) + "-" + std::to_string(++count)))
                  .string();
  // The host is made first so that its socket already listens when the guest connects.
  m->host = plat::OpenLoopbackSocket(m->socket, 0);
  ASSERT_NE(m->host, nullptr);
  m->guest = plat::OpenLoopbackSocket(m->socket, 1);
  ASSERT_NE(m->guest, nullptr);
  // The kernel completes the guest's connect from the listen backlog before the host accepts, so
  // one thread can wait for the guest first.
  ASSERT_TRUE(m->guest->WaitLinked(5000));
  ASSERT_TRUE(m->host->WaitLinked(5000));
}

// Pumps both until `done` holds (a hang guard of pumps: a local socket
// hands over what was sent at once, as far as its buffer goes).
bool PumpUntil(Members& m, const std::function<bool()>& done) {
  // `done` is called once more after the loop, so it must still hold when asked again; the lambda
  // that drains packets qualifies because its count only grows.
  for (int i = 0; i < 100000 && !done(); ++i) m.Pump();
  return done();
}

// Sign-in, the host's room, the guest's look at its entry and join.
void Meet(Members& m) {
  ASSERT_TRUE(m.host->SignIn());
  ASSERT_TRUE(m.guest->SignIn());
  EXPECT_TRUE(m.host->IsHost());
  EXPECT_FALSE(m.guest->IsHost());
  ASSERT_TRUE(m.host->CreateRoom({7, 42}));
  EXPECT_EQ(m.host->State(), LoopbackRoomState::kOpen);
  EXPECT_FALSE(m.guest->Join()) << "no entry known yet";
  ASSERT_TRUE(m.guest->AskEntry());
  ASSERT_TRUE(PumpUntil(m, [&] { return m.guest->State() == LoopbackRoomState::kListed; }));
  plat::LoopbackEntry entry;
  ASSERT_TRUE(m.guest->GetEntry(&entry));
  EXPECT_EQ(entry.value, 7u);
  EXPECT_EQ(entry.scenario, 42u);
  ASSERT_TRUE(m.guest->Join());
  ASSERT_TRUE(PumpUntil(m, [&] { return m.guest->State() == LoopbackRoomState::kFull; }));
  // Needs no further pump: the host set kFull in the same step that sent the guest its kJoined.
  EXPECT_EQ(m.host->State(), LoopbackRoomState::kFull);
  EXPECT_EQ(m.host->MemberCount(), 2u);
  EXPECT_EQ(m.guest->MemberCount(), 2u);
}

// The parameter is the function that links the two members, so each TEST_P runs once for each kind
// of link.
class Loopback : public ::testing::TestWithParam<void (*)(Members*)> {};

TEST_P(Loopback, AThousandPacketsArriveOnceInOrderWithTheirSender) {
  Members m;
  GetParam()(&m);
  if (HasFatalFailure()) return;
  Meet(m);
  if (HasFatalFailure()) return;
  constexpr u32 kPackets = 1000;
  std::vector<u8> bytes(plat::kLoopbackPacketLimit);
  u32 received = 0;
  for (u32 n = 0; n < kPackets; ++n) {
    // Lengths run from 1 to 1,000, so a lost, doubled or swapped packet shows up as a wrong
    // length.
    const u32 length = n % plat::kLoopbackPacketLimit + 1;
    for (u32 i = 0; i < length; ++i) bytes[i] = static_cast<u8>(n * 31 + i);
    // Nothing is pumped in this loop, though it sends 504,500 bytes with the heads. What a socket
    // does not take at once waits in the endpoint and leaves during PumpUntil.
    ASSERT_EQ(m.host->Send(0, bytes.data(), length), static_cast<i32>(length)) << n;
  }
  u8 in[plat::kLoopbackPacketLimit];
  ASSERT_TRUE(PumpUntil(m, [&] {
    // No member has the index 9, so the check below shows that Receive wrote the sender.
    u32 sender = 9;
    for (u32 length; (length = m.guest->Receive(0, in, sizeof in, &sender)) > 0; ++received) {
      EXPECT_EQ(length, received % plat::kLoopbackPacketLimit + 1) << received;
      EXPECT_EQ(sender, 0u);
      // Packet 10 has 11 bytes and ends in 10 * 31 + 10 = 320, which is 64 as a byte.
      EXPECT_EQ(in[length - 1], static_cast<u8>(received * 31 + length - 1)) << received;
    }
    return received >= kPackets;
  }));
  EXPECT_EQ(received, kPackets);
  u32 sender = 0;
  EXPECT_EQ(m.guest->Receive(0, in, sizeof in, &sender), 0u) << "each packet arrives once";
  EXPECT_FALSE(m.guest->HasData(1)) << "channel 1 stays empty";
}

TEST_P(Loopback, SendsAreRefusedOutsideAFullRoomAndBeyondTheLimit) {
  Members m;
  GetParam()(&m);
  if (HasFatalFailure()) return;
  const std::vector<u8> big(plat::kLoopbackPacketLimit + 1, 1);
  EXPECT_EQ(m.host->Send(0, big.data(), 1), -1) << "no room";
  Meet(m);
  if (HasFatalFailure()) return;
  EXPECT_EQ(m.host->Send(0, big.data(), plat::kLoopbackPacketLimit + 1), -1) << "refused, not cut";
  EXPECT_EQ(m.host->Send(0, big.data(), 0), -1);
  EXPECT_EQ(m.host->Send(2, big.data(), 1), -1) << "two channels";
  EXPECT_EQ(m.guest->SendMemberData(0, big.data(), 1), -1) << "the guest speaks only for itself";
  ASSERT_EQ(m.host->Send(1, big.data(), plat::kLoopbackPacketLimit), static_cast<i32>(plat::kLoopbackPacketLimit));
  ASSERT_EQ(m.host->SendMemberData(1, big.data(), 3), 3);
  u8 in[plat::kLoopbackPacketLimit];
  u32 sender = 9;
  // Member data lands in the queue of channel 0, so both channels have to fill although no Send
  // used 0.
  ASSERT_TRUE(PumpUntil(m, [&] { return m.guest->HasData(1) && m.guest->HasData(0); }));
  EXPECT_EQ(m.guest->Receive(1, in, sizeof in, &sender), plat::kLoopbackPacketLimit);
  EXPECT_EQ(m.guest->Receive(0, in, sizeof in, &sender), 3u);
  EXPECT_EQ(sender, 1u) << "member data arrives as the member's";
  m.guest->SetReady();
  ASSERT_TRUE(PumpUntil(m, [&] { return m.host->IsPeerReady(); }));
  m.guest->Leave();
  // Refused without a pump, since Leave resets the guest's own state at once; the host learns of
  // it only by reading the frame.
  EXPECT_EQ(m.guest->Send(0, big.data(), 1), -1) << "a room left refuses sends";
  ASSERT_TRUE(PumpUntil(m, [&] { return m.host->State() == LoopbackRoomState::kClosed; }));
  EXPECT_EQ(m.host->Send(0, big.data(), 1), -1) << "a closed room refuses sends";
}

// Two processes do not start together: a guest may ask before the host's
// room is there, and is answered once it is.
TEST_P(Loopback, AGuestThatAskedEarlyGetsTheEntryWhenTheRoomOpens) {
  Members m;
  GetParam()(&m);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(m.host->SignIn());
  ASSERT_TRUE(m.guest->SignIn());
  ASSERT_TRUE(m.guest->AskEntry());
  // Gives the question time to reach the host, which keeps it until CreateRoom; the guest does not
  // ask again.
  for (int i = 0; i < 100; ++i) m.Pump();
  EXPECT_NE(m.guest->State(), LoopbackRoomState::kListed) << "no room yet";
  ASSERT_TRUE(m.host->CreateRoom({3, 9}));
  ASSERT_TRUE(PumpUntil(m, [&] { return m.guest->State() == LoopbackRoomState::kListed; }));
  plat::LoopbackEntry entry;
  ASSERT_TRUE(m.guest->GetEntry(&entry));
  EXPECT_EQ(entry.value, 3u);
  EXPECT_EQ(entry.scenario, 9u);
}

// The names follow the order of the values: index 0 is MakeLocal.
INSTANTIATE_TEST_SUITE_P(Links, Loopback, ::testing::Values(&MakeLocal, &MakeSocket),
                         [](const auto& info) { return info.index == 0 ? std::string("InOneProcess") : "OverASocket"; });

TEST(LoopbackFrames, TheReaderTakesWholeFramesInAnyPiecesAndRefusesWhatItCannot) {
  std::vector<u8> stream;
  const u8 payload[5] = {1, 2, 3, 4, 5};
  ASSERT_TRUE(plat::detail::AppendLoopbackFrame(&stream, plat::detail::kFramePacket1, 1, payload, 5));
  EXPECT_FALSE(plat::detail::AppendLoopbackFrame(&stream, 0, 0, payload, 0));
  // Four bytes of head and five of payload; the refused frame added nothing.
  EXPECT_EQ(stream.size(), 9u);
  Reader reader;
  plat::detail::LoopbackFrame frame;
  for (u8 b : stream) {
    // Asked before each byte, with 0 to 8 of the 9 held, the reader must not give a frame yet.
    EXPECT_NE(reader.Next(&frame), Reader::Result::kFrame);
    reader.Feed(&b, 1);
  }
  ASSERT_EQ(reader.Next(&frame), Reader::Result::kFrame);
  EXPECT_EQ(frame.kind, plat::detail::kFramePacket1);
  EXPECT_EQ(frame.member, 1);
  EXPECT_EQ(frame.bytes, std::vector<u8>(payload, payload + 5));
  reader.End();
  EXPECT_FALSE(reader.Broken()) << "nothing was cut";

  // Next refuses the first four by their heads, where 0x04, 0x01 is 4 * 256 + 1 = 1,025. The two
  // cut ones look like frames still on their way until End is called.
  const struct {
    const char* what;
    std::vector<u8> bytes;
  } refused[] = {
      {"a length of 0", {0, 0, 0, 0}},
      {"a length above 1,024", {0, 0, 0x04, 0x01}},
      {"an unknown kind", {4, 0, 0, 1, 9}},
      {"a third member", {0, 2, 0, 1, 9}},
      {"a cut frame", {0, 0, 0, 3, 9}},
      {"a cut head", {0, 0}},
  };
  for (const auto& c : refused) {
    Reader r;
    r.Feed(c.bytes.data(), c.bytes.size());
    while (r.Next(&frame) == Reader::Result::kFrame) {
    }
    r.End();
    EXPECT_TRUE(r.Broken()) << c.what;
    // Asked again after the refusal, the reader must not recover.
    EXPECT_EQ(r.Next(&frame), Reader::Result::kBroken) << c.what;
  }
}

}  // namespace
