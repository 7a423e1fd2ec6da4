/*
 * Captures a running battle into fixed memory blocks and finds the pieces again on resume. The
 * battle host writes the parts one after another, and their offsets are recorded for later lookup.
 * One suspend block serves game modes other than 0, while mode 0 uses the snapshot of the scene
 * queue's current record. The selection state, which says which goal row and charas a battle is
 * set up from, is kept here too and can be serialized.
 */
#include "game/data/suspend_data.h"

#include <cstring>

#include "game/data/campaign_services.h"
#include "game/data/person_data.h"
#include "game/data/progress_data.h"
#include "game/data/save_block.h"

alignas(kPartAlignment) CBattleSuspendData g_BattleSuspendData;
alignas(kPartAlignment) CSequenceSnapshot g_SequenceSnapshots[kSnapshotCount];
S_SELECTION_STATE g_SelectionState;

namespace {

// Snapshots start the program with no chara and not valid.
struct S_SNAPSHOT_START {
  S_SNAPSHOT_START() {
    for (CSequenceSnapshot& snapshot : g_SequenceSnapshots) snapshot.m_firstChara = kCharaNone;
  }
} s_snapshotStart;

using CapturePart = u8* (*)(IBattleHost&, u8* at, u8* end, bool suspend);

// These adapters give the host's captures one signature, so that a table can drive them; those
// whose capture takes no suspend flag drop it.
u8* CaptureState(IBattleHost& host, u8* at, u8* end, bool suspend) { return host.CaptureBattleState(at, end, suspend); }
u8* CaptureWide(IBattleHost& host, u8* at, u8* end, bool) { return host.CaptureBattleWideState(at, end); }
u8* CaptureStage(IBattleHost& host, u8* at, u8* end, bool suspend) { return host.CaptureStageState(at, end, suspend); }
u8* CaptureWorld(IBattleHost& host, u8* at, u8* end, bool) { return host.CaptureBattleWorld(at, end); }
u8* CaptureNothing(IBattleHost&, u8* at, u8*, bool) { return at; }

// The order fixes the part numbers used in lookups. A snapshot takes only the first
// kSnapshotPartCount of them.
constexpr CapturePart kParts[kSuspendPartCount] = {CaptureState, CaptureWide, CaptureStage, CaptureWorld, CaptureNothing};

// Lets each owner write its part in turn, every part after the first at the
// next 32-byte address; false when a capture answers an end outside its room.
bool WriteParts(IBattleHost& host, u8* parts, u8* end, u32* offsets, u32 count, bool suspend) {
  u8* place = parts;
  for (u32 k = 0; k < count; ++k) {
    // Offsets count from the start of the parts, not from memory addresses.
    offsets[k] = static_cast<u32>(place - parts);
    u8* stop = kParts[k](host, place, end, suspend);
    // Parts already written stay in the block on failure, so both callers wipe it.
    if (!stop || stop < place || stop > end) return false;
    // Rounds the address up: a part that stops at 0x1045 puts the next at 0x1060, and one that
    // stops at 0x1060 moves nothing.
    const uptr aligned = (reinterpret_cast<uptr>(stop) + kPartAlignment - 1) & ~uptr{kPartAlignment - 1};
    // Rounding can pass the end. The next part then starts at the end with no room, and its offset
    // equals the block's size, which FindPart refuses.
    place = aligned > reinterpret_cast<uptr>(end) ? end : parts + (aligned - reinterpret_cast<uptr>(parts));
  }
  return true;
}

// The room reported runs to the end of the block, across any later parts; it is not the length
// that was written. The valid flag is not consulted here.
u8* FindPart(u8* parts, u32 size, const u32* offsets, u32 count, u32 k, u32* available) {
  if (k >= count || offsets[k] >= size) return nullptr;
  if (available) *available = size - offsets[k];
  return parts + offsets[k];
}

}  // namespace

// ---- Suspend data -------------------------------------------------------------

void CBattleSuspendData::Reset() { std::memset(this, 0, sizeof(*this)); }

void ResetBattleSuspendData() { g_BattleSuspendData.Reset(); }

// Drops only the valid bit; the captured parts stay in memory, unlike after a reset.
void ClearSuspendData() { g_BattleSuspendData.m_flags &= static_cast<u8>(~eSUSPEND_VALID); }

