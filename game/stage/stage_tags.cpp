/*
 * Fills a fixed array in order; a full list refuses new tags and keeps the old ones.
 */
#include "game/stage/stage_tags.h"

#include <cassert>

CStageTagList g_StageTagList;

void CStageTagList::Reset(u32 reserved) {
  // Old entries stay in the array until Add overwrites them.
  m_count = 0;
  m_reserved = reserved < kCapacity ? reserved : kCapacity;
}

bool CStageTagList::Add(u32 tagClass, const orgl::S_FLOAT_VECTOR4& position, u8 side, u8 index, u8 value) {
  if (m_count >= kCapacity) return false;
  m_tags[m_count++] = {tagClass, value, index, side, position};
  return true;
}

const StageTag& CStageTagList::Get(u32 i) const {
  assert(i < m_count);
  return m_tags[i];
}
