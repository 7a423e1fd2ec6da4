// The war record page reads the war table's records, the scenario records,
// the goal records and a scenario's event data (handed to the event system
// and read back through the goal-text entries): any bytes there must set
// every war, step and draw the page without reading outside a table or the
// event data, and give back what the page allocated.
#include <algorithm>
#include <cstring>
#include <vector>

#include "game/data/campaign_data.h"
#include "game/data/campaign_fakes.h"
#include "game/data/game_flags.h"
#include "game/data/text_bank.h"
#include "game/data/war_records.h"
#include "game/menu/library/war_pages.h"
#include "game/menu/menu_fuzz_support.h"
#include "game/menu/menu_role_fakes.h"
#include "game/menu/menu_services.h"
#include "tools/fixtures/ui_sheets.h"
#include "tools/fixtures/ui_text.h"
#include "tools/testing/fuzz.h"
#include "tools/testing/fuzz_device.h"

namespace {

constexpr u32 kWarFile = 7489, kScenarioFileId = 7483, kCollectibleFileId = 7505;
// The head: war states (62 bytes), then the records of the 62 wars, the
// first 120 scenario records, 64 goal records; the rest is the event data.
constexpr std::size_t kStates = kWarCount;
constexpr std::size_t kWarBytes = 112 * kWarCount;
constexpr std::size_t kScenarioBytes = 60 * 120;
constexpr std::size_t kGoalRecords = 64;
constexpr std::size_t kHead = kStates + kWarBytes + kScenarioBytes + 4 * kGoalRecords;

// The event data as the fuzz target's event system keeps it; a goal's texts
// are read back from it: a u16 offset per goal, then two texts there.
std::vector<u8> g_events;

bool LoadEvents(const u8* data, u32 size) {
  g_events.assign(data, data + size);
  return true;
}

bool ComposeGoal(u32 goal, u32 firstGoal, SMenuGoalText* out) {
  const u64 at = u64{goal - firstGoal} * 2;
  if (goal < firstGoal || at + 2 > g_events.size()) return false;
  const u32 offset = g_events[at] | u32{g_events[at + 1]} << 8;
  if (offset >= g_events.size()) return false;
  const u64 n = std::min<u64>(g_events.size() - offset, sizeof out->name - 1);
  std::memcpy(out->name, g_events.data() + offset, n);
  out->name[n] = '\0';
  const u64 d = std::min<u64>(g_events.size() - offset, sizeof out->description - 1);
  std::memcpy(out->description, g_events.data() + offset, d);
  out->description[d] = '\0';
  out->portraitKind = g_events[offset] % 3;
  for (u32 k = 0; k < 6; ++k) out->charas[k] = offset + k < g_events.size() ? g_events[offset + k] : 70;
  return true;
}

std::vector<u8> g_eventFile;

u32 ReadEvents(u32, u8* buffer, u32 capacity) {
  const u32 n = static_cast<u32>(std::min<std::size_t>(g_eventFile.size(), capacity));
  if (n) std::memcpy(buffer, g_eventFile.data(), n);
  return n;
}

struct Environment {
  Environment() {
    device = talv::FuzzGraphicsDevice();
    AddCampaignGameData(source);
    source.Set(kFontFileId, talv::fixtures::WriteFontFile());
    source.Set(kCommonSheetId, talv::fixtures::WriteSheetFile(4, true));
    const auto text = [](u32 list, u32 entry) { return list < 30 && entry % 3 == 0 ? "%s %d ab" : "cd"; };
    source.Set(g_MainTextBank.GetFileId(), BuildTextBankFile(g_MainTextBank, text));
    source.Set(g_MenuTextBank.GetFileId(), BuildTextBankFile(g_MenuTextBank, text));
    fixtureWars = source.Get(kWarFile);
    fixtureScenarios = source.Get(kScenarioFileId);
    SetGameDataFileSource(&source, &mainHeap);
    g_UiServices.mainHeap = &mainHeap;
    test::UseMenuFakes().warEvents.loadWarEventData = &LoadEvents;
    test::UseMenuFakes().warEvents.composeWarGoal = &ComposeGoal;
    test::UseMenuFakes().warEvents.warGoalState = [](u32 goal) { return goal % 2; };
    test::UseMenuFakes().warEvents.warGoalKind = [](u32 goal) { return goal % 7; };
    if (!StartMenuFuzzDrawing() || !g_MenuTextBank.Load() || !g_MenuTextBank.Commit(&mainHeap) ||
        !g_MainTextBank.Load() || !g_MainTextBank.Commit(&mainHeap))
      __builtin_trap();
  }
  orgl::CDX11GraphicsDevice* device;
  CTestHeap mainHeap, fileHeap;
  CFakeFileSource source{&fileHeap};
  std::vector<u8> fixtureWars, fixtureScenarios;
};

Environment& Env() {
  static Environment* env = new Environment();  // kept to the end: targets may run at exit
  return *env;
}

std::vector<u8> Slice(const u8* data, std::size_t size, std::size_t at, std::size_t length) {
  std::vector<u8> out(length, 0);
  if (size > at) std::memcpy(out.data(), data + at, std::min(length, size - at));
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Environment& env = Env();
  if (size < kStates) return 0;
  std::vector<u8> wars = env.fixtureWars;
  const std::vector<u8> warBytes = Slice(data, size, kStates, kWarBytes);
  std::memcpy(wars.data() + CWarTable::kWarOffset, warBytes.data(), kWarBytes);
  env.source.Set(kWarFile, wars);
  std::vector<u8> scenarios = env.fixtureScenarios;
  const std::vector<u8> scenarioBytes = Slice(data, size, kStates + kWarBytes, kScenarioBytes);
  std::memcpy(scenarios.data(), scenarioBytes.data(), kScenarioBytes);
  env.source.Set(kScenarioFileId, scenarios);
  std::vector<u8> goals = Slice(data, size, kStates + kWarBytes + kScenarioBytes, 4 * kGoalRecords);
  std::vector<u8> collectibles(8 + goals.size(), 0);
  collectibles[4] = static_cast<u8>(kGoalRecords);
  std::memcpy(collectibles.data() + 8, goals.data(), goals.size());
  env.source.Set(kCollectibleFileId, collectibles);
  if (!g_WarTable.Load() || !g_WarTable.Setup() || !g_ScenarioTable.Load() || !g_StageCollectibleTable.Load() ||
      !g_StageCollectibleTable.Setup())
    __builtin_trap();
  g_eventFile.assign(data + std::min(size, kHead), data + size);
  g_WarRecordData = CWarRecordData();
  for (u32 w = 0; w < kWarCount; ++w) g_WarRecordData.m_wars[w].state = data[w];
  for (u32 g = 0; g < 600; ++g) SetGameFlag(863 + 3 * g, data[g % size] & 1);
  const u64 used = env.mainHeap.GetUsedSize();

  auto* page = static_cast<CWarRecordPage*>(CreateWarRecordPage(&env.mainHeap));
  if (!page) __builtin_trap();
  page->reader = SWarEventReader{&ReadEvents, &ReadEvents};
  page->OpenWithParam(0);
  for (u32 w = 0; w <= kWarCount; ++w) {
    const i32 chapter = static_cast<i32>(g_WarTable.GetChapter(w));
    page->SetWar(chapter, w);
    if (page->goalCount > library::kMaxGoals || page->clearedCount > 10) __builtin_trap();
    if (page->GetWarRow() >= kWarCount) __builtin_trap();
    page->Step(1.0f);
    g_TextPrinter.BeginFrame();
    page->Render(7);
    Draw2DFlushLayers(env.device);
  }
  CMenuObject::Destroy(&env.mainHeap, page);
  if (env.mainHeap.GetUsedSize() != used) __builtin_trap();
  return 0;
}

// Each input sets, steps and draws all 63 wars.
int TalvFuzzRegressCost() { return 4; }

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  // Wars 0-2 cleared in chapter 1 with scenario 5 and 6 goals; an event
  // file of three goal texts.
  std::vector<u8> input(kHead, 0);
  for (u32 w = 0; w < 3; ++w) {
    input[w] = 4;
    u8* war = input.data() + kStates + 112 * w;
    war[0] = 1;
    war[2] = static_cast<u8>(5 + w);
    war[109] = 0x80;
  }
  u8* scenario = input.data() + kStates + kWarBytes + 60 * 5;
  scenario[30] = 2;
  u8* goals = input.data() + kStates + kWarBytes + kScenarioBytes;
  for (u32 g = 0; g < 6; ++g) goals[4 * g] = 2;
  const u8 events[] = {6, 0, 10, 0, 14, 0, 'a', 'b', 'c', 0, 'd', 'e', 'f', 0, 'g', 'h', 0};
  input.insert(input.end(), std::begin(events), std::end(events));
  std::vector<u8> empty(kStates, 0);
  return {input, empty};
}
