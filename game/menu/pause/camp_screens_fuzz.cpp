// The recruit, café and place event screens read the chara records, the
// place event records and the growth flags, points, experience stock and
// money of a save: with any of them every place's event list stays within
// its 26 records, and each root opens, takes a walk of decide, cancel and
// cursor presses (prompts answered) and closes without the points or the
// money growing, the stock passing its cap, or anything left allocated.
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
#include "game/data/progress_queries.h"
#include "game/data/roster_data.h"
#include "game/data/suspend_data.h"
#include "game/data/text_bank.h"
#include "game/menu/equip/cafe_screen.h"
#include "game/menu/growth/recruit_screen.h"
#include "game/menu/pause/place_event_screen.h"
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

constexpr u32 kLayer = 7;
constexpr u32 kSteps = 96;
constexpr u32 kPlaces = 20;
constexpr u32 kRecordBytes = 9;  // chara record bytes 34-42
constexpr u32 kPresses[8] = {0, kUiButtonDecide, kUiButtonCancel, kUiButtonDown,
                             kUiButtonUp, kUiButtonLeft, 0x2, kUiButtonRight};

using Environment = CCampScreenFuzzEnvironment;

Environment& Env() {
  static Environment* env = new Environment();  // kept to the end: targets may run at exit
  return *env;
}

// The layout of an input; the seeds are written with it.
struct Input {
  u8 records[kRosterCharaCount][kRecordBytes];
  u8 flags462[kRosterCharaCount], flags464[kRosterCharaCount];
  u8 events[kPlaceEventCount][12];
  u32 points, stock, perPoint, money;
  u8 chapter, place, postGame, pair;
  u8 script[kSteps];
};

struct Tally {
  u32 points, money;
};

