#pragma once
// Arm wrestling (the selection's "腕相撲", launcher state 67): a struggle
// value starts at 500; every press of pad bit 0x8 adds 10, the opponent
// takes 10 away at an interval that shortens with the difficulty (1.0, 0.7,
// 0.5 s). The bout is won at 1000, lost at 0 and runs out after 180 s. Text
// and the common time digits only.
//
// Phases: 0 title (difficulty, start, quit), 1 countdown, 2 pull, 3 finish,
// 4 result (decide: back to the title).
#include "game/minigame/mini_game_base.h"

constexpr i32 kArmWrestlingWon = 0, kArmWrestlingLost = 1, kArmWrestlingTimeUp = 2, kArmWrestlingNoResult = 3;
constexpr i32 kArmWrestlingStartPower = 500, kArmWrestlingMaxPower = 1000, kArmWrestlingPull = 10;
constexpr f32 kArmWrestlingBoutSeconds = 180.0f;

struct ArmWrestlingContext {
  u32 finished = 0;                    // the title's cancel
  i32 result = kArmWrestlingNoResult;  // of the last bout
  i32 power = 0;                       // 0..1000
  i32 decay = 0;                       // taken at each interval
  f32 timeLimit = 0.0f;                // seconds of a bout
  i32 difficulty = 1;                  // 0 簡単, 1 普通, 2 難しい
};

class CArmWrestlingTitleStep final : public TMiniGameStep<ArmWrestlingContext> {
 public:
  i32 Update(f32 dt) override;
  void Draw2D() override;
};

// `timer` runs toward the next decay and is kept from bout to bout, so the
// first decay of a bout may come early; `elapsed` starts each bout at 0.
class CArmWrestlingPullStep final : public TMiniGameStep<ArmWrestlingContext> {
 public:
  void Enter() override;
  void Leave() override;
  i32 Update(f32 dt) override;
  void Draw2D() override;
  f32 elapsed = 0.0f;
};

class CArmWrestlingResultStep final : public TMiniGameStep<ArmWrestlingContext> {
 public:
  void Leave() override;
  i32 Update(f32 dt) override;
  void Draw2D() override;
};

class CArmWrestlingGame final : public CMiniGameBase {
 public:
  explicit CArmWrestlingGame(orgl::IMemoryAllocator* allocator) : CMiniGameBase(allocator) {}
  [[nodiscard]] bool Init();
};

using ArmWrestlingGameHolder = MiniGameHolder<CArmWrestlingGame, ArmWrestlingContext>;

// Seconds between two decays at a difficulty (0-2; others the nearest).
f32 ArmWrestlingInterval(i32 difficulty);

// The holder on `heap` at the title (normal difficulty, no result); null,
// with nothing left allocated, when the heap refuses. DestroyFivePhaseHolder
// destroys it.
[[nodiscard]] CMiniGameHolder* CreateArmWrestlingGame(orgl::IMemoryAllocator* heap);

extern const SMiniGameKind kArmWrestlingGameKind;
