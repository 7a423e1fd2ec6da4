/*
 * Runs a two-member room over a byte stream: calls on an endpoint become frames with a four-byte
 * head, and Pump turns arriving bytes back into frames that change the room's state or join a
 * packet queue. EndpointBase holds the room's rules, while LocalEndpoint and SocketEndpoint move
 * the bytes through shared queues or a Unix socket. The guest asks for the entry, is told it, asks
 * to join and is accepted, and each of these steps waits for the receiving side to pump. A link
 * that fails or sends a bad head stays broken.
 */
#include "platform/net_loopback.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <fcntl.h>

#include "platform/detail/net_loopback_frames.h"

namespace plat {

namespace detail {

// Checks everything before it writes, so a refused frame leaves `out` as it was. The length goes
// high byte first: 1,000 is 0x03E8 and is written as 3, 232.
bool AppendLoopbackFrame(std::vector<u8>* out, u8 kind, u8 member, const u8* bytes, u32 length) {
  if (length == 0 || length > kLoopbackPacketMax || kind >= kFrameKinds || member >= kLoopbackMembers) return false;
  const u8 head[kLoopbackHeadBytes] = {kind, member, static_cast<u8>(length >> 8), static_cast<u8>(length)};
  out->insert(out->end(), head, head + kLoopbackHeadBytes);
  out->insert(out->end(), bytes, bytes + length);
  return true;
}

void LoopbackFrameReader::Feed(const u8* bytes, size_t size) {
  if (m_broken || size == 0) return;
  // What was read is dropped before the buffer grows.
  if (m_read > 0 && m_read * 2 >= m_bytes.size()) {
    // Waiting until half the buffer is read keeps the bytes moved down from outnumbering those
    // dropped: with 60 of 100 read, 40 move.
    m_bytes.erase(m_bytes.begin(), m_bytes.begin() + static_cast<std::ptrdiff_t>(m_read));
    m_read = 0;
  }
  m_bytes.insert(m_bytes.end(), bytes, bytes + size);
}

// Moves past whole frames only, so after kNeedMore the same head is parsed again once more bytes
// were fed.
LoopbackFrameReader::Result LoopbackFrameReader::Next(LoopbackFrame* out) {
  if (m_broken) return Result::kBroken;
  const size_t left = m_bytes.size() - m_read;
  if (left < kLoopbackHeadBytes) return Result::kNeedMore;
  const u8* head = m_bytes.data() + m_read;
  const u32 length = static_cast<u32>(head[2]) << 8 | head[3];
  // The head is judged before its body is there, so a bad length is refused instead of waited for.
  // Nothing in the stream marks where a next frame would start, hence one bad head ends the
  // reading for good.
  if (head[0] >= kFrameKinds || head[1] >= kLoopbackMembers || length == 0 || length > kLoopbackPacketMax) {
    m_broken = true;
    return Result::kBroken;
  }
  if (left < kLoopbackHeadBytes + length) return Result::kNeedMore;
  out->kind = head[0];
  out->member = head[1];
  out->bytes.assign(head + kLoopbackHeadBytes, head + kLoopbackHeadBytes + length);
  m_read += kLoopbackHeadBytes + length;
  return Result::kFrame;
}

void LoopbackFrameReader::End() {
  if (Pending() != 0) m_broken = true;
}

}  // namespace detail

namespace {

using detail::LoopbackFrame;
using detail::LoopbackFrameReader;

// The room's control frames: the op byte, then its values big-endian.
enum : u8 { kAskEntry = 1, kEntry = 2, kJoin = 3, kJoined = 4, kReady = 5, kLeave = 6, kTick = 7 };

// Shifts of 24, 16, 8 and 0 put the high byte first: 258 becomes 0, 0, 1, 2. `shift` is signed
// because the loop ends below zero.
void PutU32(std::vector<u8>* out, u32 v) {
  for (int shift = 24; shift >= 0; shift -= 8) out->push_back(static_cast<u8>(v >> shift));
}
// Does not check the size: the caller makes sure that four bytes follow `at`.
u32 GetU32(const std::vector<u8>& bytes, size_t at) {
  u32 v = 0;
  for (size_t i = 0; i < 4; ++i) v = v << 8 | bytes[at + i];
  return v;
}

struct Packet {
  // For member data this is the member the data is about, which may differ from the one that sent
  // it.
  u32 sender;
  std::vector<u8> bytes;
};

// The room's rules over a byte link; the link kinds below move the bytes.
class EndpointBase : public LoopbackEndpoint {
 public:
  explicit EndpointBase(u32 member) : m_member(member) {}

