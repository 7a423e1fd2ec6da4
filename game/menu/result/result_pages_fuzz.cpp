// The result screen reads the battle's results (mission tables, criteria,
// grade) and the war table and war records (rewards, reward flags, chapter
// bonus, mission block): any bytes there must queue, open, step and draw
// every page to the screen's close under scripted decides and moves, and
// give back what the screen allocated.
#include <algorithm>
#include <cstring>
#include <vector>

#include "game/data/campaign_data.h"
#include "game/data/campaign_fakes.h"
#include "game/data/game_flags.h"
#include "game/data/roster_data.h"
#include "game/data/war_records.h"
#include "game/menu/menu_fuzz_support.h"
#include "game/menu/menu_role_fakes.h"
#include "game/menu/result/result_pages.h"
#include "game/menu/result/result_sequence.h"
#include "game/ui/menu/popup_panel.h"
#include "tools/testing/fuzz.h"
#include "tools/testing/fuzz_device.h"

namespace result_pages_fuzz_local {

// Turns one input into a whole run of the result screen. Fixed slices of the input overwrite the
// war, scenario and progress data, while g_results hands the grade and mission bytes to the pages
// through the battle-results hook. The first eight bytes choose the arguments and the fake's small
// answers. The environment is built once and reused, so each run sets this state again before it
// makes the screen. A run traps if a table won't load, the screen doesn't close in 20000 frames,
// or mainHeap's used size changes.
constexpr u32 kWarFileId = 7489, kScenarioFileId = 7483;
// The head: screen words (8), chapter headers (13 x 8), the 62 war records,
// the war progress records, the first 120 scenario records, the grade rows;
// the rest is the mission tables.
constexpr std::size_t kWords = 8;
constexpr std::size_t kChapterBytes = 8 * 13;
constexpr std::size_t kWarBytes = 112 * 62;
constexpr std::size_t kProgressBytes = sizeof(S_WAR_PROGRESS) * CWarRecordData::kWarCount;
constexpr std::size_t kScenarioBytes = 60 * 120;
constexpr std::size_t kGradeBytes = sizeof(SMenuGradeResult);
// The order of this sum is the input format: LLVMFuzzerTestOneInput takes its slices in the same
// order and TalvFuzzSeeds writes at the same offsets. A section added or moved here has to change
// in both.
constexpr std::size_t kHead = kWords + kChapterBytes + kWarBytes + kProgressBytes + kScenarioBytes + kGradeBytes;

// The battle's answers, straight from the input. Of `words`, 0 to 3 go to the page queue, bits 0
// and 1 of 4 are skills and material, 5 holds the boost bits and 6 and 7 are the two characters.
class CFuzzResults final : public test::MenuBattleResultsDefaults {
 public:
  u32 ScenarioMissionCount() override { return missions.count; }
  bool ObtainedSkills() override { return words[4] & 1; }
  bool MaterialGained() override { return words[4] & 2; }
  SMenuGradeResult GradeResult() override { return grade; }
  void AddGradeBonus() override {
    // The bonus can be any u32, so it is cut to 6000 before the addition; a value near the top of
    // the range would otherwise wrap the sum round to a small total. Clearing it afterwards makes
    // a second call add nothing.
    total = std::min<u32>(total + std::min<u32>(grade.bonus, 6000), 6000);
    grade.bonus = 0;
  }
  u32 RewardTotal() override { return total; }
  void MissionTables(SMenuMissionTables& out) override { out = missions; }
  bool RewardBoosted(u32 slot) override { return (words[5] >> (slot & 7)) & 1; }
  void AddStageReward(u32 slot) override {
    // Checks the page rather than the input: whatever the war record holds, the slot passed on
    // must be one of the four reward slots.
    if (slot >= 4) __builtin_trap();
    total = std::min<u32>(total + 100, 6000);
  }
  u32 PlayerCharacter(u32 slot) override { return words[6 + (slot & 1)]; }

