/*
 * Plays a three-reel slot machine as three steps that share one SlotContext. The bet step adjusts
 * the bet and returns 1, the spin step freezes the reels from the left into the context's cells
 * and returns 2, and the settle step turns those cells into a single change of money before play
 * returns to phase 0. Drawing and stopping read the strips through the same lookup, so the symbols
 * that are paid are the ones shown.
 */
#include "game/minigame/slot_game.h"

#include "engine/core/maths.h"
#include "game/minigame/mini_game_input.h"
#include "game/ui/draw2d/renderer2d.h"
#include "game/ui/draw2d/sprite_group.h"
#include "game/ui/menu/menu_object.h"

// Each strip holds every symbol 0-9 exactly once, so one reel cannot show a symbol twice in the
// window.
const i32 kSlotStrips[kSlotReels][kSlotSymbols] = {
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9},
    {2, 4, 0, 7, 6, 8, 1, 3, 9, 5},
    {7, 0, 3, 6, 9, 2, 5, 8, 1, 4},
};

namespace {

constexpr f32 kJackpotFactor = 10.0f, kPlainFactor = 2.0f;
constexpr i32 kStraightFactor = 15;
constexpr i32 kStraight[kSlotReels] = {0, 5, 8};
// The window: cells 80 x 80, 100 apart from (400, 150); lines and symbols
// on layer 5, the spinning reels clipped to the window.
constexpr f32 kWindowLeft = 390.0f, kWindowTop = 140.0f, kWindowRight = 690.0f, kWindowBottom = 440.0f;
constexpr f32 kCellStep = 100.0f, kCellSize = 80.0f;
constexpr u32 kSlotLayer = 5, kLineWidth = 10, kLineColour = 0, kWonColour = 4;

f32 CellX(u32 reel) { return 400.0f + kCellStep * static_cast<f32>(reel); }
f32 CellY(i32 row) { return 150.0f + kCellStep * static_cast<f32>(row); }

// The remainder keeps the sign of `index`, so n is added before the second one: -1 gives -1, then
// 9, then 9.
i32 Wrap(i32 index) {
  const i32 n = static_cast<i32>(kSlotSymbols);
  return ((index % n) + n) % n;
}

const SlotSymbol& Cell(const SlotContext& c, u32 reel, u32 row) { return c.cells[reel * kSlotRows + row]; }

void DrawSymbol(i32 symbol, f32 x, f32 y) {
  // Empty cells carry symbol -1 and must stop here, before the cast to unsigned builds a file
  // number from them.
  if (symbol < 0 || symbol >= static_cast<i32>(kSlotSymbols)) return;
  const SUiSpriteRecord* sprite = SceneSpriteGroup().GetSprite(kSlotFirstFile + static_cast<u32>(symbol), 0);
  if (sprite) g_Renderer2D.DrawSprite(*sprite, x, y, x + kCellSize, y + kCellSize, kSlotLayer, 255, nullptr, true);
}

// The rows at y 190, 290, 390, then the two diagonals.
void DrawPayLines(const SlotWins& wins) {
  for (u32 k = 0; k < kSlotRows; ++k) {
    // 190 is the middle of the top cell, which starts at 150 and is 80 high.
    const f32 y = 190.0f + kCellStep * static_cast<f32>(k);
    MiniGameDrawLine(kWindowLeft, y, kWindowRight, y, wins.lines[k] ? kWonColour : kLineColour, kLineWidth,
                     kSlotLayer);
  }
  MiniGameDrawLine(kWindowLeft, kWindowTop, kWindowRight, kWindowBottom, wins.lines[3] ? kWonColour : kLineColour,
                   kLineWidth, kSlotLayer);
  MiniGameDrawLine(kWindowLeft, kWindowBottom, kWindowRight, kWindowTop, wins.lines[4] ? kWonColour : kLineColour,
                   kLineWidth, kSlotLayer);
}

}  // namespace

SlotSymbol SlotSymbolRecord(i32 symbol) {
  if (symbol < 0 || symbol >= static_cast<i32>(kSlotSymbols)) return SlotSymbol{};
  return SlotSymbol{symbol, symbol == 0 ? kJackpotFactor : kPlainFactor};
}

