#pragma once
// The stage tags: up to 128 marked places of the stage (class, value, index,
// position, side), reset at every stage start with a reserved count.
#include "engine/core/maths.h"

struct StageTag {
  u32 tagClass;
  u8 value;
  u8 index;  // 255: none
  u8 side;
  orgl::S_FLOAT_VECTOR4 position;
};

class CStageTagList {
 public:
  static constexpr u32 kCapacity = 128;
  // Empties the list and records how many tags the stage reserves.
  void Reset(u32 reserved);
  // False when the list is full.
  [[nodiscard]] bool Add(u32 tagClass, const orgl::S_FLOAT_VECTOR4& position, u8 side, u8 index, u8 value);
  u32 GetCount() const { return m_count; }
  u32 GetReserved() const { return m_reserved; }
  const StageTag& Get(u32 i) const;

 private:
  StageTag m_tags[kCapacity] = {};
  u32 m_count = 0;
  u32 m_reserved = 0;
};

extern CStageTagList g_StageTagList;
