// Battle item sets, the chosen set, stocks and obtained flags reach the camp
// from save files: any of them, with any run of pad words, must go through
// the battle item sets page in all three modes and its drawing without
// indexing a stock or flag past the 56 items, writing a set place other
// than an item or leaving the chosen set past 3, or leaving anything
// allocated.
#include <cstring>
#include <string>
#include <vector>

#include "game/data/fake_file_source.h"
#include "game/data/game_flags.h"
#include "game/data/item_data.h"
#include "game/data/roster_data.h"
#include "game/data/text_bank.h"
#include "game/menu/camp/item_set_page.h"
#include "game/menu/menu_fuzz_support.h"
#include "game/menu/menu_role_fakes.h"
#include "game/menu/menu_services.h"
#include "game/ui/draw2d/draw2d.h"
#include "game/ui/draw2d/sprite_group.h"
#include "game/ui/parts/common_parts.h"
#include "game/ui/text/text_printer.h"
#include "game/ui/ui_services.h"
#include "tools/fixtures/ui_sheets.h"
#include "tools/fixtures/ui_text.h"
#include "tools/testing/fuzz.h"
#include "tools/testing/fuzz_device.h"
#include "tools/testing/fuzz_reader.h"

namespace {

constexpr u32 kLayer = 7;
// Each step uses one pressed and one repeat word of the input, so another value changes the size
// of Input and the meaning of stored inputs.
constexpr u32 kSteps = 16;

// Built once and used by all runs, since loading the UI for each input would be slow. A setup step
// that fails traps at once, so no input runs against a half-loaded UI.
struct Environment {
  Environment() {
    device = talv::FuzzGraphicsDevice();
    InstallMenuFuzzUi(source, &mainHeap, ui);
    std::vector<u8> items(CItemTable::kRandomSetOffset, 0);
    // Description records are 12 bytes apart, and byte 8 of each takes 0 to 14 in turn; record 16,
    // for example, gets 1.
    for (u32 k = 0; k < kItemDescriptionCount; ++k) items[CItemTable::kDescriptionOffset + 12 * k + 8] = k % 15;
    source.Set(7485, items);
    source.Set(g_MenuTextBank.GetFileId(), BuildTextBankFile(g_MenuTextBank, [](u32 list, u32 entry) {
                 // Gives texts of 0, 5, 10 or 15 letters followed by the list number, so drawing
                 // meets short and long strings; entry 3 gets 15 letters.
                 return std::string(entry * 5 % 20, 'm') + std::to_string(list);
               }));
    test::UseMenuFakes().playerSlots.writeBattleItemSetCopy = [](u32 set, u32 place, u32 id) {
      // Stricter than the roster's own range: 56, the empty mark, traps too, because a place is
      // written just with an item from the list.
      if (set >= kBattleItemSetCount || place >= kBattleItemSetPlaces || id >= kCategory1Count) __builtin_trap();
    };
    test::UseMenuFakes().playerSlots.writeChosenItemSetCopy = [](u32 set) {
      if (set >= kBattleItemSetCount) __builtin_trap();
    };
    if (!Draw2DInit() || !g_TextPrinter.Init() || !g_ItemTable.Load() || !g_MenuTextBank.Load() ||
        !g_MenuTextBank.Commit(&mainHeap) || !LoadMenuFuzzGroup(g_UiResourceGroups[1], kCommonSheetId, 231))
      __builtin_trap();
    page = CreateItemSetPage(&mainHeap);
    if (!page) __builtin_trap();
  }
  orgl::CDX11GraphicsDevice* device;
  CTestHeap mainHeap, fileHeap;
  CFakeFileSource source{&fileHeap};
  CMenuFuzzUi ui;
  CItemSetPage* page = nullptr;
};

Environment& Env() {
  static Environment* env = new Environment();  // kept to the end: targets may run at exit
  return *env;
}

// The layout of an input; the seeds are written with it.
struct Input {
  u8 sets[kBattleItemSetCount][kBattleItemSetPlaces];
  u8 chosen;
  u8 entry, pad, reserved;
  u16 stocks[kCategory1Count];
  // One bit an item, 56 items in 7 bytes: item n is bit n % 8 of byte n / 8.
  u8 obtained[(kCategory1Count + 7) / 8];
  u32 pressed[kSteps], repeat[kSteps];
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Environment& env = Env();
  // Read after Env(), so what the environment keeps counts in both readings and the comparison at
  // the end shows just what this run left behind.
  const u64 used = env.mainHeap.GetUsedSize();
  talv::FuzzReader in(data, size);
  Input x;
  // Each field of Input is a plain integer, so any byte pattern is a valid value and no input has
  // to be turned away.
  u8 bytes[sizeof x];
  for (u8& b : bytes) b = in.Byte();
  std::memcpy(&x, bytes, sizeof x);

