#pragma once
// The loaded action and motion tables a character runs on: the action
// records of a loaded data set (its records, the transitions and id lists
// they point to, its effect parameter table) and the motion entries of a
// loaded motion pack. Data set t is type t's own actions (ids 0-899), data
// set c + 115 the second table of body class c (ids 900-999), data set 113
// the shared actions 1000-1429 and 127/128 the actions 1600-1999; motion
// pack p is the character file table's entry p.
#include <span>

#include "game/battle/action_effects.h"
#include "game/battle/action_tables.h"
#include "game/battle/effect_param_table.h"
#include "platform/types.h"

struct SCharaActionRecords {
  const ActionRecord* records = nullptr;
  u32 count = 0;
  const CEffectParamTable* effects = nullptr;  // the data set's action effects; null: none
  std::span<const u8> soundSlots;  // the layout's action buffer the records' sound slots lie in
};

struct SCharaMotionEntries {
  const MotionEntry* entries = nullptr;
  u32 count = 0;
};

// The game resource manager's data-set and motion-pack caches as the
// characters read them. Every answer is empty for what is not loaded.
class ICharacterDataTables {
 public:
  virtual ~ICharacterDataTables() = default;
  // Data set `set` of cache `cache` (0 or 1).
  virtual SCharaActionRecords GetActionRecords(u32 cache, u32 set) = 0;
  // Motion pack `pack` of cache `cache` (0 or 1).
  virtual SCharaMotionEntries GetMotionEntries(u32 pack, u32 cache) = 0;
  // The motion pack of type `type` (its type row's pack word); -1: none.
  virtual i32 GetTypeMotionPack(u32 type) = 0;
  // The 144-byte type record of type `type` (the world sub-manager's battle
  // row of that number); null: none loaded.
  virtual const u8* GetTypeRecord(u32 /*type*/) = 0;
};

// The fields of a type record that the characters read (little-endian,
// in 4-byte words): the flag word 0 (byte 0 bit 3: kind flag 25; bit 4: the
// model scales by its height; bit 10: never hit), the type index (the u16
// of word 1, the entry of the character file table), the u16s of words 2
// and 3, and word 20.
struct SCharaTypeRecord {
  static constexpr u32 kSize = 144;
  static constexpr u32 kFlagKind25 = 1u << 3;
  static constexpr u32 kFlagHeightScale = 1u << 4;
  static constexpr u32 kFlagNeverHit = 1u << 10;
  const u8* bytes = nullptr;
  u32 flags = 0;
  u16 typeIndex = 0;
  u16 word2 = 0;  // 65533 on type 92: its highlight
  u16 word3 = 0;
  u32 word20 = 0;
};
// The record of type `type` through g_BattleWorldServices.characterTables;
// every field 0 (bytes null) when there is none. Type 114 takes type index
// 106 whatever its record holds.
[[nodiscard]] SCharaTypeRecord ReadCharaTypeRecord(u32 type);
constexpr u32 kSharedTypeIndexType = 114;
constexpr u16 kHighlightedType = 92, kHighlightedTypeWord2 = 65533;

// Data sets and motion packs the tables come from.
constexpr u32 kSharedActionSet = 113;       // ids 1000-1429
constexpr u32 kBodyClassActionSetBase = 115;  // + body class: ids 900-999
constexpr u32 kActionSet1600A = 127;
constexpr u32 kActionSet1600B = 128;
constexpr u32 kActionSetCount = 129;
constexpr u32 kSharedMotionPack = 106;
constexpr u32 kSecondSharedMotionPack = 105;
constexpr u32 kBodyClassMotionPackBase = 108;  // + body class
constexpr u32 kMotionPack1600A = 120;
constexpr u32 kMotionPack1600B = 121;
constexpr u32 kCharacterFileTableEntries = 122;

// The motion table of an attachment class: its class row's motion-set id
// (the type row's pack word, an i16; negative: none); ids 105-112 take the
// motion pack of that id from the second cache when `secondCache`, else
// from the first, every other id the first cache's pack of that id.
[[nodiscard]] SCharaMotionEntries ClassMotionEntries(u32 classId, bool secondCache);
constexpr i32 kClassMotionTablesFirst = 105, kClassMotionTablesLast = 112;

// Whether data set `set` of cache 0 holds action records.
[[nodiscard]] bool IsActionSetLoaded(u32 set);

// The shared tables of the running world (data sets 113, 127 and 128 with
// motion packs 106, 120 and 121), refreshed from
// g_BattleWorldServices.characterTables; all empty without it. Main thread,
// while no step job runs.
const ActionContext& RefreshSharedActionTables();
// The shared tables as the last refresh left them.
const ActionContext& SharedActionTables();
