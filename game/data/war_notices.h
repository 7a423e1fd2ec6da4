#pragma once
// The new-war notices of the progress section: 32 records of wars that came
// open during play (unlocked) and whether the war map has announced them,
// the chapter lists opened and seen, and the one-time progress grant's flag.
// They live in the progress record's spare tail, so they are saved and
// loaded with it.
#include "platform/types.h"

class CProgressData;

#pragma pack(push, 1)

struct S_WAR_NOTICE {
  u8 entry;  // the war entry (62 or more: none)
  u8 flags;  // kWarNoticeUnlocked, kWarNoticeAnnounced
};

struct S_WAR_NOTICES {
  static constexpr u32 kRecordCount = 32;
  S_WAR_NOTICE records[kRecordCount];
  u16 listsUnlocked;  // bit c: chapter list c was opened
  u16 listsSeen;      // bit c: the war map has shown it since
  u8 grantFlags;      // kProgressGranted once the one-time grant ran
};

#pragma pack(pop)

constexpr u8 kWarNoticeUnlocked = 0x01;
constexpr u8 kWarNoticeAnnounced = 0x02;
constexpr u8 kProgressGranted = 0x01;

// The notices inside the progress record's spare tail.
S_WAR_NOTICES& WarNotices(CProgressData& progress);
S_WAR_NOTICES& WarNotices();  // of g_ProgressData

// A war entry came open: it takes a record (its own, a free one, or the
// oldest announced one) as unlocked and not announced. Entries of 62 or
// more are ignored; with every record waiting to be announced the entry is
// dropped (the map shows it without a notice).
void NoteWarUnlocked(u32 entry);
// A chapter list came open.
void NoteChapterListUnlocked(u32 list);

// The record's war entry, kWarNoticeNone when the record is out of range,
// not unlocked or holds no valid entry.
constexpr u32 kWarNoticeNone = 0xFFFFFFFF;
u32 GetWarNoticeEntry(u32 record);
bool IsWarNoticeUnlocked(u32 record);
bool IsWarNoticeAnnounced(u32 record);
void SetWarNoticeAnnounced(u32 record);
// The opened lists become seen.
void CopyUnlockedListsToSeen();

// The one-time progress grant: the first call of a campaign counts the
// progress counter byte (the battle events' counter) up once and sets the
// grant flag; later calls do nothing. True when it granted.
bool GrantProgressOnce();
