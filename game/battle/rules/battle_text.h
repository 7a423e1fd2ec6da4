#pragma once
// The battle's texts: one bank for each event file (messages, numbered lines,
// speaker and dialogue lines, the dialogue table) and the four blocks of the
// general battle line file, with the formatter that expands their mark-up
// (name tags coloured for the text engine, name modifiers, map references).
//
// Every store is a private copy of bytes read from outside: the loaders check
// the tables of the file, and every fetch checks the list it reads (entry
// offsets inside the section, a terminating zero before its end), so a
// malformed file gives no text rather than a read past its copy.
#include <cstddef>
#include <span>

#include "engine/core/memory.h"
#include "platform/types.h"

struct COfficer;

// The separator of a text's further parts (U+FF20, full-width commercial at).
inline constexpr char kTextPartMark[] = "\xEF\xBC\xA0";
constexpr u32 kBattleLineFileId = 17894;
constexpr u32 kMapRefMax = 16;
constexpr u32 kDialogueRecordMax = 512;
constexpr u32 kTextArgCount = 16;
constexpr u32 kPersonGroupMax = 111;

// Text engine colour control and the colours the battle texts use.
constexpr u8 kColourStart = 12;
constexpr u8 kColourEnd = 16;
constexpr u8 kColourSide0 = 24;
constexpr u8 kColourPlace = 27;

enum EMapRefKind : u32 {
  eMRK_OFFICER = 2,
  eMRK_LARGE_POINT = 3,
  eMRK_SMALL_POINT = 4,
  eMRK_GRID_CELL = 15,
};

struct SMapRef {
  u32 id = 0, kind = 0, flag = 0, a = 0, b = 0;
  bool operator==(const SMapRef&) const = default;
};

struct SMapRefList {
  u32 count = 0;
  SMapRef refs[kMapRefMax];
  // False when full or when an equal reference is held.
  bool Add(const SMapRef& ref);
};

// The stored form of a map-reference block (kept as it is in the event snapshot).
struct SMapRefBlock {
  u32 count = 0;
  u32 pad[3] = {};
  struct {
    u32 id, kind, flag, a, b;
    u32 pad[3];
  } refs[kMapRefMax] = {};
};
static_assert(sizeof(SMapRefBlock) == 528);

// Seven u32: kind (1: a defeat dialogue), the causing force's playable
// character, the person it concerns, four words for the caller.
struct SDialogueRecord {
  u32 kind;
  u32 chara;
  u32 person;
  u32 words[4];
};
static_assert(sizeof(SDialogueRecord) == 28);

// A caller's output buffer. Writers always terminate it and cut what does not fit.
struct STextOut {
  char* text = nullptr;
  u32 size = 0;
};

// A battle message: entry id and flag in, the rest out.
struct SBattleTextMessage {
  u32 entry = 0;
  bool dropNewlines = false;
  STextOut main, second, third;  // second.text becomes null without a second part
  i32 number1 = 0, number2 = 0;
  SMapRefList mapRefs;
  i32 numbers[7] = {0, -1, -1, -1, -1, -1, -1};
  i32 voice = -1;
};

// One text's formatting: officer references 0, 1, 3, 4, 5 (-1 none) for "AG";
// reference 2 selects an event counter.
struct SBattleTextContext {
  u32 entry = 0;  // the numbered line to fetch
  i32 refs[6] = {-1, -1, -1, -1, -1, -1};
  bool dropNewlines = false;
  bool givenName = false, familyName = false;
  STextOut out;
  SMapRefList mapRefs;
  i32 lineNumber = 0, extraNumber = 0;
};

// A general battle line.
struct SBattleLineRequest {
  u32 kind = 0;   // 0-3: the line block
  u32 entry = 0;
  i32 officer = -1;  // 0-143, or -1 for `person`
  u32 person = 1934;
  const char* args[kTextArgCount] = {};
  bool argUsed[kTextArgCount] = {};
  bool dropNewlines = false;
  i32 lineNumber = 0, extraNumber = 0;
  STextOut out;
  SMapRefList mapRefs;  // filled by FormatBriefing
};

// A speaker or dialogue line: the leading number is the speaker's person.
struct SSpeakerLine {
  u32 entry = 0;
  u32 speaker = 0;
  i32 voice = -1;
  STextOut out;
};

// One group of the briefing record: a line of block 2, eight officers and a
// large stage point (255: none).
struct SBriefingGroup {
  u32 line;
  u32 officers[8];
  u32 point;
};

// The fifteen name tags, by index.
enum EBattleTextTag : u32 {
  eBTT_PT, eBTT_SD, eBTT_CP, eBTT_PL, eBTT_GT, eBTT_AG, eBTT_DE, eBTT_WL,
  eBTT_WA, eBTT_UT, eBTT_QP, eBTT_DC, eBTT_DF, eBTT_FS, eBTT_PY, eBTT_COUNT,
};

class CBattleTextManager {
 public:
  static constexpr u32 kSectionCount = 5;
  static constexpr u32 kLineBlockCount = 4;

  // A manager from `allocator`; null when the allocation fails. Its owner
  // (the battle event system) puts it in g_pBattleTextManager.
  [[nodiscard]] static CBattleTextManager* Make(orgl::IMemoryAllocator* allocator);
  // Frees the banks, their sections, the line blocks and the manager, out of
  // its slot already; null does nothing.
  static void Free(CBattleTextManager* manager);