void Walk(Environment& env, CMenuLayout* root, const u8* script, u32 steps) {
  Tally last = {g_RosterData.m_points, g_RosterData.m_money};
  root->OpenWithParam(0);
  g_TextPrinter.BeginFrame();
  for (u32 i = 0; i < steps; ++i) {
    const u32 bits = kPresses[script[i] % 8];
    env.pads.pad = S_UI_PAD{bits, bits, bits, {}};
    for (u32 s = 0; s < 1u + script[i] / 8 % 8; ++s) {
      (void)root->Step(1.0f);
      env.pads.pad = S_UI_PAD{};
      // Points and money only ever fall; the stock keeps within its cap.
      const Tally now = {g_RosterData.m_points, g_RosterData.m_money};
      if (now.points > last.points || now.money > last.money || g_RosterData.GetExpStock() > kMaxTotal)
        __builtin_trap();
      last = now;
    }
    if (i % 8 == 7) {
      g_TextPrinter.ResetStyle();
      root->Render(kLayer);
      Draw2DFlushLayers(env.device);
      g_TextPrinter.BeginFrame();
    }
  }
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
  for (u32 c = 0; c < kRosterCharaCount; ++c) std::memcpy(&charas[44 * c + 34], x.records[c], kRecordBytes);
  for (u32 e = 0; e < kPlaceEventCount; ++e)
    std::memcpy(&charas[CCharaParamTable::kSlotKindOffset + 12 * e], x.events[e], 12);
  std::memcpy(&charas[CCharaParamTable::kValueWordOffset + 4], &x.perPoint, 4);
  env.source.Set(7480, charas);
  if (!g_CharaParamTable.Load()) __builtin_trap();

  g_GameFlags = CGameFlags{};
  g_ProgressData = CProgressData{};
  g_RosterData = CRosterData{};
  for (u32 c = 0; c < kRosterCharaCount; ++c) {
    g_RosterData.m_growth[c].m_charaId = c;
    g_RosterData.m_growth[c].m_level = 1;
    g_RosterData.m_growth[c].m_flags462 = x.flags462[c];
    g_RosterData.m_growth[c].m_flags464 = x.flags464[c];
  }
  g_RosterData.m_points = x.points % 1000000;
  g_RosterData.m_secondCounter = x.stock % (kMaxTotal + 1);
  g_RosterData.m_money = x.money % (kMaxMoney + 1);
  g_ProgressData.m_chapter = x.chapter;
  SetGameFlag(eFLAG_POST_GAME, x.postGame & 1);
  for (u32& c : g_SelectionState.pair) c = x.pair;

  const u64 used = env.mainHeap.GetUsedSize();
  // Every place's offer stays within the records.
  auto* events = static_cast<CPlaceEventPage*>(CreatePlaceEventPage(&env.mainHeap));
  if (!events) __builtin_trap();
  for (u32 place = 0; place < kPlaces; ++place) {
    events->place = place;
    const u32 n = events->BuildList();
    if (n > kPlaceEventCount || (n > 0) != HasPendingPlaceEvent(place)) __builtin_trap();
    for (u32 i = 0; i < n; ++i)
      if (!IsPlaceEventOpen(events->offered[i].event, place)) __builtin_trap();
  }
  CMenuObject::Destroy(&env.mainHeap, events);

  const u32 third = kSteps / 3;
  CRecruitLayout* recruit = CreateRecruitLayout(&env.mainHeap);
  if (!recruit) __builtin_trap();
  Walk(env, recruit, x.script, third);
  CMenuObject::Destroy(&env.mainHeap, recruit);

  CCafeLayout* cafe = CreateCafeLayout(&env.mainHeap);
  if (!cafe) __builtin_trap();
  Walk(env, cafe, x.script + third, third);
  CMenuObject::Destroy(&env.mainHeap, cafe);

  CPlaceEventLayout* place = CreatePlaceEventLayout(&env.mainHeap);
  if (!place) __builtin_trap();
  place->SetPlace(x.place % kPlaces);
  Walk(env, place, x.script + 2 * third, kSteps - 2 * third);
  CMenuObject::Destroy(&env.mainHeap, place);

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
  // Charas 0-11 offered (cost 5 + c, recruit chapter 0, visitable in
  // chapters 0-98, half of them joined); events 0-13 at place 4.
  Input base = {};
  for (u32 c = 0; c < kRosterCharaCount; ++c) {
    u8* r = base.records[c];
    r[0] = 70;                               // no link
    r[1] = static_cast<u8>(5 + c);           // cost
    r[2] = c < 12 ? 0 : 99;                  // recruit chapter
    r[3] = c < 12 ? 0 : 255;                 // first chapter
    r[4] = 99;                               // last chapter
    r[8] = 1;                                // recruitable
    base.flags462[c] = c % 2 ? eGROWTH_JOINED : eGROWTH_MET_CLEARS;
  }
  for (u32 e = 0; e < kPlaceEventCount; ++e) {
    const u32 price = 100 * (e + 1);
    std::memcpy(base.events[e], &price, 4);
    base.events[e][8] = e % 2 ? 190 : 0;
    base.events[e][9] = e < 14 ? 4 : 9;
  }
  base.points = 60;
  base.stock = 1000;
  base.perPoint = 50;
  base.money = 3000;
  base.place = 4;
  base.pair = 70;
  // A script entry is a press (entry % 8) and the steps it lasts (1 +
  // entry / 8 % 8); W waits eight steps for a page or a box to open.
  constexpr u8 W = 56, kDecide = 9, kCancel = 10, kDown = 3, kLeft = 13, kRight = 7;
  auto script = [](Input& x, std::vector<u8> walk) {
    for (u32 i = 0; i < kSteps && i < walk.size(); ++i) x.script[i] = walk[i];
  };
  // Recruit the first chara, then choose a café chara, then buy an event.
  Input walk = base;
  std::vector<u8> steps = {W, kDecide, W, kDecide, W, kLeft, kDecide, W, W, kDecide, W, kCancel, W, kDown, kDecide, W,
                           kRight, kDecide, W, kLeft, kDecide, W, kCancel, W, kCancel, W, W, W, W, W, W, W};
  steps.resize(kSteps / 3, 0);
  const std::vector<u8> cafe = {W, kDown, kDecide, W, kLeft, kDecide, W, W, W, kDecide, W, kCancel, W};
  steps.insert(steps.end(), cafe.begin(), cafe.end());
  steps.resize(2 * (kSteps / 3), 0);
  const std::vector<u8> place = {W, kDecide, W, kRight, kDecide, W, kLeft, kDecide, W, W, kDecide, W, W, kDown,
                                 kDecide, W, kLeft, kDecide, W, W, kDecide, W, kCancel, W, kCancel};
  steps.insert(steps.end(), place.begin(), place.end());
  script(walk, steps);
  // Wild values: every record at its extremes, event places across the board.
  Input wild = walk;
  for (u32 c = 0; c < kRosterCharaCount; ++c) {
    std::memset(wild.records[c], 0xFF, kRecordBytes);
    wild.records[c][0] = static_cast<u8>(c * 7 % 80);
    wild.flags462[c] = wild.flags464[c] = 0xFF;
  }
  for (u32 e = 0; e < kPlaceEventCount; ++e) {
    std::memset(wild.events[e], 0, 12);
    wild.events[e][9] = static_cast<u8>(e % 21);
    wild.events[e][8] = 0xFF;
  }
  wild.points = 0xFFFFFFFFu;
  wild.stock = 0xFFFFFFFFu;
  wild.perPoint = 1;
  wild.money = 0xFFFFFFFFu;
  wild.postGame = 1;
  Input zero = walk;
  zero.perPoint = 0;
  zero.points = 5;
  return {write(walk), write(wild), write(zero)};
}
