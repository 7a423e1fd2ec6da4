// The exploration goals page reads the goal table (kinds, events, level
// counts, thresholds, reward records) and the area's goal progress
// (levels, counters, collection bits): any bytes there, with any start
// levels, must fill the reward list, step and draw the page in result mode
// to its close, and give back what the page allocated.
#include <algorithm>
#include <cstring>
#include <vector>

#include "game/data/campaign_data.h"
#include "game/data/game_flags.h"
#include "game/data/progress_data.h"
#include "game/menu/menu_battle_results.h"
#include "game/menu/menu_fuzz_support.h"
#include "game/menu/menu_role_fakes.h"
#include "game/menu/result/exploration_goals_page.h"
#include "game/ui/menu/popup_panel.h"
#include "tools/fixtures/goal_table.h"
#include "tools/testing/fuzz.h"
#include "tools/testing/fuzz_device.h"

namespace goal_table_fuzz_local {

constexpr u32 kGoalFileId = 7490;
// The head: area, flags, five start levels; then the area's five goal
// definitions and its goal progress.
constexpr std::size_t kWords = 8;
constexpr std::size_t kGoalBytes = sizeof(S_GOAL_DEFINITION) * kGoalsPerRow;
constexpr std::size_t kProgressBytes = sizeof(S_GOAL_ROW_PROGRESS);

class CFuzzStart final : public test::MenuBattleResultsDefaults {
 public:
  i32 StartGoalLevel(u32, u32 goal) override {
    if (goal >= kGoalsPerRow) __builtin_trap();
    return static_cast<i8>(start[goal]);
  }
  u8 start[kGoalsPerRow] = {};
};
CFuzzStart g_start;

struct Environment {
  Environment() {
    device = talv::FuzzGraphicsDevice();
    AddCampaignGameData(source);
    if (!StartMenuTextFuzz(source, &mainHeap, ui, "%s", "the goal %s, a long name"))
      __builtin_trap();
    test::UseMenuFakes().battle.battleResults = [] { return static_cast<IMenuBattleResults*>(&g_start); };
    if (!CPopupPanel::Create(&mainHeap)) __builtin_trap();
  }
  orgl::CDX11GraphicsDevice* device;
  CTestHeap mainHeap, fileHeap;
  CFakeFileSource source{&fileHeap};
  CMenuFuzzUi ui;
};

Environment& Env() {
  static Environment* env = new Environment();  // kept to the end: targets may run at exit
  return *env;
}

}  // namespace goal_table_fuzz_local
namespace gtf = goal_table_fuzz_local;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  gtf::Environment& env = gtf::Env();
  if (size < gtf::kWords) return 0;
  std::vector<u8> input(data, data + size);
  input.resize(std::max(size, gtf::kWords + gtf::kGoalBytes + gtf::kProgressBytes), 0);
  const u32 area = input[0] % (kExplorationAreaCount + 2);  // two past the areas
  const u32 tableArea = std::min(area, kExplorationAreaCount - 1);
  std::vector<u8> table(CGoalTable::kDefinitionOffset + sizeof(S_GOAL_DEFINITION) * kGoalsPerRow * (tableArea + 1), 0);
  // A short input may cut the table inside the area's goals.
  if (input[1] & 0x80) table.resize(table.size() - (input[1] & 0x3F));
  const std::size_t goalsAt = CGoalTable::kDefinitionOffset + gtf::kGoalBytes * tableArea;
  std::memcpy(table.data() + goalsAt, input.data() + gtf::kWords,
              std::min(gtf::kGoalBytes, table.size() > goalsAt ? table.size() - goalsAt : 0));
  env.source.Set(gtf::kGoalFileId, table);
  g_GoalTable.Unload();
  if (!g_GoalTable.Load()) return 0;
  g_ProgressData = CProgressData();
  std::memcpy(&g_ProgressData.m_rows[tableArea], input.data() + gtf::kWords + gtf::kGoalBytes, gtf::kProgressBytes);
  std::memcpy(gtf::g_start.start, input.data() + 2, kGoalsPerRow);
  g_GameFlags.Reset();
  SetGameFlag(eFLAG_POST_GAME, input[1] & 1);
  SetGameFlag(CPopupPanel::kSeenFlag + CExplorationGoalsPage::kTutorialPopup, input[1] & 2);
  g_pPopupPanel->Hide();
  const u64 used = env.mainHeap.GetUsedSize();

  auto* page = static_cast<CExplorationGoalsPage*>(CreateExplorationGoalsPage(&env.mainHeap));
  if (!page) __builtin_trap();
  page->Setup(0, static_cast<i32>(area), input[1] & 4, 1);
  page->OpenWithParam(0);
  bool closed = false;
  for (u32 frame = 0; frame < 3000 && !closed; ++frame) {
    // Pop-ups are put away; a decide every 17th frame, moves in between.
    if (frame % 7 == 0) g_pPopupPanel->Hide();
    env.ui.pad.pressed = frame % 17 == 0 ? kUiButtonDecide : frame % 3 == 0 ? kUiButtonDown : 0;
    const u32 r = page->Step(1.0f);
    closed = r == 1 || page->IsHidden();
    if (frame % 5 == 0) {
      g_TextPrinter.BeginFrame();
      page->Render(7);
      Draw2DFlushLayers(env.device);
    }
  }
  env.ui.pad = {};
  if (!closed) __builtin_trap();
  CMenuObject::Destroy(&env.mainHeap, page);
  if (env.mainHeap.GetUsedSize() != used) __builtin_trap();
  return 0;
}

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  // Area 3: goals of every kind with one to three levels, each with rewards
  // of every kind, two of them reached during the exploration.
  std::vector<u8> input(gtf::kWords + gtf::kGoalBytes + gtf::kProgressBytes, 0);
  input[0] = 3;
  input[1] = 7;
  std::vector<u8> table;
  for (u32 g = 0; g < kGoalsPerRow; ++g) {
    talv::fixtures::SGoalFixture goal;
    goal.kind = static_cast<u16>(g % 4);
    goal.event = static_cast<u16>(10 * g);
    goal.levelCount = static_cast<u16>(1 + g % 3);
    for (u16 k = 0; k < 4; ++k) goal.thresholds[k] = static_cast<u16>(5 * (k + 1));
    for (u16 k = 0; k < 3; ++k) goal.rewards[k] = {static_cast<u16>((g + k) % 4), static_cast<u16>(g + 7 * k), 3};
    talv::fixtures::PutGoalDefinition(&table, 0, g, goal);
  }
  std::memcpy(input.data() + gtf::kWords, table.data() + CGoalTable::kDefinitionOffset, gtf::kGoalBytes);
  S_GOAL_ROW_PROGRESS progress = {};
  for (u32 g = 0; g < kGoalsPerRow; ++g) {
    progress.goals[g].level = static_cast<u8>(1 + g % 3);
    progress.goals[g].data[0] = static_cast<u8>(4 * g + 3);
  }
  std::memcpy(input.data() + gtf::kWords + gtf::kGoalBytes, &progress, sizeof progress);
  std::vector<u8> nothing = input;
  for (u32 g = 0; g < kGoalsPerRow; ++g) nothing[2 + g] = 3;
  std::vector<u8> outside = input;
  outside[0] = 33;
  return {input, nothing, outside, std::vector<u8>(gtf::kWords, 0xFF)};
}