  SMenuMissionTables missions;
  SMenuGradeResult grade;
  u32 total = 0;
  u8 words[kWords] = {};
};
CFuzzResults g_results;

struct Environment {
  Environment() {
    device = talv::FuzzGraphicsDevice();
    AddCampaignGameData(source);
    source.Set(kFontFileId, talv::fixtures::WriteFontFile());
    source.Set(kCommonSheetId, talv::fixtures::WriteSheetFile(4, true));
    source.Set(17218, talv::fixtures::WriteSheetFile(4, true));
    // Odd entries are plain words and even ones hold conversions, so the pages meet both kinds of
    // text.
    const auto text = [](u32, u32 entry) { return entry % 2 ? "ab cd ef" : "%s %d"; };
    source.Set(g_MainTextBank.GetFileId(), BuildTextBankFile(g_MainTextBank, text));
    source.Set(g_MenuTextBank.GetFileId(), BuildTextBankFile(g_MenuTextBank, text));
    // Kept as the starting bytes for each input. Only the leading chapters, wars and scenarios are
    // overwritten, and the rest of both files stays as the fixture made it.
    fixtureWars = source.Get(kWarFileId);
    fixtureScenarios = source.Get(kScenarioFileId);
    InstallMenuFuzzUi(source, &mainHeap, ui);
    test::UseMenuFakes().battle.battleResults = [] { return static_cast<IMenuBattleResults*>(&g_results); };
    if (!StartMenuFuzzDrawing() || !LoadMenuFuzzGroup(g_UiResourceGroups[2], 17218, 80) || !g_MenuTextBank.Load() ||
        !g_MenuTextBank.Commit(&mainHeap) || !g_MainTextBank.Load() || !g_MainTextBank.Commit(&mainHeap))
      __builtin_trap();
  }
  orgl::CDX11GraphicsDevice* device;
  // The leak check reads mainHeap alone; the file source is given fileHeap, which has to be
  // declared before it because members are built in order.
  CTestHeap mainHeap, fileHeap;
  CFakeFileSource source{&fileHeap};
  CMenuFuzzUi ui;
  std::vector<u8> fixtureWars, fixtureScenarios;
};

Environment& Env() {
  static Environment* env = new Environment();  // kept to the end: targets may run at exit
  return *env;
}

// Bytes past the end of the input read as zero. With size 10, at 8 and length 104, two bytes are
// copied and 102 stay zero, so short inputs still fill every section.
std::vector<u8> Slice(const u8* data, std::size_t size, std::size_t at, std::size_t length) {
  std::vector<u8> out(length, 0);
  if (size > at) std::memcpy(out.data(), data + at, std::min(length, size - at));
  return out;
}

}  // namespace result_pages_fuzz_local
namespace rpf = result_pages_fuzz_local;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  rpf::Environment& env = rpf::Env();
  // This also keeps data[0] and the `g % size` below valid, since size is then at least 8.
  if (size < rpf::kWords) return 0;
  std::size_t at = 0;
  // `at` moves on even past the end of the input, so a section's offset never depends on the
  // input's length.
  const auto take = [&](std::size_t n) {
    std::vector<u8> out = rpf::Slice(data, size, at, n);
    at += n;
    return out;
  };
  const std::vector<u8> words = take(rpf::kWords);
  std::memcpy(rpf::g_results.words, words.data(), rpf::kWords);
  std::vector<u8> wars = env.fixtureWars;
  const std::vector<u8> chapters = take(rpf::kChapterBytes);
  std::memcpy(wars.data(), chapters.data(), rpf::kChapterBytes);
  const std::vector<u8> warRecords = take(rpf::kWarBytes);
  std::memcpy(wars.data() + CWarTable::kWarOffset, warRecords.data(), rpf::kWarBytes);
  env.source.Set(rpf::kWarFileId, wars);
  const std::vector<u8> progress = take(rpf::kProgressBytes);
  std::vector<u8> scenarios = env.fixtureScenarios;
  const std::vector<u8> scenarioBytes = take(rpf::kScenarioBytes);
  std::memcpy(scenarios.data(), scenarioBytes.data(), rpf::kScenarioBytes);
  env.source.Set(rpf::kScenarioFileId, scenarios);
  // The file bytes have just changed, so the tables are loaded again. A refusal traps, because
  // these sections may hold any bytes.
  if (!g_WarTable.Load() || !g_WarTable.Setup() || !g_ScenarioTable.Load()) __builtin_trap();
  g_WarRecordData = CWarRecordData();
  std::memcpy(g_WarRecordData.m_wars, progress.data(), rpf::kProgressBytes);
  const std::vector<u8> grade = take(rpf::kGradeBytes);
  std::memcpy(&rpf::g_results.grade, grade.data(), rpf::kGradeBytes);
  const std::vector<u8> missions = take(sizeof(SMenuMissionTables));
  std::memcpy(&rpf::g_results.missions, missions.data(), sizeof(SMenuMissionTables));
  rpf::g_results.total = 0;
  // Empties the stock left by the last input. An odd first byte then starts it at 9,999,000, which
  // brings the cap within reach of a modest chapter bonus.
  g_RosterData.SubtractTotal(g_RosterData.GetExpStock());
  g_RosterData.AddTotal(data[0] & 1 ? 9'999'000 : 0);
  // Spreads the input's low bits over flags 863 to 2862, where a mission's known flag is 863 + 3 x
  // (base + number).
  for (u32 g = 0; g < 2000; ++g) SetGameFlag(863 + g, data[g % size] & 1);
  SetGameFlag(CPopupPanel::kSeenFlag + CStageGradePage::kPopupEntry, 1);
  SetGameFlag(CPopupPanel::kSeenFlag + CMeritResultPage::kPopupEntry, 1);
  const u64 used = env.mainHeap.GetUsedSize();

  // Signed bytes, so 0xFF gives -1 and the pages also meet negative chapters and stages.
  const i32 chapter = static_cast<i8>(words[0]);
  const i32 stage = static_cast<i8>(words[1]);
  CResultSequenceLayout* root = CreateResultSequenceLayout(&env.mainHeap);
  if (!root) __builtin_trap();
  root->SetResultPageQueue(chapter, stage, words[2] & 1, words[3] % 3 < 2 ? 1 : 0);
  root->OpenWithParam(0);
  bool closed = false;
  for (u32 frame = 0; frame < 20000 && !closed; ++frame) {
    // Moves through the mission list, then a decide every 13th frame.
    env.ui.pad.pressed = frame % 13 == 0 ? kUiButtonDecide : frame % 3 == 0 ? kUiButtonDown : 0;
    closed = root->Step(1.0f) == 1;
    if (frame % 5 == 0) {
      g_TextPrinter.BeginFrame();
      root->Render(7);
      Draw2DFlushLayers(env.device);
    }
  }
  // The pad belongs to the shared environment, so a button left pressed would carry over into the
  // next input.
  env.ui.pad = {};
  if (!closed) __builtin_trap();
  CMenuObject::Destroy(&env.mainHeap, root);
  if (env.mainHeap.GetUsedSize() != used) __builtin_trap();
  return 0;
}

