// The goal list reads the goal table, the goal rows' openings, the open-entry
// bits, the map's place table (file 7493, loaded and handed over as the
// battle-entry sequence does), the goal reward table and the materials'
// sort keys: any bytes there must fill and draw the list, put its rows on
// the icon layer, announce each row's place and give every goal's reward
// materials without reading outside a table, and give back what the list
// allocated.
#include <algorithm>
#include <cstring>
#include <vector>

#include "game/data/campaign_fakes.h"
#include "game/data/progress_data.h"
#include "game/data/text_bank.h"
#include "game/data/world_state.h"
#include "game/menu/battleentry/goal_info_panel.h"
#include "game/menu/battleentry/goal_list.h"
#include "game/menu/battleentry/place_focus.h"
#include "game/menu/battleentry/reward_list_page.h"
#include "game/menu/battleentry/typed_entry_list.h"
#include "game/menu/battleentry/war_entry_data.h"
#include "game/menu/menu_fuzz_support.h"
#include "game/render/map_icon_layer.h"
#include "game/render/map_renderer.h"
#include "game/ui/draw2d/draw2d.h"
#include "game/ui/draw2d/sprite_group.h"
#include "game/ui/parts/common_parts.h"
#include "game/ui/text/text_printer.h"
#include "game/ui/ui_services.h"
#include "tools/fixtures/ui_sheets.h"
#include "tools/fixtures/ui_text.h"
#include "tools/testing/fuzz.h"
#include "tools/testing/fuzz_device.h"