  u32 MemberIndex() const override { return m_member; }

  // The other member's frames take effect only here, in the order they arrived, and replies such
  // as kEntry and kJoined go out from inside the loop.
  void Pump() override {
    PollLink();
    LoopbackFrame frame;
    for (;;) {
      const LoopbackFrameReader::Result r = m_reader.Next(&frame);
      if (r == LoopbackFrameReader::Result::kNeedMore) break;
      if (r == LoopbackFrameReader::Result::kBroken) {
        Break();
        break;
      }
      Take(frame);
    }
  }

  bool SignIn() override {
    Pump();
    // Stays true when the link breaks later, which is why CreateRoom and AskEntry test m_broken as
    // well.
    m_signedIn = IsLinked() && !m_broken;
    return m_signedIn;
  }
  bool IsSignedIn() const override { return m_signedIn; }

  bool CreateRoom(const LoopbackEntry& entry) override {
    if (!IsHost() || !m_signedIn || m_broken || m_state == LoopbackRoomState::kOpen ||
        m_state == LoopbackRoomState::kFull)
      return false;
    // Has to come before the assignments below, since it clears the state, the count and
    // m_hasEntry along with the last room's packets.
    ResetRoom();
    m_entry = entry;
    m_hasEntry = true;
    m_state = LoopbackRoomState::kOpen;
    m_members = 1;
    // A guest that asked before the room was there is answered now.
    if (m_entryAsked) SendEntry();
    return true;
  }
  // True says only that the question went out. The answer comes in through Pump and moves a
  // waiting guest to kListed.
  bool AskEntry() override {
    if (IsHost() || !m_signedIn || m_broken) return false;
    return Control({kAskEntry});
  }
  bool GetEntry(LoopbackEntry* out) const override {
    if (!m_hasEntry) return false;
    *out = m_entry;
    return true;
  }
  bool Join() override {
    if (IsHost() || !m_hasEntry || m_state != LoopbackRoomState::kListed) return false;
    if (!Control({kJoin})) return false;
    // TakeControl accepts kJoined in this state alone, and a second Join is refused from here on.
    m_state = LoopbackRoomState::kJoining;
    return true;
  }
  LoopbackRoomState State() const override { return m_state; }
  u32 MemberCount() const override { return m_members; }
  // A call before the room is full is not remembered and has to be made again; once the frame went
  // out, further calls send nothing.
  void SetReady() override {
    if (m_ready || m_state != LoopbackRoomState::kFull) return;
    m_ready = Control({kReady});
  }
  bool IsPeerReady() const override { return m_peerReady; }
  void Leave() override {
    // Reads the state before ResetRoom clears it. A failed send is ignored, as this member leaves
    // either way.
    if (m_state != LoopbackRoomState::kNone && m_state != LoopbackRoomState::kClosed) (void)Control({kLeave});
    ResetRoom();
  }

  i32 Send(u32 channel, const u8* bytes, u32 length) override {
    // The channel number is also the frame's kind, so a larger one must not go out as member data
    // or control.
    if (channel >= kLoopbackChannels) return -1;
    return Transmit(static_cast<u8>(channel), static_cast<u8>(m_member), bytes, length);
  }
  i32 SendMemberData(u32 member, const u8* bytes, u32 length) override {
    // Only the room's host speaks for another member.
    if (member >= detail::kLoopbackMembers || (member != m_member && !IsHost())) return -1;
    return Transmit(detail::kFrameMemberData, static_cast<u8>(member), bytes, length);
  }
  // Takes what earlier pumps queued. A closed room keeps its queues, so packets that came before
  // the close can still be read until Leave or CreateRoom resets them.
  u32 Receive(u32 channel, u8* buffer, u32 capacity, u32* sender) override {
    if (channel >= kLoopbackChannels) return 0;
    std::deque<Packet>& queue = m_queues[channel];
    while (!queue.empty()) {
      Packet p = std::move(queue.front());
      queue.pop_front();
      // With a capacity of 4 and packets of 10 and 3 bytes waiting, the first is lost and the call
      // returns 3.
      if (p.bytes.size() > capacity) continue;
      std::memcpy(buffer, p.bytes.data(), p.bytes.size());
      if (sender) *sender = p.sender;
      return static_cast<u32>(p.bytes.size());
    }
    return 0;
  }
  bool HasData(u32 channel) const override { return channel < kLoopbackChannels && !m_queues[channel].empty(); }

