/*
 * Keeps the notices of newly opened wars and chapter lists inside the progress record's spare
 * bytes. Every function goes through WarNotices, so there is no second copy to keep in step. A war
 * is noted as unlocked, later marked as announced, and from then on its record may be reused for
 * another war.
 */
#include "game/data/war_notices.h"

#include <cstring>

#include "game/data/progress_data.h"
#include "game/data/war_records.h"

// 32 records of 2 bytes, two 16-bit masks and one flag byte make 64 + 4 + 1 = 69. This layout is
// saved with the progress record, so moving a field would misread existing saves.
static_assert(sizeof(S_WAR_NOTICES) == 69);
static_assert(sizeof(S_WAR_NOTICES) <= sizeof(CProgressData::m_reserved30976),
              "the notices fit the progress record's spare tail");
// The spare tail is a byte array, so the struct laid over it must not need stricter alignment.
static_assert(alignof(S_WAR_NOTICES) == 1);

S_WAR_NOTICES& WarNotices(CProgressData& progress) {
  return *reinterpret_cast<S_WAR_NOTICES*>(progress.m_reserved30976);
}

S_WAR_NOTICES& WarNotices() { return WarNotices(g_ProgressData); }

void NoteWarUnlocked(u32 entry) {
  if (entry >= CWarRecordData::kWarCount) return;
  S_WAR_NOTICES& n = WarNotices();
  S_WAR_NOTICE* free = nullptr;
  S_WAR_NOTICE* announced = nullptr;
  // The loop runs through all records before one is taken, because the same war may be noted in a
  // record after the first free one. A war already noted keeps its flags, announced or not.
  for (S_WAR_NOTICE& r : n.records) {
    if ((r.flags & kWarNoticeUnlocked) && r.entry == entry) return;  // already noted
    if (!(r.flags & kWarNoticeUnlocked)) {
      if (!free) free = &r;
    } else if ((r.flags & kWarNoticeAnnounced) && !announced) {
      announced = &r;
    }
  }
  // A free record goes first, then the announced one with the lowest index; records still waiting
  // are not overwritten.
  S_WAR_NOTICE* slot = free ? free : announced;
  if (!slot) return;
  // The flags are assigned, not added, which clears the announced mark of the record's former war.
  slot->entry = static_cast<u8>(entry);
  slot->flags = kWarNoticeUnlocked;
}

void NoteChapterListUnlocked(u32 list) {
  // List 3 sets bit 3, the value 8; the highest list, 12, still fits the 16-bit mask.
  if (list < CWarRecordData::kListCount) WarNotices().listsUnlocked |= static_cast<u16>(1u << list);
}

namespace {
const S_WAR_NOTICE* Record(u32 record) {
  return record < S_WAR_NOTICES::kRecordCount ? &WarNotices().records[record] : nullptr;
}
}  // namespace

u32 GetWarNoticeEntry(u32 record) {
  const S_WAR_NOTICE* r = Record(record);
  if (!r || !(r->flags & kWarNoticeUnlocked) || r->entry >= CWarRecordData::kWarCount) return kWarNoticeNone;
  return r->entry;
}

bool IsWarNoticeUnlocked(u32 record) { return GetWarNoticeEntry(record) != kWarNoticeNone; }

bool IsWarNoticeAnnounced(u32 record) {
  const S_WAR_NOTICE* r = Record(record);
  return r && (r->flags & kWarNoticeAnnounced) != 0;
}

void SetWarNoticeAnnounced(u32 record) {
  if (record < S_WAR_NOTICES::kRecordCount) WarNotices().records[record].flags |= kWarNoticeAnnounced;
}

void CopyUnlockedListsToSeen() {
  S_WAR_NOTICES& n = WarNotices();
  // Seen bits add up and the unlocked bits stay set, so a list that is in the first mask but not
  // the second is the one still new.
  n.listsSeen |= n.listsUnlocked;
}

bool GrantProgressOnce() {
  S_WAR_NOTICES& n = WarNotices();
  if (n.grantFlags & kProgressGranted) return false;
  n.grantFlags |= kProgressGranted;
  g_ProgressData.CountUpEvent();
  return true;
}
