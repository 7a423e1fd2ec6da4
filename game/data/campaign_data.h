#pragma once
// The data files that describe the campaign: scenarios, wars with their join
// records, progress-entry conditions, goals, unlock lists, tips, help topics,
// the library catalogues, the stage collectibles and the gallery.
#include "game/data/game_data_table.h"

constexpr u32 kScenarioCount = 365;  // scenario id 365: none
constexpr u32 kScenarioNone = 365;
constexpr u32 kWarChapterCount = 13;
constexpr u32 kWarCount = 62;
constexpr u32 kJoinRecordCount = 170;
constexpr u32 kEntryCount = 128;  // progress entries
constexpr u32 kGalleryCount = 246;
constexpr u32 kTipCount = 500;
constexpr u32 kHelpTopicCount = 98;
constexpr u32 kUnlockCategoryCount = 8;
constexpr u32 kUnlockEntryCount = 44;
constexpr u32 kGoalsPerRow = 5;
constexpr u32 kCollectibleKeyCount = 100;  // keys indexed by the collectible table

#pragma pack(push, 1)

struct S_SCENARIO_RECORD {
  u8 flags;  // bit 1: name substitutions apply while the scenario is current
  u8 reserved1[27];
  u16 person;    // the scenario's own person
  u16 resource;  // archive file id base and key of the collectible records
  u16 name;      // entry of main list 29
  u8 reserved34[2];
  u8 result;        // read by the war records
  u8 reserved37;
  u8 collectibles;  // of an event scenario (ids 100-149 and 200-209)
  u8 reserved39[9];
  // Bytes 48-59, read by index: the armies of side 0 (48-52) and side 1
  // (53-57), the weather (58); entry n also picks a side's portrait variant.
  u8 entryBytes[12];
};
static_assert(sizeof(S_SCENARIO_RECORD) == 60);
static_assert(offsetof(S_SCENARIO_RECORD, person) == 28 && offsetof(S_SCENARIO_RECORD, result) == 36);
static_assert(offsetof(S_SCENARIO_RECORD, collectibles) == 38 && offsetof(S_SCENARIO_RECORD, entryBytes) == 48);

constexpr u32 kScenarioFlagNameSubstitution = 1u << 1;

// Bits of a chapter header's flag byte.
constexpr u8 kChapterFirstClearState3 = 0x01;    // a first clear sets the war's state to 3, not 2
constexpr u8 kChapterFirstClearKeepsSaved = 0x02;  // a first clear keeps the saved war number
constexpr u8 kChapterOpensByDefault = 0x80;      // the chapter list opens by default

struct S_WAR_CHAPTER_HEADER {
  u8 reserved0[5];
  u8 flags;
  u8 reserved6[2];
};
static_assert(sizeof(S_WAR_CHAPTER_HEADER) == 8);

struct S_WAR_SUB_SLOT {
  u16 key;  // compared with a join record's chara word
  u8 reserved2[2];
};

struct S_WAR_RECORD {
  u16 chapter;   // chapter list 0-12 (13 or more: in no list)
  u16 scenario;  // 365 or more: none
  u8 reserved4[4];
  u16 charas[14];       // 70 or more: empty; the first two are the chara slots
  u16 leaders[2];       // the two leading charas
  u16 joinRecords[4];   // of person sub-slots 0-3 (170 or more: none)
  u8 reserved48[18];
  S_WAR_SUB_SLOT subSlots[4];
  u8 reserved82[2];
  u16 requiredWar;    // opens only once this war (below 62) is won
  u16 requiredEntry;  // opens only while this progress entry (below 128) is in requiredState
  u16 requiredState;
  u16 flagValue;           // winning sets game flag 258 + v when v is below 49
  u16 galleryEntries[8];   // opened when the war is won (246 or more: none)
  u16 flags;               // kWarFlag*
  u8 stageVariant;  // the battle's stage variant and lighting
  u8 reserved111;
};
static_assert(sizeof(S_WAR_RECORD) == 112);
static_assert(offsetof(S_WAR_RECORD, stageVariant) == 110);
static_assert(offsetof(S_WAR_RECORD, charas) == 8 && offsetof(S_WAR_RECORD, joinRecords) == 40);
static_assert(offsetof(S_WAR_RECORD, subSlots) == 66 && offsetof(S_WAR_RECORD, flagValue) == 90);
static_assert(offsetof(S_WAR_RECORD, requiredWar) == 84 && offsetof(S_WAR_RECORD, requiredState) == 88);
static_assert(offsetof(S_WAR_RECORD, galleryEntries) == 92 && offsetof(S_WAR_RECORD, flags) == 108);

