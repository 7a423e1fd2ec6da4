#pragma once
// Action parameter records, the tables they sit in and the character's
// action component that looks them up by id.
#include <optional>
#include <span>

#include "engine/core/maths.h"
#include "platform/types.h"

class CCharacter;
struct ActionRecord;
struct MotionEntry;
struct ActionTransition;

// One action parameter record as stored in the tables.
struct ActionParam {
  u16 actionId;
  u16 soundEventCount;
  u16 voiceCategory;
  u16 attachmentSlot;
  u32 flags[4];  // flag word 0 bit 0: special; flag word 3 bit 0: special too
  u32 shotTimelineId;
  f32 voiceTime;
  f32 tickStart;
  f32 tickEnd;
  f32 lockTime;
  u16 type;
  u16 group;
  f32 timelineOffset;  // seconds taken off the motion time before the shot timeline is read
  f32 tickStep;        // seconds between the launch-sound ticks of the tick window
  u16 cueId;           // 65535: no action cue
  u16 grabKind;        // the hold a grab from this action takes (21 when the victim lacks the bone)
  u16 hitLevel;        // 0-2: reaction levels 13-15 of its hits; others 30
  u16 reserved;
};
static_assert(sizeof(ActionParam) == 64);

constexpr u32 kActionParamFlagSpecial = 1u << 0;

// A run of records with its count.
struct SActionParamTable {
  const ActionParam* records = nullptr;
  u32 count = 0;

  const ActionParam* At(u32 index) const { return index < count ? &records[index] : nullptr; }
};

// A common table file: a u32 record count at offset 0 and the records from
// offset 16. Empty when the file is shorter than its count says or not
// aligned for the records.
[[nodiscard]] std::optional<SActionParamTable> ReadActionParamFile(std::span<const u8> file);

// The character resource set: the common action tables every character
// shares (ids 1000 and above).
// Beside them the per-entry tables the resource loader fills: a type's own
// actions (ids 0-899) at the type, the second table of body class c
// (ids 900-999) at c + kBodyClassEntryBase.
class CCharacterResourceSet {
 public:
  static constexpr u32 kEntryCount = 128;
  static constexpr u32 kBodyClassEntryBase = 115;

  SActionParamTable commonA;   // ids 1000-1429
  SActionParamTable commonB;   // ids 1600-1999
  SActionParamTable commonB2;  // ids 1600-1999 while the select word's bit 45 is set
  SActionParamTable extra;     // ids 2000 and above
  SActionParamTable entries[kEntryCount];

  // The table of an entry; null when the entry is past the set or empty.
  const SActionParamTable* Entry(u32 n) const {
    return n < kEntryCount && entries[n].records && entries[n].count ? &entries[n] : nullptr;
  }
};

constexpr i32 kCharacterResourceTableCount = 2;
// Allocates and stores resource table n from the main heap (tag 45); null
// when it cannot (the slot is then null) or n is out of range.
CCharacterResourceSet* CreateCharacterResourceTable(i32 n);
// Resource table n, null when none was created.
CCharacterResourceSet* GetCharacterResourceTable(i32 n);
// Frees every resource table (battle end, tests).
void ReleaseCharacterResourceTables();

// Table-select word bits.
constexpr u64 kActionSelectAlternateOwn = u64{1} << 36;
constexpr u64 kActionSelectCommonB2 = u64{1} << 45;

struct SActionSlot {
  const ActionParam* record = nullptr;
  const void* motionParam = nullptr;
  u32 word = 0;
  u16 values[2] = {};
  std::span<const u8> soundEvents;  // the record's timed sound events, 12 bytes each
};

// One of the two slots of the running action.
struct ActionSlot {
  const ActionRecord* record = nullptr;             // the running action
  const ActionRecord* nextRecord = nullptr;         // what the execution step switches to
  const ActionTransition* pendingTransition = nullptr;  // matched, waiting for its window
  f32 blendTime = 0.0f;
  u16 blendFlag = 0;
  u16 restartFlag = 0;  // 1: follow-up blends out of the running motion; 2: that blend runs
};

