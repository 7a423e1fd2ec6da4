/*
 * Turns numbers and game records into text. A look-up checks its number, takes the entry number
 * from a record table where one is involved, and reads one list of the main or menu bank through
 * MainText, MenuText or ItemText. Most results are pointers into a bank's buffer, so they hold
 * only while that bank stays loaded; the others are written into the caller's buffer, cut to its
 * size. Short texts and titles also depend on the current scenario, whose record can switch the
 * name substitution on.
 */
#include "game/data/texts.h"

#include <cstring>

#include "game/data/campaign_data.h"
#include "game/data/campaign_services.h"
#include "game/data/item_data.h"
#include "game/data/item_rules.h"
#include "game/data/names.h"
#include "game/data/person_data.h"
#include "game/data/roster_data.h"
#include "game/data/text_bank.h"
#include "game/data/text_buffer.h"
#include "game/data/text_format.h"

namespace {

// Main bank lists.
constexpr u32 kMainAttributeNames = 5;
constexpr u32 kMainCharaNames = 6;
constexpr u32 kMainShortTexts = 7;
constexpr u32 kMainCopiedTexts = 8;
constexpr u32 kMainTitles = 9;
constexpr u32 kMainRowTexts = 10;
constexpr u32 kMainCategory2Names = 16;
constexpr u32 kMainMaterialNames = 17;
constexpr u32 kMainJoinNames = 20;
constexpr u32 kMainScenarioNames = 29;
constexpr u32 kMainCategory1Names = 31;
// Menu bank lists.
constexpr u32 kMenuAttributeDescriptions = 1;
constexpr u32 kMenuCommon = 6;
// Entries of the common menu list the camp's weapon and slot panels show.
// Where the data leave their place open, they lie in a stretch no other
// look-up names.
constexpr u32 kMenuSlotKindNames = 140;  // 26 kinds
// The labels are consecutive, so stat 2 reads entry 118 + 2 = 120.
constexpr u32 kMenuSlotStatLabels = 118;  // 3 stats
constexpr u32 kMenuWeaponLevelLabel = 169;
constexpr u32 kMenuWeaponGradeLabel = 170;
constexpr u32 kMenuEmptySlot = 408;
constexpr u32 kMenuEmptyAttribute = 172;
constexpr u32 kSlotStats = 3;
constexpr u32 kMenuJoinTexts = 11;
constexpr u32 kMenuCategory1Descriptions = 15;
constexpr u32 kMenuMaterialDescriptions = 16;
constexpr u32 kMenuCategory2Descriptions = 17;
constexpr u32 kMenuKeyTexts = 18;

constexpr u32 kSubstitutedPerson = 15;

const char* MainText(u32 list, u32 entry) { return g_MainTextBank.GetText(list, entry); }
const char* MenuText(u32 list, u32 entry) { return g_MenuTextBank.GetText(list, entry); }

// Read afresh from the current scenario's record on each call; without such a record the
// substitution is off.
bool IsSubstitutionActive() {
  const S_SCENARIO_RECORD* scenario = g_ScenarioTable.GetRecord(GetCurrentScenarioId());
  return scenario && (scenario->flags & kScenarioFlagNameSubstitution);
}

// An item's text from `bank` by its category: materials, category 2 and
// category 1 from their lists at the item's index; main list 31 entry 0 for
// any other item.
const char* ItemText(const CTextBank& bank, u32 id, u32 materialList, u32 category2List, u32 category1List) {
  const S_ITEM_RECORD* item = g_ItemTable.GetItem(id);
  // A missing item gets 0xFF, which matches none of the cases, so it takes the default branch and
  // the null pointer is not read.
  switch (item ? item->category : 0xFF) {
    case eITEM_MATERIAL: return bank.GetText(materialList, id);
    // The list starts at entry 0, so the first id of the category is subtracted: item 135 reads
    // entry 5. The category 1 case works the same way, with item 240 reading entry 10, while
    // materials use the id as it stands.
    case eITEM_CATEGORY_2: return bank.GetText(category2List, id - kFirstCategory2Id);
    case eITEM_CATEGORY_1: return bank.GetText(category1List, id - kFirstCategory1Id);
    default: return MainText(kMainCategory1Names, 0);
  }
}

}  // namespace

// The limit also gives the no-chara number, 70, the empty text.
const char* GetCharaNameText(u32 n) { return n < 68 ? MainText(kMainCharaNames, n) : kEmptyText; }

const char* GetShortText(i32 n, bool subst) {
  // Tested before the cast below, which would turn -1 into entry 4294967295.
  if (n < 0) return kEmptyText;
  if (subst && n == 1 && IsSubstitutionActive()) n = 0;
  return MainText(kMainShortTexts, static_cast<u32>(n));
}

