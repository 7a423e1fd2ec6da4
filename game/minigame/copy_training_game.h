#pragma once
// Copy training (the selection's "物真似修行", launcher state 61): a row of
// button symbols shows one after another, hides, and the player presses the
// same buttons in the same order. Text only.
//
// Phases: 0 start menu (difficulty, speed, start, quit), 1 memorise cue,
// 2 reveal, 3 stop, 4 prompt, 5 input, 6 result (decide: back to the menu).
#include "game/minigame/mini_game_base.h"

constexpr u32 kCopyTrainingMaxSymbols = 10;
constexpr i32 kCopyTrainingEmpty = -1;
constexpr u32 kCopyTrainingSymbolCount = 4;

struct CopyTrainingContext {
  u32 finished = 0;    // the menu's cancel
  i32 difficulty = 1;  // 0-2: the row length
  i32 speed = 1;       // 0-2: the display time per symbol
  i32 sequence[kCopyTrainingMaxSymbols] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  i32 input[kCopyTrainingMaxSymbols] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  u32 cleared = 0;  // the last attempt repeated the whole row
};

// Symbols 5, 7 and 10 by difficulty; 2.0, 1.5 and 1.0 s each by speed (the
// nearest for values outside 0-2).
u32 CopyTrainingLength(i32 difficulty);
f32 CopyTrainingDisplaySeconds(i32 speed);
// The pad bit of symbol 0-3 (0x2, 0x8, 0x4, 0x1) and its icon glyph.
u32 CopyTrainingSymbolBit(i32 symbol);
const char* CopyTrainingSymbolGlyph(i32 symbol);
// The symbol of the first of 0x2, 0x8, 0x4, 0x1 pressed in `pressed`; -1
// when none is.
i32 CopyTrainingSymbolOf(u32 pressed);

// The start menu of copy training and picture matching: decide 1; else
// cancel sets `finished`; else up and down move `row` round 0-1; else right
// and left step the row's value (0 difficulty, 1 speed) within 0-2.
[[nodiscard]] i32 StepUpdateTrainingMenu(u32* row, i32* difficulty, i32* speed, u32* finished);
// "->" on the row, the two values with their texts, `startLine` and the
// quit line.
void StepDrawTrainingMenu(u32 row, i32 difficulty, i32 speed, const char* startLine);

class CCopyTrainingMenuStep final : public TMiniGameStep<CopyTrainingContext> {
 public:
  i32 Update(f32 dt) override;
  void Draw2D() override;
  u32 row = 0;
};

// Enter draws a new row; one more symbol shows at every display time, and
// the whole row one display time more before phase 3.
class CCopyTrainingRevealStep final : public TMiniGameStep<CopyTrainingContext> {
 public:
  void Enter() override;
  i32 Update(f32 dt) override;
  void Draw2D() override;
};

class CCopyTrainingStopStep final : public TMiniGameStep<CopyTrainingContext> {
 public:
  i32 Update(f32 dt) override { return StepUpdateDelayToPhase4(*this, dt); }
  void Draw2D() override;
};

class CCopyTrainingPromptStep final : public TMiniGameStep<CopyTrainingContext> {
 public:
  i32 Update(f32 dt) override { return StepUpdateDelayToPhase5(*this, dt); }
  void Draw2D() override;
};

// One symbol a frame from the buttons; the first wrong one ends the attempt.
class CCopyTrainingInputStep final : public TMiniGameStep<CopyTrainingContext> {
 public:
  i32 Update(f32 dt) override;
  void Draw2D() override;
  u32 entered = 0;
};

class CCopyTrainingResultStep final : public TMiniGameStep<CopyTrainingContext> {
 public:
  // The rows emptied and `cleared` reset.
  void Leave() override;
  i32 Update(f32) override { return StepUpdateDecideToPhase0(); }
  void Draw2D() override;
};

class CCopyTrainingGame final : public CMiniGameBase {
 public:
  explicit CCopyTrainingGame(orgl::IMemoryAllocator* allocator) : CMiniGameBase(allocator) {}
  [[nodiscard]] bool Init();
};

using CopyTrainingGameHolder = MiniGameHolder<CCopyTrainingGame, CopyTrainingContext>;

// The holder on `heap` at the start menu (difficulty and speed 1); null,
// with nothing left allocated, when the heap refuses.
[[nodiscard]] CMiniGameHolder* CreateCopyTrainingGame(orgl::IMemoryAllocator* heap);

extern const SMiniGameKind kCopyTrainingGameKind;
