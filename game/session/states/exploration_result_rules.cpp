/*
 * Works out what an exploration's result changes in the campaign, on data handed in by the caller.
 * The three functions share no state, and only ApplyFirstClear edits campaign data, through its
 * progress argument. A war number, mission id or byte length out of range is skipped or refused.
 */
#include "game/session/states/exploration_result_rules.h"

#include <algorithm>
#include <cstring>

#include "game/data/campaign_data.h"

namespace exploration_result {

u32 CollectMissionFlags(u32 missionBase, std::span<const S_MISSION> missions, u32 completionMask,
                        std::span<u32> out) {
  const std::size_t count = std::min<std::size_t>(missions.size(), kMaxMissions);
  const u32 base = 15 * missionBase;
  u32 written = 0;
  const auto add = [&](u32 flag) {
    if (written < out.size()) out[written++] = flag;
  };
  for (std::size_t i = 0; i < count; ++i) {
    const S_MISSION& m = missions[i];
    if (m.id >= kMaxMissions) continue;
    // Each id takes three flags and each base 45: base 2 with id 5 gives 3 x 35 + 863 = 968, up to
    // 970.
    const u32 flag = 3 * (base + m.id) + kMissionFlagBase;
    switch (m.kind) {
      case 0:
      case 2:
      case 4: add(flag); break;
      case 1:
      case 3: {
        add(flag);
        add(flag + 1);
        for (std::size_t p = 0; p < count; ++p) {
          if (missions[p].id != m.id) continue;
          if (completionMask & (1u << p)) add(flag + 2);
          break;
        }
        break;
      }
      default: break;
    }
  }
  return written;
}

bool ApplyFirstClear(u32 war, u32 recordWar, u8 recordFlags, u8 headFlags, S_WAR_PROGRESS& progress) {
  if (war > kLastWar || recordWar > kLastWar || war >= progress.warStates.size() ||
      recordWar >= progress.warStates.size())
    return false;
  bool firstClear = false;
  // The state tested is war's, the one written recordWar's; the two numbers may differ.
  if ((recordFlags & kWarFlagChapterStepWin) && progress.warStates[war] < 2) {
    if (headFlags & kChapterFirstClearState3) {
      progress.warStates[recordWar] = 3;
      firstClear = true;
    } else {
      progress.warStates[recordWar] = 2;
      progress.lastCleared = static_cast<i32>(war);
    }
  }
  // Runs even when no state changed, so a war already cleared still drops its saved number.
  if (!(headFlags & kChapterFirstClearKeepsSaved) && progress.savedWar == static_cast<i32>(war)) progress.savedWar = -1;
  return firstClear;
}

bool IsFieldTimeReached(f32 elapsedSeconds, std::span<const u8> part) {
  if (part.size() < kThresholdOffset + sizeof(i32)) return false;
  i32 threshold = 0;
  // Copied bytewise because part promises no i32 alignment.
  std::memcpy(&threshold, part.data() + kThresholdOffset, sizeof threshold);
  return elapsedSeconds >= static_cast<f32>(threshold);
}

}  // namespace exploration_result
