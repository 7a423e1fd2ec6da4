// Save blocks of the sequence state come from save files: any bytes must be
// refused or restored, and a restored block must save back unchanged.
#include <cstring>
#include <vector>

#include "game/session/sequence_queue.h"
#include "tools/testing/fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  InitSequenceState();
  if (RestoreSequenceState(data, size) != kSequenceSaveSize) return 0;
  if (g_SequenceState.pendingCount > kMaxSequenceRequests) __builtin_trap();
  std::vector<u8> again(kSequenceSaveSize);
  SaveSequenceState(again.data(), again.size());
  if (std::memcmp(again.data(), data, kSequenceSaveSize) != 0) __builtin_trap();
  // The restored queue stays usable.
  while (RequestSequenceType4(0)) {
  }
  while (HasSequenceRequest()) PopSequenceRequest();
  return 0;
}

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  std::vector<std::vector<std::uint8_t>> seeds;
  std::vector<std::uint8_t> block(kSequenceSaveSize);
  InitSequenceState();
  SaveSequenceState(block.data(), block.size());
  seeds.push_back(block);
  g_SequenceState.flags = 1ull << 40;
  RequestSequenceType2(160, 3);
  RequestSequenceType12(1);
  RequestSequenceType13(7, 3);
  SaveSequenceState(block.data(), block.size());
  seeds.push_back(block);
  return seeds;
}
