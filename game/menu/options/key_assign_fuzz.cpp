// The key assignment and pad button pages read the options block of the
// save data and the input mapper's key table: any 188-byte block, any key
// table, any player byte and any sequence of pad words, stick positions and
// keys down stepped through both pages, followed by their store, defaults
// and discard actions, must keep every row's key slot and pad button in
// range, bind only values of the tables, draw, and give back what was
// allocated.
#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <vector>

#include "game/data/campaign_fakes.h"
#include "game/data/game_options.h"
#include "game/data/text_bank.h"
#include "game/menu/menu_fuzz_support.h"
#include "game/menu/menu_role_fakes.h"
#include "game/menu/menu_services.h"
#include "game/menu/options/key_assign_page.h"
#include "game/menu/options/pad_button_page.h"
#include "game/ui/draw2d/sprite_group.h"
#include "game/ui/parts/common_parts.h"
#include "game/ui/text/text_printer.h"
#include "game/ui/ui_services.h"
#include "tools/fixtures/ui_sheets.h"
#include "tools/fixtures/ui_text.h"
#include "tools/testing/fuzz.h"
#include "tools/testing/fuzz_device.h"

namespace {

// The head: the block, the player byte, the 136 key codes; then two bytes a
// step: the pad byte and the key down (0 none).
constexpr std::size_t kBlock = 0, kPlayer = kBlock + sizeof(CGameOptions), kTable = kPlayer + 1;
constexpr std::size_t kHead = kTable + CKeyAssignList::kKeyNone;
constexpr std::size_t kMaxSteps = 300;

// A pad byte: bits 0-3 the button, bit 4 the stick out of centre, bit 5 a
// repeat instead of a press, bits 6-7 idle steps after it.
constexpr u32 kButtons[16] = {0,   kUiButtonUp, kUiButtonDown, kUiButtonLeft, kUiButtonRight, kUiButtonDecide,
                              kUiButtonCancel, 0x400, 0x1,     0x2,           0x40,           0x80,
                              0x10, 0x20,       0x100,         0x800};

class CScriptedPads final : public IUiInput {
 public:
  S_UI_PAD GetPad(u32 player) override { return player < 2 ? pads[player] : S_UI_PAD{}; }
  void SetPadVibration(u32, u32, u32, f32) override {}
  S_UI_PAD pads[2] = {};
};

std::array<u8, CKeyAssignList::kKeyNone> g_table;
u32 g_keyDown = 0;

struct Environment {
  Environment() {
    device = talv::FuzzGraphicsDevice();
    source.Set(kFontFileId, talv::fixtures::WriteFontFile());
    source.Set(kCommonSheetId, talv::fixtures::WriteSheetFile(4, true));
    source.Set(g_MenuTextBank.GetFileId(), BuildTextBankFile(g_MenuTextBank, [](u32 list, u32 entry) {
                 // The conflict question formats the other action's name.
                 return list == 18 && entry == 130 ? std::string("%s %s %d") : std::string("t");
               }));
    SetGameDataFileSource(&source, &mainHeap);
    g_UiServices.mainHeap = &mainHeap;
    g_UiServices.input = &input;
    if (!StartMenuFuzzDrawing() || !g_MenuTextBank.Load() || !g_MenuTextBank.Commit(&mainHeap))
      __builtin_trap();
    g_CampaignServices.options = &host;
    test::UseMenuFakes().shell.isKeyDown = [](u32 code) { return g_keyDown != 0 && code == g_keyDown; };
    test::UseMenuFakes().shell.anyKeyDown = [] { return g_keyDown != 0; };
    test::UseMenuFakes().shell.keySlotCode = [](u32 slot) { return slot < g_table.size() ? u32{g_table[slot]} : 0u; };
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

void CheckRows(const CKeyAssignList& l) {
  for (u32 row = 0; row < CKeyAssignList::kRows; ++row) {
    Check(l.key[row] <= CKeyAssignList::kKeyAbsent);
    Check(l.pad[row] < CGameOptions::kButtonCount || l.pad[row] == CKeyAssignList::kPadNone);
  }
  Check(l.cursor < CKeyAssignList::kRows);
}

void Drive(CMenuWindow* page, u32 player, const std::uint8_t* data, std::size_t size, CScriptedPads& input) {
  const u32 pad = player < 2 ? player : 0;
  for (std::size_t i = kHead; i + 1 < size && (i - kHead) / 2 < kMaxSteps; i += 2) {
    const u8 step = data[i];
    const u32 bits = kButtons[step & 15];
    input.pads[pad] = S_UI_PAD{bits, (step & 0x20) ? 0 : bits, bits, {(step & 0x10) ? 0.8f : 0.0f, 0, 0, 0}};
    g_keyDown = data[i + 1];
    page->Step(1.0f);
    input.pads[pad] = S_UI_PAD{};
    g_keyDown = 0;
    for (u32 idle = 0; idle < (step >> 6 & 3); ++idle) page->Step(1.0f);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Environment& env = Env();
  if (size < kHead) return 0;
  env.host = CFakeOptionsHost{};
  std::copy(data + kTable, data + kTable + g_table.size(), g_table.begin());
  const u32 player = data[kPlayer] % 3;  // 2: refused
  const u64 used = env.mainHeap.GetUsedSize();

  // The key assignment page.
  std::memcpy(&g_GameOptions, data + kBlock, sizeof(CGameOptions));
  auto* keys = static_cast<CKeyAssignPage*>(CreateKeyAssignPage(&env.mainHeap));
  Check(keys != nullptr);
  keys->OpenWithParam(player);
  CheckRows(*keys->panel->list);
  Drive(keys, player, data, size, env.input);
  CKeyAssignList& list = *keys->panel->list;
  CheckRows(list);
  const CKeyAssignList::SConflict stale = {CKeyAssignList::kConflictKey, data[kPlayer], data[kTable], data[kTable + 1]};
  list.conflict = stale;
  list.BindConflict();
  CheckRows(list);
  list.Store(player);
  for (u32 row = 0; row < CKeyAssignList::kRows; ++row) {
    const u32 bit = CKeyAssignList::GameButtonOf(row);
    if (bit && player < 2 && list.pad[row] < CGameOptions::kButtonCount)
      Check(g_GameOptions.m_buttons[player][list.pad[row]] == bit);
  }
  CKeyAssignPanel::RunDefaults(keys->panel);
  CKeyAssignPanel::RunDiscard(keys->panel);
  CheckRows(list);
  g_TextPrinter.BeginFrame();
  keys->Render(7);
  Draw2DFlushLayers(env.device);
  CMenuObject::Destroy(&env.mainHeap, keys);

  // The pad button page over the same block.
  std::memcpy(&g_GameOptions, data + kBlock, sizeof(CGameOptions));
  auto* buttons = static_cast<CPadButtonPage*>(CreatePadButtonPage(&env.mainHeap));
  Check(buttons != nullptr);
  buttons->Load(player, 0);
  buttons->Capture();
  buttons->OpenWithParam(player);
  Drive(buttons, player, data, size, env.input);
  for (u32 row = 0; row < CPadButtonPage::kRows; ++row)
    Check(CPadButtonPage::TableEntryOf(row) < 0 || CPadButtonPage::ChoiceIndexOf(buttons->current[row]) <= CPadButtonPage::kOtherIndex);
  CPadButtonPage::RunDefaults(buttons);
  CPadButtonPage::RunDiscard(buttons);
  buttons->RestoreCapture();
  g_TextPrinter.BeginFrame();
  buttons->Render(7);
  Draw2DFlushLayers(env.device);
  CMenuObject::Destroy(&env.mainHeap, buttons);

  Check(env.mainHeap.GetUsedSize() == used);
  return 0;
}

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  const auto seed = [](u8 player, std::vector<u8> steps, bool garbage) {
    std::vector<u8> input(kHead, 0);
    CGameOptions block{};
    for (u32 p = 0; p < 2; ++p) block.ResetButtonRow(p);
    for (u32 a = 0; a < kMappedKeyCount; ++a) block.m_keys[a] = static_cast<u8>(garbage ? 250 - a : 30 + a);
    std::memcpy(input.data() + kBlock, &block, sizeof block);
    input[kPlayer] = player;
    for (u32 slot = 0; slot < CKeyAssignList::kKeyNone; ++slot) input[kTable + slot] = static_cast<u8>(slot);
    input.insert(input.end(), steps.begin(), steps.end());
    return input;
  };
  constexpr u8 kDown = 2, kDecide = 5, kCancel = 6, kDefaults = 7, kRight = 4, kShoulder = 10, kStick = 0x10,
               kWait = 0xC0;
  return {
      // Bind a free key, take another row's key with yes, cancel to store.
      seed(0, {kDecide, 0, 0, 90, kDown, 0, kDecide, 0, 0, 31, kWait, 0, kRight, 0, kDecide, 0, kWait, 0, kCancel, 0},
           false),
      // A pad conflict, a refusal, the stick, Escape, defaults with yes.
      seed(1, {kDown, 0, kDown, 0, kDown, 0, kDown, 0, kDecide, 0, kShoulder, 0, kWait, 0, kRight, 0, kDecide, 0,
               kDecide, 0, 0, 27, kWait, 0, kDecide, 0, kDecide, 0, kStick, 0, kWait, 0, kDecide, 0, kDecide, 0, 0, 1,
               kDefaults, 0, kWait, 0, kRight, 0, kDecide, 0, kCancel, 0},
           true),
      // A refused player.
      seed(2, {kDecide, 0, 0, 40, kCancel, 0}, true),
  };
}
