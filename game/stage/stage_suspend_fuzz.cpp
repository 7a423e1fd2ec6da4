// The stage's part of the suspend block from arbitrary bytes: restored as a
// resume reads it, loaded, used and saved again.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "game/stage/stage.h"
#include "tools/testing/fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The whole part as a resume reads it: refused when short, else taken.
  CStage resumed;
  if (resumed.RestoreStageState(data, size) != (size >= resumed.GetSuspendPartBytes())) std::abort();
  if (size < kStageSuspendBytes) return 0;
  CStage stage;
  if (stage.LoadState(data) != data + kStageSuspendBytes) std::abort();
  if (stage.m_slotCount > kStageAreaSlots) std::abort();
  orgl::S_FLOAT_VECTOR4 p, v;
  for (u32 i = 0; i <= kStageSpots; ++i) stage.GetSpot(i, &p, &v);
  stage.AddSpot({1, 1, 1, 0}, {0, 0, 0, 0});
  (void)stage.FindSlotByTimeline(0);
  std::vector<u8> out(kStageSuspendBytes);
  if (stage.SaveState(out.data()) != out.data() + kStageSuspendBytes) std::abort();
  for (u32 i = 0; i < kStageGates; ++i)
    if (out[i] & 0xF8) std::abort();
  return 0;
}

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  CStage stage;
  stage.m_slotCount = 2;
  stage.AddSpot({1, 2, 3, 0}, {4, 5, 6, 0});
  std::vector<u8> block(kStageSuspendBytes);
  stage.SaveState(block.data());
  return {block};
}
