/*
 * Holds the requests for what happens next in a sorted array of four slots, and carries the
 * current sequence into the progress data and the battle set-up. The typed request functions go
 * through Post to RequestSequence, which sorts the request in; a reader takes element 0 and then
 * pops it. InitSequenceState must run first, as the state starts out as zeros.
 * ApplyCurrentSequence works from the current id and the first parameter, so both must be set
 * before it is called.
 */
#include "game/session/sequence_queue.h"

#include "game/session/frame_services.h"
#include "engine/core/byte_order.h"
#include "game/data/progress_data.h"
#include "game/data/progress_queries.h"
#include "game/data/suspend_data.h"

S_SEQUENCE_STATE g_SequenceState = {};

namespace {
constexpr u32 kCafeNoChara = 70;
// Not part of the save block: a visit is consumed within the frame it is made.
u32 g_cafeVisitChara = kCafeNoChara;
}  // namespace

// Reading does not consume the visit: the value stays until the setter, init or reset replaces it.
u32 GetCafeVisitChara() { return g_cafeVisitChara; }
void SetCafeVisitChara(u32 chara) { g_cafeVisitChara = chara; }

namespace {

constexpr u32 kSetupSecond = 1;
constexpr u32 kSetupSequenceParam = 70;
constexpr u32 kSetupWord6 = 0;
constexpr u32 kSetupWord7 = 4;
constexpr u32 kSetupWord8 = 12;
constexpr u16 kNoId16 = 65535;
constexpr u32 kNoGalleryEntry = 246;
constexpr u32 kChapterFlags2Byte = 3;  // of the current story step record

// Save block offsets.
constexpr u32 kAtFlags = 0;
constexpr u32 kAtId = 8;
constexpr u32 kAtParams = 12;
// Each request takes 40 bytes: two results fill 28 to 107 and four pending slots fill 108 to 267,
// which puts the count at 268.
constexpr u32 kAtResults = 28;
constexpr u32 kAtPending = 108;
constexpr u32 kAtCount = 268;
constexpr u32 kAtPrevious = 272;
constexpr u32 kAtValue2 = 276;
constexpr u32 kAtReserved = 280;

// Writes the lowest byte first whatever the machine's own byte order, to match LoadLe32; -7 is
// stored as F9 FF FF FF.
void PutU32(u8* p, u32 v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<u8>(v >> (8 * i));
}

void PutRequests(u8* p, const S_SEQUENCE_REQUEST* requests, u32 count) {
  for (u32 r = 0; r < count; ++r, p += sizeof(S_SEQUENCE_REQUEST)) {
    PutU32(p, requests[r].type);
    PutU32(p + 4, static_cast<u32>(requests[r].priority));
    for (u32 i = 0; i < 8; ++i) PutU32(p + 8 + 4 * i, requests[r].params[i]);
  }
}

void GetRequests(const u8* p, S_SEQUENCE_REQUEST* requests, u32 count) {
  for (u32 r = 0; r < count; ++r, p += sizeof(S_SEQUENCE_REQUEST)) {
    requests[r].type = orgl::LoadLe32(p);
    requests[r].priority = static_cast<i32>(orgl::LoadLe32(p + 4));
    for (u32 i = 0; i < 8; ++i) requests[r].params[i] = orgl::LoadLe32(p + 8 + 4 * i);
  }
}

void ResetParameters() {
  for (u32& p : g_SequenceState.params) p = kDefaultSequenceParam;
}

// Fills all eight parameters before setting the first, because the request starts uninitialised
// and is copied whole into the queue.
bool Post(u32 type, u32 param1, i32 priority) {
  S_SEQUENCE_REQUEST request;
  request.type = type;
  request.priority = priority;
  for (u32& p : request.params) p = kSequenceParamNone;
  request.params[0] = param1;
  return RequestSequence(request);
}

}  // namespace

bool RequestSequence(const S_SEQUENCE_REQUEST& request) {
  S_SEQUENCE_STATE& s = g_SequenceState;
  if (s.pendingCount >= kMaxSequenceRequests) return false;
  // The scan stops at the first request with a larger priority, so equal ones keep the order they
  // came in: with 1, 3, 5 pending, a new 3 goes to index 2 and a new 5 to index 3.
  u32 at = 0;
  while (at < s.pendingCount && s.pending[at].priority <= request.priority) ++at;
  // Moving from the back copies each request before its slot is overwritten; the full check above
  // guarantees a free last slot.
  for (u32 i = s.pendingCount; i > at; --i) s.pending[i] = s.pending[i - 1];
  s.pending[at] = request;
  s.pendingCount += 1;
  return true;
}

