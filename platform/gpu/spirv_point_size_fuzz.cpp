// The point-size edit on arbitrary words (translations come back from the
// disk cache): refused or edited, never a crash; an edited module is edited once.
#include <cassert>
#include <cstring>

#include "platform/gpu/spirv_point_size.h"
#include "tools/testing/fuzz.h"

// Takes the stage flag from the low bit of the first byte and the module's words from the rest,
// then checks the edit's promises: a refusal changes nothing, and an edited module is answered
// NotNeeded the next time. The seeds start the fuzzer from small modules of the three stages that
// can be edited.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const bool stagesMayWrite = data[0] & 1;
  // Odd bytes at the end are dropped: 12 bytes give 11 / 4 = 2 words.
  std::vector<u32> words((size - 1) / 4);
  if (!words.empty()) std::memcpy(words.data(), data + 1, words.size() * 4);
  const std::vector<u32> before = words;
  const plat::gpu::PointSizeEdit edit = plat::gpu::WritePointSizeOne(&words, stagesMayWrite);
  if (edit != plat::gpu::PointSizeEdit::Added) {
    assert(words == before);
    return 0;
  }
  assert(plat::gpu::WritePointSizeOne(&words, stagesMayWrite) == plat::gpu::PointSizeEdit::NotNeeded);
  return 0;
}

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  auto w = [](u32 words, u32 op) { return words << 16 | op; };
  std::vector<std::vector<std::uint8_t>> seeds;
  for (u32 model : {0u, 2u, 3u}) {
    std::vector<u32> m = {0x07230203, 0x00010000, 0, 5, 0, w(2, 17), 1, w(3, 14), 0, 1, w(5, 15), model, 4, 0x6E69616D, 0};
    if (model) m.insert(m.end(), {w(3, 16), 4, model == 2 ? 10u : 27u});
    m.insert(m.end(), {w(2, 19), 1, w(3, 33), 2, 1, w(5, 54), 1, 4, 0, 2, w(2, 248), 3});
    // Without an emit the geometry seed would have no place for a store and would be refused.
    if (model == 3) m.push_back(w(1, 218));
    m.insert(m.end(), {w(1, 253), w(1, 56)});
    // The fill value leaves byte 0 at 1, so the seeds run with the stages allowed to write.
    std::vector<std::uint8_t> bytes(1 + m.size() * 4, 1);
    std::memcpy(bytes.data() + 1, m.data(), m.size() * 4);
    seeds.push_back(std::move(bytes));
  }
  return seeds;
}
