// The options pages read the options block of the save data and the stored
// registry settings: any 188-byte block, any 21 settings, any battle option
// byte, mode, display rows and refresh rate, and any sequence of pad words
// stepped through each page, followed by its store, defaults and discard
// actions, must not read outside the block or the pages' tables, store
// only values within their choice counts, leave the block's switch bytes at
// 0 or 1 and its volumes at most 15, draw, and give back what was allocated.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include "game/data/campaign_fakes.h"
#include "game/data/game_options.h"
#include "game/data/progress_data.h"
#include "game/data/text_bank.h"
#include "game/menu/menu_fuzz_support.h"
#include "game/menu/options/control_options_page.h"
#include "game/menu/options/settings_pages.h"
#include "game/ui/draw2d/sprite_group.h"
#include "game/ui/parts/common_parts.h"
#include "game/ui/text/text_printer.h"
#include "game/ui/ui_services.h"
#include "tools/fixtures/ui_sheets.h"
#include "tools/fixtures/ui_text.h"
#include "tools/testing/fuzz.h"
#include "tools/testing/fuzz_device.h"

namespace {

// The head: the block, the 21 settings, the battle option byte, the mode,
// the available resolution rows (two bytes), failing display switches, the
// refresh rate in Hz; then one byte a pad step.
constexpr std::size_t kBlock = 0, kSettings = kBlock + sizeof(CGameOptions), kBattleOption = kSettings + 21;
constexpr std::size_t kMode = kBattleOption + 1, kRows = kMode + 1, kFails = kRows + 2, kRate = kFails + 1;
constexpr std::size_t kHead = kRate + 1;
constexpr std::size_t kMaxSteps = 400;

// A pad step: bits 0-2 the button (none, up, down, left, right, decide,
// cancel, the detail button), bit 3 a repeat instead of a press, bits 4-5
// idle steps after it.
constexpr u32 kButtons[8] = {0, kUiButtonUp, kUiButtonDown, kUiButtonLeft, kUiButtonRight, kUiButtonDecide,
                             kUiButtonCancel, 0x2};

// Pads the target scripts: the words stay until released.
class CScriptedPads final : public IUiInput {
 public:
  S_UI_PAD GetPad(u32 player) override { return player < 2 ? pads[player] : S_UI_PAD{}; }
  void SetPadVibration(u32, u32, u32, f32) override {}
  S_UI_PAD pads[2] = {};
};

struct Environment {
  Environment() {
    device = talv::FuzzGraphicsDevice();
    source.Set(kFontFileId, talv::fixtures::WriteFontFile());
    source.Set(kCommonSheetId, talv::fixtures::WriteSheetFile(4, true));
    source.Set(g_MenuTextBank.GetFileId(), BuildTextBankFile(g_MenuTextBank, [](u32 list, u32 entry) {
                 // Long enough to wrap the help line.
                 return list == 18 || list == 7 ? std::string(entry % 97, 'w') + " x y z" : std::string("t");
               }));
    SetGameDataFileSource(&source, &mainHeap);
    g_UiServices.mainHeap = &mainHeap;
    g_UiServices.input = &input;
    if (!StartMenuFuzzDrawing() || !g_MenuTextBank.Load() || !g_MenuTextBank.Commit(&mainHeap))
      __builtin_trap();
    g_CampaignServices.options = &host;
  }
  orgl::CDX11GraphicsDevice* device;
  CTestHeap mainHeap, fileHeap;
  CFakeFileSource source{&fileHeap};
  CScriptedPads input;
  CFakeOptionsHost host;
};

Environment& Env() {
  static Environment* env = new Environment();  // kept to the end: targets may run at exit
  return *env;
}

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

// After the defaults and the discard: the game options page's switch bytes
// (and, outside mode 0, the battle option), the sound page's volumes, the
// controls page's bytes of its player.
void CheckStores(u32 page, u32 mode, u32 player) {
  const u8* b = reinterpret_cast<const u8*>(&g_GameOptions);
  if (page == 0) {
    for (u32 at : {154u, 156u, 157u, 158u, 161u, 162u, 163u}) Check(b[at] <= 1);
    if (mode != 0) Check(g_ProgressData.m_settingByte <= 3);
  }
  if (page == 1)
    for (u32 v : g_GameOptions.m_volumes) Check(v <= 15);
  if (page == 4) {
    const CGameOptions& o = g_GameOptions;
    Check(o.m_padSetting[player] <= 1 && o.m_player144[player] <= 1 && o.m_player146[player] <= 1 &&
          o.m_player152[player] <= 1 && o.m_player150[player] <= 15);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Environment& env = Env();
  if (size < kHead) return 0;
  CFakeOptionsHost& host = env.host;
  host = CFakeOptionsHost{};
  for (u32 i = 0; i < kOptionSettingCount; ++i) host.settings[i] = data[kSettings + i];
  const u32 rows = data[kRows] | data[kRows + 1] << 8;
  for (u32 r = 0; r < kResolutionRowCount; ++r) host.available[r] = (rows >> r & 1) != 0;
  host.failSwitches = data[kFails] % 4;
  host.refreshRate = data[kRate] / 4.0;
  const u32 mode = data[kMode] % 3;
  const u64 used = env.mainHeap.GetUsedSize();

  using Factory = COptionsSettingsPage* (*)(orgl::IMemoryAllocator*);
  const Factory factories[] = {&CreateGameOptionsPage, &CreateSoundOptionsPage, &CreateDisplayOptionsPage,
                               &CreateGraphicsOptionsPage, &CreateControlOptionsPage};
  for (u32 k = 0; k < std::size(factories); ++k) {
    const Factory create = factories[k];
    std::memcpy(&g_GameOptions, data + kBlock, sizeof(CGameOptions));
    g_ProgressData.m_settingByte = data[kBattleOption];
    host.configSets.clear();
    COptionsSettingsPage* page = create(&env.mainHeap);
    Check(page != nullptr);
    page->SetMode(mode);
    page->OpenWithParam(data[kMode] >> 2 & 1);
    const u32 player = page->param;
    for (std::size_t i = kHead; i < size && i - kHead < kMaxSteps; ++i) {
      const u8 step = data[i];
      const u32 bits = kButtons[step & 7];
      env.input.pads[player] = S_UI_PAD{bits, (step & 8) ? 0 : bits, bits, {}};
      page->Step(1.0f);
      env.input.pads[player] = S_UI_PAD{};
      for (u32 idle = 0; idle < (step >> 4 & 3); ++idle) page->Step(1.0f);
      Check(page->GetCursorRow() < COptionsSettingsPage::kMaxValueRows + 2);
    }
    page->StoreChanges();
    COptionsSettingsPage::RunDefaults(page);
    COptionsSettingsPage::RunDiscard(page);
    for (const auto& [index, value] : host.configSets)
      Check(index < kOptionSettingCount && value < CFakeOptionsHost::kChoices[index]);
    CheckStores(k, mode, player);

    g_TextPrinter.BeginFrame();
    page->Render(7);
    Draw2DFlushLayers(env.device);
    CMenuObject::Destroy(&env.mainHeap, page);
  }
  Check(env.mainHeap.GetUsedSize() == used);
  return 0;
}

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  const auto seed = [](u8 mode, std::vector<u8> steps, bool garbage) {
    std::vector<u8> input(kHead, 0);
    CGameOptions block{};
    block.Reset();
    std::memcpy(input.data() + kBlock, &block, sizeof block);
    if (garbage) std::fill(input.begin() + kBlock + 144, input.begin() + kBlock + 164, 7);
    const u8 settings[21] = {15, 15, 15, 1, 9, 2, 0, 1, 0, 1, 1, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0};
    std::copy(settings, settings + 21, input.begin() + kSettings);
    input[kBattleOption] = garbage ? 9 : 1;
    input[kMode] = mode;
    input[kRows] = 0xFF;
    input[kRows + 1] = garbage ? 0 : 0x7F;
    input[kFails] = garbage ? 1 : 0;
    input[kRate] = garbage ? 120 : 240;
    input.insert(input.end(), steps.begin(), steps.end());
    return input;
  };
  constexpr u8 kUp = 1, kDown = 2, kLeft = 3, kRight = 4, kDecide = 5, kCancel = 6, kRepeat = 8, kWait = 0x30;
  return {
      // Change the first rows, confirm from the bottom.
      seed(1, {kRight, kDown, kRight | kWait, kDown, kLeft, kUp, kUp | kWait, kDecide}, false),
      // Defaults with yes, then cancel with a change and yes.
      seed(0, {kUp, kUp, kDecide | kWait, kWait, kWait, kLeft, kDecide | kWait, kDown, kDown, kRight | kRepeat,
               kCancel | kWait, kWait, kLeft, kDecide},
           true),
      // The host's mode: repeats at the ends, confirm closes with 1.
      seed(2, {kRight | kRepeat, kRight | kRepeat, kRight | kRepeat, kDown | kRepeat, kLeft | kRepeat, kUp, kDecide},
           true),
  };
}
