// The chara upgrade screen reads the growth records, the money, the
// experience stock, the upgrade lock byte and the shared level from save
// files, and the growth gates and prices from the data: with any of them the
// root and every page must open, take a walk of decide, cancel, cursor and
// skill-page presses (prompts answered), raise what the walk raises, and
// close without a stage, the level-cap stage, the level or the shared level
// passing its maximum, the money or the stock growing or wrapping, or
// anything left allocated.
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "game/data/campaign_fakes.h"
#include "game/data/fake_file_source.h"
#include "game/data/game_flags.h"
#include "game/data/item_data.h"
#include "game/data/person_data.h"
#include "game/data/progress_data.h"
#include "game/data/roster_data.h"
#include "game/data/text_bank.h"
#include "game/menu/growth/chara_upgrade_layout.h"
#include "game/menu/growth/upgrade_rules.h"
#include "game/menu/menu_fuzz_support.h"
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

namespace cu = chara_upgrade;

constexpr u32 kLayer = 7;
constexpr u32 kSteps = 128;
constexpr u32 kPresses[8] = {0, kUiButtonDecide, kUiButtonCancel, kUiButtonDown,
                             kUiButtonUp, kUiButtonLeft, 0x2, kUiButtonRight};

using Environment = CCampScreenFuzzEnvironment;

Environment& Env() {
  static Environment* env = new Environment();  // kept to the end: targets may run at exit
  return *env;
}

// One growth record's fields the screen reads.
struct Record {
  u32 experience;
  u8 level, capStage, stageA, stageB, stageC, flags, link;
};

// The layout of an input; the seeds are written with it.
struct Input {
  Record records[kRosterCharaCount];
  u32 money, stock;
  u8 lockByte;
  u8 shared, sharedLimit, chapter;
  u8 threeStep[2], fiveStep[5], stageAGates[10];
  u16 prices[8];
  u8 script[kSteps];
};

struct Tally {
  u32 money, stock;
};

