// Growth records and weapons reach the camp from save files: any 468-byte
// growth record and 24-byte weapon, in any game mode and with any pad words,
// must draw through the status panel (both layouts), the status card and
// the weapon detail panel (both views) without reading outside a record, a
// table, a sheet or a text, and leave nothing allocated.
#include <cstring>
#include <string>
#include <vector>

#include "game/data/campaign_fakes.h"
#include "game/data/fake_file_source.h"
#include "game/data/person_data.h"
#include "game/data/roster_data.h"
#include "game/data/text_bank.h"
#include "game/menu/camp/parts/chara_status_panel.h"
#include "game/menu/camp/parts/weapon_detail_panel.h"
#include "game/menu/menu_role_fakes.h"
#include "game/menu/menu_services.h"
#include "game/menu/player_chara_record.h"
#include "game/ui/draw2d/draw2d.h"
#include "game/ui/draw2d/sprite_group.h"
#include "game/ui/parts/common_parts.h"
#include "game/ui/text/text_printer.h"
#include "game/ui/ui_services.h"
#include "game/menu/menu_fuzz_support.h"
#include "tools/fixtures/ui_sheets.h"
#include "tools/fixtures/ui_text.h"
#include "tools/testing/fuzz.h"
#include "tools/testing/fuzz_device.h"
#include "tools/testing/fuzz_reader.h"

namespace {

constexpr u32 kLayer = 7;
constexpr u32 kHudSheet = 17218;

// What the menus' player-slot entries hand out this run.
u32 s_gameMode = 0;
// Handed out for slot 1 only. Slots 0 and 2, which an input can also choose, have no record.
CPlayerCharaRecord s_record = {};

// Built once and shared by the inputs of a process, so the three parts live on between runs. A run
// must leave them closed and the heap as it found it.
struct Environment {
  Environment() {
    device = talv::FuzzGraphicsDevice();
    InstallMenuFuzzUi(source, &mainHeap, ui);
    source.Set(kHudSheet, talv::fixtures::WriteSheetFile(4, true));
    // The chara table: weapon owners and classes spread over and past the
    // roster, five-step thresholds 10 apart.
    std::vector<u8> chara(CCharaParamTable::kMinSize, 0);
    // Weapon owners from 0 to 79, so some lie past the weapon owners the roster has: chara 10 gets
    // 70.
    for (u32 c = 0; c < 70; ++c) chara[44 * c + 29] = static_cast<u8>(c * 7 % 80);
    // Byte 10 of a 12-byte weapon record runs over 0-79 as well, past the 70 charas.
    for (u32 w = 0; w < CCharaParamTable::kWeaponCount; ++w)
      chara[CCharaParamTable::kWeaponOffset + 12 * w + 10] = static_cast<u8>(w % 80);
    for (u32 k = 0; k < 5; ++k) chara[28098 + 4 * k] = static_cast<u8>(10 * (k + 1));
    source.Set(7480, chara);
    source.Set(g_MainTextBank.GetFileId(), BuildTextBankFile(g_MainTextBank, [](u32 list, u32 entry) {
                 return "M" + std::to_string(list) + "x" + std::to_string(entry);
               }));
    source.Set(g_MenuTextBank.GetFileId(), BuildTextBankFile(g_MenuTextBank, [](u32 list, u32 entry) {
                 // Lengths of 0 to 23 letters before the list number, so labels are laid out both
                 // very short and long: entry 0 has none, entry 3 has 21.
                 return std::string(entry * 7 % 24, 'm') + std::to_string(list);  // within the bank's buffer
               }));
    g_CampaignServices.addOns = &addOns;
    test::UseMenuFakes().playerSlots.gameModeWord = [] { return s_gameMode; };
    test::UseMenuFakes().playerSlots.playerCharaRecord = [](u32 slot) -> const CPlayerCharaRecord* {
      return slot == 1 ? &s_record : nullptr;
    };
    // A failed load has to stop here. Otherwise the parts would draw from empty tables and the
    // runs would prove nothing.
    if (!Draw2DInit() || !g_TextPrinter.Init() || !g_CharaParamTable.Load() || !g_MainTextBank.Load() ||
        !g_MainTextBank.Commit(&mainHeap) || !g_MenuTextBank.Load() || !g_MenuTextBank.Commit(&mainHeap) ||
        !LoadMenuFuzzGroup(g_UiResourceGroups[1], kCommonSheetId, 231) || !LoadMenuFuzzGroup(g_UiResourceGroups[2], kHudSheet, 200))
      __builtin_trap();
    panel = CCharaStatusPanel::Create(&mainHeap);
    card = CCharaStatusCard::Create(&mainHeap);
    detail = CWeaponDetailPanel::Create(&mainHeap);
    if (!panel || !card || !detail) __builtin_trap();
  }
  orgl::CDX11GraphicsDevice* device;
  CTestHeap mainHeap, fileHeap;
  CFakeFileSource source{&fileHeap};
  CMenuFuzzUi ui;
  CFakeAddOns addOns;
  CCharaStatusPanel* panel = nullptr;
  CCharaStatusCard* card = nullptr;
  CWeaponDetailPanel* detail = nullptr;
};

Environment& Env() {
  static Environment* env = new Environment();  // kept to the end: targets may run at exit
  return *env;
}

// The layout of an input; the seeds are written with it.
struct Input {
  // An input is copied over this struct byte for byte, so moving or resizing a field changes what
  // existing inputs mean.
  u8 growth[468];
  u8 weapon[24];
  u8 chara, slot, mode, flags, portrait, badge, steps, cursor;
  u32 pressed, repeat;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Environment& env = Env();
  // Taken after Env(), so that what the first run builds for good isn't counted as a leak.
  const u64 used = env.mainHeap.GetUsedSize();
  talv::FuzzReader in(data, size);
  Input x;
  u8 bytes[sizeof x];
  for (u8& b : bytes) b = in.Byte();
  std::memcpy(&x, bytes, sizeof x);