// The character's action component.
class CCharaAction {
 public:
  // Clears the component and installs the tables; both slots start on the
  // first record of the second table (startInSecond) or of the own one.
  void Init(const SActionParamTable& own, const SActionParamTable& second, bool startInSecond);
  // The record an id addresses, null when its table has none. Resource
  // table 0 is created on the first lookup of a common id.
  const ActionParam* GetActionParam(u32 id) const;
  bool HasActionParam(u32 id) const;
  const ActionParam* CurrentRecord() const {
    return (currentSlot == 0 || currentSlot == 1) ? slots[currentSlot].record : nullptr;
  }

  SActionParamTable ownTable;           // ids 0-899
  SActionParamTable alternateOwnTable;  // ids 0-899 while select bit 36 is set
  SActionParamTable secondTable;        // ids 900-999
  u64 tableSelect = 0;
  SActionSlot slots[2];
  i32 currentSlot = 0;
  // The placement request.
  orgl::S_FLOAT_VECTOR4 placementPoint{0.0f, 0.0f, 0.0f, 0.0f};
  orgl::S_FLOAT_VECTOR4 placementDirection{0.0f, 0.0f, 0.0f, 0.0f};

  // The action asked for next.
  void RequestAction(const ActionParam* record, u16 id, u16 option) {
    requestedRecord = record;
    previousPendingId = pendingId;
    pendingId = id;
    optionWord = option;
  }
  const ActionParam* requestedRecord = nullptr;
  u16 pendingId = 65535;
  u16 previousPendingId = 65535;
  u16 optionWord = 0;
  // Where the lock or engaged target stands, seen from the character.
  orgl::S_FLOAT_VECTOR4 targetDirection{0.0f, 0.0f, 1.0f, 0.0f};
  orgl::S_FLOAT_VECTOR4 targetPosition{0.0f, 0.0f, 0.0f, 1.0f};

  // Action records and motion entries of the character (action tables).
  const ActionRecord* actionTable = nullptr;  // ids 0-899
  u32 actionCount = 0;
  const ActionRecord* actionTableAlt = nullptr;  // borrowed, while state A bit 36
  u32 actionCountAlt = 0;
  const ActionRecord* actionTable900 = nullptr;  // ids 900-999
  u32 actionCount900 = 0;
  const MotionEntry* motionTable = nullptr;
  u32 motionCount = 0;
  const MotionEntry* motionTable900 = nullptr;
  u32 motionCount900 = 0;
  const MotionEntry* motionTableAlt = nullptr;
  u32 motionCountAlt = 0;
  const void* actionTableOwner = nullptr;  // character whose tables are borrowed
  // The record picked this frame, installed by the execution step.
  const ActionRecord* nextAction = nullptr;
  const ActionTransition* nextTransition = nullptr;
  const ActionTransition* matchedTransition = nullptr;  // the transition test's pick
  ActionSlot actionSlots[2];
  u32 currentActionSlot = 0;  // always 0
  f32 actionSpeed = 1.0f;
  f32 actionFreezeTimer = 0.0f;  // while > 0 action time stands still
  u16 nextActionOverride = 0;    // replaces follow-ups; 10000 = latched
  u16 forcedActionId = 65535;
  u32 actionControlFlags = 0;  // bit 10: starts refused while no forced action
  // What the conditional id lists test.
  u16 variantId = 0;
  u16 bonusLevel = 0;
  u16 bonusLevel2 = 0;
  u16 characterType = 0;
  // Charges: thresholds (first L1, L2, second L1, L2, first L3, second L3),
  // the two current charges and the buttons feeding each.
  f32 chargeLevels[6] = {};
  f32 chargeAmount[2] = {};
  u16 chargeButtons[2] = {};
  // Words transitions compare against.
  u16 actionWordA = 65535;
  u16 actionWordB = 65535;
  u16 actionBits = 0;
  CCharacter* actionTarget = nullptr;  // the grab or duel target
  u8 mountNumber = 15;                 // 15: not mounted
  i32 motionLoopStart[2] = {};  // loop counts of channels 0 and 1 at the frame's start
  // The running action.
  const ActionRecord* CurrentAction() const { return actionSlots[currentActionSlot].record; }
};
