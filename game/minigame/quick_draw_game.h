#pragma once
// Quick draw (the selection's "居合い切り", launcher state 66): five duels,
// each a reaction test. A signal comes after a random delay; pad bit 0x8
// must then be pressed within a random limit. A press before the signal
// loses the duel. The result counts the successes out of five.
//
// Phases: 0 title (start or quit), 1 countdown, 2 duels, 3 finish, 4 result
// (decide: back to the title).
#include <cstddef>

#include "game/minigame/mini_game_base.h"

constexpr u32 kQuickDrawDuels = 5;
constexpr f32 kQuickDrawShowSeconds = 1.0f;

struct QuickDrawDuel {
  f32 reactionLimit = 0.0f;  // seconds from the signal
  f32 signalDelay = 0.0f;    // seconds before the signal
  f32 showTime = kQuickDrawShowSeconds;  // how long the verdict shows
  u32 signalShown = 0;
  u32 succeeded = 0;
  u32 duelDone = 0;  // the verdict is showing
};

// The finished word is the record's second, where the start-or-quit step
// of the shared tables writes it.
struct QuickDrawContext {
  u32 spare = 0;
  u32 finished = 0;  // the title's cancel
  i32 successes = 0;
  QuickDrawDuel duels[kQuickDrawDuels];
};
static_assert(offsetof(QuickDrawContext, finished) == sizeof(u32));

class CQuickDrawTitleStep final : public TMiniGameStep<QuickDrawContext> {
 public:
  i32 Update(f32 dt) override;
  void Draw2D() override;
};

class CQuickDrawDuelStep final : public TMiniGameStep<QuickDrawContext> {
 public:
  // Draws the five duels' limits and delays.
  void Enter() override;
  void Leave() override;
  i32 Update(f32 dt) override;
  void Draw2D() override;
  f32 reactionTimer = 0.0f;
  f32 waitTimer = 0.0f;
  f32 showTimer = 0.0f;
  i32 duel = 0;  // the duel being fought; 5 once all are over
};

class CQuickDrawResultStep final : public TMiniGameStep<QuickDrawContext> {
 public:
  void Leave() override;
  i32 Update(f32 dt) override;
  void Draw2D() override;
};

class CQuickDrawGame final : public CMiniGameBase {
 public:
  explicit CQuickDrawGame(orgl::IMemoryAllocator* allocator) : CMiniGameBase(allocator) {}
  [[nodiscard]] bool Init();
};

using QuickDrawGameHolder = MiniGameHolder<CQuickDrawGame, QuickDrawContext>;

// The limits (0.5-1.2 s) and delays (0.5-5.0 s) a draw of the shared
// generator picks from.
extern const f32 kQuickDrawLimits[10];
extern const f32 kQuickDrawDelays[10];

// Every duel record back to its creation values (the verdict shown for 1 s)
// and no successes, for the next game's count.
void ResetQuickDrawDuels(QuickDrawContext& context);

// The holder on `heap` at the title; null, with nothing left allocated,
// when the heap refuses. DestroyFivePhaseHolder destroys it.
[[nodiscard]] CMiniGameHolder* CreateQuickDrawGame(orgl::IMemoryAllocator* heap);

extern const SMiniGameKind kQuickDrawGameKind;