// Every value within the range a loaded save keeps it in.
bool WithinMaxima() {
  for (const CCharaGrowth& g : g_RosterData.m_growth) {
    if (g.m_level < 1 || g.m_level > CCharaGrowth::kMaxLevel) return false;
    if (g.m_capStage > cu::kLevelCapStageMax || g.m_rankA > cu::kStageBMax || g.m_rankB > cu::kStageCMax) return false;
    if (g.m_growthStep > cu::MaxValue(cu::eSTAGE_A, g)) return false;
  }
  return g_RosterData.m_selectedValue <= 2;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Environment& env = Env();
  talv::FuzzReader in(data, size);
  Input x;
  u8 bytes[sizeof x];
  for (u8& b : bytes) b = in.Byte();
  std::memcpy(&x, bytes, sizeof x);

  std::vector<u8> charas = env.charas;
  charas[28070] = x.threeStep[0];
  charas[28074] = x.threeStep[1];
  for (u32 k = 0; k < 5; ++k) charas[28098 + 4 * k] = x.fiveStep[k];
  for (u32 k = 0; k < 10; ++k) charas[28030 + 4 * k] = x.stageAGates[k];
  const u32 priceAt[8] = {28068, 28072, 28096, 28104, 28548, 28564, 28124, 28132};
  for (u32 k = 0; k < 8; ++k) std::memcpy(&charas[priceAt[k]], &x.prices[k], 2);
  for (u32 c = 0; c < kRosterCharaCount; ++c) charas[44 * c + 34] = x.records[c].link;
  env.source.Set(7480, charas);
  if (!g_CharaParamTable.Load()) __builtin_trap();

  g_GameFlags = CGameFlags{};
  g_ProgressData = CProgressData{};
  g_RosterData = CRosterData{};
  for (u32 c = 0; c < kRosterCharaCount; ++c) {
    const Record& r = x.records[c];
    CCharaGrowth& g = g_RosterData.m_growth[c];
    g.m_charaId = c;
    g.m_experience = r.experience;
    g.m_level = 1 + r.level % CCharaGrowth::kMaxLevel;
    g.m_capStage = static_cast<u8>(r.capStage % (cu::kLevelCapStageMax + 1));
    g.m_rankA = static_cast<u8>(r.stageB % (cu::kStageBMax + 1));
    g.m_rankB = static_cast<u8>(r.stageC % (cu::kStageCMax + 1));
    g.m_growthStep = static_cast<u8>(r.stageA % (cu::MaxValue(cu::eSTAGE_A, g) + 1));
    if (r.flags & 1) g.m_flags464 |= kGrowthParty;
  }
  g_RosterData.m_money = x.money % (kMaxMoney + 1);
  g_RosterData.m_secondCounter = x.stock % 10000000;
  g_RosterData.m_selectedLimit = x.sharedLimit;
  g_RosterData.m_selectedValue = static_cast<u8>(x.shared % 3);
  g_ProgressData.m_chapter = x.chapter;
  for (u32 bit = 0; bit < 6; ++bit) g_ProgressData.SetBit(CCharaUpgradeMenuPage::kLockBit + bit, (x.lockByte >> bit) & 1);

  const u64 used = env.mainHeap.GetUsedSize();
  Tally last = {g_RosterData.m_money, g_RosterData.GetExpStock()};
  CCharaUpgradeLayout* root = CreateCharaUpgradeLayout(&env.mainHeap);
  if (!root) __builtin_trap();
  root->OpenWithParam(0);
  g_TextPrinter.BeginFrame();
  for (u32 i = 0; i < kSteps; ++i) {
    const u32 bits = kPresses[x.script[i] % 8];
    env.pads.pad = S_UI_PAD{bits, bits, bits, {}};
    for (u32 s = 0; s < 1u + x.script[i] / 8 % 8; ++s) {
      (void)root->Step(1.0f);
      env.pads.pad = S_UI_PAD{};
      // Money and stock only ever fall, and nothing passes its maximum.
      const Tally now = {g_RosterData.m_money, g_RosterData.GetExpStock()};
      if (now.money > last.money || now.stock > last.stock || !WithinMaxima()) __builtin_trap();
      last = now;
    }
    if (i % 8 == 7) {
      g_TextPrinter.ResetStyle();
      root->Render(kLayer);
      Draw2DFlushLayers(env.device);
      g_TextPrinter.BeginFrame();
    }
  }
  CMenuObject::Destroy(&env.mainHeap, root);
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
  // Charas 0-9 joined at levels 10-55 with stock and money; walks into each
  // page, deciding and answering yes.
  Input base = {};
  for (u32 c = 0; c < 10; ++c) {
    // Level 10 + 5c at the start of its experience (E(L) = 100 L^2).
    base.records[c] = Record{100 * (9 + 5 * c) * (9 + 5 * c), static_cast<u8>(9 + 5 * c), 1, 1, 1, 1, 1, 70};
  }
  for (u32 c = 10; c < kRosterCharaCount; ++c) base.records[c].link = 70;
  base.money = 60000;
  base.stock = 200000;
  base.sharedLimit = 2;
  base.chapter = 5;
  base.threeStep[0] = 20;
  base.threeStep[1] = 40;
  for (u32 k = 0; k < 5; ++k) base.fiveStep[k] = static_cast<u8>(10 * (k + 1));
  for (u32 k = 0; k < 10; ++k) base.stageAGates[k] = static_cast<u8>(5 * (k + 1));
  for (u32 k = 0; k < 8; ++k) base.prices[k] = static_cast<u16>(100 * (k + 1));
  // A script entry is a press (entry % 8) and the steps it lasts (1 +
  // entry / 8 % 8); W waits eight steps for a page or a box to open.
  constexpr u8 W = 56, kDecide = 9, kCancel = 10, kDown = 3, kUp = 4, kLeft = 13, kRight = 7;
  auto script = [](Input& x, std::vector<u8> walk) {
    for (u32 i = 0; i < kSteps && i < walk.size(); ++i) x.script[i] = walk[i];
  };
  // Menu row 0 (experience): choose a target, answer yes, close the message, leave.
  Input exp = base;
  script(exp, {W, W, kDecide, W, W, W, kDecide, W, kUp, kRight, kDecide, W, W, W, kLeft, kDecide, W, W, W, kDecide,
               W, W, kCancel, W, W, W, kCancel});
  // Down to each of rows 1-5 in turn, decide on the list's first chara, answer yes.
  Input stages = base;
  std::vector<u8> walk = {W, W};
  for (u32 row = 1; row <= 5; ++row) {
    const std::vector<u8> visit = {kDown, W, kDecide, W, W, W, kDecide, W, W, W, kLeft, kDecide, W, W, W, kDecide, W,
                                   W, kCancel, W, W, W};
    walk.insert(walk.end(), visit.begin(), visit.end());
  }
  script(stages, walk);
  // Wild values: everything joined and linked, gates and prices at extremes.
  Input wild = stages;
  for (u32 c = 0; c < kRosterCharaCount; ++c)
    wild.records[c] = Record{0xFFFFFFFFu, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, static_cast<u8>(c * 7 % 80)};
  wild.money = 0xFFFFFFFFu;
  wild.stock = 0xFFFFFFFFu;
  wild.sharedLimit = 0xFF;
  wild.shared = 0xFF;
  std::memset(wild.threeStep, 0, sizeof wild.threeStep);
  std::memset(wild.prices, 0, sizeof wild.prices);
  return {write(exp), write(stages), write(wild)};
}