  CRosterData& roster = g_RosterData;
  const u32 chara = x.chara % 72;  // past the roster too
  // The record goes to a roster place that exists, while `chara` itself may stay past the roster,
  // as 70 and 71 do, to reach the parts' own range checks.
  const u32 rosterChara = chara % kRosterCharaCount;
  std::memcpy(static_cast<void*>(&roster.m_growth[rosterChara]), x.growth, sizeof x.growth);
  // `flags` serves several choices at once: the weapon owner here, the slide kind, and single bits
  // for the detail panel below. Changing one use shifts the others for a given input.
  const u32 owner = x.flags % kWeaponOwnerCount, slot = x.cursor % kWeaponSlotCount;
  std::memcpy(roster.GetOwnedWeapon(owner, slot), x.weapon, sizeof x.weapon);
  std::memcpy(s_record.growth, x.growth, sizeof x.growth);
  std::memcpy(s_record.weapon, x.weapon, sizeof x.weapon);
  s_gameMode = x.mode % 6;
  // The first word is the union of the other two, so no button is pressed or repeated without
  // being set there too.
  env.ui.pad = S_UI_PAD{x.pressed | x.repeat, x.pressed, x.repeat, {}};

  g_TextPrinter.BeginFrame();
  g_TextPrinter.ResetStyle();
  CCharaStatusPanel& panel = *env.panel;
  panel.rect[0] = static_cast<f32>(x.steps) * 4.0f;
  panel.slideKind = x.flags % 5;
  // Steps of 0 to 11 frames follow, so the panel is also drawn in the middle of its opening slide.
  panel.Open();
  (void)panel.Step(static_cast<f32>(x.steps % 12));
  for (u32 compact : {0u, 1u}) {
    panel.SetChara(chara, x.slot % 3, compact, x.badge & 1);
    panel.Render(kLayer);
  }
  // Draws straight from a record, past the choice by chara, slot and mode that SetChara and Render
  // go through.
  panel.DrawRecord(roster.m_growth[rosterChara], kLayer);
  panel.Close();
  (void)panel.Step(20);