// Each input runs a whole screen of up to eight pages.
int TalvFuzzRegressCost() { return 4; }

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  // A won battle of war 2 in chapter 1 with merit, skills and materials: two
  // earned rewards with an empty slot before them, three missions (one special,
  // one hidden) and a graded stage.
  std::vector<u8> input(rpf::kHead + sizeof(SMenuMissionTables), 0);
  input[0] = 1;
  input[1] = 2;
  input[2] = 1;
  input[3] = 0;
  input[4] = 3;
  input[6] = 5;
  input[7] = 70;
  input[rpf::kWords + 8] = 0x20;  // chapter 1's bonus
  u8* war = input.data() + rpf::kWords + rpf::kChapterBytes + 112 * 2;
  war[0] = 1;
  war[2] = 5;
  const u16 rewards[4] = {0xFFFF, 7, 8, 9};
  // The four reward items lie 4 bytes apart from byte 66 of the war record; the other two bytes of
  // each stay zero.
  for (u32 k = 0; k < 4; ++k) std::memcpy(war + 66 + 4 * k, &rewards[k], 2);
  u8* progress = input.data() + rpf::kWords + rpf::kChapterBytes + rpf::kWarBytes + sizeof(S_WAR_PROGRESS) * 2;
  progress[1] = 1;
  progress[3] = 1;
  SMenuGradeResult gradeResult;
  gradeResult.grade = 1;
  gradeResult.bonus = 250;
  for (u32 r = 0; r < 4; ++r) gradeResult.rows[r] = SMenuGradeRow{static_cast<u16>(r * 2), 100 * r, 3, r};
  std::memcpy(input.data() + rpf::kHead - rpf::kGradeBytes, &gradeResult, sizeof gradeResult);
  SMenuMissionTables tables;
  tables.count = 3;
  const u32 states[3] = {1, 6, 4};
  for (u32 n = 0; n < 3; ++n) {
    tables.slots[n].number = n;
    tables.slots[n].state = states[n];
    tables.slots[n].kind = n == 2 ? 1 : 0;
    tables.slots[n].listingClass = 3;
    tables.slots[n].charas[0] = n;
    std::snprintf(tables.slots[n].title, sizeof tables.slots[n].title, "mission %u", n);
  }
  std::memcpy(input.data() + rpf::kHead, &tables, sizeof tables);
  // Word 3 is taken modulo 3: 0 and 1 queue the screen as won, 2 as lost.
  std::vector<u8> lost = input;
  lost[3] = 2;
  // The shortest accepted input: chapter and stage are -1, and each section after the words reads
  // as zeros.
  return {input, lost, std::vector<u8>(rpf::kWords, 0xFF)};
}