bool WriteBattleSuspendData() {
  CBattleSuspendData& data = g_BattleSuspendData;
  IBattleHost* host = g_CampaignServices.battle;
  if (!host || !WriteParts(*host, data.m_parts, data.m_parts + sizeof(data.m_parts), data.m_partOffsets,
                           kSuspendPartCount, true)) {
    // With no host or a failed capture the block ends up zeroed, so an earlier suspend is lost as
    // well.
    data.Reset();
    return false;
  }
  const S_BATTLE_SUMMARY summary = host->GetSummary();
  data.m_firstChara = summary.firstChara;
  data.m_secondChara = summary.secondChara;
  data.m_scenario = summary.scenario;
  data.m_elapsed = summary.clockNow - summary.clockStart;
  data.m_gameMode = summary.gameMode;
  data.m_setting = summary.setting;
  data.m_flags = static_cast<u8>(eSUSPEND_VALID | (summary.twoPlayer == 1 ? eSUSPEND_TWO_PLAYERS : 0));
  const auto* bytes = reinterpret_cast<const u8*>(&data);
  // The sum runs from byte 4 to the end of the block, so it has to follow the writes above.
  data.m_sum = ByteSum32(bytes + 4, sizeof(data) - 4);
  return true;
}

u8* GetSuspendPart(u32 k, u32* available) {
  CBattleSuspendData& data = g_BattleSuspendData;
  return FindPart(data.m_parts, sizeof(data.m_parts), data.m_partOffsets, kSuspendPartCount, k, available);
}

// ---- Sequence snapshots -------------------------------------------------------

void CSequenceSnapshot::Clear() { std::memset(this, 0, sizeof(*this)); }

void ClearSequenceSnapshot(CSequenceSnapshot& snapshot) { snapshot.Clear(); }

// Works like the suspend write, but tells the host this is no suspend, stores fewer parts and
// keeps only the first chara of the summary.
bool WriteSequenceSnapshot(CSequenceSnapshot& snapshot) {
  IBattleHost* host = g_CampaignServices.battle;
  if (!host || !WriteParts(*host, snapshot.m_parts, snapshot.m_parts + sizeof(snapshot.m_parts), snapshot.m_partOffsets,
                           kSnapshotPartCount, false)) {
    snapshot.Clear();
    return false;
  }
  snapshot.m_firstChara = host->GetSummary().firstChara;
  snapshot.m_flags = CSequenceSnapshot::kFlagValid;
  snapshot.m_byte9 = 0;
  const auto* bytes = reinterpret_cast<const u8*>(&snapshot);
  snapshot.m_sum = ByteSum32(bytes + 4, sizeof(snapshot) - 4);
  return true;
}

u8* GetSnapshotPart(CSequenceSnapshot& snapshot, u32 k, u32* available) {
  return FindPart(snapshot.m_parts, sizeof(snapshot.m_parts), snapshot.m_partOffsets, kSnapshotPartCount, k, available);
}

CSequenceSnapshot* GetCurrentSequenceSnapshot() {
  // Without a scene queue the record counts as -1, which gives null like any record outside the
  // array. The callers below then report no battle, store nothing or clear nothing.
  const i32 record = g_CampaignServices.sceneQueue ? g_CampaignServices.sceneQueue->GetCurrentSequenceRecord() : -1;
  return record >= 0 && record < static_cast<i32>(kSnapshotCount) ? &g_SequenceSnapshots[record] : nullptr;
}

bool CurrentSnapshotHoldsBattle() {
  const CSequenceSnapshot* snapshot = GetCurrentSequenceSnapshot();
  return snapshot && snapshot->IsValid();
}

bool StoreBattleSnapshot() {
  CSequenceSnapshot* snapshot = GetCurrentSequenceSnapshot();
  return snapshot && WriteSequenceSnapshot(*snapshot);
}

void ClearBattleSnapshot() {
  if (CSequenceSnapshot* snapshot = GetCurrentSequenceSnapshot()) snapshot->Clear();
}

u8* GetResumePart(u32 gameMode, u32 k, u32* available) {
  if (gameMode != 0) return GetSuspendPart(k, available);
  CSequenceSnapshot* snapshot = GetCurrentSequenceSnapshot();
  return snapshot ? GetSnapshotPart(*snapshot, k, available) : nullptr;
}

// ---- Selection ----------------------------------------------------------------

u32 SerializeSelection(u8* destination, u64 size) {
  if (!destination || size < sizeof(S_SELECTION_STATE)) return 0;
  std::memcpy(destination, &g_SelectionState, sizeof(S_SELECTION_STATE));
  return sizeof(S_SELECTION_STATE);
}

