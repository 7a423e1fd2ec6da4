#pragma once
// What the glossary screens read of the glossary table (g_TipTable, file
// 17545): 500 term records of 32 bytes (u16 group at byte 22, u16 category
// at byte 30), then 500 page records of 4 bytes naming their term. A file
// too short for the page records has no pages; records naming a term of
// 500 or more are skipped, and a term collects at most 16 pages. Game flags:
// known 8145 + term, new 9145 + term, read 10145 + term.
#include "platform/types.h"

namespace glossary {

constexpr u32 kTermCount = 500;
constexpr u32 kPageRecordCount = 500;
constexpr u32 kMaxTermPages = 16;
constexpr u32 kCategoryCount = 4;
constexpr u32 kKnownFlag = 8145, kNewFlag = 9145, kReadFlag = 10145;
// Terms whose group is below this count towards the "all terms" achievement.
constexpr u32 kCountedGroupLimit = 190;
// The achievements: one read term, fifty, every counted term.
constexpr u32 kFirstReadAchievement = 13, kFiftyReadAchievement = 14, kAllReadAchievement = 15;

bool IsKnown(u32 term);
bool IsRead(u32 term);
bool IsNew(u32 term);
// The term's category (0-3); kCategoryCount for none (no record, or above 3).
u32 GetCategory(u32 term);
// The page records of `term`, in record order, into `pages` (up to 16); the count.
u32 CollectPages(u32 term, u32 pages[kMaxTermPages]);
// The term's name (list 1 of the record text bank); "" without one.
const char* GetTermName(u32 term);
// The text of page record `page` (list 0); "" without one.
const char* GetPageText(u32 page);
// Marks the term read (read bit set, new bit cleared) and tests the
// glossary achievements through the campaign's achievements service.
void MarkRead(u32 term);

}  // namespace glossary
