/*
 * Writes the campaign state into one fixed-layout block guarded by six check words, and reads it
 * back without touching live data until the block has passed. Storing copies each global to its
 * offset, asks the two tail owners for their parts, and seals the block last. Loading checks size,
 * version and check words, stages every section in a heap copy, hands the tail parts to their
 * owners, and then commits the sections to the globals. FinishSaveBlockLoad has to come after the
 * commits, because it works on the committed roster and progress.
 */
#include "game/data/save_block.h"
#include "engine/core/byte_order.h"

#include <cassert>
#include <cstring>
#include <new>

#include "game/data/campaign_services.h"
#include "game/data/game_flags.h"
#include "game/data/game_options.h"
#include "game/data/progress_data.h"
#include "game/data/roster_data.h"
#include "game/data/suspend_data.h"
#include "game/data/system_data.h"
#include "game/data/war_records.h"
#include "game/data/world_state.h"

using namespace save_block;

namespace {

// ByteSum32 stops here and returns this very value, so a long input saturates instead of wrapping.
constexpr u32 kSumLimit = 0xFFFFFFF0u;
constexpr u32 kLow31 = 0x7FFFFFFFu;
// Same order as the results of ComputeChecks; sealing and checking pair the two by index.
constexpr u32 kCheckOffsets[kCheckCount] = {kCheckA, kCheckB, kCheckC, kCheckD, kCheckE, kCheckF};

// These tie the layout to the sizes of the types: a section that grows or shrinks stops the build
// instead of shifting into its neighbour or a check word.
static_assert(kOptions + sizeof(CGameOptions) == kCheckB);
static_assert(kFlags + sizeof(CGameFlags) == kProgress && kProgress + sizeof(CProgressData) == kCheckC);
static_assert(kWarRecords + sizeof(CWarRecordData) == kCheckD);
static_assert(kWorldState + sizeof(CWorldStateData) == kRoster && kRoster + sizeof(CRosterData) == kSuspend);
static_assert(kSuspend + sizeof(CBattleSuspendData) == kSnapshots);
static_assert(kSnapshots + kSnapshotCount * sizeof(CSequenceSnapshot) == kCheckE);
static_assert(kStageResult + kStageResultSize == kSceneQueue && kSceneQueue + kSceneQueueSize == kSelection);
static_assert(kSelection + sizeof(S_SELECTION_STATE) == kCheckF && kCheckF + 4 == kSize);

u32 Sum31(const u8* data, u64 length) { return ByteSum32(data, length) & kLow31; }

void WriteU32(u8* at, u32 value) { std::memcpy(at, &value, sizeof(value)); }

template <typename T>
void Put(u8* block, u32 offset, const T& section) {
  std::memcpy(block + offset, &section, sizeof(T));
}

template <typename T>
void Take(T& section, const u8* bytes) {
  std::memcpy(static_cast<void*>(&section), bytes, sizeof(T));
}

struct S_TAIL_PART {
  ISaveTailPart* part;
  u32 offset;
  u32 size;
};

// A part pointer may be null when no owner is registered; callers test it and pass over that part.
u32 CountTailParts(S_TAIL_PART (&parts)[2]) {
  parts[0] = {g_CampaignServices.stageResult, kStageResult, kStageResultSize};
  parts[1] = {g_CampaignServices.sceneQueue, kSceneQueue, kSceneQueueSize};
  return 2;
}

// Hands the owners their parts; when one refuses, every part already taken
// over is put back as it was.
bool RestoreTailParts(const u8* block) {
  S_TAIL_PART parts[2];
  const u32 count = CountTailParts(parts);
  u8 backups[2][kSceneQueueSize];
  // Every backup is taken before the first Restore, so a failure here leaves both owners
  // untouched.
  for (u32 i = 0; i < count; ++i) {
    if (parts[i].part && parts[i].part->Store(backups[i], parts[i].size) != parts[i].size) return false;
  }
  for (u32 i = 0; i < count; ++i) {
    if (!parts[i].part || parts[i].part->Restore(block + parts[i].offset, parts[i].size) == parts[i].size) continue;
    // The range includes i itself, since the owner that refused may already have changed some of
    // its state.
    for (u32 j = 0; j <= i; ++j) {
      if (parts[j].part) parts[j].part->Restore(backups[j], parts[j].size);
    }
    return false;
  }
  return true;
}

// The six check words A-F of a block's sections.
void ComputeChecks(const u8* block, u32 (&checks)[kCheckCount]) {
  const u32 o = Sum31(block + kOptions, sizeof(CGameOptions));
  const u32 g = Sum31(block + kFlags, sizeof(CGameFlags));
  const u32 p = Sum31(block + kProgress, sizeof(CProgressData));
  const u32 w = Sum31(block + kWarRecords, sizeof(CWarRecordData));
  const u32 r = Sum31(block + kRoster, sizeof(CRosterData));
  const u32 s = Sum31(block + kSuspend, sizeof(CBattleSuspendData));
  u32 n = 0;
  for (u32 k = 0; k < kSnapshotCount; ++k) {
    // Masking after each addition changes nothing in the low 31 bits, even where the 32-bit sum
    // wraps.
    n = (n + ByteSum32(block + kSnapshots + k * sizeof(CSequenceSnapshot), sizeof(CSequenceSnapshot))) & kLow31;
  }
  const u32 e = (n + o) & kLow31;
  const u32 d = (r + w + p + g + o) & kLow31;
  const u32 c = (r + p + g + o) & kLow31;
  // The product may wrap at 32 bits. That is harmless, as only its low 31 bits are kept, and it
  // comes out the same when storing and when checking.
  const u32 a = ((r + o) * g) & kLow31;
  const u32 b = ((s + r + g) * o) & kLow31;
  const u32 f = (d + e + c + b + a) & kLow31;
  checks[0] = a;
  checks[1] = b;
  checks[2] = c;
  checks[3] = d;
  checks[4] = e;
  checks[5] = f;
}

}  // namespace

