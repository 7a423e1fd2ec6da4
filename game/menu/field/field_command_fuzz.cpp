// The field command page reads the officer and force tables, the stage's
// route grid and the map's cursor-area record, all of which come from
// loaded or restored data: any tables, cells and area bytes with any pad
// words must keep the cursor inside the grid, the lists inside their rows
// and the selection on a row, and give back what was allocated.
#include <algorithm>
#include <cstring>
#include <vector>

#include "game/data/campaign_fakes.h"
#include "game/data/text_bank.h"
#include "game/menu/field/field_command_page.h"
#include "game/menu/field/map_panel.h"
#include "game/menu/menu_fakes.h"
#include "game/menu/menu_fuzz_support.h"
#include "game/menu/menu_role_fakes.h"
#include "game/menu/menu_services.h"
#include "game/ui/ui_services.h"
#include "tools/fixtures/cursor_area.h"
#include "tools/testing/fuzz.h"
#include "tools/testing/fuzz_device.h"

namespace {

// switches, pad count, area record (36), two forces (2 x 8), route cells (16 x 4)
constexpr std::size_t kAreaAt = 2, kForcesAt = kAreaAt + talv::fixtures::kCursorAreaRecordBytes,
                      kCellsAt = kForcesAt + 16, kOfficersAt = kCellsAt + 64;
// The officers start at byte 2 + 36 + 16 + 64 = 118 and fill the rest of the input, 12 bytes each.
// With the cap of 48, bytes past 118 + 576 = 694 are not read as officers.
constexpr std::size_t kOfficerBytes = 12;
constexpr u32 kMaxOfficers = 48, kMaxPads = 32;

// Built once and shared by the runs, so whatever a run changes must be set again by the next.
// `fileHeap` is declared before `source`, which takes its address. A failed text load traps at
// once, as the page's texts come from there.
struct Environment {
  Environment() {
    device = talv::FuzzGraphicsDevice();
    AddCampaignGameData(source);
    if (!StartMenuTextFuzz(source, &mainHeap, ui, "order", "an order text that runs rather long")) __builtin_trap();
  }
  orgl::CDX11GraphicsDevice* device;
  CTestHeap mainHeap, fileHeap;
  CFakeFileSource source{&fileHeap};
  CMenuFuzzUi ui;
  CFakeMenuBattle battle;
  CFakeMenuBattleMap map;
};

Environment& Env() {
  static Environment* env = new Environment();  // kept to the end: targets may run at exit
  return *env;
}

// Reads two bytes, low one first, as a world coordinate from -80000 to 1230700, so that positions
// before the map's origin occur too. 0xA0, 0x1F is 8096, which gives 4096 * 20 = 81920.
f32 WorldFrom(u8 a, u8 b) { return static_cast<f32>(static_cast<i32>(a | b << 8) - 4000) * 20.0f; }

// Needs at least kOfficersAt bytes, which the caller checks. The battle is replaced first, so no
// officer or cell of the run before stays behind.
void LoadTables(CFakeMenuBattle& battle, const u8* data, std::size_t size) {
  battle = CFakeMenuBattle{};
  for (u32 f = 0; f < 2; ++f) {
    const u8* b = data + kForcesAt + 8 * f;
    battle.forcePresent[f] = (b[0] & 1) != 0;
    // Orders 0 to 7 go past what the order box can draw, and leader bytes from 160 up become -1, a
    // force without a leader.
    battle.forces[f].order = b[1] % 8;
    battle.forces[f].leader = b[2] < 160 ? b[2] : -1;
    battle.forces[f].position[0] = WorldFrom(b[3], b[4]);
    battle.forces[f].position[1] = WorldFrom(b[5], b[6]);
  }
  for (u32 c = 0; c < 16; ++c) {
    const u8* b = data + kCellsAt + 4 * c;
    // The key is one of 12 x 12 grid places, and a later record replaces an earlier one with the
    // same key. The stored column and row run from -16 to 15, so a cell may name a place off the
    // command grid.
    battle.routeCells[{b[0] % 12, b[1] % 12}] = SMenuRouteCell{static_cast<i8>(b[2]) / 8, static_cast<i8>(b[3]) / 8,
                                                               static_cast<u32>(b[2] & 1), static_cast<u32>(b[3] & 1)};
  }
  // The size is compared before the subtraction because the unsigned difference would wrap. A last
  // record of fewer than 12 bytes is dropped.
  const u32 count = size > kOfficersAt ? static_cast<u32>(std::min<std::size_t>((size - kOfficersAt) / kOfficerBytes,
                                                                               kMaxOfficers))
                                       : 0;
  for (u32 i = 0; i < count; ++i) {
    const u8* b = data + kOfficersAt + kOfficerBytes * i;
    const u32 n = b[0] % kMenuOfficerCount;
    // The signed remainder gives sides from -2 to 2, so officers of neither side 0 nor side 1 also
    // occur. Two records may name the same officer, and the later one counts.
    SMenuOfficer& o = battle.PutOfficer(n, static_cast<i8>(b[1]) % 3, WorldFrom(b[2], b[3]), WorldFrom(b[4], b[5]));
    std::memcpy(o.flagBytes, b + 6, 4);
    o.hasTroop = b[10] & 1;
    // Byte 10 lands in bits 16 to 23, which covers the bits 19, 20 and 21 the page tests; its 0x20
    // is kept as bit 5 too. So 0x21 gives a troop with bits 5, 16 and 21 set.
    o.troopFlags = static_cast<u64>(b[10]) << 16 | (b[10] & 0x20);
    o.leaderTroopOnField = b[11] & 1;
    o.stagePointLevel = b[11] >> 1 & 7;
    o.stateWord = b[11] >> 4 & 1;
    o.hasTarget = b[11] >> 5 & 1;
    o.targetOfficer = b[1];
    o.gridCell[0] = static_cast<i8>(b[2]) / 8;
    o.gridCell[1] = static_cast<i8>(b[4]) / 8;
    o.moveGoal[0] = WorldFrom(b[3], b[2]);
    o.moveGoal[1] = WorldFrom(b[5], b[4]);
    o.voicePitch = static_cast<i8>(b[9]);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Environment& env = Env();
  if (size < kOfficersAt) return 0;
  LoadTables(env.battle, data, size);
  env.battle.hasCursorArea = (data[0] & 1) != 0;
  // Only four bytes are the area. The other 32 of the record serve as pad words, and two of them
  // also give the map's draw offset and icon flags.
  std::memcpy(env.battle.cursorArea, data + kAreaAt, 4);
  env.battle.fieldFlags = data[0] & 0x08;
  env.battle.currentPlayer = data[0] >> 4 & 3;
  env.battle.voicePlaying = (data[0] & 0x40) != 0;
  env.map.drawOffset[0] = static_cast<f32>(static_cast<i8>(data[kAreaAt + 4]));
  // Coarse cells outside the map: a few of the low columns.
  env.map.iconFlags = ~(u32{data[kAreaAt + 5]} & 0x0F);
  g_MenuServices = {};
  test::UseMenuFakes().battle.battle = [] { return static_cast<IMenuBattle*>(&Env().battle); };
  test::UseMenuFakes().battle.battleMap = [] { return static_cast<IMenuBattleMap*>(&Env().map); };
  // Taken after the environment exists and before the panel and page are made, so the check at the
  // end covers exactly what they allocated.
  const u64 used = env.mainHeap.GetUsedSize();

  CMenuMapPanel* panel = CreateMenuMapPanel(&env.mainHeap);
  auto* page = static_cast<CFieldCommandPage*>(CreateFieldCommandPage(&env.mainHeap));
  if (!panel || !page) __builtin_trap();
  page->SetMapPanel(panel);
  page->OpenWithParam(data[0] >> 7);
  // The allowed area lies inside the grid, whatever the record says.
  for (u32 k = 0; k < 2; ++k) {
    const i32 cells = static_cast<i32>((page->grid[k + 2] - page->grid[k]) / page->cellSize[k] + 0.5f);
    // Columns and rows count from 1, so first + count may reach cells + 1 at most. An empty area
    // passes.
    if (page->area[k] < 1 || page->area[k] + page->area[k + 2] > cells + 1) __builtin_trap();
  }
  // Pad words from the area record's spare bytes, then after the officers.
  const u32 pads = data[1] % (kMaxPads + 1);
  // Twelve steps run with an empty pad before the first pad word is used, to give the page time to
  // open.
  for (u32 i = 0; i < 12 + pads; ++i) {
    env.ui.pad = {};
    if (i >= 12) {
      const u32 k = i - 12;
      u32 bits = 0;
      // Cycles through the eight spare words: the last starts at kAreaAt + 32 and ends where the
      // forces begin, so no input size beyond the minimum is needed.
      std::memcpy(&bits, data + kAreaAt + 4 + 4 * (k % 8), 4);
      bits &= kUiButtonUp | kUiButtonDown | kUiButtonLeft | kUiButtonRight | kUiButtonDecide | kUiButtonCancel |
              CForceOrderPart::kSwitchButton | CForceOrderPart::kToggleButton;
      env.ui.pad.pressed = env.ui.pad.held = env.ui.pad.repeat = bits;
      // Switch 0x04 makes odd steps repeats without a press, the way to MoveCursor's stop at the
      // grid's edge.
      if (k & 1 && data[0] & 0x04) env.ui.pad.pressed = 0;  // repeats only
    }
    (void)page->Step(1.0f);
    for (const CFieldOfficerList* list : page->lists) {
      if (list->count > CFieldOfficerList::kRows) __builtin_trap();
      // A selection of -1, no row, passes. With an empty list it is the only value that does.
      if (list->selected >= static_cast<i32>(list->count)) __builtin_trap();
    }
    if (page->activeList > 1) __builtin_trap();
    if (page->cursor[0] < page->grid[0] - 0.5f || page->cursor[1] < page->grid[1] - 0.5f ||
        page->cursor[0] + page->cellSize[0] > page->grid[2] + 0.5f ||
        page->cursor[1] + page->cellSize[1] > page->grid[3] + 0.5f)
      __builtin_trap();
    g_TextPrinter.BeginFrame();
    page->Render(7);
    Draw2DFlushLayers(env.device);
  }
  env.ui.pad = {};

  // The page goes before the panel because it keeps a pointer to the panel and does not own it.
  CMenuObject::Destroy(&env.mainHeap, page);
  CMenuObject::Destroy(&env.mainHeap, panel);
  if (env.mainHeap.GetUsedSize() != used) __builtin_trap();
  g_MenuServices = {};
  return 0;
}

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  // Force 1 commanded, officers around its cell, walks, decides and toggles.
  const auto seed = [](u8 switches, talv::fixtures::CursorArea area, u8 order, const std::vector<u32>& pads) {
    std::vector<u8> input(kOfficersAt, 0);
    input[0] = switches;
    input[1] = static_cast<u8>(pads.size());
    const std::vector<u8> record = talv::fixtures::WriteCursorAreas({area});
    std::memcpy(input.data() + kAreaAt, record.data(), 4);
    // Only eight words fit in the record's spare bytes; a longer list is cut here.
    for (std::size_t k = 0; k < pads.size() && k < 8; ++k) std::memcpy(input.data() + kAreaAt + 4 + 4 * k, &pads[k], 4);
    for (u32 f = 0; f < 2; ++f) {
      u8* b = input.data() + kForcesAt + 8 * f;
      b[0] = 1, b[1] = order, b[2] = static_cast<u8>(10 + f);
      b[3] = 0xA0, b[4] = 0x1F, b[5] = 0xC0, b[6] = 0x0F;
    }
    for (u32 i = 0; i < 12; ++i) {
      // Officers 20 to 31 alternate between sides 0 and 1 and stand at the forces' position. The
      // last byte, 0x05, sets the leader troop's flag and stage point level 2, which the page
      // accepts.
      u8 b[kOfficerBytes] = {static_cast<u8>(20 + i), static_cast<u8>(i % 2), 0xA0, 0x1F, 0xC0, 0x0F, 1, 0, 0, 0, 1,
                             0x05};
      input.insert(input.end(), b, b + kOfficerBytes);
    }
    return input;
  };
  const u32 up = kUiButtonUp, down = kUiButtonDown, left = kUiButtonLeft, right = kUiButtonRight,
            decide = kUiButtonDecide, cancel = kUiButtonCancel, toggle = CForceOrderPart::kToggleButton,
            flip = CForceOrderPart::kSwitchButton;
  // Found by a session: an area record of 255 x 255 cells from (8, 2), 40
  // frames. Each frame shaded every cell of it, far past the grid.
  const std::vector<u8> wideArea = {
      0x01, 0x3D, 0x08, 0x02, 0xFF, 0xFF, 0x7E, 0xDF, 0xE3, 0x8F, 0x89, 0xBC, 0x00, 0x40, 0x00, 0x04,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x20, 0x00, 0x00, 0x00, 0x00, 0x01, 0x04, 0x00, 0x00, 0x00, 0xA0,
      0x1F, 0xC0, 0x0F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x20, 0x00, 0x00, 0x00, 0x20, 0x00, 0x04, 0x00,
      0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x00, 0x04, 0x00,
      0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x01, 0x01, 0x01, 0x05, 0x1B, 0x01, 0xA0, 0x1F, 0x00, 0x00,
      0x00, 0x00, 0x20, 0x00, 0x00, 0x00, 0x20, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00,
      0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x00, 0x04, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00,
      0x01, 0x01, 0x01, 0x05, 0x1B, 0x01, 0x00, 0x01, 0x05, 0x1B, 0x01, 0xA0, 0x1F, 0xC0, 0x0F, 0x01,
      0x00, 0x00, 0x00, 0x01, 0x05, 0x1C, 0x00, 0x0F, 0x1F, 0x01, 0xA0, 0xC0, 0x00, 0x00, 0x00, 0x01,
      0x05, 0x1D, 0xFF, 0xA0, 0x1F, 0x23, 0x0F, 0x00, 0x00, 0x01, 0x05, 0x1F, 0x01, 0xA0, 0x1F, 0xC0,
      0x0F, 0x01, 0x00, 0x00, 0x00, 0x01, 0x05,
  };
  // Switch 0x45 sets the area record, odd steps as repeats and a playing voice; 0x08 has no area
  // record and sets the field flag. In `wideArea` 0x3D is 61, and 61 % 33 = 28 pad steps after the
  // 12 idle ones make the 40 frames.
  return {seed(1, {2, 2, 6, 6}, 0, {decide, right, decide, up, left, decide, toggle, cancel}),
          seed(0x45, {1, 1, 1, 1}, 1, {up, up, decide, flip, toggle, down, decide, cancel}),
          seed(0x08, {9, 9, 5, 5}, 2, {left, right, decide, toggle, toggle, decide, up, cancel}), wideArea};
}
