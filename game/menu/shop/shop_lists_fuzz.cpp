// The shop reads the item table (prices, ranks, shop records, recipes) from
// the data and the owned counts and money from save files: with any of
// them the buy, sell and craft lists must fill for every shop and chapter,
// and a walk through the screen of decide, cancel, quantity and prompt
// presses must buy, sell and craft without reading outside a table, taking
// the money outside 0-999,999 or a stock outside 0-999, or leaving anything
// allocated.
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "game/data/campaign_fakes.h"
#include "game/data/fake_file_source.h"
#include "game/data/game_flags.h"
#include "game/data/item_data.h"
#include "game/data/progress_data.h"
#include "game/data/roster_data.h"
#include "game/data/text_bank.h"
#include "game/menu/menu_fuzz_support.h"
#include "game/menu/shop/shop_layout.h"
#include "game/menu/shop/shop_lists.h"
#include "game/menu/shop/shop_pages.h"
#include "tools/testing/fuzz.h"
#include "tools/testing/fuzz_device.h"
#include "tools/testing/fuzz_reader.h"

namespace {

constexpr u32 kLayer = 7;
constexpr u32 kItemFileId = 7485;
constexpr u32 kShops = 19, kChapters = 13;
constexpr u32 kSteps = 64;
constexpr u32 kPresses[8] = {0, kUiButtonDecide, kUiButtonCancel, kUiButtonDown,
                             kUiButtonUp, kUiButtonLeft, 0x2, kUiButtonRight};

struct Environment {
  Environment() {
    device = talv::FuzzGraphicsDevice();
    AddCampaignGameData(source);
    source.Set(g_MainTextBank.GetFileId(), BuildTextBankFile(g_MainTextBank, [](u32 list, u32 entry) {
                 return "M" + std::to_string(list) + "x" + std::to_string(entry);
               }));
    source.Set(g_MenuTextBank.GetFileId(), BuildTextBankFile(g_MenuTextBank, [](u32 list, u32 entry) {
                 return entry % 3 ? "%s m" + std::to_string(list) : std::string("%s%d%s%d");
               }));
    items = source.Get(kItemFileId);
    InstallMenuFuzzUi(source, &mainHeap, ui);
    if (!StartMenuFuzzDrawing() || !g_MainTextBank.Load() || !g_MainTextBank.Commit(&mainHeap) ||
        !g_MenuTextBank.Load() || !g_MenuTextBank.Commit(&mainHeap))
      __builtin_trap();
  }
  orgl::CDX11GraphicsDevice* device;
  CTestHeap mainHeap, fileHeap;
  CFakeFileSource source{&fileHeap};
  CMenuFuzzUi ui;
  std::vector<u8> items;
};

Environment& Env() {
  static Environment* env = new Environment();  // kept to the end: targets may run at exit
  return *env;
}

// The layout of an input; the seeds are written with it.
struct Input {
  u8 itemRecords[kMaterialCount][8];
  u8 materialRecords[kMaterialCount][4];
  u8 recipes[kRecipeCount][20];
  u16 stocks[kMaterialCount];
  u16 productStocks[kCategory1Count];
  u32 money;
  u8 chapter, shop, lockByte, flagSeed;
  u8 script[kSteps];
};

bool InRange() {
  if (g_RosterData.m_money > kMaxMoney) return false;
  for (u16 s : g_RosterData.m_materialStock)
    if (s > kMaxStock) return false;
  for (u16 s : g_RosterData.m_category1Stock)
    if (s > kMaxStock) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Environment& env = Env();
  talv::FuzzReader in(data, size);
  Input x;
  u8 bytes[sizeof x];
  for (u8& b : bytes) b = in.Byte();
  std::memcpy(&x, bytes, sizeof x);

  std::vector<u8> items = env.items;
  std::memcpy(&items[0], x.itemRecords, sizeof x.itemRecords);
  std::memcpy(&items[CItemTable::kMaterialOffset], x.materialRecords, sizeof x.materialRecords);
  std::memcpy(&items[CItemTable::kRecipeOffset], x.recipes, sizeof x.recipes);
  env.source.Set(kItemFileId, items);
  if (!g_ItemTable.Load()) __builtin_trap();

  g_GameFlags = CGameFlags{};
  g_ProgressData = CProgressData{};
  g_RosterData = CRosterData{};
  // Save files hold stocks and money in range; the input keeps them there.
  for (u32 n = 0; n < kMaterialCount; ++n) g_RosterData.m_materialStock[n] = static_cast<u16>(x.stocks[n] % (kMaxStock + 1));
  for (u32 k = 0; k < kCategory1Count; ++k)
    g_RosterData.m_category1Stock[k] = static_cast<u16>(x.productStocks[k] % (kMaxStock + 1));
  g_RosterData.m_money = x.money % (kMaxMoney + 1);
  g_ProgressData.m_chapter = x.chapter;
  g_ProgressData.m_bits[5] = x.lockByte;
  for (u32 n = 0; n < kMaterialCount; ++n) {
    SetGameFlag(eFLAG_MATERIAL + n, (x.flagSeed >> (n % 8)) & 1);
    SetGameFlag(6284 + n, (x.flagSeed >> ((n + 3) % 8)) & 1);
  }
  for (u32 r = 0; r < kRecipeCount; ++r) SetGameFlag(5363 + r, (x.flagSeed >> (r % 8)) & 1);
  g_CharaNoticeRecord.masks[0] = x.flagSeed & 1 ? 1 : 0;

  const u64 used = env.mainHeap.GetUsedSize();
  {
    // Every shop and chapter's buy list, the sell and craft lists.
    auto* buy = static_cast<CShopBuyPage*>(CreateShopBuyPage(&env.mainHeap));
    auto* sell = static_cast<CShopSellPage*>(CreateShopSellPage(&env.mainHeap));
    auto* craft = static_cast<CShopCraftPage*>(CreateShopCraftPage(&env.mainHeap));
    if (!buy || !sell || !craft) __builtin_trap();
    for (u32 shop = 0; shop < kShops; ++shop) {
      for (u32 chapter = 0; chapter < kChapters; ++chapter) {
        buy->SetShop(shop, static_cast<i32>(chapter));
        buy->Fill(0);
        if (buy->list->count > kMaterialCount) __builtin_trap();
      }
    }
    sell->Fill(x.script[0]);
    craft->Fill(x.script[1]);
    g_TextPrinter.BeginFrame();
    for (CMenuWindow* page : {static_cast<CMenuWindow*>(buy), static_cast<CMenuWindow*>(sell),
                              static_cast<CMenuWindow*>(craft)}) {
      page->OpenWithParam(0);
      (void)page->Step(1.0f);
      page->Render(kLayer);
    }
    Draw2DFlushLayers(env.device);
    CMenuObject::Destroy(&env.mainHeap, buy);
    CMenuObject::Destroy(&env.mainHeap, sell);
    CMenuObject::Destroy(&env.mainHeap, craft);
  }

  CShopLayout* root = CreateShopLayout(&env.mainHeap);
  if (!root) __builtin_trap();
  root->shopId = x.shop % 20;  // 19: no shop
  root->OpenWithParam(0);
  g_TextPrinter.BeginFrame();
  for (u32 i = 0; i < kSteps; ++i) {
    const u32 bits = kPresses[x.script[i] % 8];
    const bool held = x.script[i] & 0x80;
    env.ui.pad = held ? S_UI_PAD{bits, 0, bits, {}} : S_UI_PAD{bits, bits, bits, {}};
    for (u32 s = 0; s < 1u + x.script[i] / 8 % 4; ++s) {
      (void)root->Step(1.0f);
      env.ui.pad = S_UI_PAD{};
    }
    if (!InRange()) __builtin_trap();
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

// Every input fills 247 buy lists and walks the whole screen with draws.
int TalvFuzzRegressCost() { return 4; }

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  auto write = [](const Input& x) {
    std::vector<u8> bytes(sizeof x);
    std::memcpy(bytes.data(), &x, sizeof x);
    return bytes;
  };
  // Shop 4 sells materials 0-9 from the start; recipes 0-3 of two of them;
  // a walk that buys, then crafts and sells.
  Input shop = {};
  for (u32 n = 0; n < 10; ++n) {
    shop.itemRecords[n][0] = static_cast<u8>(10 + n);  // buy price
    shop.itemRecords[n][2] = static_cast<u8>(3 + n);   // sell price
    shop.itemRecords[n][5] = static_cast<u8>(n % 5);   // rank
    shop.materialRecords[n][2] = 4;                    // shop
    shop.materialRecords[n][3] = 1;                    // listed from the start
    shop.stocks[n] = static_cast<u16>(n * 100);
  }
  for (u32 r = 0; r < kRecipeCount; ++r) {
    u8* rec = shop.recipes[r];
    std::memset(rec + 4, 0xFF, 8);
    rec[16] = r < 4 ? 0 : 200;
    if (r >= 4) continue;
    rec[2] = static_cast<u8>(r);
    rec[4] = static_cast<u8>(r);
    rec[5] = 0;
    rec[6] = static_cast<u8>(r + 1);
    rec[7] = 0;
    rec[12] = 1;
    rec[13] = 2;
  }
  shop.money = 5000;
  shop.chapter = 3;
  shop.shop = 4;
  shop.flagSeed = 0x5A;
  const u8 walk[] = {1, 9,  4,  7,  1, 1,  5, 9, 1, 9, 2, 9, 3, 9, 1, 9, 1, 7, 1, 5, 1, 9, 6, 3,
                     2, 9,  2,  9,  3, 3,  1, 9, 1, 9, 4, 7, 1, 5, 1, 9, 2, 9, 2, 9, 2, 9};
  std::memcpy(shop.script, walk, sizeof walk);

  // Rich and full: money and stocks at their limits.
  Input full = shop;
  full.money = 999999;
  for (u16& s : full.stocks) s = 999;
  for (u16& s : full.productStocks) s = 998;

  // Wild tables.
  Input wild = shop;
  std::memset(wild.itemRecords, 0xFF, sizeof wild.itemRecords);
  std::memset(wild.materialRecords, 0xC8, sizeof wild.materialRecords);
  std::memset(wild.recipes, 0x81, sizeof wild.recipes);
  wild.lockByte = 0xFF;
  wild.shop = 255;
  return {write(shop), write(full), write(wild)};
}