i32 SlotReelSymbol(u32 reel, i32 position, i32 row) {
  assert(reel < kSlotReels);
  // Wrapping `position` first keeps the subtraction from overflowing. Reel 1 at position 0, row 0
  // gives index -1, which wraps to 9 and reads symbol 5.
  return kSlotStrips[reel % kSlotReels][Wrap(Wrap(position) - 1 + row)];
}

i32 SettleSlotWindow(const SlotContext& c, SlotWins* wins) {
  SlotWins won;
  // The five lines as (reel, row) cells, left to right.
  static constexpr u32 kLineRows[kSlotLines][kSlotReels] = {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {0, 1, 2}, {2, 1, 0}};
  i32 payout = 0;
  for (u32 line = 0; line < kSlotLines; ++line) {
    const SlotSymbol& a = Cell(c, 0, kLineRows[line][0]);
    const SlotSymbol& b = Cell(c, 1, kLineRows[line][1]);
    const SlotSymbol& d = Cell(c, 2, kLineRows[line][2]);
    // An empty cell wins nothing.
    if (a.symbol < 0 || b.symbol < 0 || d.symbol < 0) continue;
    // Equal symbols share a factor, so the left cell's will do. Winning lines add up: at bet 100,
    // 3s on the top row and the falling diagonal pay 200 + 200.
    if (a.symbol == b.symbol && b.symbol == d.symbol) {
      won.lines[line] = true;
      payout += static_cast<i32>(static_cast<f32>(c.bet) * a.factor);
    }
  }
  // No line can be paid by both loops, because the straight needs three different symbols.
  for (u32 line = 0; line < kSlotLines; ++line) {
    if (Cell(c, 0, kLineRows[line][0]).symbol == kStraight[0] && Cell(c, 1, kLineRows[line][1]).symbol == kStraight[1] &&
        Cell(c, 2, kLineRows[line][2]).symbol == kStraight[2]) {
      won.lines[line] = true;
      payout += kStraightFactor * c.bet;
    }
  }
  bool any = false;
  for (bool line : won.lines) any = any || line;
  if (wins) *wins = won;
  // The bet was not taken from the money beforehand, so a win is returned whole and only a loss
  // subtracts it.
  return any ? payout : -c.bet;
}

bool CSlotGame::Init() {
  // The order of the types gives the phase numbers, which the steps' return values 1 and 2 depend
  // on.
  if (!MakeSteps<CSlotBetStep, CSlotSpinStep, CSlotSettleStep>()) return false;
  SetStartPhase(0);
  return true;
}

// ---- phase 0: bet ---------------------------------------------------------------------------

i32 CSlotBetStep::Update(f32) {
  SlotContext& c = Ctx();
  const SMiniGamePad pad = MiniGamePad();
  if (MiniGamePressed(pad, MiniGameDecideBit())) return 1;
  if (MiniGamePressed(pad, MiniGameCancelBit())) {
    c.finished = 1;
    return kMiniGameStay;
  }
  // Auto-repeat counts as a press here, so holding a direction keeps changing the bet. Left wins
  // when both are held.
  const u32 held = pad.pressed | pad.repeat;
  if (held & kMiniGameLeft) {
    if (c.bet - kSlotBetStep >= kSlotMinBet) c.bet -= kSlotBetStep;
  } else if (held & kMiniGameRight) {
    if (c.bet + kSlotBetStep <= kSlotMaxBet) c.bet += kSlotBetStep;
  }
  return kMiniGameStay;
}

void CSlotBetStep::Draw2D() {
  const SlotContext& c = Ctx();
  MiniGameTextStyle();
  MiniGamePrintf(150.0f, 120.0f, "所持金 : %d", c.money);
  MiniGamePrintf(150.0f, 142.0f, "賭け金 : %d", c.bet);
  MiniGamePrint("\uE018賭け金変更", 150.0f, 162.0f);
  MiniGamePrint("\uE000スロット開始！", 150.0f, 182.0f);
  MiniGamePrint("\uE001終わる", 150.0f, 202.0f);
}

// ---- phase 1: spin ------------------------------------------------------------------------------

void CSlotSpinStep::Enter() {
  stopped = 0;
  // Gives 0.00 to 0.24 s, below the tick time, so the reels start out of step and none ticks at
  // once.
  for (f32& t : reelTimers) t = static_cast<f32>((StepSharedRandom() >> 16) % 25) / 100.0f;
}

