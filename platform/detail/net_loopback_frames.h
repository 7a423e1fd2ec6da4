#pragma once
// The loopback room's framing: every frame on the link is a four-byte head
// (kind, member, length big-endian) and then `length` bytes, 1 to 1,024.
// The reader takes the link's bytes as they come, in any pieces, and gives
// back whole frames; a head it cannot take (a length of 0 or above 1,024,
// an unknown kind, a member other than 0 or 1) or a frame cut off by the
// end of the link breaks it for good, and the link is closed on it.
#include <cstddef>
#include <vector>

#include "platform/types.h"

namespace plat::detail {

constexpr u32 kLoopbackPacketMax = 1024;
constexpr u32 kLoopbackHeadBytes = 4;
constexpr u32 kLoopbackMembers = 2;

// Frame kinds: a packet of channel 0 or 1, a member's data (handed on as
// that member's packet on channel 0) and the room's own control frames.
enum : u8 { kFramePacket0 = 0, kFramePacket1 = 1, kFrameMemberData = 2, kFrameControl = 3, kFrameKinds = 4 };

struct LoopbackFrame {
  u8 kind = 0;
  u8 member = 0;  // the sender, or for member data the member it is about
  std::vector<u8> bytes;
};

// Head and payload of one frame appended to `out`; false (nothing written)
// for a payload of 0 or more than 1,024 bytes.
bool AppendLoopbackFrame(std::vector<u8>* out, u8 kind, u8 member, const u8* bytes, u32 length);

class LoopbackFrameReader {
 public:
  enum class Result { kFrame, kNeedMore, kBroken };

  void Feed(const u8* bytes, size_t size);
  // The next whole frame, or why there is none.
  Result Next(LoopbackFrame* out);
  // The link ended: what is left is a cut frame, which breaks the reader.
  void End();
  bool Broken() const { return m_broken; }
  size_t Pending() const { return m_bytes.size() - m_read; }

 private:
  std::vector<u8> m_bytes;
  size_t m_read = 0;
  bool m_broken = false;
};

}  // namespace plat::detail
