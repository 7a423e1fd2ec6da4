/*
 * Reads voice table words from raw little-endian bytes, capping the count and turning sectors into
 * 64-bit byte positions: sector 3 is 6,144.
 */
#include "game/audio/voice_archive.h"

#include <algorithm>

#include "engine/core/byte_order.h"

u32 ReadVoiceTableCount(const u8* head, u32 limit) { return head ? std::min(orgl::LoadLe32(head + 4), limit) : 0; }

bool CVoiceTable::GetLine(u32 index, S_VOICE_LINE* out) const {
  if (index >= m_count) return false;
  const u8* entry = m_entries + u64{index} * kVoiceEntrySize;
  *out = {u64{orgl::LoadLe32(entry)} * kVoiceSectorSize, orgl::LoadLe32(entry + 4)};
  return true;
}
