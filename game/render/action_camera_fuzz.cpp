// Arbitrary camera files of any size through the table reader; every
// variant read back must stay inside the slot.
#include <cstring>

#include "game/render/action_camera.h"
#include "tools/testing/fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The low two bits give slots 0 to 3, so 2 and 3 lie past the two-slot table and must be
  // refused. Empty input is slot 0 with a null pointer and size 0, which must succeed.
  const u32 slot = size > 0 ? data[0] & 3 : 0;
  const bool ok = ParseCameraTable(slot, size > 1 ? data + 1 : nullptr, size > 1 ? size - 1 : 0, 7);
  if (ok != (slot < kCameraTableSlots)) __builtin_trap();
  if (ok) {
    const S_CAMERA_TABLE_SLOT& s = g_CameraTable[slot];
    if (s.fileNumber != 7) __builtin_trap();
    const u64 records = (size > 1 ? size - 1 : 0) / kCameraRecordBytes;
    // Even five whole records leave variant 4 a copy of variant 3, so the bound is six, not four.
    if (records < kCameraVariants && std::memcmp(&s.variants[4], &s.variants[3], sizeof(S_CAMERA_VARIANT)) != 0)
      __builtin_trap();
  }
  return 0;
}

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  std::vector<std::vector<std::uint8_t>> seeds;
  // No record, a short file, a full one and one record too many; only the odd count, 7, goes to
  // slot 1.
  for (u32 records : {0u, 4u, 6u, 7u}) {
    std::vector<std::uint8_t> s(1 + records * kCameraRecordBytes);
    s[0] = static_cast<std::uint8_t>(records & 1);
    for (std::size_t i = 1; i < s.size(); i += 4) {
      const f32 v = static_cast<f32>(i);
      std::memcpy(&s[i], &v, std::min<std::size_t>(4, s.size() - i));
    }
    seeds.push_back(s);
  }
  return seeds;
}
