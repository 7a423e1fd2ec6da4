// The result screen's growth, skill and material pages read the battle's
// growth records, the roster's records from before the battle, the skill
// records, the obtained-skill list and the material counts: any bytes there
// must open, step and draw each page to its close under scripted decides and
// moves, and give back what the pages allocated.
#include <algorithm>
#include <cstring>
#include <vector>

#include "game/data/campaign_fakes.h"
#include "game/data/game_flags.h"
#include "game/data/person_data.h"
#include "game/data/roster_data.h"
#include "game/menu/menu_fuzz_support.h"
#include "game/menu/menu_role_fakes.h"
#include "game/menu/result/growth_result_page.h"
#include "game/menu/result/material_gain_page.h"
#include "game/menu/result/skill_result_pages.h"
#include "game/ui/menu/popup_panel.h"
#include "tools/testing/fuzz.h"
#include "tools/testing/fuzz_device.h"

namespace growth_result_fuzz_local {

// The head: words (16), then four growth records, four roster records
// (for the party's charas), the 50 skill records, the obtained list
// (16 x {skill, level} u32 pairs and its count), the 130 battle-start counts.
constexpr std::size_t kWords = 16;
constexpr std::size_t kGrowthBytes = sizeof(CCharaGrowth) * 4;
constexpr std::size_t kSkillBytes = sizeof(S_EQUIP_ITEM_STATE) * kEquipItemCount;
constexpr std::size_t kObtainedBytes = sizeof(SMenuObtainedSkill) * IMenuBattleResults::kObtainedSkills + 4;
constexpr std::size_t kMaterialBytes = 2 * kMaterialCount;

class CFuzzResults final : public test::MenuBattleResultsDefaults {
 public:
  bool ObtainedSkills() override { return obtainedCount > 0; }
  bool MaterialGained() override { return true; }
  u32 PlayerCharacter(u32 slot) override { return slot < 2 ? words[slot] : 70; }
  bool GrowthRecord(u32 position, CCharaGrowth& out) override {
    if (position >= 4) __builtin_trap();
    out = growth[position];
    return (words[2] >> position) & 1;
  }
  bool RosterRecordBefore(u32 chara, CCharaGrowth& out) override {
    if (chara >= kRosterCharaCount) __builtin_trap();
    out = before[chara % 4];
    return words[3] & 1;
  }
  u32 ObtainedSkillList(SMenuObtainedSkill (&out)[kObtainedSkills]) override {
    std::copy(std::begin(obtained), std::end(obtained), std::begin(out));
    return obtainedCount;
  }
  bool ExtraSkill(SMenuObtainedSkill& out) override {
    out = extra;
    return words[4] & 1;
  }
  u32 MoneyGain() override { return moneyGain; }
  u32 SkillCompensation() override { return compensation; }

