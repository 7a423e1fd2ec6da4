#pragma once
// The sections that let the game resume a battle and the scene sequence
// around it: the battle-suspend data, seven sequence snapshots and the
// selection state; and the small four-entry position list.
#include <cstddef>

#include "platform/types.h"

constexpr u32 kSuspendPartCount = 5;
constexpr u32 kSnapshotPartCount = 4;
constexpr u32 kSnapshotCount = 7;
constexpr u32 kPartAlignment = 32;

#pragma pack(push, 1)

enum ESuspendFlag : u8 { eSUSPEND_VALID = 0x01, eSUSPEND_TWO_PLAYERS = 0x02 };

class CBattleSuspendData {
 public:
  static constexpr u32 kSize = 522036;
  static constexpr u32 kPartsOffset = 52;

  // Zeroes the whole section.
  void Reset();
  bool IsValid() const { return (m_flags & eSUSPEND_VALID) != 0; }

  u32 m_sum;  // ByteSum32 of the bytes after it, when written
  u32 m_firstChara;
  u32 m_secondChara;
  u32 m_scenario;
  f32 m_elapsed;  // battle clock now minus its start, in seconds
  u32 m_gameMode;
  u32 m_setting;
  u8 m_flags;  // ESuspendFlag
  u8 m_reserved29[3];
  u32 m_partOffsets[kSuspendPartCount];  // from the parts' start
  u8 m_parts[kSize - kPartsOffset];
};

class CSequenceSnapshot {
 public:
  static constexpr u32 kSize = 276300;
  static constexpr u32 kPartsOffset = 76;

  // 276,300 zero bytes.
  void Clear();
  static constexpr u8 kFlagValid = 1u << 0;
  bool IsValid() const { return (m_flags & kFlagValid) != 0; }

  u32 m_sum;
  u32 m_firstChara;
  u8 m_flags;  // kFlagValid
  u8 m_byte9;
  u8 m_reserved10[50];
  u32 m_partOffsets[kSnapshotPartCount];
  u8 m_parts[kSize - kPartsOffset];
};

struct S_SELECTION_STATE {
  u64 reserved;
  i32 selectedRow;  // -1: none
  i32 setupRecord;  // -1: none
  u32 pair[4];      // the chara pair and two further words (70 after reset)
  i32 lastRow;
};

#pragma pack(pop)

static_assert(sizeof(CBattleSuspendData) == CBattleSuspendData::kSize);
static_assert(offsetof(CBattleSuspendData, m_flags) == 28 && offsetof(CBattleSuspendData, m_partOffsets) == 32);
static_assert(offsetof(CBattleSuspendData, m_parts) == CBattleSuspendData::kPartsOffset);
static_assert(sizeof(CSequenceSnapshot) == CSequenceSnapshot::kSize);
static_assert(offsetof(CSequenceSnapshot, m_flags) == 8 && offsetof(CSequenceSnapshot, m_partOffsets) == 60);
static_assert(offsetof(CSequenceSnapshot, m_parts) == CSequenceSnapshot::kPartsOffset);
static_assert(sizeof(S_SELECTION_STATE) == 36);
static_assert(offsetof(S_SELECTION_STATE, selectedRow) == 8 && offsetof(S_SELECTION_STATE, lastRow) == 32);

// The parts are aligned in memory, so the sections are too.
extern CBattleSuspendData g_BattleSuspendData;
extern CSequenceSnapshot g_SequenceSnapshots[kSnapshotCount];
extern S_SELECTION_STATE g_SelectionState;

// Writes the suspend data from the running battle; false (section reset)
// without a battle or when a part does not fit.
bool WriteBattleSuspendData();
void ResetBattleSuspendData();
// Clears the valid flag only.
void ClearSuspendData();
// Part k (0-4) of the suspend data and the bytes from it to the section's
// end; null when the stored offset leaves the section.
u8* GetSuspendPart(u32 k, u32* available = nullptr);

// Writes a snapshot from the running battle; false (snapshot cleared)
// without a battle or when a part does not fit.
bool WriteSequenceSnapshot(CSequenceSnapshot& snapshot);
u8* GetSnapshotPart(CSequenceSnapshot& snapshot, u32 k, u32* available = nullptr);
void ClearSequenceSnapshot(CSequenceSnapshot& snapshot);
// The snapshot of the current sequence record; null without one.
CSequenceSnapshot* GetCurrentSequenceSnapshot();
// The current sequence's snapshot holds a suspended battle (its header bit 0).
bool CurrentSnapshotHoldsBattle();
// Writes / clears the snapshot of the current sequence record.
bool StoreBattleSnapshot();
void ClearBattleSnapshot();
// Part k of the container a resume reads: the suspend data in game modes
// 1-3, the current sequence record's snapshot in mode 0.
u8* GetResumePart(u32 gameMode, u32 k, u32* available = nullptr);

// 36, or 0 when `size` cannot hold the state.
u32 SerializeSelection(u8* destination, u64 size);
// 36 once taken over; 0 (state unchanged) when short or out of range.
u32 DeserializeSelection(const u8* source, u64 size);
// Whether a selection state's rows and set-up record are in range.
bool IsSelectionInRange(const S_SELECTION_STATE& state);
void ResetSelection();
// Selects a goal row: its set-up record, the scene queue's charas, and the
// progress record's battle state (phase 3, the row).
void SetCurrentSelection(u32 row);
// The goal row of the field being played (game mode 3): the selected row;
// -1 when none is selected.
i32 GetCurrentFieldGoalRow();
// The area of the exploration being played: the selected goal row when it
// has an exploration grid (below 32), else 32 (none).
u32 ExplorationArea();
// Sets up the battle of the selected row's scenario for one player; false
// when the battle cannot be prepared.
[[nodiscard]] bool ApplySelection();
[[nodiscard]] inline bool ApplyStoredSelection() { return ApplySelection(); }

// Four positions with ids, as the route search and the battle main object keep them.
class CPositionList4 {
 public:
  struct S_ENTRY {
    f32 position[4];
    i32 id;  // -1: empty
  };

  CPositionList4() { Clear(); }
  void Init() { Clear(); }
  void Clear();
  // Ignored once four are held.
  void Add(const f32 (&position)[4], i32 id);
  u32 GetCount() const { return m_count; }
  const S_ENTRY& Get(u32 n) const { return m_entries[n < 4 ? n : 3]; }

 private:
  S_ENTRY m_entries[4];
  u32 m_count;
};
