#pragma once
// CWorldStateData: friendship with the 204 tracked persons, the 72 world
// sites and the world flags and records; one of the save block's sections,
// saved as its memory image (not covered by the block's check words). Also
// the variant look-ups over the person index and the chara link groups.
#include <cstddef>

#include "platform/types.h"

#pragma pack(push, 1)

enum EWorldPersonFlag : u8 { eWORLD_PERSON_FRIEND = 0x04, eWORLD_PERSON_FLAGGED = 0x10 };

struct S_WORLD_PERSON {
  u16 friendship;  // 0-1,000
  u8 flags;        // EWorldPersonFlag
  u8 reserved3[67];
};
static_assert(sizeof(S_WORLD_PERSON) == 70);

struct S_WORLD_SITE {
  u8 byte0;
  u8 firstState;   // 0-100
  u8 secondState;  // 0-100
  u8 level;        // 0-2 by production; 0-4 after the field games grade it
  u8 slots[3][2];  // {item (255: none), count}
  u8 rank;         // the rarity of the item the barrage game's selection took
  u8 reserved11[63];
};
static_assert(sizeof(S_WORLD_SITE) == 74);

// One story category's (sequence's) record.
struct S_WORLD_RECORD {
  u16 word0;  // 365 after reset
  u16 flags;  // bits 0-10 from the unlock file's category header
  // Low byte the pin flag; high byte the chapter time byte the sequence's
  // last battle started with (12 after reset: none yet).
  u16 word4;  // 3,072 after reset
  // High byte the chapter's second flag byte seen with it (255: none yet).
  u16 word6;  // 65,284 after reset
  // The chapter time byte the sequence's last story battle set its clock
  // from; a resume whose clock started in another period takes the
  // chapter's clock again. Older saves left it 0.
  u8 battleTimeByte;
  u8 reserved9[59];
};
static_assert(sizeof(S_WORLD_RECORD) == 68);

class CWorldStateData {
 public:
  static constexpr u32 kPersonCount = 204;
  static constexpr u32 kSiteCount = 72;
  static constexpr u32 kRecordCount = 8;
  static constexpr u16 kMaxFriendship = 1000;

  void Reset();
  // Range checks of a loaded copy (this section has no check word): a
  // friendship above 1,000 is lowered to it. Never refuses.
  void SanitizeLoaded();

  S_WORLD_PERSON* GetPerson(u32 n) { return n < kPersonCount ? &m_persons[n] : nullptr; }
  const S_WORLD_PERSON* GetPerson(u32 n) const { return n < kPersonCount ? &m_persons[n] : nullptr; }
  S_WORLD_SITE* GetSite(u32 s) { return s < kSiteCount ? &m_sites[s] : nullptr; }
  const S_WORLD_SITE* GetSite(u32 s) const { return s < kSiteCount ? &m_sites[s] : nullptr; }

  u8 m_worldFlags;  // flags 0-7 of the current chapter
  u8 m_bytes1[71];  // bytes 1 and 2 collect the world flags of the chapter steps
  S_WORLD_PERSON m_persons[kPersonCount];
  S_WORLD_SITE m_sites[kSiteCount];
  S_WORLD_RECORD m_records[kRecordCount];
  i16 m_word20224;  // -186 after reset
  u8 m_reserved20226[66];
};

#pragma pack(pop)

static_assert(sizeof(CWorldStateData) == 20292);
static_assert(offsetof(CWorldStateData, m_persons) == 72 && offsetof(CWorldStateData, m_sites) == 14352);
static_assert(offsetof(CWorldStateData, m_records) == 19680 && offsetof(CWorldStateData, m_word20224) == 20224);

extern CWorldStateData g_WorldStateData;

inline void ResetWorldState() { g_WorldStateData.Reset(); }

// Friendship of person-index record `person`, at most 1,000. For a
// recruitable playable chara: the friend flag once the chara table's
// threshold is reached, the growth record's unlocked flag, and roster flag
// 0x20 for a friend that takes training. At 1,000 the friendship
// achievements run.
void AddFriendship(u32 person, u32 amount);
// Flag 0x10; setting it clears progress notice bit 67.
void SetPersonFlag10(u32 person, u32 on);
// Second state 0 (with `both`, the first too); the three slots empty.
void ResetSite(u32 site, u32 both);
// The site's kind (world-site file) is 1 or 2 and both states are set.
bool IsWorldSiteComplete(u32 site);
// Kind 1 or 2, first state set and second state 0.
bool IsWorldSitePending(u32 site);
// Kind 0 sites are reset; pending sites of kinds 1 and 2 complete. With
// `only3`, only sites whose class byte is 3.
void RefreshSites(u32 only3);
// The chapter flag bytes stored with the record of story category
// `category` (the chapter time byte, then the second flag byte); false for a
// category outside the eight records.
[[nodiscard]] bool GetStoredChapterBytes(i32 category, u8* first, u8* second);
// Stores both into that record; nothing outside the records.
void StoreChapterBytes(i32 category, u8 first, u8 second);
// The story categories' records are the sequence records: word 0 the id of
// the category's last sequence (365 after reset: none). Whether category
// `category`'s record holds sequence `id`: false for a category without a
// sequence snapshot (outside 0-6). The id is only compared.
[[nodiscard]] bool RecordHoldsSequence(i32 category, u32 id);
// Stores the id into the category's record, with the chapter's second flag
// byte (the byte GetStoredChapterBytes gives second) when `chapter` is
// given; nothing outside the eight records.
void StoreSequenceRecord(i32 category, u32 id);
void StoreSequenceRecord(i32 category, u32 id, u8 chapter);
// World flag i (0-7) is set when i is among the 11 values of the current
// chapter's record in the unlock file. True when any changed.
bool RefreshWorldFlags();

// The variant class of a chara: 0, 61, 65 -> 0; 8 -> 1; 46, 62, 67 -> 2;
// 56, 64 -> 3; 57, 63 -> 4; 58 -> 5; any other -> 6.
u32 GetVariantClass(u32 chara);
u32 GetVariantClassOfRecord(u32 personIndex);
// Whether the chara's person-index record has the friend flag.
bool IsFriendChara(u32 chara);
// Of the selectable charas of c's link group, the one with the highest order
// word (c itself while game flag 14,151 is clear); 70 when c is not selectable.
u32 ResolveAvailableVariant(u32 chara);
// The friend (or `keep`) variant of c's group with the highest order word; 70
// unless c itself is a recruitable friend or `keep`.
u32 ResolveFriendVariant(u32 chara, u32 keep);
// The party variant of c's group with the highest order word; 70 unless c is
// in the party and takes training.
u32 ResolveRosterVariant(u32 chara);
