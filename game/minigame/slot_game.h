#pragma once
// The slot machine (the selection's "スロット", launcher state 68): three
// reels of ten symbols behind a three-by-three window with five pay lines
// (the rows and the diagonals). The player sets a bet, the reels spin, and
// each press of bit 0x8 stops the next reel from the left. Money starts at
// 10000 with each holder and may go below zero. The symbols are the ten
// files the launcher loads into the scenes' sprite group (8982-8991).
//
// Phases: 0 bet (start or quit), 1 spin, 2 settle (decide: back to the bet).
#include "game/minigame/mini_game_base.h"

constexpr u32 kSlotReels = 3, kSlotRows = 3, kSlotSymbols = 10, kSlotLines = 5;
constexpr u32 kSlotFirstFile = 8982;
constexpr i32 kSlotStartMoney = 10000, kSlotMinBet = 100, kSlotMaxBet = 1000, kSlotBetStep = 100;
constexpr f32 kSlotTickSeconds = 0.25f;

// A symbol and its pay factor (10 for symbol 0, 2 for the others); an empty
// cell is {-1, 1}.
struct SlotSymbol {
  i32 symbol = -1;
  f32 factor = 1.0f;
};

struct SlotContext {
  i32 money = kSlotStartMoney;  // may go below zero
  i32 bet = kSlotMinBet;        // 100-1000 in steps of 100
  u32 finished = 0;             // the bet menu's cancel
  SlotSymbol cells[kSlotReels * kSlotRows];  // reel x 3 + row, rows from the top
};

// The strips, position 0-9 of each reel.
extern const i32 kSlotStrips[kSlotReels][kSlotSymbols];
// The record of symbol 0-9.
SlotSymbol SlotSymbolRecord(i32 symbol);
// Reel `reel`'s symbol in row `row` (-2..3; 0-2 are the window) at
// `position`: strip[position - 1 + row], wrapping round the strip.
i32 SlotReelSymbol(u32 reel, i32 position, i32 row);

// The lines won: rows 0-2, then the falling and the rising diagonal.
struct SlotWins {
  bool lines[kSlotLines] = {};
};
// The net money change of the window: every line of three equal symbols
// pays bet x the symbol's factor, every line reading 0, 5, 8 left to right
// pays 15 x bet; without a winning line the bet is lost.
[[nodiscard]] i32 SettleSlotWindow(const SlotContext& context, SlotWins* wins);

class CSlotBetStep final : public TMiniGameStep<SlotContext> {
 public:
  i32 Update(f32 dt) override;
  void Draw2D() override;
};

// The reels tick out of step, one symbol each 0.25 s; bit 0x8 stops the
// next one. Positions stay from spin to spin.
class CSlotSpinStep final : public TMiniGameStep<SlotContext> {
 public:
  void Enter() override;
  i32 Update(f32 dt) override;
  void Draw2D() override;
  f32 reelTimers[kSlotReels] = {};
  i32 stopped = 0;
  i32 positions[kSlotReels] = {};
};

class CSlotSettleStep final : public TMiniGameStep<SlotContext> {
 public:
  // The cells emptied and the settlement forgotten.
  void Leave() override;
  i32 Update(f32 dt) override;
  void Draw2D() override;
  u32 settled = 0;
  i32 moneyBefore = 0;
  SlotWins wins;
};

class CSlotGame final : public CMiniGameBase {
 public:
  explicit CSlotGame(orgl::IMemoryAllocator* allocator) : CMiniGameBase(allocator) {}
  [[nodiscard]] bool Init();
};

using SlotGameHolder = MiniGameHolder<CSlotGame, SlotContext>;

// The holder on `heap` at the bet (money 10000, bet 100, reels at 0); null,
// with nothing left allocated, when the heap refuses.
[[nodiscard]] CMiniGameHolder* CreateSlotGame(orgl::IMemoryAllocator* heap);

extern const SMiniGameKind kSlotGameKind;
