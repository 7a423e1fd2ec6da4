// The material list and item choice pages read the item table (categories,
// prices, use flags, material kinds), the 130 current and kept material
// counts, the field character's person record and the use limit from data
// and save files: with any of them every list kind and mode must fill with
// real items only, item 102's count must stay at 0 or above, a walk of
// presses (detail key, decide, count, prompt) must not read outside a table,
// and nothing may stay allocated.
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "game/data/campaign_fakes.h"
#include "game/data/fake_file_source.h"
#include "game/data/game_flags.h"
#include "game/data/item_data.h"
#include "game/data/person_data.h"
#include "game/data/roster_data.h"
#include "game/data/text_bank.h"
#include "game/menu/common/item_choice_page.h"
#include "game/menu/common/item_list.h"
#include "game/menu/common/item_list_page.h"
#include "game/menu/menu_fuzz_support.h"
#include "game/menu/menu_role_fakes.h"
#include "game/ui/parts/caption_bar.h"
#include "tools/testing/fuzz.h"
#include "tools/testing/fuzz_device.h"
#include "tools/testing/fuzz_reader.h"

namespace {

constexpr u32 kLayer = 7;
constexpr u32 kItemFileId = 7485, kCharaFileId = 7480, kPersonIndexFileId = 7487;
constexpr u32 kSteps = 32;
constexpr u32 kPresses[8] = {0, kUiButtonDecide, kUiButtonCancel, kUiButtonDown,
                             kUiButtonUp, kUiButtonLeft, 0x2, kUiButtonRight};

struct Input {
  u16 current[kMaterialCount];
  u16 snapshot[kMaterialCount];
  u8 itemRecords[kItemCount][8];
  u8 materialRecords[kMaterialCount][4];
  u8 personRecord[48];
  u32 limit;
  u32 used;
  u16 category1[kCategory1Count];
  u8 chara, decide, flags, kept;
  u8 script[kSteps];
};

Input g_input;

struct Environment {
  Environment() {
    device = talv::FuzzGraphicsDevice();
    AddCampaignGameData(source);
    source.Set(g_MainTextBank.GetFileId(), BuildTextBankFile(g_MainTextBank, [](u32 list, u32 entry) {
                 return "M" + std::to_string(list) + "x" + std::to_string(entry);
               }));
    // The prompts are data: conversions past the given arguments included.
    source.Set(g_MenuTextBank.GetFileId(), BuildTextBankFile(g_MenuTextBank, [](u32 list, u32 entry) {
                 return entry % 2 ? "%s %d m" + std::to_string(list) : std::string("%s%d%s%d%n%x");
               }));
    items = source.Get(kItemFileId);
    charas = source.Get(kCharaFileId);
    persons = source.Get(kPersonIndexFileId);
    InstallMenuFuzzUi(source, &mainHeap, ui);
    if (!StartMenuFuzzDrawing() || !g_MainTextBank.Load() || !g_MainTextBank.Commit(&mainHeap) ||
        !g_MenuTextBank.Load() || !g_MenuTextBank.Commit(&mainHeap) || !CCaptionBar::Create(&mainHeap))
      __builtin_trap();
    test::UseMenuFakes().battle.materialSnapshot = [](u16(&out)[130]) {
      std::memcpy(out, g_input.snapshot, sizeof out);
      return (g_input.kept & 1) != 0;
    };
    test::UseMenuFakes().battle.battlePointsGained = [] { return g_input.limit; };
    test::UseMenuFakes().battle.battleRewardCounter = [] { return g_input.used; };
    test::UseMenuFakes().field.fieldEventChara = [] { return u32{g_input.chara}; };
    test::UseMenuFakes().shell.decideButtonMask = [] { return g_input.decide & 1 ? 8u : 4u; };
  }
  orgl::CDX11GraphicsDevice* device;
  CTestHeap mainHeap, fileHeap;
  CFakeFileSource source{&fileHeap};
  CMenuFuzzUi ui;
  std::vector<u8> items, charas, persons;
};

Environment& Env() {
  static Environment* env = new Environment();  // kept to the end: targets may run at exit
  return *env;
}

// Every row a real item, item 102's count not below 0.
void CheckRows(const CItemList& list) {
  if (list.count > CItemList::kMaxRows) __builtin_trap();
  for (u32 i = 0; i < list.count; ++i) {
    if (list.rows[i].itemId >= kItemCount) __builtin_trap();
    if (list.rows[i].count < 0) __builtin_trap();
  }
}

void Walk(Environment& env, CMenuWindow* page) {
  g_TextPrinter.BeginFrame();
  for (u32 i = 0; i < kSteps; ++i) {
    const u32 bits = kPresses[g_input.script[i] % 8];
    env.ui.pad = S_UI_PAD{bits, bits, bits, {}};
    for (u32 s = 0; s < 1u + g_input.script[i] / 8 % 4; ++s) {
      (void)page->Step(1.0f);
      env.ui.pad = S_UI_PAD{};
    }
    if (i % 8 == 7) {
      g_TextPrinter.ResetStyle();
      page->Render(kLayer);
      Draw2DFlushLayers(env.device);
      g_TextPrinter.BeginFrame();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Environment& env = Env();
  talv::FuzzReader in(data, size);
  u8 bytes[sizeof g_input];
  for (u8& b : bytes) b = in.Byte();
  std::memcpy(&g_input, bytes, sizeof g_input);
  const Input& x = g_input;

  std::vector<u8> items = env.items;
  std::memcpy(&items[0], x.itemRecords, sizeof x.itemRecords);
  std::memcpy(&items[CItemTable::kMaterialOffset], x.materialRecords, sizeof x.materialRecords);
  env.source.Set(kItemFileId, items);
  std::vector<u8> charas = env.charas;
  const u32 limitAt = CCharaParamTable::kValueWordOffset + 4 * kItemUseLimitWord;
  if (charas.size() < limitAt + 4) charas.resize(limitAt + 4);
  std::memcpy(&charas[limitAt], &x.limit, sizeof x.limit);
  env.source.Set(kCharaFileId, charas);
  std::vector<u8> persons = env.persons;
  std::memcpy(&persons[0], x.personRecord, sizeof x.personRecord);
  env.source.Set(kPersonIndexFileId, persons);
  if (!g_ItemTable.Load() || !g_CharaParamTable.Load() || !g_PersonIndexTable.Load()) __builtin_trap();

  g_GameFlags = CGameFlags{};
  g_RosterData = CRosterData{};
  std::memcpy(g_RosterData.m_materialStock, x.current, sizeof x.current);
  std::memcpy(g_RosterData.m_category1Stock, x.category1, sizeof x.category1);
  if (x.chara < kRosterCharaCount) g_RosterData.m_growth[x.chara].m_counters[kItemUseCounter] = x.used;
  SetGameFlag(CItemListPage::kPointsFlag, x.flags & 1);
  g_RosterData.m_points = x.used;

  const u64 used = env.mainHeap.GetUsedSize();
  {
    auto* page = static_cast<CItemListPage*>(CreateItemListPage(&env.mainHeap));
    if (!page) __builtin_trap();
    for (u32 preset = 0; preset < 3; ++preset) {
      if (preset == 0) page->SetupOwnedMaterialList();
      if (preset == 1) page->SetupObtainedMaterialList();
      if (preset == 2) page->SetupObtainedMaterialListWithDecide();
      page->OpenWithParam(0);
      CheckRows(*page->list);
      Walk(env, page);
      CheckRows(*page->list);
    }
    CMenuObject::Destroy(&env.mainHeap, page);
  }
  {
    CItemChoicePage* choice = CreateItemChoicePage(&env.mainHeap);
    if (!choice) __builtin_trap();
    for (u32 mode = 0; mode < 4; ++mode) {
      if (mode == 0) choice->SetItemChoiceGive(static_cast<i32>(x.chara) - 1);
      if (mode == 1) choice->SetItemChoiceUse();
      if (mode == 2) choice->SetItemChoiceSecond();
      if (mode == 3) choice->SetItemChoiceThird();
      choice->OpenWithParam(0);
      CheckRows(*choice->list);
      Walk(env, choice);
      CheckRows(*choice->list);
      if (choice->GetItemChoiceItem() >= kItemCount && choice->GetItemChoiceItem() != CItemList::kEmptyItem)
        __builtin_trap();
      if (choice->GetItemChoiceBadge() > CItemChoicePage::kBadgeOther) __builtin_trap();
    }
    CMenuObject::Destroy(&env.mainHeap, choice);
  }
  Draw2DFlushLayers(env.device);
  if (env.mainHeap.GetUsedSize() != used) __builtin_trap();
  return 0;
}

// Every input fills seven lists and walks each with draws.
int TalvFuzzRegressCost() { return 4; }

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  auto write = [](const Input& x) {
    std::vector<u8> bytes(sizeof x);
    std::memcpy(bytes.data(), &x, sizeof x);
    return bytes;
  };
  // Materials 0-19 owned, ten of them gained; items usable in every list
  // with a sell price; chara 0 likes kind 2 and item 11; a walk with the
  // detail key, a count, a prompt and its answers.
  Input plain = {};
  for (u32 id = 0; id < kItemCount; ++id) {
    plain.itemRecords[id][2] = id % 3 ? 20 : 0;
    plain.itemRecords[id][4] = static_cast<u8>(id < 130 ? 0 : id < 230 ? 2 : 1);
    plain.itemRecords[id][5] = static_cast<u8>(id % 5);
    plain.itemRecords[id][6] = static_cast<u8>(id % 8);
  }
  for (u32 m = 0; m < 20; ++m) {
    plain.current[m] = static_cast<u16>(m * 10);
    plain.snapshot[m] = static_cast<u16>(m % 2 ? m * 5 : m * 20);
    plain.materialRecords[m][0] = static_cast<u8>(m % 9);
  }
  for (u32 k = 0; k < 10; ++k) plain.category1[k] = static_cast<u16>(k + 1);
  plain.personRecord[12] = 2;
  plain.personRecord[14] = 11;
  plain.limit = 5;
  plain.used = 2;
  plain.chara = 0;
  plain.kept = 1;
  plain.flags = 1;
  const u8 walk[] = {6, 3, 6, 2, 3, 1, 5, 1, 9, 5, 1, 2, 9, 1, 4, 1, 1, 9, 6, 2, 1, 9, 17, 1, 9, 2, 2, 9, 1, 9};
  std::memcpy(plain.script, walk, sizeof walk);

  // Counts beyond the save's caps, a used count past the limit, decide on 8.
  Input wild = plain;
  for (u16& c : wild.current) c = 0xFFFF;
  for (u16& c : wild.category1) c = 0xFFFF;
  std::memset(wild.itemRecords, 0xFF, sizeof wild.itemRecords);
  std::memset(wild.personRecord, 0xFF, sizeof wild.personRecord);
  wild.limit = 0x80000000u;
  wild.used = 0x7FFFFFFFu;
  wild.chara = 68;
  wild.decide = 1;
  return {write(plain), write(wild)};
}