// Bits of a war record's flag word; bits 0-3 steer its chara sets.
constexpr u16 kWarFlagNoPartner = 1u << 0;  // no partner; the second chara slot starts empty
constexpr u16 kWarFlagFirstSlotOnly = 1u << 1;
constexpr u16 kWarFlagSecondSlotApart = 1u << 2;
constexpr u16 kWarFlagSecondSlotExcluded = 1u << 3;
constexpr u32 kWarFlagChapterStepWin = 1u << 5;
constexpr u32 kWarFlagListRoot = 1u << 15;

struct S_JOIN_RECORD {
  u8 reserved0[2];
  u16 text;  // entry of menu list 11
  u8 reserved4[6];
  u16 chara;          // 170 or more: none
  u16 entry;          // progress entry (128 or more: none)
  u8 requiredState;   // required entry state
  u8 reserved15;
};
static_assert(sizeof(S_JOIN_RECORD) == 16);
static_assert(offsetof(S_JOIN_RECORD, chara) == 10 && offsetof(S_JOIN_RECORD, requiredState) == 14);

// Read two ways: the chapter steps apply the linked states, flags and war;
// the entry-condition pass tests them (entries, gallery entries, war, bit).
struct S_ENTRY_CONDITION_RECORD {
  u8 kind;  // kind 2 in state 2 moves to 3 when a chapter step wins a war with flag bit 5
  u8 conditionFlags;  // EEntryConditionFlag
  u8 mode;            // 0: all of the fields in range; else any of them
  u8 firstState;    // state for the first linked entry
  u16 firstEntry;   // 65535: none
  u8 secondState;
  u8 reserved7;
  u16 secondEntry;
  u16 flags[2];  // game flags to set (65535: none); as conditions, gallery entries
  u16 war;       // war to win (65535: none)
  u16 progressBit;  // a progress bit the condition tests (128 or more: none)
  u8 reserved18[22];
  i8 notice;  // negative: raises a notice while the entry's state is 2 or more
  u8 reserved41[3];
};
static_assert(sizeof(S_ENTRY_CONDITION_RECORD) == 44);
static_assert(offsetof(S_ENTRY_CONDITION_RECORD, secondEntry) == 8 && offsetof(S_ENTRY_CONDITION_RECORD, war) == 14);
static_assert(offsetof(S_ENTRY_CONDITION_RECORD, notice) == 40 && offsetof(S_ENTRY_CONDITION_RECORD, progressBit) == 16);

// The data leave the place of these bits open; they share byte 1.
enum EEntryConditionFlag : u8 {
  eENTRY_OPEN_AT_NEW_GAME = 0x02,  // with eENTRY_HAS_CONDITION: state 1 at a new game
  eENTRY_HAS_CONDITION = 0x80,     // the entry-condition pass evaluates the record
};

struct S_GOAL_ROW {
  u16 text;        // entry of main list 10
  u16 setup;       // set-up record
  u16 values[2];   // read by the battle set-up
  u8 reserved8[12];
};
static_assert(sizeof(S_GOAL_ROW) == 20);

struct S_GOAL_SETUP_RECORD {
  u16 value;
  u16 sceneEntry;  // the gallery entry the won goal's result plays (at most 245)
  u16 firstChara;
  u16 secondChara;
  u8 flags;  // bit 0: the charas are fixed
  u8 reserved9[3];
};
static_assert(sizeof(S_GOAL_SETUP_RECORD) == 12);

