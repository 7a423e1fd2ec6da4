#pragma once
// The data files that describe people: the person file, the chara parameter
// file, the person index file and the chara byte file. Records are read in
// place; fields not named here are defined by their readers elsewhere.
#include "game/data/game_data_table.h"

constexpr u32 kPersonCount = 1934;  // person ids 0-1933
constexpr u32 kGenericPerson = 1934;
constexpr u32 kFirstCustomPerson = 1929;  // 1929-1932
constexpr u32 kCustomPersonShown = 1439;  // shown as custom person 1929
constexpr u32 kCharaRecordCount = 70;     // chara ids 0-69
constexpr u32 kCustomChara = 69;
constexpr u32 kCharaNone = 70;
constexpr u32 kChapterCount = 190;  // a chapter byte of 190 or more sets no condition
constexpr u16 kNamePartCount = 2000;

#pragma pack(push, 1)

struct S_PERSON_RECORD {
  u8 reserved0[4];
  u16 familyName;  // name part; 2000 or more: no name
  u16 givenName;   // equal to familyName: the name is that one part
  u8 reserved8[10];
  u16 appearance;  // appearance record index
  u8 reserved20[6];
  u8 group;  // the class partner keys name (111 or more: none)
  u8 kind;  // see CPersonTable::GetFoldedKind
  u8 reserved28[13];
  u8 setupCleared;  // cleared by the set-up
  u8 reserved42[2];
};
static_assert(sizeof(S_PERSON_RECORD) == 44);
static_assert(offsetof(S_PERSON_RECORD, appearance) == 18 && offsetof(S_PERSON_RECORD, kind) == 27);
static_assert(offsetof(S_PERSON_RECORD, setupCleared) == 41 && offsetof(S_PERSON_RECORD, group) == 26);

struct S_APPEARANCE_RECORD {
  u16 asset;
  u16 portrait;  // image id 16196 + portrait
  u8 reserved4[24];
};
static_assert(sizeof(S_APPEARANCE_RECORD) == 28);

enum EChapterStepKind : u8 {
  eCHAPTER_STEP_GALLERY = 0,  // sets game flag 307 + value
  eCHAPTER_STEP_ENTRY_1 = 1,  // progress entry state 1 -> 2
  eCHAPTER_STEP_ENTRY_2 = 2,  // 2 -> 3
  eCHAPTER_STEP_ENTRY_3 = 3,  // 3 -> 4
  eCHAPTER_STEP_WAR = 4,      // wins war `value`
};

struct S_CHAPTER_STEP_RECORD {
  u8 head[5];  // bytes 0, 1, 3 and 4 are read by the progress record and the slot headers
  u8 stepKind;
  u16 value;      // gallery entry, progress entry or war index
  u16 flags[4];   // game flags set once the step lies behind (65535: none)
  u8 reserved16[8];
  u16 chapterFlags;  // EChapterFlag bits
  u8 reserved26[2];
};
static_assert(sizeof(S_CHAPTER_STEP_RECORD) == 28);
static_assert(offsetof(S_CHAPTER_STEP_RECORD, stepKind) == 5 && offsetof(S_CHAPTER_STEP_RECORD, flags) == 8);
static_assert(offsetof(S_CHAPTER_STEP_RECORD, chapterFlags) == 24);

enum EChapterFlag : u16 {
  eCHAPTER_ACHIEVEMENTS_LOCKED = 0x0002,
  eCHAPTER_REFRESH_SITES = 0x0010,
  eCHAPTER_STOP = 0x4000,  // the chapter advance does not leave this chapter
  eCHAPTER_STEP = 0x8000,  // a chapter the advance can reach
};