  // Polls the link without taking frames: what arrives meanwhile stays in the reader for the next
  // Pump.
  bool WaitLinked(u32 timeoutMs) override {
    const u64 deadline = NowMs() + timeoutMs;
    while (!IsLinked()) {
      if (m_broken || NowMs() >= deadline) return false;
      // The clock is read again here, so the unsigned difference wraps if the deadline has just
      // passed; the smaller of it and 100 still bounds the wait.
      WaitForLink(static_cast<int>(std::min<u64>(deadline - NowMs(), 100)));
      PollLink();
    }
    return true;
  }
  // Sends its own step before it waits, so two members calling this release each other. The other
  // may already be ahead, hence >=: waiting for 5 after a 6 came in returns at once.
  bool ExchangeTick(u32 tick, u32 timeoutMs) override {
    std::vector<u8> op{kTick};
    PutU32(&op, tick);
    if (!Control(op)) return false;
    const u64 deadline = NowMs() + timeoutMs;
    for (;;) {
      Pump();
      if (m_hasPeerTick && m_peerTick >= tick) return true;
      if (m_broken || NowMs() >= deadline) return false;
      WaitForBytes(static_cast<int>(std::min<u64>(deadline - NowMs(), 100)));
    }
  }

 protected:
  // The link kinds: bring the link up and feed what arrived to the reader;
  // hand bytes on (false when the link is gone); block a little for bytes.
  virtual void PollLink() = 0;
  virtual bool Write(const std::vector<u8>& bytes) = 0;
  virtual void WaitForBytes(int timeoutMs) = 0;
  virtual void WaitForLink(int timeoutMs) { WaitForBytes(timeoutMs); }

  // The link ended or sent what the framing refuses: closed for good.
  void Break() {
    if (m_broken) return;
    m_broken = true;
    CloseLink();
    // Without a room there is nothing to close, so kNone stays.
    if (m_state != LoopbackRoomState::kNone) m_state = LoopbackRoomState::kClosed;
    m_members = 0;
  }
  virtual void CloseLink() {}

  void Feed(const u8* bytes, size_t size) { m_reader.Feed(bytes, size); }
  void EndOfLink() {
    m_reader.End();
    Break();
  }

  // Never set back: a new link needs a new endpoint.
  bool m_broken = false;

 private:
  static u64 NowMs() {
    timespec t{};
    // The monotonic clock keeps a change of the system time from stretching or cutting a deadline.
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<u64>(t.tv_sec) * 1000 + static_cast<u64>(t.tv_nsec) / 1'000'000;
  }

  u32 Peer() const { return 1 - m_member; }

  // Asks for a link but not for a full room, unlike Transmit, because the handshake runs before
  // the room is full.
  bool Control(const std::vector<u8>& op) {
    std::vector<u8> frame;
    return !m_broken && IsLinked() && detail::AppendLoopbackFrame(&frame, detail::kFrameControl, static_cast<u8>(m_member),
                                                                  op.data(), static_cast<u32>(op.size())) &&
           Write(frame);
  }

  // A returned length means that the link took the bytes, not that the other member has read them.
  i32 Transmit(u8 kind, u8 member, const u8* bytes, u32 length) {
    if (m_broken || m_state != LoopbackRoomState::kFull || !bytes) return -1;
    std::vector<u8> frame;
    if (!detail::AppendLoopbackFrame(&frame, kind, member, bytes, length) || !Write(frame)) return -1;
    return static_cast<i32>(length);
  }

  // An entry of 7 and 42 goes out as nine bytes: the op, then 0, 0, 0, 7 and 0, 0, 0, 42. The
  // question stays marked unless the answer was sent.
  void SendEntry() {
    std::vector<u8> reply{kEntry};
    PutU32(&reply, m_entry.value);
    PutU32(&reply, m_entry.scenario);
    if (Control(reply)) m_entryAsked = false;
  }

  // Leaves m_entryAsked alone, so a question that came before the room survives the reset in
  // CreateRoom and is answered there.
  void ResetRoom() {
    m_state = LoopbackRoomState::kNone;
    m_members = 0;
    m_hasEntry = false;
    m_ready = m_peerReady = false;
    for (std::deque<Packet>& q : m_queues) q.clear();
  }

  // Packets outside a full room or under the wrong member are dropped and the link goes on; only a
  // head the reader refuses breaks it.
  void Take(const LoopbackFrame& f) {
    switch (f.kind) {
      case detail::kFramePacket0:
      case detail::kFramePacket1:
        // A packet says who sent it: only the other member can.
        if (m_state == LoopbackRoomState::kFull && f.member == Peer())
          m_queues[f.kind].push_back({f.member, f.bytes});
        return;
      case detail::kFrameMemberData:
        // The guest speaks only for itself; the host for anyone.
        if (m_state == LoopbackRoomState::kFull && (Peer() == 0 || f.member == Peer()))
          m_queues[0].push_back({f.member, f.bytes});
        return;
      default:
        TakeControl(f.bytes);
        return;
    }
  }

