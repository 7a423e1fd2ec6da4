// The battle-entry war list reads the war table (wars, rewards), the
// scenario records, the goal table, the saved war progress and the map's
// place table (file 7493, loaded and handed over as the battle-entry
// sequence does): any bytes there must fill the war list of every chapter,
// build the reveal queue, run the reveal and draw the list and the three
// views without reading outside a record or a table, and give back what
// the pages allocated.
#include <algorithm>
#include <cstring>
#include <vector>

#include "game/data/campaign_fakes.h"
#include "game/data/text_bank.h"
#include "game/data/war_records.h"
#include "game/menu/battleentry/typed_entry_list.h"
#include "game/menu/battleentry/war_entry_data.h"
#include "game/menu/battleentry/war_info_views.h"
#include "game/menu/battleentry/war_list_page.h"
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

constexpr u32 kWarFileId = 7489, kScenarioFileId = 7483, kGoalFileId = 7490, kPlaceFileId = 7493;
// The head: flags (bit 0 quiet, bit 1 war-select mode), the place count,
// the pending unlock entry, the odd bytes of the place file, the
// selection's chara, places to hide and badge, the place to select.
constexpr std::size_t kHead = 8;
constexpr std::size_t kWarBytes = CWarTable::kMinSize;
constexpr std::size_t kScenarioBytes = kScenarioCount * sizeof(S_SCENARIO_RECORD);
constexpr std::size_t kGoalBytes = CGoalTable::kDefinitionOffset;
constexpr std::size_t kProgressBytes = sizeof(CWarRecordData);
constexpr std::size_t kMaxPlaces = kGoalPlaceBase + kGoalRows + 8;

struct Environment {
  Environment() {
    device = talv::FuzzGraphicsDevice();
    AddCampaignGameData(source);
    source.Set(kFontFileId, talv::fixtures::WriteFontFile());
    source.Set(kCommonSheetId, talv::fixtures::WriteSheetFile(4, true));
    const auto text = [](u32 list, u32 entry) { return list < 30 && entry % 3 == 0 ? "%s %d ab" : "cd"; };
    source.Set(g_MainTextBank.GetFileId(), BuildTextBankFile(g_MainTextBank, text));
    source.Set(g_MenuTextBank.GetFileId(), BuildTextBankFile(g_MenuTextBank, text));
    fixtureWars = source.Get(kWarFileId);
    fixtureScenarios = source.Get(kScenarioFileId);
    fixtureGoals = source.Get(kGoalFileId);
    SetGameDataFileSource(&source, &mainHeap);
    g_UiServices.mainHeap = &mainHeap;
    if (!StartMenuFuzzDrawing() || !g_MenuTextBank.Load() || !g_MenuTextBank.Commit(&mainHeap) ||
        !g_MainTextBank.Load() || !g_MainTextBank.Commit(&mainHeap) || !g_EntryConditionTable.Load())
      __builtin_trap();
  }
  orgl::CDX11GraphicsDevice* device;
  CTestHeap mainHeap, fileHeap;
  CFakeFileSource source{&fileHeap};
  std::vector<u8> fixtureWars, fixtureScenarios, fixtureGoals;
};

Environment& Env() {
  static Environment* env = new Environment();  // kept to the end: targets may run at exit
  return *env;
}

std::vector<u8> Overlay(const std::vector<u8>& fixture, const u8* data, std::size_t size, std::size_t at,
                        std::size_t length) {
  std::vector<u8> file = fixture;
  if (size > at) std::memcpy(file.data(), data + at, std::min({length, size - at, file.size()}));
  return file;
}

