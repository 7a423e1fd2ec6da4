// The loopback link's bytes come from the other member: the frame reader
// takes any of them, in pieces of any size, gives back only frames within
// the limits, and once it refuses a head it stays broken.
#include <algorithm>
#include <vector>

#include "platform/detail/net_loopback_frames.h"
#include "tools/testing/fuzz.h"

// Input: one byte, the size of the pieces the link delivers (1-256), then
// the link's bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const size_t piece = static_cast<size_t>(data[0]) + 1;
  plat::detail::LoopbackFrameReader reader;
  plat::detail::LoopbackFrame frame;
  size_t taken = 0;
  for (size_t at = 1; at < size; at += piece) {
    // A piece in a block of its own, so a read past it is caught.
    const std::vector<u8> bytes(data + at, data + std::min(size, at + piece));
    reader.Feed(bytes.data(), bytes.size());
    plat::detail::LoopbackFrameReader::Result r;
    while ((r = reader.Next(&frame)) == plat::detail::LoopbackFrameReader::Result::kFrame) {
      if (frame.bytes.empty() || frame.bytes.size() > plat::detail::kLoopbackPacketMax) __builtin_trap();
      if (frame.kind >= plat::detail::kFrameKinds || frame.member >= plat::detail::kLoopbackMembers) __builtin_trap();
      taken += plat::detail::kLoopbackHeadBytes + frame.bytes.size();
    }
    if (r == plat::detail::LoopbackFrameReader::Result::kBroken && !reader.Broken()) __builtin_trap();
  }
  if (!reader.Broken() && taken + reader.Pending() != size - 1) __builtin_trap();  // nothing lost
  reader.End();
  if (reader.Pending() != 0 && !reader.Broken()) __builtin_trap();
  return 0;
}

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  std::vector<std::vector<std::uint8_t>> seeds;
  std::vector<u8> stream{3};
  const u8 payload[6] = {25, 1, 0, 0, 0, 5};
  (void)plat::detail::AppendLoopbackFrame(&stream, plat::detail::kFramePacket0, 1, payload, sizeof payload);
  (void)plat::detail::AppendLoopbackFrame(&stream, plat::detail::kFrameMemberData, 0, payload, 2);
  const u8 tick[5] = {7, 0, 0, 0, 9};
  (void)plat::detail::AppendLoopbackFrame(&stream, plat::detail::kFrameControl, 0, tick, sizeof tick);
  seeds.push_back(stream);
  std::vector<u8> big{255};
  const std::vector<u8> full(plat::detail::kLoopbackPacketMax, 0xA5);
  (void)plat::detail::AppendLoopbackFrame(&big, plat::detail::kFramePacket1, 0, full.data(),
                                          static_cast<u32>(full.size()));
  seeds.push_back(big);
  return seeds;
}