  u8 words[kWords] = {};
  CCharaGrowth growth[4] = {};
  CCharaGrowth before[4] = {};
  SMenuObtainedSkill obtained[kObtainedSkills] = {};
  u32 obtainedCount = 0;
  SMenuObtainedSkill extra;
  u32 moneyGain = 0;
  u32 compensation = 0;
};
CFuzzResults g_results;
u16 g_startCounts[kMaterialCount] = {};
u32 g_points = 0;

struct Environment {
  Environment() {
    if (!g_CharaParamTable.Load()) __builtin_trap();
    env.source.Set(17218, talv::fixtures::WriteSheetFile(4, true));
    env.source.Set(17222, talv::fixtures::WriteSheetFile(4, true));
    if (!LoadMenuFuzzGroup(g_UiResourceGroups[2], 17218, 140)) __builtin_trap();
    test::UseMenuFakes().battle.battleResults = [] { return static_cast<IMenuBattleResults*>(&g_results); };
    test::UseMenuFakes().battle.battlePointsGained = [] { return g_points; };
    test::UseMenuFakes().battle.materialSnapshot = [](u16(&out)[130]) {
      std::copy(std::begin(g_startCounts), std::end(g_startCounts), out);
      return true;
    };
    if (!CPopupPanel::Create(&env.mainHeap)) __builtin_trap();
  }
  CCampScreenFuzzEnvironment env;
};

Environment& Env() {
  static Environment* e = new Environment();  // kept to the end: targets may run at exit
  return *e;
}

// Steps and draws the page until it closes; traps when it never does.
void RunToClose(Environment& e, CMenuWindow* page) {
  if (!page) __builtin_trap();
  page->OpenWithParam(0);
  bool closed = false;
  for (u32 frame = 0; frame < 6000 && !closed; ++frame) {
    const u32 moves[4] = {kUiButtonRight, kUiButtonDown, kUiButtonLeft, 0x2};
    e.env.pads.pad.pressed = frame % 11 == 0 ? kUiButtonDecide : moves[frame % 4];
    (void)page->Step(1.0f);
    closed = page->IsHidden();
    if (frame % 7 == 0) {
      g_TextPrinter.BeginFrame();
      page->Render(7);
      Draw2DFlushLayers(e.env.device);
    }
  }
  e.env.pads.pad = {};
  if (!closed) __builtin_trap();
}

}  // namespace growth_result_fuzz_local
namespace grf = growth_result_fuzz_local;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  grf::Environment& e = grf::Env();
  if (size < grf::kWords) return 0;
  std::size_t at = 0;
  const auto take = [&](void* out, std::size_t n) {
    std::memset(out, 0, n);
    if (size > at) std::memcpy(out, data + at, std::min(n, size - at));
    at += n;
  };
  grf::CFuzzResults& r = grf::g_results;
  take(r.words, grf::kWords);
  take(r.growth, sizeof r.growth);
  take(r.before, sizeof r.before);
  take(g_RosterData.m_equipItems, grf::kSkillBytes);
  take(r.obtained, sizeof r.obtained);
  take(&r.obtainedCount, sizeof r.obtainedCount);
  take(grf::g_startCounts, grf::kMaterialBytes);
  r.extra = SMenuObtainedSkill{r.words[5], r.words[6]};
  r.moneyGain = r.words[7] * 100000u;
  r.compensation = r.words[8] * 70000u;
  grf::g_points = r.words[9];
  for (u32 m = 0; m < kMaterialCount; ++m) g_RosterData.m_materialStock[m] = static_cast<u16>(r.words[10] + m % 3);
  for (u32 c = 0; c < 4; ++c) g_RosterData.m_growth[(r.words[11] + c) % kRosterCharaCount] = r.before[c];
  for (u32 w = 0; w < 140; ++w) SetGameFlag(growth_result::kFlagWeaponLearned + w, (r.words[12] >> (w % 8)) & 1);
  for (u32 w = 0; w < 140; ++w) SetGameFlag(growth_result::kFlagWeaponAnnounced + w, (r.words[13] >> (w % 8)) & 1);
  for (u32 entry : {56u, 73u, 84u, 87u}) SetGameFlag(CPopupPanel::kSeenFlag + entry, (r.words[14] >> (entry % 8)) & 1);
  const u64 used = e.env.mainHeap.GetUsedSize();

  CMenuWindow* growth = CreateGrowthResultPage(&e.env.mainHeap);
  if (auto* g = dynamic_cast<CGrowthResultPage*>(growth)) {
    g->Reset(r.words[15] & 1);
    for (u32 slot = 0; slot < 6; ++slot) g->AddPartyMember(slot < 2 ? r.words[slot] : r.words[slot + 9]);
  }
  grf::RunToClose(e, growth);
  CMenuObject::Destroy(&e.env.mainHeap, growth);
  for (auto make : {&CreateSkillGainPage, &CreateSkillListPage, &CreateMaterialGainPage}) {
    CMenuWindow* page = make(&e.env.mainHeap);
    grf::RunToClose(e, page);
    CMenuObject::Destroy(&e.env.mainHeap, page);
  }
  if (e.env.mainHeap.GetUsedSize() != used) __builtin_trap();
  return 0;
}

// Each input runs four pages.
int TalvFuzzRegressCost() { return 2; }

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  // Two charas with records from the battle, a rank and a stat that rose,
  // three obtained skills, an extra skill, gains and one learned weapon.
  std::vector<u8> input(grf::kWords + grf::kGrowthBytes * 2 + grf::kSkillBytes + grf::kObtainedBytes +
                            grf::kMaterialBytes,
                        0);
  const u8 words[grf::kWords] = {12, 20, 3, 1, 1, 40, 5, 2, 1, 30, 4, 12, 0x02, 0, 0, 1};
  std::memcpy(input.data(), words, sizeof words);
  CCharaGrowth g[4] = {};
  for (u32 c = 0; c < 4; ++c) {
    g[c].m_charaId = c < 2 ? words[c] : 70;
    g[c].m_level = 50;
    g[c].m_weaponRank = 2;
    g[c].m_stats[0] = 120;
  }
  std::memcpy(input.data() + grf::kWords, g, sizeof g);
  for (CCharaGrowth& b : g) {
    b.m_weaponRank = 1;
    b.m_stats[0] = 100;
    b.m_level = 40;
  }
  std::memcpy(input.data() + grf::kWords + grf::kGrowthBytes, g, sizeof g);
  u8* skills = input.data() + grf::kWords + 2 * grf::kGrowthBytes;
  for (u32 s = 0; s < 6; ++s) skills[sizeof(S_EQUIP_ITEM_STATE) * s + 5] = static_cast<u8>(s % 3 + 1);
  u8* obtained = skills + grf::kSkillBytes;
  const u32 list[7] = {2, 3, 7, 20, 31, 5, 3};  // {skill, level} pairs, then the count
  std::memcpy(obtained, list, 6 * 4);
  std::memcpy(obtained + grf::kObtainedBytes - 4, &list[6], 4);
  std::vector<u8> lost = input;
  lost[15] = 0;
  return {input, lost, std::vector<u8>(grf::kWords, 0xFF)};
}