struct S_GOAL_OVERRIDE {
  u16 entry;  // progress entry
  u16 row;
  u16 setup;  // replacement set-up record, in force while the entry's state is 2
  u8 reserved6[2];
};
static_assert(sizeof(S_GOAL_OVERRIDE) == 8);

enum EGoalKind : u16 { eGOAL_COUNTER = 0, eGOAL_EVENT_COUNTER = 1, eGOAL_EXPLORATION = 2, eGOAL_COLLECTION = 3 };

constexpr u32 kGoalMaxLevels = 4;

struct S_GOAL_DEFINITION {
  u8 reserved0[2];
  u16 kind;  // EGoalKind
  u16 event;
  u16 levelCount;  // 1-4
  u16 thresholds[kGoalMaxLevels];  // ascending; the last one used is the cap
  u8 levelRecords[3][8];  // of levels 1-3
};
static_assert(sizeof(S_GOAL_DEFINITION) == 40);
static_assert(offsetof(S_GOAL_DEFINITION, thresholds) == 8 && offsetof(S_GOAL_DEFINITION, levelRecords) == 16);

struct S_UNLOCK_CATEGORY_HEADER {
  u16 title;  // entry of main list 10
  u16 flags;  // kUnlockCategoryWorldFlags are copied into the world state at a new game
};
constexpr u16 kUnlockCategoryWorldFlags = 0x07FF;  // bits 0-10
static_assert(sizeof(S_UNLOCK_CATEGORY_HEADER) == 4);

struct S_UNLOCK_ENTRY {
  u8 category;         // 0-7
  u8 requiredChapter;
  u16 value;           // a scenario id; 150-209 are event values
  u16 persons[6];      // person-index records; the first is the entry's main person
};
static_assert(sizeof(S_UNLOCK_ENTRY) == 16);

struct S_UNLOCK_CHAPTER_RECORD {
  u8 values[11];
  u8 reserved11;
};
static_assert(sizeof(S_UNLOCK_CHAPTER_RECORD) == 12);

struct S_TIP_RECORD {
  u8 reserved0[6];
  u16 person;  // the person the term names (the event director's speaker term)
  u8 reserved8[14];
  u16 unlockChapter;  // 190 or more: never
  u16 chainChapter;   // required chapter of the chain step (above 189: end)
  u16 nextTip;        // above 499: end of chain
  u8 reserved28[4];
};
static_assert(sizeof(S_TIP_RECORD) == 32);

// A help topic is also a pop-up panel entry.
struct S_HELP_TOPIC {
  u16 chapter;  // available from this chapter (190 or more: never by chapter)
  u8 displayOrder;    // 255: not listed
  u8 alwaysReadable;
  u8 reserved4[2];    // 5: the HUD's
  u8 pictures[3];     // per page: picture file 18178 + value; 255 none
  u8 pageTexts[3];    // per page: the help texts' page list; 255 no such page
  u8 tipModes;        // game modes in which it serves as a tip
  u8 reserved13[3];
};
static_assert(sizeof(S_HELP_TOPIC) == 16);

struct S_LIBRARY_PAIR {
  u16 entry;
  u16 category;
};
static_assert(sizeof(S_LIBRARY_PAIR) == 4);

struct S_COLLECTIBLE_RECORD {
  i16 key;  // a scenario's resource number
  u16 value;
};
static_assert(sizeof(S_COLLECTIBLE_RECORD) == 4);

