// Growth and player slot records reach the moves chart from save files: any
// growth record and slot record (chart type, chart level, flag bytes), for
// any chara and game mode, must set up (for a slot and as a preview), step
// and draw without reading outside a chart, a table or a sheet, badge only
// the 57 cells, write seen bits only among bits 7-19, and leave nothing
// allocated.
#include <cstring>
#include <string>
#include <vector>

#include "game/data/campaign_fakes.h"
#include "game/data/fake_file_source.h"
#include "game/data/person_data.h"
#include "game/data/roster_data.h"
#include "game/data/text_bank.h"
#include "game/menu/camp/moves_chart.h"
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

u32 s_gameMode = 0;
u32 s_chara = 0;
CPlayerCharaRecord s_record = {};
u32 s_badBit = 0;  // a seen bit outside 7-19 was written

struct Environment {
  Environment() {
    device = talv::FuzzGraphicsDevice();
    InstallMenuFuzzUi(source, &mainHeap, ui);
    std::vector<u8> chara(CCharaParamTable::kMinSize, 0);
    for (u32 c = 0; c < 70; ++c) chara[44 * c + 34] = static_cast<u8>(c * 13 % 90);  // links past the charas too
    source.Set(7480, chara);
    source.Set(g_MenuTextBank.GetFileId(), BuildTextBankFile(g_MenuTextBank, [](u32 list, u32 entry) {
                 return std::string(entry * 3 % 40, 'n') + std::to_string(list);
               }));
    test::UseMenuFakes().playerSlots.gameModeWord = [] { return s_gameMode; };
    test::UseMenuFakes().playerSlots.playerSlotChara = [](u32) { return s_chara; };
    test::UseMenuFakes().playerSlots.playerCharaRecord = [](u32 slot) -> const CPlayerCharaRecord* {
      return slot == 0 ? &s_record : nullptr;
    };
    test::UseMenuFakes().playerSlots.markPlayerCharaFlag = [](u32, u32 bit) {
      if (bit < moves_chart::kFirstSeenBit || bit >= moves_chart::kFirstSeenBit + moves_chart::kSeenBits) s_badBit = 1;
    };
    if (!StartCampFuzzPages(&mainHeap)) __builtin_trap();
    chart = CMovesChart::Create(&mainHeap);
    if (!chart) __builtin_trap();
  }
  orgl::CDX11GraphicsDevice* device;
  CTestHeap mainHeap, fileHeap;
  CFakeFileSource source{&fileHeap};
  CMenuFuzzUi ui;
  CMovesChart* chart = nullptr;
};

Environment& Env() {
  static Environment* env = new Environment();  // kept to the end: targets may run at exit
  return *env;
}

// The layout of an input; the seeds are written with it.
struct Input {
  u8 growth[468];
  u8 record[468];
  u8 chara, mode, preview, pad;
  u32 pressed;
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

  s_chara = x.chara % 72;  // past the roster too
  const u32 rosterChara = s_chara % kRosterCharaCount;
  std::memcpy(static_cast<void*>(&g_RosterData.m_growth[rosterChara]), x.growth, sizeof x.growth);
  std::memcpy(s_record.growth, x.record, sizeof x.record);
  s_gameMode = x.mode % 5;
  s_badBit = 0;
  const u8 before[6] = {x.growth[462], x.growth[463], x.growth[464], x.growth[465], x.growth[466], x.growth[467]};

  CMovesChart& chart = *env.chart;
  if (x.preview & 1) {
    chart.SetupPreview(s_chara, x.pad % 3, (x.preview & 2) != 0);
  } else {
    chart.SetupForUnit(x.pad % 3, 0);
  }
  chart.Open();
  env.ui.pad = S_UI_PAD{x.pressed, x.pressed, x.pressed, {}};
  for (u32 i = 0; i < 4; ++i) {
    g_TextPrinter.BeginFrame();
    g_TextPrinter.ResetStyle();
    (void)chart.Step(i == 0 ? 9.0f : 1.0f);
    chart.Render(kLayer);
    Draw2DFlushLayers(env.device);
  }
  for (u32 flag : chart.newFlags)
    if (flag > 1) __builtin_trap();
  if (s_badBit) __builtin_trap();
  // Outside bits 7-19 the growth record's flag bytes are as read.
  const u8* growth = reinterpret_cast<const u8*>(&g_RosterData.m_growth[rosterChara]);
  if (s_chara < kRosterCharaCount) {
    if ((growth[462] & 0x7F) != (before[0] & 0x7F) || (growth[464] & 0xF0) != (before[2] & 0xF0)) __builtin_trap();
    if (std::memcmp(growth + 465, before + 3, 3) != 0) __builtin_trap();
  }
  env.ui.pad = {};
  chart.Close();
  (void)chart.Step(20);
  (void)chart.Step(20);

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
  growth.m_type = 2;
  growth.m_growthStep = 5;
  std::memcpy(plain.growth, &growth, sizeof growth);
  std::memcpy(plain.record, &growth, sizeof growth);
  plain.chara = 4;

  Input special = plain;
  special.chara = 65;
  special.growth[66] = special.record[66] = 10;
  special.mode = 1;

  Input preview = plain;
  preview.preview = 3;
  preview.growth[66] = 255;

  Input wild = plain;
  std::memset(wild.growth, 0xFF, sizeof wild.growth);
  std::memset(wild.record, 0xFF, sizeof wild.record);
  wild.chara = 59;
  wild.pressed = 0x80;
  return {write(plain), write(special), write(preview), write(wild)};
}