  // Made through Make only.
  explicit CBattleTextManager(orgl::IMemoryAllocator* allocator) : m_allocator(allocator) {}
  CBattleTextManager(const CBattleTextManager&) = delete;
  CBattleTextManager& operator=(const CBattleTextManager&) = delete;

  // `count` bank records with every section empty (earlier banks are freed).
  [[nodiscard]] bool AllocBanks(u32 count);
  u32 GetBankCount() const { return m_bankCount; }
  // Copies the five sections and the dialogue table of one event file. False,
  // with the bank left empty, for a bank out of range, a failed allocation, or
  // a file whose section or table bounds leave it. A table of more than 512
  // records keeps its first 512.
  [[nodiscard]] bool LoadBank(std::span<const u8> file, u32 bank);
  // Copies the four blocks of the battle line file (empty blocks are not
  // copied); false when the header or a block leaves the file. An empty file
  // changes nothing.
  [[nodiscard]] bool LoadLineBlocks(std::span<const u8> file);
  void ReleaseBanks();
  void ReleaseLineBlocks();

  // Section 2; 0 (nothing written) for a missing section or entry.
  u32 FetchMessage(SBattleTextMessage& message, u32 bank) const;
  // Section 0: the four-digit line number, the extra number after the mark,
  // the rest formatted with the caller's context.
  u32 FetchNumberedLine(SBattleTextContext& context, u32 bank) const;
  bool FetchSpeakerLine(SSpeakerLine& line, u32 bank) const { return FetchSpeaker(line, bank, 1); }
  bool FetchDialogueLine(SSpeakerLine& line, u32 bank) const { return FetchSpeaker(line, bank, 3); }
  const SDialogueRecord* GetDialogueRecord(u32 index, u32 bank) const;
  u32 GetDialogueRecordCount(u32 bank) const;
  // A general battle line by kind and entry.
  bool FetchLine(SBattleLineRequest& request) const;
  // Fetches the group's line (kind 2) with its officers' names and its point
  // as arguments and lists a map reference for each argument the text used.
  bool FormatBriefing(SBattleLineRequest& request, const SBriefingGroup& group) const;

  // Expands one text (up to its end or the part mark) into context.out; 0 for
  // a null source.
  static u32 FormatText(const char* source, SBattleTextContext& context);
  // Writes the tag's text at `out` (terminated); the length written.
  static u32 SubstituteTag(STextOut out, const SBattleTextContext& context, u32 tag, u32 argument);
  static bool TagMakesMarker(u32 tag, u32 argument);
  static void AddMarkerRef(SBattleTextContext& context, u32 tag, u32 argument, bool death);
  static void FormatOfficerName(STextOut out, const COfficer* officer, bool coloured, bool given, bool family);
  static void GetOfficerName(STextOut out, u32 officer, bool coloured, bool given, bool family);
  static void GetSideName(STextOut out, u32 side, bool scenarioTable, bool coloured);
  static void GetSmallPointName(STextOut out, u32 point, u32 form);
  static void GetLargePointName(STextOut out, u32 point, u32 form);

  // Filled and emptied by the event actions; copied into the event snapshot.
  SMapRefBlock& PendingMapRefs() { return m_pendingRefs; }

 private:
  struct SBlock {
    u8* data = nullptr;
    u32 size = 0;
  };
  struct SBank {
    SBlock sections[kSectionCount];
    SDialogueRecord* dialogues = nullptr;
    u32 dialogueCount = 0;
  };

  bool CopyBlock(SBlock& block, std::span<const u8> file, i32 offset, u32 size);
  void FreeBlock(SBlock& block);
  const char* SectionText(u32 bank, u32 section, u32 entry) const;
  bool FetchSpeaker(SSpeakerLine& line, u32 bank, u32 section) const;

  orgl::IMemoryAllocator* m_allocator;
  SBank* m_banks = nullptr;
  u32 m_bankCount = 0;
  SBlock m_lineBlocks[kLineBlockCount];
  SMapRefBlock m_pendingRefs;
};

// The one text manager; null while none exists.
extern CBattleTextManager* g_pBattleTextManager;

// The officer table's record in use at index; null otherwise.
const COfficer* GetBattleOfficer(u32 index);

// The name sources of the game data: a person's name (part 1 given, 2
// family, else full), the name record of a force's player and a playable
// character's name. The program's names; tests and fuzzers set their own.
void GameDataPersonName(u32 person, u32 part, char* out, u32 outSize);
void GameDataPlayerName(u32 force, u32 part, char* out, u32 outSize);
void GameDataCharaName(u32 chara, char* out, u32 outSize);

// Cuts the text at its first part mark; the number after it, or -1 (also for
// "DummyVoice" or without a mark).
i32 ReadVoiceNumber(char* text);
// Encloses the text in the colour control (12, colour, text, 16), cutting
// the text to fit.
void WrapColour(STextOut text, u8 colour);
// Text list entry: u32 count, then {i32 offset from the list, u32}; null when
// the entry, its offset or its terminating zero leaves the `size` bytes.
const char* ReadTextListEntry(const u8* list, u32 size, u32 entry);
u32 ReadTextListCount(const u8* list, u32 size);