struct S_GALLERY_ENTRY {
  u16 type;  // 0, 1, 2 or 5
  u16 id;    // id within the type
  u8 sceneByte;         // read by the event scene
  i8 sceneFlag;         // a game flag set when an event-script scene starts; -1 none
  u8 sceneStopsMusic;   // an event-script scene stops the music
  u8 reserved7[5];
  u8 movieSubtitles;    // a movie has subtitles (file 17438 + entry)
  u8 movieCompanion;    // a movie's companion event; kNoCompanionEvent none
  i8 movieFlag;         // a game flag set when a movie starts; -1 none
  u8 movieStopsMusic;   // a movie stops the music
  u8 reserved16[4];
  u16 order;  // 65535: not in the gallery
  u8 category;
  u8 reserved23;
};
static_assert(sizeof(S_GALLERY_ENTRY) == 24);
static_assert(offsetof(S_GALLERY_ENTRY, order) == 20);
static_assert(offsetof(S_GALLERY_ENTRY, movieSubtitles) == 12 && offsetof(S_GALLERY_ENTRY, movieStopsMusic) == 15);
constexpr u8 kNoCompanionEvent = 255;

#pragma pack(pop)

// Record numbers (below 256) grouped into fixed lists, each kept in the order
// the records were added; what the list-building set-ups make.
template <u32 Lists, u32 Capacity>
class CRecordLists {
 public:
  static_assert(Capacity <= 256);
  void Clear() {
    for (u8& count : m_counts) count = 0;
  }
  // Each record at most once.
  void Append(u32 list, u32 record) { m_records[list][m_counts[list]++] = static_cast<u8>(record); }
  u32 GetCount(u32 list) const { return list < Lists ? m_counts[list] : 0; }
  // Record k of the list; -1 when k is not below the list's count.
  i32 Get(u32 list, u32 k) const { return k < GetCount(list) ? m_records[list][k] : -1; }

 private:
  u8 m_records[Lists][Capacity] = {};
  u8 m_counts[Lists] = {};
};

// File 7483: 365 scenario records.
class CScenarioTable final : public CDataFileTable {
 public:
  CScenarioTable() : CDataFileTable({7483, kScenarioCount * sizeof(S_SCENARIO_RECORD)}) {}
  const S_SCENARIO_RECORD* GetRecord(u32 scenario) const;  // null for 365 or more
};

// File 7489: chapter headers, 62 wars and 170 join records, with the chapter
// lists built by the set-up.
class CWarTable final : public CDataFileTable {
 public:
  static constexpr u32 kWarOffset = 104;
  static constexpr u32 kJoinOffset = 7048;
  static constexpr u32 kMinSize = kJoinOffset + kJoinRecordCount * sizeof(S_JOIN_RECORD);

  CWarTable() : CDataFileTable({7489, kMinSize}) {}
  // Lists, in file order, each war with a scenario below 365, a chapter below
  // 13 and a negative i16 flag word (the list root bit) under its chapter.
  bool Setup() override;
  void Unload() override;

  const S_WAR_CHAPTER_HEADER* GetChapterHeader(u32 chapter) const;
  const S_WAR_RECORD* GetRecord(u32 war) const;
  const S_JOIN_RECORD* GetJoinRecord(u32 n) const;

  u32 GetChapterListCount(u32 chapter) const { return m_lists.GetCount(chapter); }
  // The war index of the k-th war of chapter list c; -1 when k is not below the list's count.
  i32 GetWarInChapter(u32 chapter, u32 k) const { return m_lists.Get(chapter, k); }
  const S_WAR_RECORD* GetRecordInChapter(u32 chapter, u32 k) const;

  // The first war whose scenario is s; -1 when none.
  i32 FindByScenario(u32 scenario) const;
  // Main list 29's name of the war's scenario; empty for wars without one (texts.cpp).
  const char* GetScenarioName(u32 war) const;
  // Menu list 11's text of join record n; empty without the record (texts.cpp).
  const char* GetJoinRecordText(u32 n) const;
  // The war's fields; 365 and 13 (none) for a war without a record.
  u32 GetScenarioId(u32 war) const;
  u32 GetChapter(u32 war) const;
  // The scenario record of the war's scenario; null when that is 365 or more.
  const S_SCENARIO_RECORD* GetScenarioRecord(u32 war) const;
  // Whether any join record has chara word k.
  bool HasJoinChara(u32 chara) const;
  // The first war (in war order) one of whose four sub-slot keys is `key`
  // (below 170) and that sub-slot; -1 when none. The saved state of the
  // sub-slot tells whether the key has joined.
  i32 FindSubSlotKey(u32 key, u32* outSubSlot) const;
  // Whether that sub-slot's saved state (CWarRecordData) is 1 or more; false
  // when no war has the key.
  bool IsKeyJoined(u32 key) const;