u32 ByteSum32(const u8* data, u64 length) {
  // Whole chunks while one cannot reach the limit, eight bytes at a time in
  // four 16-bit lanes (a chunk adds at most 128 x 510 to a lane); byte by
  // byte near the limit, so that nothing past the byte that reaches it is read.
  constexpr u64 kChunk = 1024;
  constexpr u64 kLanes = 0x00FF00FF00FF00FFull;
  u64 sum = 0;
  u64 i = 0;
  // A chunk adds at most 255 * 1024 = 261,120, so this test keeps the limit out of reach inside
  // the fast loop.
  while (length - i >= kChunk && sum + 255 * kChunk < kSumLimit) {
    u64 lanes = 0;
    for (u64 j = 0; j < kChunk; j += 8) {
      u64 word;
      std::memcpy(&word, data + i + j, sizeof(word));
      // The mask picks every second byte and the shift brings in the others. A lane gains at most
      // 510 a word, 65,280 over 128 words, which stays below 65,536 and never carries into the
      // next lane.
      lanes += (word & kLanes) + (word >> 8 & kLanes);
    }
    sum += (lanes & 0xFFFF) + (lanes >> 16 & 0xFFFF) + (lanes >> 32 & 0xFFFF) + (lanes >> 48);
    i += kChunk;
  }
  for (; i < length; ++i) {
    sum += data[i];
    if (sum >= kSumLimit) return kSumLimit;
  }
  return static_cast<u32>(sum);
}

void SealSaveBlock(u8* block) {
  u32 checks[kCheckCount];
  ComputeChecks(block, checks);
  for (u32 k = 0; k < kCheckCount; ++k) WriteU32(block + kCheckOffsets[k], checks[k]);
}

// Returns the index of the first check word that differs, 0 for A up to 5 for F, or -1 when all
// agree. Callers must test for >= 0, since 0 is a mismatch.
i32 FindSaveCheckMismatch(const u8* block) {
  u32 checks[kCheckCount];
  ComputeChecks(block, checks);
  for (u32 k = 0; k < kCheckCount; ++k) {
    if (orgl::LoadLe32(block + kCheckOffsets[k]) != checks[k]) return static_cast<i32>(k);
  }
  return -1;
}

