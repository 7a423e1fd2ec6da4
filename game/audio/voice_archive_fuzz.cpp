// Voice tables from outside bytes: "VOICE.BIN"'s index and an event's table
// (byte 0 picks which), each entry's line found inside the table's count,
// positions in 64-bit sectors.
#include <algorithm>
#include <vector>

#include "game/audio/voice_archive.h"
#include "tools/fixtures/game_sound.h"
#include "tools/testing/fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 + kVoiceTableHeadSize) return 0;
  const bool event = data[0] & 1;
  const std::vector<u8> bytes(data + 1, data + size);
  // The count the head gives, within what was read: the player reads count
  // entries after the head (the index always reads its whole fixed size).
  const u32 limit = event ? kMaxEventVoiceEntries : kVoiceLineCount;
  const u32 count = ReadVoiceTableCount(bytes.data(), limit);
  if (count > limit) __builtin_trap();
  const u64 available = (bytes.size() - kVoiceTableHeadSize) / kVoiceEntrySize;
  CVoiceTable table;
  table.Set(bytes.data() + kVoiceTableHeadSize, static_cast<u32>(std::min<u64>(count, available)));
  u64 total = 0;
  for (u32 i = 0; i <= limit; ++i) {
    S_VOICE_LINE line{};
    if (!table.GetLine(i, &line)) continue;
    if (i >= table.GetCount() || line.position % kVoiceSectorSize != 0) __builtin_trap();
    total += line.size;
  }
  return static_cast<int>(total & 0);
}

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  std::vector<u8> index{0};
  const std::vector<u8> archive = talv::fixtures::MakeVoiceArchive({{3, std::vector<u8>(100, 1)}}, 16);
  index.insert(index.end(), archive.begin(), archive.end());
  std::vector<u8> event{1};
  const std::vector<u8> table = talv::fixtures::MakeEventVoiceTable({std::vector<u8>(10, 2), std::vector<u8>(3000, 3)});
  event.insert(event.end(), table.begin(), table.end());
  return {index, event};
}