  void TakeControl(const std::vector<u8>& op) {
    // op[0] exists because the reader refuses frames of length 0.
    switch (op[0]) {
      case kAskEntry:
        if (!IsHost()) return;
        m_entryAsked = true;
        if (m_hasEntry && (m_state == LoopbackRoomState::kOpen || m_state == LoopbackRoomState::kFull)) SendEntry();
        return;
      case kEntry:
        // The last value is read at 5 and ends at byte 9, so the exact size keeps GetU32 within
        // the frame.
        if (IsHost() || op.size() != 9) return;
        m_entry = {GetU32(op, 1), GetU32(op, 5)};
        m_hasEntry = true;
        // A repeated answer renews the entry but does not throw a guest that is joining or already
        // in back to kListed.
        if (m_state == LoopbackRoomState::kNone || m_state == LoopbackRoomState::kClosed) {
          m_state = LoopbackRoomState::kListed;
          m_members = 1;
        }
        return;
      case kJoin:
        // kJoined is sent before the host's room counts as full, so the guest reads it ahead of
        // any packet. A second kJoin finds kFull and is ignored.
        if (IsHost() && m_state == LoopbackRoomState::kOpen && Control({kJoined})) {
          m_state = LoopbackRoomState::kFull;
          m_members = 2;
        }
        return;
      case kJoined:
        if (!IsHost() && m_state == LoopbackRoomState::kJoining) {
          m_state = LoopbackRoomState::kFull;
          m_members = 2;
        }
        return;
      case kReady:
        if (m_state == LoopbackRoomState::kFull) m_peerReady = true;
        return;
      case kLeave:
        // A kLeave that crosses this member's own must not turn kNone into kClosed.
        if (m_state == LoopbackRoomState::kNone) return;
        m_state = LoopbackRoomState::kClosed;
        // The host remains in its room; the guest's is gone with the host.
        m_members = IsHost() ? 1 : 0;
        m_peerReady = false;
        return;
      case kTick:
        if (op.size() != 5) return;
        m_peerTick = std::max(m_peerTick, GetU32(op, 1));
        m_hasPeerTick = true;
        return;
      default:
        return;
    }
  }

  const u32 m_member;
  LoopbackFrameReader m_reader;
  bool m_signedIn = false;
  LoopbackRoomState m_state = LoopbackRoomState::kNone;
  u32 m_members = 0;
  LoopbackEntry m_entry;
  bool m_hasEntry = false;
  bool m_entryAsked = false;  // the guest asked for the entry
  bool m_ready = false, m_peerReady = false;
  u32 m_peerTick = 0;
  // Tells a received step 0 from the starting value, so ExchangeTick(0) waits too.
  bool m_hasPeerTick = false;
  std::deque<Packet> m_queues[kLoopbackChannels];
};

// ---- two endpoints of one process: a pair of byte queues -------------------

struct LocalPipe {
  // Indexed by the reader: member 0 writes to toMember[1] and reads toMember[0].
  std::deque<u8> toMember[2];
  // Set by an endpoint's destructor; the shared pipe outlives it, so the other one can still look
  // here.
  bool gone[2] = {};
};

class LocalEndpoint final : public EndpointBase {
 public:
  LocalEndpoint(std::shared_ptr<LocalPipe> pipe, u32 member) : EndpointBase(member), m_pipe(std::move(pipe)) {}
  ~LocalEndpoint() override { m_pipe->gone[MemberIndex()] = true; }

  bool IsLinked() const override { return !m_broken && !m_pipe->gone[1 - MemberIndex()]; }

 protected:
  void PollLink() override {
    std::deque<u8>& in = m_pipe->toMember[MemberIndex()];
    if (!in.empty()) {
      const std::vector<u8> bytes(in.begin(), in.end());
      in.clear();
      Feed(bytes.data(), bytes.size());
    }
    if (m_pipe->gone[1 - MemberIndex()]) EndOfLink();
  }
  bool Write(const std::vector<u8>& bytes) override {
    if (!IsLinked()) return false;
    std::deque<u8>& out = m_pipe->toMember[1 - MemberIndex()];
    out.insert(out.end(), bytes.begin(), bytes.end());
    return true;
  }
  // One thread holds both ends: nothing can arrive while it waits.
  void WaitForBytes(int) override {}

