// The chara list reads the chara parameter records, the person index and
// the roster's growth records: any bytes there, any set-up, any charas
// offered (also ids past 69) and any person records appended must fill, sort,
// place the badges and draw without reading or writing outside the rows, the
// candidates and the badge cells, keep every row name terminated inside its
// 256 bytes and whole characters, and give back what it allocated.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "game/data/campaign_fakes.h"
#include "game/data/person_data.h"
#include "game/data/roster_data.h"
#include "game/data/suspend_data.h"
#include "game/data/text_bank.h"
#include "game/menu/common/chara_list.h"
#include "game/menu/menu_fuzz_support.h"
#include "game/ui/draw2d/sprite_group.h"
#include "game/ui/parts/common_parts.h"
#include "game/ui/text/text_printer.h"
#include "game/ui/ui_services.h"
#include "tools/fixtures/ui_sheets.h"
#include "tools/fixtures/ui_text.h"
#include "tools/testing/fuzz.h"
#include "tools/testing/fuzz_device.h"

namespace {

constexpr u32 kCharaFileId = 7480, kPersonIndexFileId = 7487, kPersonFileId = 7479;
// The head: set-up and name mode, candidate count, visible rows, the player
// pair, person rows, 69 offered charas, four person records (i16).
constexpr std::size_t kOffered = 6, kPersons = kOffered + 69, kHead = kPersons + 8;
constexpr std::size_t kCharaBytes = kCharaRecordCount * 44;
constexpr std::size_t kIndexBytes = CPersonIndexTable::kRecordCount * 48;
constexpr std::size_t kGrowthBytes = kRosterCharaCount * sizeof(CCharaGrowth);
constexpr u32 kNameParts = 50;

// Name part k: k x 13 mod 300 two-byte characters, so names run past the
// rows' 256 bytes.
std::string NamePart(u32 k) {
  std::string text;
  for (u32 i = 0; i < k * 13 % 300; ++i) text += "\xC3\xA9";
  return text;
}

struct Environment {
  Environment() {
    device = talv::FuzzGraphicsDevice();
    AddCampaignGameData(source);
    source.Set(kFontFileId, talv::fixtures::WriteFontFile());
    source.Set(kCommonSheetId, talv::fixtures::WriteSheetFile(4, true));
    source.Set(g_MainTextBank.GetFileId(), BuildTextBankFile(g_MainTextBank, [](u32 list, u32 entry) {
                 return list == 0 && entry < kNameParts ? NamePart(entry) : std::string();
               }));
    std::vector<u8>& persons = source.Get(kPersonFileId);
    for (u32 p = 0; p < kPersonCount; ++p) {
      PutField<u16>(persons, 44 * p + 4, static_cast<u16>(p % kNameParts));
      PutField<u16>(persons, 44 * p + 6, static_cast<u16>(p * 7 % kNameParts));
    }
    fixtureCharas = source.Get(kCharaFileId);
    fixtureIndex = source.Get(kPersonIndexFileId);
    SetGameDataFileSource(&source, &mainHeap);
    g_UiServices.mainHeap = &mainHeap;
    if (!StartMenuFuzzDrawing() || !g_ItemTable.Load() || !g_PersonTable.Load() || !g_MenuTextBank.Load() ||
        !g_MenuTextBank.Commit(&mainHeap) || !g_MainTextBank.Load() || !g_MainTextBank.Commit(&mainHeap))
      __builtin_trap();
  }
  orgl::CDX11GraphicsDevice* device;
  CTestHeap mainHeap, fileHeap;
  CFakeFileSource source{&fileHeap};
  std::vector<u8> fixtureCharas, fixtureIndex;
};

Environment& Env() {
  static Environment* env = new Environment();  // kept to the end: targets may run at exit
  return *env;
}

// The fixture file with the input's bytes (as far as they go) over its start.
std::vector<u8> Overlay(const std::vector<u8>& fixture, const u8* data, std::size_t size, std::size_t at,
                        std::size_t length) {
  std::vector<u8> file = fixture;
  if (size > at) std::memcpy(file.data(), data + at, std::min(length, size - at));
  return file;
}

bool EndsOnACharacter(const char* name) {
  const std::size_t n = strnlen(name, SCharaListRow::kNameBytes);
  if (n == SCharaListRow::kNameBytes) return false;
  // The fixture's names are ASCII and two-byte characters only.
  u32 trail = 0;
  while (trail < n && static_cast<u8>(name[n - 1 - trail]) >= 0x80) ++trail;
  return trail % 2 == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Environment& env = Env();
  if (size < kHead) return 0;
  const std::size_t charaAt = kHead, indexAt = charaAt + kCharaBytes, growthAt = indexAt + kIndexBytes;
  env.source.Set(kCharaFileId, Overlay(env.fixtureCharas, data, size, charaAt, kCharaBytes));
  env.source.Set(kPersonIndexFileId, Overlay(env.fixtureIndex, data, size, indexAt, kIndexBytes));
  if (!g_CharaParamTable.Load() || !g_PersonIndexTable.Load()) __builtin_trap();
  g_RosterData = CRosterData{};
  if (size > growthAt)
    std::memcpy(static_cast<void*>(g_RosterData.m_growth), data + growthAt, std::min(kGrowthBytes, size - growthAt));
  g_SelectionState.pair[0] = data[3];
  g_SelectionState.pair[1] = data[4];
  const u64 used = env.mainHeap.GetUsedSize();

  CMenuCharaList* list = CreateCharaList(&env.mainHeap);
  if (!list) __builtin_trap();
  list->rect[0] = 300;
  list->rect[1] = 200;
  list->Reset();
  const u32 nameMode = data[0] >> 3 & 1;
  switch (data[0] & 7) {
    case 0: list->SetupPortraits(); break;
    case 1: list->SetupBadges(nameMode); break;
    case 2: list->SetupTitledBadges(); break;
    case 3: list->SetupValueColumn(data[0] >> 4); break;
    case 4: list->SetupImagePortraits(nameMode); break;
    case 5: list->SetupPlain(); break;
    case 6: list->SetupCosts(); break;
    default: list->SetupCharaPortraits(); break;
  }
  list->SetVisibleRows(data[2]);
  const u32 offered = data[1] % 70;
  for (u32 i = 0; i < offered; ++i) list->AddCandidate(data[kOffered + i], i, data[kOffered + i] & 1);
  if (list->GetCandidateCount() > CMenuCharaList::kMaxCandidates) __builtin_trap();
  list->Commit();
  if (list->count != list->GetCandidateCount()) __builtin_trap();
  for (u32 i = 0; i < data[5] % 4; ++i) {
    i16 record;
    std::memcpy(&record, data + kPersons + 2 * i, 2);
    (void)list->AppendPerson(record);
  }
  for (u32 i = 0; i < list->count; ++i) {
    if (list->itemTexts[i] != list->rows[i].name || !EndsOnACharacter(list->rows[i].name)) __builtin_trap();
  }
  list->PlaceBadges();
  list->SetSelection(static_cast<i32>(data[2] % (list->count + 1)), -1);
  for (int i = 0; i < 10; ++i) list->Step(1.0f);
  const i32 chosen = GetCharaListSelection(*list);
  if (chosen < 0 || chosen > 255) __builtin_trap();

  g_TextPrinter.BeginFrame();
  list->Render(7);
  Draw2DFlushLayers(env.device);
  CMenuObject::Destroy(&env.mainHeap, list);
  if (env.mainHeap.GetUsedSize() != used) __builtin_trap();
  return 0;
}

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  // Head, then the fixture's chara records with links, orders and costs set.
  const auto seed = [](u8 setup, std::vector<u8> charas, u8 playerChara, bool records) {
    std::vector<u8> input(kHead, 0);
    input[0] = setup;
    input[1] = static_cast<u8>(charas.size());
    input[2] = 10;
    input[3] = playerChara;
    input[4] = 70;
    input[5] = 3;
    std::copy(charas.begin(), charas.end(), input.begin() + kOffered);
    const i16 persons[4] = {-1, 5, 204, 300};
    std::memcpy(input.data() + kPersons, persons, sizeof persons);
    if (!records) return input;
    std::vector<u8> table(kCharaBytes, 0);
    for (u32 c = 0; c < kCharaRecordCount; ++c) {
      table[44 * c] = static_cast<u8>(c);
      PutCharaListBytes(table, c, static_cast<u8>(c % 7), c % 5 == 1 ? static_cast<u8>(c - 1) : 70,
                        static_cast<u8>(c % 9));
    }
    input.insert(input.end(), table.begin(), table.end());
    std::vector<u8> index(kIndexBytes, 0);
    for (u32 n = 0; n < CPersonIndexTable::kRecordCount; ++n) index[48 * n + 2] = static_cast<u8>(n < 69 ? n : 200);
    input.insert(input.end(), index.begin(), index.end());
    std::vector<u8> growth(kGrowthBytes, 0);
    for (u32 c = 0; c < kRosterCharaCount; ++c) growth[sizeof(CCharaGrowth) * c + 462] = static_cast<u8>(c % 3 * 8);
    input.insert(input.end(), growth.begin(), growth.end());
    return input;
  };
  std::vector<u8> all(69);
  for (u32 c = 0; c < 69; ++c) all[c] = static_cast<u8>(68 - c);
  return {
      seed(0, {1, 0, 6, 5, 11, 10}, 6, true),       // merged link groups, the player's chara
      seed(5, {3, 3, 9, 2}, 70, true),              // duplicates kept, offered twice
      seed(6, {7, 8, 75, 200}, 70, true),           // costs, ids past 69
      seed(3 | 2 << 4, {1, 2, 3}, 70, true),        // value column as pips
      seed(1 | 8, all, 70, true),                   // 69 candidates, titled names
      seed(7, {0, 1, 2}, 70, false),                // no records past the head
  };
}
