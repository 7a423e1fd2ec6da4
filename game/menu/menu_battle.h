#pragma once
// What the field menus read of a running battle (IMenuBattle: the officer,
// troop and force tables, the battle event system's goals and texts, the
// field's copy of the war progress) and the battle map they frame
// (IMenuBattleMap). g_MenuServices hands out the live objects; null means no
// battle (or no map), which every page reading them handles. Main thread only.
#include "platform/types.h"

constexpr u32 kMenuOfficerCount = 144;
constexpr u32 kMenuGoalOfficers = 18;
constexpr u32 kMenuGoalPoints = 8;
constexpr u8 kMenuGoalIndexNone = 255;
constexpr u32 kMenuWarProgressBytes = 18;
constexpr u32 kMenuMapLabels = 8;
constexpr u32 kMenuLogEntries = 50;
constexpr u32 kMenuLogMarkers = 16;
constexpr u32 kMenuLogTextBytes = 200;
constexpr u8 kMenuLogMarkerEnd = 255;

constexpr u32 kMenuGoalTitleBytes = 64, kMenuGoalDetailBytes = 384;

struct SUiSpriteRecord;

// An officer as the menus read it.
struct SMenuOfficer {
  u8 flagBytes[9];  // the record's flag bytes 0-8 (bytes 0-3, 6 and 8 are read)
  i32 rank;
  i32 side;
  i32 type;
  u32 hasTroop;  // 0: the officer has no troop; the troop fields are zero
  u64 troopFlags;
  // The troop's two stored world positions (x, z); the second stands while
  // troop flag bit 21 is set.
  f32 positions[2][2];
  u32 tagged;  // any of the officer's tag bits is set
  // Maximum and current life: the leading character's (charaLife 1, whole
  // character life) while troop flag bit 21 is set and the character
  // exists, else the troop's own counters (tens of character life).
  u32 charaLife;
  i32 maxLife;
  i32 life;
  // What the field command page reads of an officer as a force leader and
  // as a target: its target officer, stored move goal (world x, z), own
  // position, state word, whether its troop is its own on the field and
  // the troop's stage point level (0, 1-6), the troop's stored 1-based grid
  // cell, and its voice group and signed pitch byte.
  u32 hasTarget;
  u32 targetOfficer;
  f32 moveGoal[2];
  f32 position[2];
  u32 stateWord;
  u32 leaderTroopOnField;
  u32 stagePointLevel;
  i32 gridCell[2];
  u32 voiceGroup;
  i8 voicePitch;
};

// A force of a player character (force n is player slot n's).
struct SMenuForce {
  u32 order;
  i32 leader;  // officer index, -1 none
  f32 position[2];  // world x, z
};

// A cell record of the stage's route grid: its stored 1-based column and
// row and its flags.
struct SMenuRouteCell {
  i32 column;
  i32 row;
  u32 walkable;
  u32 fort;  // record flag bit 1
};

// One entry of the event system's goal list.
struct SMenuGoal {
  u8 state;  // 0 open, 1-4 listed, 5 and above not listed
  u8 officers[kMenuGoalOfficers];  // 255: none
  u8 points[kMenuGoalPoints];      // 255: none
};

// One entry of the battle message log, as the battle keeps it (416 bytes).
struct SMenuLogEntry {
  i32 person;  // the speaker of kind 6
  i16 time;    // battle seconds
  u8 kind;     // 0: empty
  u8 side;
  char text[kMenuLogTextBytes];  // UTF-8 with mark-up; not always terminated
  f32 points[kMenuLogMarkers][2];
  u8 markerKinds[kMenuLogMarkers];  // 255 ends a shorter list
  u32 markerValues[kMenuLogMarkers];
};
static_assert(sizeof(SMenuLogEntry) == 416);

// The field's display slot of a goal: its title, detail text and flag.
struct SMenuGoalDisplay {
  char title[kMenuGoalTitleBytes];
  char detail[kMenuGoalDetailBytes];
  u8 flag;
};

