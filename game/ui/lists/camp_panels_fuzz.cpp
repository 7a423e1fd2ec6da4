// Weapon and slot records come from saves: any 24-byte weapons, 12-byte slot
// records and chara records, with any panel arguments and pad words, must
// draw both panels, both cards and both info boxes and pass the equipped
// test and the pad steps without reading outside a table, a sheet or a text,
// and leave nothing allocated.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "game/data/campaign_fakes.h"
#include "game/data/fake_file_source.h"
#include "game/data/person_data.h"
#include "game/data/roster_data.h"
#include "game/data/text_bank.h"
#include "game/ui/draw2d/draw2d.h"
#include "game/ui/draw2d/sprite_group.h"
#include "game/ui/lists/attribute_info_box.h"
#include "game/ui/lists/skill_slot_panels.h"
#include "game/ui/lists/weapon_panels.h"
#include "game/ui/parts/common_parts.h"
#include "game/ui/parts/icon_parts.h"
#include "game/ui/text/text_printer.h"
#include "game/ui/ui_services.h"
#include "tools/fixtures/ui_sheets.h"
#include "tools/fixtures/ui_text.h"
#include "tools/testing/fuzz.h"
#include "tools/testing/fuzz_device.h"
#include "tools/testing/fuzz_reader.h"

namespace {

constexpr u32 kCommonSprites = 231;
constexpr u32 kLayer = 6;

// The pads and the battle's players as the input sets them.
struct FuzzUi final : IUiInput, IUiBattle {
  // Slots 0 and 1 answer from the input; higher ones get an empty pad, no person or no growth
  // record, so the code under test also meets absent players.
  S_UI_PAD GetPad(u32 player) override { return player < 2 ? pads[player] : S_UI_PAD{}; }
  void SetPadVibration(u32, u32, u32, f32) override {}
  void SetBattleFlagBits(u64, bool) override {}
  u64 GetBattleFlagWord() override { return 0; }
  u32 GetPlayerPerson(u32 slot) override { return slot < 2 ? persons[slot] : kUiNoPerson; }
  const SUiSpriteRecord* GetCharacterPortrait(u32, u32) override { return nullptr; }
  const CCharaGrowth* GetUnitGrowth(u32 slot) override { return slot < 2 ? &units[slot] : nullptr; }