u32 StoreSaveBlock(u8* destination, u64 size) {
  if (!destination || size < kSize) return 0;
  // Bytes no section covers, and the part of an absent tail owner, are then zero instead of
  // leftovers of the buffer.
  std::memset(destination, 0, kSize);
  WriteU32(destination, kVersion);
  Put(destination, kOptions, g_GameOptions);
  Put(destination, kFlags, g_GameFlags);
  Put(destination, kProgress, g_ProgressData);
  Put(destination, kWarRecords, g_WarRecordData);
  Put(destination, kWorldState, g_WorldStateData);
  Put(destination, kRoster, g_RosterData);
  Put(destination, kSuspend, g_BattleSuspendData);
  Put(destination, kSnapshots, g_SequenceSnapshots);
  S_TAIL_PART parts[2];
  const u32 count = CountTailParts(parts);
  for (u32 i = 0; i < count; ++i) {
    // A refusal returns 0 with the buffer partly filled and unsealed, so the caller must discard
    // it.
    if (parts[i].part && parts[i].part->Store(destination + parts[i].offset, parts[i].size) != parts[i].size) return 0;
  }
  SerializeSelection(destination + kSelection, kSelectionSize);
  SealSaveBlock(destination);
  return kSize;
}

// The staged sections: nothing live changes until all of them were checked.
struct CSaveBlockStaging::S_SECTIONS {
  CGameOptions options;
  CGameFlags flags;
  CProgressData progress;
  CWarRecordData warRecords;
  CWorldStateData worldState;
  CRosterData roster;
  CBattleSuspendData suspend;
  CSequenceSnapshot snapshots[kSnapshotCount];
  S_SELECTION_STATE selection;
};

// Snapshot numbers form one unbroken run ending at the selection, which the range tests and the
// subtraction of SNAPSHOT_0 below depend on.
static_assert(eSAVE_SECTION_SELECTION == eSAVE_SECTION_SNAPSHOT_0 + kSnapshotCount);

S_SAVE_SECTION GetSaveSection(u32 section) {
  assert(section < eSAVE_SECTION_COUNT);
  if (section >= eSAVE_SECTION_SNAPSHOT_0 && section < eSAVE_SECTION_SELECTION) {
    const u32 k = section - eSAVE_SECTION_SNAPSHOT_0;
    return {kSnapshots + k * static_cast<u32>(sizeof(CSequenceSnapshot)), sizeof(CSequenceSnapshot)};
  }
  switch (section) {
    case eSAVE_SECTION_OPTIONS: return {kOptions, sizeof(CGameOptions)};
    case eSAVE_SECTION_FLAGS: return {kFlags, sizeof(CGameFlags)};
    case eSAVE_SECTION_PROGRESS: return {kProgress, sizeof(CProgressData)};
    case eSAVE_SECTION_WAR_RECORDS: return {kWarRecords, sizeof(CWarRecordData)};
    case eSAVE_SECTION_WORLD_STATE: return {kWorldState, sizeof(CWorldStateData)};
    case eSAVE_SECTION_ROSTER: return {kRoster, sizeof(CRosterData)};
    case eSAVE_SECTION_SUSPEND: return {kSuspend, sizeof(CBattleSuspendData)};
    default: return {kSelection, sizeof(S_SELECTION_STATE)};
  }
}

// A failed allocation leaves a null pointer instead of throwing; Ready has to be asked before
// Stage or Commit.
CSaveBlockStaging::CSaveBlockStaging() : m_sections(new (std::nothrow) S_SECTIONS) {}

CSaveBlockStaging::~CSaveBlockStaging() { delete m_sections; }

// Copies one section and repairs or checks the copy, so the staged values may differ from the
// bytes given. Progress, roster and selection can refuse; options, war records and world state are
// only repaired, and flags, suspend data and snapshots are taken as they are.
bool CSaveBlockStaging::Stage(u32 section, const u8* bytes) {
  assert(Ready() && section < eSAVE_SECTION_COUNT);
  S_SECTIONS& s = *m_sections;
  if (section >= eSAVE_SECTION_SNAPSHOT_0 && section < eSAVE_SECTION_SELECTION) {
    Take(s.snapshots[section - eSAVE_SECTION_SNAPSHOT_0], bytes);
    return true;
  }
  switch (section) {
    case eSAVE_SECTION_OPTIONS:
      Take(s.options, bytes);
      s.options.SanitizeLoaded();
      return true;
    case eSAVE_SECTION_FLAGS:
      Take(s.flags, bytes);
      return true;
    case eSAVE_SECTION_PROGRESS:
      Take(s.progress, bytes);
      return s.progress.SanitizeLoaded();
    case eSAVE_SECTION_WAR_RECORDS:
      Take(s.warRecords, bytes);
      s.warRecords.SanitizeLoaded();
      return true;
    case eSAVE_SECTION_WORLD_STATE:
      Take(s.worldState, bytes);
      s.worldState.SanitizeLoaded();
      return true;
    case eSAVE_SECTION_ROSTER:
      Take(s.roster, bytes);
      return s.roster.SanitizeLoaded();
    case eSAVE_SECTION_SUSPEND:
      Take(s.suspend, bytes);
      return true;
    default:
      Take(s.selection, bytes);
      return IsSelectionInRange(s.selection);
  }
}

