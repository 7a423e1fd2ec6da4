// The chara info page reads the player slots' records, the roster's mounts,
// growth records and weapons, all from save files: any of them, any game
// mode and menu lock bytes, with any run of pad words, must go through the
// page's refresh, tabs, chara switches, input and drawing without reading
// outside a record, a table or a sheet, changing the roster, leaving a tab
// past the header's count or anything allocated.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "game/data/campaign_fakes.h"
#include "game/data/fake_file_source.h"
#include "game/data/person_data.h"
#include "game/data/progress_data.h"
#include "game/data/roster_data.h"
#include "game/data/text_bank.h"
#include "game/menu/camp/chara_info_page.h"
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

// Passed to Render on each step. The page draws its header on layer 9 whatever value comes in
// here.
constexpr u32 kLayer = 7;
constexpr u32 kSteps = 14;

using Players = SMenuFuzzPlayers;
// Set from each input before the page opens and read back by the gameModeWord fake.
u32 s_mode = 0;

// Built once and reused for each input: the device, the fakes and a single page. An input
// therefore meets the page as the last one left it, with its old record still in place.
struct Environment {
  Environment() {
    device = talv::FuzzGraphicsDevice();
    InstallMenuFuzzUi(source, &mainHeap, ui);
    std::vector<u8> chara(CCharaParamTable::kMinSize, 0);
    // Records are 44 bytes apart and byte 29 names the owner: chara 10 gets 10 % 7 = 3 at offset
    // 469.
    for (u32 c = 0; c < 70; ++c) chara[44 * c + 29] = static_cast<u8>(c % 7);  // weapon owners
    for (u32 w = 0; w < 64; ++w) chara[CCharaParamTable::kWeaponOffset + 12 * w + 10] = static_cast<u8>(w % 9);
    source.Set(7480, chara);
    // Text lengths vary with the entry: entry 130 of list 6 gets 390 % 17 = 16 letters before the
    // list number, entry 131 only 2.
    source.Set(g_MenuTextBank.GetFileId(), BuildTextBankFile(g_MenuTextBank, [](u32 list, u32 entry) {
                 return std::string(entry * 3 % 17, 'c') + std::to_string(list);
               }));
    g_CampaignServices.addOns = &addOns;
    Players::Install();
    test::UseMenuFakes().playerSlots.copyPlayerCharaRecord = [](u32 slot, CPlayerCharaRecord* out) {
      // A refused copy sends the page to the roster instead. With a slot count of 0 even slot 0
      // takes that path.
      if (slot >= Players::slotCount) return false;
      *out = Players::records[slot];
      return true;
    };
    test::UseMenuFakes().playerSlots.gameModeWord = [] { return s_mode; };
    if (!StartCampFuzzPages(&mainHeap)) __builtin_trap();
    page = CreateCharaInfoPage(&mainHeap);
    if (!page) __builtin_trap();
  }
  orgl::CDX11GraphicsDevice* device;
  CTestHeap mainHeap, fileHeap;
  CFakeFileSource source{&fileHeap};
  CMenuFuzzUi ui;
  CFakeAddOns addOns;
  CCharaInfoPage* page = nullptr;
};

Environment& Env() {
  static Environment* env = new Environment();  // kept to the end: targets may run at exit
  return *env;
}

// Raw input bytes are copied over this struct, and the seeds are written from it the same way.
// Field order and sizes are thus the input format: moving a field changes what stored inputs mean.
struct Input {
  S_SLOT_RECORD mounts[kSlotRecordCount];
  u8 growth[468];
  u8 record[2][468];
  u8 recordWeapon[2][24];
  u8 weapons[kWeaponSlotCount][24];  // the pool of every owner
  u8 charas[2];
  u8 slots, pad, mode, startSlot;
  u8 locks[3];
  u32 pressed[kSteps], repeat[kSteps];
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Environment& env = Env();
  // Taken after Env() has made the page, whose own blocks would otherwise count as growth on the
  // first input.
  const u64 used = env.mainHeap.GetUsedSize();
  talv::FuzzReader in(data, size);
  Input x;
  u8 bytes[sizeof x];
  for (u8& b : bytes) b = in.Byte();
  std::memcpy(&x, bytes, sizeof x);

  CRosterData& roster = g_RosterData;
  std::memcpy(roster.m_slots, x.mounts, sizeof roster.m_slots);
  // Whichever owner the carried weapon's class names, the live lookup then lands on input bytes.
  for (auto& pool : roster.m_weapons) std::memcpy(static_cast<void*>(pool), x.weapons, sizeof x.weapons);
  Players::charas[0] = x.charas[0] % 72;  // past the roster too
  Players::charas[1] = x.charas[1] % 72;
  for (u32 c : Players::charas) {
    if (c < kRosterCharaCount) std::memcpy(static_cast<void*>(&roster.m_growth[c]), x.growth, sizeof x.growth);
  }
  // Gives 0, 1 or 2 slots, so an absent, a lone and a second slot are all reached.
  Players::slotCount = x.slots % 3;
  for (u32 s = 0; s < 2; ++s) {
    std::memcpy(Players::records[s].growth, x.record[s], sizeof x.record[s]);
    std::memcpy(Players::records[s].weapon, x.recordWeapon[s], sizeof x.recordWeapon[s]);
  }
  s_mode = x.mode % 5;
  for (u32 b = 0; b < 3; ++b) {
    // Bits are cleared as well as set, so no lock carries over from the input before.
    for (u32 bit = 0; bit < 8; ++bit) g_ProgressData.SetBit(8 * (eMENU_LOCK_A + b) + bit, (x.locks[b] >> bit) & 1);
  }
  // Copied once the input is in place and before the page opens, so a later difference can only
  // come from the page's run.
  const auto before = std::make_unique<CRosterData>(roster);