  S_UI_PAD pads[2] = {};
  u32 persons[2] = {kUiNoPerson, kUiNoPerson};
  CCharaGrowth units[2] = {};
};

// Fixed world shared by all inputs: fake files, services, loaded tables and the parts to draw.
// Files must be in the source before the loads, and the services must be set before parts are
// created.
struct Environment {
  Environment() {
    device = talv::FuzzGraphicsDevice();
    source.Set(kFontFileId, talv::fixtures::WriteFontFile());
    source.Set(kCommonSheetId, talv::fixtures::WriteSheetFile(4, true));
    // The chara table: every attribute's icon from 190 on (past the sheet
    // from kind 33), slot kinds priced 10 x kind.
    std::vector<u8> chara(CCharaParamTable::kMinSize, 0);
    for (u32 k = 0; k < CCharaParamTable::kAttributeKindCount; ++k)
      chara[CCharaParamTable::kAttributeOffset + 8 * k + 5] = static_cast<u8>(k * 5);
    for (u32 k = 0; k < CCharaParamTable::kSlotKindCount; ++k)
      PutField<u32>(chara, CCharaParamTable::kSlotKindOffset + 12 * k, 10 * k);
    // Weapon rows get varied bytes at offsets 10 and 11: odd rows from 162 on have 0x40 in the
    // last byte, so row 163, the id in the second seed, differs from its even neighbours.
    for (u32 w = 0; w < CCharaParamTable::kWeaponCount; ++w) {
      chara[CCharaParamTable::kWeaponOffset + 12 * w + 10] = static_cast<u8>(w % 70);
      chara[CCharaParamTable::kWeaponOffset + 12 * w + 11] = w >= 162 && w % 2 ? 0x40 : 0;
    }
    source.Set(7480, chara);
    source.Set(g_MainTextBank.GetFileId(), BuildTextBankFile(g_MainTextBank, [](u32 list, u32 entry) {
                 return "M" + std::to_string(list) + "x" + std::to_string(entry);
               }));
    // List 1, where the attribute descriptions lie, has lengths from 0 to 199 letters plus " end":
    // entry 7 has 7 x 13 = 91. Short and long texts thus both reach the shrinking loop of the info
    // boxes.
    source.Set(g_MenuTextBank.GetFileId(), BuildTextBankFile(g_MenuTextBank, [](u32 list, u32 entry) {
                 return list == 1 ? std::string(entry * 13 % 200, 'd') + " end" : "m" + std::to_string(entry);
               }));
    SetGameDataFileSource(&source, &mainHeap);
    g_UiServices.mainHeap = &mainHeap;
    g_UiServices.input = &ui;
    g_UiServices.battle = &ui;
    g_CampaignServices.addOns = &addOns;
    g_CampaignServices.battle = &host;
    addOns.present = {{12, 1}, {12, 3}, {22, 0}, {22, 5}};
    S_UI_GROUP_FILE file;
    file.fileId = kCommonSheetId;
    file.spriteCount = kCommonSprites;
    file.compressed = 1;
    // The chain stops at the first failure and traps, so a broken setup cannot pass as a run in
    // which nothing was drawn.
    if (!Draw2DInit() || !g_TextPrinter.Init() || !g_CharaParamTable.Load() || !g_MainTextBank.Load() ||
        !g_MainTextBank.Commit(&mainHeap) || !g_MenuTextBank.Load() || !g_MenuTextBank.Commit(&mainHeap) ||
        !g_UiResourceGroups[1].Load(&file, 1, nullptr) || !g_UiResourceGroups[1].Poll())
      __builtin_trap();
    cell = CMenuObject::Create<CSpriteCell>(&mainHeap);
    slotCell = CMenuObject::Create<CSpriteCell>(&mainHeap);
    elementBox = CMenuObject::Create<CElementInfoBox>(&mainHeap);
    attributeBox = CMenuObject::Create<CAttributeInfoBox>(&mainHeap);
    if (!cell || !slotCell || !elementBox || !attributeBox) __builtin_trap();
    cell->Show();
    slotCell->Show();
  }
  orgl::CDX11GraphicsDevice* device;
  // Declared ahead of `source`, which is constructed with the address of fileHeap.
  CTestHeap mainHeap, fileHeap;
  CFakeFileSource source{&fileHeap};
  FuzzUi ui;
  CFakeAddOns addOns;
  CFakeBattleHost host;
  CSpriteCell* cell = nullptr;  // a cell's quad is queued once a frame: one for each card
  CSpriteCell* slotCell = nullptr;
  CElementInfoBox* elementBox = nullptr;
  CAttributeInfoBox* attributeBox = nullptr;
};

// Built on the first call and shared by later ones, so an input pays for the setup once.
Environment& Env() {
  static Environment* env = new Environment();  // kept to the end: targets may run at exit
  return *env;
}

// Fills the record byte by byte, padding included, and copies it over; T must be trivially
// copyable. Fields may therefore hold any bit pattern, such as NaN in a float.
template <class T>
T ReadRecord(talv::FuzzReader& in) {
  T record;
  u8 bytes[sizeof(T)];
  for (u8& b : bytes) b = in.Byte();
  std::memcpy(&record, bytes, sizeof record);
  return record;
}

// The layout of an input; the seeds are written with it.
struct Input {
  // Order and types of these fields define how input bytes are read, so moving or resizing one
  // gives stored inputs a different meaning.
  CEquipItem weapon, comparison;
  S_SLOT_RECORD slot, slotComparison;
  CCharaGrowth chara;
  u8 charaIndex, rowCount, highlighted, flags, variant, gameMode, persons[2];
  u8 lookOwner, lookSlot, lookFlags, weaponClass, weaponSlot, slotIndex;
  // Signed, so that the boxes are also asked for negative slots and rows.
  i8 boxIndex[2];
  u8 boxTimer;
  f32 gaugeValue, gaugeScale;
  i32 number;
  u32 money;
  u32 pad[3];  // pressed, repeat, cursor
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Environment& env = Env();
  // Taken after Env(), because the environment's own allocations stay and must not count as a leak
  // of this run.
  const u64 used = env.mainHeap.GetUsedSize();
  talv::FuzzReader in(data, size);
  const Input x = ReadRecord<Input>(in);
  const bool compare = x.flags & 0x10;