i32 CSlotSpinStep::Update(f32 dt) {
  SlotContext& c = Ctx();
  for (u32 r = 0; r < kSlotReels; ++r) {
    if (reelTimers[r] < 0.0f) continue;
    // `dt` counts frames, hence the conversion to seconds.
    reelTimers[r] += dt * kMiniGameSecondsPerFrame;
    if (reelTimers[r] <= kSlotTickSeconds) continue;
    reelTimers[r] = 0.0f;
    // A stopped reel's timer runs on, but its position is held. Moving down from 0 wraps to 9.
    if (static_cast<i32>(r) >= stopped) positions[r] = positions[r] <= 0 ? kSlotSymbols - 1 : positions[r] - 1;
  }
  // This comes after the tick, so a press in the frame of a tick freezes the new position. One
  // press stops one reel.
  if (stopped < static_cast<i32>(kSlotReels) && MiniGamePressed(MiniGamePad(), kMiniGameButton8)) {
    const u32 reel = static_cast<u32>(stopped);
    for (u32 row = 0; row < kSlotRows; ++row)
      c.cells[reel * kSlotRows + row] = SlotSymbolRecord(SlotReelSymbol(reel, positions[reel], static_cast<i32>(row)));
    stopped += 1;
  }
  return stopped >= static_cast<i32>(kSlotReels) ? 2 : kMiniGameStay;
}

void CSlotSpinStep::Draw2D() {
  DrawPayLines(SlotWins{});
  QueueClipRectPrim(kWindowLeft, kWindowTop, kWindowRight, kWindowBottom, kSlotLayer);
  for (u32 r = 0; r < kSlotReels; ++r) {
    const bool spinning = static_cast<i32>(r) >= stopped;
    // The shift runs from -50 to +50 during a tick. A symbol in row 1 reaches y 250 + 50 = 300;
    // the tick then puts it in row 2 at 350 - 50 = 300, so the motion has no jump.
    const f32 shift = spinning ? kCellStep * 4.0f * reelTimers[r] - 50.0f : 0.0f;
    // The rows above and below the window fill the gap that the shift opens at its edges.
    for (i32 row = -1; row <= 3; ++row)
      DrawSymbol(SlotReelSymbol(r, positions[r], row), CellX(r), CellY(row) + shift);
  }
  ResetClipRect(kSlotLayer);
  MiniGameTextStyle();
  if (stopped >= 0 && stopped < static_cast<i32>(kSlotReels))
    MiniGamePrint("↑", CellX(static_cast<u32>(stopped)) + 40.0f, 490.0f);
  MiniGamePrint("\uE000決定", 150.0f, 120.0f);
}

// ---- phase 2: settle -------------------------------------------------------------------------------

void CSlotSettleStep::Leave() {
  SlotContext& c = Ctx();
  // `settled` must be cleared along with the cells, or the next round would reach Update already
  // marked as paid.
  for (SlotSymbol& cell : c.cells) cell = SlotSymbol{};
  settled = 0;
  moneyBefore = 0;
  wins = SlotWins{};
}

i32 CSlotSettleStep::Update(f32) {
  SlotContext& c = Ctx();
  // Update runs each frame while the result is shown; the flag makes the payout happen once.
  if (!settled) {
    moneyBefore = c.money;
    c.money += SettleSlotWindow(c, &wins);
    settled = 1;
  }
  return StepUpdateDecideToPhase0();
}

void CSlotSettleStep::Draw2D() {
  const SlotContext& c = Ctx();
  DrawPayLines(wins);
  for (u32 r = 0; r < kSlotReels; ++r)
    for (u32 row = 0; row < kSlotRows; ++row)
      DrawSymbol(Cell(c, r, row).symbol, CellX(r), CellY(static_cast<i32>(row)));
  MiniGameTextStyle();
  MiniGamePrint("\uE000次へ！", 150.0f, 120.0f);
  if (settled) MiniGamePrintf(500.0f, 550.0f, "所持金 : %d -> %d", moneyBefore, c.money);
}

CMiniGameHolder* CreateSlotGame(orgl::IMemoryAllocator* heap) { return SlotGameHolder::Create(heap); }

const SMiniGameKind kSlotGameKind = {"slot machine", &CreateSlotGame, &DestroyMiniGameHolder, nullptr, nullptr};
