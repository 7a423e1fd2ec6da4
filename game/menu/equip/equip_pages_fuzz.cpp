// The equipment screen reads weapon slots, growth flags and game flags from
// save files and the weapon table from the data: with any of them the root,
// its top page, the attribute pages and the make and stock pages must open,
// take a walk of decide, cancel and cursor presses (prompts answered), buy
// what the walk buys, and close without reading outside a table or a record,
// writing anywhere in the roster but the owners' 20 weapon slots, the money
// and the material stock (kept within 0-999), or leaving anything allocated.
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "game/data/campaign_fakes.h"
#include "game/data/chara_rules.h"
#include "game/data/equip_rules.h"
#include "game/data/fake_file_source.h"
#include "game/data/game_flags.h"
#include "game/data/item_data.h"
#include "game/data/person_data.h"
#include "game/data/progress_data.h"
#include "game/data/roster_data.h"
#include "game/data/text_bank.h"
#include "game/menu/equip/equip_layout.h"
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
constexpr u32 kHudSheet = 17218;
constexpr u32 kWeaponRecords = 12;  // weapon records the input rewrites
constexpr u32 kSlotWrites = 6;      // weapon slots the input rewrites
constexpr u32 kSteps = 48;
constexpr u32 kPresses[8] = {0, kUiButtonDecide, kUiButtonCancel, kUiButtonDown,
                             kUiButtonUp, kUiButtonDecide, 0x2, kUiButtonRight};

struct FuzzPads final : IUiInput {
  S_UI_PAD GetPad(u32 player) override { return player < 2 ? pad : S_UI_PAD{}; }
  void SetPadVibration(u32, u32, u32, f32) override {}
  S_UI_PAD pad = {};
};

struct Environment {
  Environment() {
    device = talv::FuzzGraphicsDevice();
    AddCampaignGameData(source);
    source.Set(kFontFileId, talv::fixtures::WriteFontFile());
    source.Set(kCommonSheetId, talv::fixtures::WriteSheetFile(4, true));
    source.Set(kHudSheet, talv::fixtures::WriteSheetFile(4, true));
    source.Set(g_MainTextBank.GetFileId(), BuildTextBankFile(g_MainTextBank, [](u32 list, u32 entry) {
                 return "M" + std::to_string(list) + "x" + std::to_string(entry);
               }));
    source.Set(g_MenuTextBank.GetFileId(), BuildTextBankFile(g_MenuTextBank, [](u32 list, u32 entry) {
                 return entry % 3 ? "%s m" + std::to_string(list) : std::string("%s%d%s");
               }));
    charas = source.Get(7480);
    SetGameDataFileSource(&source, &fileHeap);
    g_UiServices.mainHeap = &mainHeap;
    g_UiServices.input = &pads;
    S_UI_GROUP_FILE files[2] = {};
    files[0].fileId = kCommonSheetId;
    files[0].spriteCount = 231;
    files[0].compressed = 1;
    files[1].fileId = kHudSheet;
    files[1].spriteCount = 200;
    files[1].compressed = 1;
    if (!Draw2DInit() || !g_TextPrinter.Init() || !g_ItemTable.Load() || !g_PersonTable.Load() ||
        !g_PersonIndexTable.Load() || !g_MainTextBank.Load() || !g_MainTextBank.Commit(&mainHeap) ||
        !g_MenuTextBank.Load() || !g_MenuTextBank.Commit(&mainHeap) || !g_UiResourceGroups[1].Load(&files[0], 1, nullptr) ||
        !g_UiResourceGroups[1].Poll() || !g_UiResourceGroups[2].Load(&files[1], 1, nullptr) ||
        !g_UiResourceGroups[2].Poll())
      __builtin_trap();
  }
  orgl::CDX11GraphicsDevice* device;
  CTestHeap mainHeap, fileHeap;
  CFakeFileSource source{&fileHeap};
  FuzzPads pads;
  std::vector<u8> charas;
};

Environment& Env() {
  static Environment* env = new Environment();  // kept to the end: targets may run at exit
  return *env;
}

