// Skill records and growth slot bytes reach the camp from save files and
// the skill table from a data file: any 50 skill records, any skill-table
// records, the shown charas' growth records (level and slot bytes) and any
// run of pad words must go through the candidate grid's fill, the strip's
// and the detail panel's drawing and the skill slots and skill view pages
// without reading past the 50 records or the 5 slots, writing a slot byte
// other than a skill id or 255, or leaving anything allocated.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "game/data/campaign_fakes.h"
#include "game/data/fake_file_source.h"
#include "game/data/item_data.h"
#include "game/data/person_data.h"
#include "game/data/roster_data.h"
#include "game/data/text_bank.h"
#include "game/menu/camp/skill_slots_page.h"
#include "game/menu/camp/skill_view_page.h"
#include "game/menu/menu_fuzz_support.h"
#include "game/menu/menu_role_fakes.h"
#include "game/menu/menu_services.h"
#include "game/menu/player_chara_record.h"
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
constexpr u32 kSteps = 16;
constexpr u32 kItemFile = 7485;
constexpr u32 kFiveStepThresholds = 28098;
constexpr u32 kSkillRecordBytes = 8 * skill_parts::kSkillCount;

using Players = SMenuFuzzPlayers;

struct Environment {
  Environment() {
    device = talv::FuzzGraphicsDevice();
    InstallMenuFuzzUi(source, &mainHeap, ui);
    std::vector<u8> chara(CCharaParamTable::kMinSize, 0);
    for (u32 c = 0; c < 70; ++c) {
      chara[44 * c + 34] = static_cast<u8>(c % 5 == 0 ? c : c - c % 5);  // groups of five
      chara[44 * c + 42] = static_cast<u8>(c & 1);
    }
    // Levels 10, 20, ... 50 open the five slots.
    for (u32 k = 0; k < 5; ++k) chara[kFiveStepThresholds + 4 * k] = static_cast<u8>(10 * (k + 1));
    source.Set(7480, chara);
    source.Set(g_MenuTextBank.GetFileId(), BuildTextBankFile(g_MenuTextBank, [](u32 list, u32 entry) {
                 return std::string(entry * 5 % 20, 'm') + std::to_string(list);
               }));
    source.Set(g_MainTextBank.GetFileId(), BuildTextBankFile(g_MainTextBank, [](u32 list, u32 entry) {
                 return std::string(entry * 7 % 30, 's') + std::to_string(list);
               }));
    items.assign(CItemTable::kRandomSetOffset, 0);
    g_CampaignServices.addOns = &addOns;
    test::UseMenuFakes().playerSlots.gameModeWord = [] { return Players::slotCount == 2 ? 1u : 0u; };
    Players::Install();
    if (!Draw2DInit() || !g_TextPrinter.Init() || !g_CharaParamTable.Load() || !g_MenuTextBank.Load() ||
        !g_MenuTextBank.Commit(&mainHeap) || !g_MainTextBank.Load() || !g_MainTextBank.Commit(&mainHeap) ||
        !LoadMenuFuzzGroup(g_UiResourceGroups[1], kCommonSheetId, 231))
      __builtin_trap();
    slotsPage = CreateSkillSlotsPage(&mainHeap);
    viewPage = CreateSkillViewPage(&mainHeap);
    if (!slotsPage || !viewPage) __builtin_trap();
  }
  orgl::CDX11GraphicsDevice* device;
  CTestHeap mainHeap, fileHeap;
  CFakeFileSource source{&fileHeap};
  CMenuFuzzUi ui;
  CFakeAddOns addOns;
  std::vector<u8> items;
  CSkillSlotsPage* slotsPage = nullptr;
  CSkillViewPage* viewPage = nullptr;
};

Environment& Env() {
  static Environment* env = new Environment();  // kept to the end: targets may run at exit
  return *env;
}

// The layout of an input; the seeds are written with it.
struct Input {
  u8 skillTable[kSkillRecordBytes];
  S_EQUIP_ITEM_STATE skills[skill_parts::kSkillCount];
  u8 slotBytes[2][kEquipSlots];
  u8 levels[2];
  u8 charas[2];
  u8 slots, pad, flags, view;
  u32 pressed[kSteps], repeat[kSteps];
};

bool IsSlotByte(u8 value) { return value < skill_parts::kSkillCount || value == kEmptySlot; }