class IMenuBattle {
 public:
  virtual ~IMenuBattle() = default;
  // Officer n (below 144); false (out untouched) for none.
  [[nodiscard]] virtual bool GetOfficer(u32 officer, SMenuOfficer* out) = 0;
  // The battle display name, always terminated (empty for none).
  virtual void GetOfficerName(u32 officer, char* out, u32 size) = 0;
  // The side's name, always terminated (empty for none).
  virtual void GetSideName(i32 side, char* out, u32 size) = 0;
  // The battle event system and its goal list in list order.
  virtual bool HasEventSystem() = 0;
  virtual u32 GetGoalCount() = 0;
  [[nodiscard]] virtual bool GetGoal(u32 n, SMenuGoal* out) = 0;
  // The battle text manager's objective text (variant 0 or 1) and goal text;
  // false (out empty) without the manager or its bank.
  virtual bool HasTextManager() = 0;
  virtual bool GetObjectiveText(char* out, u32 size, u32 variant) = 0;
  virtual bool GetGoalText(char* out, u32 size, u32 goal) = 0;
  // War `war`'s 18 progress bytes as the running field holds them (items
  // picked up in this field) and as they were saved before the battle (the
  // battle-start copy); null for none (the saved ones: read the campaign's).
  virtual const u8* GetFieldWarProgress(u32 war) = 0;
  virtual const u8* GetSavedWarProgress(u32 war) = 0;
  // The field's flag word.
  virtual u32 GetFieldFlagWord() = 0;
  // The first flag byte of the object after force record `force`'s leader;
  // false without the force or the object.
  [[nodiscard]] virtual bool GetForceObjectFlags(u32 force, u8* firstFlagByte) = 0;
  virtual bool HasBattleRewardCounts() = 0;
  virtual bool HasGatheredMaterials() = 0;
  // Stage point n's world position (x, z); false for none.
  [[nodiscard]] virtual bool GetStagePoint(u32 point, f32 out[2]) = 0;
  // Its name (the main text bank's entry), always terminated.
  virtual void GetStagePointName(u32 point, char* out, u32 size) = 0;
  // The display slot whose goal id is `goal`; false for none.
  [[nodiscard]] virtual bool GetGoalDisplay(u32 goal, SMenuGoalDisplay* out) = 0;
  // The battle message log: a ring of 50 entries and its write index (the
  // slot the next message goes to); false / 0 without the log.
  virtual bool HasMessageLog() = 0;
  [[nodiscard]] virtual bool GetLogEntry(u32 slot, SMenuLogEntry* out) = 0;
  virtual u32 GetLogWriteIndex() = 0;
  // A person's small icon (the scenario's variant for `side`); null for none.
  virtual const SUiSpriteRecord* GetPersonIcon(u32 person, u32 side) = 0;
  // A person's portrait as it stands (no player-slot substitution) in the
  // given variant; null for none.
  virtual const SUiSpriteRecord* GetPersonPortrait(u32 person, u32 variant) = 0;

  // ---- the field command page: forces, orders, the route grid, voices
  [[nodiscard]] virtual bool GetForce(u32 force, SMenuForce* out) = 0;
  virtual void SetForceOrder(u32 force, u32 order) = 0;
  // 0-based target cell; column -1 clears it.
  virtual void SetForceTargetCell(u32 force, i32 column, i32 row) = 0;
  // -1 clears the target (and its has-target bit).
  virtual void SetOfficerTarget(u32 officer, i32 target) = 0;
  virtual void SetOfficerMoveGoal(u32 officer, const f32 goal[2]) = 0;
  // The first goal coordinate alone (the officer-target order zeroes it).
  virtual void SetOfficerMoveGoalX(u32 officer, f32 x) = 0;
  virtual void SetOfficerMoveWords(u32 officer, u32 mode, u32 second) = 0;
  virtual void SetOfficerRouteDirty(u32 officer, bool dirty) = 0;
  virtual void RaiseOfficerUpdateFlag(u32 officer) = 0;
  // The field's current-player word (read while field flag bit 3 is set).
  virtual u32 GetCurrentPlayerWord() = 0;
  // Route grid cell (x, z), 0-based; false outside the grid or without one.
  [[nodiscard]] virtual bool GetRouteCell(i32 x, i32 z, SMenuRouteCell* out) = 0;
  virtual void StopRouteTableBuild() = 0;
  // The map's cursor area {first column, first row, columns, rows} (1-based
  // cells) from its 36-byte game data record; false for none.
  [[nodiscard]] virtual bool GetCursorArea(u32 map, u8 out[4]) {
    (void)map, (void)out;
    return false;
  }
  // A group sound (PlayGroupSe); its handle, 0 for none.
  virtual u32 PlayGroupVoice(u32 group, u32 index, u32 variant, f32 pitch) = 0;
  virtual bool IsVoicePlaying(u32 handle) = 0;
};

// A HUD label entry and a map label slot: kind in the low half, id in the
// high half.
constexpr u32 PackMapLabel(u32 kind, u32 id) { return (kind & 0xFFFF) | (id & 0xFFFF) << 16; }

class IMenuBattleMap {
 public:
  virtual ~IMenuBattleMap() = default;
  virtual void SetCompactMode() = 0;
  virtual void SetFullMode() = 0;
  // Left, top, right, bottom; the scale follows the width.
  virtual void SetViewRect(const f32 rect[4]) = 0;
  virtual void Update(f32 seconds) = 0;
  // `flag` 0 only empties the page's marker lists.
  virtual void Draw(u32 flag) = 0;
  // Screen position of world (x, z).
  virtual void WorldToScreen(f32 out[2], const f32 world[2]) = 0;
  virtual bool TestIconFlag(u8 bit, i32 index) = 0;
  // The page's marker lists: two of 16 positions, one of 32 entries; a full
  // list ignores the marker (false).
  virtual bool AddMarkerA(const f32 position[2], u32 value) = 0;
  virtual bool AddMarkerB(const f32 position[2], u32 value) = 0;
  virtual bool AddHudPageEntry(const f32 position[2], i32 kind, u32 value) = 0;
  virtual void SetRoutePreview(const f32 goal[2], const f32 start[2], u32 slot) = 0;
  virtual u32 GetMapIndex() = 0;
  // The offset the map draws its view rectangle at.
  virtual void GetDrawOffset(f32 out[2]) = 0;
  // The HUD state object's 8 label entries (PackMapLabel) and route word.
  virtual void GetLabelEntries(u32 (&out)[kMenuMapLabels]) = 0;
  virtual u32 GetRouteWord() = 0;
  virtual void RaiseRouteWordBits(u32 bits) = 0;
};
