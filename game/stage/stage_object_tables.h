#pragma once
// The stage object tables: the records of the stage info tables (file
// 15860) the stage objects read: object classes, distance classes, part and
// collision mask entries, the hit table and the hit-point records. A view;
// the info tables (or the caller's arrays) must outlive it.
#include "game/stage/stage_object_data.h"
#include "platform/types.h"

class CStageInfoTables;

struct StageDistanceClass {
  u32 word0;
  f32 nearDistance;
  f32 farDistance;
  u8 flags;
  u8 bytes13[3];
};
static_assert(sizeof(StageDistanceClass) == 16);

// AND and OR masks of the part flags, AND and OR masks of the collision mask.
struct StageMaskEntry {
  u8 partAnd;
  u8 partOr;
  u8 collisionAnd;
  u8 collisionOr;
};
static_assert(sizeof(StageMaskEntry) == 4);

inline constexpr u16 kStageHitNone = 0xFFFF;

struct StageHitEntry {
  u16 effect;  // kStageHitNone: none
  u16 word2;
  u16 sound;
  u16 secondSound;
  u8 bytes8[8];
};
static_assert(sizeof(StageHitEntry) == 16);

struct StageHitPointRecord {
  u16 hitPoints;
  u16 second;
  u32 word4;
};
static_assert(sizeof(StageHitPointRecord) == 8);

struct CStageObjectTables {
  const StageObjectClass* classes = nullptr;
  u32 classCount = 0;
  const StageDistanceClass* distanceClasses = nullptr;
  u32 distanceClassCount = 0;
  const StageMaskEntry* masks = nullptr;
  u32 maskCount = 0;
  const StageHitEntry* hitTable = nullptr;
  u32 hitCount = 0;
  const StageHitPointRecord* hitPoints = nullptr;
  u32 hitPointCount = 0;

  const StageObjectClass* GetClass(u32 i) const { return i < classCount ? &classes[i] : nullptr; }
  const StageDistanceClass* GetDistanceClass(u32 i) const {
    return i < distanceClassCount ? &distanceClasses[i] : nullptr;
  }
  const StageMaskEntry* GetMask(u32 i) const { return i < maskCount ? &masks[i] : nullptr; }
  const StageHitEntry* GetHit(u32 i) const { return i < hitCount ? &hitTable[i] : nullptr; }
  // Record (word + 1), as the hit points are stored.
  const StageHitPointRecord* GetHitPoints(u32 word) const {
    return u64{word} + 1 < hitPointCount ? &hitPoints[word + 1] : nullptr;
  }
};

// Classes from table 2, distance classes from 3, the hit table from 1,
// masks from 4 and hit points from 8 of the info tables; a table that is
// absent gives no entries.
CStageObjectTables MakeStageObjectTables(const CStageInfoTables& info);