void DrawFrame(Environment& env, CWarListPage* page, u32 quiet) {
  page->list->quiet = quiet;
  g_TextPrinter.BeginFrame();
  page->DrawMain(7);
  // The views the page did not draw this frame, so all three are drawn; a
  // primitive is queued at most once a frame.
  for (u32 v = 0; v < 3; ++v)
    if (v != page->viewShown && v != page->viewClosing) page->View(v)->Render(7);
  Draw2DFlushLayers(env.device);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Environment& env = Env();
  if (size < kHead) return 0;
  const std::size_t warAt = kHead, scenarioAt = warAt + kWarBytes, goalAt = scenarioAt + kScenarioBytes;
  const std::size_t progressAt = goalAt + kGoalBytes, placeAt = progressAt + kProgressBytes;
  env.source.Set(kWarFileId, Overlay(env.fixtureWars, data, size, warAt, kWarBytes));
  env.source.Set(kScenarioFileId, Overlay(env.fixtureScenarios, data, size, scenarioAt, kScenarioBytes));
  env.source.Set(kGoalFileId, Overlay(env.fixtureGoals, data, size, goalAt, kGoalBytes));
  if (!g_WarTable.Load() || !g_WarTable.Setup() || !g_ScenarioTable.Load() || !g_GoalTable.Load()) __builtin_trap();
  g_WarRecordData = CWarRecordData{};
  if (size > progressAt)
    std::memcpy(static_cast<void*>(&g_WarRecordData), data + progressAt, std::min(kProgressBytes, size - progressAt));
  // A place file of any size (an empty one does not load: no table).
  std::vector<u8> places(std::size_t{data[1] % (kMaxPlaces + 1)} * 8 + data[3] % 8, 0);
  if (size > placeAt && !places.empty()) std::memcpy(places.data(), data + placeAt, std::min(places.size(), size - placeAt));
  env.source.Set(kPlaceFileId, places);
  if (!g_MapPointTable.Load()) g_MapPointTable.Unload();
  g_BattleEntryState = SBattleEntryState();
  FillShownBattleEntryData(static_cast<i8>(data[2]), data[4]);
  const u64 used = env.mainHeap.GetUsedSize();

  CWarListPage* page = CreateWarListPage(&env.mainHeap);
  if (!page) __builtin_trap();
  page->warSelectMode = data[0] >> 1 & 1;
  for (u32 chapter = 0; chapter <= kChapterNone; ++chapter) {
    page->SetChapter(static_cast<i32>(chapter));
    if (page->list->count > CTypedEntryList::kRowCapacity) __builtin_trap();
    page->OpenWithParam(0);
    if (page->revealCount > CWarListPage::kRevealCapacity) __builtin_trap();
    for (int i = 0; i < 200; ++i) page->Step(1.0f);
    for (u32 v = 0; v < 3; ++v) page->View(v)->SetWar(static_cast<i32>(page->list->cursor % 64) - 1);
    DrawFrame(env, page, data[0] & 1);
    page->CloseWithResult(2);
    for (int i = 0; i < 20; ++i) page->Step(1.0f);
  }
  // Goals and unlock entries on the same list, signs and all.
  CTypedEntryList* list = page->list;
  list->ResetRows();
  list->ClearRows();
  for (u32 e = 0; e < 9; ++e) (void)list->AddUnlockEntry(e);
  for (u32 g = 0; g < 33; g += 3) (void)list->AddGoal(g);
  for (u32 n = 0; n < 8; ++n) {
    const f32 y = 282.0f + 84.0f * static_cast<f32>(n);
    const f32 row[4] = {138, y, 630, y + 72};
    (void)list->AppendRect(row);
  }
  list->SelectPlace(static_cast<i8>(data[7]));
  list->SetShownByPlace(static_cast<i8>(data[5]), 0);
  list->SetNewByPlace(static_cast<i8>(data[6]), 1);
  list->SetSelection(0, -1);
  for (int i = 0; i < 10; ++i) list->Step(1.0f);
  g_TextPrinter.BeginFrame();
  list->Render(7);
  Draw2DFlushLayers(env.device);

  CMenuObject::Destroy(&env.mainHeap, page);
  if (env.mainHeap.GetUsedSize() != used) __builtin_trap();
  ClearShownBattleEntryData();
  g_BattleEntryState = SBattleEntryState();
  g_MapPointTable.Unload();
  return 0;
}

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  // Head, then the war table with two chapters of wars (one side war each),
  // their scenarios and earned rewards, and the saved progress.
  const auto seed = [](u8 flags, bool rewards) {
    std::vector<u8> input(kHead, 0);
    input[0] = flags;
    input[1] = static_cast<u8>(kMaxPlaces);
    input[2] = 3;
    input[3] = 3;
    input[4] = 5;
    input[5] = 100;
    std::vector<u8> wars(kWarBytes, 0);
    std::vector<u8> scenarios(kScenarioBytes, 0);
    for (u32 w = 0; w < 8; ++w) {
      const u16 slots[4] = {static_cast<u16>(w), 0xFFFF, static_cast<u16>(169 + w % 3), 2};
      PutWarEntryRecord(wars, w, static_cast<u16>(w / 4), static_cast<u16>(10 + w), static_cast<u16>(100 + w), 3, slots);
      PutScenarioEntryBytes(scenarios, 10 + w, 7, w % 4 == 3 ? 1 : 0, static_cast<u8>(w * 3 % 14), 4, 9);
    }
    for (u32 r = 0; r < 10; ++r) PutRewardRecord(wars, r, static_cast<u16>(r * 11), static_cast<u16>(r * 40), 200);
    input.insert(input.end(), wars.begin(), wars.end());
    input.insert(input.end(), scenarios.begin(), scenarios.end());
    std::vector<u8> goals(kGoalBytes, 0);
    PutGoalLink(goals, 2, 9, 4);
    input.insert(input.end(), goals.begin(), goals.end());
    CWarRecordData progress{};
    for (u32 w = 0; w < 8; ++w) {
      progress.m_wars[w].state = static_cast<u8>(1 + w % 4);
      progress.m_wars[w].byte16 = static_cast<u8>(w);
      if (rewards) progress.m_wars[w].subSlots[0] = progress.m_wars[w].subSlots[2] = eREWARD_EARNED;
    }
    progress.m_cursors[0].currentWar = 2;
    progress.m_cursors[1].currentWar = 200;
    const u8* bytes = reinterpret_cast<const u8*>(&progress);
    input.insert(input.end(), bytes, bytes + sizeof progress);
    for (u32 p = 0; p < kMaxPlaces; ++p) {
      const u8 place[8] = {0, 0, 0, 0, 0, 0, static_cast<u8>(p % 6), 0};
      input.insert(input.end(), place, place + 8);
    }
    return input;
  };
  return {seed(0, true), seed(1, false), seed(2, true), seed(3, false)};
}

// Every input opens and steps thirteen chapters' pages.
int TalvFuzzRegressCost() { return 4; }