  CCharaInfoPage& page = *env.page;
  // A start slot of 2 lies past both slots; Refresh has to bring it back to 0.
  page.SetPlayerSlot(x.startSlot % 3);
  page.OpenWithParam(x.pad % 2);
  for (u32 i = 0; i < kSteps; ++i) {
    env.ui.pad = S_UI_PAD{x.pressed[i] | x.repeat[i], x.pressed[i], x.repeat[i], {}};
    g_TextPrinter.BeginFrame();
    g_TextPrinter.ResetStyle();
    (void)page.Step(i % 3 == 0 ? 9.0f : 1.0f);
    page.Render(kLayer);
    // With three tabs at most, the tab must also stay below the header's count after a chara
    // switch has lowered it.
    if (page.tab >= 3 || (page.header.count && page.tab >= page.header.count)) __builtin_trap();
    if (page.playerSlot >= 2) __builtin_trap();
    Draw2DFlushLayers(env.device);
  }
  // The page outlives this input, so it is closed with the pad released before the roster and the
  // heap are compared.
  env.ui.pad = {};
  page.CloseWithResult(2);
  (void)page.Step(20);
  (void)page.Step(20);
  if (std::memcmp(static_cast<const void*>(before.get()), static_cast<const void*>(&roster), sizeof roster) != 0)
    __builtin_trap();
  if (env.mainHeap.GetUsedSize() != used) __builtin_trap();
  return 0;
}

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  auto write = [](const Input& x) {
    std::vector<u8> bytes(sizeof x);
    std::memcpy(bytes.data(), &x, sizeof x);
    return bytes;
  };
  // Two slots, charas 4 and 10, share one growth record. Its selected slot 0 points at mount
  // record 0, so the mount tab is offered.
  Input plain = {};
  for (S_SLOT_RECORD& r : plain.mounts) r.kind = kSlotKindEmpty;
  plain.mounts[0].kind = 3;
  plain.mounts[0].abilities[1] = 1;
  CCharaGrowth growth{};
  growth.m_charaId = 4;
  growth.m_selectedSlot = 0;
  growth.m_level = 35;
  growth.m_equipSlots[1] = 8;
  std::memcpy(plain.growth, &growth, sizeof growth);
  std::memcpy(plain.record[0], &growth, sizeof growth);
  std::memcpy(plain.record[1], &growth, sizeof growth);
  CEquipItem weapon = MakeEmptyWeapon();
  weapon.weaponId = 3;
  weapon.kinds[0] = 4;
  std::memcpy(plain.weapons[0], &weapon, sizeof weapon);
  std::memcpy(plain.recordWeapon[0], &weapon, sizeof weapon);
  plain.charas[0] = 4;
  plain.charas[1] = 10;
  plain.slots = 2;
  // One word per step: step 0 is idle, and steps 3, 7 and 10 press down to ask for another chara.
  const u32 walk[kSteps] = {0, 0x80, 0x2, kUiButtonDown, 0x8, 0x80, 0x2, kUiButtonDown, 0x8, 0x80, kUiButtonDown,
                            0x1, 0x2, 0x8};
  std::memcpy(plain.pressed, walk, sizeof walk);

  Input locked = plain;
  // 0x60 sets bits 5 and 6 of byte A, which leaves only the status tab. The other two bytes lock
  // the skill view and the moves chart, so their buttons are refused.
  locked.locks[0] = 0x60;
  locked.locks[1] = 0x01;
  locked.locks[2] = 0x10;
  locked.mode = 1;
  locked.pad = 1;
  for (u32& p : locked.pressed) p = p == 0x80 ? 0x40 : p;

  Input wild = plain;
  // A mount byte of 255 is above 20, so no mount tab is offered, and the record's chara number
  // becomes 0xFFFFFFFF.
  std::memset(wild.mounts, 0xFF, sizeof wild.mounts);
  std::memset(wild.record, 0xFF, sizeof wild.record);
  std::memset(wild.recordWeapon, 0xFF, sizeof wild.recordWeapon);
  std::memset(wild.weapons, 0xFF, sizeof wild.weapons);
  wild.charas[0] = 71;
  wild.mode = 4;
  wild.startSlot = 2;
  return {write(plain), write(locked), write(wild)};
}
