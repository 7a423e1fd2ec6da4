/*
 * Caps the play time, writes numbered flags into a bit array and, for a new game, clears both
 * before setting the fixed runs and the flags that the collection list asks for.
 */
#include "game/data/game_flags.h"

#include <cstring>

#include "game/data/person_data.h"

CGameFlags g_GameFlags = {};
std::atomic<u32> g_PlayTimeSwitch = 0;

void CGameFlags::AddPlayTime(u32 step) {
  // The sum is taken in 64 bits, since a large step could wrap a u32 back under the cap.
  const u64 next = u64{m_playTime} + step;
  m_playTime = next < kMaxPlayTime ? static_cast<u32>(next) : kMaxPlayTime;
}

void CGameFlags::SetFlag(u32 n, u32 on) {
  if (n < kFlagCount) WriteBit(m_bits, n, on != 0);
}

void CGameFlags::Reset() {
  m_playTime = 0;
  std::memset(m_bits, 0, sizeof(m_bits));
  // {first flag, count}: runs set at every new game.
  static constexpr u32 kRuns[][2] = {
      {6569, 26},  {5363, 56}, {6284, 130}, {5701, 50}, {9145, 1000}, {5519, 56},
      {5950, 130}, {6497, 46}, {6958, 363}, {129, 129}, {553, 246},
  };
  for (const auto& run : kRuns) {
    for (u32 n = run[0]; n < run[0] + run[1]; ++n) SetFlag(n, 1);
  }
  for (u32 i = 0; i < CPersonTable::kCollectionCount; ++i) {
    const S_COLLECTION_ENTRY* entry = g_PersonTable.GetCollectionEntry(i);
    if (entry && entry->setAtNewGame) SetFlag(i, 1);
  }
}
