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

// A gate's parts (by part number; 0xFFFFFFFF empty), their motion types,
// its sounds (hit-table indexes) and the time one opening takes.
struct GateParams {
  u32 partNumbers[5];
  i8 motionTypes[5];
  u8 keepFlag;  // clears type bit 5
  u8 bytes26[2];
  u16 openingSound;
  u16 openedSound;
  u16 closingSound;
  u16 closedSound;
  u8 bytes36[8];
  f32 duration;  // seconds
};
static_assert(sizeof(GateParams) == 48);

// A bombardment's targets, shot, cues and timing (milliseconds).
struct StageBombardmentRecord {
  i8 targets[16][2];  // 5000-unit cells x, z
  i8 groundMode;      // 0 open sub-cell, 1 closed
  i8 shot;            // shot id - 99
  i8 launchCue;       // hit-table indexes
  i8 warningCue;
  i16 startDelay;
  i16 interval;
  i16 aimDelay;
  u8 bytes42[6];
};
static_assert(sizeof(StageBombardmentRecord) == 48);

// A part's shots: A then B (65535 none), byte 6 the launch flag.
struct StageShotRecord {
  u16 shotA;
  u16 shotB;
  u8 bytes4[2];
  u8 launch;
  u8 byte7;
};
static_assert(sizeof(StageShotRecord) == 8);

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
  // The data block's (table 5 of the info tables, words 2, 5 and 10).
  const GateParams* gateParams = nullptr;
  u32 gateParamCount = 0;
  const StageShotRecord* shotRecords = nullptr;
  u32 shotRecordCount = 0;
  const StageBombardmentRecord* bombardments = nullptr;
  u32 bombardmentCount = 0;

  const StageObjectClass* GetClass(u32 i) const { return i < classCount ? &classes[i] : nullptr; }
  const StageDistanceClass* GetDistanceClass(u32 i) const {
    return i < distanceClassCount ? &distanceClasses[i] : nullptr;
  }
  const StageMaskEntry* GetMask(u32 i) const { return i < maskCount ? &masks[i] : nullptr; }
  const StageHitEntry* GetHit(u32 i) const { return i < hitCount ? &hitTable[i] : nullptr; }
  const GateParams* GetGateParams(u32 i) const { return i < gateParamCount ? &gateParams[i] : nullptr; }
  const StageShotRecord* GetShotRecord(u32 i) const { return i < shotRecordCount ? &shotRecords[i] : nullptr; }
  const StageBombardmentRecord* GetBombardment(u32 i) const {
    return i < bombardmentCount ? &bombardments[i] : nullptr;
  }
  // Record (word + 1), as the hit points are stored.
  const StageHitPointRecord* GetHitPoints(u32 word) const {
    return u64{word} + 1 < hitPointCount ? &hitPoints[word + 1] : nullptr;
  }
};

// Classes from table 2, distance classes from 3, the hit table from 1,
// masks from 4 and hit points from 8 of the info tables; the gate
// parameters, part shot records and bombardments from the data block's
// offsets at bytes 8, 20 and 40 (table 5's words 2, 5 and 10). A table or
// block that is absent gives no entries.
CStageObjectTables MakeStageObjectTables(const CStageInfoTables& info);