// The story's view of a chapter-step record (the same 28 bytes): the scene
// entries the story-scenes state plays, the routing target and its flags.
constexpr u32 kStorySceneCount = 4;
constexpr u16 kStorySceneNone = 246;  // scene entries of 246 or more are skipped
enum EStoryStepKind : u8 {
  eSTORY_STEP_CHAPTER = 0,  // value: a chapter (unlock category)
  eSTORY_STEP_WAR = 1,      // value: a war number
  eSTORY_STEP_ENDING = 2,   // 3 or more: no target
};
enum EStoryStepFlag : u16 {
  eSTORY_STEP_ALT_MUSIC = 0x0001,     // the war map plays track 122 instead of 123
  eSTORY_STEP_FORCE_TARGET = 0x0004,  // take the target even for kind 3 or more
  eSTORY_STEP_SEQUENCE_FLAG = 0x0010, // sets sequence flag bit 40
};
struct S_STORY_STEP {
  u16 scenes[kStorySceneCount];  // bytes 8-15
  u16 value;                     // byte 16
  u16 flags;                     // byte 24: EChapterFlag and EStoryStepFlag bits
  u8 kind;                       // byte 18, EStoryStepKind
};
// The story step `step` (0-189) of the loaded person table; false for a step
// outside the table or without it.
[[nodiscard]] bool GetStoryStepRecord(u32 step, S_STORY_STEP* out);

struct S_COLLECTION_ENTRY {
  u8 setAtNewGame;  // non-zero: game flag i is set at a new game
  u8 reserved1[3];
  u16 collectionId;  // 65535: empty entry; as a music record, its display position
  u8 listed;         // bit 0: a music record listed on the music selection page
  u8 reserved7;
};
static_assert(sizeof(S_COLLECTION_ENTRY) == 8);

constexpr u32 kStatCount = 5;

struct S_CHARA_RECORD {
  u16 person;
  u8 reserved2[4];
  u16 minStats[kStatCount];  // at level 1
  u16 maxStats[kStatCount];  // at level 99
  u8 startRankB;   // the growth record's byte 53 at reset
  u8 reserved27[2];
  u8 weaponOwner;  // roster index whose weapons the chara uses
  u8 charaClass;   // 0-3; the growth record's type
  u8 startLevel;   // copied between records by the set-up
  u8 baseLevelCap;  // level cap of stage 0 (at most 50 applies)
  u8 reserved33;
  u8 linkedChara;     // 70 or more: none; also the variant group
  u8 recruitCost;     // points
  u8 recruitChapter;  // chapter from which the chara can be recruited
  u8 firstChapter;    // chapter from which the chara can be chosen (255: never)
  u8 lastChapter;     // no longer chosen from here while game flag 14151 is clear
  u8 sortKey;
  u16 title;  // name part (65535: none); also the order word of a link group's variants
  u8 flags;   // bit 0 recruitable (shares growth), bit 1 no training, bit 2 roster flag bit 5 at reset
  u8 reserved43;
};
static_assert(sizeof(S_CHARA_RECORD) == 44);
static_assert(offsetof(S_CHARA_RECORD, minStats) == 6 && offsetof(S_CHARA_RECORD, maxStats) == 16);
static_assert(offsetof(S_CHARA_RECORD, startRankB) == 26 && offsetof(S_CHARA_RECORD, startLevel) == 31);
static_assert(offsetof(S_CHARA_RECORD, weaponOwner) == 29 && offsetof(S_CHARA_RECORD, linkedChara) == 34);
static_assert(offsetof(S_CHARA_RECORD, title) == 40 && offsetof(S_CHARA_RECORD, flags) == 42);

constexpr u32 kCharaFlagRecruitable = 1u << 0;
constexpr u32 kCharaFlagNoTraining = 1u << 1;
constexpr u32 kCharaFlagStartsInParty = 1u << 2;

constexpr u32 kWeaponAbsent = 0xFFFFFFFFu;

struct S_WEAPON_RECORD {
  u32 word;  // 0xFFFFFFFF: no weapon under this id
  u8 reserved4[4];
  u16 fileWord;  // an add-on weapon's data file is 16,409 + this word
  u8 weaponClass;
  u8 flags;  // bit 6: add-on weapon
};
static_assert(sizeof(S_WEAPON_RECORD) == 12);
static_assert(offsetof(S_WEAPON_RECORD, fileWord) == 8 && offsetof(S_WEAPON_RECORD, weaponClass) == 10);

constexpr u32 kWeaponFlagAddOn = 1u << 6;

// A weapon set: the key is the weapon id.
struct S_CHARA_KEYED_RECORD {
  u16 key;
  u8 kinds[8];   // attribute kinds
  u8 levels[8];  // attribute levels
  u8 reserved18[2];
};
static_assert(sizeof(S_CHARA_KEYED_RECORD) == 20);