bool HasSequenceRequest() { return g_SequenceState.pendingCount > 0; }

const S_SEQUENCE_REQUEST* GetSequenceRequests() { return g_SequenceState.pending; }

void PopSequenceRequest() {
  S_SEQUENCE_STATE& s = g_SequenceState;
  if (s.pendingCount == 0) return;
  for (u32 i = 1; i < s.pendingCount; ++i) s.pending[i - 1] = s.pending[i];
  s.pendingCount -= 1;
}

void ClearSequenceRequests() { g_SequenceState.pendingCount = 0; }

u32 ClearSequenceFlagsAndRequests() {
  g_SequenceState.flags = 0;
  g_SequenceState.pendingCount = 0;
  return 0;
}

// Only the first four parameters are set; the other four keep what they held, which after
// InitSequenceState is 0.
void ResetResultRecords() {
  for (S_SEQUENCE_REQUEST& r : g_SequenceState.results) {
    r.type = kSequenceTypeNone;
    r.priority = static_cast<i32>(kSequenceParamNone);
    for (u32 i = 0; i < 4; ++i) r.params[i] = kDefaultSequenceParam;
  }
}

bool InitSequenceState() {
  S_SEQUENCE_STATE& s = g_SequenceState;
  s = S_SEQUENCE_STATE{};
  s.currentId = kDefaultSequenceId;
  ResetParameters();
  ResetResultRecords();
  s.previousValue = -1;
  s.value2 = kDefaultSequenceParam;
  s.initWords[0] = kDefaultSequenceParam;
  s.recordedParameter = kDefaultSequenceParam;
  s.initWords[1] = kNoGalleryEntry;
  g_cafeVisitChara = kCafeNoChara;
  return true;
}

// Unlike InitSequenceState, leaves previousValue, value2, reserved, initWords, keepPointState and
// recordedParameter as they are.
bool ResetSequenceState() {
  S_SEQUENCE_STATE& s = g_SequenceState;
  g_cafeVisitChara = kCafeNoChara;
  s.flags &= kKeptSequenceFlags;
  s.currentId = kDefaultSequenceId;
  ResetParameters();
  ResetResultRecords();
  s.pendingCount = 0;
  return true;
}

bool ResetResultRecordsAndApply() {
  ResetResultRecords();
  return ApplyCurrentSequence();
}

bool ApplyCurrentSequence() {
  S_SEQUENCE_STATE& s = g_SequenceState;
  ISequenceSetup* setup = g_FrameServices.sequenceSetup;
  // Without the sequence records a snapshot cannot be told from a stale one:
  // nothing is prepared rather than a snapshot cleared on a guess.
  bool prepared = true;
  if (setup) {
    const u32 id = s.currentId;
    const i32 record = FindUnlockCategory(id);
    const u32 list = static_cast<u32>(record);  // -1: no list, every look-up misses
    u32 parameter = s.params[0];
    // A parameter that is not a person of the current entry is replaced by the entry's own chara,
    // but only for the set-up: params[0] is not changed.
    if (!IsPersonInCurrentUnlockEntry(parameter, list)) parameter = GetUnlockCharaForChapter(list);
    // This test has to come before StoreSequenceRecord, which makes the record hold this id;
    // afterwards a snapshot left by another sequence would look current. The range check keeps a
    // record of -1 from indexing the snapshots.
    if (!setup->RecordHoldsSequence(record, id) && record >= 0 && record < static_cast<i32>(kSnapshotCount)) {
      ClearSequenceSnapshot(g_SequenceSnapshots[record]);
    }
    // The setting byte goes in by address so the set-up can write it back. A false result is only
    // kept for the return value; the steps below run either way.
    prepared = setup->SetupBattleState(id, kSetupSecond, &g_ProgressData.m_settingByte, parameter,
                                       kSetupSequenceParam, kSetupWord6, kSetupWord7, kSetupWord8);
    g_ProgressData.ResetBattleState();
    setup->SetProgressGlobals(0, id, kNoId16);
    setup->StoreSequenceRecord(record, g_ProgressData.GetChapterByte(kChapterFlags2Byte), id);
  }
  // Notes the low byte of the parameter as requested, not the substitute: 0x11E becomes 0x1E even
  // when the set-up got another chara.
  s.recordedParameter = static_cast<u8>(s.params[0]);
  return prepared;
}