  CCharaStatusCard& card = *env.card;
  card.SetChara(chara, x.badge);
  card.portraitSource = x.portrait % 4;
  card.Show();
  card.Render(kLayer);

  CWeaponDetailPanel& detail = *env.detail;
  const f32 at = static_cast<f32>(x.steps) * 3.0f;
  // The top bit chooses the weapon's source: the slot record's copy, or the roster place written
  // above.
  if (x.flags & 0x80) {
    detail.SetupWithRecord(at, at, 780, 498, at, at + 500, &s_record, x.flags & 1, 0, x.flags & 2, x.badge % 3);
  } else {
    detail.Setup(at, at, 780, 498, at, at + 500, x.flags & 1, 0, x.flags & 2, x.badge % 3);
    detail.SetWeapon(roster.GetEquipItem(owner, slot, x.flags & 4));
  }
  // Set after the setup because SetupWithRecord takes the person from the record and would
  // overwrite it.
  detail.person = chara;
  detail.OpenForPad(0);
  // 1 to 16 frames with the same buttons held in the pad, short and long steps in turn, so a press
  // can switch the view back and forth and move the cursor between draws.
  for (u32 i = 0; i < 1u + x.steps % 16; ++i) {
    (void)detail.Step(i % 2 ? 9.0f : 1.0f);
    // In the detail view the cursor indexes the weapon's attribute slots, so it has to stay below
    // their number.
    if (detail.cursor >= kAttributeSlots && detail.IsDetailShown()) __builtin_trap();
    detail.Render(kLayer);
  }
  detail.Close();
  (void)detail.Step(20);

  // Flushed once for the three parts, before the heap is compared, so what they queued has gone
  // through the device by then.
  Draw2DFlushLayers(env.device);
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
  CCharaGrowth growth{};
  growth.m_charaId = 4;
  growth.m_level = 25;
  // Above the stat gauges' cap of 497, so the seed starts with an overfull gauge.
  growth.m_stats[0] = 600;
  growth.m_rankA = 2;
  growth.m_growthStep = 9;
  growth.m_equippedWeapon = 3;
  std::memcpy(plain.growth, &growth, sizeof growth);
  CEquipItem weapon = MakeEmptyWeapon();
  weapon.weaponId = 9;
  weapon.rank = 3;
  weapon.kinds[0] = 3, weapon.levels[0] = 40;
  weapon.kinds[1] = 5, weapon.levels[1] = 99;
  std::memcpy(plain.weapon, &weapon, sizeof weapon);
  plain.chara = 4;
  plain.steps = 9;
  plain.cursor = 3;
  // Button 2 opens the detail view. The weapon is unlocked and has attributes, so the press isn't
  // refused.
  plain.pressed = 0x2;

  Input record = plain;
  // Mode 1 with slot 1 reads the slot record, and flag 0x80 makes the detail panel do the same,
  // which the first seed doesn't reach.
  record.mode = 1;
  record.slot = 1;
  record.flags = 0x80;
  record.badge = 2;
  record.pressed = kUiButtonDown;
  record.repeat = kUiButtonDown;

  // Extreme values: a growth record of 0xFF bytes, attribute kinds past the table and a chara past
  // the roster.
  Input wild = plain;
  std::memset(wild.growth, 0xFF, sizeof wild.growth);
  std::memset(wild.weapon, 0xC8, sizeof wild.weapon);
  wild.weapon[6] = 0;  // unlocked, kinds of 200
  wild.chara = 70;
  wild.portrait = 0;
  return {write(plain), write(record), write(wild)};
}