struct S_SLOT_KIND_DESCRIPTOR {
  u32 price;     // of a slot record of this kind in the shop
  u8 flags;      // ESlotKindFlag; the data leave its place open
  u8 values[3];  // copied into the roster's slot records of this kind
  u8 chapter;    // offered from this chapter (190 or more: always)
  u8 place;      // where it is offered
  u8 reserved10[2];
};
static_assert(sizeof(S_SLOT_KIND_DESCRIPTOR) == 12 && offsetof(S_SLOT_KIND_DESCRIPTOR, flags) == 4);

enum ESlotKindFlag : u8 {
  eSLOT_KIND_ABILITY_0 = 0x01,  // bits 0-2: the slot record's three ability bytes
  eSLOT_KIND_ABILITY_1 = 0x02,
  eSLOT_KIND_ABILITY_2 = 0x04,
  eSLOT_KIND_AT_NEW_GAME = 0x10,  // with 0x80: added to the roster at a new game
  eSLOT_KIND_EXTRA_CONTENT = 0x40,  // comes with installed extra content
  eSLOT_KIND_LISTED = 0x80,
};

struct S_ATTRIBUTE_CURVE {
  u16 firstValue;  // at level 1
  u16 topValue;    // at the top level
  u8 curveKind;    // 0: top level 99; 1 or 2: top level 20
  u8 iconIndex;    // the attribute's icon: common UI sprite 198 + this
  u8 reserved6[2];
};
static_assert(sizeof(S_ATTRIBUTE_CURVE) == 8 && offsetof(S_ATTRIBUTE_CURVE, iconIndex) == 5);

struct S_CHARA_STAGE_RECORD {
  u8 chapter;    // 190 or more: none
  u8 stageKind;  // 8 or more: any
  u8 reserved2[6];
};
static_assert(sizeof(S_CHARA_STAGE_RECORD) == 8);

struct S_PERSON_INDEX_RECORD {
  u16 chainStart;  // a record of the same person's chain (below 204)
  u16 person;  // below 69: a playable chara's person
  u8 reserved4[44];
};
static_assert(sizeof(S_PERSON_INDEX_RECORD) == 48);

struct S_VOICE_LINE_SET {
  u16 voices[6];  // one per situation 0-5
};
static_assert(sizeof(S_VOICE_LINE_SET) == 12);

struct S_VOICE_ENTRY {
  u16 voice;
  u16 personIndex;
  u8 reserved4;
  u8 voiceKind;  // 0: silent
  u8 reserved6[6];
};
static_assert(sizeof(S_VOICE_ENTRY) == 12);

#pragma pack(pop)

// File 7479: persons, appearances, the chapter steps and the collection list.
class CPersonTable final : public CDataFileTable {
 public:
  static constexpr u32 kAppearanceOffset = 94576;
  static constexpr u32 kAppearanceCount = 819;  // up to the chapter steps
  static constexpr u32 kChapterStepOffset = 117508;
  static constexpr u32 kCollectionOffset = 122828;
  static constexpr u32 kCollectionCount = 129;
  static constexpr u32 kSetupByteOffsets[4] = {116810, 116822, 116834, 116846};
  static constexpr u32 kMinSize = kCollectionOffset + kCollectionCount * sizeof(S_COLLECTION_ENTRY);

  CPersonTable() : CDataFileTable({7479, kMinSize}) {}
  // Clears byte 41 of every person and sets the four set-up bytes to 20.
  bool Setup() override;

  // Null outside 0-1933 or when not loaded.
  const S_PERSON_RECORD* GetRecord(u32 person) const;
  // The battle rebuilds the rows of its player persons (1929-1932) from the
  // players' unit records; null like GetRecord.
  S_PERSON_RECORD* GetMutableRecord(u32 person);
  const S_APPEARANCE_RECORD* GetAppearance(u32 index) const;
  const S_CHAPTER_STEP_RECORD* GetChapterStep(u32 chapter) const;
  const S_COLLECTION_ENTRY* GetCollectionEntry(u32 n) const;

  // Byte 27; with `fold`, kinds 75-78 read 59, 79-82 read 60, 83-84 read 61.
  static u8 GetFoldedKind(const S_PERSON_RECORD* record, bool fold);
  // The person id of a record of this table; -1 for any other pointer.
  i32 IndexOf(const S_PERSON_RECORD* record) const;
};