void CopyMainBankText(u32 n, char* out, u32 outSize) { WriteText(out, outSize, MainText(kMainCopiedTexts, n)); }
const char* GetGeneralText(u32 n) { return MainText(kMainCopiedTexts, n); }

void GetTitleText(u32 n, char* out, u32 outSize, bool subst) {
  const char* title = MainText(kMainTitles, n);
  if (subst && IsSubstitutionActive()) {
    const S_PERSON_RECORD* person = g_PersonTable.GetRecord(kSubstitutedPerson);
    const char* family = person ? GetNamePartText(person->familyName, 0) : nullptr;
    // The name may stand anywhere in the title. The replacement is read from the entry just
    // before, so the two versions of such a title have to stay next to each other: title 6 holding
    // the name gives entry 5. A title without the name is kept.
    if (family && std::strstr(title, family)) title = MainText(kMainTitles, n - 1);
  }
  WriteText(out, outSize, title);
}

const char* GetUnlockListText(u32 n) {
  const S_UNLOCK_CATEGORY_HEADER* header = g_UnlockListTable.GetCategoryHeader(n);
  return header ? MainText(kMainRowTexts, header->title) : kEmptyText;
}

const char* CGoalTable::GetRowText(u32 row) const {
  const S_GOAL_ROW* record = GetRow(row);
  return record ? MainText(kMainRowTexts, record->text) : kEmptyText;
}

const char* GetScenarioName(u32 scenario) {
  const S_SCENARIO_RECORD* record = g_ScenarioTable.GetRecord(scenario);
  return record ? MainText(kMainScenarioNames, record->name) : kEmptyText;
}

// The leading :: picks the free function. Without it the name would find this member, which also
// takes one number, and the call would recurse without end.
const char* CWarTable::GetScenarioName(u32 war) const { return ::GetScenarioName(GetScenarioId(war)); }

const char* GetJoinRecordName(u32 n) { return MainText(kMainJoinNames, n); }

const char* CWarTable::GetJoinRecordText(u32 n) const {
  const S_JOIN_RECORD* join = GetJoinRecord(n);
  return join ? MenuText(kMenuJoinTexts, join->text) : kEmptyText;
}

const char* GetClassText(u32 charaClass, bool special) {
  // Decided before the range check, so a special chara gets entry 107 whatever its class number
  // is.
  if (special) return MenuText(kMenuCommon, 107);
  return charaClass < 4 ? MenuText(kMenuCommon, 103 + charaClass) : kEmptyText;
}

const char* GetCharaClassText(u32 chara) {
  constexpr u32 kSpecialClassChara = 65;
  const S_CHARA_RECORD* record = g_CharaParamTable.GetRecord(chara);
  // Chara 65 needs a record too; without one even the special class reads as empty.
  return record ? GetClassText(record->charaClass, chara == kSpecialClassChara) : kEmptyText;
}

const char* GetMenuListText9(u32 n) { return n < 9 ? MenuText(kMenuCommon, 311 + n) : kEmptyText; }

// A number past the end falls back to the first entry, where the look-ups beside it return the
// empty text: 11 gives entry 256, 12 gives entry 245.
const char* GetMenuListText12(u32 n) { return MenuText(kMenuCommon, 245 + (n < 12 ? n : 0)); }

// Looked up on every call rather than kept: a kept pointer would point into
// the freed buffer once the menu bank is unloaded and committed again.
const char* GetCachedMenuText4(u32 n) { return n < 4 ? MenuText(kMenuCommon, 389 + n) : kEmptyText; }

const char* GetPadButtonText(u32 k) {
  // Indexed by button number. The entries do not follow the button order, so an offset could not
  // replace the table: button 4 reads entry 334.
  static constexpr u16 kEntries[24] = {320, 321, 322, 323, 334, 336, 335, 337, 338, 339, 340, 329,
                                       325, 326, 327, 328, 341, 349, 345, 344, 343, 346, 348, 342};
  return k < 24 ? MenuText(kMenuKeyTexts, kEntries[k]) : kEmptyText;
}

