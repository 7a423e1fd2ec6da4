// The battle log page reads the battle's message log, which a resumed
// battle restores from saved data: any 50 entries and any write index must
// make the page, open it, scroll it by any pad words, hand the selected
// entry's markers to the map (at most 16) and draw it without reading
// outside an entry, then give back what was allocated.
#include <algorithm>
#include <cstring>
#include <vector>

#include "game/data/campaign_fakes.h"
#include "game/data/text_bank.h"
#include "game/menu/field/battle_log_page.h"
#include "game/menu/field/map_panel.h"
#include "game/menu/menu_fakes.h"
#include "game/menu/menu_fuzz_support.h"
#include "game/menu/menu_role_fakes.h"
#include "game/menu/menu_services.h"
#include "game/ui/ui_services.h"
#include "tools/fixtures/battle_log.h"
#include "tools/testing/fuzz.h"
#include "tools/testing/fuzz_device.h"

namespace {

constexpr std::size_t kHead = 8;  // write index, game mode and switches, pad word count
constexpr std::size_t kRingBytes = sizeof(SMenuLogEntry) * kMenuLogEntries;
constexpr u32 kMaxPads = 24;

struct Environment {
  Environment() {
    device = talv::FuzzGraphicsDevice();
    AddCampaignGameData(source);
    if (!StartMenuTextFuzz(source, &mainHeap, ui, "label", "a label of the log that is rather long")) __builtin_trap();
  }
  orgl::CDX11GraphicsDevice* device;
  CTestHeap mainHeap, fileHeap;
  CFakeFileSource source{&fileHeap};
  CMenuFuzzUi ui;
  CFakeMenuBattle battle;
  CFakeMenuBattleMap map;
  u32 gameMode = 0;
};

Environment& Env() {
  static Environment* env = new Environment();  // kept to the end: targets may run at exit
  return *env;
}

void Draw(Environment& env, CMenuObject* object) {
  g_TextPrinter.BeginFrame();
  object->Render(7);
  Draw2DFlushLayers(env.device);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Environment& env = Env();
  if (size < kHead) return 0;
  std::vector<u8> ring(kRingBytes, 0);
  std::memcpy(ring.data(), data + kHead, std::min(kRingBytes, size - kHead));
  u32 writeIndex = 0;
  std::memcpy(&writeIndex, data, 4);
  env.battle.LoadLog(ring, writeIndex);
  env.battle.iconRequests.clear();
  env.gameMode = data[4] & 3;
  g_MenuServices = {};
  test::UseMenuFakes().battle.battle = [] { return static_cast<IMenuBattle*>(&Env().battle); };
  test::UseMenuFakes().battle.battleMap = [] { return static_cast<IMenuBattleMap*>(&Env().map); };
  test::UseMenuFakes().playerSlots.gameModeWord = [] { return Env().gameMode; };
  const u64 used = env.mainHeap.GetUsedSize();

  CMenuMapPanel* panel = CreateMenuMapPanel(&env.mainHeap);
  auto* page = static_cast<CBattleLogPage*>(CreateBattleLogPage(&env.mainHeap));
  if (!panel || !page || page->entryCount > kMenuLogEntries) __builtin_trap();
  page->SetMapPanel(panel);
  page->OpenWithParam(0);
  // Pad words from after the ring, one a frame; the pad is cleared at the end.
  const std::size_t padAt = kHead + kRingBytes;
  const u32 pads = std::min<u32>(data[5] % (kMaxPads + 1), size > padAt ? static_cast<u32>((size - padAt) / 4) : 0);
  for (u32 i = 0; i < 12 + pads; ++i) {
    env.ui.pad = {};
    if (i >= 12) {
      u32 bits = 0;
      std::memcpy(&bits, data + padAt + 4 * (i - 12), 4);
      env.ui.pad.pressed = env.ui.pad.held = env.ui.pad.repeat = bits;
      if (data[4] & 0x10) env.ui.pad.pressed = 0;  // repeats only
    }
    env.map.entries.clear();
    env.map.listA.clear();
    env.map.listB.clear();
    (void)page->Step(1.0f);
    if (env.map.entries.size() + env.map.listA.size() + env.map.listB.size() > kMenuLogMarkers) __builtin_trap();
    if (page->entryCount && page->cursor->cursor >= page->entryCount) __builtin_trap();
    if (page->lastVisible - page->firstVisible >= static_cast<i32>(CBattleLogPage::kPageRows)) __builtin_trap();
    Draw(env, page);
  }
  env.ui.pad = {};

  CMenuObject::Destroy(&env.mainHeap, page);
  CMenuObject::Destroy(&env.mainHeap, panel);
  if (env.mainHeap.GetUsedSize() != used) __builtin_trap();
  g_MenuServices = {};
  return 0;
}

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  // 53 messages of every kind with markers and moves down, then a ring with
  // its index past 50 and long texts.
  const auto seed = [](u32 messages, u32 indexAdd, u8 switches, const std::vector<u32>& pads) {
    talv::fixtures::LogRing ring;
    for (u32 i = 0; i < messages; ++i) {
      talv::fixtures::LogMessage m;
      m.person = static_cast<i32>(i * 37 % 2000);
      m.time = static_cast<i16>(i * 97 - 100);
      m.kind = static_cast<u8>(1 + i % 8);
      m.side = static_cast<u8>(i % 3);
      m.text = std::string(i % 4 == 0 ? 200 : 40, static_cast<char>('a' + i % 26));
      for (u32 k = 0; k < i % 18; ++k)
        m.markers.push_back({1000.0f * static_cast<f32>(k), 500.0f, static_cast<u8>(k * 13 % 200), k});
      ring.Write(m);
    }
    std::vector<u8> input(kHead, 0);
    const u32 index = ring.writeIndex + indexAdd;
    std::memcpy(input.data(), &index, 4);
    input[4] = switches;
    input[5] = static_cast<u8>(pads.size());
    input.insert(input.end(), ring.bytes.begin(), ring.bytes.end());
    for (u32 p : pads) {
      const u8* b = reinterpret_cast<const u8*>(&p);
      input.insert(input.end(), b, b + 4);
    }
    return input;
  };
  const u32 down = kUiButtonDown, up = kUiButtonUp, page = kUiButtonPageForward, cancel = kUiButtonCancel;
  return {seed(53, 0, 0, {down, down, up, up, up, page, page, down}), seed(7, 100, 0x13, {down, down, page}),
          seed(0, 0, 0, {cancel}), seed(50, 0, 3, {up, down, cancel})};
}