// The cost scales and level thresholds of the camp's upgrades.
enum ECharaCostScale : u8 { eCOST_RANK_A, eCOST_RANK_B, eCOST_RANK_C, eCOST_RANK_D, eCOST_FACILITY };
enum ECharaThresholdScale : u8 { eTHRESHOLD_RANK_D, eTHRESHOLD_THREE_STEP, eTHRESHOLD_FIVE_STEP };

// File 7480: playable charas, weapons, slot kinds, attributes, costs and thresholds.
class CCharaParamTable final : public CDataFileTable {
 public:
  static constexpr u32 kWeaponOffset = 3136;
  static constexpr u32 kWeaponCount = 363;
  static constexpr u32 kKeyedOffset = 7492;
  static constexpr u32 kKeyedCount = 268;
  static constexpr u32 kSlotKindOffset = 12852;
  static constexpr u32 kSlotKindCount = 26;  // kinds 16-25 belong to add-on content
  static constexpr u32 kAttributeOffset = 13164;
  static constexpr u32 kAttributeKindCount = 46;
  static constexpr u32 kStageOffset = 28119;
  static constexpr u32 kStageCount = 15;
  static constexpr u32 kValueWordOffset = 28564;
  static constexpr u32 kMinSize = kValueWordOffset + 8;  // through value word 1
  // The growth tables. The data leave their place open; they lie in the
  // unnamed stretch between the attribute curves and the cost tables.
  static constexpr u32 kLevelExpOffset = 13600;       // u32 E(1)..E(99): experience that ends level L
  static constexpr u32 kMaxLevel = 99;
  static constexpr u32 kWeaponGradeOffset = 14000;    // u8 [class 0-15][rank 0-5]
  static constexpr u32 kWeaponGradeClasses = 16;
  static constexpr u32 kWeaponGradeRanks = 6;
  static constexpr u32 kTypeMinimumOffset = 14096;    // u8 [type 0-3][rank byte 0-3]
  static constexpr u32 kCharaTypeCount = 4;
  static constexpr u32 kCustomStatOffset = 14112;     // [type 0-3] {u16 min[5], u16 max[5]}
  static constexpr u32 kFriendshipThresholdOffset = 14192;  // u16
  static constexpr u32 kLimitChapterOffset = 14194;   // u8: clears progress notice bit 84
  // Per chara 0-68 thirteen u16 voice numbers: the default voice, then the
  // pair voices of partner keys 0-11 (65535: none).
  static constexpr u32 kCharaVoiceOffset = 14196;
  static constexpr u32 kCharaVoiceCount = 13;
  static constexpr u16 kNoVoice = 65535;

  CCharaParamTable() : CDataFileTable({7480, kMinSize}) {}
  // Copies the start level (byte 31) between the records that share it.
  bool Setup() override;

  const S_CHARA_RECORD* GetRecord(u32 chara) const;  // 0-69
  const S_WEAPON_RECORD* GetWeapon(u32 weapon) const;  // 0-362
  // False for ids without a record and for records whose word is 0xFFFFFFFF.
  bool IsWeaponPresent(u32 weapon) const;
  static u8 GetWeaponClass(const S_WEAPON_RECORD* weapon) { return weapon->weaponClass; }
  const S_CHARA_KEYED_RECORD* GetKeyedRecord(u32 n) const;
  const S_SLOT_KIND_DESCRIPTOR* GetSlotKind(u32 kind) const;
  const S_ATTRIBUTE_CURVE* GetAttributeCurve(u32 kind) const;
  const S_CHARA_STAGE_RECORD* GetStageRecord(u32 n) const;
  // Rank D levels 1-11, rank A 2-3, rank B 1-5, rank C 1-6, facility 1-2; 0 outside.
  u16 GetCost(ECharaCostScale scale, u32 level) const;
  // Rank D thresholds 0-9, the three-step scale's 0-1, the five-step scale's 0-4; 0 outside.
  u8 GetThreshold(ECharaThresholdScale scale, u32 k) const;
  // The u32 at 28564 + 4n for n from 1; 0 when the file does not reach it.
  u32 GetValueWord(u32 n) const;
  // The field event words from the same place, word 0 (the talk distance)
  // included: the u32 at 28564 + 4n; 0 when the file does not reach it.
  u32 GetFieldWord(u32 n) const;