bool IsSelectionInRange(const S_SELECTION_STATE& state) {
  // -1 passes as no row; kGoalRowCount is the first value refused at the top. The chara pair is
  // not checked.
  auto isRow = [](i32 row) { return row >= -1 && row < static_cast<i32>(kGoalRowCount); };
  return isRow(state.selectedRow) && isRow(state.lastRow) && state.setupRecord >= -1 &&
         state.setupRecord < static_cast<i32>(CGoalTable::kSetupCount);
}

u32 DeserializeSelection(const u8* source, u64 size) {
  if (!source || size < sizeof(S_SELECTION_STATE)) return 0;
  // The bytes go through a local copy, so input that is refused leaves the live selection as it
  // was.
  S_SELECTION_STATE state;
  std::memcpy(&state, source, sizeof(state));
  if (!IsSelectionInRange(state)) return 0;
  g_SelectionState = state;
  return sizeof(S_SELECTION_STATE);
}

void ResetSelection() {
  g_SelectionState = {};
  // Zero is itself a row and record number, so the empty selection needs -1 set after the
  // clearing.
  g_SelectionState.selectedRow = -1;
  g_SelectionState.setupRecord = -1;
  for (u32& word : g_SelectionState.pair) word = kCharaNone;
  g_SelectionState.lastRow = -1;
}

void SetCurrentSelection(u32 row) {
  S_SELECTION_STATE& state = g_SelectionState;
  state.selectedRow = static_cast<i32>(row);
  state.lastRow = static_cast<i32>(row);
  // The row is stored without a range check; GetCurrentFieldGoalRow does that when it is read.
  state.setupRecord = GetRowSetupRecord(row);
  ISceneRequestQueue* queue = g_CampaignServices.sceneQueue;
  state.pair[0] = queue ? queue->GetFirstParameter() : kCharaNone;
  state.pair[1] = queue ? queue->GetSecondChara() : kCharaNone;
  // The reset comes before the three writes below so that it cannot undo them.
  g_ProgressData.ResetBattleState();
  g_ProgressData.m_phase = 3;
  g_ProgressData.m_selectedRow = static_cast<u16>(row);
  g_ProgressData.m_selectedRowNext = 65535;
}

i32 GetCurrentFieldGoalRow() {
  const i32 row = g_SelectionState.selectedRow;
  return row >= 0 && row < static_cast<i32>(kGoalRowCount) ? row : -1;
}

u32 ExplorationArea() {
  const i32 row = GetCurrentFieldGoalRow();
  // A row that is no exploration row gives kExplorationRowCount, one past the last valid index.
  // The sign is tested before the cast, as -1 would turn into a huge unsigned number.
  return row >= 0 && static_cast<u32>(row) < kExplorationRowCount ? static_cast<u32>(row) : kExplorationRowCount;
}

bool ApplySelection() {
  const S_SELECTION_STATE& state = g_SelectionState;
  // A second chara below kCharaNone is a real choice and takes back both selection notices, even
  // if the battle setup then fails.
  if (state.pair[1] < kCharaNone) {
    g_ProgressData.SetBit(eNOTICE_SELECTION_A, false);
    g_ProgressData.SetBit(eNOTICE_SELECTION_B, false);
  }
  if (IBattleHost* host = g_CampaignServices.battle) {
    // The host works on a copy of the setting, which is written back only when setup succeeds.
    // With no host the function still returns true.
    u8 setting = g_ProgressData.m_settingByte;
    if (!host->SetupBattle(GetSetupRecordValue(state.setupRecord), 1, &setting, state.pair[0], state.pair[1], 3, 4, 12))
      return false;
    g_ProgressData.m_settingByte = setting;
  }
  return true;
}

// ---- CPositionList4 -----------------------------------------------------------

void CPositionList4::Clear() {
  for (S_ENTRY& entry : m_entries) entry = {{0.0f, 0.0f, 0.0f, 0.0f}, -1};
  m_count = 0;
}

void CPositionList4::Add(const f32 (&position)[4], i32 id) {
  // A fifth entry is dropped without notice to the caller.
  if (m_count >= 4) return;
  // The parameter is a reference to an array, so sizeof gives all four floats and not the size of
  // a pointer.
  std::memcpy(m_entries[m_count].position, position, sizeof(position));
  m_entries[m_count].id = id;
  ++m_count;
}
