#pragma once
// The action effects of a character data set: a file of 112-byte records
// (sorted by action index) packed into 16-byte compact entries that keep
// only the parts of a record that differ from their defaults, plus the map
// from action index to first record.
#include <cstddef>

#include "engine/core/memory.h"
#include "platform/types.h"

constexpr u32 kNoEffectParamFile = 0xFFFFFFFFu;
// The shared data set: its table serves actions 1000 and above of everyone.
constexpr u32 kSharedEffectDataSet = 113;

// Archive file of a data set's table; kNoEffectParamFile for the others.
u32 GetEffectParamFileId(u32 dataSet);

// A record as it lies in the file.
struct EffectParamRecord {
  static constexpr u32 kParts = 7;  // the header and parts 1-6
  i16 actionIndex;
  u16 slotKey;  // records with the same key share one playing slot
  u16 effectId;
  i16 jointId;  // negative: placed in the world
  i16 startFrame;
  i16 endFrame;
  u32 flags;
  f32 scale[3];           // part 1
  u32 conditionMask;      // part 1
  f32 rotation[4];        // part 2, quaternion
  f32 translation[3];     // part 3
  f32 emitterParam7;      // part 3
  f32 instanceParams[4];  // part 4
  f32 emitterParams[4];   // part 5: 0-3
  f32 emitterParams457[3];  // part 6: 4, 5 and 7
  u16 spare;                // part 6
  u16 fadeOutFrames;        // part 6
};
static_assert(sizeof(EffectParamRecord) == 112 && offsetof(EffectParamRecord, scale) == 16 &&
              offsetof(EffectParamRecord, rotation) == 32 && offsetof(EffectParamRecord, instanceParams) == 64 &&
              offsetof(EffectParamRecord, emitterParams457) == 96 && offsetof(EffectParamRecord, fadeOutFrames) == 110);

// The first compact entry of a record.
struct EffectParamHeader {
  u16 presentMask;  // bit k: part k follows (bit 0 always)
  u16 slotKey;
  u16 effectId;
  i16 jointId;
  i16 startFrame;
  i16 endFrame;
  u32 flags;
};
static_assert(sizeof(EffectParamHeader) == 16);

struct EffectParamEntry {
  u8 bytes[16];
};

struct CEffectParamTable {
  u16* index = nullptr;  // per record: its header's entry number
  u16 recordCount = 0;
  EffectParamEntry* entries = nullptr;
  orgl::IMemoryAllocator* allocator = nullptr;
  u32 entryCount = 0;  // kept so that look-ups stay inside the entries
};

// A new empty table from `allocator` (tag 45); null when out of memory.
[[nodiscard]] CEffectParamTable* CreateEffectParamTable(orgl::IMemoryAllocator* allocator);
void DestroyEffectParamTable(CEffectParamTable* table);
u32 SetEffectParamTableAllocator(CEffectParamTable* table, orgl::IMemoryAllocator* allocator);
// Loads file `fileId` (into `fileAllocator`, null: the file heap), packs
// its records and fills `actionMap[0, mapLength)` with each action's first
// record (the record count for actions after the last record). 0 on a
// missing or malformed file or when memory runs out; the table is then
// empty. A table loaded before is freed first.
[[nodiscard]] u32 LoadEffectParamTable(CEffectParamTable* table, u32 fileId, u32* actionMap, u32 mapLength,
                                       orgl::IMemoryAllocator* fileAllocator);
void FreeEffectParamTable(CEffectParamTable* table);
u32 GetEffectParamRecordCount(const CEffectParamTable* table);

bool IsPartPresent(const EffectParamRecord& record, u32 part);
u32 CountPresentParts(const EffectParamRecord& record);
void PackPart(EffectParamEntry* destination, const EffectParamRecord& record, u32 part);

// Record r's header; null past the table.
const EffectParamHeader* GetEffectParamHeader(const CEffectParamTable* table, u32 record);
// Part `part` (1-6) of the record whose header this is; null when absent.
const EffectParamEntry* FindPackedPart(const EffectParamHeader* header, u32 part);
// The part 6 entry; null without one.
const EffectParamEntry* GetFadePart(const EffectParamHeader* header);