 private:
  CRecordLists<kWarChapterCount, kWarCount> m_lists;
};

// The k-th war of chapter list c of the war table.
i32 GetWarInChapterList(u32 chapter, u32 k);

// File 7492: the conditions of the 128 progress entries.
class CEntryConditionTable final : public CDataFileTable {
 public:
  CEntryConditionTable() : CDataFileTable({7492, kEntryCount * sizeof(S_ENTRY_CONDITION_RECORD)}) {}
  const S_ENTRY_CONDITION_RECORD* GetRecord(u32 entry) const;
};

// File 7490: goal rows, set-up records, overrides and goal definitions.
class CGoalTable final : public CDataFileTable {
 public:
  static constexpr u32 kSetupOffset = 1048;
  static constexpr u32 kRowCapacity = kSetupOffset / sizeof(S_GOAL_ROW);
  static constexpr u32 kOverrideOffset = 1564;
  static constexpr u32 kSetupCount = (kOverrideOffset - kSetupOffset) / sizeof(S_GOAL_SETUP_RECORD);
  static constexpr u32 kOverrideCount = 25;
  static constexpr u32 kDefinitionOffset = 1764;

  CGoalTable() : CDataFileTable({7490, kDefinitionOffset}) {}
  const S_GOAL_ROW* GetRow(u32 row) const;
  const S_GOAL_SETUP_RECORD* GetSetupRecord(u32 n) const;
  const S_GOAL_OVERRIDE* GetOverride(u32 n) const;
  // The definition of goal 0-4 of a row; null beyond the file.
  const S_GOAL_DEFINITION* GetGoal(u32 row, u32 goal) const;
  // The goal's level count, at most 4; 0 without a definition.
  u32 GetLevelCount(u32 row, u32 goal) const;
  // Main list 10's text of goal row n; empty without the row (texts.cpp).
  const char* GetRowText(u32 row) const;
};

// File 7484: category headers, 44 unlock entries and the per-chapter records,
// with one list per category built by the set-up.
class CUnlockListTable final : public CDataFileTable {
 public:
  static constexpr u32 kEntryOffset = 32;
  static constexpr u32 kChapterRecordOffset = kEntryOffset + kUnlockEntryCount * sizeof(S_UNLOCK_ENTRY);

  CUnlockListTable() : CDataFileTable({7484, kChapterRecordOffset}) {}
  // Lists every entry under its category (0-7), in file order.
  bool Setup() override;
  void Unload() override;

  const S_UNLOCK_CATEGORY_HEADER* GetCategoryHeader(u32 category) const;
  const S_UNLOCK_ENTRY* GetEntry(u32 n) const;
  // Null beyond the file.
  const S_UNLOCK_CHAPTER_RECORD* GetChapterRecord(u32 chapter) const;
  u32 GetListCount(u32 category) const { return m_lists.GetCount(category); }
  // From the list's last entry back: the first whose required chapter is at
  // most `chapter`; null when none.
  const S_UNLOCK_ENTRY* FindLatestForChapter(u32 category, u32 chapter) const;

 private:
  CRecordLists<kUnlockCategoryCount, kUnlockEntryCount> m_lists;
};

// File 17545 (file heap): 500 tips.
class CTipTable final : public CDataFileTable {
 public:
  CTipTable() : CDataFileTable({17545, kTipCount * sizeof(S_TIP_RECORD)}, EDataHeap::File) {}
  const S_TIP_RECORD* GetRecord(u32 tip) const;
};

// File 7497: 98 help topics.
class CHelpTopicTable final : public CDataFileTable {
 public:
  CHelpTopicTable() : CDataFileTable({7497, kHelpTopicCount * sizeof(S_HELP_TOPIC)}) {}
  const S_HELP_TOPIC* GetRecord(u32 topic) const;
};