namespace {

constexpr u32 kGoalFileId = 7490, kPlaceFileId = 7493;
// The head: the place file's size (in bytes, up to a record short of eight
// records past the goals' places), the open-entry bits (the chapter's world
// flags), the reward table's goal count, the cursor row; the goal rows'
// opened bytes (32 bytes follow the head).
constexpr std::size_t kHead = 4;
constexpr std::size_t kOpenBytes = kGoalRows;
constexpr std::size_t kGoalBytes = CGoalTable::kDefinitionOffset;
constexpr std::size_t kMaxPlaces = kGoalPlaceBase + kGoalRows + 8;
constexpr std::size_t kPlaceBytes = kMaxPlaces * 8;
constexpr std::size_t kRewardIds = 4 * kGoalRewardRows * kGoalRewardIds;  // four goals' tables

struct Environment {
  Environment() {
    device = talv::FuzzGraphicsDevice();
    AddCampaignGameData(source);
    source.Set(kFontFileId, talv::fixtures::WriteFontFile());
    source.Set(kCommonSheetId, talv::fixtures::WriteSheetFile(4, true));
    const auto text = [](u32 list, u32 entry) { return list < 30 && entry % 3 == 0 ? "%s %d ab" : "cd"; };
    source.Set(g_MainTextBank.GetFileId(), BuildTextBankFile(g_MainTextBank, text));
    source.Set(g_MenuTextBank.GetFileId(), BuildTextBankFile(g_MenuTextBank, text));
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
  std::vector<u8> fixtureGoals;
};

Environment& Env() {
  static Environment* env = new Environment();  // kept to the end: targets may run at exit
  return *env;
}

// `length` bytes from `at` (zeros past the input).
std::vector<u8> Slice(const u8* data, std::size_t size, std::size_t at, std::size_t length) {
  std::vector<u8> out(length, 0);
  if (size > at && length > 0) std::memcpy(out.data(), data + at, std::min(length, size - at));
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Environment& env = Env();
  if (size < kHead) return 0;
  const std::size_t openAt = kHead, goalAt = openAt + kOpenBytes, placeAt = goalAt + kGoalBytes;
  const std::size_t rewardAt = placeAt + kPlaceBytes, keyAt = rewardAt + 2 * kRewardIds;
  std::vector<u8> goals = env.fixtureGoals;
  const std::vector<u8> goalBytes = Slice(data, size, goalAt, kGoalBytes);
  std::memcpy(goals.data(), goalBytes.data(), std::min(goals.size(), goalBytes.size()));
  env.source.Set(kGoalFileId, goals);
  if (!g_GoalTable.Load()) __builtin_trap();
  const std::vector<u8> opened = Slice(data, size, openAt, kOpenBytes);
  // A place file of any size (an empty one does not load: no table).
  const std::size_t placeFileBytes = (std::size_t{data[0]} * 8 + data[0] % 8) % (kPlaceBytes + 8);
  env.source.Set(kPlaceFileId, Slice(data, size, placeAt, placeFileBytes));
  if (!g_MapPointTable.Load()) g_MapPointTable.Unload();
  const std::vector<u8> rewardBytes = Slice(data, size, rewardAt, 2 * kRewardIds);
  std::vector<u16> rewards(kRewardIds);
  std::memcpy(rewards.data(), rewardBytes.data(), rewardBytes.size());
  const std::vector<u8> keys = Slice(data, size, keyAt, kRewardMaterials);

  g_ProgressData = CProgressData{};
  for (u32 g = 0; g < kGoalRows; ++g) g_ProgressData.GetRow(g)->opened = opened[g];
  g_WorldStateData.m_worldFlags = data[1];
  g_BattleEntryState = SBattleEntryState();
  FillShownBattleEntryData(static_cast<i8>(data[3]), data[2]);
  SBattleEntryState& st = g_BattleEntryState;
  if (st.mapPlaceCount != g_MapPointTable.GetRecordCount() || g_MapPlaceCount != st.mapPlaceCount) __builtin_trap();
  // No data gives the reward table or the sort keys: the fuzzer's do.
  st.goalRewards = rewards.data();
  st.goalRewardGoals = data[2] % 5;
  st.materialSortKeys = keys.data();
  const u64 used = env.mainHeap.GetUsedSize();

  CTypedEntryList* list = CreateTypedEntryList(&env.mainHeap);
  if (!list) __builtin_trap();
  const u32 rows = FillGoalEntries(*list);
  if (rows != list->count || rows > kGoalRows + kUnlockListEntries || list->pageSize > kGoalListRectRows)
    __builtin_trap();
  list->SetSelection(static_cast<i32>(data[3] % (rows + 1)), -1);
  list->Open();
  for (int i = 0; i < 12; ++i) list->Step(1.0f);
  g_TextPrinter.BeginFrame();
  list->Render(7);
  Draw2DFlushLayers(env.device);

  // The rows' places on the map's icon layer, and each one announced.
  {
    CMapIconLayer icons;
    for (u32 n = 0; n < rows; ++n) icons.AddIcon(list->rows[n].place);
    CPlaceFocusSequence focus;
    for (u32 n = 0; n <= rows; ++n) {
      const i32 place = n < rows ? list->rows[n].place : static_cast<i32>(st.mapPlaceCount);
      icons.FocusIcon(place, n & 1);
      focus.Prepare(place, list);
      focus.Start();
      for (int i = 0; i < 300 && focus.IsRunning(); ++i) (void)focus.Step(1.0f);
      if (focus.IsRunning()) __builtin_trap();
    }
    icons.Step(1.0f);
    icons.Draw(7);
    icons.CloseAll();
  }
  Draw2DFlushLayers(env.device);

  // Every row's detail panel, in both title modes.
  CGoalInfoPanel* panel = CreateGoalInfoPanel(&env.mainHeap);
  if (!panel) __builtin_trap();
  for (u32 n = 0; n < rows; ++n) {
    const CTypedEntryList::SRow& row = list->rows[n];
    for (const u32 mode : {u32{CGoalInfoPanel::kTitleWithEntry}, u32{CGoalInfoPanel::kTitlePlain}}) {
      if (row.kind == CTypedEntryList::kGoal)
        panel->SetGoal(static_cast<u32>(row.value));
      else
        panel->SetUnlockEntry(static_cast<u32>(row.value));
      panel->titleMode = mode;
      panel->Open();
      panel->Step(1.0f);
      panel->Render(7);
    }
  }
  Draw2DFlushLayers(env.device);

  CRewardListPage* rewardPage = CreateRewardListPage(&env.mainHeap);
  if (!rewardPage) __builtin_trap();
  for (i32 goal = -1; goal <= static_cast<i32>(kGoalRows); ++goal) {
    u16 out[kRewardMaterials];
    const u32 n = GetGoalRewardMaterials(goal, out);
    if (n > kRewardMaterials) __builtin_trap();
    for (u32 k = 0; k < n; ++k)
      if (out[k] >= kRewardMaterials || (k && keys[out[k - 1]] > keys[out[k]])) __builtin_trap();
    rewardPage->SetRewardGoal(goal);
    if (rewardPage->rewardList->count != n) __builtin_trap();
    rewardPage->OpenWithParam(0);
    rewardPage->Step(1.0f);
    rewardPage->Render(7);
  }
  Draw2DFlushLayers(env.device);

  CMenuObject::Destroy(&env.mainHeap, rewardPage);
  CMenuObject::Destroy(&env.mainHeap, panel);
  CMenuObject::Destroy(&env.mainHeap, list);
  if (env.mainHeap.GetUsedSize() != used) __builtin_trap();
  ClearShownBattleEntryData();
  if (g_pMapPlaceTable) __builtin_trap();
  g_BattleEntryState = SBattleEntryState();
  g_MapPointTable.Unload();
  return 0;
}

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  // Goals 0-5 in groups 0-2, entries 0-3 beside them, two goals' rewards.
  const auto seed = [](u8 openBits) {
    std::vector<u8> input = {static_cast<u8>(kMaxPlaces), openBits, 2, 3};
    std::vector<u8> opened(kOpenBytes, 0);
    for (u32 g = 0; g < 6; ++g) opened[g] = g != 2;
    input.insert(input.end(), opened.begin(), opened.end());
    std::vector<u8> goals(kGoalBytes, 0);
    PutGoalLink(goals, 2, 9, 4);
    input.insert(input.end(), goals.begin(), goals.end());
    std::vector<u8> places(kPlaceBytes, 0xFF);
    for (u32 g = 0; g < 6; ++g) places[8 * (kGoalPlaceBase + g) + 7] = static_cast<u8>(g / 2);
    for (u32 e = 0; e < 4; ++e) places[8 * e + 7] = static_cast<u8>(e % 3);
    input.insert(input.end(), places.begin(), places.end());
    std::vector<u16> rewards(kRewardIds, 65535);
    for (u32 n = 0; n < 30; ++n) rewards[n * 7 % kRewardIds] = static_cast<u16>(n * 9 % 140);
    const u8* bytes = reinterpret_cast<const u8*>(rewards.data());
    input.insert(input.end(), bytes, bytes + 2 * kRewardIds);
    for (u32 m = 0; m < kRewardMaterials; ++m) input.push_back(static_cast<u8>(m * 37 % 11));
    return input;
  };
  return {seed(0x0F), seed(0xFF)};
}