// Codes 0-39 take entries 147-186. Code 40 has its text apart at 263, so the codes after it sit
// one entry lower than the first offset would put them: 41 gives 187, not 188.
u32 GetKeyCodeTextIndex(u32 code) {
  if (code < 40) return code + 147;
  if (code == 40) return 263;
  if (code <= 85) return code + 146;
  // {code, entry} of the codes above 85 that have a text.
  static constexpr u16 kCodes[][2] = {
      {86, 230},  {87, 231},  {88, 232},  {100, 233}, {101, 234}, {102, 235}, {112, 236}, {115, 237},
      {121, 238}, {123, 239}, {125, 240}, {144, 241}, {145, 242}, {146, 243}, {156, 244}, {157, 245},
      {181, 246}, {183, 247}, {184, 248}, {197, 249}, {199, 250}, {200, 251}, {201, 252}, {203, 253},
      {205, 254}, {207, 255}, {208, 256}, {209, 257}, {210, 258}, {211, 259}, {219, 260}, {220, 261},
      {221, 262},
  };
  for (const auto& pair : kCodes) {
    if (pair[0] == code) return pair[1];
  }
  // Entry 0 exists in the list, so GetKeySlotText shows that entry's text for such a code and not
  // the empty text.
  return 0;
}

const char* GetKeySlotText(u32 slot) {
  // Handled before the key table is needed, so this slot has its text even when no table is set.
  if (slot == kKeySlotCount) return MenuText(kMenuCommon, 409);
  IInputKeyTable* keys = g_CampaignServices.keyTable;
  if (slot > kKeySlotCount || !keys) return kEmptyText;
  return MenuText(kMenuKeyTexts, GetKeyCodeTextIndex(keys->GetKeyCode(slot)));
}

void FormatPadGlyph(char* out, u32 outSize, u32 n) {
  // Each value fills the low six bits of the last UTF-8 byte and so must stay below 0x40. For n =
  // 12 the value 0x19 gives the bytes EE 80 99, which is U+E019. A value of 0 does not end the
  // string, because the byte is then 0x80.
  static constexpr u8 kGlyphs[16] = {0x03, 0x02, 0x01, 0x00, 0x04, 0x05, 0x06, 0x07,
                                     0x08, 0x09, 0x0A, 0x0B, 0x19, 0x1A, 0x0F, 0x0E};
  if (n < 16) {
    // U+E0xx in UTF-8.
    const char glyph[] = {static_cast<char>(0xEE), static_cast<char>(0x80), static_cast<char>(0x80 | kGlyphs[n]), 0};
    return WriteText(out, outSize, glyph);
  }
  WriteText(out, outSize, n < 32 ? "dummy" : n == 32 ? "None" : "");
}

const char* CItemTable::GetName(u32 id) const {
  return ItemText(g_MainTextBank, id, kMainMaterialNames, kMainCategory2Names, kMainCategory1Names);
}

const char* GetItemDescription(u32 id) {
  return ItemText(g_MenuTextBank, id, kMenuMaterialDescriptions, kMenuCategory2Descriptions,
                  kMenuCategory1Descriptions);
}

bool CItemTable::FormatDescription(u32 k, char* out, u32 outSize) const {
  const S_ITEM_DESCRIPTION* description = GetDescription(k);
  // The buffer is left untouched on failure, so the caller has to check the result before showing
  // it.
  if (!description || description->formatKind >= 14) return false;
  const u8 kind = description->formatKind;
  const i32 values[2] = {description->firstValue, description->secondValue};
  // Kinds 10-13 fill in both values, kinds 2-8 the first only, and 0, 1 and 9 none. Placeholders
  // beyond the count stay in the text: with kind 5 and the values 7 and 3, "[%d|%d]" becomes
  // "[7|%d]".
  const u32 count = kind >= 10 ? 2 : kind >= 2 && kind <= 8 ? 1 : 0;
  FormatValues(out, outSize, MenuText(kMenuCategory1Descriptions, k), values, count);
  return true;
}

// kAttributeNone comes right after the last kind, so one comparison turns away both an empty
// attribute and a number out of range.
const char* GetAttributeName(u32 kind) {
  return kind < kAttributeNone ? MainText(kMainAttributeNames, kind) : kEmptyText;
}

const char* GetAttributeDescription(u32 kind) {
  return kind < kAttributeNone ? MenuText(kMenuAttributeDescriptions, kind) : kEmptyText;
}

// The last kind, 25, reads entry 140 + 25 = 165.
const char* GetSlotKindName(u32 kind) { return kind < kSlotKindCount ? MenuText(kMenuCommon, kMenuSlotKindNames + kind) : kEmptyText; }

const char* GetSlotStatLabel(u32 i) { return i < kSlotStats ? MenuText(kMenuCommon, kMenuSlotStatLabels + i) : kEmptyText; }

const char* GetWeaponLevelLabel() { return MenuText(kMenuCommon, kMenuWeaponLevelLabel); }
const char* GetWeaponGradeLabel() { return MenuText(kMenuCommon, kMenuWeaponGradeLabel); }
const char* GetEmptySlotText() { return MenuText(kMenuCommon, kMenuEmptySlot); }
const char* GetEmptyAttributeText() { return MenuText(kMenuCommon, kMenuEmptyAttribute); }