  CRosterData& roster = g_RosterData;
  roster.m_money = x.money;
  // The remainders only keep the harness's own writes inside the roster arrays; the values
  // written, and most indices handed to the panels later, stay as wild as the input has them.
  roster.m_growth[x.charaIndex % kRosterCharaCount] = x.chara;
  roster.m_slots[x.slotIndex % kSlotRecordCount] = x.slot;
  roster.m_look.bytes[CCharaLookRecord::kWeaponOwner] = x.lookOwner;
  roster.m_look.bytes[CCharaLookRecord::kEquippedWeapon] = x.lookSlot;
  roster.m_look.bytes[CCharaLookRecord::kFlags] = x.lookFlags;
  CEquipItem* owned = roster.GetOwnedWeapon(x.weaponClass % kWeaponOwnerCount, x.weaponSlot % kWeaponSlotCount);
  *owned = x.weapon;
  env.host.summary.gameMode = x.gameMode % 4;
  env.ui.persons[0] = x.persons[0];
  env.ui.persons[1] = x.persons[1];
  env.ui.units[0] = x.chara;
  // The first word holds the pressed and repeat bits together, the next two hold them apart.
  env.ui.pads[0] = S_UI_PAD{x.pad[0] | x.pad[1], x.pad[0], x.pad[1], {}};

  g_TextPrinter.BeginFrame();
  g_TextPrinter.ResetStyle();
  // The remainder keeps the sign of `number`, so x runs from -1999 to 1999 and y from 0 to 1199:
  // panels partly or wholly off the screen are covered.
  const f32 origin[2] = {static_cast<f32>(x.number % 2000), static_cast<f32>(x.money % 1200)};
  S_WEAPON_PANEL panel;
  panel.weapon = owned;
  // Flag bits are shared between panels and cards, 0x02 switching the emblem in several of them,
  // so one byte covers many combinations.
  panel.emblemOn = x.flags & 0x02;
  panel.emblemOff = x.flags & 0x04;
  panel.highlightOn = x.flags & 0x01;
  panel.highlightedRow = x.highlighted;
  panel.chara = x.charaIndex;
  panel.rowCount = x.rowCount;
  // Without the comparison flag the pointer is null, which covers the panel's plain form.
  panel.comparison = compare ? &x.comparison : nullptr;
  panel.gradeNeedsElement = x.flags & 0x08;
  panel.gaugeValue = x.gaugeValue;
  panel.gaugeScale = x.gaugeScale;
  DrawWeaponDetailPanel(origin, kLayer, x.variant, panel);
  S_WEAPON_CARD card;
  card.weapon = &x.weapon;
  card.selected = x.flags & 0x20;
  // A null cell is a case of its own; the weapon and slot cards use separate cells because each
  // can be queued only once a frame.
  card.cell = x.flags & 0x40 ? env.cell : nullptr;
  card.emblemOn = x.flags & 0x02;
  card.numberOn = x.flags & 0x80;
  card.number = x.number;
  DrawWeaponCard(origin, kLayer, 200, card);

  S_SLOT_PANEL slotPanel;
  slotPanel.record = roster.GetSkillSlotRecord(x.slotIndex % kSlotRecordCount, false);
  slotPanel.owner = x.flags & 0x01 ? &roster.m_growth[x.charaIndex % kRosterCharaCount] : nullptr;
  slotPanel.emblemOff = x.flags & 0x04;
  slotPanel.highlightOn = x.flags & 0x08;
  slotPanel.highlightedSlot = x.highlighted;
  slotPanel.comparison = compare ? &x.slotComparison : nullptr;
  slotPanel.variant = x.variant % 5;
  slotPanel.priceOn = x.flags & 0x20;
  DrawSkillSlotDetailPanel(origin, kLayer, 255, slotPanel);
  // The same contents again, now from outside the roster, so the panel must cope with a record
  // whose address is not one of the roster's.
  slotPanel.record = &x.slot;
  DrawSkillSlotDetailPanel(origin, kLayer, 255, slotPanel);
  S_SLOT_CARD slotCard;
  slotCard.record = &x.slot;
  slotCard.selected = x.flags & 0x20;
  slotCard.cell = x.flags & 0x40 ? env.slotCell : nullptr;
  slotCard.emblemOn = x.flags & 0x02;
  DrawSkillSlotCard(origin, kLayer, 255, slotCard);

  // The boxes keep the address of the local `origin`, so the content has to be set anew in each
  // run before anything is rendered.
  env.elementBox->SetContent(origin, &x.slot, x.boxIndex[0]);
  env.attributeBox->SetContent(origin, &x.weapon, x.boxIndex[1]);
  for (CMenuObject* box : {static_cast<CMenuObject*>(env.elementBox), static_cast<CMenuObject*>(env.attributeBox)}) {
    box->slideKind = x.boxTimer % 5;
    box->Open();
    // Steps of 0 to 11 stop the transition at different points; with boxTimer 4 the box has slide
    // kind 4 and is drawn after a step of 4.
    box->Step(static_cast<f32>(x.boxTimer % 12));
    box->Render(kLayer);
    // Closing after the draw keeps an open box from carrying over into the next input.
    box->Close();
    box->Step(20.0f);
  }

