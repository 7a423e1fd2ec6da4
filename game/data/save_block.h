#pragma once
// The save block: every campaign section in one fixed layout behind the
// slot header of a save file, guarded by six check words, and the new-game
// reset of every section.
//
//   offset      size        content                     summed
//   0           4           version word (2,118)
//   4           4           check A
//   8           188         options                     O
//   196         4           check B
//   200         1,904       game flags                  G
//   2,104       31,104      progress record             P
//   33,208      4           check C
//   33,212      1,232       war records                 W
//   34,444      4           check D
//   34,448      20,292      world state                 (not summed)
//   54,740      65,860      roster                      R
//   120,600     522,036     battle-suspend data         S
//   642,636     7 x 276,300 sequence snapshots 0-6      N
//   2,576,736   4           check E
//   2,576,740   112         stage-result state          (not summed)
//   2,576,852   284         scene-request queue         (not summed)
//   2,577,136   36          selection state             (not summed)
//   2,577,172   4           check F
//
// Each sum is ByteSum32 with the top bit cleared (N adds the seven snapshot
// sums, clearing the top bit after each). A = (R + O) x G, B = (S + R + G) x
// O, C = R + P + G + O, D = R + W + P + G + O, E = N + O, F = D + E + C + B +
// A, each wrapping at 32 bits with the top bit cleared.
#include "platform/types.h"

namespace save_block {
constexpr u32 kVersion = 2118;
constexpr u32 kOldVersion = 1059;  // also accepted when reading
constexpr u32 kCheckA = 4;
constexpr u32 kOptions = 8;
constexpr u32 kCheckB = 196;
constexpr u32 kFlags = 200;
constexpr u32 kProgress = 2104;
constexpr u32 kCheckC = 33208;
constexpr u32 kWarRecords = 33212;
constexpr u32 kCheckD = 34444;
constexpr u32 kWorldState = 34448;
constexpr u32 kRoster = 54740;
constexpr u32 kSuspend = 120600;
constexpr u32 kSnapshots = 642636;
constexpr u32 kCheckE = 2576736;
constexpr u32 kStageResult = 2576740;
constexpr u32 kStageResultSize = 112;
constexpr u32 kSceneQueue = 2576852;
constexpr u32 kSceneQueueSize = 284;
constexpr u32 kSelection = 2577136;
constexpr u32 kSelectionSize = 36;
constexpr u32 kCheckF = 2577172;
constexpr u32 kSize = 2577176;
constexpr u32 kCheckCount = 6;  // A-F
}  // namespace save_block

// The bytes added as u32 one by one; stops at 0xFFFFFFF0 and answers it.
u32 ByteSum32(const u8* data, u64 length);

// Writes the check words of a block's sections into it.
void SealSaveBlock(u8* block);

// Builds the block from the live sections; its length (2,577,176), or 0 when
// `size` cannot hold it or a tail part could not be written.
u32 StoreSaveBlock(u8* destination, u64 size);

// Checks a block and takes it over: 1 when every check word matches, the
// version is 2,118 or 1,059, every index it carries is in range and the tail
// parts accept their bytes; else 0 and no live state has changed. The
// sections are decoded into a staging copy first (CSaveBlockStaging) and
// copied over only at the end; then FinishSaveBlockLoad.
u32 LoadSaveBlock(const u8* block, u64 size);
// The same checks without taking anything over (the tail parts are not
// asked): reads no live state, so the file thread may run it.
[[nodiscard]] bool IsSaveBlockLoadable(const u8* block, u64 size);

// The sections a load decodes, in block order; each snapshot is one.
enum E_SAVE_SECTION : u32 {
  eSAVE_SECTION_OPTIONS,
  eSAVE_SECTION_FLAGS,
  eSAVE_SECTION_PROGRESS,
  eSAVE_SECTION_WAR_RECORDS,
  eSAVE_SECTION_WORLD_STATE,
  eSAVE_SECTION_ROSTER,
  eSAVE_SECTION_SUSPEND,
  eSAVE_SECTION_SNAPSHOT_0,  // to eSAVE_SECTION_SNAPSHOT_0 + 6
  eSAVE_SECTION_SELECTION = eSAVE_SECTION_SNAPSHOT_0 + 7,
  eSAVE_SECTION_COUNT
};

struct S_SAVE_SECTION {
  u32 offset;  // in the block
  u32 size;
};
S_SAVE_SECTION GetSaveSection(u32 section);

// The sections of a block on their way in: each is decoded from its bytes
// and checked here, and taken over into the live state only when asked.
class CSaveBlockStaging {
 public:
  CSaveBlockStaging();  // Ready() tells whether its memory could be had
  ~CSaveBlockStaging();
  CSaveBlockStaging(const CSaveBlockStaging&) = delete;
  CSaveBlockStaging& operator=(const CSaveBlockStaging&) = delete;

  bool Ready() const { return m_sections != nullptr; }
  // Decodes section `section` from its GetSaveSection(section).size bytes;
  // false when a load refuses them (an index out of range).
  [[nodiscard]] bool Stage(u32 section, const u8* bytes);
  // Copies the staged section over the live one.
  void Commit(u32 section) const;

 private:
  struct S_SECTIONS;
  S_SECTIONS* m_sections;
};

// The post-load steps of the roster and the progress record, once every
// section of a load was taken over.
void FinishSaveBlockLoad();

// The first check word (0 = A ... 5 = F) that does not match; -1 when all do.
i32 FindSaveCheckMismatch(const u8* block);

// New-game state of every section, in the save's order of ownership.
void ResetCampaignData();
// Once at start-up: the system data and the chara notice record.
void InitProgressData();
