/*
 * Keeps a best score and medals in spare bytes of a goal row, so the row's other fields stay
 * untouched. RecordModeResult merges a result into g_ProgressData and GetModeRecord copies it out.
 */
#include "game/data/mode_records.h"

#include <cstddef>
#include <cstring>

#include "game/data/progress_data.h"

namespace {
// Within the row's reserved tail (byte 435 of the row).
constexpr u32 kScoreAt = 1, kMedalsAt = 5;
// The offsets count from byte 435, so the score starts at 436 and the medals at 440.
static_assert(offsetof(S_GOAL_ROW_PROGRESS, reserved435) == 435);
static_assert(kMedalsAt + kModeRecordMedals <= sizeof(S_GOAL_ROW_PROGRESS::reserved435));
}  // namespace

bool GetModeRecord(u32 row, u32* score, u8 medals[kModeRecordMedals]) {
  const S_GOAL_ROW_PROGRESS* r = g_ProgressData.GetRow(row);
  *score = 0;
  // Cleared before the row check, so a failed call still leaves defined values.
  std::memset(medals, 0, kModeRecordMedals);
  if (!r) return false;
  std::memcpy(score, r->reserved435 + kScoreAt, sizeof *score);
  std::memcpy(medals, r->reserved435 + kMedalsAt, kModeRecordMedals);
  return true;
}

void RecordModeResult(u32 row, u32 score, const u8 medals[kModeRecordMedals]) {
  S_GOAL_ROW_PROGRESS* r = g_ProgressData.GetRow(row);
  if (!r) return;
  u32 best = 0;
  std::memcpy(&best, r->reserved435 + kScoreAt, sizeof best);
  if (score > best) std::memcpy(r->reserved435 + kScoreAt, &score, sizeof score);
  // Medals merge apart from the score: a lower-scoring run can still add one.
  for (u32 k = 0; k < kModeRecordMedals; ++k)
    if (medals[k]) r->reserved435[kMedalsAt + k] = 1;
}
