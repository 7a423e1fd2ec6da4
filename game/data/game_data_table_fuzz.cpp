// Arbitrary bytes as a table's data file (the first byte picks the slot;
// two-file tables get the bytes twice): the load either refuses the file or
// the set-up and every look-up stay inside it, and the built lists and
// indices hold what they promise.
#include <algorithm>
#include <cstring>

#include "game/data/campaign_data.h"
#include "game/data/chara_rules.h"
#include "game/data/fake_file_source.h"
#include "game/data/item_data.h"
#include "game/data/names.h"
#include "game/data/person_data.h"
#include "game/data/progress_queries.h"
#include "tools/testing/fuzz.h"

namespace {

// Writes to a volatile must be carried out, so the reads that feed this one cannot be optimised
// away.
volatile u8 g_sink;

// Reads the first and last byte of a record the look-up handed out.
template <typename T>
void Touch(const T* record) {
  // Null is a valid answer here: the look-ups return it for an index or a record outside the file.
  if (!record) return;
  const auto* bytes = reinterpret_cast<const u8*>(record);
  // Reading both ends is enough to make a memory checker report a record that starts or finishes
  // outside its block.
  g_sink = static_cast<u8>(bytes[0] + bytes[sizeof(T) - 1]);
}

// Traps instead of using assert, so the check also holds in builds that define NDEBUG and the
// fuzzer sees a broken promise as a crash.
void Check(bool holds) {
  if (!holds) __builtin_trap();
}

void ExercisePersons() {
  char name[64];
  // The bound is inclusive on purpose, here and in the loops below: the last index is one past the
  // end, where the look-up must answer without leaving the file.
  for (u32 p = 0; p <= kPersonCount; ++p) {
    const S_PERSON_RECORD* record = g_PersonTable.GetRecord(p);
    Touch(record);
    if (!record) continue;
    // The appearance index comes straight from the fuzzed record, so it can be any value its field
    // holds.
    Touch(g_PersonTable.GetAppearance(record->appearance));
    Check(g_PersonTable.IndexOf(record) == static_cast<i32>(p));
    // The last argument alternates with the parity of p, so both of its settings meet arbitrary
    // records.
    FormatPersonName(record, name, sizeof(name), true, p & 1);
    // Whatever the name ids in the record are, the text must end with a terminator inside the 64
    // bytes.
    Check(std::memchr(name, 0, sizeof(name)) != nullptr);
    g_sink = CPersonTable::GetFoldedKind(record, true);
    // The field may hold anything in the file, so a zero here shows that Setup cleared it.
    Check(record->setupCleared == 0);
  }
  for (u32 i = 0; i <= CPersonTable::kAppearanceCount; ++i) Touch(g_PersonTable.GetAppearance(i));
  for (u32 c = 0; c <= kChapterCount; ++c) Touch(g_PersonTable.GetChapterStep(c));
  for (u32 i = 0; i <= CPersonTable::kCollectionCount; ++i) Touch(g_PersonTable.GetCollectionEntry(i));
}

void ExerciseCharas() {
  for (u32 c = 0; c <= kCharaRecordCount; ++c) Touch(g_CharaParamTable.GetRecord(c));
  for (u32 w = 0; w <= CCharaParamTable::kWeaponCount; ++w) {
    Touch(g_CharaParamTable.GetWeapon(w));
    g_sink = g_CharaParamTable.IsWeaponPresent(w);
  }
  for (u32 n = 0; n <= CCharaParamTable::kKeyedCount; ++n) Touch(g_CharaParamTable.GetKeyedRecord(n));
  for (u32 k = 0; k <= CCharaParamTable::kSlotKindCount; ++k) Touch(g_CharaParamTable.GetSlotKind(k));
  for (u32 k = 0; k <= CCharaParamTable::kAttributeKindCount; ++k) Touch(g_CharaParamTable.GetAttributeCurve(k));
  for (u32 k = 0; k <= CCharaParamTable::kStageCount; ++k) Touch(g_CharaParamTable.GetStageRecord(k));
  for (u32 scale = 0; scale <= eCOST_FACILITY; ++scale) {
    for (u32 level = 0; level <= 12; ++level) g_sink = static_cast<u8>(g_CharaParamTable.GetCost(ECharaCostScale(scale), level));
  }
  for (u32 scale = 0; scale <= eTHRESHOLD_FIVE_STEP; ++scale) {
    for (u32 k = 0; k <= 10; ++k) g_sink = g_CharaParamTable.GetThreshold(ECharaThresholdScale(scale), k);
  }
  // The last n is the file size divided by 4, rounded down: the first word that does not lie whole
  // in the file. With 10 bytes, words 0 and 1 fit and n = 2 must be refused.
  for (u32 n = 0; n <= g_CharaParamTable.GetFile().GetSize() / 4; ++n) g_sink = static_cast<u8>(g_CharaParamTable.GetValueWord(n));
  // The place events of every place: never more than the records, each one open there.
  u32 events[CCharaParamTable::kSlotKindCount];
  // Runs to 256, one more than a byte can hold, so a place number beyond the byte range is asked
  // for too.
  for (u32 place = 0; place <= 256; ++place) {
    const u32 count = ListPlaceEvents(place, events, CCharaParamTable::kSlotKindCount);
    Check(count <= CCharaParamTable::kSlotKindCount);
    // The list and the single query must agree: an event listed for a place has to be open there
    // when asked about alone.
    for (u32 i = 0; i < count; ++i) Check(events[i] < CCharaParamTable::kSlotKindCount && IsPlaceEventOpen(events[i], place));
    g_sink = HasPendingPlaceEvent(place);
  }
  // The upper limit must hold even when the words it is computed from are arbitrary.
  Check(GetExchangeMax() <= 99);
}

void ExerciseWars() {
  for (u32 c = 0; c <= kWarChapterCount; ++c) {
    Touch(g_WarTable.GetChapterHeader(c));
    const u32 count = g_WarTable.GetChapterListCount(c);
    // Goes one step past the list's count, so an empty list is still asked for its entry 0.
    for (u32 k = 0; k <= count; ++k) {
      const S_WAR_RECORD* record = g_WarTable.GetRecordInChapter(c, k);
      Touch(record);
      // A record must come back exactly for k below the count; null inside the list is as wrong as
      // a record behind it.
      Check((record != nullptr) == (k < count));
      // As a signed 16-bit value, flags is negative just when its top bit is set: 0x8001 reads as
      // -32767 and passes, 0x7FFF reads as 32767 and fails.
      if (record) Check(record->chapter == c && static_cast<i16>(record->flags) < 0 && record->scenario < kScenarioCount);
    }
  }
  for (u32 w = 0; w <= kWarCount; ++w) {
    Touch(g_WarTable.GetRecord(w));
    Touch(g_WarTable.GetScenarioRecord(w));
    g_sink = static_cast<u8>(g_WarTable.FindByScenario(g_WarTable.GetScenarioId(w)) + g_WarTable.GetChapter(w));
  }
  for (u32 n = 0; n <= kJoinRecordCount; ++n) {
    Touch(g_WarTable.GetJoinRecord(n));
    // Starts at 0 so that the range check below also holds when the look-up finds nothing and
    // leaves it untouched.
    u32 subSlot = 0;
    g_sink = static_cast<u8>(g_WarTable.HasJoinChara(n) + g_WarTable.FindSubSlotKey(n, &subSlot));
    Check(subSlot < 4);
  }
}

void ExerciseCampaign() {
  for (u32 s = 0; s <= kScenarioCount; ++s) Touch(g_ScenarioTable.GetRecord(s));
  for (u32 e = 0; e <= kEntryCount; ++e) Touch(g_EntryConditionTable.GetRecord(e));
  for (u32 row = 0; row <= 60; ++row) {
    Touch(g_GoalTable.GetRow(row));
    for (u32 goal = 0; goal <= kGoalsPerRow; ++goal) Touch(g_GoalTable.GetGoal(row, goal));
  }
  for (u32 n = 0; n <= CGoalTable::kSetupCount; ++n) Touch(g_GoalTable.GetSetupRecord(n));
  for (u32 n = 0; n <= CGoalTable::kOverrideCount; ++n) Touch(g_GoalTable.GetOverride(n));
  for (u32 n = 0; n <= g_MapPointTable.GetRecordCount(); ++n) Touch(g_MapPointTable.GetRecord(n));
  for (u32 c = 0; c <= kCharaRecordCount; ++c) {
    for (u32 m = 0; m <= 12; ++m) g_sink = GetCharaTableByte(c, m);
  }
  for (u32 n = 0; n <= kGalleryCount; ++n) {
    const S_GALLERY_ENTRY* entry = g_GalleryTable.GetEntry(n);
    Touch(entry);
    // Entries may repeat a type and id, so Find can return a lower index than n. If entries 4 and
    // 9 are equal, asking with entry 9 may give 4, but never an index above 9.
    if (entry) Check(g_GalleryTable.Find(entry->type, entry->id) <= n);
    for (u32 type : {0u, 1u, 2u, 5u}) g_sink = static_cast<u8>(g_GalleryTable.GetIdOfType(type, n));
  }
  for (u32 n = 0; n <= kHelpTopicCount; ++n) Touch(g_HelpTopicTable.GetRecord(n));
  for (u32 catalogue = 0; catalogue <= 2; ++catalogue) {
    for (u32 n = 0; n <= CLibraryTable::GetEntryCount(catalogue); ++n) Touch(g_LibraryTable.GetPair(catalogue, n));
  }
  const u32 collectibles = g_StageCollectibleTable.GetRecordCount();
  for (u32 n = 0; n <= collectibles; ++n) Touch(g_StageCollectibleTable.GetRecord(n));
  // Rebuilds the key index in a simple second way, to compare with the one Setup built.
  u16 expected[kCollectibleKeyCount];
  std::fill(std::begin(expected), std::end(expected), CStageCollectibleTable::kNoRecord);
  // Walks from the last record to the first, so the lowest record of a repeated key is written
  // last and stays. With keys 3, 3 the slot first gets 1, then 0. The loop form also copes with a
  // count of zero.
  for (u32 n = collectibles; n-- > 0;) {
    const S_COLLECTIBLE_RECORD* record = g_StageCollectibleTable.GetRecord(n);
    if (!record) continue;  // a count past the file's end: set-up refuses such a table
    const i16 key = record->key;
    // The key is signed file data; both bounds are needed before it may index the array.
    if (key >= 0 && key < static_cast<i32>(kCollectibleKeyCount)) expected[key] = static_cast<u16>(n);
  }
  for (u32 key = 0; key < kCollectibleKeyCount; ++key) Check(g_StageCollectibleTable.GetFirstRecord(key) == expected[key]);
  Check(g_StageCollectibleTable.GetFirstRecord(kCollectibleKeyCount) == CStageCollectibleTable::kNoRecord);
  for (u32 category = 0; category <= kUnlockCategoryCount; ++category) {
    Touch(g_UnlockListTable.GetCategoryHeader(category));
    // The step of 15 lands exactly on 255 (17 * 15), so both ends of the byte range are covered.
    for (u32 chapter = 0; chapter <= 255; chapter += 15) {
      const S_UNLOCK_ENTRY* entry = g_UnlockListTable.FindLatestForChapter(category, chapter);
      Touch(entry);
      if (entry) Check(entry->category == category && entry->requiredChapter <= chapter);
    }
  }
  for (u32 n = 0; n <= kUnlockEntryCount; ++n) Touch(g_UnlockListTable.GetEntry(n));
  for (u32 c = 0; c <= 200; ++c) Touch(g_UnlockListTable.GetChapterRecord(c));
  for (u32 n = 0; n <= kTipCount; ++n) Touch(g_TipTable.GetRecord(n));
}

void ExerciseItemsAndModels() {
  // Samples instead of trying each value; 1612 is 52 * 31, so the upper end is still reached.
  for (u32 n = 0; n <= 1612; n += 31) {
    g_sink = static_cast<u8>(g_ModelInfoTable.FindIndex(n) + g_ModelInfoTable.FindIdByKey(n) +
                             g_ModelInfoTable.FindSecondKey(n) + g_ModelInfoTable.FindThirdKey(n));
    g_sink = g_ModelInfoTable.TestFlags(n, ~0u);
  }
  for (u32 n = 0; n <= kModelEntryCount; ++n) Touch(g_ModelInfoTable.GetEntry(n));
  for (u32 n = 0; n <= kParamEntryCount; ++n) {
    const S_PARAM_ENTRY* entry = g_ParamEntryTable.GetEntry(n);
    Touch(entry);
    // Compares addresses inside one array: Find may stop at an earlier equal entry but not at a
    // later one. Only each 97th entry is tried, to keep an input short.
    if (entry && n % 97 == 0) Check(g_ParamEntryTable.Find(entry->kind, entry->value) <= entry);
  }
  for (u32 n = 0; n <= 204; ++n) Touch(g_PersonIndexTable.GetRecord(n));
  for (u32 n = 0; n <= CPersonIndexTable::kVoiceLineSetCount; ++n) Touch(g_PersonIndexTable.GetVoiceLineSet(n));
  for (u32 n = 0; n <= CPersonIndexTable::kVoiceEntryCount; ++n) Touch(g_PersonIndexTable.GetVoiceEntry(n));
  for (u32 n = 0; n <= kWorldSiteCount; ++n) Touch(g_WorldSiteTable.GetSite(n));
  for (u32 n = 0; n <= kItemCount; ++n) {
    Touch(g_ItemTable.GetItem(n));
    Touch(g_ItemTable.GetDescription(n));
    Touch(g_ItemTable.GetEquipItem(n));
    Touch(g_ItemTable.GetMaterial(n));
    Touch(g_ItemTable.GetRecipe(n));
    Touch(g_ItemTable.GetRewardSet(n + 267));
    Touch(g_ItemTable.GetRandomSet(n));
  }
  for (u32 n = 0; n <= g_GeneralParamTable.GetFile().GetSize() / 4; ++n) {
    g_sink = static_cast<u8>(g_GeneralParamTable.GetWord(n) + g_BattleParamTable.GetWord(n));
  }
  for (u32 n = 0; n <= 101; ++n) {
    // Byte 23 is the last of the 24, so reading it proves the set lies whole in the file.
    if (const u8* set = g_BattleParamTable.GetIdleActionSet(n)) g_sink = static_cast<u8>(g_sink + set[23]);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The slot byte must exist; with nothing after it, the table gets an empty file, which Load has
  // to refuse.
  if (size < 1) return 0;
  CGameDataTestEnvironment env;
  // The remainder keeps the choice on slots 0 to 25, since 26 and 27 are empty: a byte of 26 picks
  // slot 0. The cast relies on each of these tables being a CDataFileTable.
  auto* table = static_cast<CDataFileTable*>(GetGameDataTableSlot(data[0] % 26));
  for (u32 n = 0; n < table->GetFileCount(); ++n) env.source.Set(table->GetFileId(n), std::vector<u8>(data + 1, data + size));
  if (!table->Load()) {
    // A refused load must leave no block in either heap, including the first file of a two-file
    // table whose second was refused.
    Check(!table->IsLoaded() && env.mainHeap.CountUsedBlocks() + env.fileHeap.CountUsedBlocks() == 0);
    return 0;
  }
  // CheckContents is not asked first, so Setup has to succeed and stay inside the file even with
  // counts that the boot set-up would refuse.
  Check(table->Setup());
  // The look-ups over the table under test; the other tables are not loaded.
  const u32 slot = data[0] % 26;
  if (slot == 0) ExercisePersons();
  if (slot == 2) ExerciseCharas();
  if (slot == 4) ExerciseWars();
  // The groups follow the slot list. Slots 12, 16, 17, 24 and 25 are in none of them and go
  // through load, set-up and unload only.
  if (slot == 3 || (slot >= 5 && slot <= 11) || slot == 15 || slot == 18 || slot == 23) ExerciseCampaign();
  if (slot == 1 || slot == 13 || slot == 14 || (slot >= 19 && slot <= 22)) ExerciseItemsAndModels();
  table->Unload();
  // Also catches a block that Unload forgot, whichever heap it came from.
  Check(env.mainHeap.CountUsedBlocks() + env.fileHeap.CountUsedBlocks() == 0);
  return 0;
}

// Every input sets up and unloads the whole game data with its text banks.
int TalvFuzzRegressCost() { return 4; }

// Builds one seed per slot from the minimal valid game data, so that the fuzzer starts from files
// the loads accept and not from noise that fails the size checks.
std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  CTestHeap heap;
  CFakeFileSource files(&heap);
  AddMinimalGameData(files);
  // A few fields that make the set-ups build something.
  std::vector<u8>& wars = files.Get(7489);
  for (u32 w = 0; w < kWarCount; w += 5) {
    // Spreads the wars over chapters, for example war 20 to chapter 6. A remainder of 13 names a
    // chapter without a list, so the refusal is exercised as well.
    PutField<u16>(wars, CWarTable::kWarOffset + 112 * w, static_cast<u16>(w % 14));
    // The top bit of flags makes the war a list root; without it the chapter lists would stay
    // empty.
    PutField<u16>(wars, CWarTable::kWarOffset + 112 * w + 108, 0x8000);
  }
  std::vector<u8>& collectibles = files.Get(7505);
  // An 8-byte header and six 4-byte records, 32 bytes; the count of 6 goes to offset 4.
  collectibles.assign(8 + 4 * 6, 0);
  PutField<u16>(collectibles, 4, 6);
  // A repeated key, the last indexed key 99, the first one left out, a negative key and an
  // ordinary one.
  const i16 keys[] = {3, 3, 99, 100, -2, 40};
  for (u32 n = 0; n < 6; ++n) PutField<i16>(collectibles, 8 + 4 * n, keys[n]);
  std::vector<u8>& unlocks = files.Get(7484);
  for (u32 n = 0; n < kUnlockEntryCount; ++n) {
    unlocks[CUnlockListTable::kEntryOffset + 16 * n] = static_cast<u8>(n % 9);
    // The cast wraps at 256, so entry 52 would get 260 - 256 = 4: required chapters need not rise
    // with the entry number.
    unlocks[CUnlockListTable::kEntryOffset + 16 * n + 1] = static_cast<u8>(n * 5);
  }

  std::vector<std::vector<std::uint8_t>> seeds;
  for (u32 slot = 0; slot < 26; ++slot) {
    const auto* table = static_cast<const CDataFileTable*>(GetGameDataTableSlot(slot));
    // Mirrors the input layout of the fuzz entry point: the slot byte first, then the bytes of the
    // table's first file, which a two-file table receives for both.
    std::vector<u8> seed{static_cast<u8>(slot)};
    const std::vector<u8>& file = files.Get(table->GetFileId());
    seed.insert(seed.end(), file.begin(), file.end());
    seeds.push_back(std::move(seed));
  }
  return seeds;
}
