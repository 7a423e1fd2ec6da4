/*
 * Fills the run-time placement table and copies it into a loaded object section. Add appends an
 * entry and raises the dirty flag; WriteToSection later turns each entry into a position and
 * quaternion record plus a type index. An active stage override hides the entries from the getters
 * and the writer but leaves them in the table.
 */
#include "game/stage/stage_placements.h"

#include <cstring>

#include "engine/core/byte_order.h"
#include "game/stage/stage.h"

namespace {

constexpr f32 kPlacementYaw[4] = {1.5707964f, 3.1415927f, -1.5707964f, 0.0f};

void StorePlacementF32(u8* p, f32 v) { std::memcpy(p, &v, sizeof v); }

}  // namespace

u32 StagePlacementTable::GetCount(const CStage* stage) const {
  return stage && stage->IsOverrideActive() ? 0 : count;
}

u32 StagePlacementTable::GetBaseIndex(const CStage* stage) const {
  return stage && stage->IsOverrideActive() ? 0 : baseIndex;
}

void StagePlacementTable::Clear(u32 base) {
  // Clears the object set pointer and the dirty flag along with the entries.
  std::memset(static_cast<void*>(this), 0, sizeof *this);
  baseIndex = base;
}

bool StagePlacementTable::Add(u8 kind, const orgl::S_FLOAT_VECTOR4& position, u32 direction, u32 value, u8 extra) {
  if (count >= kStagePlacementCapacity || direction > 3) return false;
  StagePlacementEntry& e = entries[count];
  e = StagePlacementEntry{};
  e.transform.position[0] = position.x;
  e.transform.position[1] = position.y;
  e.transform.position[2] = position.z;
  e.transform.rotation[1] = kPlacementYaw[direction];
  e.kind = kind;
  e.extra = extra;
  e.value = value;
  ++count;
  dirty = 1;
  return true;
}

bool StagePlacementTable::WriteToSection(u8* section, u64 size, const StageTypeByClassLookup& findType,
                                         const CStage* stage) {
  if (stage && stage->IsOverrideActive()) return true;
  if (!section || size < 16) return false;
  // Both offsets come from the section and are widened to 64 bits so the sums cannot wrap. With
  // offsets 32 and 64 and two entries, the types end at 36 and the records at 68 + 56 = 124.
  const u64 types = orgl::LoadLe32(section + 8);
  const u64 records = u64{orgl::LoadLe32(section + 12)} + 4;
  if (types + 2ull * count > size || records + u64{kStagePlacementRecordSize} * count > size) return false;
  word = 0;
  for (u32 i = 0; i < count; ++i) {
    const StagePlacementEntry& e = entries[i];
    u8* record = section + records + u64{kStagePlacementRecordSize} * i;
    f32 s, c;
    // A quaternion takes half the angle: a turn of pi/2 gives s = c = 0.7071.
    SinCos(e.transform.rotation[1] * 0.5f, &s, &c);
    const f32 fields[7] = {e.transform.position[0], e.transform.position[1], e.transform.position[2], 0.0f, s, 0.0f, c};
    for (u32 k = 0; k < 7; ++k) StorePlacementF32(record + 4 * k, fields[k]);
    const u16 type = findType(e.kind, e.extra);
    std::memcpy(section + types + 2ull * i, &type, sizeof type);
  }
  return true;
}
