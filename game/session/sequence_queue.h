#pragma once
// The sequence state: what the battle's events ask to happen next, kept in a
// small priority queue, with the current sequence id, its parameters, the
// result records and flags; saved and restored as one 284-byte block.
#include "platform/types.h"
#include "game/data/sequence_flags.h"

struct S_SEQUENCE_REQUEST {
  u32 type;
  i32 priority;  // smaller runs first
  u32 params[8];
};
static_assert(sizeof(S_SEQUENCE_REQUEST) == 40);

constexpr u32 kSequenceParamNone = 0x7FFFFFFF;
constexpr u32 kSequenceTypeNone = 5;  // the type of an empty result record
constexpr u32 kMaxSequenceRequests = 4;
constexpr u32 kSequenceSaveSize = 284;
constexpr u32 kDefaultSequenceId = 365;
constexpr u32 kDefaultSequenceParam = 70;

struct S_SEQUENCE_STATE {
  u64 flags;
  u32 currentId;
  u32 params[4];
  S_SEQUENCE_REQUEST results[2];
  S_SEQUENCE_REQUEST pending[kMaxSequenceRequests];
  u32 pendingCount;
  i32 previousValue;
  u32 value2;
  u32 reserved;       // saved and restored, otherwise untouched
  u32 initWords[2];   // 70 and 246, set only by InitSequenceState
  // When set, field points take their enabled state from the site
  // records; 0 from InitSequenceState, not part of the save block.
  u8 keepPointState;
  // The first parameter's low byte, noted when the current sequence
  // started; not part of the save block.
  u32 recordedParameter;
};

extern S_SEQUENCE_STATE g_SequenceState;

// Inserts after every pending request of equal or smaller priority; false
// when four are pending.
bool RequestSequence(const S_SEQUENCE_REQUEST& request);
bool HasSequenceRequest();
// The pending requests; element 0 is the next.
const S_SEQUENCE_REQUEST* GetSequenceRequests();
void PopSequenceRequest();
void ClearSequenceRequests();
u32 ClearSequenceFlagsAndRequests();

bool InitSequenceState();
// The café visit chara (70 = none): set by the café page, taken by the field
// event manager; the sequence state's init and reset set it to 70.
u32 GetCafeVisitChara();
void SetCafeVisitChara(u32 chara);
// Keeps flag bits 40 and 43, resets the id, parameters, results and queue.
bool ResetSequenceState();
void ResetResultRecords();
[[nodiscard]] bool ResetResultRecordsAndApply();
// Prepares the progress records and the battle set-up for the current
// sequence (through g_FrameServices.sequenceSetup, nothing without it) and
// notes its first parameter; false when the battle cannot be prepared (the
// records are kept all the same).
[[nodiscard]] bool ApplyCurrentSequence();
void StoreCurrentSequenceInProgress();
// The sequence record (unlock category) of the current sequence; -1 when none.
i32 GetCurrentSequenceRecord();
// The first parameter as noted when the current sequence started (70: none).
u32 GetRecordedSequenceParameter();

// Writes the save block; 284, or 0 when `size` cannot hold it.
u32 SaveSequenceState(u8* block, u64 size);
// Reads a save block; 284, or 0 (state unchanged) when it is short or holds
// more pending requests than the queue has room for.
u32 RestoreSequenceState(const u8* block, u64 size);

// One request function per type; every parameter not given is
// kSequenceParamNone.
bool RequestSequenceType2(u32 param1, i32 priority);
bool RequestSequenceType3(u32 param1, i32 priority);
bool RequestSequenceType4(i32 priority);
bool RequestSequenceType6(u32 param1, i32 priority);
bool RequestSequenceType7(u32 param1, i32 priority);
bool RequestSequenceType8(i32 priority);
bool RequestSequenceType9(u32 param1, i32 priority);
bool RequestSequenceType10(i32 priority);
bool RequestSequenceType11(i32 priority);
bool RequestSequenceType12(i32 priority);
bool RequestSequenceType13(u32 param1, i32 priority);
bool RequestSequenceType14(i32 priority);
bool RequestSequenceType15(i32 priority);