// Cannot fail, which is why loading leaves it until everything able to refuse has agreed. A
// section must have been staged first.
void CSaveBlockStaging::Commit(u32 section) const {
  assert(Ready() && section < eSAVE_SECTION_COUNT);
  const S_SECTIONS& s = *m_sections;
  if (section >= eSAVE_SECTION_SNAPSHOT_0 && section < eSAVE_SECTION_SELECTION) {
    const u32 k = section - eSAVE_SECTION_SNAPSHOT_0;
    std::memcpy(static_cast<void*>(&g_SequenceSnapshots[k]), &s.snapshots[k], sizeof(CSequenceSnapshot));
    return;
  }
  switch (section) {
    case eSAVE_SECTION_OPTIONS: g_GameOptions = s.options; break;
    case eSAVE_SECTION_FLAGS: g_GameFlags = s.flags; break;
    case eSAVE_SECTION_PROGRESS: g_ProgressData = s.progress; break;
    case eSAVE_SECTION_WAR_RECORDS: g_WarRecordData = s.warRecords; break;
    case eSAVE_SECTION_WORLD_STATE: g_WorldStateData = s.worldState; break;
    case eSAVE_SECTION_ROSTER: g_RosterData = s.roster; break;
    case eSAVE_SECTION_SUSPEND: g_BattleSuspendData = s.suspend; break;
    default: g_SelectionState = s.selection; break;
  }
}

void FinishSaveBlockLoad() {
  g_RosterData.OnLoaded();
  g_ProgressData.OnLoaded();
}

namespace {

bool StageSaveBlock(const u8* block, u64 size, CSaveBlockStaging& staging) {
  // The size is tested before anything is read, and the check words before staging, so a damaged
  // block is turned away early.
  if (!block || size < kSize || !staging.Ready()) return false;
  const u32 version = orgl::LoadLe32(block);
  if (version != kVersion && version != kOldVersion) return false;
  if (FindSaveCheckMismatch(block) >= 0) return false;
  for (u32 section = 0; section < eSAVE_SECTION_COUNT; ++section) {
    if (!staging.Stage(section, block + GetSaveSection(section).offset)) return false;
  }
  return true;
}

}  // namespace

// Runs the same staging as a load and throws the result away. The tail owners are not asked, so
// LoadSaveBlock may still return 0 for a block accepted here.
bool IsSaveBlockLoadable(const u8* block, u64 size) {
  CSaveBlockStaging staging;
  return StageSaveBlock(block, size, staging);
}

u32 LoadSaveBlock(const u8* block, u64 size) {
  CSaveBlockStaging staging;
  if (!StageSaveBlock(block, size, staging)) return 0;
  // The last step that can refuse comes before the first commit; on failure the globals are as
  // they were and the owners have been given their backups.
  if (!RestoreTailParts(block)) return 0;
  for (u32 section = 0; section < eSAVE_SECTION_COUNT; ++section) staging.Commit(section);
  FinishSaveBlockLoad();
  return 1;
}

// Puts the campaign back to its starting state, tail owners included where they are registered.
// The system data is left alone; InitProgressData resets that.
void ResetCampaignData() {
  g_GameFlags.Reset();
  g_RosterData.Reset();
  g_GameOptions.Reset();
  ResetBattleSuspendData();
  g_ProgressData.Reset();
  g_WarRecordData.Reset();
  g_WorldStateData.Reset();
  if (g_CampaignServices.stageResult) g_CampaignServices.stageResult->Reset();
  if (g_CampaignServices.sceneQueue) g_CampaignServices.sceneQueue->Reset();
  ResetSelection();
  for (CSequenceSnapshot& snapshot : g_SequenceSnapshots) snapshot.Clear();
  BuildGenericLookRecords();
}

void InitProgressData() {
  ResetSystemData();
  g_CharaNoticeRecord = {};
}
