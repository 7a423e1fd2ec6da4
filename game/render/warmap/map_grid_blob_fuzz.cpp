// The grid blobs' block-texture reader on arbitrary bytes: the first two
// bytes name a block count, the rest is the blob. A blob shorter than its
// blocks is refused and leaves the list alone; a long enough one gives
// exactly one entry a block, each its little-endian pair.
#include <vector>

#include "game/render/warmap/map_scene.h"
#include "tools/testing/fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const u32 blocks = data[0] | (data[1] << 8);
  const u8* blob = data + 2;
  const u64 bytes = size - 2;
  std::vector<u16> list(3, 0xBEEF);
  const bool read = ReadMapBlockTextures(blob, bytes, blocks, &list);
  if (read != (blocks > 0 && bytes >= u64{blocks} * 2)) __builtin_trap();
  if (!read) {
    if (list.size() != 3 || list[0] != 0xBEEF) __builtin_trap();
    return 0;
  }
  if (list.size() != blocks) __builtin_trap();
  for (u32 i = 0; i < blocks; ++i)
    if (list[i] != (blob[2 * i] | (blob[2 * i + 1] << 8))) __builtin_trap();
  return 0;
}

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  // Grid 0's 48 x 24 blocks, a few untextured; and a blob a block short.
  std::vector<std::uint8_t> whole = {u8(1152 & 0xFF), u8(1152 >> 8)};
  for (u32 i = 0; i < 1152; ++i) {
    const u16 t = i % 97 == 0 ? 0 : static_cast<u16>(1 + i % 13);
    whole.push_back(static_cast<u8>(t));
    whole.push_back(static_cast<u8>(t >> 8));
  }
  std::vector<std::uint8_t> shortBlob(whole.begin(), whole.end() - 2);
  return {whole, shortBlob};
}