  CRosterData& roster = g_RosterData;
  std::memcpy(roster.m_battleItemSets, x.sets, sizeof x.sets);
  roster.m_battleItemSet = x.chosen;
  std::memcpy(roster.m_category1Stock, x.stocks, sizeof x.stocks);
  for (u32 n = 0; n < kCategory1Count; ++n) SetGameFlag(eFLAG_CATEGORY1 + n, (x.obtained[n / 8] >> (n % 8)) & 1);
  u8 before[kBattleItemSetCount][kBattleItemSetPlaces];
  // The page may leave a bad place from the save as it is. This snapshot tells such a place from
  // one the page wrote.
  std::memcpy(before, x.sets, sizeof before);

  CItemSetPage& page = *env.page;
  // The page is shared between runs and may still be in the mode the last input left it in.
  page.mode = CItemSetPage::kModeTop;
  page.OpenWithParam(x.pad % 2);
  // The remainder can be 2, one past the top menu's two entries.
  page.Setup(x.entry % 3);
  // Steps 0, 4, 8 and 12 take 9 units of time and the others 1, 48 in all, so slides can finish
  // while there is still input to come.
  for (u32 i = 0; i < kSteps; ++i) {
    env.ui.pad = S_UI_PAD{x.pressed[i] | x.repeat[i], x.pressed[i], x.repeat[i], {}};
    g_TextPrinter.BeginFrame();
    g_TextPrinter.ResetStyle();
    (void)page.Step(i % 4 == 0 ? 9.0f : 1.0f);
    page.Render(kLayer);
    if (page.mode > CItemSetPage::kModeTop || page.list->count > kCategory1Count) __builtin_trap();
    if (page.editor->subState > CItemSetEditor::kChooseItem || page.editor->slotCursor >= kBattleItemSetPlaces)
      __builtin_trap();
    for (u32 s = 0; s < kBattleItemSetCount; ++s) {
      for (u32 p = 0; p < kBattleItemSetPlaces; ++p) {
        const u8 id = roster.m_battleItemSets[s][p];
        if (id != before[s][p] && id >= kCategory1Count) __builtin_trap();
      }
    }
    if (roster.m_battleItemSet != x.chosen && roster.m_battleItemSet >= kBattleItemSetCount) __builtin_trap();
    Draw2DFlushLayers(env.device);
  }
  // The pad is cleared so that the closing steps carry no press. Two long steps then give the page
  // time to finish closing before the heap is measured.
  env.ui.pad = {};
  page.CloseWithResult(2);
  (void)page.Step(20);
  (void)page.Step(20);

  if (env.mainHeap.GetUsedSize() != used) __builtin_trap();
  return 0;
}

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  auto write = [](const Input& x) {
    std::vector<u8> bytes(sizeof x);
    std::memcpy(bytes.data(), &x, sizeof x);
    return bytes;
  };
  Input choose = {};
  std::memset(choose.sets, 56, sizeof choose.sets);
  // Three copies of item 7 against the stock of 1 set below, so two of them are past the stock.
  choose.sets[0][0] = choose.sets[0][1] = choose.sets[0][2] = 7;
  choose.sets[2][3] = 55;
  choose.chosen = 1;
  choose.stocks[7] = 1;
  choose.stocks[55] = 999;
  // 0x81 in byte 0 marks items 0 and 7, and 0x80 in byte 6 marks item 55 (6 * 8 + 7), the last
  // one.
  choose.obtained[0] = 0x81;
  choose.obtained[6] = 0x80;
  const u32 walk[kSteps] = {0,   0x4, kUiButtonDown, kUiButtonUp, 0x4, 0x8, kUiButtonDown, 0x4,
                            0x4, 0x4, kUiButtonDown, 0x4,         0x8, 0x8, 0x8,           0x8};
  std::memcpy(choose.pressed, walk, sizeof walk);

  Input edit = choose;
  edit.entry = 1;
  edit.repeat[6] = kUiButtonRight;
  edit.pressed[10] = kUiButtonLeft;

  // Keeps the pad words of edit, so the same walk meets places of 255, a chosen set of 200, each
  // item obtained and the highest stocks.
  Input wild = edit;
  std::memset(wild.sets, 0xFF, sizeof wild.sets);
  wild.chosen = 200;
  std::memset(wild.obtained, 0xFF, sizeof wild.obtained);
  for (u16& s : wild.stocks) s = 0xFFFF;
  return {write(choose), write(edit), write(wild)};
}
