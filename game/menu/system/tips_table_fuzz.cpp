// The pop-up entry table comes from game data: any table (any size), any
// seen bits and any game mode, through the tips list's fill and the loading
// tips page's rebuilds and picks, must list only existing entries in key
// order, pick only candidates, draw, and give back what was allocated.
#include <cstring>
#include <vector>

#include "game/data/campaign_data.h"
#include "game/data/campaign_fakes.h"
#include "game/data/fake_file_source.h"
#include "game/data/game_flags.h"
#include "game/data/text_bank.h"
#include "game/menu/menu_fuzz_support.h"
#include "game/menu/system/loading_tips_screen.h"
#include "game/menu/system/tips_page.h"
#include "game/ui/menu/popup_panel.h"
#include "game/ui/ui_services.h"
#include "tools/fixtures/glossary_tables.h"
#include "tools/fixtures/ui_sheets.h"
#include "tools/fixtures/ui_text.h"
#include "tools/testing/fuzz.h"
#include "tools/testing/fuzz_device.h"

namespace {

// The head: the game mode byte and 13 bytes of seen bits (entry n: bit n % 8
// of byte n / 8); then the table.
constexpr std::size_t kMode = 0, kSeen = 1, kHead = kSeen + 13;
constexpr u32 kTableFile = 7497;

struct Environment {
  Environment() {
    device = talv::FuzzGraphicsDevice();
    source.Set(kFontFileId, talv::fixtures::WriteFontFile());
    source.Set(kCommonSheetId, talv::fixtures::WriteSheetFile(4, true));
    SetGameDataFileSource(&source, &mainHeap);
    g_UiServices.mainHeap = &mainHeap;
    if (!StartMenuFuzzDrawing()) __builtin_trap();
    if (!CPopupPanel::Create(nullptr)) __builtin_trap();
    g_CampaignServices.battle = &battle;
  }
  orgl::CDX11GraphicsDevice* device;
  CTestHeap mainHeap, fileHeap;
  CFakeFileSource source{&fileHeap};
  CFakeBattleHost battle;
};

Environment& Env() {
  static Environment* env = new Environment();  // kept to the end: targets may run at exit
  return *env;
}

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Environment& env = Env();
  if (size < kHead) return 0;
  env.source.Set(kTableFile, std::vector<u8>(data + kHead, data + size));
  (void)g_HelpTopicTable.Load();
  env.battle.summary.gameMode = data[kMode] & 7;
  std::memset(&g_GameFlags, 0, sizeof g_GameFlags);
  for (u32 n = 0; n < CPopupPanel::kEntryCount; ++n)
    if (data[kSeen + n / 8] >> (n % 8) & 1) SetGameFlag(CPopupPanel::kSeenFlag + n);
  const u64 used = env.mainHeap.GetUsedSize();

  auto* tips = static_cast<CTipsPage*>(CreateTipsPage(&env.mainHeap));
  Check(tips != nullptr);
  tips->OpenWithParam(data[kMode] >> 7);
  Check(tips->entryCount <= CTipsPage::kEntryCount);
  for (u32 i = 0; i < tips->entryCount; ++i) {
    const S_HELP_TOPIC* row = g_HelpTopicTable.GetRecord(tips->entries[i]);
    Check(row && row->displayOrder != 255 && row->pageTexts[0] != 255);
    if (i) Check(g_HelpTopicTable.GetRecord(tips->entries[i - 1])->displayOrder <= row->displayOrder);
  }
  g_TextPrinter.BeginFrame();
  tips->Render(7);
  Draw2DFlushLayers(env.device);
  CMenuObject::Destroy(&env.mainHeap, tips);

  CLoadingTipsScreen* screen = CreateLoadingTipsScreen(&env.mainHeap);
  Check(screen != nullptr);
  screen->mode = CLoadingTipsScreen::kModePopups;
  screen->OpenWithParam(0);
  for (u32 step = 0; step < 30; ++step) {
    screen->Step(40.0f);
    const CPopupTipsPage* page = screen->GetPopupPage();
    Check(page->candidates.count <= CPopupTipsPage::kEntryCount);
    Check(g_pPopupPanel->entry < static_cast<i32>(CPopupPanel::kEntryCount));
  }
  g_TextPrinter.BeginFrame();
  screen->Render(7);
  Draw2DFlushLayers(env.device);
  screen->Close();
  Check(!screen->HasTips());
  CMenuObject::Destroy(&env.mainHeap, screen);
  g_pPopupPanel->Term(nullptr);
  Check(env.mainHeap.GetUsedSize() == used);
  g_HelpTopicTable.Unload();
  return 0;
}

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  const auto seed = [](u8 mode, u8 seen, std::vector<u8> table) {
    std::vector<u8> input(kHead, seen);
    input[kMode] = mode;
    input.insert(input.end(), table.begin(), table.end());
    return input;
  };
  const std::vector<u8> table =
      talv::fixtures::WritePopupTable({{0, 0, 1, 4}, {1, 1, 3, 4}, {2, 2, 2, 1, 1}, {3, 3, 1, 0}, {9, 2, 0, 2}});
  return {seed(0, 0xFF, table), seed(3, 0x0F, table), seed(0x81, 0, table),
          seed(1, 0xFF, std::vector<u8>(table.begin(), table.begin() + 40))};
}
