// The map labels and the stage info panel read the running battle's
// officer flag bytes, troop flags and positions, goal list and the HUD's
// label entries, which come from saved suspend data: any bytes there must
// set the panel up, add, arrange, step and draw the labels without reading
// outside a table, keep at most 8 labels, and give back what was allocated.
#include <algorithm>
#include <cstring>
#include <vector>

#include "game/data/campaign_fakes.h"
#include "game/data/text_bank.h"
#include "game/menu/field/map_labels.h"
#include "game/menu/field/map_panel.h"
#include "game/menu/field/stage_info_panel.h"
#include "game/menu/menu_fakes.h"
#include "game/menu/menu_fuzz_support.h"
#include "game/menu/menu_role_fakes.h"
#include "game/menu/menu_services.h"
#include "game/ui/ui_services.h"
#include "tools/fixtures/ui_sheets.h"
#include "tools/fixtures/ui_text.h"
#include "tools/testing/fuzz.h"
#include "tools/testing/fuzz_device.h"

namespace {

// The input is cut at fixed offsets: head, label entries, goals, officers, stage points.
// FillBattle reads the blocks in this order and the seeds write them in the same order, so a
// change to one size or position has to be made in both.
constexpr std::size_t kHead = 4;  // mode and switches, goal count, player, tab presses
constexpr std::size_t kLabelBytes = 4 * kMenuMapLabels;
constexpr std::size_t kGoalRecord = 1 + kMenuGoalOfficers + kMenuGoalPoints;
constexpr std::size_t kMaxGoals = 30;
// An officer takes 34 bytes: flags at 0, side at 9, troop flags at 10 and positions at 18.
constexpr std::size_t kOfficerRecord = 9 + 1 + 8 + 16;  // flags, side, troop flags, positions
constexpr std::size_t kStagePointBytes = 8 * 16;

// Holds what is costly to build and stays for the whole process: the device, the fake files and
// the loaded text banks. The battle and map fakes live here too, but FillBattle rewrites their
// contents for each input.
struct Environment {
  Environment() {
    device = talv::FuzzGraphicsDevice();
    AddCampaignGameData(source);
    source.Set(kFontFileId, talv::fixtures::WriteFontFile());
    source.Set(kCommonSheetId, talv::fixtures::WriteSheetFile(4, true));
    const auto text = [](u32, u32 entry) { return entry % 2 ? "label" : "a longer label text to narrow"; };
    source.Set(g_MainTextBank.GetFileId(), BuildTextBankFile(g_MainTextBank, text));
    source.Set(g_MenuTextBank.GetFileId(), BuildTextBankFile(g_MenuTextBank, text));
    // The source has to be filled and registered before the text banks load from it. A failed load
    // traps, so a broken fixture cannot pass as a quiet run.
    SetGameDataFileSource(&source, &mainHeap);
    g_UiServices.mainHeap = &mainHeap;
    if (!StartMenuFuzzDrawing() || !g_MenuTextBank.Load() || !g_MenuTextBank.Commit(&mainHeap) ||
        !g_MainTextBank.Load() || !g_MainTextBank.Commit(&mainHeap))
      __builtin_trap();
  }
  orgl::CDX11GraphicsDevice* device;
  // The heaps are declared before the source, which is given the address of fileHeap, so they are
  // constructed first and destroyed last.
  CTestHeap mainHeap, fileHeap;
  CFakeFileSource source{&fileHeap};
  CFakeMenuBattle battle;
  CFakeMenuBattleMap map;
  bool withMap = true;
};

Environment& Env() {
  static Environment* env = new Environment();  // kept to the end: targets may run at exit
  return *env;
}

// Pads with zeros, so a short input still gives whole records. With size 10, at 4 and length 32,
// the result is 6 input bytes and 26 zeros.
std::vector<u8> Slice(const u8* data, std::size_t size, std::size_t at, std::size_t length) {
  std::vector<u8> out(length, 0);
  if (size > at) std::memcpy(out.data(), data + at, std::min(length, size - at));
  return out;
}

void FillBattle(Environment& env, const u8* data, std::size_t size) {
  CFakeMenuBattle& b = env.battle;
  const std::size_t goalAt = kHead + kLabelBytes, officerAt = goalAt + kMaxGoals * kGoalRecord;
  const std::size_t pointAt = officerAt + kMenuOfficerCount * kOfficerRecord;
  const std::vector<u8> labels = Slice(data, size, kHead, kLabelBytes);
  std::memcpy(env.map.labels, labels.data(), kLabelBytes);
  // The battle outlives the run, so old goals are dropped and each officer's view is reset below.
  // Otherwise a result could depend on the input before it.
  b.goals.clear();
  const std::vector<u8> goals = Slice(data, size, goalAt, kMaxGoals * kGoalRecord);
  // The modulo gives 0 to 30 goals, which keeps the index inside the goal slice; a byte of 31
  // means none.
  for (std::size_t g = 0; g < data[1] % (kMaxGoals + 1); ++g) {
    SMenuGoal& goal = b.PutGoal(goals[g * kGoalRecord]);
    std::memcpy(goal.officers, &goals[g * kGoalRecord + 1], kMenuGoalOfficers);
    std::memcpy(goal.points, &goals[g * kGoalRecord + 1 + kMenuGoalOfficers], kMenuGoalPoints);
  }
  const std::vector<u8> officers = Slice(data, size, officerAt, kMenuOfficerCount * kOfficerRecord);
  for (u32 n = 0; n < kMenuOfficerCount; ++n) {
    const u8* r = &officers[n * kOfficerRecord];
    CFakeMenuBattle::SOfficer& o = b.officers[n];
    // An officer whose first flag byte and side byte are both zero is absent, so the zero padding
    // of a short input adds no officers.
    o.present = (r[0] | r[9]) != 0;
    o.view = SMenuOfficer{};
    std::memcpy(o.view.flagBytes, r, 9);
    o.view.side = static_cast<i8>(r[9]);
    // The top bit of the side byte also removes the troop, so a negative side never comes with
    // one: 0x80 is side -128 without a troop.
    o.view.hasTroop = r[9] & 0x80 ? 0 : 1;
    std::memcpy(&o.view.troopFlags, r + 10, 8);
    // The position bytes are copied unchecked, so NaN and infinite coordinates can reach the map
    // code.
    std::memcpy(o.view.positions, r + 18, 16);
  }
  const std::vector<u8> points = Slice(data, size, pointAt, kStagePointBytes);
  for (u32 p = 0; p < 16; ++p) {
    std::memcpy(b.stagePoints[p], &points[8 * p], 8);
    b.stagePoints[p][2] = 1.0f;
  }
  // A set bit takes something away, so a zero switch byte leaves the event system, the text
  // manager and the map in place.
  b.eventSystem = (data[0] & 0x08) == 0;
  b.textManager = (data[0] & 0x10) == 0;
  env.withMap = (data[0] & 0x20) == 0;
}

void Draw(Environment& env, CMenuObject* object) {
  g_TextPrinter.BeginFrame();
  object->Render(7);
  Draw2DFlushLayers(env.device);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Environment& env = Env();
  // The four head bytes are indexed directly here and in FillBattle, without the padding that
  // Slice gives.
  if (size < kHead) return 0;
  FillBattle(env, data, size);
  g_MenuServices = {};
  // These callbacks capture nothing and reach the fakes through Env().
  test::UseMenuFakes().battle.battle = [] { return static_cast<IMenuBattle*>(&Env().battle); };
  test::UseMenuFakes().battle.battleMap = [] {
    return Env().withMap ? static_cast<IMenuBattleMap*>(&Env().map) : nullptr;
  };
  // Measured once the environment exists, so its lasting allocations are not taken for leaks in
  // the comparison at the end.
  const u64 used = env.mainHeap.GetUsedSize();

  CMenuMapPanel* panel = CreateMenuMapPanel(&env.mainHeap);
  CStageInfoPanel* info = CreateStageInfoPanel(&env.mainHeap);
  if (!panel || !info) __builtin_trap();
  const u32 mode = data[0] & 1;
  if (data[0] & 0x02)
    info->SetMapPanelNoLabels(panel, mode);
  else
    info->SetMapPanel(panel, mode);
  if (info->labels->count > CMapLabelList::kSlots) __builtin_trap();
  info->Setup(data[2] % 2);
  if (info->goalCount > CStageInfoPanel::kMaxGoals) __builtin_trap();
  for (int i = 0; i < 12; ++i) info->Step(1.0f);
  Draw(env, info);
  // Step through the tabs with the page buttons.
  for (u32 t = 0; t < data[3] % 8u; ++t) {
    // The max keeps the modulo from dividing by zero when the dialog has no tabs.
    info->dialog.index = (info->dialog.index + 1) % std::max(1u, info->dialog.count);
    info->tab = info->dialog.index;
    Draw(env, info);
  }

  // Every officer through the list, then arranged, stepped and drawn.
  CMapLabelList* list = CreateMapLabelList(&env.mainHeap);
  if (!list) __builtin_trap();
  list->mapPanel = (data[0] & 0x04) ? nullptr : panel;
  list->Clear();
  for (u32 n = 0; n < kMenuOfficerCount; ++n) {
    // Every third number goes in as a stage point, so 2, 5 and 8 are points and the rest officers.
    // Adding goes on after the list is full, which exercises the early return in Add.
    list->Add(PackMapLabel(n % 3 == 2 ? CMapLabelList::kStagePoint : CMapLabelList::kOfficer, n));
    if (list->count > CMapLabelList::kSlots) __builtin_trap();
  }
  // These entries are raw input, so while slots are free they can bring in empty and unknown kinds
  // that the loop above never makes.
  for (const u32 e : env.map.labels) list->Add(e);
  (void)list->Arrange();
  list->Open();
  for (int i = 0; i < 12; ++i) list->Step(1.0f);
  Draw(env, list);

  // The list and the info panel were both given the map panel, so it is destroyed after them.
  CMenuObject::Destroy(&env.mainHeap, list);
  CMenuObject::Destroy(&env.mainHeap, info);
  CMenuObject::Destroy(&env.mainHeap, panel);
  if (env.mainHeap.GetUsedSize() != used) __builtin_trap();
  g_MenuServices = {};
  return 0;
}

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  // Goals open and settled, officers of both sides and one of another,
  // labels of officers and stage points, then the same without a map.
  const auto seed = [](u8 switches) {
    // Five goals, player 0 and six tab presses follow the switch byte.
    std::vector<u8> input = {switches, 5, 0, 6};
    for (u32 k = 0; k < kMenuMapLabels; ++k) {
      // Puts officers and stage points in the labels; k = 5 gives stage point 15, the last of the
      // 16.
      const u32 packed = PackMapLabel(k % 3 == 2 ? 1 : 0, k * 3);
      const u8* b = reinterpret_cast<const u8*>(&packed);
      input.insert(input.end(), b, b + 4);
    }
    // All 30 goal records are written although the head asks for 5, because the officer block
    // starts after the full goal block.
    for (std::size_t g = 0; g < kMaxGoals; ++g) {
      input.push_back(static_cast<u8>(g % 6));
      for (u32 k = 0; k < kMenuGoalOfficers; ++k) input.push_back(static_cast<u8>(k < 3 ? g + k : 255));
      for (u32 k = 0; k < kMenuGoalPoints; ++k) input.push_back(static_cast<u8>(k < 2 ? k : 255));
    }
    for (u32 n = 0; n < kMenuOfficerCount; ++n) {
      std::vector<u8> r(kOfficerRecord, 0);
      r[0] = 1;
      r[6] = n % 2 ? 8 : 0;
      r[9] = static_cast<u8>(n % 3);
      // 0x80 is one of the excluded troop flags, so officers 0, 5 and 10 get no label. Officers 7
      // and 14 carry bit 21 and use their second position, 9000, 9000.
      const u64 troop = n % 5 == 0 ? 0x80 : (n % 7 == 0 ? u64{1} << 21 : 0);
      std::memcpy(&r[10], &troop, 8);
      const f32 pos[4] = {1000.0f * static_cast<f32>(n % 50), 700.0f * static_cast<f32>(n % 60), 9000, 9000};
      std::memcpy(&r[18], pos, 16);
      input.insert(input.end(), r.begin(), r.end());
    }
    for (u32 p = 0; p < 16; ++p) {
      const f32 pos[2] = {2500.0f * static_cast<f32>(p), 3000};
      const u8* b = reinterpret_cast<const u8*>(pos);
      input.insert(input.end(), b, b + 8);
    }
    return input;
  };
  // The first seed has everything present in mode 0. The second uses mode 1 without a battle map.
  // The third sets the panel up without labels, gives the list no map panel and removes the event
  // system.
  return {seed(0x00), seed(0x21), seed(0x0E)};
}
