/*
 * Answers the glossary screens' questions from the raw bytes of the tip table, the game flags and
 * the record text bank. Each query checks its term or page number first, so a number out of range
 * yields false, 0, kCategoryCount or an empty string. Nothing is cached here, so answers follow
 * the table and flags of the moment. MarkRead is the one function that writes: it updates the
 * flags, then recounts all terms for the achievements.
 */
#include "game/menu/system/glossary_data.h"

#include "game/data/campaign_data.h"
#include "game/data/campaign_services.h"
#include "game/data/game_flags.h"
#include "game/data/text_bank.h"

namespace glossary {
namespace {

constexpr u32 kTermRecordBytes = 32;
constexpr u32 kPageRecordBytes = 4;
constexpr u32 kPagesOffset = kTermCount * kTermRecordBytes;
constexpr u32 kGroupOffset = 22, kCategoryOffset = 30;
constexpr u32 kNameList = 1, kPageList = 0;
constexpr u32 kFiftyRead = 50;

// Little-endian, put together byte by byte so that the record needs no alignment.
u32 ReadU16(const u8* p) { return static_cast<u32>(p[0]) | static_cast<u32>(p[1]) << 8; }

// The term record's bytes, null outside the loaded file.
const u8* TermRecord(u32 term) {
  if (term >= kTermCount) return nullptr;
  return reinterpret_cast<const u8*>(g_TipTable.GetRecord(term));
}

}  // namespace

bool IsKnown(u32 term) { return term < kTermCount && IsGameFlagSet(kKnownFlag + term); }
bool IsRead(u32 term) { return term < kTermCount && IsGameFlagSet(kReadFlag + term); }
bool IsNew(u32 term) { return term < kTermCount && IsGameFlagSet(kNewFlag + term); }

u32 GetCategory(u32 term) {
  const u8* record = TermRecord(term);
  if (!record) return kCategoryCount;
  const u32 category = ReadU16(record + kCategoryOffset);
  return category < kCategoryCount ? category : kCategoryCount;
}

u32 CollectPages(u32 term, u32 pages[kMaxTermPages]) {
  const CDataFile& file = g_TipTable.GetFile();
  if (term >= kTermCount || !file.GetData()) return 0;
  const u64 size = file.GetSize();
  const u8* data = file.GetData();
  u32 count = 0;
  for (u32 page = 0; page < kPageRecordCount && count < kMaxTermPages; ++page) {
    const u64 at = kPagesOffset + static_cast<u64>(page) * kPageRecordBytes;
    // A record cut off by the end of the file is not read: with 16006 bytes, page 0 ends at 16004
    // and fits, page 1 would end at 16008 and stops the scan.
    if (at + kPageRecordBytes > size) break;
    if (ReadU16(data + at) == term) pages[count++] = page;
  }
  return count;
}

const char* GetTermName(u32 term) {
  const char* name = term < kTermCount ? g_RecordTextBank.GetText(kNameList, term) : nullptr;
  return name ? name : "";
}

const char* GetPageText(u32 page) {
  const char* text = page < kPageRecordCount ? g_RecordTextBank.GetText(kPageList, page) : nullptr;
  return text ? text : "";
}

void MarkRead(u32 term) {
  if (term >= kTermCount) return;
  SetGameFlag(kReadFlag + term, 1);
  // Both flags change before the count below, so this term is included, and they change even
  // without an achievements service.
  SetGameFlag(kNewFlag + term, 0);
  ICampaignAchievements* achievements = g_CampaignServices.achievements;
  if (!achievements) return;
  u32 read = 0, counted = 0, countedRead = 0;
  for (u32 t = 0; t < kTermCount; ++t) {
    const bool isRead = IsRead(t);
    read += isRead;
    const u8* record = TermRecord(t);
    if (record && ReadU16(record + kGroupOffset) < kCountedGroupLimit) {
      ++counted;
      countedRead += isRead;
    }
  }
  if (read >= 1) achievements->RequestUnlock(kFirstReadAchievement);
  if (read >= kFiftyRead) achievements->RequestUnlock(kFiftyReadAchievement);
  // Without the test for 0, a table with no counted terms would pass as fully read, since 0 equals
  // 0.
  if (counted != 0 && countedRead == counted) achievements->RequestUnlock(kAllReadAchievement);
}

}  // namespace glossary