// The layout of an input; the seeds are written with it.
struct Input {
  u8 weapons[kSlotWrites][24];
  u8 slotOwner[kSlotWrites], slotIndex[kSlotWrites];
  u8 records[kWeaponRecords][12];
  u16 recordIds[kWeaponRecords];
  u8 joined[9];       // bit c: chara c joined
  u8 flagBits[12];    // bit k of byte i: ready, new or made flags of weapon slots
  u8 lookOwner;       // the custom chara's weapon owner
  u8 chapter, stockChapter;
  u8 progress;        // menu-hide and progress flag bits
  u32 money;
  u8 script[kSteps];
};

// Everything in the roster but the weapon slots, the money, the spent total
// and the material stock.
std::vector<u8> RosterOutsideSlots() {
  const u8* bytes = reinterpret_cast<const u8*>(&g_RosterData);
  std::vector<u8> out(bytes, bytes + offsetof(CRosterData, m_weapons));
  out.insert(out.end(), bytes + offsetof(CRosterData, m_slots), bytes + offsetof(CRosterData, m_money));
  // The attribute pages pay and refund materials: their stock is checked apart.
  out.insert(out.end(), bytes + offsetof(CRosterData, m_points), bytes + offsetof(CRosterData, m_materialStock));
  out.insert(out.end(), bytes + offsetof(CRosterData, m_materialStock) + sizeof g_RosterData.m_materialStock,
             bytes + sizeof(CRosterData));
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Environment& env = Env();
  talv::FuzzReader in(data, size);
  Input x;
  u8 bytes[sizeof x];
  for (u8& b : bytes) b = in.Byte();
  std::memcpy(&x, bytes, sizeof x);

  // The weapon table and the stock table from the input.
  std::vector<u8> charas = env.charas;
  for (u32 i = 0; i < kWeaponRecords; ++i) {
    const u32 w = x.recordIds[i] % 400;  // past the table too: ignored
    if (w < CCharaParamTable::kWeaponCount)
      std::memcpy(&charas[CCharaParamTable::kWeaponOffset + 12 * w], x.records[i], 12);
  }
  for (u32 row = 0; row < equip_rules::kStockRows; ++row)
    charas[equip_rules::kStockTableOffset + 8 * row + 3] = static_cast<u8>(x.stockChapter + row);
  env.source.Set(7480, charas);
  if (!g_CharaParamTable.Load()) __builtin_trap();

  g_GameFlags = CGameFlags{};
  g_ProgressData = CProgressData{};
  g_RosterData = CRosterData{};
  for (auto& owner : g_RosterData.m_weapons)
    for (CEquipItem& w : owner) w = MakeEmptyWeapon();
  for (u32 i = 0; i < kSlotWrites; ++i)
    std::memcpy(&g_RosterData.m_weapons[x.slotOwner[i] % kWeaponOwnerCount][x.slotIndex[i] % kWeaponSlotCount],
                x.weapons[i], 24);
  for (u32 c = 0; c < kRosterCharaCount; ++c)
    if (x.joined[c / 8] & (1u << (c % 8))) g_RosterData.m_growth[c].m_flags464 |= kGrowthParty;
  g_RosterData.m_look.bytes[CCharaLookRecord::kWeaponOwner] = x.lookOwner;
  g_RosterData.m_money = x.money % (kMaxMoney + 1);
  for (u32 i = 0; i < 96; ++i) {
    const u32 owner = i / 5 * 3 % kWeaponOwnerCount, k = i % 5;
    const u32 w = GetWeaponSlotIndex(owner, k);
    const u8 bits = x.flagBits[i / 8] >> (i % 8);
    if (w >= kWeaponIdCount) continue;
    SetGameFlag(equip_rules::kFlagWeaponReady + w, bits & 1);
    SetGameFlag(equip_rules::kFlagWeaponNew + w, (bits >> 1) & 1);
    SetGameFlag(equip_rules::kFlagWeaponMade + w, (x.flagBits[(i + 5) % 12] >> (i % 8)) & 1);
  }
  g_ProgressData.m_chapter = x.chapter;
  for (u32 e = 0; e < 4; ++e) g_ProgressData.SetBit(equip_rules::kProgressBitMenuHide + e, (x.progress >> e) & 1);
  g_ProgressData.SetBit(equip_rules::kProgressBitSpecialWeapon, (x.progress >> 4) & 1);
  g_ProgressData.SetBit(equip_rules::kProgressBitNoEnhance, (x.progress >> 6) & 1);

  const u64 used = env.mainHeap.GetUsedSize();
  const std::vector<u8> before = RosterOutsideSlots();
  CEquipLayout* root = CreateEquipLayout(&env.mainHeap);
  if (!root) __builtin_trap();
  root->SetSpeaker(static_cast<i32>(x.lookOwner) - 64);
  root->OpenWithParam(0);
  g_TextPrinter.BeginFrame();
  for (u32 i = 0; i < kSteps; ++i) {
    const u32 bits = kPresses[x.script[i] % 8];
    env.pads.pad = S_UI_PAD{bits, bits, bits, {}};
    for (u32 s = 0; s < 1u + x.script[i] / 8 % 4; ++s) {
      (void)root->Step(1.0f);
      env.pads.pad = S_UI_PAD{};
    }
    if (i % 8 == 7) {
      g_TextPrinter.ResetStyle();
      root->Render(kLayer);
      Draw2DFlushLayers(env.device);
      g_TextPrinter.BeginFrame();
    }
  }
  CMenuObject::Destroy(&env.mainHeap, root);
  if (RosterOutsideSlots() != before) __builtin_trap();
  if (g_RosterData.m_money > kMaxMoney) __builtin_trap();
  for (const u16 stock : g_RosterData.m_materialStock)
    if (stock > 999) __builtin_trap();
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
  // Chara 3 joined with weapons of owner 3 ready; a walk into the make page,
  // a purchase and back.
  Input make = {};
  for (u32 i = 0; i < kSlotWrites; ++i) {
    CEquipItem weapon = MakeWeapon(6 + i);
    weapon.kinds[0] = 3;
    weapon.levels[0] = 50;
    std::memcpy(make.weapons[i], &weapon, sizeof weapon);
    make.slotOwner[i] = 3;
    make.slotIndex[i] = static_cast<u8>(i);
  }
  make.joined[0] = 0x08;
  std::memset(make.flagBits, 0x55, sizeof make.flagBits);
  make.lookOwner = 70;
  make.money = 50000;
  make.chapter = 5;
  const u8 walk[] = {3, 3, 1, 9, 1, 9, 5, 17, 2, 9, 4, 1, 9, 2, 2, 9};
  std::memcpy(make.script, walk, sizeof walk);

  // Down three times to the stock page, buy until the limit.
  Input stock = make;
  const u8 stockWalk[] = {3, 3, 3, 3, 3, 3, 1, 9, 1, 9, 1, 25, 5, 25, 1, 25, 5, 25, 1, 25, 5, 25, 2, 25, 2};
  std::memcpy(stock.script, stockWalk, sizeof stockWalk);
  stock.joined[0] = 0x18;
  stock.stockChapter = 2;

  // Wild records and slots.
  Input wild = make;
  std::memset(wild.weapons, 0xC8, sizeof wild.weapons);
  std::memset(wild.records, 0xFF, sizeof wild.records);
  for (u32 i = 0; i < kWeaponRecords; ++i) wild.recordIds[i] = static_cast<u16>(6 + i);
  std::memset(wild.joined, 0xFF, sizeof wild.joined);
  wild.lookOwner = 200;
  wild.progress = 0xFF;
  // Entry 0 into the attribute raising page: a weapon, its slot 0 raised by
  // two levels and paid for; then entry 1, a removal with its refunds.
  Input attributes = make;
  attributes.money = 900000;
  const u8 attributeWalk[] = {1, 24, 1, 24, 1, 4, 4, 1, 25, 25, 2, 2, 2, 24, 3, 1, 24, 1, 24, 1, 25, 25, 9, 9, 2, 2};
  std::memcpy(attributes.script, attributeWalk, sizeof attributeWalk);
  return {write(make), write(stock), write(wild), write(attributes)};
}