 private:
  std::shared_ptr<LocalPipe> m_pipe;
};

// ---- two processes: a local stream socket ---------------------------------

class SocketEndpoint final : public EndpointBase {
 public:
  // Takes over `listener`, which is -1 for the guest that connects.
  SocketEndpoint(std::string path, u32 member, int listener)
      : EndpointBase(member), m_path(std::move(path)), m_listener(listener) {}
  ~SocketEndpoint() override {
    CloseLink();
    if (m_listener >= 0) {
      ::close(m_listener);
      ::unlink(m_path.c_str());
    }
  }

  bool IsLinked() const override { return m_fd >= 0 && !m_broken; }

 protected:
  void PollLink() override {
    if (m_broken) return;
    if (m_fd < 0) Connect();
    if (m_fd < 0) return;
    (void)Flush();
    u8 buffer[4096];
    for (;;) {
      const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
      if (n > 0) {
        Feed(buffer, static_cast<size_t>(n));
        continue;
      }
      // A result of 0 is the other side's orderly close. EAGAIN means nothing more waits, and
      // after EINTR the next poll goes on.
      if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) EndOfLink();
      return;
    }
  }
  // New bytes queue behind those still unsent, which keeps the frames in order; true may leave
  // some of them in m_out.
  bool Write(const std::vector<u8>& bytes) override {
    if (!IsLinked()) return false;
    m_out.insert(m_out.end(), bytes.begin(), bytes.end());
    return Flush();
  }
  void WaitForBytes(int timeoutMs) override {
    if (m_fd < 0) return;
    // POLLOUT is asked for only while bytes wait: a socket with room is writable at once, and the
    // wait would turn into a busy loop.
    pollfd p{m_fd, static_cast<short>(POLLIN | (m_out.empty() ? 0 : POLLOUT)), 0};
    (void)::poll(&p, 1, timeoutMs);
  }
  void WaitForLink(int timeoutMs) override {
    if (m_fd >= 0) return;
    if (m_listener >= 0) {
      pollfd p{m_listener, POLLIN, 0};
      (void)::poll(&p, 1, timeoutMs);
    } else {
      // The host's socket may not exist yet: look again after a while.
      (void)::poll(nullptr, 0, std::min(timeoutMs, 10));
    }
  }
  // Runs from Break and again from the destructor; the -1 keeps the descriptor from being closed
  // twice.
  void CloseLink() override {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    m_out.clear();
  }

 private:
  static void NonBlocking(int fd) { (void)::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

  void Connect() {
    if (m_listener >= 0) {
      const int fd = ::accept(m_listener, nullptr, nullptr);
      if (fd < 0) return;
      // On Linux an accepted socket does not inherit O_NONBLOCK from its listener, and the recv
      // loop in PollLink would block without it.
      NonBlocking(fd);
      m_fd = fd;
      return;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, m_path.c_str(), m_path.size() + 1);
    // Fails as long as no host listens; the next poll tries again with a new socket.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
      ::close(fd);
      return;
    }
    NonBlocking(fd);
    m_fd = fd;
  }

  // Sends what the socket takes now; the rest waits for the next call.
  bool Flush() {
    while (!m_out.empty()) {
      // MSG_NOSIGNAL turns a closed peer into an error here instead of a SIGPIPE, which by default
      // ends the process.
      const ssize_t n = ::send(m_fd, m_out.data(), m_out.size(), MSG_NOSIGNAL);
      if (n > 0) {
        m_out.erase(m_out.begin(), m_out.begin() + n);
        continue;
      }
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return true;
      EndOfLink();
      return false;
    }
    return true;
  }

  std::string m_path;
  int m_listener;
  int m_fd = -1;
  std::vector<u8> m_out;
};

}  // namespace

LoopbackPair MakeLocalLoopbackPair() {
  auto pipe = std::make_shared<LocalPipe>();
  LoopbackPair pair;
  pair.host = std::make_unique<LocalEndpoint>(pipe, 0);
  pair.guest = std::make_unique<LocalEndpoint>(pipe, 1);
  return pair;
}

std::unique_ptr<LoopbackEndpoint> OpenLoopbackSocket(const std::string& path, u32 member) {
  // The path must leave room for its terminating zero, which both memcpy calls copy along.
  if (member > 1 || path.empty() || path.size() >= sizeof(sockaddr_un::sun_path)) return nullptr;
  int listener = -1;
  if (member == 0) {
    listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listener < 0) return nullptr;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    ::unlink(path.c_str());
    // bind fails on a path that exists, so the unlink has to come before it.
    if (::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 1) != 0) {
      ::close(listener);
      return nullptr;
    }
  }
  return std::make_unique<SocketEndpoint>(path, member, listener);
}

}  // namespace plat
