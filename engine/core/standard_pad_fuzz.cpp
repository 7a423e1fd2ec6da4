// Replays arbitrary bytes as pad records: every read stays inside the stream,
// and a replayed record packs back to the same bytes.
#include <cstdlib>
#include <cstring>

#include "engine/core/standard_pad.h"
#include "tools/testing/fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  orgl::CByteArrayInputStream in;
  if (!in.Open(data ? data : reinterpret_cast<const std::uint8_t*>(""), 0, size)) return 0;
  orgl::PadReplaySource source{nullptr, &in};
  orgl::S_PAD_STATE state{};
  state.valid = 1;
  u8 packed[orgl::kPackedPadStateSize];
  while (orgl::ReadPadRecord(&source, packed)) {
    orgl::UnpackPadState(packed, &state);
    // Bands that hold no value: every axis is written as replayed.
    u8 again[orgl::kPackedPadStateSize];
    orgl::PackPadState(state, 1, 1, 0, 0, again);
    packed[10] = packed[11] = 0;  // button bits 16-31 are not replayed
    if (std::memcmp(packed, again, sizeof(again)) != 0) std::abort();
  }
  return 0;
}

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  std::vector<std::uint8_t> two(32, 0);
  const std::uint8_t record[16] = {1, 0, 0, 0, 0x80, 0xFF, 0x7F, 0x00, 0x00, 0x80, 0x01, 0x00, 0xFF, 0xFF, 0, 0};
  std::memcpy(two.data(), record, 16);
  std::memcpy(two.data() + 16, record, 16);
  return {two, std::vector<std::uint8_t>(16, 0xFF), std::vector<std::uint8_t>(15, 0)};
}