void Drive(Environment& env, CMenuWindow& page, const Input& x, const u8 (&before)[2][kEquipSlots]) {
  for (u32 i = 0; i < kSteps; ++i) {
    env.ui.pad = S_UI_PAD{x.pressed[i] | x.repeat[i], x.pressed[i], x.repeat[i], {}};
    g_TextPrinter.BeginFrame();
    g_TextPrinter.ResetStyle();
    (void)page.Step(i % 4 == 0 ? 9.0f : 1.0f);
    page.Render(kLayer);
    const CSkillSlotsPage& slots = *env.slotsPage;
    if (slots.slotCursor >= kEquipSlots || slots.strip->selected >= kEquipSlots) __builtin_trap();
    if (slots.strip->count < 1 || slots.strip->count > kEquipSlots) __builtin_trap();
    const CSkillCandidateGrid& grid = *slots.grid;
    if (grid.itemCount > skill_parts::kSkillCount) __builtin_trap();
    if (grid.itemCount && grid.SelectedIndex() >= grid.itemCount) __builtin_trap();
    if (slots.panel->selected >= skill_parts::kAttributeSlots) __builtin_trap();
    for (u32 k = 0; k < 2; ++k) {
      const u32 c = Players::charas[k];
      if (c >= kRosterCharaCount) continue;
      // A changed slot holds a slot byte, or a byte of the chara's own that
      // a swap moved (the roster's load empties bad bytes; this input may not).
      for (u32 s = 0; s < kEquipSlots; ++s) {
        const u8 now = g_RosterData.m_growth[c].m_equipSlots[s];
        if (now == before[k][s] || IsSlotByte(now)) continue;
        if (std::find(std::begin(before[k]), std::end(before[k]), now) == std::end(before[k])) __builtin_trap();
      }
    }
    Draw2DFlushLayers(env.device);
  }
  env.ui.pad = {};
  page.CloseWithResult(2);
  for (u32 i = 0; i < 3; ++i) (void)page.Step(20);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Environment& env = Env();
  const u64 used = env.mainHeap.GetUsedSize();
  talv::FuzzReader in(data, size);
  Input x;
  u8 bytes[sizeof x];
  for (u8& b : bytes) b = in.Byte();
  std::memcpy(&x, bytes, sizeof x);

  std::memcpy(env.items.data() + CItemTable::kEquipItemOffset, x.skillTable, sizeof x.skillTable);
  g_ItemTable.Unload();
  env.source.Set(kItemFile, env.items);
  if (!g_ItemTable.Load()) __builtin_trap();

  CRosterData& roster = g_RosterData;
  std::memcpy(roster.m_equipItems, x.skills, sizeof roster.m_equipItems);
  Players::slotCount = 1 + x.slots % 2;
  u8 before[2][kEquipSlots];
  for (u32 k = 0; k < 2; ++k) {
    Players::charas[k] = x.charas[k] % 72;  // past the roster too
    std::memcpy(before[k], x.slotBytes[k], sizeof before[k]);
    if (Players::charas[k] >= kRosterCharaCount) continue;
    CCharaGrowth& growth = roster.m_growth[Players::charas[k]];
    growth.m_charaId = Players::charas[k];
    growth.m_level = x.levels[k];
    std::memcpy(growth.m_equipSlots, x.slotBytes[k], sizeof growth.m_equipSlots);
  }
  // One chara in both slots: the second's bytes are the ones kept.
  if (Players::charas[0] == Players::charas[1]) std::memcpy(before[0], before[1], sizeof before[0]);
  for (u32 k = 0; k < 2; ++k) {
    if (Players::charas[k] < kRosterCharaCount)
      std::memcpy(Players::records[k].growth, &roster.m_growth[Players::charas[k]], sizeof Players::records[k].growth);
  }
  env.ui.flags = x.flags & 0xC;

  const u32 pad = x.pad % 2;
  if (x.view & 1) {
    CSkillViewPage& page = *env.viewPage;
    page.Setup(Players::charas[pad % Players::slotCount]);
    page.OpenWithParam(pad);
    Drive(env, page, x, before);
  } else {
    CSkillSlotsPage& page = *env.slotsPage;
    page.Setup();
    page.OpenWithParam(pad);
    Drive(env, page, x, before);
  }

  g_ItemTable.Unload();
  if (env.mainHeap.GetUsedSize() != used) __builtin_trap();
  return 0;
}

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  auto write = [](const Input& x) {
    std::vector<u8> bytes(sizeof x);
    std::memcpy(bytes.data(), &x, sizeof x);
    return bytes;
  };
  Input plain = {};
  for (u32 s = 0; s < skill_parts::kSkillCount; ++s) {
    u8* r = plain.skillTable + 8 * s;
    r[0] = static_cast<u8>(s % 5);
    for (u32 i = 0; i < 4; ++i) r[2 + i] = static_cast<u8>(i < s % 5 ? (s + 7 * i) % 46 : 46);
    plain.skills[s].level = static_cast<u8>(s % 21);
    plain.skills[s].flags = s % 3 == 0 ? 1 : 0;
  }
  const u8 slots[2][kEquipSlots] = {{0, 255, 6, 9, 255}, {3, 12, 255, 255, 255}};
  std::memcpy(plain.slotBytes, slots, sizeof slots);
  plain.levels[0] = 45;
  plain.levels[1] = 25;
  plain.charas[0] = 4;
  plain.charas[1] = 10;
  // Into the slots, a skill into slot 1, another over slot 2, one taken out,
  // the attribute view, back out and leave.
  const u32 walk[kSteps] = {0, 0x4, 0, 0, kUiButtonRight, 0x4, kUiButtonDown, 0x4, kUiButtonRight, 0x4,
                            kUiButtonDown, 0x4, 0x1, 0x2, kUiButtonDown, 0x8};
  std::memcpy(plain.pressed, walk, sizeof walk);

  Input two = plain;
  two.slots = 1;
  two.pad = 1;
  two.pressed[4] = 0x80;
  two.repeat[6] = kUiButtonLeft;
  two.flags = 0x4;

  Input view = plain;
  view.view = 1;
  const u32 look[kSteps] = {0, kUiButtonRight, kUiButtonRight, 0x2, kUiButtonDown, kUiButtonRight, 0x8,
                            kUiButtonLeft, kUiButtonLeft, 0x2, 0x2, kUiButtonRight, 0, 0, 0, 0x8};
  std::memcpy(view.pressed, look, sizeof look);

  Input wild = plain;
  std::memset(wild.skillTable, 0xFF, sizeof wild.skillTable);
  std::memset(wild.skills, 0xFF, sizeof wild.skills);
  std::memset(wild.slotBytes, 0xFE, sizeof wild.slotBytes);
  wild.levels[0] = 0xFF;
  wild.charas[0] = 71;
  return {write(plain), write(two), write(view), write(wild)};
}
