// Mount records and growth records reach the camp from save files: any 20
// mount records, the shown chara's growth record and its slot record, with
// any run of pad words, must go through the mount page's set-up, input and
// drawing (and so its cards, grid cursor and detail panel) without reading
// outside a record, a table or a sheet, writing a mount index other than a
// roster index or 255, or leaving anything allocated.
#include <cstring>
#include <string>
#include <vector>

#include "game/data/campaign_fakes.h"
#include "game/data/fake_file_source.h"
#include "game/data/person_data.h"
#include "game/data/roster_data.h"
#include "game/data/text_bank.h"
#include "game/menu/camp/mount_page.h"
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
constexpr u32 kSteps = 12;

// The player slots this run.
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
    source.Set(7480, chara);
    source.Set(g_MenuTextBank.GetFileId(), BuildTextBankFile(g_MenuTextBank, [](u32 list, u32 entry) {
                 return std::string(entry * 5 % 20, 'm') + std::to_string(list);
               }));
    g_CampaignServices.addOns = &addOns;
    addOns.present.push_back({kAddOnClassSlotKind, 1});
    Players::Install();
    if (!StartCampFuzzPages(&mainHeap)) __builtin_trap();
    page = CreateMountPage(&mainHeap);
    if (!page) __builtin_trap();
  }
  orgl::CDX11GraphicsDevice* device;
  CTestHeap mainHeap, fileHeap;
  CFakeFileSource source{&fileHeap};
  CMenuFuzzUi ui;
  CFakeAddOns addOns;
  CMountPage* page = nullptr;
};

Environment& Env() {
  static Environment* env = new Environment();  // kept to the end: targets may run at exit
  return *env;
}

// The layout of an input; the seeds are written with it.
struct Input {
  S_SLOT_RECORD mounts[kSlotRecordCount];
  u8 growth[468];
  u8 record[468];
  u8 charas[2];
  u8 slots, pad, flags, mountKind;
  u32 pressed[kSteps], repeat[kSteps];
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Environment& env = Env();
  const u64 used = env.mainHeap.GetUsedSize();
  talv::FuzzReader in(data, size);
  Input x;
  u8 bytes[sizeof x];
  for (u8& b : bytes) b = in.Byte();
  std::memcpy(&x, bytes, sizeof x);

  CRosterData& roster = g_RosterData;
  std::memcpy(roster.m_slots, x.mounts, sizeof roster.m_slots);
  Players::charas[0] = x.charas[0] % 72;  // past the roster too
  Players::charas[1] = x.charas[1] % 72;
  for (u32 c : Players::charas) {
    if (c < kRosterCharaCount) std::memcpy(static_cast<void*>(&roster.m_growth[c]), x.growth, sizeof x.growth);
  }
  Players::slotCount = 1 + x.slots % 2;
  for (CPlayerCharaRecord& r : Players::records) {
    std::memcpy(r.growth, x.record, sizeof r.growth);
    r.mountKind = x.mountKind;
  }
  env.ui.flags = x.flags & 0xC;

  CMountPage& page = *env.page;
  page.Setup(x.pad % 2, x.slots & 0x80 ? -1 : static_cast<i32>(x.slots % 2));
  page.OpenWithParam(x.pad % 2);
  for (u32 i = 0; i < kSteps; ++i) {
    env.ui.pad = S_UI_PAD{x.pressed[i] | x.repeat[i], x.pressed[i], x.repeat[i], {}};
    g_TextPrinter.BeginFrame();
    g_TextPrinter.ResetStyle();
    (void)page.Step(i % 3 == 0 ? 9.0f : 1.0f);
    page.Render(kLayer);
    if (page.cardCount > kSlotRecordCount) __builtin_trap();
    if (page.cardCount && page.grid->cursor >= page.cardCount) __builtin_trap();
    for (u32 c : Players::charas) {
      const u32 mount = c < kRosterCharaCount ? roster.m_growth[c].m_selectedSlot : 255;
      const bool written = mount != x.growth[58];
      if (written && mount != 255 && mount >= kSlotRecordCount) __builtin_trap();
    }
    Draw2DFlushLayers(env.device);
  }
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
  Input plain = {};
  for (u32 i = 0; i < kSlotRecordCount; ++i) plain.mounts[i].kind = kSlotKindEmpty;
  for (u32 i = 0; i < 14; ++i) {
    plain.mounts[i].kind = static_cast<u8>(i < 2 ? 16 + i : i);  // one add-on missing, one present
    plain.mounts[i].values[0] = static_cast<u8>(10 * i);
    plain.mounts[i].abilities[i % 3] = 1;
  }
  CCharaGrowth growth{};
  growth.m_charaId = 4;
  growth.m_selectedSlot = 9;
  std::memcpy(plain.growth, &growth, sizeof growth);
  std::memcpy(plain.record, &growth, sizeof growth);
  plain.charas[0] = 4;
  plain.charas[1] = 10;
  plain.mountKind = 9;
  const u32 walk[kSteps] = {0, kUiButtonDown, kUiButtonDown, kUiButtonRight, 0x2, kUiButtonDown, 0x2, 0x4,
                            0x1, kUiButtonLeft, 0x80, 0x8};
  std::memcpy(plain.pressed, walk, sizeof walk);

  Input two = plain;
  two.slots = 1;
  two.pad = 1;
  for (u32& p : two.pressed) p = p == 0x80 ? 0x80 : p;
  two.repeat[3] = kUiButtonDown;
  two.flags = 0x4;

  Input wild = plain;
  std::memset(wild.mounts, 0xFF, sizeof wild.mounts);
  std::memset(wild.record, 0xFF, sizeof wild.record);
  wild.charas[0] = 71;
  wild.mountKind = 0xFF;
  return {write(plain), write(two), write(wild)};
}