// File 7504: two catalogues of entry-to-category pairs.
class CLibraryTable final : public CDataFileTable {
 public:
  static constexpr u32 kSecondOffset = 280;
  CLibraryTable() : CDataFileTable({7504, kSecondOffset + 200 * sizeof(S_LIBRARY_PAIR)}) {}
  static u32 GetCategoryCount(u32 catalogue) { return catalogue == 0 ? 9 : catalogue == 1 ? 29 : 0; }
  static u32 GetEntryCount(u32 catalogue) { return catalogue == 0 ? 70 : catalogue == 1 ? 200 : 0; }
  const S_LIBRARY_PAIR* GetPair(u32 catalogue, u32 n) const;
};

// File 7505: a record count, then 4-byte records keyed by a scenario's
// resource number, with an index of the first record of keys 0-99.
class CStageCollectibleTable final : public CDataFileTable {
 public:
  static constexpr u32 kRecordOffset = 8;
  static constexpr u32 kRecordsPerScenario = 15;
  static constexpr u16 kNoRecord = 65535;

  CStageCollectibleTable() : CDataFileTable({7505, kRecordOffset}) { ClearIndex(); }
  bool Setup() override;
  void Unload() override;

  u32 GetRecordCount() const;
  const S_COLLECTIBLE_RECORD* GetRecord(u32 n) const;
  // The first record of key 0-99; 65535 when none.
  u16 GetFirstRecord(u32 key) const { return key < kCollectibleKeyCount ? m_firstRecord[key] : kNoRecord; }
  // The scenario's collectibles: an event scenario's count byte; else how
  // many of the 15 records from its key's first record carry the key.
  u32 CountEntries(u32 scenario) const;
  // Whether record n (0-14) from the first record of the scenario's key carries the key.
  bool HasEntry(u32 scenario, u32 n) const;

 protected:
  // The records the count names lie inside the file.
  bool IsValid() const override;

 private:
  void ClearIndex();

  u16 m_firstRecord[kCollectibleKeyCount];
};

enum EGalleryType : u16 { eGALLERY_SCENE = 0, eGALLERY_TYPE1 = 1, eGALLERY_EVENT = 2, eGALLERY_TYPE5 = 5 };

// Files 7495 (246 gallery entries) and 7496 (read by event and menu code).
class CGalleryTable final : public CDataFileTable {
 public:
  CGalleryTable() : CDataFileTable({7495, kGalleryCount * sizeof(S_GALLERY_ENTRY)}, {7496, 0}) {}
  const S_GALLERY_ENTRY* GetEntry(u32 n) const;
  // The first entry of that type with that id; 246 when none.
  u32 Find(u32 type, u32 id) const;
  u32 FindScene(u32 id) const { return Find(eGALLERY_SCENE, id); }
  u32 FindType1(u32 id) const { return Find(eGALLERY_TYPE1, id); }
  u32 FindEvent(u32 id) const { return Find(eGALLERY_EVENT, id); }
  u32 FindType5(u32 id) const { return Find(eGALLERY_TYPE5, id); }
  u32 FindViewerEntry(u32 id) const { return FindType5(id); }
  // The id of entry n when its type is T; otherwise 35, 180, 46 or 20 for
  // T = 0, 1, 2, 5 (65535 for any other T).
  u32 GetIdOfType(u32 type, u32 n) const;
};

extern CScenarioTable g_ScenarioTable;
extern CWarTable g_WarTable;
extern CEntryConditionTable g_EntryConditionTable;
extern CGoalTable g_GoalTable;
extern CGalleryTable g_GalleryTable;
extern CHelpTopicTable g_HelpTopicTable;
extern CLibraryTable g_LibraryTable;
extern CStageCollectibleTable g_StageCollectibleTable;
extern CUnlockListTable g_UnlockListTable;
extern CTipTable g_TipTable;