void StoreCurrentSequenceInProgress() {
  S_SEQUENCE_STATE& s = g_SequenceState;
  if (ISequenceSetup* setup = g_FrameServices.sequenceSetup) {
    setup->StoreSequenceRecordId(FindUnlockCategory(s.currentId), s.currentId);
  }
  s.recordedParameter = static_cast<u8>(s.params[0]);
}

i32 GetCurrentSequenceRecord() { return FindUnlockCategory(g_SequenceState.currentId); }

u32 GetRecordedSequenceParameter() { return g_SequenceState.recordedParameter; }

// All four pending slots are written, even those past the count, so the block has one fixed size
// and saves back to the same bytes after a restore.
u32 SaveSequenceState(u8* block, u64 size) {
  if (!block || size < kSequenceSaveSize) return 0;
  const S_SEQUENCE_STATE& s = g_SequenceState;
  PutU32(block + kAtFlags, static_cast<u32>(s.flags));
  PutU32(block + kAtFlags + 4, static_cast<u32>(s.flags >> 32));
  PutU32(block + kAtId, s.currentId);
  for (u32 i = 0; i < 4; ++i) PutU32(block + kAtParams + 4 * i, s.params[i]);
  PutRequests(block + kAtResults, s.results, 2);
  PutRequests(block + kAtPending, s.pending, kMaxSequenceRequests);
  PutU32(block + kAtCount, s.pendingCount);
  PutU32(block + kAtPrevious, static_cast<u32>(s.previousValue));
  PutU32(block + kAtValue2, s.value2);
  PutU32(block + kAtReserved, s.reserved);
  return kSequenceSaveSize;
}

u32 RestoreSequenceState(const u8* block, u64 size) {
  // Both checks run before the first write, so a refused block cannot leave the state half
  // restored.
  if (!block || size < kSequenceSaveSize) return 0;
  // The block comes from a save file: a count the queue cannot hold is damage.
  if (orgl::LoadLe32(block + kAtCount) > kMaxSequenceRequests) return 0;
  S_SEQUENCE_STATE& s = g_SequenceState;
  s.flags = static_cast<u64>(orgl::LoadLe32(block + kAtFlags)) | static_cast<u64>(orgl::LoadLe32(block + kAtFlags + 4)) << 32;
  s.currentId = orgl::LoadLe32(block + kAtId);
  for (u32 i = 0; i < 4; ++i) s.params[i] = orgl::LoadLe32(block + kAtParams + 4 * i);
  GetRequests(block + kAtResults, s.results, 2);
  GetRequests(block + kAtPending, s.pending, kMaxSequenceRequests);
  s.pendingCount = orgl::LoadLe32(block + kAtCount);
  s.previousValue = static_cast<i32>(orgl::LoadLe32(block + kAtPrevious));
  s.value2 = orgl::LoadLe32(block + kAtValue2);
  s.reserved = orgl::LoadLe32(block + kAtReserved);
  return kSequenceSaveSize;
}

// Types without a parameter pass kSequenceParamNone for it. Type 5 has no function, as it marks an
// empty result record.
bool RequestSequenceType2(u32 param1, i32 priority) { return Post(2, param1, priority); }
bool RequestSequenceType3(u32 param1, i32 priority) { return Post(3, param1, priority); }
bool RequestSequenceType4(i32 priority) { return Post(4, kSequenceParamNone, priority); }
bool RequestSequenceType6(u32 param1, i32 priority) { return Post(6, param1, priority); }
bool RequestSequenceType7(u32 param1, i32 priority) { return Post(7, param1, priority); }
bool RequestSequenceType8(i32 priority) { return Post(8, kSequenceParamNone, priority); }
bool RequestSequenceType9(u32 param1, i32 priority) { return Post(9, param1, priority); }
bool RequestSequenceType10(i32 priority) { return Post(10, kSequenceParamNone, priority); }
bool RequestSequenceType11(i32 priority) { return Post(11, kSequenceParamNone, priority); }
bool RequestSequenceType12(i32 priority) { return Post(12, kSequenceParamNone, priority); }
bool RequestSequenceType13(u32 param1, i32 priority) { return Post(13, param1, priority); }
bool RequestSequenceType14(i32 priority) { return Post(14, kSequenceParamNone, priority); }
bool RequestSequenceType15(i32 priority) { return Post(15, kSequenceParamNone, priority); }