  // The person of the chara's record, or of its linked chara when `follow`
  // is set, the chara is below 69 and the link below 70; 1934 without a record.
  u32 GetRecordId(u32 chara, bool follow) const;
  // Byte 29; 255 for charas without a record.
  u8 GetWeaponOwner(u32 chara) const;
  // E(level) for levels 1-99; 0 outside or when not loaded.
  u32 GetLevelExp(u32 level) const;
  // 0 for a class or rank outside the table.
  u8 GetWeaponGrade(u32 weaponClass, u32 rank) const;
  // The minimum of rank byte k (0-3) for chara type `type`; 0 outside.
  u8 GetTypeMinimum(u32 type, u32 k) const;
  // The custom chara's min (max false) or max row for `type`; 0 outside.
  u16 GetCustomStat(u32 type, bool max, u32 k) const;
  u16 GetFriendshipThreshold() const;
  u8 GetLimitChapter() const;
  // Voice n (0 the default, 1 + k pair voice k) of chara 0-68; 65535 for
  // other charas, n above 12 or a table that is not loaded.
  u16 GetCharaVoice(u32 chara, u32 n) const;
};

// File 7487: the 204 persons the world state tracks, voice-line sets and voice entries.
class CPersonIndexTable final : public CDataFileTable {
 public:
  static constexpr u32 kRecordCount = 204;
  static constexpr u32 kVoiceLineSetOffset = 9792;
  static constexpr u32 kVoiceLineSetCount = 19;
  static constexpr u32 kVoiceEntryOffset = 10020;
  static constexpr u32 kVoiceEntryCount = 857;
  static constexpr u32 kMinSize = kVoiceEntryOffset + kVoiceEntryCount * sizeof(S_VOICE_ENTRY);

  CPersonIndexTable() : CDataFileTable({7487, kMinSize}) {}
  bool Setup() override { return CGameDataTable::Setup(); }

  const S_PERSON_INDEX_RECORD* GetRecord(u32 n) const;
  // The person of record n; 1934 (the generic person) without a record.
  u32 GetPersonId(u32 n) const;
  // The playable chara of record n's person; 70 when none.
  u32 GetCharaId(u32 n) const;
  // The record of chara c's person (persons 0-99 and 1439 only); -1 when none.
  i32 FindByChara(u32 chara) const;
  // The first record naming the person; -1 when none.
  i32 FindByPerson(u32 person) const;
  const S_VOICE_LINE_SET* GetVoiceLineSet(u32 n) const;
  const S_VOICE_ENTRY* GetVoiceEntry(u32 n) const;
};

// File 7494: 70 records of 12 bytes, one per chara.
class CCharaByteTable final : public CDataFileTable {
 public:
  static constexpr u32 kRecordSize = 12;
  CCharaByteTable() : CDataFileTable({7494, kCharaRecordCount * kRecordSize}) {}
  // Byte m of the chara's record; 111 for charas above 69, m of 12 or more,
  // a byte of 255 or a table that is not loaded.
  u8 GetByte(u32 chara, u32 m) const;
};

// The story class (0-6) of a playable chara: the voice lines a field
// character greets that chara's leader with; 6 for every other chara.
[[nodiscard]] u32 GetCharaStoryClass(u32 chara);
// The story class of person-index record n's chara (6 without one).
[[nodiscard]] u32 GetPersonIndexStoryClass(u32 n);

extern CPersonTable g_PersonTable;
extern CCharaParamTable g_CharaParamTable;
extern CPersonIndexTable g_PersonIndexTable;
extern CCharaByteTable g_CharaByteTable;

// Byte m of chara's record of the chara byte file (see CCharaByteTable::GetByte).
u8 GetCharaTableByte(u32 chara, u32 m);

// Mounts 0-15 are built of model 828 and up to six part models named by
// bytes 3-8 of the mount's row of the chara byte file (255: none).
constexpr u32 kMountPartSlots = 6;
constexpr u32 kMountRowCount = 16;
// The part-model ids of mount `mount`'s row in byte order, none skipped;
// 0 for a mount past the rows or a table that is not loaded.
[[nodiscard]] u32 GetMountPartIds(u32 mount, u32 (&out)[kMountPartSlots]);