  (void)IsItemEquippedBy(owned, x.charaIndex);
  (void)IsItemEquippedBy(&x.weapon, x.charaIndex);
  // The grid cursor never leaves both the list and where it was.
  const u32 from = x.pad[2] % 64;
  // With 8 rows and a start at 1, a result up to 8 passes and 9 traps; a start at 40, already
  // beyond the list, may stay at 40.
  if (StepGridCursorByPad(0, x.rowCount, from) > std::max<u32>(from, x.rowCount)) __builtin_trap();
  (void)StepElementSlotByPad(0, x.pad[2] % 4, x.slot);

  // The draws above are queued by layer; flushing hands them to the device, so this step belongs
  // to what is tested and must come before the heap check.
  Draw2DFlushLayers(env.device);
  // Any difference from the starting size counts as a failure, whether memory was kept or too much
  // was released.
  if (env.mainHeap.GetUsedSize() != used) __builtin_trap();
  return 0;
}

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  // Copies the struct's bytes as they lie in memory, the exact reverse of ReadRecord.
  auto write = [](const Input& x) {
    std::vector<u8> bytes(sizeof x);
    std::memcpy(bytes.data(), &x, sizeof x);
    return bytes;
  };
  Input plain = {};
  plain.weapon = MakeEmptyWeapon();
  plain.weapon.weaponId = 9;
  plain.weapon.rank = 4;
  // Two ordinary kinds, then 43 and 45, the kinds of element slots 0 and 2, then 46 for empty
  // rows.
  const u8 kinds[8] = {0, 5, 43, 45, 46, 46, 46, 46};
  const u8 levels[8] = {10, 99, 40, 20, 0, 0, 0, 0};
  std::memcpy(plain.weapon.kinds, kinds, 8);
  std::memcpy(plain.weapon.levels, levels, 8);
  plain.comparison = plain.weapon;
  // One level differs, 99 against 30, while the rest match, so the comparison meets changed and
  // unchanged rows.
  plain.comparison.levels[1] = 30;
  plain.slot = {3, 3, 0, {50, 20, 7}, {1, 0, 1}, {}};
  // Differs from `slot` in one number, 40 against 50, and has its second and third switches
  // swapped.
  plain.slotComparison = {3, 3, 0, {40, 20, 7}, {1, 1, 0}, {}};
  plain.chara.m_selectedSlot = 2;
  plain.chara.m_rankPoints = 40000;
  plain.charaIndex = 4;
  plain.rowCount = 8;
  plain.highlighted = 1;
  // All bits set: comparison, selection, cells, emblems, price and number are drawn together.
  plain.flags = 0xFF;
  plain.variant = 2;
  plain.persons[0] = 4;
  plain.persons[1] = 7;
  plain.weaponClass = 9;
  plain.slotIndex = 2;
  plain.boxIndex[0] = 2;
  plain.boxIndex[1] = 1;
  plain.boxTimer = 4;
  plain.gaugeValue = 3;
  plain.gaugeScale = 8;
  plain.number = 12;
  plain.money = 20;
  plain.pad[0] = kUiButtonUp;
  plain.pad[2] = 1;

  Input addOn = plain;
  addOn.weapon.weaponId = 163;
  addOn.slot.kind = 21;
  addOn.gameMode = 1;
  // Matches weaponClass 9, and both slot numbers are 0, so the look record points at the weapon
  // this input stores, provided 9 is below kWeaponOwnerCount.
  addOn.lookOwner = 9;
  addOn.lookFlags = 1;
  addOn.charaIndex = 69;
  // 0x5A sets 0x02, 0x08, 0x10 and 0x40: comparison and cells are on, but the cards are not
  // selected and the slot panel has no owner.
  addOn.flags = 0x5A;
  addOn.pad[1] = kUiButtonDown;

  // All flags are clear and the weapon is empty, which covers null comparisons, null cells and a
  // list of no rows.
  Input empty = {};
  empty.weapon = MakeEmptyWeapon();
  empty.slot.kind = 26;
  return {write(plain), write(addOn), write(empty)};
}
